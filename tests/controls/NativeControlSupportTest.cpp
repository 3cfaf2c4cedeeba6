// NativeControlSupportTest.cpp - giving the focus to the first usable of several controls:
// hidden and disabled ones are passed over, and a window that is not active yet keeps the
// choice until its activation puts the focus there.
#include "controls/NativeControlSupport.h"

#include "controls/UIPushButton.h"
#include "window/CXUIWindow.h"
#include "window/CXUIWindowServices.h"
#include "window/support/WindowTestSupport.h"
#include "concurrency/CXWorkerHost.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

// The window layer registered; every window left is destroyed at the end.
class WindowLayer {
 public:
  WindowLayer() { CXUIWindowServices::Register(); }
  ~WindowLayer() {
    while (!CXUIWindow::GetWindowList().empty()) {
      CXUIWindow::GetWindowList().front()->Destroy();
    }
    DrainQueueForQuit();
    CXUIWindow::ResetQuitState();
    CXUIWindowServices::Unregister();
  }
  WindowLayer(const WindowLayer&) = delete;
  WindowLayer& operator=(const WindowLayer&) = delete;
};

UIPushButton* AddButton(CXUIWindow* window, int32_t y, bool visible, bool enabled) {
  auto* button = new UIPushButton();
  button->Create();
  window->AddChild(button, nullptr);
  button->SetFrame(10, y, 110, y + 24, kAnchorNear, kAnchorNear);
  button->SetEnabled(enabled);
  button->SetVisible(visible);
  return button;
}

void RunQueuedItems() {
  if (CXWorkerHost* host = CXWorkerHost::GetGlobal()) {
    host->DrainOwnQueue();
  }
}

TEST(NativeControlSupport, FocusGoesToTheFirstUsableOnceTheWindowIsActive) {
  WindowLayer layer;
  CXUIWindow* window = MakeWindow(100, 100, 300, 200);
  UIPushButton* hidden = AddButton(window, 10, false, true);
  UIPushButton* disabled = AddButton(window, 40, true, false);
  UIPushButton* usable = AddButton(window, 70, true, true);
  UIPushButton* later = AddButton(window, 100, true, true);

  // Nothing usable: nothing is chosen.
  FocusFirstUsableLater(nullptr, {hidden, disabled});
  RunQueuedItems();
  EXPECT_EQ(window->GetRememberedFocus(), nullptr);

  // The window is not shown yet: the choice waits in it, the focus is nowhere of ours.
  FocusFirstUsableLater(nullptr, {hidden, disabled, usable, later});
  RunQueuedItems();
  EXPECT_EQ(window->GetRememberedFocus(), usable);
  EXPECT_NE(::GetFocus(), usable->GetHWND());

  // Shown and activated (no window manager does it), the window puts the focus there.
  window->SetVisible(true);
  ASSERT_TRUE(PumpUntil([window] { return ::IsWindowVisible(window->GetHWND()) != FALSE; }));
  ::SetForegroundWindow(window->GetHWND());
  ::SetActiveWindow(window->GetHWND());
  EXPECT_TRUE(PumpUntil([usable] {
    RunQueuedItems();
    return ::GetFocus() == usable->GetHWND();
  }));
}

}  // namespace
