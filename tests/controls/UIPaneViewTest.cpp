// UIPaneViewTest.cpp - the splitter: the size distribution, finding and dragging a gap,
// collapsing a pane (hidden while dragged, back when the drag turns, destroyed at release),
// the change message and the sizes saved under a label.
#include "controls/UIPaneView.h"

#include "controls/support/ControlTestSupport.h"
#include "ui/support/TestElements.h"
#include "io/CXApplicationSettings.h"
#include "datanodes/DNData.h"
#include "datanodes/DNMemoryValue.h"
#include "datanodes/DNValue.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

struct PaneSpec {
  int32_t size;
  int32_t minimum;
  bool flexible;
};

// A pane that destroys another element the first time it is placed, as a handler may.
class DestroyingPane : public TestElement {
 public:
  using TestElement::TestElement;
  void SetFrame(int32_t left,
                int32_t top,
                int32_t right,
                int32_t bottom,
                int32_t horizontalMode,
                int32_t verticalMode) override {
    TestElement::SetFrame(left, top, right, bottom, horizontalMode, verticalMode);
    if (UIElement* target = victim.Get()) {
      victim = nullptr;
      target->Destroy();
    }
  }
  CXSafePointer<UIElement> victim;
};

std::vector<UIElement*> ChildrenOf(UIElement* element) {
  std::vector<UIElement*> children;
  for (UIElement* child = element->GetFirstChild(); child != nullptr;
       child = child->GetNextSibling()) {
    children.push_back(child);
  }
  return children;
}

// A vertical pane view of 100 x extent in a live host, with three panes (the first one
// given, when it is) and, when asked, a gap element after each pane but the last.
class PaneFixture {
 public:
  PaneFixture(int32_t extent,
              const std::array<PaneSpec, 3>& specs,
              bool withGaps = false,
              TestElement* firstPane = nullptr) {
    view = new UIPaneView();
    host.Add(view, 0, 0, 100, 1);
    for (size_t i = 0; i < specs.size(); ++i) {
      TestElement* pane = i == 0 && firstPane != nullptr ? firstPane : new TestElement("pane");
      pane->Create();
      panes.push_back(pane);
      TestElement* gap = nullptr;
      if (withGaps && i + 1 < specs.size()) {
        gap = new TestElement("gap");
        gap->Create();
      }
      gaps.push_back(gap);
      view->AddPane(pane, specs[i].size, specs[i].minimum, specs[i].flexible, gap);
    }
    view->AddMessageHandler([this](CXMessage& message) {
      if (message.GetName().Equals("UIPaneView::resized-children")) {
        ++resized;
      }
      return kMessageNotHandled;
    });
    view->SetFrame(0, 0, 100, extent, kAnchorNear, kAnchorNear);
    view->Relayout(false);
  }

  std::vector<int32_t> Sizes() const {
    std::vector<int32_t> sizes;
    for (int32_t i = 0; i < view->GetPaneCount(); ++i) {
      sizes.push_back(view->GetPane(i).size);
    }
    return sizes;
  }
  void Mouse(int32_t kind, int32_t y) {
    UIInputModifiers modifiers;
    view->MouseEvent(Vector2i(50, y), modifiers, kind);
  }

  ControlHost host;
  UIPaneView* view = nullptr;
  std::vector<TestElement*> panes;  // As made; the view owns them.
  std::vector<TestElement*> gaps;   // Null where a pane has none.
  int resized = 0;
};

TEST(UIPaneView, DistributesTheExtent) {
  struct Case {
    const char* name;
    int32_t extent;
    std::array<PaneSpec, 3> panes;
    std::vector<int32_t> sizes;
  };
  const Case cases[] = {
      {"flexible panes that fit keep their sizes",
       412,
       {{{100, 0, true}, {100, 0, true}, {200, 0, true}}},
       {100, 100, 200}},
      {"flexible panes grow in proportion, the last takes the rest",
       812,
       {{{100, 0, true}, {100, 0, true}, {200, 0, true}}},
       {200, 200, 400}},
      {"a fixed pane keeps its size, the others share what it leaves",
       412,
       {{{50, 0, false}, {100, 0, true}, {100, 0, true}}},
       {50, 175, 175}},
      {"flexible panes without sizes share equally",
       412,
       {{{0, 0, true}, {0, 0, true}, {0, 0, true}}},
       {133, 133, 134}},
      {"fixed panes take everything: shares by minimum, the last below its minimum",
       112,
       {{{100, 0, false}, {10, 0, true}, {10, 50, true}}},
       {100, 0, 0}},
      {"fixed panes take everything and every minimum is 0",
       112,
       {{{100, 0, false}, {10, 0, true}, {10, 0, true}}},
       {100, 0, 0}},
      {"sizes are raised to their minimums",
       412,
       {{{10, 40, false}, {100, 0, true}, {100, 0, true}}},
       {40, 180, 180}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    PaneFixture fixture(row.extent, row.panes);
    EXPECT_EQ(fixture.Sizes(), row.sizes);
    // Panes and gaps tile the extent: each pane starts 6 pixels after the previous one ends.
    int32_t at = 0;
    for (int32_t i = 0; i < 3; ++i) {
      const Box2i frame = fixture.view->GetPane(i).pane->GetFrameBox();
      EXPECT_EQ(frame.m_y0, at);
      EXPECT_EQ(frame.m_y1 - frame.m_y0, row.sizes[static_cast<size_t>(i)]);
      EXPECT_EQ(frame.m_x1 - frame.m_x0, 100);  // Stretched across.
      at = frame.m_y1 + UIPaneView::kGapSize;
    }
  }
}

TEST(UIPaneView, FindsTheGapUnderThePointer) {
  struct Case {
    int32_t y;
    int32_t gap;
    int32_t offset;
  };
  const Case cases[] = {
      {99, -1, 0}, {100, 0, 0}, {105, 0, 5}, {106, -1, 0}, {206, 1, 0}, {211, 1, 5}, {411, -1, 0},
  };
  PaneFixture fixture(412, {{{100, 0, true}, {100, 0, true}, {200, 0, true}}});
  for (const Case& row : cases) {
    SCOPED_TRACE(row.y);
    fixture.Mouse(kMouseHover, row.y);
    EXPECT_EQ(fixture.view->GetDragGap(), row.gap);
    EXPECT_EQ(fixture.view->GetGrabOffset(), row.offset);
  }
  // One pane has no gap, even right after it.
  ControlHost host;
  auto* view = new UIPaneView();
  host.Add(view, 0, 0, 100, 100);
  auto* pane = new TestElement("only");
  pane->Create();
  view->AddPane(pane, 50, 0, true, nullptr);
  view->FindGapAt(Vector2i(10, 100));
  EXPECT_EQ(view->GetDragGap(), -1);
}

TEST(UIPaneView, DraggingAGapMovesSpaceAndCollapses) {
  PaneFixture fixture(412, {{{100, 0, true}, {100, 0, true}, {200, 0, true}}});
  fixture.view->SetCollapsible(true);
  UIElement* first = fixture.view->GetPane(0).pane.Get();
  fixture.resized = 0;

  // Take the gap after pane 0 two pixels in and move it 20 pixels down.
  fixture.Mouse(kMousePress, 102);
  ASSERT_EQ(fixture.view->GetDragGap(), 0);
  fixture.Mouse(kMouseDrag, 122);
  EXPECT_EQ(fixture.Sizes(), (std::vector<int32_t>{120, 80, 200}));
  EXPECT_EQ(fixture.resized, 1);
  EXPECT_EQ(fixture.view->GetCollapseSide(), -1);

  // Below 10 pixels the pane collapses at once: hidden, its space shared out.
  fixture.Mouse(kMouseDrag, 9);
  EXPECT_EQ(fixture.view->GetCollapseSide(), 0);
  EXPECT_FALSE(first->IsVisible());
  EXPECT_EQ(fixture.view->GetPane(0).size, 0);
  const int resizedWhenCollapsed = fixture.resized;
  fixture.Mouse(kMouseDrag, 8);  // Still collapsing: nothing more.
  EXPECT_EQ(fixture.resized, resizedWhenCollapsed);

  // Turning back before the release shows it again.
  fixture.Mouse(kMouseDrag, 52);
  EXPECT_EQ(fixture.view->GetCollapseSide(), -1);
  EXPECT_TRUE(first->IsVisible());
  EXPECT_EQ(fixture.view->GetPane(0).size, 50);

  // Collapsed at the release: destroyed and its record gone.
  fixture.Mouse(kMouseDrag, 5);
  EXPECT_EQ(fixture.view->GetCollapseSide(), 0);
  fixture.Mouse(kMouseRelease, 5);
  EXPECT_EQ(fixture.view->GetPaneCount(), 2);
  EXPECT_EQ(fixture.view->GetDragGap(), -1);
  EXPECT_EQ(fixture.view->GetCollapseSide(), -1);
  EXPECT_EQ(fixture.Sizes()[0] + fixture.Sizes()[1] + UIPaneView::kGapSize, 412);
}

TEST(UIPaneView, NotCollapsibleNeverCollapses) {
  PaneFixture fixture(412, {{{100, 0, true}, {100, 0, true}, {200, 0, true}}});
  fixture.Mouse(kMousePress, 102);
  fixture.Mouse(kMouseDrag, 5);
  EXPECT_EQ(fixture.view->GetCollapseSide(), -1);
  EXPECT_TRUE(fixture.view->GetPane(0).pane->IsVisible());
  fixture.Mouse(kMouseRelease, 5);
  EXPECT_EQ(fixture.view->GetPaneCount(), 3);
}

int32_t ReadInt(const DNValueRef& folder, const char* key) {
  return folder->FindChild(DNData::FromString(key))->GetValue()->GetInt(-1);
}

TEST(UIPaneView, SavesTheSizesUnderItsLabel) {
  CXRefPtr<CXApplicationSettings> settings =
      CXRefPtr<CXApplicationSettings>::Adopt(new CXApplicationSettings());
  settings->Open(CXString());  // In memory only.
  PaneFixture fixture(812, {{{100, 0, true}, {100, 0, true}, {200, 0, true}}});
  ASSERT_TRUE(fixture.view->IsDirty());

  // Without a label nothing is written.
  fixture.view->SaveState();
  EXPECT_TRUE(fixture.view->IsDirty());

  fixture.view->SetSettings(settings, CXString("pane-test"));
  fixture.view->SaveState();
  EXPECT_FALSE(fixture.view->IsDirty());
  const DNValueRef saved = settings->GetSettingsByLabel(CXString("pane-test"));
  EXPECT_EQ(ReadInt(saved, "version"), 0);
  const DNValueRef panes = saved->FindChild(DNData::FromString("panes"))->GetValue();
  ASSERT_EQ(panes->GetChildCount(), 3u);
  const int32_t expected[] = {200, 200, 400};
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(ReadInt(panes->GetChildAtIndex(i)->GetValue(), "size"), expected[i]);
  }

  // Unchanged sizes are not written again.
  settings->SetSettingsByLabel(CXString("pane-test"), DNMemoryValue::Create());
  fixture.view->SaveState();
  EXPECT_EQ(settings->GetSettingsByLabel(CXString("pane-test"))->GetChildCount(), 0u);

  // Closing saves once more when dirty, then nothing lays out or saves.
  fixture.view->SetFrame(0, 0, 100, 412, kAnchorNear, kAnchorNear);
  fixture.view->Relayout(false);
  ASSERT_TRUE(fixture.view->IsDirty());
  fixture.view->Close();
  fixture.view = nullptr;
  const DNValueRef closed = settings->GetSettingsByLabel(CXString("pane-test"));
  EXPECT_EQ(closed->GetChildCount(), 2u);
  EXPECT_EQ(fixture.host.host->GetFirstChild(), nullptr);
}

TEST(UIPaneView, PaneDestroyedOnItsOwnIsForgotten) {
  struct Case {
    const char* name;
    size_t destroyed;
    bool duringDrag;
  };
  const Case cases[] = {
      {"First", 0, false},
      {"Middle", 1, false},
      {"Last", 2, false},
      {"DraggedGapsPane", 0, true},
      {"PaneAfterDraggedGap", 1, true},
  };
  const int32_t preferredHeights[] = {10, 20, 40};
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    PaneFixture fixture(412, {{{100, 0, true}, {100, 0, true}, {200, 0, true}}}, true);
    for (size_t i = 0; i < 3; ++i) {
      fixture.panes[i]->fixedMetrics[UIElementMetric::PreferredHeight] = preferredHeights[i];
    }
    // What is left: the other panes and their gap elements, in order.
    std::vector<UIElement*> left;
    for (size_t i = 0; i < 3; ++i) {
      if (i != row.destroyed) {
        left.push_back(fixture.panes[i]);
        if (fixture.gaps[i] != nullptr) {
          left.push_back(fixture.gaps[i]);
        }
      }
    }
    if (row.duringDrag) {
      fixture.Mouse(kMousePress, 102);
      ASSERT_EQ(fixture.view->GetDragGap(), 0);
    }
    fixture.panes[row.destroyed]->Destroy();
    if (row.duringDrag) {
      fixture.Mouse(kMouseDrag, 130);  // The drag ends: its gap may be gone.
      EXPECT_EQ(fixture.view->GetDragGap(), -1);
      fixture.Mouse(kMouseRelease, 130);
    }
    // The two left and the one gap between them.
    EXPECT_EQ(fixture.view->GetMetric(UIElementMetric::PreferredHeight, nullptr),
              70 - preferredHeights[row.destroyed] + UIPaneView::kGapSize);
    fixture.view->Relayout(true);
    ASSERT_EQ(fixture.view->GetPaneCount(), 2);
    EXPECT_EQ(fixture.Sizes()[0] + fixture.Sizes()[1] + UIPaneView::kGapSize, 412);
    EXPECT_EQ(ChildrenOf(fixture.view), left);  // The pane's gap element went with it.
    fixture.view->Close();
    fixture.view = nullptr;
    EXPECT_EQ(fixture.host.host->GetFirstChild(), nullptr);
  }
}

TEST(UIPaneView, PaneDestroyedWhileAnotherIsPlacedIsSkipped) {
  auto* first = new DestroyingPane("pane");
  PaneFixture fixture(412, {{{100, 0, true}, {100, 0, true}, {200, 0, true}}}, false, first);
  first->victim = fixture.panes[1];
  fixture.view->Relayout(true);  // Placing the first pane destroys the second.
  EXPECT_EQ(fixture.panes[2]->GetFrameBox().m_y0, 100 + UIPaneView::kGapSize);
  fixture.view->Relayout(true);
  ASSERT_EQ(fixture.view->GetPaneCount(), 2);
  EXPECT_EQ(fixture.Sizes(), (std::vector<int32_t>{100, 306}));
  fixture.view->Close();
  fixture.view = nullptr;
  EXPECT_EQ(fixture.host.host->GetFirstChild(), nullptr);
}

TEST(UIPaneView, FrontElementDestroyedOnItsOwnIsForgotten) {
  PaneFixture fixture(412, {{{100, 0, true}, {100, 0, true}, {200, 0, true}}});
  auto* front = new TestElement("front");
  front->Create();
  fixture.view->SetFrontElement(front);
  fixture.view->Relayout(true);
  EXPECT_EQ(fixture.view->GetFirstChild(), front);
  front->Destroy();
  fixture.view->Relayout(true);
  EXPECT_EQ(ChildrenOf(fixture.view),
            (std::vector<UIElement*>(fixture.panes.begin(), fixture.panes.end())));
  fixture.view->Close();
  fixture.view = nullptr;
  EXPECT_EQ(fixture.host.host->GetFirstChild(), nullptr);
}

}  // namespace
