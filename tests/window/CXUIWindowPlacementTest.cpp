// CXUIWindowPlacementTest.cpp - keeping windows on the screen, cascading away from a window at
// the same place, and centring.
#include "window/CXUIWindow.h"

#include "window/support/WindowTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Tests describe windows by their outer rectangles. SetUp records the virtual screen edges and the
// frame margins of the fixture window so that Client can turn those rectangles into the client
// boxes the window functions take.
class CXUIWindowPlacementTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // The virtual screen spans every monitor; right and bottom are the origin plus the extent, so
    // they lie one past the last pixel.
    left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    right = left + GetSystemMetrics(SM_CXVIRTUALSCREEN);
    bottom = top + GetSystemMetrics(SM_CYVIRTUALSCREEN);
    window = MakeWindow(100, 100, 300, 200);
    RECT outer = {0, 0, 0, 0};
    // Adjusting an empty rectangle leaves left and top negative and right and bottom positive by
    // the frame thickness on each side, title bar included. No menu is counted.
    AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongW(window->GetHWND(), GWL_STYLE)),
                       FALSE, static_cast<DWORD>(GetWindowLongW(window->GetHWND(), GWL_EXSTYLE)));
    marginLeft = -outer.left;
    marginTop = -outer.top;
    marginRight = outer.right;
    marginBottom = outer.bottom;
  }

  // The client box of an outer rectangle.
  Box2i Client(int32_t x0, int32_t y0, int32_t x1, int32_t y1) const {
    // With hypothetical margins of 8 on the sides and bottom and 31 on top, the outer rectangle
    // (100,100,400,300) becomes the client box (108,131,392,292).
    return Box2i(x0 + marginLeft, y0 + marginTop, x1 - marginRight, y1 - marginBottom);
  }

  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t marginLeft = 0, marginTop = 0, marginRight = 0, marginBottom = 0;
  CXUIWindow* window = nullptr;
};

TEST_F(CXUIWindowPlacementTest, ClampsToVirtualScreen) {
  struct Case {
    const char* name;
    Box2i outer;  // Outer rectangle given.
    bool wholeWindow;
    Box2i expectedOuter;
  };
  // Without wholeWindow, a window with 20 rows on the screen stays put. One with 5 rows, or none,
  // is lifted so its outer bottom sits 10 above the screen's bottom, and left and right edges get
  // the same 10-pixel gap; a top above the screen is moved down to it. With wholeWindow the outer
  // rectangle is pushed flush inside, and one wider than the screen is aligned to the left edge.
  const Case cases[] = {
      {"InsideUnchanged", Box2i(100, 100, 400, 300), false, Box2i(100, 100, 400, 300)},
      {"TopFiveAboveBottomLifted", Box2i(100, bottom - 5, 400, bottom + 195), false,
       Box2i(100, bottom - 210, 400, bottom - 10)},
      {"TopBelowBottomLifted", Box2i(100, bottom + 50, 400, bottom + 250), false,
       Box2i(100, bottom - 210, 400, bottom - 10)},
      {"TwentyIntoScreenKept", Box2i(100, bottom - 20, 400, bottom + 180), false,
       Box2i(100, bottom - 20, 400, bottom + 180)},
      {"AboveTopMovedDown", Box2i(100, top - 30, 400, top + 170), false,
       Box2i(100, top, 400, top + 200)},
      {"PastRightEdgeMovedBack", Box2i(right + 5, 100, right + 305, 300), false,
       Box2i(right - 310, 100, right - 10, 300)},
      {"PastLeftEdgeMovedIn", Box2i(left - 400, 100, left - 100, 300), false,
       Box2i(left + 10, 100, left + 310, 300)},
      {"WholeWindowOverBottomRight", Box2i(right - 100, bottom - 100, right + 200, bottom + 100),
       true, Box2i(right - 300, bottom - 200, right, bottom)},
      {"WholeWindowWiderThanScreen", Box2i(50, 50, 50 + (right - left) + 500, 250), true,
       Box2i(left, 50, left + (right - left) + 500, 250)},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // ClampToScreen works on a client box in place, so each outer rectangle is converted before
    // the call and the expected one after.
    Box2i box = Client(test.outer.m_x0, test.outer.m_y0, test.outer.m_x1, test.outer.m_y1);
    CXUIWindow::ClampToScreen(window, box, test.wholeWindow);
    EXPECT_EQ(box, Client(test.expectedOuter.m_x0, test.expectedOuter.m_y0, test.expectedOuter.m_x1,
                          test.expectedOuter.m_y1));
  }
}

// The second window lands on the visible first and moves one step. The third then meets the first,
// and at one step it meets the visible second, so it ends two steps down and right.
TEST_F(CXUIWindowPlacementTest, CascadesAwayFromVisibleWindowsAtSamePlace) {
  window->SetVisible(true);
  CXUIWindow* second = MakeWindow(100, 100, 300, 200);
  second->SetVisible(true);
  const int32_t step = CXUIWindow::GetTitleBarHeight(second);
  ASSERT_GT(step, 0);
  CXUIWindow::CascadeFromOthers(second);
  EXPECT_EQ(second->GetClientBox(), Box2i(100 + step, 100 + step, 400 + step, 300 + step));

  CXUIWindow* third = MakeWindow(100, 100, 300, 200);
  CXUIWindow::CascadeFromOthers(third);
  EXPECT_EQ(third->GetClientBox(),
            Box2i(100 + 2 * step, 100 + 2 * step, 400 + 2 * step, 300 + 2 * step));

  // A hidden window at the same place is no obstacle.
  CXUIWindow* hidden = MakeWindow(600, 100, 300, 200);
  CXUIWindow* fourth = MakeWindow(600, 100, 300, 200);
  CXUIWindow::CascadeFromOthers(fourth);
  EXPECT_EQ(fourth->GetClientBox(), hidden->GetClientBox());
}

TEST_F(CXUIWindowPlacementTest, CascadeAtBottomRightSlidesBackOnScreen) {
  // A window whose outer rectangle touches the bottom-right corner: a step down and right
  // would leave the screen.
  const Box2i corner = Client(right - 300 - 5, bottom - 200 - 5, right - 5, bottom - 5);
  window->SetFrame(corner.m_x0, corner.m_y0, corner.m_x1, corner.m_y1, 0, 0);
  window->SetVisible(true);
  CXUIWindow* second = MakeWindow(0, 0, 10, 10);
  second->SetFrame(corner.m_x0, corner.m_y0, corner.m_x1, corner.m_y1, 0, 0);
  CXUIWindow::CascadeFromOthers(second);
  Box2i placed = second->GetClientBox();
  // Stepping down and right from the corner would leave the screen. The expectations below require
  // the window to be moved, not further right, kept at its size and left wholly on the screen.
  EXPECT_NE(placed, corner);
  EXPECT_LE(placed.m_x0, corner.m_x0);
  EXPECT_EQ(placed.m_x1 - placed.m_x0, corner.m_x1 - corner.m_x0);
  EXPECT_EQ(placed.m_y1 - placed.m_y0, corner.m_y1 - corner.m_y0);
  Box2i clamped = placed;
  CXUIWindow::ClampToScreen(second, clamped, true);
  EXPECT_EQ(clamped, placed);  // Wholly on the screen.
}

TEST_F(CXUIWindowPlacementTest, CentresOverTargetWithOddDifferenceOnePixelWider) {
  // The target's client box is (100,100,401,301); the expected box starts 50 pixels in from its
  // top-left corner.
  CXUIWindow* target = MakeWindow(100, 100, 301, 201);
  window->SetFrame(0, 0, 200, 100, 0, 0);
  CXUIWindow::CenterOver(window, target);
  EXPECT_EQ(window->GetClientBox(), Box2i(150, 150, 351, 251));

  RECT workArea = {};
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0));
  window->SetFrame(0, 0, 200, 100, 0, 0);
  // With no target the window is centred in the work area given by SPI_GETWORKAREA, so the gaps on
  // opposite sides match.
  CXUIWindow::CenterOver(window, nullptr);
  const Box2i box = window->GetClientBox();
  EXPECT_EQ(box.m_x0 - workArea.left, workArea.right - box.m_x1);
  EXPECT_EQ(box.m_y0 - workArea.top, workArea.bottom - box.m_y1);
}

}  // namespace
