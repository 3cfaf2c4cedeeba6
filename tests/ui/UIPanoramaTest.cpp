// UIPanoramaTest.cpp - content extent and scroll ranges, wheel scrolling with its overflow
// and acceleration, the momentum animation on a stepped clock, attaching to the bottom,
// scrolling rectangles into view, drag autoscroll, measuring and the background fill.
#include "ui/UIPanorama.h"

#include "graphics/ZarnGraf.h"
#include "graphics/support/TestDib.h"
#include "ui/support/TestElements.h"
#include "concurrency/CXTaskHost.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The clock every panorama reads while a TestClock lives; tests move it by hand.
uint64_t g_nowMilliseconds = 0;

class TestClock {
 public:
  // Starts the shared clock at a large fixed value so every test begins at the same time, and
  // keeps the clock source the panorama used before so the destructor can put it back.
  TestClock() {
    g_nowMilliseconds = 1000000;
    m_previous = UIPanorama::ExchangeMonotonicClock([] { return g_nowMilliseconds; });
  }
  // Restoring the previous source means a loop that builds one TestClock per case leaves no fake
  // clock behind after the last case.
  ~TestClock() { UIPanorama::ExchangeMonotonicClock(m_previous); }
  // Copying is deleted because each copy would restore the same saved source on destruction.
  TestClock(const TestClock&) = delete;
  TestClock& operator=(const TestClock&) = delete;

  // Time only moves forward, and only here; the panorama reads the new value the next time it asks
  // the clock.
  void Advance(uint64_t milliseconds) { g_nowMilliseconds += milliseconds; }

 private:
  UIPanorama::MonotonicMilliseconds m_previous = nullptr;
};

// A shown root that records what its children hand on.
class RecordingRoot : public TestWindow {
 public:
  using TestWindow::TestWindow;
  // Records every input the panorama hands up instead of scrolling, so tests can check exactly
  // what was left over after the panorama absorbed its share.
  void ScrollWheel(const UIScrollInput& input) override { wheel.push_back(input); }
  // The two vectors grow together, so entry i of rectangles and entry i of flags come from the
  // same call.
  void ScrollRectIntoView(const Box2i& rectangle, bool flag) override {
    rectangles.push_back(rectangle);
    flags.push_back(flag);
  }

  std::vector<UIScrollInput> wheel;
  std::vector<Box2i> rectangles;
  std::vector<bool> flags;
};

// A windowless panorama with a view of width x height at (10, 20) of a shown 400 x 400 root.
struct PanoramaTree {
  // Builds a 400 x 400 recording root and one panorama in it; the panorama's view sits at (10, 20)
  // of the root.
  PanoramaTree(int32_t width, int32_t height) : root(MakeRoot<RecordingRoot>(400, 400)) {
    panorama = AddPanorama(root, width, height);
  }

  // Static so a test can put a second panorama into the same root. The panorama is created before
  // it is added and framed, and is near-anchored on both axes, so its view keeps the given size.
  static UIPanorama* AddPanorama(UIElement* parent, int32_t width, int32_t height) {
    auto* made = new UIPanorama();
    made->SetWindowKind(kWindowKindWindowless);
    made->Create();
    parent->AddChild(made, nullptr);
    made->SetFrame(10, 20, 10 + width, 20 + height, kAnchorNear, kAnchorNear);
    return made;
  }

  // A near-anchored child framed (x0, y0, x1, y1) in the content area.
  TestElement* AddContent(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    // Children go into the panorama's content area, so a frame beyond the view's size grows the
    // content extent and with it the scroll range.
    auto* child = new TestElement("content");
    child->Create();
    child->SetFrame(x0, y0, x1, y1, kAnchorNear, kAnchorNear);
    panorama->AddChild(child, nullptr);
    return child;
  }

  // References to the panorama's own links; calling SetPosition on them acts like a scroll source
  // outside the panorama, such as a scroll bar.
  ScrollableLink& X() { return panorama->GetHorizontalLink(); }
  ScrollableLink& Y() { return panorama->GetVerticalLink(); }

  // Declared before tree because members are built in declaration order, and tree is given root in
  // its initializer.
  RecordingRoot* root;
  ScopedTree tree{root};
  UIPanorama* panorama = nullptr;
};

// Fills all three deltas from one pixel pair, with lines as integer division by 16, so -120 gives
// -7 lines and -30 gives -1. A negative dy scrolls toward the end: -120 raises the target by 120.
UIScrollInput Wheel(int32_t dx, int32_t dy, uint8_t kind = UIScrollInput::kWheel) {
  UIScrollInput input;
  input.kind = kind;
  input.pixelDelta = Vector2i(dx, dy);
  input.exactDelta = Vector2(static_cast<float>(dx), static_cast<float>(dy));
  input.lineDelta = Vector2i(dx / 16, dy / 16);
  return input;
}

// Runs the tasks queued on the current task host, where the momentum steps wait; each step reads
// how much time the test clock says has passed.
void RunMomentum() {
  CXTaskHost::GetCurrent()->RunTasks();
}

// A 300-tall child in a 200 x 200 view: the vertical range is [0, 300 - 200] = [0, 100] with a
// page of 200. The 150-wide child is raised to the view's 200, so the horizontal range is empty.
TEST(UIPanorama, ContentTallerThanTheViewGivesRangeAndPage) {
  PanoramaTree t(200, 200);
  t.AddContent(0, 0, 150, 300);

  EXPECT_EQ(t.panorama->GetContentHeight(), 300);
  EXPECT_EQ(t.panorama->GetContentWidth(), 200);  // Never below the view.
  EXPECT_EQ(t.panorama->GetHeight(), 300);        // Far anchors see the content area.
  EXPECT_EQ(t.Y().GetLower(), 0.0);
  EXPECT_EQ(t.Y().GetUpper(), 100.0);
  EXPECT_EQ(t.Y().GetPage(), 200.0);
  EXPECT_EQ(t.X().GetUpper(), 0.0);
  EXPECT_EQ(t.X().GetPage(), 200.0);
}

// -120 against a range of 100: the target is first taken the full 120, and the 20 the range cannot
// hold goes to the parent as an exact-scroll input with -20 pixels and -20 / 16 = -1 line. After
// 200 ms the animation has arrived, and the position and target both rest at the end, 100.
TEST(UIPanorama, WheelPastTheEndHandsTheRestToTheParentAndSettlesAtTheEnd) {
  TestClock clock;
  PanoramaTree t(200, 200);
  t.AddContent(0, 0, 200, 300);

  t.panorama->ScrollWheel(Wheel(0, -120));
  EXPECT_EQ(t.panorama->GetTargetY(), 120.0);
  EXPECT_TRUE(t.panorama->IsMomentumRunning());
  ASSERT_EQ(t.root->wheel.size(), 1u);
  const UIScrollInput& passed = t.root->wheel[0];
  EXPECT_EQ(passed.kind, UIScrollInput::kExactScroll);
  EXPECT_EQ(passed.pixelDelta, Vector2i(0, -20));
  EXPECT_EQ(passed.exactDelta.m_y, -20.0f);
  EXPECT_EQ(passed.lineDelta, Vector2i(0, -1));

  clock.Advance(200);
  RunMomentum();
  EXPECT_EQ(t.Y().GetPosition(), 100.0);
  EXPECT_EQ(t.panorama->GetContentOffset(), Vector2i(0, 100));
  EXPECT_EQ(t.panorama->GetTargetY(), 100.0);
  EXPECT_FALSE(t.panorama->IsMomentumRunning());
}

// Each case starts at rest at the top of [0, 100]. Fully absorbed deltas reach no one; a +40 at
// the top cannot move, so the original wheel input goes on unchanged. -130 moves 100 and hands on
// only -30, rebuilt as an exact-scroll input.
TEST(UIPanorama, OnlyWhatTheRangeCannotAbsorbGoesToTheParent) {
  const struct {
    const char* name;
    int32_t dy;  // From rest at the top of a range [0, 100].
    size_t passedOn;
    uint8_t kind;
    int32_t passedDy;
  } cases[] = {
      {"inside the range", -60, 0, 0, 0},
      {"exactly to the end", -100, 0, 0, 0},
      {"nothing absorbed: unchanged", 40, 1, UIScrollInput::kWheel, 40},
      {"part absorbed: the rest as a delta input", -130, 1, UIScrollInput::kExactScroll, -30},
  };
  // Each case builds its own clock and tree, so no target or animation carries from one case to
  // the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestClock clock;
    PanoramaTree t(200, 200);
    t.AddContent(0, 0, 200, 300);
    t.panorama->ScrollWheel(Wheel(0, c.dy));
    ASSERT_EQ(t.root->wheel.size(), c.passedOn);
    if (c.passedOn != 0) {
      EXPECT_EQ(t.root->wheel[0].kind, c.kind);
      EXPECT_EQ(t.root->wheel[0].pixelDelta, Vector2i(0, c.passedDy));
      EXPECT_EQ(t.root->wheel[0].lineDelta, Vector2i(0, c.passedDy / 16));
    }
  }
}

// From position 400 in a 1000-tall content, the first delta sets a pending target. A second delta
// in the same direction is scaled by the factor in the case name, and the fraction is dropped: 120
// * 2^0.8 is about 208.9 and is expected as 208, and 120 * (4/3)^0.8 is about 151.06, expected as
// 151. A second delta against the pending motion, or one from rest, moves the target by the plain
// 120.
TEST(UIPanorama, ContinuedScrollingAcceleratesOnlyWithTheMotion) {
  const struct {
    const char* name;
    int32_t first;   // Sets the target 'first' pixels from the position 400.
    int32_t second;  // The delta under test.
    double target;   // The target after both.
  } cases[] = {
      {"up again, 2^0.8", 200, 120, 200.0 - 208.0},
      {"down again, (4/3)^0.8", -200, -120, 600.0 + 151.0},
      {"against upward motion", 200, -120, 200.0 + 120.0},
      {"against downward motion", -200, 120, 600.0 - 120.0},
      {"from rest", 0, -120, 400.0 + 120.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestClock clock;
    PanoramaTree t(200, 200);
    t.AddContent(0, 0, 200, 1000);
    t.Y().SetPosition(400.0);
    t.panorama->ScrollWheel(Wheel(0, c.first));
    t.panorama->ScrollWheel(Wheel(0, c.second));
    EXPECT_EQ(t.panorama->GetTargetY(), c.target);
    // No tasks are run, so the wheel has only moved the target.
    EXPECT_EQ(t.Y().GetPosition(), 400.0);  // Only the animation moves it.
  }
}

// Each step covers the share min(1, 6 x elapsed seconds) of the distance still left: 0.1 s covers
// 60 % of 100, giving 60; a second 0.1 s covers 60 % of the remaining 40, giving 84. At 0.2 s the
// share reaches 1, so the position arrives and the animation stops, while a step with no elapsed
// time leaves both unchanged.
TEST(UIPanorama, MomentumCoversSixTimesTheElapsedShareOfTheDistance) {
  const struct {
    const char* name;
    std::vector<uint64_t> steps;  // Milliseconds before each step.
    double position;
    bool running;
  } cases[] = {
      {"0.1 s moves 60 %", {100}, 60.0, true},
      {"two steps of 0.1 s", {100, 100}, 84.0, true},
      {"0.2 s arrives", {200}, 100.0, false},
      {"no time, no move", {0}, 0.0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestClock clock;
    PanoramaTree t(200, 200);
    t.AddContent(0, 0, 200, 300);
    t.panorama->ScrollWheel(Wheel(0, -100));
    ASSERT_EQ(t.panorama->GetTargetY(), 100.0);
    for (uint64_t step : c.steps) {
      clock.Advance(step);
      RunMomentum();
    }
    // The position after a partial step is fractional, so it is compared with a tolerance.
    EXPECT_NEAR(t.Y().GetPosition(), c.position, 1e-4);
    EXPECT_EQ(t.panorama->IsMomentumRunning(), c.running);
    EXPECT_EQ(t.panorama->GetTargetY(), 100.0);  // Steps never move the target.
  }
}

// Steps of 50 ms cover 30 % of what is left, so the gap goes 50, 35, 24.5 and falls below one
// pixel after about eleven steps. The test expects the animation to stop then, with the position
// exactly on 50, and the cap of 50 steps keeps the loop from running on if it never stops.
TEST(UIPanorama, MomentumEndsOnIntegerTargetsWithinOnePixel) {
  TestClock clock;
  PanoramaTree t(200, 200);
  t.AddContent(0, 0, 200, 300);
  t.panorama->ScrollWheel(Wheel(0, -50));
  int steps = 0;
  while (t.panorama->IsMomentumRunning() && steps < 50) {
    clock.Advance(50);
    RunMomentum();
    ++steps;
  }
  EXPECT_FALSE(t.panorama->IsMomentumRunning());
  EXPECT_EQ(t.Y().GetPosition(), 50.0);
  EXPECT_GT(steps, 1);
}

// Setting the position on the link moves the target to match and stops the momentum, so a later
// step has nothing left to move.
TEST(UIPanorama, PositionSetFromOutsideEndsTheAnimationOnThatAxis) {
  TestClock clock;
  PanoramaTree t(200, 200);
  t.AddContent(0, 0, 200, 300);
  t.panorama->ScrollWheel(Wheel(0, -100));
  t.Y().SetPosition(30.0);  // A scroll bar, say.
  EXPECT_EQ(t.panorama->GetTargetY(), 30.0);
  clock.Advance(200);
  RunMomentum();
  EXPECT_EQ(t.Y().GetPosition(), 30.0);
  EXPECT_FALSE(t.panorama->IsMomentumRunning());
}

// The test has no expectations: it passes if running the host's tasks completes after the tree
// holding an animating panorama is gone.
TEST(UIPanorama, DestroyedWhileAnimatingLeavesTheTaskHost) {
  TestClock clock;
  auto t = std::make_unique<PanoramaTree>(200, 200);
  t->AddContent(0, 0, 200, 300);
  t->panorama->ScrollWheel(Wheel(0, -100));
  ASSERT_TRUE(t->panorama->IsMomentumRunning());
  t.reset();
  clock.Advance(100);
  RunMomentum();  // Would run a destroyed panorama's step.
}

// SetAttachesToBottom is set before any content. Growing the content from 300 to 500 raises the
// upper bound to 300; a view resting at the old end, 100, moves to the new end, while a view at 40
// stays put.
TEST(UIPanorama, AttachedToBottomAViewAtTheEndFollowsGrowingContent) {
  const struct {
    const char* name;
    double position;  // Before the content grows from 300 to 500.
    double after;
  } cases[] = {
      {"at the end", 100.0, 300.0},
      {"scrolled away", 40.0, 40.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PanoramaTree t(200, 200);
    t.panorama->SetAttachesToBottom(true);
    t.AddContent(0, 0, 200, 300);
    t.Y().SetPosition(c.position);
    t.AddContent(0, 300, 200, 500);
    EXPECT_EQ(t.Y().GetUpper(), 300.0);
    EXPECT_EQ(t.Y().GetPosition(), c.after);
  }
}

// Content 50 tall in a 200-tall view is offset by 50 - 200 = -150, so the child's top is drawn 150
// pixels down. In root coordinates that is (10 + 0, 20 + 150).
TEST(UIPanorama, AttachedToBottomWhenTooSmallShortContentSitsAtTheBottom) {
  PanoramaTree t(200, 200);
  t.panorama->SetAttachesToBottomWhenTooSmall(true);
  // Otherwise the area in view keeps the content at least as tall as the view.
  t.panorama->SetRangeIncludesCurrentView(false);
  TestElement* child = t.AddContent(0, 0, 100, 50);

  EXPECT_EQ(t.panorama->GetContentHeight(), 50);
  EXPECT_EQ(t.Y().GetUpper(), 0.0);
  EXPECT_EQ(t.Y().GetPosition(), 0.0);
  EXPECT_EQ(t.panorama->GetContentOffset(), Vector2i(0, -150));
  // The child's top edge is drawn 150 pixels down the view (the view itself is at y 20).
  EXPECT_EQ(child->ConvertPointToAncestor(Vector2i(0, 0), t.root), Vector2i(10, 170));

  // Grown past the view, the content starts at the top again.
  t.AddContent(0, 0, 100, 260);
  // The union of both children is 260 tall, taller than the view, so the offset returns to 0 and
  // the range becomes 260 - 200 = 60.
  EXPECT_EQ(t.panorama->GetContentOffset(), Vector2i(0, 0));
  EXPECT_EQ(t.Y().GetUpper(), 60.0);
}

// With only horizontal scrolling, a 600-wide content gives a range of 400 and the 150-tall content
// gives none vertically. A vertical wheel of -120 is turned into a horizontal target of 120; an
// exact-scroll input is not turned, so nothing is absorbed and the whole input goes to the parent.
TEST(UIPanorama, HorizontalOnlyTurnsAVerticalWheelButNotADeltaInput) {
  const struct {
    const char* name;
    uint8_t kind;
    double targetX;
    size_t passedOn;
  } cases[] = {
      {"wheel", UIScrollInput::kWheel, 120.0, 0},
      {"delta input", UIScrollInput::kExactScroll, 0.0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestClock clock;
    PanoramaTree t(200, 200);
    t.panorama->SetScrollDirections(true, false);
    t.AddContent(0, 0, 600, 150);
    ASSERT_EQ(t.X().GetUpper(), 400.0);
    EXPECT_EQ(t.Y().GetUpper(), 0.0);
    t.panorama->ScrollWheel(Wheel(0, -120, c.kind));
    EXPECT_EQ(t.panorama->GetTargetX(), c.targetX);
    ASSERT_EQ(t.root->wheel.size(), c.passedOn);
    if (c.passedOn != 0) {
      EXPECT_EQ(t.root->wheel[0].kind, c.kind);  // Unabsorbed, so passed on unchanged.
      EXPECT_EQ(t.root->wheel[0].pixelDelta, Vector2i(0, -120));
    }
  }
}

// With the view at 300 it shows rows 300 to 500. A rectangle below is brought in at the bottom
// edge, 580 - 200 = 380; one above is brought in at the top edge, 250. A rectangle already in
// view, or one taller than the view, leaves the position at 300.
TEST(UIPanorama, ScrollingARectangleIntoView) {
  const struct {
    const char* name;
    Box2i rectangle;  // Content coordinates; the view shows 300 ... 500.
    double position;
  } cases[] = {
      {"already in view", Box2i(0, 350, 10, 400), 300.0},
      {"below", Box2i(0, 550, 10, 580), 380.0},
      {"above", Box2i(0, 250, 10, 280), 250.0},
      {"larger than the view", Box2i(0, 250, 10, 600), 300.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PanoramaTree t(200, 200);
    t.AddContent(0, 0, 200, 1000);
    t.Y().SetPosition(300.0);
    t.panorama->ScrollRectIntoView(c.rectangle, true);
    EXPECT_EQ(t.Y().GetPosition(), c.position);
    EXPECT_EQ(t.X().GetPosition(), 0.0);
    // Handed on in the parent's coordinates after the scroll.
    ASSERT_EQ(t.root->rectangles.size(), 1u);
    // Content y becomes parent y by adding the view's 20 and subtracting the new position, and
    // content x gains the view's 10: for "below", 550 becomes 550 + 20 - 380 = 190.
    const int32_t shift = 20 - static_cast<int32_t>(c.position);
    EXPECT_EQ(t.root->rectangles[0], Box2i(c.rectangle.m_x0 + 10, c.rectangle.m_y0 + shift,
                                           c.rectangle.m_x1 + 10, c.rectangle.m_y1 + shift));
  }
}

// With the flag false, the same rectangle only sets the target to 380 and starts the animation,
// and SetPassesScrollIntoView(false) keeps the request from reaching the root. After one second
// the share is 6, capped at 1, so the position arrives.
TEST(UIPanorama, AnimatedScrollIntoViewMovesTheTargetOnly) {
  TestClock clock;
  PanoramaTree t(200, 200);
  t.AddContent(0, 0, 200, 1000);
  t.panorama->SetPassesScrollIntoView(false);
  t.panorama->ScrollRectIntoView(Box2i(0, 550, 10, 580), false);
  EXPECT_EQ(t.panorama->GetTargetY(), 380.0);
  EXPECT_EQ(t.Y().GetPosition(), 0.0);
  EXPECT_TRUE(t.panorama->IsMomentumRunning());
  EXPECT_TRUE(t.root->rectangles.empty());
  clock.Advance(1000);
  RunMomentum();
  EXPECT_EQ(t.Y().GetPosition(), 380.0);
}

// Linking the two vertical links makes them report one range: 300 from the 500-tall content, over
// the 100 from the 300-tall one. Hiding a panorama drops its contribution, so the ring falls back
// to 100 on both links, and with both hidden the upper bound and page are 0.
TEST(UIPanorama, HiddenPanoramaAddsNoRangeToItsRing) {
  PanoramaTree t(200, 200);
  t.AddContent(0, 0, 200, 300);
  UIPanorama* other = PanoramaTree::AddPanorama(t.root, 200, 200);
  auto* tall = new TestElement("tall");
  tall->Create();
  tall->SetFrame(0, 0, 200, 500, kAnchorNear, kAnchorNear);
  other->AddChild(tall, nullptr);
  ScrollableLink::Link(t.Y(), other->GetVerticalLink());
  EXPECT_EQ(t.Y().GetUpper(), 300.0);

  other->SetVisible(false);
  EXPECT_EQ(t.Y().GetUpper(), 100.0);
  EXPECT_EQ(other->GetVerticalLink().GetUpper(), 100.0);

  t.panorama->SetVisible(false);
  EXPECT_EQ(t.Y().GetUpper(), 0.0);
  EXPECT_EQ(t.Y().GetPage(), 0.0);
}

// Inside an autolayout batch the content size is not recomputed: the height stays at the view's
// 200 and the update waits as a pending flag, although the parent is told of the change at once.
// Ending the batch applies the update, giving 400, and clears the flag.
TEST(UIPanorama, ContentUpdateWaitsForTheBatchAndRunsOnce) {
  PanoramaTree t(200, 200);
  t.root->childBoundsChanged = 0;
  UIElement::BeginAutolayoutBatch();
  t.AddContent(0, 0, 200, 300);
  t.AddContent(0, 0, 200, 400);
  EXPECT_EQ(t.panorama->GetContentHeight(), 200);
  EXPECT_EQ(t.panorama->GetPendingUpdateFlags(), UIPanorama::kUpdateContentSize);
  EXPECT_GT(t.root->childBoundsChanged, 0);  // The parent hears at once.
  UIElement::EndAutolayoutBatch();
  EXPECT_EQ(t.panorama->GetContentHeight(), 400);
  EXPECT_EQ(t.panorama->GetPendingUpdateFlags(), 0);
}

// Content 500 x 300 in a 200 x 200 view: along an axis that does not scroll the extent is the
// view's own size. The directions are set after the content, so changing them recomputes the
// extent.
TEST(UIPanorama, ScrollDirectionsDecideTheExtent) {
  const struct {
    bool horizontal;
    bool vertical;
    int32_t width;
    int32_t height;
  } cases[] = {
      {true, true, 500, 300},
      {true, false, 500, 200},
      {false, true, 200, 300},
      {false, false, 200, 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.horizontal << c.vertical);
    PanoramaTree t(200, 200);
    t.AddContent(0, 0, 500, 300);
    t.panorama->SetScrollDirections(c.horizontal, c.vertical);
    EXPECT_EQ(t.panorama->GetContentWidth(), c.width);
    EXPECT_EQ(t.panorama->GetContentHeight(), c.height);
  }
}

// Width metrics scroll along with the horizontal axis and height metrics along with the vertical
// one, except Width itself, which stays false even when the panorama scrolls horizontally.
TEST(UIPanorama, ScrollAxisOfMetricCodes) {
  PanoramaTree t(200, 200);
  t.panorama->SetScrollDirections(true, false);
  const struct {
    UIElementMetric code;
    bool scrolls;
  } cases[] = {
      {UIElementMetric::MinimumWidth, true},
      {UIElementMetric::MaximumWidth, true},
      {UIElementMetric::PreferredWidth, true},
      {UIElementMetric::MinimumHeight, false},
      {UIElementMetric::PreferredHeightForWidth, false},
      {UIElementMetric::Width, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.code));
    EXPECT_EQ(t.panorama->ScrollsAlongMetric(c.code), c.scrolls);
  }
  t.panorama->SetScrollDirections(false, true);
  EXPECT_FALSE(t.panorama->ScrollsAlongMetric(UIElementMetric::PreferredWidth));
  EXPECT_TRUE(t.panorama->ScrollsAlongMetric(UIElementMetric::MinimumHeightForWidth));
  EXPECT_TRUE(t.panorama->ScrollsAlongMetric(UIElementMetric::MaximumHeight));
}

// The preferred width is the child's 120 plus the margins its frame keeps: near 15 + 120 = 135,
// far 120 + 10 = 130, stretch 15 + 120 + 10 = 145. The hidden child's 900 is ignored.
TEST(UIPanorama, PreferredSizeIsTheExtentChildrenNeedForTheirOwn) {
  const struct {
    const char* name;
    int32_t mode;
    Box2i layout;
    int32_t expected;  // Child preferred width 120.
  } cases[] = {
      {"near", kAnchorNear, Box2i(15, 0, 40, 10), 135},
      {"far", kAnchorFar, Box2i(-50, 0, -10, 10), 130},
      {"stretch", kAnchorStretch, Box2i(15, 0, -10, 10), 145},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PanoramaTree t(200, 200);
    auto* child = new TestElement("child");
    child->fixedMetrics[UIElementMetric::PreferredWidth] = 120;
    child->Create();
    child->SetFrame(c.layout.m_x0, c.layout.m_y0, c.layout.m_x1, c.layout.m_y1, c.mode,
                    kAnchorNear);
    t.panorama->AddChild(child, nullptr);
    auto* hidden = new TestElement("hidden");
    hidden->fixedMetrics[UIElementMetric::PreferredWidth] = 900;
    hidden->Create();
    hidden->SetVisible(false);
    t.panorama->AddChild(hidden, nullptr);
    EXPECT_EQ(t.panorama->GetMetric(UIElementMetric::PreferredWidth, nullptr), c.expected);
  }
}

// Horizontal scrolling makes the minimum width 0, while the fixed vertical axis still reports a
// minimum height. The child's 9-pixel padding reaches past the view only by what its frame leaves:
// 9 - 4 = 5 at the top and 9 - (200 - 195) = 4 at the bottom; the left edge lies on the scrolling
// axis and gives 0.
TEST(UIPanorama, MinimumAndEdgeMetricsAlongScrollingAndFixedAxes) {
  PanoramaTree t(200, 200);
  t.panorama->SetScrollDirections(true, false);
  auto* child = new TestElement("child");
  child->fixedMetrics[UIElementMetric::MinimumWidth] = 80;
  child->fixedMetrics[UIElementMetric::MinimumHeight] = 70;
  child->fixedMetrics[UIElementMetric::PaddingLeft] = 9;
  child->fixedMetrics[UIElementMetric::PaddingTop] = 9;
  child->fixedMetrics[UIElementMetric::PaddingBottom] = 9;
  child->Create();
  child->SetFrame(0, 4, 100, 195, kAnchorNear, kAnchorNear);
  t.panorama->AddChild(child, nullptr);

  EXPECT_EQ(t.panorama->GetMetric(UIElementMetric::MinimumWidth, nullptr), 0);
  EXPECT_GT(t.panorama->GetMetric(UIElementMetric::MinimumHeight, nullptr), 0);
  // Scrolling axis: no edge; fixed axis: the part of the child's edge that reaches out.
  EXPECT_EQ(t.panorama->GetMetric(UIElementMetric::PaddingLeft, nullptr), 0);
  EXPECT_EQ(t.panorama->GetMetric(UIElementMetric::PaddingTop, nullptr), 5);
  EXPECT_EQ(t.panorama->GetMetric(UIElementMetric::PaddingBottom, nullptr), 4);
}

// From (100, 100), a drag outside the view moves each affected axis by 5, whatever the distance:
// 250 and 210 give the same step as -1. A y of 200 already counts as outside a 200-tall view. The
// kind after kMouseDrag also autoscrolls, and a press does not.
TEST(UIPanorama, DragOutsideTheViewAutoscrolls) {
  const struct {
    const char* name;
    Vector2i point;  // View coordinates.
    int32_t kind;
    double x;
    double y;
  } cases[] = {
      {"inside", Vector2i(50, 50), kMouseDrag, 100.0, 100.0},
      {"below and right", Vector2i(250, 210), kMouseDrag, 105.0, 105.0},
      {"above and left", Vector2i(-1, -30), kMouseDrag, 95.0, 95.0},
      {"kind 3 too", Vector2i(50, 200), kMouseDrag + 1, 100.0, 105.0},
      {"press", Vector2i(250, 210), kMousePress, 100.0, 100.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PanoramaTree t(200, 200);
    t.AddContent(0, 0, 400, 400);
    t.X().SetPosition(100.0);
    t.Y().SetPosition(100.0);
    // Adding the content offset makes each case's point relative to the view's top-left, whatever
    // the scroll position.
    const Vector2i offset = t.panorama->GetContentOffset();
    t.panorama->MouseEvent(Vector2i(c.point.m_x + offset.m_x, c.point.m_y + offset.m_y),
                           UIInputModifiers(), c.kind);
    EXPECT_EQ(t.X().GetPosition(), c.x);
    EXPECT_EQ(t.Y().GetPosition(), c.y);
  }
}

// A 20 x 10 view painted into a 30 x 15 black bitmap fills from (0, 0) to (19, 9). An opaque
// colour of its own is always used; a colour with zero alpha defers to the style sheet, which
// fills only a panorama with its own buffered window.
TEST(UIPanorama, BackgroundIsItsOwnColourElseTheStyleSheets) {
  // The sheet gives a control drawn into its parent's window no background, so the parent's
  // pixels (black here) show through.
  const struct {
    const char* name;
    int32_t kind;
    CXColor color;
    TestRgb inside;
  } cases[] = {
      {"opaque red", kWindowKindWindowless, CXColor(1, 0, 0, 1), kTestRed},
      {"own window: the sheet's background", kWindowKindBuffered, CXColor(0, 0, 1, 0),
       TestRgb{239, 239, 239}},
      {"windowless: the parent shows", kWindowKindWindowless, CXColor(0, 0, 1, 0), kTestBlack},
      {"parent-painted: the parent shows", kWindowKindParentPainted, CXColor(0, 0, 1, 0),
       kTestBlack},
      {"direct and parent: the parent shows", kWindowKindDirectAndParent, CXColor(0, 0, 1, 0),
       kTestBlack},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PanoramaTree t(20, 10);
    t.panorama->SetWindowKind(c.kind);
    t.panorama->SetBackgroundColor(c.color);
    TestDib dib(30, 15, kTestBlack);
    {
      ZarnGraf graf(dib.Dc());
      t.panorama->Paint(graf);
    }
    EXPECT_TRUE(NearRgb(dib.Pixel(0, 0), c.inside));
    EXPECT_TRUE(NearRgb(dib.Pixel(19, 9), c.inside));
    // The pixel just past the view's corner stays black, so the fill covers only the view.
    EXPECT_TRUE(NearRgb(dib.Pixel(20, 10), kTestBlack));  // Only the view is filled.
  }
}

}  // namespace
