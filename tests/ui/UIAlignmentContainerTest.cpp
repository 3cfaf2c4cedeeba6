// UIAlignmentContainerTest.cpp - the size cache (one method run per changed key), the size
// metrics it answers, the deferred relayout (locks, batches, what the parent is told) and
// the "click" of a container opaque to the mouse.
#include "ui/UIAlignmentContainer.h"

#include "ui/UIAlignmentMethod.h"
#include "ui/support/TestControls.h"
#include "ui/support/TestElements.h"
#include "concurrency/CXMessage.h"
#include "foundation/support/TestLogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Reports (100 + 10 x key + extra, 200 + 10 x key + extra) and records every run with the
// measuring width the container had meanwhile.
class CountingMethod final : public UIAlignmentMethod {
 public:
  // One record per Layout call, keeping what the container had at that moment so tests can check
  // the measuring width afterwards.
  struct Run {
    uint32_t flags = 0;
    bool apply = false;
    int32_t measuringWidth = 0;
  };

  // The container is held only to read its measuring width during Layout.
  explicit CountingMethod(UIAlignmentContainer* container) : m_container(container) {}

  // The run is recorded before the size is computed; the flags act as the key, so key 1 gives
  // (110, 210) and key 3 gives (130, 230).
  void Layout(UILayoutSize& size, uint32_t layoutFlags, bool apply) override {
    runs.push_back({layoutFlags, apply, m_container->GetMeasuringWidth()});
    const int32_t key = static_cast<int32_t>(layoutFlags);
    // extra lets a test make later answers differ from earlier ones for the same key.
    size = {100 + 10 * key + extra, 200 + 10 * key + extra};
    // onLayout runs after the size is set, so a test can call back into the container in the
    // middle of a measurement.
    if (onLayout) {
      onLayout();
    }
  }

  // Counts only the runs that match both the key and the apply flag, so applied and measuring-only
  // runs of one key stay separate.
  size_t Count(uint32_t flags, bool apply) const {
    size_t count = 0;
    for (const Run& run : runs) {
      count += run.flags == flags && run.apply == apply ? 1 : 0;
    }
    return count;
  }

  std::vector<Run> runs;
  int32_t extra = 0;
  std::function<void()> onLayout;

 private:
  UIAlignmentContainer* m_container;  // Owns this method.
};

// A shown window that records the scroll extents its children report.
class RecordingWindow : public TestWindow {
 public:
  using TestWindow::TestWindow;
  // Keeps one (horizontal, vertical) pair per notification so the tests can compare the exact
  // sequence.
  void NotifyChildScrollExtentChanged(bool horizontal, bool vertical, UIElement*) override {
    extents.emplace_back(horizontal, vertical);
  }
  std::vector<std::pair<bool, bool>> extents;
};

// A 200 x 100 container with a counting method under a shown 400 x 300 window.
struct ContainerTree {
  // window is declared before tree, so it exists when ScopedTree takes it. The method is installed
  // after the first SetFrame, and the counters are reset at the end, so each test sees only the
  // notifications its own steps cause.
  ContainerTree() : window(MakeRoot<RecordingWindow>(400, 300, "window")), tree(window) {
    container = new UIAlignmentContainer("test");
    container->Create();
    window->AddChild(container, nullptr);
    container->SetFrame(0, 0, 200, 100, kAnchorNear, kAnchorNear);
    auto owned = std::make_unique<CountingMethod>(container);
    method = owned.get();
    container->SetAlignmentMethod(std::move(owned));
    window->childBoundsChanged = 0;
    window->extents.clear();
  }

  RecordingWindow* window;
  ScopedTree tree;
  UIAlignmentContainer* container = nullptr;
  CountingMethod* method = nullptr;  // Owned by the container.
};

TEST(UIAlignmentContainer, HeightForWidthRunsMethodOncePerChangedWidth) {
  struct Step {
    int32_t width;
    size_t runsAfter;
  };
  const struct {
    const char* name;
    bool parentMayOverrideWidth;
    std::vector<Step> steps;
  } cases[] = {
      // One entry per key, holding the latest inputs: returning to 200 runs again.
      {"ParentMayOverride", true, {{200, 1}, {300, 2}, {200, 3}, {200, 3}}},
      // The width input is always 0, so the first answer is reused for every width.
      {"OverrideForbidden", false, {{200, 1}, {300, 1}, {200, 1}}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    ContainerTree tree;
    tree.container->SetParentMayOverrideMinimumSize(row.parentMayOverrideWidth, true);
    for (const Step& step : row.steps) {
      SCOPED_TRACE(step.width);
      const size_t runsBefore = tree.method->runs.size();
      // 230 is 200 + 10 × 3, the height the method gives for key 3, whether it comes from a fresh
      // run or from the cache.
      EXPECT_EQ(tree.container->GetHeightForWidth(step.width), 230);
      EXPECT_EQ(tree.method->Count(UIAlignmentContainer::kHeightForWidthKey, false),
                step.runsAfter);
      // A check is made only when this step actually ran the method; cached steps leave
      // runs.back() from an earlier width.
      if (tree.method->runs.size() > runsBefore) {
        // The method measured at the width asked.
        EXPECT_EQ(tree.method->runs.back().measuringWidth, step.width);
      }
      // The measuring width is set only for the duration of the question and goes back to -1
      // afterwards.
      EXPECT_EQ(tree.container->GetMeasuringWidth(), -1);  // Restored after the question.
    }
  }
}

TEST(UIAlignmentContainer, HeightForWidthOfFixedHeightIsPreferredHeight) {
  ContainerTree tree;
  // When the height does not vary with width, the answer is the preferred height: key 1 gives 200
  // + 10 = 210.
  tree.container->SetVariesHeightWithWidth(false);
  EXPECT_EQ(tree.container->GetHeightForWidth(200), 210);  // Key 1, not key 3.
  EXPECT_EQ(tree.method->Count(UIAlignmentContainer::kHeightForWidthKey, false), 0u);
}

// One cache entry is kept per key. An applying run is skipped only when the same key was the last
// one applied, and invalidation drops every entry, including the record of the last applied key.
TEST(UIAlignmentContainer, SizeCacheRunsMethodOnlyWhenInputsOrAppliedKeyChange) {
  ContainerTree tree;
  const struct {
    const char* name;
    uint32_t key;
    bool apply;
    bool invalidateFirst;
    bool runs;
  } steps[] = {
      {"FirstQuestion", 1, false, false, true},
      {"SameQuestion", 1, false, false, false},
      {"ApplyingKeyNotLastApplied", 1, true, false, true},
      {"ApplyingItAgain", 1, true, false, false},
      {"MeasuringTheAppliedKey", 1, false, false, false},
      {"AnotherKey", 7, false, false, true},
      {"ApplyingAfterMeasuringOnly", 7, true, false, true},
      {"Invalidated", 1, false, true, true},
      {"ApplyingAfterInvalidation", 7, true, false, true},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    if (step.invalidateFirst) {
      tree.container->InvalidateSizeCache();
    }
    const size_t before = tree.method->runs.size();
    const UILayoutSize size = tree.container->GetSizeForWidth(step.key, step.apply);
    EXPECT_EQ(tree.method->runs.size() - before, step.runs ? 1u : 0u);
    // The expected size is the same whether or not the method ran, so a cached answer must equal a
    // fresh one.
    EXPECT_EQ(size, (UILayoutSize{100 + 10 * static_cast<int32_t>(step.key),
                                  200 + 10 * static_cast<int32_t>(step.key)}));
  }
}

TEST(UIAlignmentContainer, FrameChangeIsNewInputForTheCache) {
  ContainerTree tree;
  // Fills the entry for key 0 at the initial 200 × 100 frame.
  tree.container->GetSizeForWidth(0, false);
  tree.container->LockConstraints();  // Keeps the relayout of the new frame from running.
  tree.container->SetFrame(0, 0, 250, 120, kAnchorNear, kAnchorNear);
  tree.container->GetSizeForWidth(0, false);
  // The new 250 × 120 frame is a new input, so the second question runs the method again.
  EXPECT_EQ(tree.method->Count(0, false), 2u);

  // Heights are not an input when the parent may not override the minimum height.
  tree.container->SetParentMayOverrideMinimumSize(true, false);
  tree.container->GetSizeForWidth(0, false);
  tree.container->SetFrame(0, 0, 250, 150, kAnchorNear, kAnchorNear);
  tree.container->GetSizeForWidth(0, false);
  // Only one more run occurs across the last two questions, because the changed height is no
  // longer an input.
  EXPECT_EQ(tree.method->Count(0, false), 3u);
  // Releases the lock taken above without asking for a change, so the tree is balanced before it
  // is torn down.
  tree.container->UnlockConstraints(false);
}

// The nested question sees the container in the middle of measuring. It gets an empty size instead
// of a second run, and its invalidation is dropped.
TEST(UIAlignmentContainer, QuestionsWhileMeasuringDoNotReenter) {
  ContainerTree tree;
  std::optional<UILayoutSize> nested;
  tree.method->onLayout = [&] {
    nested = tree.container->GetSizeForWidth(0, false);
    tree.container->InvalidateSizeCache();  // Ignored while measuring.
  };
  EXPECT_EQ(tree.container->GetSizeForWidth(1, false), (UILayoutSize{110, 210}));
  ASSERT_TRUE(nested.has_value());
  EXPECT_EQ(*nested, UILayoutSize());
  tree.method->onLayout = nullptr;
  EXPECT_EQ(tree.container->GetSizeForWidth(1, false), (UILayoutSize{110, 210}));
  // Exactly one run occurred: the outer question ran the method, the nested question did not, and
  // the repeated question used the cached entry.
  EXPECT_EQ(tree.method->runs.size(), 1u);  // The entry survived the nested invalidation.
  EXPECT_FALSE(tree.container->IsMeasuring());
}

// Each metric maps to a cache key: minimums use key 0, preferred and non-flexible maximum sizes
// use key 1, MinimumHeightForWidth uses key 2 and PreferredHeightForWidth uses key 3. A value of
// 200 + 10 × 2 = 220 confirms key 2.
TEST(UIAlignmentContainer, SizeMetricsUseTheirKeys) {
  constexpr int32_t kNoRun = -1;
  const struct {
    const char* name;
    UIElementMetric code;
    bool ignoreFullSize;
    bool flexible;
    bool scrollsHorizontally;
    int32_t expectedKey;  // kNoRun: answered without the method.
    int32_t expected;     // Checked only when the method answered or 0 is expected.
  } cases[] = {
      {"MinimumWidth", UIElementMetric::MinimumWidth, false, true, false, 0, 100},
      {"MinimumHeight", UIElementMetric::MinimumHeight, false, true, false, 0, 200},
      {"MinimumIgnoringFullSize", UIElementMetric::MinimumWidth, true, true, false, kNoRun, 0},
      {"MinimumAlongScrollingAxis", UIElementMetric::MinimumWidth, false, true, true, kNoRun, 0},
      {"MaximumFlexible", UIElementMetric::MaximumWidth, false, true, false, kNoRun, kNoRun},
      {"MaximumNotFlexible", UIElementMetric::MaximumWidth, false, false, false, 1, 110},
      {"MaximumHeightNotFlexible", UIElementMetric::MaximumHeight, false, false, false, 1, 210},
      {"PreferredWidth", UIElementMetric::PreferredWidth, false, true, false, 1, 110},
      {"PreferredHeight", UIElementMetric::PreferredHeight, false, true, false, 1, 210},
      {"PreferredIgnoringFullSize", UIElementMetric::PreferredWidth, true, true, false, 0, 100},
      {"PreferredIgnoringFullSizeScrolling", UIElementMetric::PreferredWidth, true, true, true,
       kNoRun, 0},
      {"PreferredHeightForWidth", UIElementMetric::PreferredHeightForWidth, false, true, false, 3,
       230},
      {"SecondMinimumHeight", UIElementMetric::MinimumHeightForWidth, false, true, false, 2, 220},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    ContainerTree tree;
    tree.container->SetIgnoresFullSizeHint(row.ignoreFullSize);
    tree.container->SetSizeHintFlexible(row.flexible);
    tree.container->SetScrollDirections(row.scrollsHorizontally, false);
    // The setters above may have run the method, so the runs are cleared before the metric is
    // asked.
    tree.method->runs.clear();
    // While the metric cache is open, GetMetric stores its answer. -12345 makes sure
    // FindCachedMetric actually wrote the value it reports.
    UIElement::OpenMetricCache();
    const int32_t value = tree.container->GetMetric(row.code, nullptr);
    if (row.expected != kNoRun) {
      EXPECT_EQ(value, row.expected);
      int32_t cached = -12345;
      EXPECT_TRUE(
          UIElement::FindCachedMetric(tree.container, static_cast<int32_t>(row.code), cached));
      EXPECT_EQ(cached, row.expected);
    }
    UIElement::CloseMetricCache();
    // Rows marked kNoRun are answered without the method, for example a zero minimum along a
    // scrolling axis or a flexible maximum.
    if (row.expectedKey == kNoRun) {
      EXPECT_TRUE(tree.method->runs.empty());
    } else {
      ASSERT_EQ(tree.method->runs.size(), 1u);
      EXPECT_EQ(tree.method->runs[0].flags, static_cast<uint32_t>(row.expectedKey));
      EXPECT_FALSE(tree.method->runs[0].apply);
    }
  }
}

// Two locks are taken: releasing the first with a change still leaves one lock, so nothing runs
// and nothing is queued. The final unlock runs exactly one applying layout, closes the batch and
// leaves the lock count at 0.
TEST(UIAlignmentContainer, LastUnlockQueuesOneRelayout) {
  ContainerTree tree;
  tree.container->LockConstraints();
  tree.container->LockConstraints();  // An outer pass measuring the container, say.
  // A new frame from the parent's pass: the relayout waits for the locks.
  tree.container->SetFrame(0, 0, 260, 100, kAnchorNear, kAnchorNear);
  tree.container->UnlockConstraints(true);
  EXPECT_EQ(tree.method->Count(UIAlignmentContainer::kLayoutKey, true), 0u);
  EXPECT_FALSE(tree.container->IsRelayoutQueued());

  const int boundsBefore = tree.window->childBoundsChanged;
  tree.container->UnlockConstraints(false);
  EXPECT_EQ(tree.method->Count(UIAlignmentContainer::kLayoutKey, true), 1u);
  EXPECT_FALSE(tree.container->IsRelayoutQueued());
  EXPECT_FALSE(UIElement::IsInAutolayoutBatch());
  EXPECT_EQ(tree.container->GetConstraintLockCount(), 0);
  // A first relayout counts as a change: the parent hears of it once.
  EXPECT_EQ(tree.window->childBoundsChanged - boundsBefore, 1);
}

TEST(UIAlignmentContainer, ChangesOfTheContainerQueueOneRelayout) {
  const struct {
    const char* name;
    // prepare runs before the runs are cleared, so relayouts it triggers, such as setting scroll
    // directions, are not counted.
    void (*prepare)(UIAlignmentContainer&);
    void (*act)(UIAlignmentContainer&);
    size_t relayouts;
  } cases[] = {
      {"WiderFrame", [](UIAlignmentContainer&) {},
       [](UIAlignmentContainer& c) { c.SetFrame(0, 0, 300, 100, kAnchorNear, kAnchorNear); }, 1},
      {"SameFrame", [](UIAlignmentContainer&) {},
       [](UIAlignmentContainer& c) { c.SetFrame(0, 0, 200, 100, kAnchorNear, kAnchorNear); }, 0},
      // Along an axis it scrolls, the view size is no input of the layout.
      {"WiderFrameScrollingHorizontally",
       [](UIAlignmentContainer& c) { c.SetScrollDirections(true, false); },
       [](UIAlignmentContainer& c) { c.SetFrame(0, 0, 300, 100, kAnchorNear, kAnchorNear); }, 0},
      {"TallerFrameScrollingHorizontally",
       [](UIAlignmentContainer& c) { c.SetScrollDirections(true, false); },
       [](UIAlignmentContainer& c) { c.SetFrame(0, 0, 200, 150, kAnchorNear, kAnchorNear); }, 1},
      {"BecomingShown", [](UIAlignmentContainer& c) { c.SetVisible(false); },
       [](UIAlignmentContainer& c) { c.SetVisible(true); }, 1},
      {"BecomingHidden", [](UIAlignmentContainer&) {},
       [](UIAlignmentContainer& c) { c.SetVisible(false); }, 0},
      {"UpdateLayout", [](UIAlignmentContainer&) {},
       [](UIAlignmentContainer& c) { c.UpdateLayout(); }, 1},
  };
  // Each row gets a fresh tree so queued state and cache entries from one row cannot affect the
  // next.
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    ContainerTree tree;
    row.prepare(*tree.container);
    tree.method->runs.clear();
    row.act(*tree.container);
    EXPECT_EQ(tree.method->Count(UIAlignmentContainer::kLayoutKey, true), row.relayouts);
    // Each relayout has already run by the time the change returns, since no lock or batch is held
    // here.
    EXPECT_FALSE(tree.container->IsRelayoutQueued());
  }
}

// Locking opens an autolayout batch and the last unlock closes it. With no change requested, or
// with the window hidden, closing the batch runs nothing.
TEST(UIAlignmentContainer, UnlockWithoutRequestOrWhileHiddenOnlyClosesTheBatch) {
  const struct {
    const char* name;
    bool changed;
    bool windowShown;
  } cases[] = {
      {"NoChange", false, true},
      {"Hidden", true, false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    ContainerTree tree;
    tree.window->windowShown = row.windowShown;
    tree.method->runs.clear();
    tree.container->LockConstraints();
    EXPECT_TRUE(UIElement::IsInAutolayoutBatch());
    tree.container->UnlockConstraints(row.changed);
    EXPECT_FALSE(UIElement::IsInAutolayoutBatch());
    EXPECT_TRUE(tree.method->runs.empty());
    EXPECT_FALSE(tree.container->IsRelayoutQueued());
  }
}

// The container holds no lock, so the unlock is refused and logged once. The batch the test began
// stays open until the test itself ends it.
TEST(UIAlignmentContainer, UnbalancedUnlockIsRefused) {
  ContainerTree tree;
  TestLogCapture log;
  UIElement::BeginAutolayoutBatch();
  tree.container->UnlockConstraints(true);
  // The batch level belongs to this test, not to the container.
  EXPECT_TRUE(UIElement::IsInAutolayoutBatch());
  EXPECT_EQ(tree.container->GetConstraintLockCount(), 0);
  UIElement::EndAutolayoutBatch();
  // Even after the test's batch ends, the refused unlock has queued no layout.
  EXPECT_TRUE(tree.method->runs.empty());
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_NE(log.Lines()[0].find("UIAlignmentContainer::UnlockConstraints> not locked"),
            std::string::npos);
}

// Inside one batch, each child's change only marks the container. The single relayout runs when
// the batch ends, unless the container is set not to update on child changes.
TEST(UIAlignmentContainer, ChildChangesInOneBatchQueueOneRelayout) {
  const struct {
    const char* name;
    bool doesNotUpdateOnChildChange;
    size_t relayouts;
  } cases[] = {
      {"Updates", false, 1},
      {"DoesNotUpdate", true, 0},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    ContainerTree tree;
    TestElement* children[] = {AddTestChild(tree.container, "a"), AddTestChild(tree.container, "b"),
                               AddTestChild(tree.container, "c")};
    tree.container->SetDoesNotUpdateOnChildChange(row.doesNotUpdateOnChildChange);
    tree.method->runs.clear();
    UIElement::BeginAutolayoutBatch();
    for (TestElement* child : children) {
      child->InvalidateMetrics();  // Tells the container its child's bounds changed.
    }
    EXPECT_EQ(tree.method->Count(UIAlignmentContainer::kLayoutKey, true), 0u);
    UIElement::EndAutolayoutBatch();
    EXPECT_EQ(tree.method->Count(UIAlignmentContainer::kLayoutKey, true), row.relayouts);
  }
}

// Hiding a child notifies the parent directly. With updates on, the relayout that follows changes
// the container's size, and that change produces a second notification.
TEST(UIAlignmentContainer, HidingAChildTellsTheParentAndRelaysOnce) {
  const struct {
    const char* name;
    bool doesNotUpdateOnChildChange;
    size_t relayouts;
    int parentTold;
  } cases[] = {
      // Once from the visibility change itself, once from the relayout's changed size.
      {"Updates", false, 1, 2},
      {"DoesNotUpdate", true, 0, 1},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    ContainerTree tree;
    TestElement* child = AddTestChild(tree.container, "a");
    tree.container->SetDoesNotUpdateOnChildChange(row.doesNotUpdateOnChildChange);
    tree.method->runs.clear();
    // The counter is reset after the child is added, so only the effects of hiding the child are
    // counted.
    tree.window->childBoundsChanged = 0;
    child->SetVisible(false);
    EXPECT_EQ(tree.method->Count(UIAlignmentContainer::kLayoutKey, true), row.relayouts);
    EXPECT_EQ(tree.window->childBoundsChanged, row.parentTold);
  }
}

// RecheckSizeAfterLayout compares a fresh layout with the recorded result. If no result was
// recorded, it reports a change on both axes. A change mark set by the layout is reported only as
// a scroll extent on that axis, and every mark is cleared afterwards.
TEST(UIAlignmentContainer, RecheckReportsChangedSizesAndMovedChildren) {
  using Extent = std::pair<bool, bool>;
  const struct {
    const char* name;
    bool askLayoutKeyFirst;  // Key 7 is then among the recorded results.
    bool invalidate;
    int32_t extra;  // Added to every size after the first question.
    bool marksHorizontalChange;
    int parentTold;
    std::vector<Extent> extents;
  } cases[] = {
      {"NothingRecordedCountsAsChanged", false, false, 0, false, 1, {{true, true}}},
      {"SameSizeFromCache", true, false, 0, false, 0, {}},
      {"SameSizeMovedChild", true, true, 0, true, 0, {{true, false}}},
      {"NewSize", true, true, 5, false, 1, {{true, true}}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    ContainerTree tree;
    if (row.askLayoutKeyFirst) {
      // The first question records the result for the layout key, giving the recheck something to
      // compare against.
      tree.container->GetSizeForWidth(UIAlignmentContainer::kLayoutKey, true);
    }
    if (row.invalidate) {
      // Invalidating forces the recheck to run the method again, rather than reading the same size
      // from the cache.
      tree.container->InvalidateSizeCache();
    }
    tree.method->extra = row.extra;
    // The mark is set during the recheck's own run, the way a child moved by the layout would set
    // it.
    tree.method->onLayout = [&] {
      if (row.marksHorizontalChange) {
        tree.container->SetHorizontalChangeMark();
      }
    };
    tree.window->childBoundsChanged = 0;
    tree.container->RecheckSizeAfterLayout();
    EXPECT_EQ(tree.window->childBoundsChanged, row.parentTold);
    EXPECT_EQ(tree.window->extents, row.extents);
    EXPECT_FALSE(tree.container->HasHorizontalChangeMark());
    EXPECT_FALSE(tree.container->HasVerticalChangeMark());
  }
}

// The child covers (10, 10) to (60, 60) and the container covers 200 × 100. A click is sent only
// for a release that lands on the container's own background while the container is opaque to the
// mouse.
TEST(UIAlignmentContainer, OpaqueContainerSendsClickForUntakenRelease) {
  const struct {
    const char* name;
    bool opaque;
    Vector2i point;
    int32_t kind;
    int clicks;
  } cases[] = {
      {"ReleaseOnBackground", true, Vector2i(150, 60), kMouseRelease, 1},
      {"ReleaseOutsideShape", true, Vector2i(250, 60), kMouseRelease, 0},
      {"ReleaseOverChild", true, Vector2i(20, 20), kMouseRelease, 0},
      {"PressIsNoClick", true, Vector2i(150, 60), kMousePress, 0},
      {"NotOpaque", false, Vector2i(150, 60), kMouseRelease, 0},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    ContainerTree tree;
    tree.container->SetOpaqueToMouse(row.opaque);
    std::vector<TestMouseRecord> childMouse;
    auto* child = new TestCustomControl("child", kWindowKindWindowless, &childMouse);
    child->Create();
    tree.container->AddChild(child, nullptr);
    child->SetFrame(10, 10, 50, 50, kAnchorNear, kAnchorNear);

    std::vector<CXMessageNativeEvent::Position> clicks;
    // The handler returns 0 for "click" messages and kMessageNotHandled for every other message.
    // It checks that the click comes from the container and carries the shift modifier flag.
    tree.container->AddMessageHandler([&](CXMessage& message) -> int32_t {
      if (!message.GetName().Equals("click")) {
        return kMessageNotHandled;
      }
      const auto* event = dynamic_cast<CXMessageNativeEvent*>(&message);
      EXPECT_NE(event, nullptr);
      if (event != nullptr) {
        EXPECT_EQ(event->GetNativeSource(), tree.container);
        EXPECT_EQ(event->GetFlags(), static_cast<int64_t>(UIInputModifiers::kShift));
        clicks.push_back(event->GetPosition());
      }
      return 0;
    });

    UIInputModifiers modifiers;
    modifiers.flags = UIInputModifiers::kShift;
    // A press is always sent first so that a release follows a press. The PressIsNoClick row stops
    // after the press.
    tree.container->MouseEvent(row.point, modifiers, kMousePress);
    if (row.kind != kMousePress) {
      tree.container->MouseEvent(row.point, modifiers, row.kind);
    }
    ASSERT_EQ(static_cast<int>(clicks.size()), row.clicks);
    // The click carries the position of the release that triggered it.
    if (row.clicks == 1) {
      EXPECT_EQ(clicks[0].x, row.point.m_x);
      EXPECT_EQ(clicks[0].y, row.point.m_y);
    }
  }
}

}  // namespace
