// UIAlignmentMethodConstraintsMethodTest.cpp - the constraint method object: loading rules
// and overrides from a description, rule tags, when the container is measured anew, which
// elements take part in layout, and size clamps before a pass.
#include "ui/UIAlignmentMethodConstraints.h"

#include "ui/UIAlignmentContainer.h"
#include "ui/support/ConstraintFixture.h"
#include "ui/support/TestElements.h"
#include "foundation/support/TestLogCapture.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

using M = UIAlignmentMethod;

// Counts the passes that measure it.
class CountedChild : public StubChild {
 public:
  using StubChild::StubChild;
  // Only PreferredWidth queries are counted, and the stub's value is still returned, so counting
  // never changes layout results. One pass may ask more than once, which is why callers test for
  // more than zero.
  int32_t GetMetric(UIElementMetric code, void* context) override {
    if (code == UIElementMetric::PreferredWidth) {
      ++measured;
    }
    return StubChild::GetMetric(code, context);
  }

  // The test resets this to 0 before each pass it checks.
  int measured = 0;
};

// Collects each rule's enabled flag in stored order, so a whole tag state compares as one vector
// with one entry per accepted rule.
std::vector<bool> EnabledFlags(const UIAlignmentMethodConstraints& method) {
  std::vector<bool> flags;
  for (const auto& rule : method.GetConstraints()) {
    flags.push_back(rule.m_enabled);
  }
  return flags;
}

// The middle rule uses "==", which the parser refuses. It is dropped, and the rules around it keep
// their listed order; the log capture holds whatever that refusal writes.
TEST(UIAlignmentMethodConstraints, LoadingKeepsAcceptedRulesInOrder) {
  ConstraintContainer container;
  container.Add("a", 120, 24, 40, 24);
  TestLogCapture log;
  ASSERT_TRUE(container.Load({{"first", "a.left = *.left + 12"},
                              {"broken", "a.left == 3"},
                              {"second", "*.right >= a.right + 12"}}));

  const auto& rules = container.Method()->GetConstraints();
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_TRUE(rules[0].m_key == "first");
  EXPECT_TRUE(rules[1].m_key == "second");
  EXPECT_EQ(rules[1].m_relation, RelationKind::GreaterOrEqual);
  EXPECT_EQ(rules[1].m_constant, 12);
  EXPECT_EQ(container.Method()->GetContainer(), container.Get());
}

// Both rows first load one good rule, so a false result must also remove that earlier method.
TEST(UIAlignmentMethodConstraints, LoadingWithoutAcceptedRulesLeavesNoMethod) {
  const struct {
    const char* name;
    RuleList rules;
  } cases[] = {
      {"NoRules", {}},
      {"OnlyUnparsableRules", {{"x", "a.left"}, {"y", "a.nowhere = 3"}}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    ConstraintContainer container;
    TestLogCapture log;
    // A method loaded earlier goes in every case.
    ASSERT_TRUE(container.Load(Rules({"a.left = 0"})));
    // Overrides passed with a list that yields no accepted rule leave nothing behind: Load returns
    // false and the container has no method.
    EXPECT_FALSE(container.Load(row.rules, {{"a", 5}}));
    EXPECT_EQ(container.Get()->GetAlignmentMethod(), nullptr);
  }
}

TEST(UIAlignmentMethodConstraints, LoadingReadsOverridesOnlyWithRules) {
  ConstraintContainer container;
  container.Add("a", 120, 24, 40, 24);
  RuleList rules = Rules({"a.left = *.left + 12", "a.top = *.top + 10", "*.right >= a.right + 12",
                          "*.bottom >= a.bottom + 10", "a.width <= 100"});
  ASSERT_TRUE(container.Load(rules, {{"a", 200}}));

  // The override lifts the preferred width (-100 + 200) above the rule (1).
  EXPECT_EQ(container.Pass(M::kPreferFullSizes, false).width, 144);
  // The pass above gives 12 + 120 + 12 = 144, so a keeps its 120 preferred width against the 100
  // cap. Setting 200 again reports no change, which shows Load stored the override given with the
  // rules.
  EXPECT_FALSE(container.Method()->SetIntrinsicPriorityOverride("a", 200));
}

// Right after loading, keys containing "#mobile" are off and those containing "#desktop" are on.
// Matching is by substring, so "x#mobilewide" follows "#mobile" but not "#wide". Each call changes
// only rules whose key contains its tag.
TEST(UIAlignmentMethodConstraints, TagsTurnRulesOffBySubstring) {
  ConstraintContainer container;
  ASSERT_TRUE(container.Load({{"plain", "a.left = 1"},
                              {"footer#mobile#wide", "a.left = 2"},
                              {"footer#desktop", "a.left = 3"},
                              {"x#mobilewide", "a.left = 4"}}));
  UIAlignmentMethodConstraints& method = *container.Method();
  EXPECT_EQ(EnabledFlags(method), (std::vector<bool>{true, false, true, false}));

  method.SetTagEnabled("#mobile", true);
  EXPECT_EQ(EnabledFlags(method), (std::vector<bool>{true, true, true, true}));
  method.SetTagEnabled("#wide", false);
  EXPECT_EQ(EnabledFlags(method), (std::vector<bool>{true, false, true, true}));
  method.SetTagEnabled("#desktop", false);
  EXPECT_EQ(EnabledFlags(method), (std::vector<bool>{true, false, false, true}));
}

// The container measures again after changes to its rules, tags or overrides, and only then.
TEST(UIAlignmentMethodConstraints, ChangesMeasureTheContainerAgain) {
  ConstraintContainer container;
  auto* child = AddTestChild<CountedChild>(container.Get(), "a");
  child->SetSizes(120, 24, 40, 24);
  ASSERT_TRUE(container.Load(Rules({"a.left = *.left", "*.right >= a.right"})));
  UIAlignmentMethodConstraints& method = *container.Method();
  UIAlignmentContainer& owner = *container.Get();
  // Clears the count, asks for the full size and reports whether a was measured. The second call
  // shows that an unchanged container skips measuring, so false means no new layout ran.
  auto passes = [&] {
    child->measured = 0;
    owner.GetSizeForWidth(UIAlignmentContainer::kFullSizeKey, false);
    return child->measured > 0;
  };
  ASSERT_TRUE(passes());
  EXPECT_FALSE(passes());

  // A new override value forces the next size request to measure again. Repeating the identical
  // value returns false and leaves the earlier result in place.
  EXPECT_TRUE(method.SetIntrinsicPriorityOverride("a", 3));
  EXPECT_TRUE(passes());
  EXPECT_FALSE(method.SetIntrinsicPriorityOverride("a", 3));
  EXPECT_FALSE(passes());

  method.SetTagEnabled("#nothing", false);  // No rule changes.
  EXPECT_FALSE(passes());
  method.SetTagEnabled("#mobile", true);  // Still no rule mentions it.
  EXPECT_FALSE(passes());

  // This rule is built outside Load: LoadString parses it against the container, and AddConstraint
  // appends it. Adding it is enough to force a new pass.
  UIAlignmentMethodConstraints::Constraint rule;
  rule.m_key = "more#narrow";
  ASSERT_TRUE(rule.LoadString("a.width <= 100", &owner));
  method.AddConstraint(rule);
  EXPECT_TRUE(passes());
  // The rule a.width <= 100 caps the 120 preferred width at 100. Once "#narrow" is turned off, the
  // rule stops counting and the width returns to 120.
  EXPECT_EQ(owner.GetSizeForWidth(UIAlignmentContainer::kFullSizeKey, false).width, 100);
  method.SetTagEnabled("#narrow", false);
  EXPECT_TRUE(passes());
  EXPECT_EQ(owner.GetSizeForWidth(UIAlignmentContainer::kFullSizeKey, false).width, 120);
}

// Visibility passes through elements named "*". A "*" under a hidden parent is hidden, and an
// element whose child is "*" takes its visibility from the innermost "*" of that chain. A null
// element is never shown.
TEST(UIAlignmentMethodConstraints, ShownForLayoutFollowsStarWrappers) {
  auto* root = MakeRoot(400, 300, "root");
  ScopedTree tree(root);
  TestElement* plain = AddTestChild(root, "plain");
  TestElement* hiddenParent = AddTestChild(root, "hidden");
  TestElement* starInHidden = AddTestChild(hiddenParent, "*");
  TestElement* wrapped = AddTestChild(root, "wrapped");
  TestElement* outerStar = AddTestChild(wrapped, "*");
  TestElement* innerStar = AddTestChild(outerStar, "*");
  hiddenParent->SetVisible(false);

  EXPECT_FALSE(UIAlignmentMethodConstraints::IsShownForLayout(nullptr));
  EXPECT_TRUE(UIAlignmentMethodConstraints::IsShownForLayout(plain));
  EXPECT_FALSE(UIAlignmentMethodConstraints::IsShownForLayout(starInHidden));
  EXPECT_TRUE(UIAlignmentMethodConstraints::IsShownForLayout(wrapped));
  EXPECT_TRUE(UIAlignmentMethodConstraints::IsShownForLayout(innerStar));

  innerStar->SetVisible(false);  // Hidden two wrappers down.
  EXPECT_FALSE(UIAlignmentMethodConstraints::IsShownForLayout(wrapped));
  EXPECT_FALSE(UIAlignmentMethodConstraints::IsShownForLayout(outerStar));
  innerStar->SetVisible(true);
  wrapped->SetVisible(false);
  EXPECT_FALSE(UIAlignmentMethodConstraints::IsShownForLayout(innerStar));
}

// Child a has minimums 40 x 24 and maximums 300 x 50. A 10 x 10 frame grows to 40 x 24, a 500-wide
// frame shrinks to 300, and a dimension listed as flexible for a keeps its value. Each changed
// dimension sets the container's matching mark, and the origin stays at 5, 6.
TEST(UIAlignmentMethodConstraints, ClampSizeToLimitsKeepsFlexibleDimensions) {
  const struct {
    const char* name;
    Box2i frame;
    UIFixedDimensionSet::value_type::second_type flexibleMetric;  // -1: none.
    int32_t width;
    int32_t height;
    bool horizontalMark;
    bool verticalMark;
  } cases[] = {
      {"BelowBothMinimums", Box2i(5, 6, 15, 16), -1, 40, 24, true, true},
      {"AboveTheMaximumWidth", Box2i(5, 6, 505, 36), -1, 300, 30, true, false},
      {"WithinLimits", Box2i(5, 6, 105, 36), -1, 100, 30, false, false},
      {"FlexibleWidthUnclamped", Box2i(5, 6, 505, 16), M::Width, 500, 24, false, true},
      {"FlexibleHeightUnclamped", Box2i(5, 6, 15, 16), M::Height, 40, 10, true, false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    ConstraintContainer container;
    StubChild* child = container.Add("a", 120, 24, 40, 24, 300, 50);
    child->SetFrame(row.frame.m_x0, row.frame.m_y0, row.frame.m_x1, row.frame.m_y1, kAnchorNear,
                    kAnchorNear);
    UIFixedDimensionSet flexible;
    // Rows with -1 pass an empty set, so both dimensions are clamped.
    if (row.flexibleMetric >= 0) {
      flexible.insert({child, row.flexibleMetric});
    }
    UIAlignmentMethodConstraints::ClampSizeToLimits(container.Get(), child, flexible);
    EXPECT_EQ(child->GetWidth(), row.width);
    EXPECT_EQ(child->GetHeight(), row.height);
    EXPECT_EQ(child->GetFrameBox().m_x0, 5);
    EXPECT_EQ(child->GetFrameBox().m_y0, 6);
    EXPECT_EQ(container.Get()->HasHorizontalChangeMark(), row.horizontalMark);
    EXPECT_EQ(container.Get()->HasVerticalChangeMark(), row.verticalMark);
  }
}

}  // namespace
