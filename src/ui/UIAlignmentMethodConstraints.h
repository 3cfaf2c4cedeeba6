// UIAlignmentMethodConstraints.h - the constraint layout method: rules parsed from their
// text form, element metrics measured for them, their solver variables, and the intrinsic
// priority overrides.
//
// Threads: the GUI thread only.
#pragma once

#include "ui/LayoutSolver.h"
#include "ui/UIAlignmentMethodGrid.h"
#include "ui/UIAlignmentMethod.h"
#include "datanodes/DNRef.h"
#include "foundation/CXString.h"
#include "foundation/CXStringArgument.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

// <windows.h> maps LoadString to its A/W forms; the rule parser's method has that name, and
// the Win32 function is called by its explicit W name where it is needed.
#ifdef LoadString
#undef LoadString
#endif

class UIAlignmentContainer;
class UIElement;
enum class UIElementMetric : int32_t;

class UIAlignmentMethodConstraints : public UIAlignmentMethod {
 public:
  // One rule: "<element>.<metric> <op> <right side>", the right side a number, a strength
  // word ("maximize", "minimize", "flexible" after " = "), or an element metric or "$"
  // variable optionally followed by " + N", " - N" or " + padding" (itself optionally
  // followed by " + N" or " - N").
  struct Constraint {
    // Parses text into this record; the key is set by the caller beforehand. The container
    // resolves the element paths of a "padding" rule ("*" is the container itself), and
    // may be null (the padding is then 0). False, after the log lines that say why (some
    // rejections have none), leaves the record partly filled: the caller drops it.
    bool LoadString(CXStringArgument text, UIElement* container);

    bool m_enabled = true;     // Cleared while a disabled tag occurs in the key.
    CXString m_key;            // The rule's key in the description; may carry tags.
    CXString m_leftElement;    // An element path, or a "$" variable name.
    int32_t m_leftMetric = 0;  // An ElementMetricEnum value, or kFreeVariable.
    RelationKind m_relation = RelationKind::Less;
    CXString m_rightElement;    // Empty when the right side is a number or a strength.
    int32_t m_rightMetric = 0;  // As m_leftMetric; 0 without a right element.
    int32_t m_constant = 0;
    bool m_padding = false;  // The keyword "padding" was used.
  };

  // A method for the container (not owned; the container owns the method), with no rules,
  // no overrides, "#desktop" rules on and "#mobile" rules off. A null container makes a
  // method that can hold rules and overrides but lays out nothing.
  explicit UIAlignmentMethodConstraints(UIAlignmentContainer* container = nullptr);
  ~UIAlignmentMethodConstraints() override;

  // Reads the description's "constraints" (key: the rule's key, text: the rule) and
  // "intrinsic-priority-overrides" (element name: integer). The container's current method
  // is deleted first; the container gets a new constraint method when at least one rule is
  // accepted, and is left without a method otherwise. Rejected rules are dropped after the
  // log lines the parser writes.
  static void LoadConstraintsMethod(UIAlignmentContainer* container, DNValueRef description);

  // Appends a copy of the rule, enables or disables it by the tags, and has the container
  // measured again; inside one autolayout batch level.
  void AddConstraint(const Constraint& constraint);
  // Enabling removes the tag from the disabled set, disabling adds it; then UpdateTagStates.
  void SetTagEnabled(CXStringArgument tag, bool enabled);
  // Each rule is off when any disabled tag occurs in its key (bytewise substring). When a
  // flag changed, the container is measured again (its cache is kept while it measures).
  void UpdateTagStates();

  const std::vector<Constraint>& GetConstraints() const { return m_constraints; }
  UIAlignmentContainer* GetContainer() const { return m_container; }

  // Whether the element counts as shown for layout: an element named "*" is judged by its
  // nearest ancestor with another name, and a visible element is still hidden when one of
  // the "*" wrappers nested inside it (first child named "*", and so on) is hidden. False
  // for null.
  static bool IsShownForLayout(UIElement* element);

  // Brings the element's width, then its height, within its minimum and maximum sizes,
  // unless that dimension is in the flexible set (the left sides of "= flexible" rules);
  // sets the container's horizontal or vertical change mark for a dimension it changed.
  static void ClampSizeToLimits(UIAlignmentContainer* container,
                                UIElement* element,
                                const UIFixedDimensionSet& flexible);

  // The element's metric asked with a zeroed context, as every layout question is asked.
  static int32_t ElementMetric(UIElement* element, UIElementMetric code);

  // The padding a "padding" rule puts between two facing edges, from the left side's own
  // padding and the right side's: facing positive paddings collapse to the larger rather
  // than add up; a negative one is added to a positive one; two that are not positive give
  // the smaller.
  static int32_t CombinePaddings(int32_t leftPadding, int32_t rightPadding);

  // The element's current value of an ElementMetricEnum metric in the container's
  // coordinates: its box (content offset, content offset + frame size) carried into the
  // container, with its insets, paddings, baseline and safe-area metrics. The container
  // itself thus measures its own box, not its frame in its parent. 0 for a missing element
  // or a metric outside 0 to 26. Sums saturate at the 32-bit limits.
  static int32_t MetricValue(UIElement* container, UIElement* element, int32_t metric);

  // The solver variable "<element>.<metric name>", or the "$" name alone for
  // kFreeVariable, created with the metric's split order and integral flag. 0 (none) for
  // any other metric outside 0 to 26.
  static uint16_t VariableFor(LayoutSolver& solver, CXStringArgument elementName, int32_t metric);

  // Sets the value added to the priority of every intrinsic relation of the named element.
  // True when the entry is new or its value changed; the container is then measured anew.
  bool SetIntrinsicPriorityOverride(CXStringArgument name, int32_t value);
  // Adds the named element's override, if it has one, to the relation's priority,
  // saturating at the 16 bits a priority holds.
  void ApplyPriorityOverride(LayoutSolver::Relation& relation, CXStringArgument name) const;

  // One pass: the rules and the children's own sizes solved together. Reports the size
  // the container needs for the flags; with apply, also frames the children, otherwise
  // every child frame is left as it was.
  void Layout(UILayoutSize& size, uint32_t layoutFlags, bool apply) override;

 private:
  UIAlignmentContainer* m_container = nullptr;
  std::vector<Constraint> m_constraints;
  // Element name to override, in bytewise name order; looked up by view.
  std::map<std::string, int32_t, std::less<>> m_priorityOverrides;
  // Tags whose rules are off, in bytewise order.
  std::set<std::string, std::less<>> m_disabledTags;
};
