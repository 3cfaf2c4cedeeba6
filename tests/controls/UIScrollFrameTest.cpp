// UIScrollFrameTest.cpp - which bars show and where, the room bars and insets take, the column
// header above a list, measuring, the inset bands, and setters that lay out only on a change.
// Bars are windowless stand-ins with the native bar's thickness (16) and outset (1).
#include "controls/UIScrollFrame.h"

#include "controls/UIColumnView.h"
#include "controls/UIScrollBar.h"
#include "controls/UITreeView.h"
#include "ui/UIPanorama.h"
#include "ui/support/TestElements.h"
#include "graphics/ZarnGraf.h"
#include "graphics/support/TestDib.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <vector>

namespace {

// Implements the scroll-bar interface on a plain test element, so the frame can show, hide and
// place it like one of its own bars while each case decides, through overlays, whether it takes
// room from the content.
class FakeBar : public TestElement, public UIScrollBase {
 public:
  explicit FakeBar(const char* name) : TestElement(name) {}
  // A live bar in front of parent's children, as the frame's own bars are.
  static FakeBar* AddTo(UIElement* parent, const char* name) {
    auto* bar = new FakeBar(name);
    bar->UIElement::Create();
    parent->AddChild(bar, parent->GetFirstChild());
    return bar;
  }
  UIElement* GetElement() override { return this; }
  bool OverlaysContent() override { return overlays; }
  // The flag is ignored, so both axes lose the same 16 pixels: a 200 x 100 frame showing both bars
  // leaves 184 x 84 for the content.
  int32_t GetThickness(bool /*flag*/) override { return 16; }
  // With the outset a bar reaches one pixel past its edge: a vertical bar starting at 184 ends at
  // 184 + 16 + 1 = 201 in a frame 200 wide.
  int32_t GetOutset() override { return 1; }

  // A case sets this before the frame lays out. Whether true really frees the room also depends on
  // SetAllowBarsOverlayContent, as the OverlayNotAllowed case shows.
  bool overlays = false;

 protected:
  // The protected destructor keeps bars off the stack and away from a direct delete; each one is
  // made with new and handed to its parent.
  ~FakeBar() override = default;
};

// Counts the placements of each layout.
class CountingFrame : public UIScrollFrame {
 public:
  // Counts before delegating, so every pass the frame makes through content placement is seen,
  // including the trial passes of a single layout.
  void PlaceContent(UIScrollFrameLayout& layout,
                    bool horizontalShown,
                    bool verticalShown,
                    bool finalPass) override {
    ++placements;
    UIScrollFrame::PlaceContent(layout, horizontalShown, verticalShown, finalPass);
  }
  // Tests reset this to 0 right before the call they measure, because building the fixture can
  // already lay out.
  int placements = 0;
};

// A frame of width x height at (0, 0) of a shown root, around a windowless panorama whose
// only child spans (0, 0, contentWidth, contentHeight).
struct FrameFixture {
  // configure runs after the bars exist but before SetContent, so overlay flags and settings made
  // there are in force during the frame's first layout.
  FrameFixture(int32_t width,
               int32_t height,
               int32_t contentWidth,
               int32_t contentHeight,
               const std::function<void(FrameFixture&)>& configure = nullptr)
      : root(MakeRoot<TestWindow>(600, 600)) {
    frame = new CountingFrame();
    frame->Create();
    root->AddChild(frame, nullptr);
    frame->SetFrame(0, 0, width, height, kAnchorNear, kAnchorNear);
    panorama = new UIPanorama();
    panorama->SetWindowKind(kWindowKindWindowless);
    panorama->Create();
    frame->AddChild(panorama, nullptr);
    child = AddTestChild(panorama, "child");
    child->SetFrame(0, 0, contentWidth, contentHeight, kAnchorNear, kAnchorNear);
    // Fixed preferred sizes make the measured content exactly contentWidth x contentHeight, and
    // the measuring test adds bar room on top of that.
    child->fixedMetrics[UIElementMetric::PreferredWidth] = contentWidth;
    child->fixedMetrics[UIElementMetric::PreferredHeight] = contentHeight;
    horizontal = FakeBar::AddTo(frame, "hscroll");
    vertical = FakeBar::AddTo(frame, "vscroll");
    if (configure) {
      configure(*this);
    }
    // This is the last step, so the content, the bars and any configured settings are all in place
    // when the frame first sees them.
    frame->SetContent(panorama, horizontal, vertical);
  }

  // The box the frame gave the content after bars, header and insets took their room.
  Box2i Content() const { return panorama->GetFrameBox(); }

  TestWindow* root;
  // Must stay declared after root: members are built in declaration order, so root already points
  // at the window when the scoped tree takes it.
  ScopedTree tree{root};
  CountingFrame* frame = nullptr;
  UIPanorama* panorama = nullptr;
  TestElement* child = nullptr;
  FakeBar* horizontal = nullptr;
  FakeBar* vertical = nullptr;
};

TEST(UIScrollFrame, BarShowsExactlyWhenItsRingHasSomethingToScroll) {
  struct Case {
    const char* name;
    int32_t contentWidth;
    int32_t contentHeight;
    bool horizontalShown;
    bool verticalShown;
    Box2i content;
  };
  // The frame is 200 x 100. For 200 x 101 the height overflows, so the vertical bar cuts the width
  // to 184; then 200 overflows too, and the horizontal bar cuts the height to 84. 184 x 150 needs
  // only the vertical bar because 184 fits exactly, and 300 x 84 needs only the horizontal one
  // because 84 fits exactly.
  const Case kCases[] = {
      {"ExactFit", 200, 100, false, false, Box2i(0, 0, 200, 100)},
      {"OnePixelTooTallNeedsBoth", 200, 101, true, true, Box2i(0, 0, 184, 84)},
      {"TallButNarrow", 184, 150, false, true, Box2i(0, 0, 184, 100)},
      {"OnePixelTooWideNeedsBoth", 201, 100, true, true, Box2i(0, 0, 184, 84)},
      {"WideButLow", 300, 84, true, false, Box2i(0, 0, 200, 84)},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    FrameFixture fixture(200, 100, row.contentWidth, row.contentHeight);
    // Start one layout from the opposite bars; the batch holds back the relayouts that
    // showing and hiding them would queue.
    UIElement::BeginAutolayoutBatch();
    fixture.horizontal->SetVisible(!row.horizontalShown);
    fixture.vertical->SetVisible(!row.verticalShown);
    // Reset after the visibility changes so that only the placements of the one layout call are
    // counted.
    fixture.frame->placements = 0;
    fixture.frame->LayoutScrollBars();
    // Starting from the wrong bars makes the frame reconsider both axes, yet one call stays within
    // four placements.
    EXPECT_LE(fixture.frame->placements, 4);
    UIElement::EndAutolayoutBatch();
    EXPECT_EQ(fixture.horizontal->IsVisible(), row.horizontalShown);
    EXPECT_EQ(fixture.vertical->IsVisible(), row.verticalShown);
    EXPECT_EQ(fixture.Content(), row.content);
    // One layout call settles both: the rings agree with what is shown.
    ScrollableLink& x = fixture.frame->GetHorizontalLink();
    ScrollableLink& y = fixture.frame->GetVerticalLink();
    // A ring whose upper bound is above its lower one has a range to scroll, so each shown bar
    // must have a range and each hidden bar none.
    EXPECT_EQ(x.GetUpper() > x.GetLower(), row.horizontalShown);
    EXPECT_EQ(y.GetUpper() > y.GetLower(), row.verticalShown);
    if (row.verticalShown) {
      // 16 thick from 184 plus the outset gives 201. The bar's length follows the content's
      // bottom: 84 beside a horizontal bar, 100 without one.
      EXPECT_EQ(fixture.vertical->GetFrameBox(), Box2i(184, 0, 201, row.content.m_y1));
    }
    if (row.horizontalShown) {
      // Likewise 84 to 101 down, and as wide as the content: 184 beside a vertical bar, 200
      // without one.
      EXPECT_EQ(fixture.horizontal->GetFrameBox(), Box2i(0, 84, row.content.m_x1, 101));
    }
  }
}

TEST(UIScrollFrame, SettingsDecideTheRoomBarsTake) {
  struct Case {
    const char* name;
    std::function<void(FrameFixture&)> configure;
    bool horizontalShown;
    bool verticalShown;
    Box2i content;
    Box2i verticalBar;  // Checked when shown.
  };
  // Content of 150 x 60 fits the 200 x 100 frame, so a setting shows every bar shown here. A
  // content inset shrinks the box from each side: 10, 5, 20, 15 gives (10, 5, 180, 85), and both
  // bars then take 16 more, down to (10, 5, 164, 69). The scroll-bar inset's second and fourth
  // values, 4 and 6, shorten the vertical bar to 4..78 of the 84. With the bars on the other edges
  // the vertical bar sits at -1..16, its outset now on the left.
  const Case kCases[] = {
      {"AutoHideOffShowsBoth", [](FrameFixture& f) { f.frame->SetAutoHideBars(false); }, true, true,
       Box2i(0, 0, 184, 84), Box2i(184, 0, 201, 84)},
      {"HiddenBarsOccupySpace",
       [](FrameFixture& f) { f.frame->SetHiddenBarsOccupySpace(true); },
       false,
       false,
       Box2i(0, 0, 184, 84),
       {}},
      {"ContentInset",
       [](FrameFixture& f) { f.frame->SetContentInset(Box2i(10, 5, 20, 15)); },
       false,
       false,
       Box2i(10, 5, 180, 85),
       {}},
      {"ContentInsetWithBothBars",
       [](FrameFixture& f) {
         f.frame->SetContentInset(Box2i(10, 5, 20, 15));
         f.frame->SetAutoHideBars(false);
       },
       true, true, Box2i(10, 5, 164, 69), Box2i(164, 5, 181, 69)},
      {"ScrollBarInsetShortensTheBars",
       [](FrameFixture& f) {
         f.frame->SetScrollBarInset(Box2i(3, 4, 5, 6));
         f.frame->SetAutoHideBars(false);
       },
       true, true, Box2i(0, 0, 184, 84), Box2i(184, 4, 201, 78)},
      {"BarsOnTheOtherEdges",
       [](FrameFixture& f) {
         f.frame->SetAutoHideBars(false);
         f.frame->SetBarEdges(false, false);  // Same content size, other place.
       },
       true, true, Box2i(16, 16, 200, 100), Box2i(-1, 0, 16, 100)},
      {"OverlayingBarsTakeNoRoom",
       [](FrameFixture& f) {
         f.horizontal->overlays = true;
         f.vertical->overlays = true;
         f.frame->SetAutoHideBars(false);
       },
       true, true, Box2i(0, 0, 200, 100), Box2i(184, 0, 201, 100)},
      {"OverlayNotAllowed",
       [](FrameFixture& f) {
         f.horizontal->overlays = true;
         f.vertical->overlays = true;
         f.frame->SetAllowBarsOverlayContent(false);
         f.frame->SetAutoHideBars(false);
       },
       true, true, Box2i(0, 0, 184, 84), Box2i(184, 0, 201, 84)},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    FrameFixture fixture(200, 100, 150, 60);
    // No layout call follows: each setter lays out on its own when its value changes, so the
    // expectations read the result directly.
    row.configure(fixture);
    EXPECT_EQ(fixture.horizontal->IsVisible(), row.horizontalShown);
    EXPECT_EQ(fixture.vertical->IsVisible(), row.verticalShown);
    EXPECT_EQ(fixture.Content(), row.content);
    if (row.verticalShown) {
      EXPECT_EQ(fixture.vertical->GetFrameBox(), row.verticalBar);
    }
  }
}

TEST(UIScrollFrame, MeasuresTheContentPlusTheRoomOfBarsAndHeader) {
  struct Case {
    const char* name;
    bool occupy;
    bool overlay;
    int32_t width;
    int32_t height;
  };
  // Hidden bars add nothing to the measure. Once they occupy space, even hidden, they add their
  // thickness: 150 + 16 = 166 and 60 + 16 = 76. Overlaying bars add nothing even then.
  const Case kCases[] = {
      {"HiddenBarsAddNothing", false, false, 150, 60},
      {"HiddenBarsThatOccupySpace", true, false, 166, 76},
      {"OverlayingBarsAddNothing", true, true, 150, 60},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    // The overlay flags go in through configure so the first layout already uses them. The occupy
    // setting comes afterwards and lays out on its own.
    FrameFixture fixture(200, 100, 150, 60, [&row](FrameFixture& f) {
      f.horizontal->overlays = row.overlay;
      f.vertical->overlays = row.overlay;
    });
    fixture.frame->SetHiddenBarsOccupySpace(row.occupy);
    EXPECT_EQ(fixture.frame->GetMetric(UIElementMetric::PreferredWidth, nullptr), row.width);
    EXPECT_EQ(fixture.frame->GetMetric(UIElementMetric::PreferredHeight, nullptr), row.height);
    // The frame's minimum width and maximum height do not follow the content: they are 0 and
    // INT_MAX in every case.
    EXPECT_EQ(fixture.frame->GetMetric(UIElementMetric::MinimumWidth, nullptr), 0);
    EXPECT_EQ(fixture.frame->GetMetric(UIElementMetric::MaximumHeight, nullptr), INT_MAX);
  }
}

TEST(UIScrollFrame, OverlayingBarsPullTheSafeEdgesInward) {
  FrameFixture fixture(200, 100, 150, 60, [](FrameFixture& f) {
    f.horizontal->overlays = true;
    f.vertical->overlays = true;
  });
  // Under overlaying bars the content keeps the whole 200 x 100, so the safe edges stop at the
  // bars instead: 200 - 16 = 184 and 100 - 16 = 84.
  EXPECT_EQ(fixture.frame->GetMetric(UIElementMetric::SafeRight, nullptr), 184);
  EXPECT_EQ(fixture.frame->GetMetric(UIElementMetric::SafeBottom, nullptr), 84);
  EXPECT_EQ(fixture.frame->GetMetric(UIElementMetric::SafeLeft, nullptr), 0);
  fixture.frame->SetBarEdges(false, false);
  // After the move, the left and top edges are the ones pulled in by 16.
  EXPECT_EQ(fixture.frame->GetMetric(UIElementMetric::SafeLeft, nullptr), 16);
  EXPECT_EQ(fixture.frame->GetMetric(UIElementMetric::SafeTop, nullptr), 16);
}

TEST(UIScrollFrame, SameSetterTwiceLaysOutOnce) {
  struct Case {
    const char* name;
    std::function<void(UIScrollFrame&)> set;
  };
  const Case kCases[] = {
      {"AutoHide", [](UIScrollFrame& f) { f.SetAutoHideBars(false); }},
      {"HiddenBarsOccupySpace", [](UIScrollFrame& f) { f.SetHiddenBarsOccupySpace(true); }},
      {"AllowOverlay", [](UIScrollFrame& f) { f.SetAllowBarsOverlayContent(false); }},
      {"BarEdges", [](UIScrollFrame& f) { f.SetBarEdges(true, false); }},
      {"ScrollBarInset", [](UIScrollFrame& f) { f.SetScrollBarInset(Box2i(1, 2, 3, 4)); }},
      {"ContentInset", [](UIScrollFrame& f) { f.SetContentInset(Box2i(1, 2, 3, 4)); }},
      {"ContentInsetEmptyFlag",
       [](UIScrollFrame& f) { f.SetContentInset(Box2i(0, 0, 0, 0, true)); }},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    FrameFixture fixture(200, 100, 150, 60);
    fixture.frame->placements = 0;
    row.set(*fixture.frame);
    const int first = fixture.frame->placements;
    // The first call must lay out, so each value here differs from the frame's default. The second
    // call, with the same value, must not lay out.
    EXPECT_GT(first, 0);
    row.set(*fixture.frame);
    EXPECT_EQ(fixture.frame->placements, first);
  }
}

TEST(UIScrollFrame, FrameBelowOnePixelDoesNoLayout) {
  // Only m_x1 and m_y1 are read, as the frame's width and height.
  for (const Box2i size : {Box2i(0, 0, 0, 100), Box2i(0, 0, 200, 0)}) {
    FrameFixture fixture(size.m_x1, size.m_y1, 400, 400);
    // A width or height of 0 gets no placement at all. The bars keep the visibility they were made
    // with, and the 400 x 400 content gets an empty box.
    EXPECT_EQ(fixture.frame->placements, 0);
    EXPECT_TRUE(fixture.horizontal->IsVisible()) << "left as it was";
    EXPECT_EQ(fixture.Content(), Box2i(0, 0, 0, 0));
  }
}

TEST(UIScrollFrame, ColumnViewSitsAboveTheListAndWidensIt) {
  std::vector<std::string> journal;
  UITreeView* list = nullptr;
  UIColumnView* header = nullptr;
  // The frame is 124 high, so the 24 of the header leave 100 below it. The fixture's own child is
  // 0 x 0 and is hidden below, leaving the list as the only visible content.
  FrameFixture fixture(200, 124, 0, 0, [&](FrameFixture& f) {
    list = new UITreeView();
    list->SetWindowKind(kWindowKindWindowless);
    list->Create();
    f.panorama->AddChild(list, nullptr);
    for (int i = 0; i < 3; ++i) {
      list->InsertRow(-1, "row");
    }
    header = new UIColumnView();
    header->Create();
    f.frame->AddChild(header, nullptr);
    // Two columns of 150 and 120 make 270 together, wider than the 200 frame.
    for (int32_t width : {150, 120}) {
      UIColumnViewColumn column;
      column.width = width;
      header->GetColumns().InsertAt(-1, column);
    }
  });
  fixture.child->SetVisible(false);
  fixture.frame->SetColumnView(list, header);
  EXPECT_EQ(header->GetFrameBox(), Box2i(0, 0, 200, 24));
  EXPECT_EQ(fixture.Content().m_y0, 24);
  // The list is as wide as the columns and at least as high as the content box.
  EXPECT_EQ(list->GetWidth(), 270);
  EXPECT_EQ(list->GetHeight(), fixture.Content().m_y1 - 24);
  // The 270-wide list exceeds 200, so the horizontal bar is shown.
  EXPECT_TRUE(fixture.horizontal->IsVisible());
  EXPECT_EQ(fixture.frame->GetMetric(UIElementMetric::PreferredHeight, nullptr),
            fixture.panorama->GetMetric(UIElementMetric::PreferredHeight, nullptr) + 24 + 16);
  header->SetVisible(false);
  // An explicit layout follows hiding the header, and the content then moves back up to 0.
  fixture.frame->LayoutScrollBars();
  EXPECT_EQ(fixture.Content().m_y0, 0);
}

TEST(UIScrollFrame, ListWidthFollowsTheScrollPositionWithinInt32) {
  struct Case {
    const char* name;
    double position;
    int32_t width;
  };
  // The list gets the given width of 200 plus the scroll position: 30.7 adds 30, giving 230.
  // Positions of 1e12 and -1e12 do not fit an int32, and the width comes out 0 instead of an
  // overflowed value.
  const Case kCases[] = {
      {"Scrolled", 30.7, 230},
      {"BeyondInt32GivesNoWidth", 1e12, 0},
      {"NegativeBeyondInt32", -1e12, 0},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    FrameFixture fixture(200, 100, 0, 0);
    auto* list = AddTestChild(fixture.panorama, "list");
    fixture.frame->SetColumnView(list, nullptr);
    for (ScrollableLink* link :
         {&fixture.frame->GetHorizontalLink(), &fixture.panorama->GetHorizontalLink(),
          &fixture.horizontal->GetScrollLink()}) {
      link->SetUnclamped(true);  // Over-scrolling: the ring keeps any position.
    }
    fixture.frame->GetHorizontalLink().SetPosition(row.position);
    UIElement::BeginAutolayoutBatch();  // Holds back the relayout the new list size asks for.
    // Called directly with the frame's own size, so the list's size here comes from this call
    // alone.
    fixture.frame->SizeScrolledViews(200, 100, true);
    EXPECT_EQ(list->GetWidth(), row.width);
    // The height is the given 100 in every case; only the width depends on the position.
    EXPECT_EQ(list->GetHeight(), 100);
    UIElement::EndAutolayoutBatch();
  }
}

TEST(UIScrollFrame, ScrollExtentOfAnAxisWithoutBarGoesToTheParent) {
  // Records the axes a child reports up to the root, instead of acting on them.
  class RecordingRoot : public TestWindow {
   public:
    using TestWindow::TestWindow;
    void NotifyChildScrollExtentChanged(bool horizontal, bool vertical, UIElement*) override {
      calls.push_back({horizontal, vertical});
    }
    std::vector<std::pair<bool, bool>> calls;
  };
  RecordingRoot* root = MakeRoot<RecordingRoot>(600, 600);
  ScopedTree tree(root);
  auto* frame = new CountingFrame();
  frame->Create();
  root->AddChild(frame, nullptr);
  frame->SetFrame(0, 0, 200, 100, kAnchorNear, kAnchorNear);
  auto* content = AddTestChild(frame, "content");
  FakeBar* vertical = FakeBar::AddTo(frame, "vscroll");
  frame->SetContent(content, nullptr, vertical);
  // The frame has no horizontal bar, so it passes a horizontal-only change up to the root
  // unchanged.
  frame->NotifyChildScrollExtentChanged(true, false, content);
  frame->placements = 0;
  frame->NotifyChildScrollExtentChanged(false, true, content);  // Its own bar: a relayout.
  // Only the horizontal call reached the root; the frame kept the vertical one.
  EXPECT_EQ(root->calls, (std::vector<std::pair<bool, bool>>{{true, false}}));
  EXPECT_GT(frame->placements, 0);
}

TEST(UIScrollFrame, PrimaryViewCoversWhatCanBeScrolledTo) {
  // The view's box starts at the scroll position when that is negative. It reaches the larger of
  // the wanted size and the position plus the given size: 500 + 200 = 700 across, while at 40, 30
  // the sums 240 and 130 stay under 300 and 250. Without a horizontal bar the width is the given
  // 200, and a view that is not a panorama stays at the origin.
  struct Case {
    const char* name;
    bool horizontalBar;
    bool customView;
    double x;
    double y;
    Box2i frame;
  };
  // The content wants 300 x 250 in a frame of 200 x 100 whose bars stay hidden.
  const Case kCases[] = {
      {"AtTheOrigin", true, true, 0, 0, Box2i(0, 0, 300, 250)},
      {"OverscrolledBeforeTheStart", true, true, -20, -7, Box2i(-20, -7, 300, 250)},
      {"ScrolledInside", true, true, 40, 30, Box2i(0, 0, 300, 250)},
      {"ScrolledPastTheWantedSize", true, true, 500, 0, Box2i(0, 0, 700, 250)},
      {"NoHorizontalBarTakesTheGivenWidth", false, true, 0, 0, Box2i(0, 0, 200, 250)},
      {"NotACustomControlStaysAtTheOrigin", true, false, -20, -7, Box2i(0, 0, 300, 250)},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    TestWindow* root = MakeRoot<TestWindow>(600, 600);
    ScopedTree tree(root);
    auto* frame = new CountingFrame();
    frame->Create();
    root->AddChild(frame, nullptr);
    frame->SetFrame(0, 0, 200, 100, kAnchorNear, kAnchorNear);
    TestElement* content = AddTestChild(frame, "content");
    content->fixedMetrics[UIElementMetric::PreferredWidth] = 300;
    content->fixedMetrics[UIElementMetric::PreferredHeight] = 250;
    // The height asked for at any width is also fixed at 250, so the view's height does not depend
    // on the width the frame offers.
    content->fixedMetrics[UIElementMetric::PreferredHeightForWidth] = 250;
    UIElement* view = nullptr;
    UIPanorama* customView = nullptr;
    if (row.customView) {
      customView = new UIPanorama();
      customView->SetWindowKind(kWindowKindWindowless);
      customView->Create();
      frame->AddChild(customView, nullptr);
      view = customView;
    } else {
      view = AddTestChild(frame, "view");
    }
    FakeBar* horizontal = row.horizontalBar ? FakeBar::AddTo(frame, "hscroll") : nullptr;
    FakeBar* vertical = FakeBar::AddTo(frame, "vscroll");
    frame->SetContent(content, horizontal, vertical);
    frame->SetPrimaryView(view);
    for (ScrollableLink* link : {&frame->GetHorizontalLink(), &frame->GetVerticalLink()}) {
      link->SetUnclamped(true);  // Over-scrolling: the frame lays out at every move.
    }
    frame->GetHorizontalLink().SetPosition(row.x);
    frame->GetVerticalLink().SetPosition(row.y);
    EXPECT_FALSE(vertical->IsVisible());
    EXPECT_EQ(view->GetFrameBox(), row.frame);
    if (customView != nullptr) {
      // The panorama also gets the box's origin as its content offset, for example (-20, -7) when
      // over-scrolled.
      EXPECT_EQ(customView->GetControlContentOffset(), Vector2i(row.frame.m_x0, row.frame.m_y0));
    }
  }
}

TEST(UIScrollFrame, ContentInsetIsPaintedGrey) {
  FrameFixture fixture(40, 30, 10, 10);
  fixture.frame->SetContentInset(Box2i(4, 3, 5, 6));
  TestDib dib(40, 30);
  ASSERT_TRUE(dib.IsValid());
  ZarnGraf graf(dib.Dc());
  // Paints into the device context of a 40 x 30 test bitmap, which is read back pixel by pixel
  // below.
  fixture.frame->Paint(graf);
  const TestRgb grey{128, 128, 128};
  struct Probe {
    int x;
    int y;
    bool grey;
  };
  // An inset of 4, 3, 5, 6 leaves the 40 x 30 frame an unpainted content box from (4, 3) to (35,
  // 24). Each pair of probes tests one edge from both sides, such as x 3 and 4 at the left and y
  // 23 and 24 at the bottom.
  const Probe kProbes[] = {{0, 0, true},   {39, 2, true},   {20, 3, false}, {3, 15, true},
                           {4, 15, false}, {34, 15, false}, {35, 15, true}, {20, 23, false},
                           {20, 24, true}, {39, 29, true}};
  for (const Probe& probe : kProbes) {
    SCOPED_TRACE(testing::Message() << probe.x << ", " << probe.y);
    if (probe.grey) {
      EXPECT_TRUE(NearRgb(dib.Pixel(probe.x, probe.y), grey));
    } else {
      EXPECT_FALSE(NearRgb(dib.Pixel(probe.x, probe.y), grey));
    }
  }
}

}  // namespace
