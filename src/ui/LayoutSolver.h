// LayoutSolver.h - interval constraint solver behind the constraint layout method.
//
// Narrows named real variables from [-1000000, 1000000] by bounds propagation over linear
// relations of up to three variables, then pins open variables one at a time; contradictions
// disable the weakest relation that produced them. Threads: the layout pass's thread only.
#pragma once

#include "foundation/CXString.h"
#include "foundation/CXStringArgument.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string_view>
#include <vector>

// What a relation says between its left-hand variable and its right-hand side. The last
// three are markers on x that never narrow anything themselves.
enum class RelationKind : uint8_t {
  Less = 0,
  LessOrEqual = 1,
  Equal = 2,
  GreaterOrEqual = 3,
  Greater = 4,
  Maximize = 5,
  Minimize = 6,
  Flexible = 7,
};

// The kind as seen from the right-hand side: Less and Greater swap, so do the two
// inclusive kinds and the two preference markers; Equal and Flexible stay.
RelationKind ConverseRelationKind(RelationKind kind);

// A (lower, upper) pair. Operations keep the pair's order unless they say otherwise.
struct LayoutInterval {
  double m_lower = 0;
  double m_upper = 0;
};

// Sorts the pair and multiplies both ends, swapping them for a negative coefficient; a
// coefficient of exactly 1 returns the pair untouched (even unsorted).
LayoutInterval IntervalScale(LayoutInterval pair, double coefficient);
// Divides both ends, swapping them for a negative divisor; 1 returns the pair untouched.
LayoutInterval IntervalDivide(LayoutInterval pair, double divisor);
// [a, b] + [c, e] = [a + min(c, e), b + max(c, e)].
LayoutInterval IntervalAdd(LayoutInterval first, LayoutInterval second);
// [a, b] - [c, e] = [a - max(c, e), b - min(c, e)].
LayoutInterval IntervalSubtract(LayoutInterval first, LayoutInterval second);

// A solver value as a pixel coordinate: truncated toward zero, saturated at the int32 limits;
// not-a-number gives 0.
int32_t ClampToInt32(double value);

// A relation's priority with an element's priority override added, saturated to the 16 bits
// a priority holds, so that a large override cannot wrap a strong relation into a weak one.
int16_t AddPriorityOverride(int32_t priority, int32_t priorityOverride);

// Usage: GetVariable for every variable (fixes its split order and integral flag), AddRelation
// for every relation, one Solve, then GetVariable by name and GetVariableInterval. Solve
// renumbers variables and drops relations for good, so indices kept from before it are stale
// and a solver is solved once.
class LayoutSolver {
 public:
  static constexpr double kInitialLower = -1000000.0;
  static constexpr double kInitialUpper = 1000000.0;
  static constexpr uint16_t kNoReason = 0xFFFF;
  // Reason nodes live at indices 0 to 65534; 0xFFFF ends a list.
  static constexpr size_t kMaxReasonNodes = 0xFFFF;

  // Variable flags.
  static constexpr uint8_t kIntegral = 1 << 0;
  static constexpr uint8_t kLowerSingleVariable = 1 << 1;  // Lower-bound reasons include one.
  static constexpr uint8_t kUpperSingleVariable = 1 << 2;
  // A disabled single-variable equality left its constant as the point to narrow towards.
  static constexpr uint8_t kHasNarrowingTarget = 1 << 3;

  // Relation flags.
  static constexpr uint8_t kDisabled = 1 << 0;
  static constexpr uint8_t kReportMark = 1 << 1;  // Diagnostics only; no effect on solving.
  static constexpr uint8_t kWeakHold = 1 << 2;    // Does not by itself keep x in the problem.

  struct Variable {
    double m_lower = kInitialLower;
    double m_upper = kInitialUpper;
    // +1 per Maximize marker, -1 per Minimize: above 0 as large as possible, below 0 as small
    // as possible, 0 as close to 0 (or to the narrowing target) as possible.
    int8_t m_preference = 0;
    uint8_t m_splitOrder = 0;  // Smaller values are narrowed first.
    uint16_t m_lowerReasons = kNoReason;
    uint16_t m_upperReasons = kNoReason;
    uint8_t m_flags = 0;
    int32_t m_lastChangeSweep = 0;
    // Meaningful with kHasNarrowingTarget only. A float keeps the record at 32 bytes; pixel
    // constants are whole numbers far inside float's exact range.
    float m_narrowingTarget = 0;
  };

  // x REL y + z / g + d, scaled as t * x on the left. Without y it is x REL d, or, with an
  // extra range, x REL [d + min(p, q), d + max(p, q)] for the (p, q) the callable fills. An
  // equality x = d (d not 0) on a variable that is not integral leaves just under half a
  // pixel either side of d; an integral one is held to d itself.
  struct Relation {
    uint16_t m_x = 0;
    uint16_t m_y = 0;        // 0: none.
    uint16_t m_z = 0;        // 0: none.
    int16_t m_priority = 0;  // Larger is stronger.
    RelationKind m_kind = RelationKind::Equal;
    uint8_t m_flags = kReportMark;
    double m_constant = 0;     // d
    double m_coefficient = 1;  // t, of x
    double m_divisor = 1;      // g, of z
    CXString m_label;          // Where the relation came from, for diagnostics.
    // Called during propagation; may read variable intervals through the solver (by name:
    // Solve renumbers), but must not add relations.
    std::function<void(double& p, double& q)> m_extraRange;
  };

  struct ReasonNode {
    uint16_t m_relation = 0;
    uint16_t m_next = kNoReason;
  };

  LayoutSolver();

  // The index of the named variable, created at the end of the list when the name is new
  // (names compare bytewise). An existing variable keeps its split order and integral flag.
  // Gives 0, the null variable, when all 65536 indices are taken.
  uint16_t GetVariable(CXStringArgument name, uint8_t splitOrder, bool integral);
  // The index of the named variable, or 0 when there is none; creates nothing, so a
  // relation's callable may use it while the solve runs.
  uint16_t FindVariable(CXStringArgument name) const;
  // Appends a copy. Relations past the 65536th are dropped with a log line.
  void AddRelation(const Relation& relation);
  void Solve();

  // (0, 0) for the null variable and for an index past the end.
  LayoutInterval GetVariableInterval(uint16_t index) const;
  // The same, but the whole double range for the null variable or an index past the end.
  LayoutInterval GetVariableIntervalOrWhole(uint16_t index) const;
  // "<nil>" for 0, the name, or "<err>" when no name maps to the index.
  CXString VariableName(uint16_t index) const;

  // Every variable back to the initial interval with empty reasons; the pool emptied.
  void ResetBounds();
  // Removes every name, variable and relation; recreates the null variable.
  void Clear();

  // Set by the layout pass for diagnostics; the solve itself writes no report.
  void SetDiagnostics(CXString containerDescription,
                      bool reportEveryDrop,
                      bool reportUnmeasuredDrop);

 private:
  // Bytewise order over the whole name, zero bytes included; looks up by view.
  struct NameLess {
    using is_transparent = void;
    static std::string_view View(const CXString& name) { return name.AsArgument().AsStringView(); }
    static std::string_view View(std::string_view name) { return name; }
    template <class First, class Second>
    bool operator()(const First& first, const Second& second) const {
      return View(first) < View(second);
    }
  };

  // Applies one kind with right-hand side [a, b] to a variable, recording the relation as
  // the reason of each bound it tightens or meets. True when either bound changed.
  bool ApplyBound(uint16_t variable,
                  RelationKind kind,
                  double a,
                  double b,
                  uint16_t relation,
                  bool singleVariable);
  // True when the revision found a conflict.
  bool Revise(uint16_t relationIndex, int32_t sweep);
  // True when propagation stopped at a conflict. narrowed: the variable the search has just
  // narrowed, or 0 when everything may have moved.
  bool Propagate(uint16_t narrowed);
  // Builds the relations-by-variable index and the sweep sets for the sorted relation list.
  void IndexRelationsByVariable();
  // A revision of relation `revising` moved the variable: its relations are due later in this
  // sweep (those after `revising`) and in the next one.
  void QueueRelationsOf(uint16_t variable, uint16_t revising);
  void PrepareMarkers();
  void PruneSingleVariableRelations();
  void Compact();
  void SortRelations();
  // The variable to narrow next and the first conflicting one; 0 for none.
  struct Scan {
    uint16_t m_open = 0;
    uint16_t m_conflicting = 0;
  };
  Scan ScanVariables() const;
  // True when a relation was disabled.
  bool Relax(uint16_t conflicting);
  void Narrow(Variable& variable);
  // Disables a relation that pruning or relaxation gave up; a plain single-variable equality
  // leaves its constant behind as x's narrowing target.
  void DropRelation(Relation& relation);
  void DisableRelationsOutsideVariables();

  LayoutInterval SingleVariableRange(const Relation& relation) const;

  uint16_t NewReason(uint16_t relation);
  void FreeReasons(uint16_t& head);
  void AppendReason(uint16_t& head, uint16_t relation);
  void ResetVariableBounds();

  std::vector<Relation> m_relations;
  std::vector<Variable> m_variables;  // Index 0 is the null variable.
  std::map<CXString, uint16_t, NameLess> m_names;
  std::vector<ReasonNode> m_reasonPool;
  uint16_t m_freeReasons = kNoReason;
  bool m_trackReasons = true;
  bool m_sweepChanged = false;
  bool m_settled = false;  // The last propagation ended with a sweep that changed nothing.
  // Relations naming each variable: m_relationsOf[m_relationsOfStart[v] ...
  // m_relationsOfStart[v + 1]), in list order. Built once the relation list is final.
  std::vector<uint32_t> m_relationsOfStart;
  std::vector<uint16_t> m_relationsOf;
  // One bit per relation: to look at in this sweep, in the next, and in every sweep.
  std::vector<uint64_t> m_dueNow;
  std::vector<uint64_t> m_dueNext;
  std::vector<uint64_t> m_alwaysDue;

  CXString m_containerDescription;
  bool m_reportEveryDrop = false;
  bool m_reportUnmeasuredDrop = false;
};
