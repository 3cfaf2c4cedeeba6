// UIAlignmentMethodConstraintsTest.cpp - constraint rules from their text form with their
// diagnostics, combined padding, element metrics in container coordinates, solver
// variables and intrinsic priority overrides.
#include "ui/UIAlignmentMethodConstraints.h"

#include "ui/support/TestElements.h"
#include "foundation/support/TestLogCapture.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

namespace {

using M = UIAlignmentMethod;
using Constraint = UIAlignmentMethodConstraints::Constraint;
using Lines = std::vector<std::string>;

// Every diagnostic LoadString writes itself starts with this prefix. Line appends the message and
// then the whole rule text, as each refusal reports it.
constexpr const char* kPrefix = "UIAlignmentMethodConstraints::Constraint::LoadString> ";

std::string Line(const char* message, const char* rule) {
  return std::string(kPrefix) + message + rule;
}

// The enum parser writes this line when a metric name is unknown. In every table it comes before
// LoadString's own line for the same text.
std::string UnknownMetric(const char* text) {
  return std::string(
             "ParseEnumValue> unknown 'UIAlignmentMethod::ElementMetricEnum' enum value '") +
         text + "'";
}

// Copies exactly GetLength bytes, so the comparison never relies on a terminator.
std::string Text(const CXString& text) {
  return std::string(text.GetData(), static_cast<size_t>(text.GetLength()));
}

// An element whose content origin lies away from its top-left corner, as a scrolled
// view's does.
class OffsetElement : public TestElement {
 public:
  using TestElement::TestElement;
  // MetricValue subtracts this offset when mapping the element's children into container
  // coordinates.
  Vector2i GetContentOffset() override { return contentOffset; }

  Vector2i contentOffset;
};

// A container with children a (left padding 8, top padding 5) and b (right padding 12,
// bottom padding 3), so that rules between them have paddings to combine.
struct PaddedContainer {
  // n has only a negative left padding, so padding rules can show how a negative side combines.
  PaddedContainer() : root(MakeRoot(400, 300, "container")), tree(root) {
    TestElement* a = AddTestChild(root, "a");
    a->SetFrame(100, 0, 150, 20, kAnchorNear, kAnchorNear);
    a->fixedMetrics[UIElementMetric::PaddingLeft] = 8;
    a->fixedMetrics[UIElementMetric::PaddingTop] = 5;
    TestElement* b = AddTestChild(root, "b");
    b->SetFrame(0, 0, 50, 20, kAnchorNear, kAnchorNear);
    b->fixedMetrics[UIElementMetric::PaddingRight] = 12;
    b->fixedMetrics[UIElementMetric::PaddingBottom] = 3;
    TestElement* negative = AddTestChild(root, "n");
    negative->fixedMetrics[UIElementMetric::PaddingLeft] = -3;
  }

  TestElement* root;
  ScopedTree tree;
};

struct RuleCase {
  const char* text;
  bool accepted;
  const char* leftElement;
  int32_t leftMetric;
  RelationKind relation;
  const char* rightElement;
  int32_t rightMetric;
  int32_t constant;
  bool padding;
  Lines lines;
};

// A rule text that is refused after the given log lines.
RuleCase Rejected(const char* text, Lines lines) {
  // For refused texts, ExpectRule stops after the result and log checks, so these zero fields are
  // never compared.
  return {text, false, "", 0, RelationKind::Less, "", 0, 0, false, std::move(lines)};
}

// The key is set before parsing and checked afterwards, accepted or not, so LoadString must leave
// m_key alone. The log must match line for line, so one extra or missing diagnostic fails the row.
void ExpectRule(const RuleCase& row, UIElement* container) {
  SCOPED_TRACE(row.text);
  TestLogCapture log;
  Constraint rule;
  rule.m_key = "key#desktop";
  EXPECT_EQ(rule.LoadString(row.text, container), row.accepted);
  EXPECT_EQ(log.Lines(), row.lines);
  EXPECT_EQ(Text(rule.m_key), "key#desktop");
  if (!row.accepted) {
    return;
  }
  EXPECT_TRUE(rule.m_enabled);
  EXPECT_EQ(Text(rule.m_leftElement), row.leftElement);
  EXPECT_EQ(rule.m_leftMetric, row.leftMetric);
  EXPECT_EQ(rule.m_relation, row.relation);
  EXPECT_EQ(Text(rule.m_rightElement), row.rightElement);
  EXPECT_EQ(rule.m_rightMetric, row.rightMetric);
  EXPECT_EQ(rule.m_constant, row.constant);
  EXPECT_EQ(rule.m_padding, row.padding);
}

TEST(UIAlignmentMethodConstraints, NewRuleIsEnabledAndEmpty) {
  const Constraint rule;
  EXPECT_TRUE(rule.m_enabled);
  EXPECT_TRUE(rule.m_key.IsEmpty());
  EXPECT_TRUE(rule.m_leftElement.IsEmpty());
  EXPECT_TRUE(rule.m_rightElement.IsEmpty());
  EXPECT_EQ(rule.m_leftMetric, 0);
  EXPECT_EQ(rule.m_relation, RelationKind::Less);
  EXPECT_EQ(rule.m_rightMetric, 0);
  EXPECT_EQ(rule.m_constant, 0);
  EXPECT_FALSE(rule.m_padding);
}

// The documented rule texts, with exactly the lines each one logs.
TEST(UIAlignmentMethodConstraints, LoadStringParsesRuleTable) {
  PaddedContainer container;
  using R = RelationKind;
  // Without spaces round "=", a text is refused with no log line. "- -4" negates to +4, and
  // "padding - 2" gives 12 - 2 = 10. "a.b.c" splits at the first dot, so it looks up the metric
  // "b.c". Metric names ignore case, and maximize is accepted only after "=".
  const RuleCase kCases[] = {
      Rejected("a.left=b.left", {}),
      {"a.left <= b.right", true, "a", M::Left, R::LessOrEqual, "b", M::Right, 0, false, {}},
      {"$gap = 12", true, "$gap", M::kFreeVariable, R::Equal, "", 0, 12, false, {}},
      Rejected("$ = 12", {Line("invalid syntax; left element and metric expected: ", "$ = 12")}),
      {"a.width = maximize", true, "a", M::Width, R::Maximize, "", 0, 0, false, {}},
      Rejected("a.width >= maximize", {Line("invalid syntax; right element and metric expected: ",
                                            "a.width >= maximize")}),
      {"a.top = b.bottom - -4", true, "a", M::Top, R::Equal, "b", M::Bottom, 4, false, {}},
      Rejected("a.top = b.bottom + x", {Line("invalid syntax: ", "a.top = b.bottom + x")}),
      // a's left padding 8 faces b's right padding 12: they collapse to 12.
      {"a.left = b.right + padding - 2", true, "a", M::Left, R::Equal, "b", M::Right, 10, true, {}},
      Rejected("a.left = b.right + paddingx", {std::string(kPrefix) + "invalid padding syntax"}),
      {"a.LEFT = b.Right", true, "a", M::Left, R::Equal, "b", M::Right, 0, false, {}},
      Rejected("a.b.c = 5", {UnknownMetric("b.c"), Line("invalid syntax: ", "a.b.c = 5")}),
      {"$w = a.width", true, "$w", M::kFreeVariable, R::Equal, "a", M::Width, 0, false, {}},
  };
  for (const RuleCase& row : kCases) {
    ExpectRule(row, container.root);
  }
}

// Operators, right-hand forms and the ways each can be malformed.
TEST(UIAlignmentMethodConstraints, LoadStringFormsAndRejections) {
  PaddedContainer container;
  using R = RelationKind;
  // "+ padding + 3" gives 12 + 3 = 15. An empty left element is refused with its own message,
  // while an empty right one is kept. After "padding", anything but " + " or " - " followed by a
  // number gives the padding message. A trailing space, " - padding" and "<= flexible" are all
  // refused, and an empty text is refused silently.
  const RuleCase kCases[] = {
      {"a.left < b.right", true, "a", M::Left, R::Less, "b", M::Right, 0, false, {}},
      {"a.left > b.right", true, "a", M::Left, R::Greater, "b", M::Right, 0, false, {}},
      {"a.left >= -12", true, "a", M::Left, R::GreaterOrEqual, "", 0, -12, false, {}},
      {"a.width = minimize", true, "a", M::Width, R::Minimize, "", 0, 0, false, {}},
      {"a.width = flexible", true, "a", M::Width, R::Flexible, "", 0, 0, false, {}},
      {"a.left = b.right + 7", true, "a", M::Left, R::Equal, "b", M::Right, 7, false, {}},
      {"a.left = b.right - 7", true, "a", M::Left, R::Equal, "b", M::Right, -7, false, {}},
      {"a.left = $x + 3", true, "a", M::Left, R::Equal, "$x", M::kFreeVariable, 3, false, {}},
      {"*.right >= a.right + 12",
       true,
       "*",
       M::Right,
       R::GreaterOrEqual,
       "a",
       M::Right,
       12,
       false,
       {}},
      {"a.left = b.right + padding", true, "a", M::Left, R::Equal, "b", M::Right, 12, true, {}},
      {"a.left = b.right + padding + 3", true, "a", M::Left, R::Equal, "b", M::Right, 15, true, {}},
      // An empty element is accepted on the right-hand side only.
      {"a.left = .right", true, "a", M::Left, R::Equal, "", M::Right, 0, false, {}},
      Rejected(".left = b.left",
               {Line("invalid syntax; left element expected: ", ".left = b.left")}),
      Rejected("a = 5", {Line("invalid syntax; left element and metric expected: ", "a = 5")}),
      Rejected("a.nope = 5", {UnknownMetric("nope"), Line("invalid syntax: ", "a.nope = 5")}),
      Rejected("a.left = b.nope",
               {UnknownMetric("nope"), Line("invalid syntax: ", "a.left = b.nope")}),
      Rejected("a.left = b.nope + 4",
               {UnknownMetric("nope"), Line("invalid syntax: ", "a.left = b.nope + 4")}),
      Rejected("a.left = b + 4",
               {Line("invalid syntax; right element and metric expected: ", "a.left = b + 4")}),
      Rejected("a.left = b.right - x", {Line("invalid syntax: ", "a.left = b.right - x")}),
      // "padding" is a keyword of the " + " form only.
      Rejected("a.left = b.right - padding",
               {Line("invalid syntax: ", "a.left = b.right - padding")}),
      Rejected("a.left = b.right + padding + x", {std::string(kPrefix) + "invalid padding syntax"}),
      Rejected("a.left = b.right + padding -2", {std::string(kPrefix) + "invalid padding syntax"}),
      Rejected("a.left = b.right + 4 ", {Line("invalid syntax: ", "a.left = b.right + 4 ")}),
      Rejected("a.width <= flexible", {Line("invalid syntax; right element and metric expected: ",
                                            "a.width <= flexible")}),
      Rejected("", {}),
  };
  for (const RuleCase& row : kCases) {
    ExpectRule(row, container.root);
  }
}

// A number beyond 32 bits is refused rather than read as 0; negating the smallest one and
// adding to a padding saturate.
TEST(UIAlignmentMethodConstraints, LoadStringKeepsNumbersInRange) {
  PaddedContainer container;
  using R = RelationKind;
  // INT32_MAX and INT32_MIN load as written. "- -2147483648" would negate past INT32_MAX, so it
  // saturates there, and so does 12 + 2147483647 in the padding form. A number too large for 32
  // bits is refused; in the padding form, the number after " - " must itself fit, so 2147483648
  // there gives the padding message.
  const RuleCase kCases[] = {
      {"a.left = 2147483647", true, "a", M::Left, R::Equal, "", 0, INT32_MAX, false, {}},
      {"a.left = -2147483648", true, "a", M::Left, R::Equal, "", 0, INT32_MIN, false, {}},
      {"a.top = b.bottom - -2147483648",
       true,
       "a",
       M::Top,
       R::Equal,
       "b",
       M::Bottom,
       INT32_MAX,
       false,
       {}},
      {"a.left = b.right + padding + 2147483647",
       true,
       "a",
       M::Left,
       R::Equal,
       "b",
       M::Right,
       INT32_MAX,
       true,
       {}},
      Rejected("a.left = b.right + 2147483648",
               {Line("invalid syntax: ", "a.left = b.right + 2147483648")}),
      Rejected("a.left = b.right - 99999999999",
               {Line("invalid syntax: ", "a.left = b.right - 99999999999")}),
      Rejected("a.left = b.right + padding - 2147483648",
               {std::string(kPrefix) + "invalid padding syntax"}),
  };
  for (const RuleCase& row : kCases) {
    ExpectRule(row, container.root);
  }
}

// Paddings on the same side of zero collapse to the one further from zero: the larger when both
// are non-negative, the smaller when both are non-positive. Paddings of opposite sign are summed,
// so 8 and -3 give 5. INT32_MAX plus INT32_MIN is -1, which fits in 32 bits.
TEST(UIAlignmentMethodConstraints, CombinePaddingsCollapsesFacingPaddings) {
  const struct {
    const char* name;
    int32_t left;
    int32_t right;
    int32_t expected;
  } kCases[] = {
      {"FacingTakesLarger", 8, 12, 12},
      {"FacingTakesLargerEitherSide", 12, 8, 12},
      {"OneZero", 0, 6, 6},
      {"NegativeIsAdded", 8, -3, 5},
      {"NegativeIsAddedEitherSide", -3, 8, 5},
      {"BothNegativeTakesSmaller", -3, -5, -5},
      {"NegativeAndZeroTakesSmaller", -2, 0, -2},
      {"BothZero", 0, 0, 0},
      {"Largest", INT32_MAX, INT32_MAX, INT32_MAX},
      {"OppositeExtremes", INT32_MAX, INT32_MIN, -1},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(UIAlignmentMethodConstraints::CombinePaddings(row.left, row.right), row.expected);
  }
}

// The paddings a "padding" rule combines come from its two sides' elements at parse time.
TEST(UIAlignmentMethodConstraints, PaddingRulesCombineTheSidesPaddings) {
  PaddedContainer container;
  const struct {
    const char* text;
    int32_t constant;
  } kCases[] = {
      {"a.left = b.right + padding", 12},        // 8 facing 12.
      {"n.left = b.right + padding", 9},         // -3 facing 12: added.
      {"a.top = b.bottom + padding", 5},         // 5 facing 3.
      {"a.left = *.left + padding", 8},          // The container adds nothing.
      {"missing.left = b.right + padding", 12},  // Nor does a missing element,
      {"$x = b.right + padding", 12},            // a free variable,
      {"a.width = b.width + padding", 0},        // or a metric without a padding edge.
      {"a.left-padding = b.right + padding", 12},
  };
  // Each side reads the padding on the edge its metric names. A left edge takes a's PaddingLeft 8
  // against b.right's PaddingRight 12, and a top against a bottom takes 5 against 3.
  // "a.left-padding" reads the same left padding, so it also gives 12.
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.text);
    Constraint rule;
    ASSERT_TRUE(rule.LoadString(row.text, container.root));
    EXPECT_TRUE(rule.m_padding);
    EXPECT_EQ(rule.m_constant, row.constant);
  }

  // Without a container nothing can be measured.
  Constraint rule;
  // With a null container neither side's padding is read, so only the trailing + 1 remains.
  ASSERT_TRUE(rule.LoadString("a.left = b.right + padding + 1", nullptr));
  EXPECT_EQ(rule.m_constant, 1);
}

// A child a (frame 10, 20, 110, 44 in group g, which lies at 30, 40 in the container, its
// content origin scrolled to 5, 15) with insets 2, 1, 3, 4, paddings 8, 5, 12, 6 and a
// baseline 6 above its frame's bottom.
TEST(UIAlignmentMethodConstraints, MetricValueMeasuresInContainerCoordinates) {
  TestElement* root = MakeRoot(400, 300, "root");
  ScopedTree tree(root);
  TestElement* container = AddTestChild(root, "container");
  container->SetFrame(5, 5, 305, 205, kAnchorNear, kAnchorNear);
  auto* group = AddTestChild<OffsetElement>(container, "g");
  group->SetFrame(30, 40, 130, 90, kAnchorNear, kAnchorNear);
  group->contentOffset = Vector2i(5, 15);
  TestElement* a = AddTestChild(group, "a");
  a->SetFrame(10, 20, 110, 44, kAnchorNear, kAnchorNear);
  a->fixedMetrics = {
      {UIElementMetric::InsetLeft, 2},        {UIElementMetric::InsetTop, 1},
      {UIElementMetric::InsetRight, 3},       {UIElementMetric::InsetBottom, 4},
      {UIElementMetric::PaddingLeft, 8},      {UIElementMetric::PaddingTop, 5},
      {UIElementMetric::PaddingRight, 12},    {UIElementMetric::PaddingBottom, 6},
      {UIElementMetric::Baseline, 38},        {UIElementMetric::SafeLeft, 7},
      {UIElementMetric::BottomSafeRight, 99},
  };
  // The box in the container: (10 + 30 - 5, 20 + 40 - 15) to (35 + 100, 45 + 24).
  const struct {
    int32_t metric;
    int32_t expected;
  } kCases[] = {
      {M::Top, 46},
      {M::Bottom, 65},
      {M::Baseline, 59},
      {M::TopPadding, 41},
      {M::BottomPadding, 71},
      {M::Left, 37},
      {M::Right, 132},
      {M::LeftPadding, 29},
      {M::RightPadding, 144},
      {M::Width, 95},
      {M::Height, 19},
      {M::ContentWidth, 95},
      {M::ContentHeight, 19},
      {M::HorizontalCenter, 84},  // 169 / 2
      {M::VerticalCenter, 55},    // 111 / 2
      {M::SafeLeft, 7},
      {M::BottomSafeRight, 99},
  };
  // Insets move edges in and paddings move them out from the box 35, 45 to 135, 69. Left is 35 + 2
  // = 37, right 135 - 3 = 132, top 45 + 1 = 46 and bottom 69 - 4 = 65. The padding edges are 37 -
  // 8 = 29, 132 + 12 = 144, 46 - 5 = 41 and 65 + 6 = 71. Width and height are 132 - 37 and 65 -
  // 46, centres truncate, and safe-area values pass through unchanged.
  for (const auto& row : kCases) {
    SCOPED_TRACE(M::ElementMetricName(row.metric).GetData());
    EXPECT_EQ(UIAlignmentMethodConstraints::MetricValue(container, a, row.metric), row.expected);
  }
}

// The container measures its own box, (content offset, content offset + frame size), not
// its frame in its parent; a missing element or an unlisted metric measures 0.
TEST(UIAlignmentMethodConstraints, MetricValueOfContainerAndOutOfRangeCases) {
  TestElement* root = MakeRoot(400, 300, "root");
  ScopedTree tree(root);
  auto* container = AddTestChild<OffsetElement>(root, "container");
  container->SetFrame(30, 40, 130, 90, kAnchorNear, kAnchorNear);
  container->contentOffset = Vector2i(5, 15);
  TestElement* edge = AddTestChild(container, "edge");
  edge->SetFrame(INT32_MAX - 20, 0, INT32_MAX - 10, 10, kAnchorNear, kAnchorNear);
  edge->fixedMetrics[UIElementMetric::PaddingRight] = 12;

  // The container's own box runs from its content offset 5, 15 to that offset plus its 100 x 50
  // frame size, giving right 105 and bottom 65. Adding edge's padding 12 to a right edge near
  // INT32_MAX would pass the limit, so the result saturates at INT32_MAX.
  const struct {
    const char* name;
    UIElement* element;
    int32_t metric;
    int32_t expected;
  } kCases[] = {
      {"ContainerLeft", container, M::Left, 5},
      {"ContainerTop", container, M::Top, 15},
      {"ContainerRight", container, M::Right, 105},
      {"ContainerBottom", container, M::Bottom, 65},
      {"ContainerWidth", container, M::Width, 100},
      {"MissingElement", nullptr, M::Left, 0},
      {"UnlistedMetric", container, M::None, 0},
      {"FreeVariableMetric", container, M::kFreeVariable, 0},
      {"SaturatingPadding", edge, M::RightPadding, INT32_MAX},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(UIAlignmentMethodConstraints::MetricValue(container, row.element, row.metric),
              row.expected);
  }
}

TEST(UIAlignmentMethodConstraints, VariableForNamesElementMetricOrFreeVariable) {
  LayoutSolver solver;
  const struct {
    const char* element;
    int32_t metric;
    const char* name;
  } kCases[] = {
      {"ok", M::Width, "ok.width"},
      {"ok", M::HorizontalCenter, "ok.horizontal-center"},
      {"*", M::Right, "*.right"},
      {"$gap", M::kFreeVariable, "$gap"},
  };
  // A name joins the element and the metric's lower-case, hyphenated name with a dot, while a free
  // variable is named by its element text alone. Asking again returns the same id. None, or a
  // value outside the metric table, gives 0, which the valid rows never receive.
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    const uint16_t variable =
        UIAlignmentMethodConstraints::VariableFor(solver, row.element, row.metric);
    EXPECT_NE(variable, 0);
    EXPECT_EQ(Text(solver.VariableName(variable)), row.name);
    EXPECT_EQ(UIAlignmentMethodConstraints::VariableFor(solver, row.element, row.metric), variable);
  }
  EXPECT_EQ(UIAlignmentMethodConstraints::VariableFor(solver, "ok", M::None), 0);
  EXPECT_EQ(UIAlignmentMethodConstraints::VariableFor(solver, "ok", -2), 0);
}

// The integral flag of the metric table reaches the solver: an integral variable held to 3
// ends exactly at 3, a centre only within the equality's sub-pixel room.
TEST(UIAlignmentMethodConstraints, VariableForGivesMetricsIntegralFlag) {
  LayoutSolver solver;
  const struct {
    const char* element;
    int32_t metric;
    bool integral;
  } kCases[] = {
      {"ok", M::Width, true},
      {"ok", M::Top, true},
      {"ok", M::HorizontalCenter, false},
      {"ok", M::VerticalCenter, false},
      {"$gap", M::kFreeVariable, false},
  };
  // Every variable is held equal to 3 in one solver, so the intervals differ only by each metric's
  // integral flag. Width and top end at exactly 3, while centres and the free variable land only
  // somewhere between 2.5 and 3.5.
  for (const auto& row : kCases) {
    LayoutSolver::Relation relation;
    relation.m_x = UIAlignmentMethodConstraints::VariableFor(solver, row.element, row.metric);
    relation.m_kind = RelationKind::Equal;
    relation.m_constant = 3;
    solver.AddRelation(relation);
  }
  solver.Solve();
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.metric);
    const LayoutInterval value = solver.GetVariableInterval(
        UIAlignmentMethodConstraints::VariableFor(solver, row.element, row.metric));
    EXPECT_GT(value.m_lower, 2.5);
    EXPECT_LT(value.m_upper, 3.5);
    EXPECT_EQ(value.m_lower == 3.0 && value.m_upper == 3.0, row.integral);
  }
}

// Overrides are added to intrinsic priorities and saturate at the 16 bits a priority holds,
// so a large override cannot wrap a strong relation into a weak one.
TEST(UIAlignmentMethodConstraints, ApplyPriorityOverrideSaturatesToSixteenBits) {
  const struct {
    const char* name;
    int16_t priority;
    int32_t priorityOverride;
    int16_t expected;
  } kCases[] = {
      {"Raises", 0, 5, 5},
      {"Lowers", 1000, -1001, -1},
      {"SaturatesHigh", -100, INT32_MAX, INT16_MAX},
      {"SaturatesLow", 1000, INT32_MIN, INT16_MIN},
      {"AtTheTop", INT16_MAX, 1, INT16_MAX},
      {"PastSixteenBits", 0, 70000, INT16_MAX},
  };
  // The override is added to the relation's priority, and the sum is clamped to int16_t. -100 +
  // INT32_MAX and 0 + 70000 stop at INT16_MAX, 1000 + INT32_MIN stops at INT16_MIN, and 1000 -
  // 1001 gives -1 without clamping.
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    UIAlignmentMethodConstraints method;
    EXPECT_TRUE(method.SetIntrinsicPriorityOverride("ok", row.priorityOverride));
    LayoutSolver::Relation relation;
    relation.m_priority = row.priority;
    method.ApplyPriorityOverride(relation, "ok");
    EXPECT_EQ(relation.m_priority, row.expected);

    LayoutSolver::Relation other;
    other.m_priority = row.priority;
    // "okay" merely starts with "ok", and an override applies only to its exact name, so this
    // priority stays as set.
    method.ApplyPriorityOverride(other, "okay");
    EXPECT_EQ(other.m_priority, row.priority);
  }
}

TEST(UIAlignmentMethodConstraints, SetIntrinsicPriorityOverrideReportsChange) {
  UIAlignmentMethodConstraints method;
  // The result tells whether the stored value for the name changed. A name seen for the first time
  // counts as changed even at 0.
  EXPECT_TRUE(method.SetIntrinsicPriorityOverride("ok", 0));  // New, even at 0.
  EXPECT_FALSE(method.SetIntrinsicPriorityOverride("ok", 0));
  EXPECT_TRUE(method.SetIntrinsicPriorityOverride("ok", 40));
  EXPECT_FALSE(method.SetIntrinsicPriorityOverride("ok", 40));
  EXPECT_TRUE(method.SetIntrinsicPriorityOverride("OK", 40));  // Names compare bytewise.
}

}  // namespace
