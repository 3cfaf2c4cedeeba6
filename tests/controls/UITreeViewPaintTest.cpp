// UITreeViewPaintTest.cpp - a tree view painted into an off-screen DIB: zebra cells below the
// last row, the full-cell highlight in the focused and the unfocused colour with its bottom
// pixel row left in the zebra colour, the box highlight around a row's text, row elements made,
// placed and discarded by painting. Pixels are probed away from the text.
#include "controls/UITreeView.h"

#include "controls/support/ControlTestSupport.h"
#include "controls/support/DrawnControlTestSupport.h"
#include "ui/support/TestControls.h"
#include "concurrency/CXWorkerHost.h"
#include "foundation/CXSafePointer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr TestRgb kEven{255, 255, 255};
constexpr TestRgb kOdd{247, 247, 247};
constexpr TestRgb kFocusedCell{205, 232, 255};
constexpr TestRgb kUnfocusedCell{217, 217, 217};
constexpr int32_t kProbeX = 190;  // Right of every row text.

// Rows drawn by red windowless controls: row `only`, or every row when it is -1; the other rows
// are drawn as text.
class ElementRowsView : public UITreeView {
 public:
  explicit ElementRowsView(int32_t only) : m_only(only) {}
  UIElement* CreateRowElement(int32_t row) override {
    if (m_only >= 0 && row != m_only) {
      return nullptr;
    }
    auto* element = new TestCustomControl("row", kWindowKindWindowless);
    element->fill = CXColor(1.0f, 0.0f, 0.0f, 1.0f);
    element->Create();
    return element;
  }

 private:
  int32_t m_only;
};

// The row elements' last-used times read this clock while the scope lasts.
int64_t g_nowMilliseconds = 0;
class SteppedClock {
 public:
  SteppedClock() {
    g_nowMilliseconds = 1000000;
    m_previous = UITreeView::ExchangeClock([] { return CXTime(g_nowMilliseconds); });
  }
  ~SteppedClock() { UITreeView::ExchangeClock(m_previous); }
  SteppedClock(const SteppedClock&) = delete;
  SteppedClock& operator=(const SteppedClock&) = delete;
  void Advance(int64_t milliseconds) { g_nowMilliseconds += milliseconds; }

 private:
  UITreeView::Clock m_previous = nullptr;
};

// A windowless 200 x 100 view of three rows in a live host whose window is shown, so that the
// host can hold the keyboard focus.
struct PaintFixture {
  explicit PaintFixture(UITreeView* made = new UITreeView()) {
    made->SetWindowKind(kWindowKindWindowless);
    view = host.Add(made, 0, 0, 200, 100);
    for (int i = 0; i < 3; ++i) {
      view->InsertRow(-1, ("r" + std::to_string(i)).c_str());
    }
    for (HWND window = host.host->GetHWND(); window != nullptr; window = ::GetParent(window)) {
      ::ShowWindow(window, SW_SHOWNA);
    }
  }
  ControlHost host;
  UITreeView* view = nullptr;
};

TEST(UITreeView, ZebraCellsContinueBelowTheRows) {
  PaintFixture fixture;
  TestDib dib(200, 100, kTestBlack);
  PaintIntoDib(fixture.view, dib);
  struct Probe {
    int32_t y;
    TestRgb color;
  };
  // Rows 0 to 2 from y 0 to 48, then the empty cells of rows 3 to 6 down to the bottom.
  const Probe kProbes[] = {{0, kEven},  {15, kEven}, {16, kOdd},  {31, kOdd},
                           {32, kEven}, {47, kEven}, {48, kOdd},  {63, kOdd},
                           {64, kEven}, {80, kOdd},  {96, kEven}, {99, kEven}};
  for (const Probe& probe : kProbes) {
    SCOPED_TRACE(probe.y);
    EXPECT_TRUE(NearRgb(dib.Pixel(kProbeX, probe.y), probe.color));
    EXPECT_TRUE(NearRgb(dib.Pixel(0, probe.y), probe.color)) << "left of the text";
  }
}

TEST(UITreeView, PaintingMakesAndPlacesRowElements) {
  PaintFixture fixture(new ElementRowsView(1));
  int created = 0;
  fixture.view->AddMessageHandler([&created](CXMessage& message) {
    created += message.GetName().Equals("UITreeView::CreatedRowControl") ? 1 : 0;
    return kMessageNotHandled;
  });
  TestDib dib(200, 100, kTestBlack);
  PaintIntoDib(fixture.view, dib);
  UIElement* element = fixture.view->GetRowUIElement(1, false);
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element->GetParent(), fixture.view);
  EXPECT_EQ(element->GetFrameBox(), Box2i(0, 16, 200, 32));
  EXPECT_EQ(created, 1);
  EXPECT_TRUE(NearRgb(dib.Pixel(kProbeX, 16), kTestRed)) << "the element draws its row";
  EXPECT_TRUE(NearRgb(dib.Pixel(kProbeX, 31), kTestRed));
  EXPECT_TRUE(NearRgb(dib.Pixel(kProbeX, 15), kEven));
  EXPECT_TRUE(NearRgb(dib.Pixel(kProbeX, 32), kEven));
  PaintIntoDib(fixture.view, dib);
  EXPECT_EQ(created, 1) << "made once";
}

TEST(UITreeView, PaintDiscardsElementsLongUnusedOutsideTheVisibleRows) {
  SteppedClock clock;
  PaintFixture fixture(new ElementRowsView(-1));
  fixture.view->SetFrame(0, 0, 200, 400, kAnchorNear, kAnchorNear);  // The host shows 200.
  while (fixture.view->GetRowCount() < 20) {
    fixture.view->InsertRow(-1, "more");
  }
  const CXSafePointer<UIElement> hidden(fixture.view->GetRowUIElement(15, true));
  const CXSafePointer<UIElement> painted(fixture.view->GetRowUIElement(3, true));
  const CXSafePointer<UIElement> visible(fixture.view->GetRowUIElement(10, true));
  ASSERT_NE(hidden.Get(), nullptr);
  clock.Advance(5000);
  TestDib dib(200, 100, kTestBlack);  // Paints rows 0 to 6 only.
  PaintIntoDib(fixture.view, dib);
  EXPECT_EQ(fixture.view->GetRowUIElement(15, false), nullptr);
  ASSERT_NE(hidden.Get(), nullptr) << "its destruction waits for the queue";
  EXPECT_FALSE(hidden->IsVisible());
  EXPECT_EQ(fixture.view->GetRowUIElement(3, false), painted.Get()) << "painted just now";
  EXPECT_EQ(fixture.view->GetRowUIElement(10, false), visible.Get()) << "inside the visible rows";
  CXWorkerHost::GetGlobal()->DrainOwnQueue();
  EXPECT_EQ(hidden.Get(), nullptr);
}

TEST(UITreeView, FullCellHighlightFollowsFocusAndActivation) {
  struct Case {
    const char* name;
    bool active;
    bool focused;
    TestRgb cell;
  };
  const Case kCases[] = {
      {"FocusedInActiveWindow", true, true, kFocusedCell},
      {"FocusedInInactiveWindow", false, true, kUnfocusedCell},
      {"ActiveWithoutFocus", true, false, kUnfocusedCell},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PaintFixture fixture;
    fixture.view->SetDrawFullCellHighlight(true);
    fixture.view->SetRowSelected(1, true);
    if (c.focused) {
      fixture.view->SetFocus();  // The host's focused child; the host stands for the window.
      ::SetFocus(fixture.host.host->GetHWND());
      ASSERT_TRUE(fixture.view->HasFocus());
    }
    fixture.host.host->SetWindowActive(c.active);
    EXPECT_EQ(fixture.view->ShowsFocusedSelection(), c.active && c.focused);
    TestDib dib(200, 100, kTestBlack);
    PaintIntoDib(fixture.view, dib);
    EXPECT_TRUE(NearRgb(dib.Pixel(kProbeX, 16), c.cell)) << "first pixel row of the cell";
    EXPECT_TRUE(NearRgb(dib.Pixel(kProbeX, 30), c.cell));
    EXPECT_TRUE(NearRgb(dib.Pixel(kProbeX, 31), kOdd)) << "the bottom pixel row stays zebra";
    EXPECT_TRUE(NearRgb(dib.Pixel(kProbeX, 15), kEven));
    EXPECT_TRUE(NearRgb(dib.Pixel(kProbeX, 32), kEven));
  }
}

TEST(UITreeView, BoxHighlightStaysAroundTheText) {
  PaintFixture fixture;
  fixture.view->SetRowSelected(1, true);
  TestDib dib(200, 100, kTestBlack);
  PaintIntoDib(fixture.view, dib);
  const COLORREF system = ::GetSysColor(COLOR_HIGHLIGHT);
  const TestRgb highlight{GetRValue(system), GetGValue(system), GetBValue(system)};
  EXPECT_TRUE(NearRgb(dib.Pixel(0, 20), highlight)) << "the box starts 2 pixels left of the text";
  EXPECT_TRUE(NearRgb(dib.Pixel(0, 16), kOdd)) << "the box leaves the cell's top pixel row";
  EXPECT_TRUE(NearRgb(dib.Pixel(kProbeX, 20), kOdd)) << "the rest of the cell keeps its zebra";
}

}  // namespace
