// CXUIWindowChildrenTest.cpp - windowless children of a top-level window: mouse routing in
// their own coordinates with capture and hover, and painting clipped to their frames.
#include "window/CXUIWindow.h"

#include "window/support/NamedTestLock.h"
#include "window/support/WindowTestSupport.h"
#include "concurrency/CXTaskHost.h"
#include "graphics/ZarnGraf.h"
#include "graphics/ZarnRegion.h"
#include "ui/support/TestControls.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

class CXUIWindowChildrenTest : public WindowTest {
 protected:
  TestCustomControl* AddWindowless(CXUIWindow* window, const char* name, Box2i frame) {
    auto* control = new TestCustomControl(name, kWindowKindWindowless, &mouse, &journal);
    window->AddChild(control, nullptr);
    control->SetFrame(frame.m_x0, frame.m_y0, frame.m_x1, frame.m_y1, 0, 0);
    return control;
  }

  void Mouse(CXUIWindow* window, UINT message, WPARAM buttons, int x, int y) {
    SendMessageW(window->GetHWND(), message, buttons,
                 MAKELPARAM(static_cast<WORD>(static_cast<int16_t>(x)),
                            static_cast<WORD>(static_cast<int16_t>(y))));
  }

  std::vector<TestMouseRecord> mouse;
  std::vector<std::string> journal;
};

TEST_F(CXUIWindowChildrenTest, RoutesMouseToWindowlessChildrenWithCaptureAndHover) {
  CXUIWindow* window = MakeWindow(100, 100, 300, 200);
  TestCustomControl* a = AddWindowless(window, "a", Box2i(10, 10, 110, 60));
  AddWindowless(window, "b", Box2i(150, 10, 250, 60));
  a->EnableMouseTracking();

  Mouse(window, WM_MOUSEMOVE, 0, 20, 30);
  Mouse(window, WM_MOUSEMOVE, 0, 160, 30);  // b does not follow the mouse: nothing for it.
  EXPECT_EQ(journal, (std::vector<std::string>{"entered a 10,20", "exited a"}));
  EXPECT_EQ(mouse, (std::vector<TestMouseRecord>{{"a", 10, 20, kMouseHover}}));

  mouse.clear();
  Mouse(window, WM_LBUTTONDOWN, MK_LBUTTON, 20, 30);
  Mouse(window, WM_MOUSEMOVE, MK_LBUTTON, -5, 300);  // Dragged out of the window.
  Mouse(window, WM_LBUTTONUP, 0, 200, 30);           // Released over b.
  Mouse(window, WM_LBUTTONUP, 0, 200, 30);           // No capture: nothing.
  EXPECT_EQ(mouse, (std::vector<TestMouseRecord>{{"a", 10, 20, kMousePress},
                                                 {"a", -15, 290, kMouseDrag},
                                                 {"a", 190, 20, kMouseRelease}}));
  EXPECT_EQ(window->GetCapturedChild(), nullptr);
  EXPECT_EQ(GetCapture(), nullptr);

  // A press outside every child captures nothing; a drag then reaches nobody.
  mouse.clear();
  Mouse(window, WM_LBUTTONDOWN, MK_LBUTTON, 130, 100);
  Mouse(window, WM_MOUSEMOVE, MK_LBUTTON, 20, 30);
  Mouse(window, WM_LBUTTONUP, 0, 20, 30);
  EXPECT_TRUE(mouse.empty());
}

// Whether the system tracks the pointer leaving this window.
bool TracksLeave(HWND window) {
  TRACKMOUSEEVENT query = {};
  query.cbSize = sizeof(query);
  query.dwFlags = TME_QUERY;
  return ::TrackMouseEvent(&query) && query.hwndTrack == window && (query.dwFlags & TME_LEAVE) != 0;
}

TEST_F(CXUIWindowChildrenTest, PointerLeavingTheWindowReachesTheHoveredChild) {
  DesktopTestLock desktop;
  ASSERT_TRUE(desktop.IsHeld());
  // The system arms tracking only for the window under the pointer, so the window goes there,
  // above the windows of tests running beside this one.
  // On a display that has just started, the system may not know yet where the pointer is;
  // it is put where such a display has it, the middle of the screen, which moves nothing.
  ::SetCursorPos(::GetSystemMetrics(SM_CXSCREEN) / 2, ::GetSystemMetrics(SM_CYSCREEN) / 2);
  POINT cursor = {};
  ::GetCursorPos(&cursor);
  CXUIWindow* window = MakeWindow(cursor.x - 150, cursor.y - 100, 300, 200);
  const HWND hwnd = window->GetHWND();
  TestCustomControl* a = AddWindowless(window, "a", Box2i(10, 10, 110, 60));
  a->EnableMouseTracking();
  for (const char* round : {"First", "ArmedAgainAfterTheLeave"}) {
    SCOPED_TRACE(round);
    journal.clear();
    // Windows that tests beside this one show may come above it, and the system may take a
    // moment to see it under the pointer; until then it does not track the leave (or reports
    // it at once), so the window is raised and the move repeated until it does.
    EXPECT_TRUE(PumpUntil([&] {
      ::SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
      Mouse(window, WM_MOUSEMOVE, 0, 20, 30);
      return TracksLeave(hwnd);
    }));
    ASSERT_FALSE(journal.empty());
    EXPECT_EQ(journal.back(), "entered a 10,20");
    EXPECT_EQ(window->GetHoveredChild(), a);
    // Hidden, the window is no longer under the pointer: the pointer has left it.
    journal.clear();
    ::ShowWindow(hwnd, SW_HIDE);
    EXPECT_TRUE(PumpUntil([this] { return !journal.empty(); }));
    EXPECT_EQ(journal, (std::vector<std::string>{"exited a"}));
    EXPECT_EQ(window->GetHoveredChild(), nullptr);
  }
}

// A windowless child that notes the context clicks it is offered.
class ContextControl : public TestCustomControl {
 public:
  using TestCustomControl::TestCustomControl;
  bool ContextMenuEvent(Vector2i point, Vector2i screenPoint) override {
    points.push_back(point);
    screenPoints.push_back(screenPoint);
    return true;
  }
  std::vector<Vector2i> points;
  std::vector<Vector2i> screenPoints;
};

TEST_F(CXUIWindowChildrenTest, RightClickGoesToChildInItsOwnCoordinates) {
  CXUIWindow* window = MakeWindow(100, 100, 300, 200);
  auto* control = new ContextControl("menu", kWindowKindWindowless);
  window->AddChild(control, nullptr);
  control->SetFrame(40, 50, 140, 100, 0, 0);
  Mouse(window, WM_RBUTTONDOWN, MK_RBUTTON, 45, 70);
  Mouse(window, WM_RBUTTONDOWN, MK_RBUTTON, 10, 10);  // Over no child.
  ASSERT_EQ(control->points.size(), 1u);
  EXPECT_EQ(control->points[0], Vector2i(5, 20));
  POINT screen = {45, 70};
  ClientToScreen(window->GetHWND(), &screen);
  EXPECT_EQ(control->screenPoints[0], Vector2i(screen.x, screen.y));
  EXPECT_FALSE(window->DispatchContextClickToChildren(Vector2i(10, 10), Vector2i(0, 0)));
}

TEST_F(CXUIWindowChildrenTest, ChildDestroyedByItsPressHandlerIsForgotten) {
  CXUIWindow* window = MakeWindow(100, 100, 300, 200);
  TestCustomControl* a = AddWindowless(window, "a", Box2i(10, 10, 110, 60));
  a->onMouse = [a](int32_t kind) {
    if (kind == kMousePress) {
      a->Destroy();
    }
  };
  Mouse(window, WM_LBUTTONDOWN, MK_LBUTTON, 20, 30);
  EXPECT_EQ(window->GetCapturedChild(), nullptr);
  EXPECT_EQ(window->GetHoveredChild(), nullptr);
  EXPECT_EQ(window->GetFirstChild(), nullptr);
  Mouse(window, WM_MOUSEMOVE, MK_LBUTTON, 30, 30);
  Mouse(window, WM_LBUTTONUP, 0, 30, 30);
  EXPECT_EQ(mouse.size(), 1u);
}

// A child that paints far beyond its frame.
class OverpaintingControl : public TestCustomControl {
 public:
  using TestCustomControl::TestCustomControl;
  void Paint(ZarnGraf& graf) override { graf.FillRect(Box2i(-1000, -1000, 1000, 1000), fill); }
};

struct Pixel {
  int r, g, b;
};

TEST_F(CXUIWindowChildrenTest, PaintsBackgroundAndChildrenClippedToFrames) {
  constexpr int kWidth = 60;
  constexpr int kHeight = 40;
  CXUIWindow* window = MakeWindow(100, 100, kWidth, kHeight);
  auto* red = new OverpaintingControl("red", kWindowKindWindowless);
  red->fill = CXColor(255, 0, 0, 255);
  window->AddChild(red, nullptr);
  red->SetFrame(10, 10, 30, 20, 0, 0);
  auto* blue = new OverpaintingControl("blue", kWindowKindWindowless);
  blue->fill = CXColor(0, 0, 255, 255);
  window->AddChild(blue, nullptr);
  blue->SetFrame(50, 30, 90, 70, 0, 0);  // Partly outside the window.

  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = kWidth;
  info.bmiHeader.biHeight = -kHeight;  // Top-down.
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(bitmap, nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  {
    ZarnGraf graf(dc, window->GetAppearanceColors());
    window->Paint(graf);
  }
  GdiFlush();
  auto at = [bits](int x, int y) {
    const auto* row = static_cast<const uint8_t*>(bits) + static_cast<size_t>(y) * kWidth * 4;
    return Pixel{row[x * 4 + 2], row[x * 4 + 1], row[x * 4]};
  };
  struct Case {
    const char* name;
    int x, y;
    Pixel expected;
  };
  const Case cases[] = {
      {"BackgroundCorner", 0, 0, {239, 239, 239}},  {"BackgroundLeftOfRed", 9, 15, {239, 239, 239}},
      {"RedInside", 10, 10, {255, 0, 0}},           {"RedLastPixel", 29, 19, {255, 0, 0}},
      {"BelowRedClipped", 15, 20, {239, 239, 239}}, {"RightOfRedClipped", 30, 15, {239, 239, 239}},
      {"BlueInside", 55, 35, {0, 0, 255}},          {"AboveBlueClipped", 55, 29, {239, 239, 239}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const Pixel got = at(test.x, test.y);
    EXPECT_LE(std::abs(got.r - test.expected.r), 1) << got.r;
    EXPECT_LE(std::abs(got.g - test.expected.g), 1) << got.g;
    EXPECT_LE(std::abs(got.b - test.expected.b), 1) << got.b;
  }
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

// The same paint through a shown window's own WM_PAINT: its update region reaches the
// buffered paint, so the client shows the background and the child, never what was there.
TEST_F(CXUIWindowChildrenTest, ShownWindowPaintsItsClientThroughWmPaint) {
  CXUIWindow* window = MakeWindow(100, 100, 60, 40);
  auto* red = new OverpaintingControl("red", kWindowKindWindowless);
  red->fill = CXColor(255, 0, 0, 255);
  window->AddChild(red, nullptr);
  red->SetFrame(10, 10, 30, 20, 0, 0);
  window->SetVisible(true);
  ASSERT_TRUE(PumpUntil([window] { return IsWindowVisible(window->GetHWND()) != FALSE; }));
  RedrawWindow(window->GetHWND(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);

  HDC dc = GetDC(window->GetHWND());
  const struct {
    const char* name;
    int x, y;
    int r, g, b;
  } cases[] = {
      {"Background", 2, 2, 239, 239, 239},
      {"Child", 15, 15, 255, 0, 0},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const COLORREF got = GetPixel(dc, row.x, row.y);
    EXPECT_LE(std::abs(GetRValue(got) - row.r), 1) << std::hex << got;
    EXPECT_LE(std::abs(GetGValue(got) - row.g), 1) << std::hex << got;
    EXPECT_LE(std::abs(GetBValue(got) - row.b), 1) << std::hex << got;
  }
  ReleaseDC(window->GetHWND(), dc);
}

// A windowless child asks for repaint through the window, by rectangle or by region alike:
// the window's update area is the child's box in client coordinates.
TEST_F(CXUIWindowChildrenTest, WindowlessChildInvalidatesTheWindowByRectangleAndRegion) {
  CXUIWindow* window = MakeWindow(100, 100, 60, 40);
  TestCustomControl* child = AddWindowless(window, "child", Box2i(10, 12, 40, 30));
  window->SetVisible(true);
  const HWND native = window->GetHWND();
  ASSERT_TRUE(PumpUntil([native] { return IsWindowVisible(native) != FALSE; }));
  const struct {
    const char* name;
    std::function<void()> invalidate;
    RECT expected;
  } cases[] = {
      {"ByRectangle", [child] { child->InvalidateRect(Box2i(2, 3, 12, 8)); }, {12, 15, 22, 20}},
      {"ByRegion",
       [child] { child->InvalidateRegion(ZarnRegion::FromBox(Box2i(2, 3, 12, 8))); },
       {12, 15, 22, 20}},
      {"WindowByRegion",
       [window] { window->InvalidateRegion(ZarnRegion::FromBox(Box2i(5, 6, 25, 16))); },
       {5, 6, 25, 16}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    ValidateRect(native, nullptr);
    row.invalidate();
    RECT update = {-1, -1, -1, -1};
    ASSERT_TRUE(GetUpdateRect(native, &update, FALSE));
    EXPECT_EQ(update.left, row.expected.left);
    EXPECT_EQ(update.top, row.expected.top);
    EXPECT_EQ(update.right, row.expected.right);
    EXPECT_EQ(update.bottom, row.expected.bottom);
  }
}

TEST_F(CXUIWindowChildrenTest, ActivationGivesFocusBackToRememberedElement) {
  CXUIWindow* window = MakeWindow(100, 100, 300, 200);
  window->SetVisible(true);
  ASSERT_TRUE(PumpUntil([window] { return IsWindowVisible(window->GetHWND()) != FALSE; }));
  auto* first = new TestNativeControl(L"EDIT", "first");
  window->AddChild(first, nullptr);
  first->SetFrame(10, 10, 110, 34, 0, 0);
  first->Create();
  auto* second = new TestNativeControl(L"EDIT", "second");
  window->AddChild(second, nullptr);
  second->SetFrame(10, 40, 110, 64, 0, 0);
  second->Create();
  ASSERT_NE(second->GetHWND(), nullptr);

  window->SetRememberedFocus(second);
  SetFocus(first->GetHWND());
  SendMessageW(window->GetHWND(), WM_ACTIVATE, WA_ACTIVE, 0);
  // The control takes the focus on the next task pass.
  EXPECT_TRUE(PumpUntil([second] {
    CXTaskHost::GetCurrent()->RunTasks();
    return GetFocus() == second->GetHWND();
  }));

  // A remembered element that is hidden is left alone.
  second->SetVisible(false);
  SetFocus(first->GetHWND());
  SendMessageW(window->GetHWND(), WM_ACTIVATE, WA_ACTIVE, 0);
  CXTaskHost::GetCurrent()->RunTasks();
  EXPECT_EQ(GetFocus(), first->GetHWND());
}

}  // namespace
