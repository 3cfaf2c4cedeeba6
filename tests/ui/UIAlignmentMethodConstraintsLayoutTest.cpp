// UIAlignmentMethodConstraintsLayoutTest.cpp - constraint layout passes over containers of
// stub children: measured sizes, frames, hidden children, paddings, tags, clamps, nested
// containers, height-for-width questions and measuring without moving anything.
#include "ui/UIAlignmentMethodConstraints.h"

#include "ui/UIAlignmentContainer.h"
#include "ui/UIZarnStaticTextLayout.h"
#include "ui/support/ConstraintFixture.h"
#include "ui/support/TestElements.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using M = UIAlignmentMethod;

constexpr uint32_t kMinimum = 0;
constexpr uint32_t kPreferred = M::kPreferFullSizes;

void ExpectFrame(UIElement* element, const Box2i& expected) {
  const Box2i frame = element->GetFrameBox();
  EXPECT_EQ(frame.m_x0, expected.m_x0);
  EXPECT_EQ(frame.m_y0, expected.m_y0);
  EXPECT_EQ(frame.m_x1, expected.m_x1);
  EXPECT_EQ(frame.m_y1, expected.m_y1);
}

void ExpectSize(const UILayoutSize& size, int32_t width, int32_t height) {
  EXPECT_EQ(size.width, width);
  EXPECT_EQ(size.height, height);
}

// The child a inset 12 from the sides and 10 from the top and bottom.
const std::vector<std::string> kInsetRules = {
    "a.left = *.left + 12",
    "a.top = *.top + 10",
    "*.right >= a.right + 12",
    "*.bottom >= a.bottom + 10",
};

TEST(UIAlignmentMethodConstraints, InsetChildMeasuresAndIsFramed) {
  ConstraintContainer container;
  StubChild* child = container.Add("a", 120, 24, 40, 24);
  ASSERT_TRUE(container.Load(Rules(kInsetRules)));

  ExpectSize(container.Pass(kPreferred, false), 144, 44);
  ExpectSize(container.Pass(kMinimum, false), 64, 44);
  ExpectSize(container.ApplyAt(144, 44), 144, 44);
  ExpectFrame(child, Box2i(12, 10, 132, 34));

  // The same answers through the container's metrics.
  UIAlignmentContainer* owner = container.Get();
  owner->SetFrame(0, 0, 0, 0, kAnchorNear, kAnchorNear);
  EXPECT_EQ(owner->GetMetric(UIElementMetric::PreferredWidth, nullptr), 144);
  EXPECT_EQ(owner->GetMetric(UIElementMetric::PreferredHeight, nullptr), 44);
  EXPECT_EQ(owner->GetMetric(UIElementMetric::MinimumWidth, nullptr), 64);
  EXPECT_EQ(owner->GetMetric(UIElementMetric::MinimumHeight, nullptr), 44);
}

// A row of children each placed after the previous one keeps every preferred width whole.
TEST(UIAlignmentMethodConstraints, RowOfChildrenKeepsTheirWidths) {
  ConstraintContainer container;
  std::vector<StubChild*> children;
  std::vector<std::string> rules = {"c0.left = *.left + 12"};
  for (int index = 0; index < 4; ++index) {
    const std::string name = "c" + std::to_string(index);
    children.push_back(container.Add(name.c_str(), 120, 24, 40, 24));
    if (index > 0) {
      rules.push_back(name + ".left = c" + std::to_string(index - 1) + ".right + 8");
    }
    rules.push_back(name + ".top = *.top + 10");
    rules.push_back("*.bottom >= " + name + ".bottom + 10");
  }
  rules.push_back("*.right >= c3.right + 12");
  ASSERT_TRUE(container.Load(Rules(rules)));

  ExpectSize(container.Pass(kPreferred, false), 12 + 4 * 120 + 3 * 8 + 12, 44);
  container.ApplyAt(528, 44);
  for (int index = 0; index < 4; ++index) {
    SCOPED_TRACE(index);
    ExpectFrame(children[index], Box2i(12 + index * 128, 10, 132 + index * 128, 34));
  }
}

TEST(UIAlignmentMethodConstraints, HiddenChildCollapsesUnlessMaintained) {
  ConstraintContainer container;
  StubChild* child = container.Add("a", 120, 24, 40, 24);
  ASSERT_TRUE(container.Load(Rules(kInsetRules)));

  child->SetVisible(false);
  ExpectSize(container.Pass(kPreferred, false), 24, 20);
  ExpectSize(container.Pass(kMinimum, false), 24, 20);

  container.Get()->AddMaintainedElement(child);
  ExpectSize(container.Pass(kPreferred, false), 144, 44);
}

// A hidden element between two others: rules that size it are dropped, a rule placing the
// next one after it still holds, without its padding.
TEST(UIAlignmentMethodConstraints, HiddenChildKeepsPlacementRulesWithoutPadding) {
  ConstraintContainer container;
  StubChild* a = container.Add("a", 50, 20, 0, 0);
  StubChild* b = container.Add("b", 60, 20, 0, 0);
  a->fixedMetrics[UIElementMetric::PaddingRight] = 8;
  b->fixedMetrics[UIElementMetric::PaddingLeft] = 12;
  ASSERT_TRUE(container.Load(Rules({
      "a.left = *.left",
      "a.top = *.top",
      "b.top = *.top",
      "b.left = a.right + padding",
      "a.width >= 50",
      "*.right >= b.right",
      "*.bottom >= b.bottom",
  })));

  // Facing paddings of 8 and 12 collapse to 12.
  container.ApplyAt(122, 20);
  ExpectFrame(b, Box2i(62, 0, 122, 20));

  a->SetVisible(false);
  ExpectSize(container.Pass(kPreferred, false), 60, 20);
  container.ApplyAt(60, 20);
  ExpectFrame(b, Box2i(0, 0, 60, 20));
}

TEST(UIAlignmentMethodConstraints, MobileRulesAreOffAndDesktopRulesOn) {
  ConstraintContainer container;
  container.Add("a", 120, 24, 40, 24);
  RuleList rules = Rules(kInsetRules);
  rules.emplace_back("wide#mobile", "a.width = 400");
  rules.emplace_back("narrow#desktop", "a.width <= 100");
  ASSERT_TRUE(container.Load(rules));

  ExpectSize(container.Pass(kPreferred, false), 124, 44);
}

// The solver's answers against the child's own limits: what a rule asks, what the solve
// keeps and what the frame ends as.
TEST(UIAlignmentMethodConstraints, RulesAgainstPreferredMinimumAndMaximumSizes) {
  const std::string stretch = "a.right = *.right - 12";
  const struct {
    const char* name;
    int32_t minimumWidth;
    int32_t maximumWidth;
    std::vector<std::string> extraRules;
    int32_t measuredWidth;  // Preferred width of the container.
    int32_t appliedWidth;   // The width it is then laid out at.
    int32_t frameWidth;
  } cases[] = {
      // The rule (priority 1) beats the preferred size (-100); the dropped preferred width is
      // still the point the width settles nearest.
      {"RuleNarrowsPreferred", 40, INT_MAX, {"a.width <= 100"}, 124, 124, 100},
      // The rule beats the minimum (0) in the solve; the frame is clamped afterwards.
      {"RuleBelowMinimumIsClampedAfterTheSolve", 110, INT_MAX, {"a.width <= 100"}, 124, 124, 110},
      {"RuleAboveMaximumIsClampedAfterTheSolve", 40, 300, {"a.width >= 500"}, 524, 524, 300},
      // Stretched between the container's sides past its maximum: the rule wins the solve
      // and the clamp limits the frame.
      {"StretchedPastMaximumIsClamped", 40, 300, {stretch}, 144, 524, 300},
      // A flexible width has no sizes of its own (the container shrinks around it to 0) and
      // keeps the width the solve gives it.
      {"FlexibleWidthIsExemptFromClamps", 40, 300, {stretch, "a.width = flexible"}, 24, 524, 500},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    ConstraintContainer container;
    StubChild* child = container.Add("a", 120, 24, row.minimumWidth, 24, row.maximumWidth);
    std::vector<std::string> rules = kInsetRules;
    rules.insert(rules.end(), row.extraRules.begin(), row.extraRules.end());
    ASSERT_TRUE(container.Load(Rules(rules)));

    EXPECT_EQ(container.Pass(kPreferred, false).width, row.measuredWidth);
    container.ApplyAt(row.appliedWidth, 44);
    ExpectFrame(child, Box2i(12, 10, 12 + row.frameWidth, 34));
  }
}

TEST(UIAlignmentMethodConstraints, PinnedContainerTakesPreferredChildToItsEdge) {
  ConstraintContainer container;
  StubChild* child = container.Add("a", 300, 24, 40, 24);
  ASSERT_TRUE(container.Load(Rules({"a.left = *.left", "a.top = *.top", "*.right >= a.right"})));

  ExpectSize(container.ApplyAt(200, 24), 200, 24);
  ExpectFrame(child, Box2i(0, 0, 200, 24));
}

TEST(UIAlignmentMethodConstraints, MeasuringWidthPinsTheRightEdgeUnlessForbidden) {
  ConstraintContainer container;
  StubChild* child = container.Add("a", 120, 24, 40, 24);
  ASSERT_TRUE(container.Load(
      Rules({"a.left = *.left", "a.top = *.top", "a.right = *.right", "*.bottom >= a.bottom"})));
  container.Get()->SetMeasuringWidth(250);
  ExpectSize(container.Pass(kPreferred | M::kWidthGiven, false), 250, 24);

  container.Get()->SetParentMayOverrideMinimumSize(false, true);
  ExpectSize(container.Pass(kPreferred | M::kWidthGiven, false), 120, 24);
  ExpectFrame(child, Box2i(0, 0, 0, 0));  // Clamped to its minimum for the pass, then restored.
}

TEST(UIAlignmentMethodConstraints, RulesWithoutTheContainerGiveNoSize) {
  ConstraintContainer container;
  StubChild* a = container.Add("a", 120, 24, 40, 24);
  container.Add("b", 80, 24, 40, 24);
  ASSERT_TRUE(container.Load(Rules({"b.left = a.right + 8", "a.left = 5", "a.top = 5"})));

  ExpectSize(container.Pass(kPreferred, false), 0, 0);
  container.ApplyAt(300, 100);
  ExpectFrame(a, Box2i(5, 5, 125, 29));
}

// An element whose height follows its width: taller the narrower it is.
class WrappingChild : public StubChild {
 public:
  using StubChild::StubChild;
  bool DoesVaryHeightBasedOnWidth() override { return true; }
  int32_t GetMetric(UIElementMetric code, void* context) override {
    if (code == UIElementMetric::PreferredHeightForWidth) {
      ++probes;
      return 2400 / std::max(1, GetWidth());
    }
    return StubChild::GetMetric(code, context);
  }

  int probes = 0;
};

TEST(UIAlignmentMethodConstraints, MeasuringLeavesEveryFrameAsItWas) {
  ConstraintContainer container;
  auto* text = AddTestChild<WrappingChild>(container.Get(), "t");
  text->SetSizes(200, 12, 40, 12);
  StubChild* other = container.Add("o", 120, 24, 40, 24);
  text->SetFrame(3, 4, 13, 14, kAnchorNear, kAnchorNear);
  other->SetFrame(20, 30, 21, 31, kAnchorNear, kAnchorNear);
  ASSERT_TRUE(container.Load(Rules({
      "t.left = *.left",
      "t.top = *.top",
      "t.width = 100",
      "o.left = *.left",
      "o.top = t.bottom + 4",
      "*.right >= t.right",
      "*.right >= o.right",
      "*.bottom >= o.bottom",
  })));

  // At its minimum o is narrower than t.
  for (const auto& [flags, width] : {std::pair{kMinimum, 100}, std::pair{kPreferred, 120}}) {
    SCOPED_TRACE(flags);
    text->probes = 0;
    ExpectSize(container.Pass(flags, false), width, 24 + 4 + 24);
    EXPECT_GT(text->probes, 0);
    ExpectFrame(text, Box2i(3, 4, 13, 14));
    ExpectFrame(other, Box2i(20, 30, 21, 31));
  }

  container.ApplyAt(120, 52);
  ExpectFrame(text, Box2i(0, 0, 100, 24));
  ExpectFrame(other, Box2i(0, 28, 120, 52));

  // A hidden child whose metrics count is clamped and probed as well, and put back too.
  text->SetFrame(3, 4, 13, 14, kAnchorNear, kAnchorNear);
  other->SetFrame(20, 30, 21, 31, kAnchorNear, kAnchorNear);
  text->SetVisible(false);
  container.Get()->AddMaintainedElement(text);
  text->probes = 0;
  ExpectSize(container.Pass(kPreferred, false), 120, 52);
  EXPECT_GT(text->probes, 0);
  ExpectFrame(text, Box2i(3, 4, 13, 14));
  ExpectFrame(other, Box2i(20, 30, 21, 31));
}

// A nested container answers its height for the width the outer pass settles on.
TEST(UIAlignmentMethodConstraints, NestedContainerHeightFollowsItsWidth) {
  ConstraintContainer outer("outer");
  auto* nested = new UIAlignmentContainer("nested");
  nested->SetName("nested");
  nested->Create();
  outer.Get()->AddChild(nested, nullptr);
  auto* text = AddTestChild<WrappingChild>(nested, "t");
  text->SetSizes(200, 12, 40, 12);
  UIAlignmentMethodConstraints::LoadConstraintsMethod(
      nested, ConstraintsDescription(Rules({"t.left = *.left", "t.top = *.top", "t.right = *.right",
                                            "*.bottom >= t.bottom"})));
  ASSERT_NE(nested->GetAlignmentMethod(), nullptr);

  for (const auto& [width, height] : {std::pair{100, 24}, std::pair{60, 40}}) {
    SCOPED_TRACE(width);
    ASSERT_TRUE(outer.Load(Rules({"nested.left = *.left", "nested.top = *.top",
                                  "nested.width = " + std::to_string(width),
                                  "*.right >= nested.right", "*.bottom >= nested.bottom"})));
    ExpectSize(outer.Pass(kPreferred, false), width, height);
    outer.ApplyAt(width, height);
    ExpectFrame(nested, Box2i(0, 0, width, height));
  }
}

// A static text answering the pass's questions from a fixed line height.
class StubStaticText : public StubChild, public UIZarnStaticTextLayout {
 public:
  StubStaticText(const char* name, const char* text, bool wrapped)
      : StubChild(name), m_text(text), m_wrapped(wrapped) {}

  bool IsWordWrapped() const override { return m_wrapped; }
  const CXString& GetText() const override { return m_text; }
  int32_t GetHorizontalInset() const override { return 4; }
  // 10 px lines of at most 100 px of text.
  int32_t MeasureText(int32_t availableWidth) override {
    measured.push_back(availableWidth);
    return 10 * ((300 + availableWidth - 1) / availableWidth);
  }
  int32_t HeightForWidth(int32_t width) override {
    return MeasureText(std::max(1, width - GetHorizontalInset()));
  }

  std::vector<int32_t> measured;

 private:
  CXString m_text;
  bool m_wrapped;
};

TEST(UIAlignmentMethodConstraints, StaticTextHeightFollowsItsWidth) {
  const struct {
    const char* name;
    const char* text;
    bool wrapped;
    int32_t height;
  } cases[] = {
      // 300 px of text in 150 - 4 px: three lines.
      {"WrappedTextMeasuredForTheWidth", "words", true, 30},
      // Without word wrap, or without text, the minimum height holds.
      {"UnwrappedTextKeepsItsHeight", "words", false, 16},
      {"EmptyTextKeepsItsHeight", "", true, 16},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    ConstraintContainer container;
    auto* label = new StubStaticText("t", row.text, row.wrapped);
    label->Create();
    container.Get()->AddChild(label, nullptr);
    label->SetSizes(150, 16, 20, 16);
    ASSERT_TRUE(container.Load(Rules({"t.left = *.left", "t.top = *.top", "t.width = 150",
                                      "*.right >= t.right", "*.bottom >= t.bottom"})));

    ExpectSize(container.Pass(kPreferred, false), 150, row.height);
    container.ApplyAt(150, row.height);
    ExpectFrame(label, Box2i(0, 0, 150, row.height));
  }
}

// A stub method that counts the layouts a nested container applies.
class CountingMethod : public UIAlignmentMethod {
 public:
  explicit CountingMethod(int* applied) : m_applied(applied) {}
  void Layout(UILayoutSize& size, uint32_t /*flags*/, bool apply) override {
    size = {60, 20};
    if (apply) {
      ++*m_applied;
    }
  }

 private:
  int* m_applied;
};

// Reads whether the nested container is locked when the pass measures this element.
class LockProbe : public StubChild {
 public:
  using StubChild::StubChild;
  int32_t GetMetric(UIElementMetric code, void* context) override {
    if (code == UIElementMetric::PreferredWidth && nested != nullptr) {
      sawLocked = sawLocked || nested->AreConstraintsLocked();
    }
    return StubChild::GetMetric(code, context);
  }

  UIAlignmentContainer* nested = nullptr;
  bool sawLocked = false;
};

TEST(UIAlignmentMethodConstraints, NestedContainerIsLockedAndRelaidOnceAfterThePass) {
  auto* window = MakeRoot<TestWindow>(400, 300, "window");
  ScopedTree tree(window);
  window->windowShown = false;  // Nothing is laid out while the rules load.
  auto* outer = new UIAlignmentContainer("outer");
  outer->Create();
  window->AddChild(outer, nullptr);
  auto* nested = new UIAlignmentContainer("nested");
  nested->SetName("nested");
  nested->Create();
  outer->AddChild(nested, nullptr);
  int applied = 0;
  nested->SetAlignmentMethod(std::make_unique<CountingMethod>(&applied));
  nested->SetVariesHeightWithWidth(false);
  auto* probe = AddTestChild<LockProbe>(outer, "probe");
  probe->SetSizes(10, 10, 0, 0);
  probe->nested = nested;
  UIAlignmentMethodConstraints::LoadConstraintsMethod(
      outer, ConstraintsDescription(
                 Rules({"nested.left = *.left + 5", "nested.top = *.top + 5", "nested.width = 90",
                        "nested.height = 30", "probe.left = nested.right"})));
  ASSERT_NE(outer->GetAlignmentMethod(), nullptr);
  window->windowShown = true;

  UIElement::BeginAutolayoutBatch();
  outer->SetFrame(0, 0, 200, 100, kAnchorNear, kAnchorNear);
  UILayoutSize size;
  outer->GetAlignmentMethod()->Layout(size, M::kPreferFullSizes | M::kWidthGiven, true);
  EXPECT_TRUE(probe->sawLocked);
  EXPECT_FALSE(nested->AreConstraintsLocked());
  ExpectFrame(nested, Box2i(5, 5, 95, 35));
  EXPECT_EQ(applied, 0);
  EXPECT_TRUE(nested->IsRelayoutQueued());
  UIElement::EndAutolayoutBatch();
  EXPECT_EQ(applied, 1);
}

}  // namespace
