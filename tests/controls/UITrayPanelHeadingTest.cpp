// UITrayPanelHeadingTest.cpp - tearing a panel off through its heading, with real windows: the
// distance that starts it, the new tool window on the panel's rectangle and its tray, the
// window following the pointer, docking at the release over another tray or staying floating
// elsewhere, and the heading ending inside its own release. Pointer input arrives as the
// window messages of the heading's own window.
#include "controls/UITray.h"

#include "controls/CXUIWindowTray.h"
#include "controls/ControlBox.h"
#include "controls/UITrayScrollFrame.h"
#include "controls/support/TrayTestSupport.h"
#include "window/CXUIWindow.h"
#include "window/support/WindowTestSupport.h"
#include "foundation/CXSafePointer.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <regex>
#include <string>

namespace {

// A shown window at (x, y) of 400 x 300 holding one live tray that fills it.
struct TrayWindow {
  CXUIWindow* window = nullptr;
  UITray* tray = nullptr;
};

TrayWindow MakeTrayWindow(int32_t x, int32_t y, const char* trayId, int32_t options) {
  TrayWindow made;
  made.window = MakeWindow(x, y, 400, 300);
  made.tray = new UITray(trayId);
  made.tray->SetOptions(options);
  made.tray->Create();
  made.window->AddChild(made.tray, nullptr);
  made.tray->SetFrame(0, 0, 400, 300, kAnchorNear, kAnchorNear);
  made.window->SetVisible(true);
  return made;
}

TestTrayPanel* AddPanel(UITray* tray, const char* name) {
  auto* panel = new TestTrayPanel(name);
  panel->SetWish(120, 100);
  panel->Create();
  tray->AddChild(panel, nullptr);
  return panel;
}

// The client rectangle of the native window on the screen.
Box2i NativeClientBox(HWND window) {
  RECT client{};
  ::GetClientRect(window, &client);
  POINT origin{0, 0};
  ::ClientToScreen(window, &origin);
  return Box2i(origin.x, origin.y, origin.x + client.right, origin.y + client.bottom);
}

LPARAM PointParam(int32_t x, int32_t y) {
  return MAKELPARAM(static_cast<uint16_t>(x), static_cast<uint16_t>(y));
}

class UITrayPanelHeading : public WindowTest {
 protected:
  // Press at (10, 5) in the heading, then move by (dx, dy) with the button held.
  void PressAndDrag(UITray::UICustomControlPanelHeading* heading, int32_t dx, int32_t dy) {
    const HWND window = heading->GetHWND();
    ASSERT_NE(window, nullptr);
    ::SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, PointParam(10, 5));
    ::SendMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, PointParam(10 + dx, 5 + dy));
  }
  void DragTo(HWND window, int32_t x, int32_t y) {
    ::SendMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, PointParam(x, y));
  }
  void Release(HWND window, int32_t x, int32_t y) {
    ::SendMessageW(window, WM_LBUTTONUP, 0, PointParam(x, y));
  }

  // A panel added to the tray, its heading dragged 9 pixels to the right.
  struct TornPanel {
    TestTrayPanel* panel = nullptr;
    UITray::UICustomControlPanelHeading* heading = nullptr;
    HWND headingWindow = nullptr;
    CXSafePointer<CXUIWindowTray> torn;
  };
  void TearOffNewPanel(UITray* tray, TornPanel& out) {
    out.panel = AddPanel(tray, "panel");
    out.heading = HeadingOf(out.panel);
    ASSERT_NE(out.heading, nullptr);
    out.headingWindow = out.heading->GetHWND();
    PressAndDrag(out.heading, 9, 0);
    out.torn = out.heading->GetTornOffWindow();
  }

  FactoriesStarted factories;
};

TEST_F(UITrayPanelHeading, DragBeyondEightPixelsTearsThePanelOffIntoAToolWindow) {
  struct Case {
    const char* name;
    int32_t dx;
    int32_t dy;
    bool tearsOff;
  };
  const Case cases[] = {
      {"DistanceEightStays", 8, 0, false},
      {"DistanceNineTearsOff", 9, 0, true},
      {"DiagonalEightStays", 7, 7, false},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    TrayWindow source = MakeTrayWindow(100, 100, "source", UITray::Options::kDefault);
    TestTrayPanel* panel = AddPanel(source.tray, "panel");
    UITray::UICustomControlPanelHeading* heading = HeadingOf(panel);
    ASSERT_NE(heading, nullptr);
    const Box2i panelOnScreen = panel->ConvertRectToAncestor(ControlBox(panel), nullptr);

    PressAndDrag(heading, row.dx, row.dy);
    CXUIWindowTray* torn = heading->GetTornOffWindow();
    EXPECT_EQ(torn != nullptr, row.tearsOff);
    if (torn == nullptr) {
      EXPECT_EQ(panel->GetParent(), source.tray);
      Release(heading->GetHWND(), 10 + row.dx, 5 + row.dy);
      source.window->Destroy();
      continue;
    }
    CXUIWindow* window = torn->GetWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetKind(), kWindowKindTool);
    EXPECT_TRUE(torn->IsMoving());
    // Without a window manager the frame must round-trip through the native window.
    EXPECT_EQ(window->GetFrameBox(), panelOnScreen);
    EXPECT_EQ(NativeClientBox(window->GetHWND()), panelOnScreen);

    UITray* windowTray = torn->GetContentTray();
    ASSERT_NE(windowTray, nullptr);
    EXPECT_TRUE(
        std::regex_match(windowTray->GetTrayId().GetData(), std::regex("window-[0-9a-f]+")));
    EXPECT_EQ(windowTray->GetOptions(), 0x53);
    EXPECT_EQ(panel->GetParent(), windowTray);
    EXPECT_EQ(HeadingOf(panel), nullptr);  // A single panel in a tray window has no heading.
    EXPECT_EQ(heading->GetHeight(), 0);    // The dragging heading takes no room meanwhile.
    source.window->Destroy();
  }
}

TEST_F(UITrayPanelHeading, ReleaseOverNoTrayLeavesTheWindowFloatingAndEndsTheHeading) {
  TrayWindow source = MakeTrayWindow(100, 100, "source", UITray::Options::kDefault);
  TornPanel tornPanel;
  TearOffNewPanel(source.tray, tornPanel);
  TestTrayPanel* panel = tornPanel.panel;
  UITray::UICustomControlPanelHeading* heading = tornPanel.heading;
  const HWND headingWindow = tornPanel.headingWindow;
  const CXSafePointer<CXUIWindowTray>& torn = tornPanel.torn;
  ASSERT_NE(torn.Get(), nullptr);
  const Box2i start = torn->GetWindow()->GetFrameBox();

  // Still over its own tray, which would take the panel back.
  EXPECT_EQ(torn->GetDockingTarget(), nullptr);
  DragTo(headingWindow, 20, 5);
  EXPECT_EQ(torn->GetDockingTarget(), source.tray);
  EXPECT_EQ(source.tray->GetDockingWindow(), torn.Get());

  // Far to the right and down: nothing to dock into; the first tray is unmarked.
  DragTo(headingWindow, 720, 505);
  const Box2i moved = torn->GetWindow()->GetFrameBox();
  EXPECT_EQ(moved, Box2i::Translated(start, Vector2i(710, 500)));  // From the press point.
  EXPECT_EQ(NativeClientBox(torn->GetWindow()->GetHWND()), moved);
  EXPECT_EQ(torn->GetDockingTarget(), nullptr);
  EXPECT_EQ(source.tray->GetDockingWindow(), nullptr);

  CXSafePointer<UIElement> watched(heading);
  Release(headingWindow, 720, 505);
  EXPECT_EQ(watched.Get(), nullptr);  // Ended inside its own release, without a crash.
  ASSERT_NE(torn.Get(), nullptr);
  EXPECT_FALSE(torn->IsMoving());
  EXPECT_EQ(torn->GetContentTray(), panel->GetParent());
  EXPECT_EQ(source.tray->GetFirstChild(), nullptr);
  EXPECT_EQ(source.tray->GetContentHeight(), 0);

  // A move without a new start marks nothing.
  CXMessage move("CXUIWindow::WindowMove", nullptr);
  torn->GetWindow()->SetFrame(100, 100, 220, 200, kAnchorNear, kAnchorNear);
  torn->HandleMessage(move);
  EXPECT_EQ(torn->GetDockingTarget(), nullptr);
}

TEST_F(UITrayPanelHeading, ReleaseOverADockingTrayMovesThePanelThereAndClosesTheWindow) {
  TrayWindow source = MakeTrayWindow(100, 100, "source", UITray::Options::kDefault);
  TrayWindow target = MakeTrayWindow(700, 100, "target", 0x03);
  TestTrayPanel* resident = AddPanel(target.tray, "resident");
  TornPanel tornPanel;
  TearOffNewPanel(source.tray, tornPanel);
  TestTrayPanel* panel = tornPanel.panel;
  const HWND headingWindow = tornPanel.headingWindow;
  const CXSafePointer<CXUIWindowTray>& torn = tornPanel.torn;
  ASSERT_NE(torn.Get(), nullptr);

  // Moves count from the press point: the window's top-left goes to (710, 120), over the
  // target's tray above the middle of its panel.
  const Box2i start = torn->GetWindow()->GetFrameBox();
  DragTo(headingWindow, 10 + 710 - start.m_x0, 5 + 120 - start.m_y0);
  ASSERT_EQ(torn->GetWindow()->GetFrameBox().m_x0, 710);
  EXPECT_EQ(torn->GetDockingTarget(), target.tray);
  EXPECT_EQ(target.tray->GetDockingWindow(), torn.Get());
  EXPECT_TRUE(UITray::IsPlaceholder(target.tray->GetFirstChild()));  // Above the resident.

  Release(headingWindow, 10 + 710 - start.m_x0, 5 + 120 - start.m_y0);
  PumpUntil([&] { return torn.Get() == nullptr; });
  EXPECT_EQ(torn.Get(), nullptr);
  EXPECT_EQ(panel->GetParent(), target.tray);
  EXPECT_EQ(panel->GetNextSibling(), resident);
  EXPECT_EQ(target.tray->GetDockingWindow(), nullptr);
  for (UIElement* child = target.tray->GetFirstChild(); child != nullptr;
       child = child->GetNextSibling()) {
    EXPECT_FALSE(UITray::IsPlaceholder(child));
  }
  EXPECT_EQ(target.tray->GetPanelCount(), 2);
}

TEST_F(UITrayPanelHeading, WindowlessHeadingEndsInsideItsTraysRouting) {
  TrayWindow source = MakeTrayWindow(100, 100, "source", UITray::Options::kDefault);
  TestTrayPanel* panel = AddPanel(source.tray, "panel");
  // A heading its tray draws and routes to, in place of the one the tray made.
  auto* heading = new UITray::UICustomControlPanelHeading();
  heading->SetWindowKind(kWindowKindWindowless);
  heading->Create();
  source.tray->AddChild(heading, panel);
  ASSERT_EQ(HeadingOf(panel), heading);
  ASSERT_TRUE(UICustomControlBase::IsWindowless(heading, false));
  const Vector2i inHeading(heading->GetFrameBox().m_x0 + 10, heading->GetFrameBox().m_y0 + 5);

  UIInputModifiers none;
  source.tray->RouteMouseEvent(inHeading, none, kMousePress);
  EXPECT_EQ(source.tray->GetHoveredChild(), heading);
  source.tray->RouteMouseEvent(Vector2i(inHeading.m_x + 9, inHeading.m_y), none, kMouseDrag);
  ASSERT_NE(heading->GetTornOffWindow(), nullptr);
  CXSafePointer<UIElement> watched(heading);
  source.tray->RouteMouseEvent(Vector2i(inHeading.m_x + 600, inHeading.m_y + 500), none,
                               kMouseDrag);
  source.tray->RouteMouseEvent(Vector2i(inHeading.m_x + 600, inHeading.m_y + 500), none,
                               kMouseRelease);
  EXPECT_EQ(watched.Get(), nullptr);
  EXPECT_EQ(source.tray->GetHoveredChild(), nullptr);
  source.tray->RouteMouseEvent(inHeading, none, kMouseHover);  // Finds nothing to hover.
  EXPECT_EQ(source.tray->GetHoveredChild(), nullptr);
}

TEST_F(UITrayPanelHeading, DetachOptionMovesThePanelsDetachElement) {
  TrayWindow source = MakeTrayWindow(100, 100, "source", UITray::Options::kDefault | 0x04);
  auto* panel = new TestTitledPanel("panel");
  panel->SetWish(120, 100);
  panel->Create();
  TestTrayPanel* inner = AddTestChild<TestTrayPanel>(panel, "inner");
  panel->detach = inner;
  source.tray->AddChild(panel, nullptr);
  UITray::UICustomControlPanelHeading* heading = HeadingOf(panel);
  ASSERT_NE(heading, nullptr);
  PressAndDrag(heading, 0, -9);
  CXUIWindowTray* torn = heading->GetTornOffWindow();
  ASSERT_NE(torn, nullptr);
  EXPECT_EQ(inner->GetParent(), torn->GetContentTray());
  EXPECT_EQ(panel->GetParent(), source.tray);
  Release(heading->GetHWND(), 10, -4);
}

TEST_F(UITrayPanelHeading, TrayAskingForCloseGetsItInsteadOfTheHeadingEnding) {
  TrayWindow source = MakeTrayWindow(100, 100, "source", UITray::Options::kDefault | 0x20);
  TestTrayPanel* panel = AddPanel(source.tray, "panel");
  UITray::UICustomControlPanelHeading* heading = HeadingOf(panel);
  ASSERT_NE(heading, nullptr);
  int closes = 0;
  source.tray->AddMessageHandler([&closes](CXMessage& message) {
    closes += message.GetName() == "Close" ? 1 : 0;
    return message.GetName() == "Close" ? 0 : kMessageNotHandled;
  });
  const HWND headingWindow = heading->GetHWND();
  PressAndDrag(heading, 0, 9);
  ASSERT_NE(heading->GetTornOffWindow(), nullptr);
  DragTo(headingWindow, 700, 600);
  Release(headingWindow, 700, 600);
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(HeadingOf(panel), nullptr);
  EXPECT_EQ(heading->GetParent(), source.tray);  // Still there: the owner decides.
}

}  // namespace
