// NativeControlSupportTest.cpp - giving the focus to the first usable of several controls:
// hidden and disabled ones are passed over, and a window that is not active yet keeps the
// choice until its activation puts the focus there; so does a window whose focus change the
// system refused.
#include "controls/NativeControlSupport.h"

#include "controls/UIPushButton.h"
#include "window/CXUIWindow.h"
#include "window/CXUIWindowServices.h"
#include "window/support/WindowTestSupport.h"
#include "concurrency/CXWorkerHost.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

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
  ScopedWindowLayer layer;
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

// Refuses every focus change of this thread while it lives.
class FocusRefusal {
 public:
  FocusRefusal() : m_hook(::SetWindowsHookExW(WH_CBT, &Refuse, nullptr, ::GetCurrentThreadId())) {}
  ~FocusRefusal() { ::UnhookWindowsHookEx(m_hook); }
  FocusRefusal(const FocusRefusal&) = delete;
  FocusRefusal& operator=(const FocusRefusal&) = delete;
  bool IsActive() const { return m_hook != nullptr; }

 private:
  static LRESULT CALLBACK Refuse(int code, WPARAM wParam, LPARAM lParam) {
    return code == HCBT_SETFOCUS ? 1 : ::CallNextHookEx(nullptr, code, wParam, lParam);
  }
  HHOOK m_hook;
};

void Activate(CXUIWindow* window, bool active) {
  ::SendMessageW(window->GetHWND(), WM_ACTIVATE, active ? WA_ACTIVE : WA_INACTIVE, 0);
  RunQueuedItems();
}

// A focus asked for while the window is inactive, or refused by the system, lands on the next
// activation; the window never ends with nothing to give the focus back to.
TEST(NativeControlSupport, FocusAskedForButNotGivenLandsOnTheNextActivation) {
  ScopedWindowLayer layer;
  CXUIWindow* window = MakeWindow(100, 100, 300, 200);
  UIPushButton* first = AddButton(window, 10, true, true);
  UIPushButton* second = AddButton(window, 40, true, true);
  window->SetVisible(true);
  ASSERT_TRUE(PumpUntil([window] { return ::IsWindowVisible(window->GetHWND()) != FALSE; }));
  ::SetForegroundWindow(window->GetHWND());
  ::SetActiveWindow(window->GetHWND());
  Activate(window, true);

  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "refused by the system" : "asked for while inactive");
    UIPushButton* asked = refused ? first : second;
    ::SetFocus(nullptr);
    {
      FocusRefusal refusal;
      ASSERT_TRUE(refusal.IsActive());
      if (!refused) {
        Activate(window, false);
      }
      asked->SetFocus();
      RunQueuedItems();
      EXPECT_EQ(::GetFocus(), nullptr);
    }
    EXPECT_EQ(window->GetRememberedFocus(), asked);
    Activate(window, true);
    EXPECT_TRUE(PumpUntil([asked] {
      RunQueuedItems();
      return ::GetFocus() == asked->GetHWND();
    }));
  }
}

}  // namespace
