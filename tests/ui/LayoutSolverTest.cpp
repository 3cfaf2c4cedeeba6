// LayoutSolverTest.cpp - the interval constraint solver on small hand-built problems.
#include "ui/LayoutSolver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using enum RelationKind;

// Every variable starts in [-kWhole, kWhole]. Maximize with no upper bound also stops at kWhole.
constexpr double kWhole = 1000000.0;
// What a single-variable equality leaves on either side of its constant.
constexpr double kHalfPixel = 0.49999999;

// A solver filled by name. Variables named for the first time in a relation are integral
// with split order 0, like most element metrics of a layout pass; Var declares others.
class Problem {
 public:
  // Only the first lookup of a name fixes its split order and integral flag, so Var must be called
  // before a relation names the variable. The returned id is not needed.
  Problem& Var(const char* name, uint8_t splitOrder, bool integral) {
    static_cast<void>(m_solver.GetVariable(name, splitOrder, integral));
    return *this;
  }
  // x REL d.
  Problem& Bound(const char* x, RelationKind kind, double d, int16_t priority = 0) {
    return Add(Make(x, nullptr, nullptr, kind, d, priority));
  }
  // x REL y + d.
  Problem& Link(const char* x, RelationKind kind, const char* y, double d, int16_t priority = 0) {
    return Add(Make(x, y, nullptr, kind, d, priority));
  }
  // t * x REL y + z / g + d.
  Problem& Sum(const char* x,
               RelationKind kind,
               const char* y,
               const char* z,
               double d,
               int16_t priority,
               double t = 1,
               double g = 1,
               uint8_t extraFlags = 0) {
    // The coefficient multiplies x and the divisor divides z, as in the comment above. extraFlags
    // is OR-ed into the flags Make set, for example kWeakHold.
    LayoutSolver::Relation relation = Make(x, y, z, kind, d, priority);
    relation.m_coefficient = t;
    relation.m_divisor = g;
    relation.m_flags |= extraFlags;
    return Add(relation);
  }
  // A mark such as Maximize, Minimize or Flexible, with constant 0 and no second variable.
  Problem& Mark(const char* x, RelationKind kind) { return Bound(x, kind, 0); }
  // x exactly v: two inclusive bounds leave no half-pixel room, unlike an equality.
  Problem& Pin(const char* x, double v, int16_t priority = 0) {
    return Bound(x, GreaterOrEqual, v, priority).Bound(x, LessOrEqual, v, priority);
  }
  // x = d + [min(p, q), max(p, q)] for the pair the callable fills.
  Problem& Measured(const char* x,
                    double d,
                    int16_t priority,
                    std::function<void(double&, double&)> range) {
    // The callable is called during Solve to supply a range for x. The constant is added to the
    // range as well.
    LayoutSolver::Relation relation = Make(x, nullptr, nullptr, Equal, d, priority);
    relation.m_extraRange = std::move(range);
    return Add(relation);
  }
  Problem& Add(const LayoutSolver::Relation& relation) {
    m_solver.AddRelation(relation);
    return *this;
  }

  // Looks the name up afresh: solving renumbers variables.
  LayoutInterval Solved(const char* name) {
    // Uses the default flags, which are ignored for a name that already exists.
    return m_solver.GetVariableInterval(m_solver.GetVariable(name, 0, true));
  }
  // Creates the variable on first use as integral with split order 0. Ids are handed out from 1 in
  // naming order.
  uint16_t Id(const char* name) { return m_solver.GetVariable(name, 0, true); }
  LayoutSolver& Solver() { return m_solver; }

 private:
  LayoutSolver::Relation Make(const char* x,
                              const char* y,
                              const char* z,
                              RelationKind kind,
                              double d,
                              int16_t priority) {
    LayoutSolver::Relation relation;
    relation.m_x = Id(x);
    // An absent y or z is id 0, which the solver names "<nil>" and treats as no variable.
    relation.m_y = y != nullptr ? Id(y) : 0;
    relation.m_z = z != nullptr ? Id(z) : 0;
    relation.m_kind = kind;
    relation.m_constant = d;
    relation.m_priority = priority;
    relation.m_label = "test";
    return relation;
  }

  LayoutSolver m_solver;
};

struct Expected {
  const char* name;
  double lower;
  double upper;
};

struct SolveCase {
  const char* name;
  // Row lambdas capture nothing, so they convert to a plain function pointer.
  void (*build)(Problem& problem);
  std::vector<Expected> expected;
};

// Each row gets a fresh problem. Both ends of every listed interval must be within 1e-9.
void ExpectSolved(const SolveCase& row) {
  SCOPED_TRACE(row.name);
  Problem problem;
  row.build(problem);
  problem.Solver().Solve();
  for (const Expected& expected : row.expected) {
    SCOPED_TRACE(expected.name);
    const LayoutInterval solved = problem.Solved(expected.name);
    EXPECT_NEAR(solved.m_lower, expected.lower, 1e-9);
    EXPECT_NEAR(solved.m_upper, expected.upper, 1e-9);
  }
}

// The priorities of these problems are a layout pass's: structural relations 1000, rules 1
// (2 for equalities), minimum and maximum sizes 0, preferred sizes -100.
TEST(LayoutSolver, SolvesEdgeCases) {
  // Some single-line rows: a lone x ≥ -50 narrows towards zero and ends at 0. Of x = 40 and x =
  // 50, the later one is dropped and x is 40. A bound of exactly 0.5 rounds to 1, and -0.5 rounds
  // to -1, away from zero. An integral equality ends exactly on its constant, while a non-integral
  // one keeps kHalfPixel on each side.
  const SolveCase cases[] = {
      {"UnmentionedVariableIsCompactedAway",
       [](Problem& p) {
         // "unused" is never in a relation. Looked up again after the solve, it reads back with
         // the full starting interval.
         p.Var("unused", 0, true);
         p.Bound("x", Equal, 5);
       },
       {{"x", 5, 5}, {"unused", -kWhole, kWhole}}},
      {"LoneLowerBoundNarrowsTowardsZero",
       [](Problem& p) { p.Bound("x", GreaterOrEqual, -50); },
       {{"x", 0, 0}}},
      {"MaximizeReachesTheInitialLimit",
       [](Problem& p) { p.Bound("x", GreaterOrEqual, -50).Mark("x", Maximize); },
       {{"x", kWhole, kWhole}}},
      {"LaterOfTwoEqualitiesIsPruned",
       [](Problem& p) { p.Bound("x", Equal, 40).Bound("x", Equal, 50); },
       {{"x", 40, 40}}},
      {"LowerBoundImpliedByEqualityIsPruned",
       [](Problem& p) { p.Bound("x", GreaterOrEqual, 10).Bound("x", Equal, 40); },
       {{"x", 40, 40}}},
      {"LowerBoundImpliedByStrongerEquality",
       [](Problem& p) { p.Bound("x", GreaterOrEqual, 10).Bound("x", Equal, 40, 5); },
       {{"x", 40, 40}}},
      {"EqualityLeavesJustUnderAPixel",
       [](Problem& p) { p.Var("x", 0, false).Bound("x", Equal, 3); },
       {{"x", 3 - kHalfPixel, 3 + kHalfPixel}}},
      {"IntegralEqualityEndsOnItsConstant",
       [](Problem& p) { p.Bound("x", Equal, 3); },
       {{"x", 3, 3}}},
      {"MaximizeStopsAtUpperBound",
       [](Problem& p) { p.Bound("x", LessOrEqual, 100).Mark("x", Maximize); },
       {{"x", 100, 100}}},
      {"MinimizeStopsAtLowerBound",
       [](Problem& p) { p.Bound("x", GreaterOrEqual, 20).Mark("x", Minimize); },
       {{"x", 20, 20}}},
      {"TwoMaximizeOutweighOneMinimize",
       [](Problem& p) {
         // Two Maximize marks against one Minimize: the majority wins and x goes to its upper
         // bound 100. The next row mirrors this and ends at 20.
         p.Bound("x", GreaterOrEqual, 20).Bound("x", LessOrEqual, 100);
         p.Mark("x", Maximize).Mark("x", Minimize).Mark("x", Maximize);
       },
       {{"x", 100, 100}}},
      {"TwoMinimizeOutweighOneMaximize",
       [](Problem& p) {
         p.Bound("x", GreaterOrEqual, 20).Bound("x", LessOrEqual, 100);
         p.Mark("x", Minimize).Mark("x", Maximize).Mark("x", Minimize);
       },
       {{"x", 20, 20}}},
      {"FlexibleTurnsSingleRelationsIntoNonNegative",
       [](Problem& p) {
         // The row expects Flexible to turn each single-variable relation on x into x ≥ 0. The
         // preferred 120, the minimum 40 and the measured 300 then all give way, and x narrows to
         // 0.
         p.Bound("x", Equal, 120, -100).Bound("x", GreaterOrEqual, 40);
         p.Measured("x", 0, 0, [](double& low, double& high) { low = high = 300; });
         p.Mark("x", Flexible);
       },
       {{"x", 0, 0}}},
      {"ChainOutlastsWeakContradiction",
       [](Problem& p) {
         // a = 10, b = a + 20 = 30 and c = b + 30 = 60, all at priority 1000. The rule c ≤ 50 at
         // priority 1 contradicts the chain and is the one dropped.
         p.Bound("a", Equal, 10, 1000).Link("b", Equal, "a", 20, 1000);
         p.Link("c", Equal, "b", 30, 1000).Bound("c", LessOrEqual, 50, 1);
       },
       {{"a", 10, 10}, {"b", 30, 30}, {"c", 60, 60}}},
      {"ZeroCoefficientIsIgnored",
       [](Problem& p) {
         // With t = 0 the relation is ignored, so x keeps only x ≥ -50 and narrows to 0 instead of
         // to y + z = 30.
         p.Bound("y", Equal, 10).Bound("z", Equal, 20).Bound("x", GreaterOrEqual, -50);
         p.Sum("x", Equal, "y", "z", 0, 1000, /*t=*/0, /*g=*/1);
       },
       {{"x", 0, 0}, {"y", 10, 10}, {"z", 20, 20}}},
      {"ZeroDivisorIsIgnored",
       [](Problem& p) {
         // With g = 0 the relation is also ignored, so x again ends at 0.
         p.Bound("y", Equal, 10).Bound("z", Equal, 20).Bound("x", GreaterOrEqual, -50);
         p.Sum("x", Equal, "y", "z", 0, 1000, /*t=*/1, /*g=*/0);
       },
       {{"x", 0, 0}}},
      // A width of exactly 4 shrinks by 1/16 per step: 22 steps take 4 below 1.
      {"WidthFourShrinksBySixteenths",
       [](Problem& p) {
         // x is non-integral, so its interval is never rounded. After 21 steps the width is about
         // 1.03 and after 22 about 0.97, so narrowing stops there, with the lower end still at 0.
         p.Var("x", 0, false).Bound("x", GreaterOrEqual, 0).Bound("x", LessOrEqual, 4);
       },
       {{"x", 0, 4 * std::pow(15.0 / 16.0, 22)}}},
      // Wider than 4 halves first: 5 becomes 2.5, then 15 steps of 1/16.
      {"WidthFiveIsHalvedFirst",
       [](Problem& p) {
         // After halving to 2.5, 14 steps leave about 1.01 and 15 leave about 0.95.
         p.Var("x", 0, false).Bound("x", GreaterOrEqual, 0).Bound("x", LessOrEqual, 5);
       },
       {{"x", 0, 2.5 * std::pow(15.0 / 16.0, 15)}}},
      {"PositiveHalfRoundsAwayFromZero",
       [](Problem& p) { p.Bound("x", GreaterOrEqual, 0.5).Bound("x", LessOrEqual, 0.5); },
       {{"x", 1, 1}}},
      {"NegativeHalfRoundsAwayFromZero",
       [](Problem& p) { p.Bound("x", GreaterOrEqual, -0.5).Bound("x", LessOrEqual, -0.5); },
       {{"x", -1, -1}}},

      // A dropped preferred size still decides where its variable settles. The edge a.right
      // is named by a rule before the relationship relation names a.width, so it comes first
      // in the variable list and, equally narrow, would otherwise pull the width to 0.
      {"PreferredWiderThanRuleEndsAtTheRule",
       [](Problem& p) {
         p.Link("a.left", Equal, "*.left", 0, 2).Link("*.right", GreaterOrEqual, "a.right", 0, 1);
         // This rule (priority 1) caps the width below the preferred 120 (priority -100), so the
         // preference is dropped.
         p.Bound("a.width", LessOrEqual, 100, 1);
         p.Bound("*.left", Equal, 0, 1000).Mark("*.right", Minimize);
         p.Sum("a.right", Equal, "a.left", "a.width", 0, 1000);
         // The width still moves towards 120 and stops at the cap of 100. That makes a.right = 0 +
         // 100, and minimizing *.right brings it down to a.right, 100.
         p.Bound("a.width", GreaterOrEqual, 40).Bound("a.width", Equal, 120, -100);
       },
       {{"a.width", 100, 100}, {"a.right", 100, 100}, {"*.right", 100, 100}}},
      {"RuleBeatsMinimumAbovePreferred",
       [](Problem& p) {
         p.Link("a.left", Equal, "*.left", 0, 2).Link("*.right", GreaterOrEqual, "a.right", 0, 1);
         p.Bound("a.width", LessOrEqual, 100, 1);
         p.Bound("*.left", Equal, 0, 1000).Mark("*.right", Minimize);
         p.Sum("a.right", Equal, "a.left", "a.width", 0, 1000);
         // The minimum of 110 has priority 0, below the rule's 1, so the rule's cap of 100 holds.
         p.Bound("a.width", GreaterOrEqual, 110).Bound("a.width", Equal, 120, -100);
       },
       {{"a.width", 100, 100}}},
      // As a layout pass builds it: the container's own width keeps its right edge at 0 or
      // more, so that edge is narrower than the child's width, which lost its minimum. The
      // width still settles first, towards its dropped preferred size.
      {"RuleBeatsMinimumWhenTheContainerEdgeIsNarrower",
       [](Problem& p) {
         // Offsets of 12 on both sides: a.left = 0 + 12. With width 100, a.right = 112, and
         // *.right ≥ 112 + 12 = 124, which minimizing meets exactly.
         p.Link("a.left", Equal, "*.left", 12, 2).Link("*.right", GreaterOrEqual, "a.right", 12, 1);
         p.Bound("a.width", LessOrEqual, 100, 1);
         p.Bound("*.left", Equal, 0, 1000).Mark("*.right", Minimize);
         p.Sum("*.right", Equal, "*.left", "*.width", 0, 1000);
         // This keeps *.width ≥ 0, so *.right stays at or right of *.left.
         p.Bound("*.width", GreaterOrEqual, 0);
         p.Sum("a.right", Equal, "a.left", "a.width", 0, 1000);
         p.Bound("a.width", GreaterOrEqual, 110).Bound("a.width", Equal, 120, -100);
       },
       {{"a.width", 100, 100}, {"a.right", 112, 112}, {"*.right", 124, 124}}},
      {"RuleAboveMaximumIsKept",
       [](Problem& p) {
         // The rule a.width ≥ 500 has priority 1 and outranks the maximum of 300 at priority 0, so
         // the width is 500 and a.right = 0 + 500.
         p.Link("a.left", Equal, "*.left", 0, 2).Bound("a.width", GreaterOrEqual, 500, 1);
         p.Bound("*.left", Equal, 0, 1000);
         p.Sum("a.right", Equal, "a.left", "a.width", 0, 1000);
         p.Bound("a.width", GreaterOrEqual, 40).Bound("a.width", Equal, 120, -100);
         p.Bound("a.width", LessOrEqual, 300);
       },
       {{"a.width", 500, 500}, {"a.right", 500, 500}}},
      // Here the preferred size is dropped by relaxation, not by pruning.
      {"PinnedContainerTakesPreferredChildToItsEdge",
       [](Problem& p) {
         p.Link("a.left", Equal, "*.left", 0, 2).Link("*.right", GreaterOrEqual, "a.right", 0, 1);
         // *.right is fixed at 200, so a.right ≤ 200 and the width can reach at most 200 of its
         // preferred 300.
         p.Bound("*.left", Equal, 0, 1000).Bound("*.right", Equal, 200, 1000);
         p.Sum("a.right", Equal, "a.left", "a.width", 0, 1000);
         p.Bound("a.width", GreaterOrEqual, 40).Bound("a.width", Equal, 300, -100);
       },
       {{"a.width", 200, 200}, {"a.right", 200, 200}, {"*.right", 200, 200}}},
      {"PreferenceOutranksTarget",
       [](Problem& p) {
         p.Link("a.left", Equal, "*.left", 0, 2).Bound("a.width", LessOrEqual, 100, 1);
         p.Bound("*.left", Equal, 0, 1000);
         p.Sum("a.right", Equal, "a.left", "a.width", 0, 1000);
         p.Bound("a.width", GreaterOrEqual, 40).Bound("a.width", Equal, 120, -100);
         // With Minimize on the width, it ends at its minimum of 40 instead of the preferred 120.
         p.Mark("a.width", Minimize);
       },
       {{"a.width", 40, 40}}},

      // A whole-number variable's equality pins it to its constant, so that edges and sizes
      // tied to it stay whole through the solve and still add up once rounded.
      {"RowOfPreferredWidthsKeepsEveryWidth",
       [](Problem& p) {
         // a.left = 0 + 12 and b.left = a.right + 8. Each width is its preferred 120, so a.right =
         // 132, b.left = 140, b.right = 260, and *.right = 260 + 12 = 272.
         p.Link("a.left", Equal, "*.left", 12, 2).Link("b.left", Equal, "a.right", 8, 2);
         p.Link("*.right", GreaterOrEqual, "b.right", 12, 1);
         p.Bound("*.left", Equal, 0, 1000).Mark("*.right", Minimize);
         for (const char* child : {"a", "b"}) {
           const std::string name(child);
           p.Sum((name + ".right").c_str(), Equal, (name + ".left").c_str(),
                 (name + ".width").c_str(), 0, 1000);
           p.Bound((name + ".width").c_str(), GreaterOrEqual, 40);
           p.Bound((name + ".width").c_str(), Equal, 120, -100);
         }
       },
       {{"a.right", 132, 132},
        {"b.left", 140, 140},
        {"b.width", 120, 120},
        {"b.right", 260, 260},
        {"*.right", 272, 272}}},
  };
  for (const SolveCase& row : cases) {
    ExpectSolved(row);
  }
}

// Some single-line rows: x < 10 maximized gives 9, x > 10 minimized gives 11, and b = a - 12 with
// a = 30 gives 18. b > a with b = 50 bounds a from above, so maximized a is 49.
TEST(LayoutSolver, RelationKindsNarrowBothSides) {
  const SolveCase cases[] = {
      {"LessStepsOnePixelBelow",
       [](Problem& p) { p.Bound("x", Less, 10).Mark("x", Maximize); },
       {{"x", 9, 9}}},
      {"LessOrEqualMeetsTheBound",
       [](Problem& p) { p.Bound("x", LessOrEqual, 10).Mark("x", Maximize); },
       {{"x", 10, 10}}},
      {"GreaterStepsOnePixelAbove",
       [](Problem& p) { p.Bound("x", Greater, 10).Mark("x", Minimize); },
       {{"x", 11, 11}}},
      {"TwoVariablesCarryTheConstant",
       [](Problem& p) { p.Bound("a", Equal, 30).Link("b", Equal, "a", -12); },
       {{"b", 18, 18}}},
      {"ConverseKindBoundsTheRightHandVariable",
       [](Problem& p) { p.Bound("b", Equal, 50).Link("b", Greater, "a", 0).Mark("a", Maximize); },
       {{"a", 49, 49}}},
      {"EdgeFollowsOriginAndSize",
       [](Problem& p) {
         p.Pin("left", 12).Bound("width", Equal, 120);
         // right = left + width = 12 + 120 = 132.
         p.Sum("right", Equal, "left", "width", 0, 1000);
       },
       {{"right", 132, 132}}},
      {"SizeFollowsBothEdges",
       [](Problem& p) {
         p.Pin("left", 12).Pin("right", 132);
         // Solved for the third variable: width = right - left = 132 - 12 = 120.
         p.Sum("right", Equal, "left", "width", 0, 1000);
       },
       {{"width", 120, 120}}},
      {"CoefficientScalesTheLeftHandVariable",
       [](Problem& p) {
         p.Var("center", 0, false);
         p.Pin("left", 10).Pin("right", 31);
         // 2·center = 10 + 31 = 41, so center = 20.5. It is non-integral, so it is not rounded.
         p.Sum("center", Equal, "left", "right", 0, 1000, /*t=*/2);
       },
       {{"center", 20.5, 20.5}}},
      {"DivisorScalesTheThirdVariable",
       [](Problem& p) {
         p.Pin("x", 30).Pin("y", 10);
         // x = y + z / 2 gives 30 = 10 + z / 2, so z = 40.
         p.Sum("x", Equal, "y", "z", 0, 1000, /*t=*/1, /*g=*/2);
       },
       {{"z", 40, 40}}},
  };
  for (const SolveCase& row : cases) {
    ExpectSolved(row);
  }
}

// x is narrowed first in each row: narrowed towards 0 it leaves y at most 5; when y, which
// wants to be large, goes first, it reaches 15 and pushes x to 10.
TEST(LayoutSolver, NarrowingOrder) {
  const SolveCase cases[] = {
      {"NarrowestFirst",
       [](Problem& p) {
         // x in [0, 10] is narrower than y in [0, 20], so x goes first to 0, which holds y ≤ 5.
         // Maximizing y then gives 5.
         p.Bound("x", GreaterOrEqual, 0).Bound("x", LessOrEqual, 10);
         p.Bound("y", GreaterOrEqual, 0).Bound("y", LessOrEqual, 20);
         p.Link("y", LessOrEqual, "x", 5).Mark("y", Maximize);
       },
       {{"x", 0, 0}, {"y", 5, 5}}},
      {"PreferenceFirstWhenEquallyNarrow",
       [](Problem& p) {
         // Both have width 15, so y goes first because it carries a preference. It reaches 15,
         // which forces x ≥ 10, and x narrowing towards 0 stops at 10.
         p.Bound("x", GreaterOrEqual, 0).Bound("x", LessOrEqual, 15);
         p.Bound("y", GreaterOrEqual, 0).Bound("y", LessOrEqual, 15);
         p.Link("y", LessOrEqual, "x", 5).Mark("y", Maximize);
       },
       {{"x", 10, 10}, {"y", 15, 15}}},
      {"SmallerSplitOrderFirst",
       [](Problem& p) {
         // y has split order 0 and x has 1, so y goes first even though x is narrower.
         p.Var("y", 0, true).Var("x", 1, true);
         p.Bound("x", GreaterOrEqual, 0).Bound("x", LessOrEqual, 10);
         p.Bound("y", GreaterOrEqual, 0).Bound("y", LessOrEqual, 20);
         p.Link("y", LessOrEqual, "x", 5).Mark("y", Maximize);
       },
       {{"x", 10, 10}, {"y", 15, 15}}},
      {"LowestIndexFirstOtherwise",
       [](Problem& p) {
         // x and y are equally wide and neither carries a preference. x was named first, so it has
         // the lower id and goes first to 0, leaving y = 10 - 0.
         p.Bound("x", GreaterOrEqual, 0).Bound("y", GreaterOrEqual, 0);
         p.Sum("s", Equal, "x", "y", 0, 1000).Pin("s", 10);
       },
       {{"x", 0, 0}, {"y", 10, 10}}},
  };
  for (const SolveCase& row : cases) {
    ExpectSolved(row);
  }
}

TEST(LayoutSolver, RelaxationDropsTheWeakestRelationBehindTheConflict) {
  const SolveCase cases[] = {
      {"UnrelatedWeakerRelationSurvives",
       [](Problem& p) {
         // a = 10 and b = a + 20 force b = 30, which contradicts b ≤ 25. That bound (priority 3)
         // is the weakest relation in the conflict. c = 7 at -50 is weaker but takes no part, so
         // it stays.
         p.Bound("c", Equal, 7, -50);
         p.Bound("a", Equal, 10, 5).Link("b", Equal, "a", 20, 5);
         p.Bound("b", LessOrEqual, 25, 3);
       },
       {{"a", 10, 10}, {"b", 30, 30}, {"c", 7, 7}}},
      {"WeakestAlongAChain",
       [](Problem& p) {
         // a = 10 (priority 2) is the weakest link in the chain. Without it, c ≤ 40 gives b ≤ 20
         // and a ≤ 0, and a, narrowing towards 0, ends at 0.
         p.Bound("a", Equal, 10, 2).Link("b", Equal, "a", 20, 5);
         p.Link("c", Equal, "b", 20, 5).Bound("c", LessOrEqual, 40, 3);
       },
       {{"a", 0, 0}, {"b", 20, 20}, {"c", 40, 40}}},
      // -a = s + b: a's upper bound comes from the lower bounds of s and b, so s's upper
      // bound, though weakest, is not to blame.
      {"FollowsCoefficientSigns",
       [](Problem& p) {
         p.Bound("a", Equal, 10, 2).Pin("b", 40, 5);
         p.Bound("s", GreaterOrEqual, 20, 5).Bound("s", LessOrEqual, 30, 1).Mark("s", Maximize);
         // After a = 10 is dropped, s is maximized to 30, and a = -(30 + 40) = -70.
         p.Sum("a", Equal, "s", "b", 0, 1000, /*t=*/-1);
       },
       {{"a", -70, -70}, {"s", 30, 30}}},
  };
  for (const SolveCase& row : cases) {
    ExpectSolved(row);
  }
}

// The callable looks w up by name each time it runs, because the solve renumbers variables. It
// reads w's current interval, so h = 2·30 = 60.
TEST(LayoutSolver, ExtraRangeReadsOtherVariablesDuringTheSolve) {
  Problem problem;
  problem.Var("unused", 0, true);  // Compacted away, so w moves down a place.
  LayoutSolver* solver = &problem.Solver();
  int calls = 0;
  problem.Pin("w", 30);
  // The solver is captured by pointer and the call count by reference, so both can be seen inside
  // the callback during Solve.
  problem.Measured("h", 0, 0, [solver, &calls](double& low, double& high) {
    ++calls;
    const LayoutInterval width =
        solver->GetVariableIntervalOrWhole(solver->GetVariable("w", 0, true));
    low = width.m_lower * 2;
    high = width.m_upper * 2;
  });
  problem.Solver().Solve();
  EXPECT_GT(calls, 0);
  EXPECT_EQ(problem.Solved("w").m_lower, 30);
  EXPECT_EQ(problem.Solved("h").m_lower, 60);
  EXPECT_EQ(problem.Solved("h").m_upper, 60);
}

TEST(LayoutSolver, ExtraRangeIsClampedAndChecked) {
  const SolveCase cases[] = {
      // Each end of the pair is clamped on its own, before the pair is sorted.
      {"UpperEndClampedToHalfAMillion",
       [](Problem& p) {
         // The pair 700000, -700000 is clamped end by end to 500000 and -500000, then sorted into
         // [-500000, 500000]. Maximize takes 500000; the next row minimizes to -500000.
         p.Mark("x", Maximize).Measured("x", 0, 0, [](double& low, double& high) {
           low = 700000;
           high = -700000;
         });
       },
       {{"x", 500000, 500000}}},
      {"LowerEndClampedToHalfAMillion",
       [](Problem& p) {
         p.Mark("x", Minimize).Measured("x", 0, 0, [](double& low, double& high) {
           low = 700000;
           high = -700000;
         });
       },
       {{"x", -500000, -500000}}},
      {"ConstantAddsToSmallerOfPair",
       [](Problem& p) {
         // Sorted, the pair is [20, 30]. Adding 10 gives [30, 40], so Minimize ends at 30 and
         // Maximize, in the next row, at 40.
         p.Mark("x", Minimize).Measured("x", 10, 0, [](double& low, double& high) {
           low = 30;
           high = 20;
         });
       },
       {{"x", 30, 30}}},
      {"ConstantAddsToLargerOfPair",
       [](Problem& p) {
         p.Mark("x", Maximize).Measured("x", 10, 0, [](double& low, double& high) {
           low = 30;
           high = 20;
         });
       },
       {{"x", 40, 40}}},
      {"NotANumberNarrowsNothing",
       [](Problem& p) {
         p.Bound("x", GreaterOrEqual, -50);
         p.Measured("x", 0, 0, [](double& low, double& high) {
           // A NaN end discards the whole measured range, so x keeps only x ≥ -50 and narrows to
           // 0.
           low = std::numeric_limits<double>::quiet_NaN();
           high = 5;
         });
       },
       {{"x", 0, 0}}},
  };
  for (const SolveCase& row : cases) {
    ExpectSolved(row);
  }
}

TEST(LayoutSolver, WeakHoldKeepsOnlyVariablesOthersUse) {
  const SolveCase cases[] = {
      {"UnusedCenterIsDropped",
       [](Problem& p) {
         p.Bound("left", Equal, 10).Bound("right", Equal, 30);
         // With kWeakHold and nothing else naming center, the relation is dropped and center keeps
         // its full starting interval.
         p.Sum("center", Equal, "left", "right", 0, 1000, 2, 1, LayoutSolver::kWeakHold);
       },
       {{"center", -kWhole, kWhole}, {"left", 10, 10}}},
      {"UsedCenterIsSolved",
       [](Problem& p) {
         p.Bound("left", Equal, 10).Bound("right", Equal, 30);
         p.Sum("center", Equal, "left", "right", 0, 1000, 2, 1, LayoutSolver::kWeakHold);
         // Once another relation names center, the weak hold is kept: 2·center = 10 + 30, so
         // center = 20.
         p.Bound("center", LessOrEqual, 100, 1);
       },
       {{"center", 20, 20}}},
  };
  for (const SolveCase& row : cases) {
    ExpectSolved(row);
  }
}

// Relations that name a variable id that was never created, or that carry a NaN or infinite
// constant, are ignored. That includes the NaN equality at priority 5, so x stays 12.
TEST(LayoutSolver, BrokenRelationsAreIgnored) {
  Problem problem;
  problem.Bound("x", Equal, 12);
  LayoutSolver::Relation outside;
  outside.m_x = problem.Id("x");
  outside.m_y = 0xFFFF;  // No such variable.
  outside.m_kind = Equal;
  problem.Add(outside);
  outside.m_x = 0xFFF0;
  outside.m_y = 0;
  outside.m_kind = Maximize;
  problem.Add(outside);
  problem.Bound("x", Equal, std::numeric_limits<double>::quiet_NaN(), 5);
  problem.Bound("y", Equal, std::numeric_limits<double>::infinity(), 5);
  problem.Solver().Solve();
  EXPECT_EQ(problem.Solved("x").m_lower, 12);
  EXPECT_EQ(problem.Solved("x").m_upper, 12);
}

// Two equalities that contradict by two pixels per round: propagation from the initial
// interval gives up at its sweep limit each time, and the search still comes to an end with
// every variable rounded (by less than the conflict slack, the contradiction is tolerated).
TEST(LayoutSolver, SlowContradictionStillEnds) {
  Problem problem;
  // x - y = 1 and y - x = 1 cannot both hold. The solve must still end, with each variable whole
  // and within 3 of zero.
  problem.Link("x", Equal, "y", 1, 1).Link("y", Equal, "x", 1, 0);
  problem.Solver().Solve();
  for (const char* name : {"x", "y"}) {
    SCOPED_TRACE(name);
    const LayoutInterval solved = problem.Solved(name);
    EXPECT_EQ(solved.m_lower, solved.m_upper);
    EXPECT_LT(std::abs(solved.m_lower), 3);
  }
}

// Names are compared byte for byte: case counts, and so do bytes after an embedded zero, since the
// string_view carries length 3. Ids count up from 1, and a later lookup with other flags returns
// the existing id.
TEST(LayoutSolver, VariablesAreNamedBytewise) {
  LayoutSolver solver;
  const uint16_t lower = solver.GetVariable("a.left", 0, true);
  const uint16_t upper = solver.GetVariable("A.LEFT", 0, true);
  const uint16_t withZero = solver.GetVariable(std::string_view("a\0b", 3), 0, true);
  const uint16_t withOtherZero = solver.GetVariable(std::string_view("a\0c", 3), 0, true);
  EXPECT_EQ(lower, 1);
  EXPECT_EQ(upper, 2);
  EXPECT_EQ(withZero, 3);
  EXPECT_EQ(withOtherZero, 4);
  EXPECT_EQ(solver.GetVariable("a.left", 2, false), lower);

  // Id 0 is named "<nil>", and any id beyond the last variable is named "<err>".
  EXPECT_TRUE(solver.VariableName(0) == "<nil>");
  EXPECT_TRUE(solver.VariableName(upper) == "A.LEFT");
  EXPECT_TRUE(solver.VariableName(5) == "<err>");

  const LayoutInterval fresh = solver.GetVariableInterval(lower);
  EXPECT_EQ(fresh.m_lower, -kWhole);
  EXPECT_EQ(fresh.m_upper, kWhole);
  // For ids that name no variable, GetVariableInterval answers [0, 0], while
  // GetVariableIntervalOrWhole answers the full double range.
  for (const uint16_t missing : {uint16_t{0}, uint16_t{5}, uint16_t{0xFFFF}}) {
    SCOPED_TRACE(missing);
    EXPECT_EQ(solver.GetVariableInterval(missing).m_lower, 0);
    EXPECT_EQ(solver.GetVariableInterval(missing).m_upper, 0);
    EXPECT_EQ(solver.GetVariableIntervalOrWhole(missing).m_lower,
              -std::numeric_limits<double>::max());
    EXPECT_EQ(solver.GetVariableIntervalOrWhole(missing).m_upper,
              std::numeric_limits<double>::max());
  }
}

// The first call fixes split order and the integral flag; a later call for the name does not.
TEST(LayoutSolver, FirstLookupFixesVariableFlags) {
  Problem problem;
  // The first Var makes x non-integral, and the second Var does not change that. So x = 3 keeps
  // kHalfPixel below 3.
  problem.Var("x", 0, false).Var("x", 0, true).Bound("x", Equal, 3);
  problem.Solver().Solve();
  EXPECT_NEAR(problem.Solved("x").m_lower, 3 - kHalfPixel, 1e-9);
}

// ResetBounds returns every variable to [-kWhole, kWhole] but keeps the names. Clear drops the
// names, so id 1 reads "<err>" and the next new name gets id 1 again.
TEST(LayoutSolver, ResetAndClearStartOver) {
  Problem problem;
  problem.Bound("x", Equal, 3).Bound("y", Equal, 4);
  problem.Solver().Solve();
  problem.Solver().ResetBounds();
  EXPECT_EQ(problem.Solved("x").m_lower, -kWhole);
  EXPECT_EQ(problem.Solved("y").m_upper, kWhole);

  problem.Solver().Clear();
  EXPECT_TRUE(problem.Solver().VariableName(1) == "<err>");
  EXPECT_EQ(problem.Id("y"), 1);
  problem.Bound("y", Equal, 9);
  problem.Solver().Solve();
  EXPECT_EQ(problem.Solved("y").m_lower, 9);
}

// Scaling by 1 and dividing by 1 return the pair as given, even unsorted. Other factors sort
// first, then scale, swapping ends for a negative factor: [2, 5]·-2 = [-10, -4]. Divide does not
// sort, so {6, 2} / 2 = {3, 1}. Add and Subtract sort the second pair: [10, 20] - [1, 2] = [8,
// 19].
TEST(LayoutSolver, IntervalOperations) {
  const struct {
    const char* name;
    LayoutInterval result;
    LayoutInterval expected;
  } cases[] = {
      {"ScaleByOneKeepsUnsortedPair", IntervalScale({5, 2}, 1), {5, 2}},
      {"ScaleSortsFirst", IntervalScale({5, 2}, 2), {4, 10}},
      {"ScaleByNegativeSwaps", IntervalScale({2, 5}, -2), {-10, -4}},
      {"DivideByOneKeepsPair", IntervalDivide({5, 2}, 1), {5, 2}},
      {"Divide", IntervalDivide({2, 6}, 2), {1, 3}},
      {"DivideByNegativeSwaps", IntervalDivide({2, 6}, -2), {-3, -1}},
      {"DivideDoesNotSort", IntervalDivide({6, 2}, 2), {3, 1}},
      {"Add", IntervalAdd({1, 2}, {10, 20}), {11, 22}},
      {"AddSortsSecond", IntervalAdd({1, 2}, {20, 10}), {11, 22}},
      {"Subtract", IntervalSubtract({10, 20}, {1, 2}), {8, 19}},
      {"SubtractSortsSecond", IntervalSubtract({10, 20}, {2, 1}), {8, 19}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.result.m_lower, row.expected.m_lower);
    EXPECT_EQ(row.result.m_upper, row.expected.m_upper);
  }
}

// Values are truncated towards zero and saturate at the int32 limits, including for infinities.
// NaN gives 0.
TEST(LayoutSolver, ClampToInt32TruncatesAndSaturates) {
  const double infinity = std::numeric_limits<double>::infinity();
  const struct {
    const char* name;
    double value;
    int32_t expected;
  } cases[] = {
      {"TruncatesPositive", 12.9, 12},
      {"TruncatesNegative", -12.9, -12},
      {"LastBelowTop", 2147483646.9, 2147483646},
      {"Top", 2147483647.0, INT32_MAX},
      {"AboveTop", 1e12, INT32_MAX},
      {"Bottom", -2147483648.0, INT32_MIN},
      {"FirstAboveBottom", -2147483647.5, -2147483647},
      {"Infinity", infinity, INT32_MAX},
      {"MinusInfinity", -infinity, INT32_MIN},
      {"NotANumber", std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ClampToInt32(row.value), row.expected);
  }
}

// The override is added to the priority and the sum saturates to int16. For example, 1000 + 31767
// = 32767 exactly, 1000 + 40000 is held at 32767, and -100 - 40000 is held at -32768.
TEST(LayoutSolver, PriorityOverrideSaturates) {
  const struct {
    const char* name;
    int32_t priority;
    int32_t priorityOverride;
    int16_t expected;
  } cases[] = {
      {"None", -100, 0, -100},
      {"Raises", -100, 150, 50},
      {"Lowers", 0, -1, -1},
      {"TopOfRange", 1000, 31767, 32767},
      {"AboveRangeSaturates", 1000, 40000, 32767},
      {"HugeOverrideSaturates", -100, INT32_MAX, 32767},
      {"BelowRangeSaturates", -100, -40000, -32768},
      {"HugeNegativeSaturates", 1000, INT32_MIN, -32768},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(AddPriorityOverride(row.priority, row.priorityOverride), row.expected);
  }
}

// The converse swaps the direction of a relation. Equal and Flexible are their own converses.
TEST(LayoutSolver, ConverseKinds) {
  const struct {
    RelationKind kind;
    RelationKind converse;
  } cases[] = {
      {Less, Greater},      {LessOrEqual, GreaterOrEqual},
      {Equal, Equal},       {GreaterOrEqual, LessOrEqual},
      {Greater, Less},      {Maximize, Minimize},
      {Minimize, Maximize}, {Flexible, Flexible},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(static_cast<int>(row.kind));
    EXPECT_EQ(ConverseRelationKind(row.kind), row.converse);
  }
}

}  // namespace
