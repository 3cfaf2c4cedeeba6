// RunMessageLoopTest.cpp - the message loop: dialog keys, the end of the loop and the task
// pass after every turn.
#include "window/RunMessageLoop.h"

#include "window/CXUIWindow.h"
#include "window/support/WindowTestSupport.h"
#include "concurrency/CXTask.h"
#include "concurrency/CXTaskHost.h"
#include "ui/support/TestControls.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <vector>

namespace {

class RunMessageLoopTest : public WindowTest {
 protected:
  // The hooks let the loop read button kinds from buttonKinds and record clicks in clicked instead
  // of clicking for real.
  void SetUp() override {
    WindowTest::SetUp();
    CXMessageLoopHooks hooks;
    hooks.getButtonKind = [this](UIElement* element) {
      const auto kind = buttonKinds.find(element);
      // Elements not in the map report 0, which the loop treats as no dialog button; clearing the
      // map later relies on this.
      return kind != buttonKinds.end() ? kind->second : 0;
    };
    hooks.postClick = [this](UIElement* element) { clicked.push_back(element); };
    SetMessageLoopHooks(std::move(hooks));
  }
  void TearDown() override {
    // The hooks go back to the defaults before the base teardown, so no later test calls lambdas
    // that hold this fixture.
    SetMessageLoopHooks(CXMessageLoopHooks());
    WindowTest::TearDown();
  }

  // A plain, uncreated element is enough, since the loop learns the button kind only through the
  // hook.
  UIElement* AddButton(UIElement* parent, int32_t kind) {
    auto* element = new UIElement();
    parent->AddChild(element, nullptr);
    buttonKinds[element] = kind;
    return element;
  }

  std::map<UIElement*, int32_t> buttonKinds;
  std::vector<UIElement*> clicked;
};

// Only the window, the message and the key are set; lParam, time and point stay zero.
MSG KeyDown(HWND hwnd, WPARAM key) {
  MSG message = {};
  message.hwnd = hwnd;
  message.message = WM_KEYDOWN;
  message.wParam = key;
  return message;
}

// A raw Win32 child at x 10 with the given y, 150 by 24, holding "some text". It has no element of
// its own, and a failed creation is not checked.
HWND MakeChild(CXUIWindow* window, const wchar_t* className, DWORD style, int y) {
  HWND child =
      CreateWindowExW(0, className, L"some text", WS_CHILD | WS_VISIBLE | style, 10, y, 150, 24,
                      window->GetHWND(), nullptr, GetModuleHandleW(nullptr), nullptr);
  return child;
}

TEST_F(RunMessageLoopTest, EnterAndEscapePressDefaultAndCancelButtons) {
  CXUIWindow* window = MakeWindow(100, 100, 300, 200);
  auto* group = new UIElement();
  window->AddChild(group, nullptr);
  UIElement* cancel = AddButton(window, kPushButtonKindCancel);
  UIElement* nestedDefault = AddButton(group, kPushButtonKindDefault);
  AddButton(window, kPushButtonKindDefault);
  HWND hwnd = window->GetHWND();

  // Post-order: the deeper default button inside the first child wins.
  EXPECT_TRUE(PreprocessLoopMessage(KeyDown(hwnd, VK_RETURN)));
  EXPECT_TRUE(PreprocessLoopMessage(KeyDown(hwnd, VK_ESCAPE)));
  // Each key clicks exactly one button: Enter the nested default button, Escape the cancel button,
  // in that order.
  EXPECT_EQ(clicked, (std::vector<UIElement*>{nestedDefault, cancel}));

  // A control that wants every key keeps Enter and Escape.
  HWND multiline = MakeChild(window, L"EDIT", ES_MULTILINE | ES_WANTRETURN | WS_TABSTOP, 10);
  MSG enter = KeyDown(multiline, VK_RETURN);
  // The check runs only if this edit reports DLGC_WANTALLKEYS for the message. The click count
  // must then still be two.
  if ((SendMessageW(multiline, WM_GETDLGCODE, VK_RETURN, reinterpret_cast<LPARAM>(&enter)) &
       DLGC_WANTALLKEYS) != 0) {
    EXPECT_FALSE(PreprocessLoopMessage(enter));
    EXPECT_EQ(clicked.size(), 2u);
  }

  // Without such buttons the key goes on to the focused control.
  buttonKinds.clear();
  EXPECT_FALSE(PreprocessLoopMessage(KeyDown(hwnd, VK_RETURN)));
  EXPECT_FALSE(PreprocessLoopMessage(KeyDown(hwnd, VK_ESCAPE)));
  EXPECT_EQ(clicked.size(), 2u);
}

TEST_F(RunMessageLoopTest, ArrowsDroppedOnButtonKeptByEdit) {
  CXUIWindow* window = MakeWindow(100, 100, 300, 200);
  HWND button = MakeChild(window, L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 10);
  HWND edit = MakeChild(window, L"EDIT", WS_TABSTOP, 40);
  for (WPARAM key : {VK_LEFT, VK_UP, VK_RIGHT, VK_DOWN}) {
    SCOPED_TRACE(static_cast<int>(key));
    // Arrows are swallowed on a push button but left to the edit, and a letter key on the button
    // passes through.
    EXPECT_TRUE(PreprocessLoopMessage(KeyDown(button, key)));
    EXPECT_FALSE(PreprocessLoopMessage(KeyDown(edit, key)));
  }
  EXPECT_FALSE(PreprocessLoopMessage(KeyDown(button, 'A')));
}

TEST_F(RunMessageLoopTest, TabMovesInReadingOrderAndSelectsEditText) {
  CXUIWindow* window = MakeWindow(100, 100, 300, 200);
  window->SetVisible(true);
  ASSERT_TRUE(PumpUntil([window] { return IsWindowVisible(window->GetHWND()) != FALSE; }));
  SetActiveWindow(window->GetHWND());
  // Built as pages build theirs: each control made in reading order, then inserted in front
  // of the first child.
  auto make = [window](const wchar_t* className, int32_t y) {
    auto* control = new TestNativeControl(className);
    control->SetFrame(10, y, 160, y + 24, 0, 0);
    control->Create();
    // Each insert in front of the first child reverses the child order, so Tab below must follow
    // the controls' positions, not their order as children.
    window->AddChild(control, window->GetFirstChild());
    SetWindowTextW(control->GetHWND(), L"some text");
    return control->GetHWND();
  };
  HWND first = make(L"EDIT", 10);
  HWND second = make(L"EDIT", 40);
  HWND third = make(L"BUTTON", 70);
  SetFocus(first);
  ASSERT_EQ(GetFocus(), first);

  EXPECT_TRUE(PreprocessLoopMessage(KeyDown(first, VK_TAB)));
  EXPECT_EQ(GetFocus(), second);
  // The starting values fail the check if EM_GETSEL writes nothing.
  DWORD start = 1;
  DWORD end = 0;
  SendMessageW(second, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 0u);
  // Tabbing into an edit selects its whole text, from 0 to its length.
  EXPECT_EQ(end, static_cast<DWORD>(GetWindowTextLengthW(second)));
  EXPECT_TRUE(PreprocessLoopMessage(KeyDown(second, VK_TAB)));
  EXPECT_EQ(GetFocus(), third);

  {
    BYTE state[256] = {};
    GetKeyboardState(state);
    // The high bit 0x80 marks Shift as down, so Tab from the third control goes back to the
    // second. It is cleared again afterwards.
    state[VK_SHIFT] = 0x80;
    SetKeyboardState(state);
    EXPECT_TRUE(PreprocessLoopMessage(KeyDown(third, VK_TAB)));
    EXPECT_EQ(GetFocus(), second);
    state[VK_SHIFT] = 0;
    SetKeyboardState(state);
  }
}

// Switching away and back puts the focus on the control Tab moved it to, not where the
// window first put it.
TEST_F(RunMessageLoopTest, TabMovesTheFocusTheWindowGivesBackOnActivation) {
  struct TabCase {
    const char* name;
    int start;
    bool shift;
    int expected;
  };
  // Indices are into buttons in creation order, at y 10, 40 and 70. Both cases end on the middle
  // button.
  const TabCase kCases[] = {
      {"Tab", 0, false, 1},
      {"ShiftTab", 2, true, 1},
  };
  for (const TabCase& row : kCases) {
    SCOPED_TRACE(row.name);
    CXUIWindow* window = MakeWindow(100, 100, 300, 200);
    window->SetVisible(true);
    ASSERT_TRUE(PumpUntil([window] { return IsWindowVisible(window->GetHWND()) != FALSE; }));
    HWND hwnd = window->GetHWND();
    SetActiveWindow(hwnd);
    SendMessageW(hwnd, WM_ACTIVATE, WA_ACTIVE, 0);
    std::vector<TestNativeControl*> buttons;
    for (int32_t y : {10, 40, 70}) {
      auto* button = new TestNativeControl(L"BUTTON");
      button->SetFrame(10, y, 160, y + 24, 0, 0);
      button->Create();
      window->AddChild(button, window->GetFirstChild());
      buttons.push_back(button);
    }
    TestNativeControl* start = buttons[static_cast<size_t>(row.start)];
    window->SetRememberedFocus(start);  // Where the page first put the focus.
    SetFocus(start->GetHWND());
    ASSERT_EQ(GetFocus(), start->GetHWND());

    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_SHIFT] = row.shift ? 0x80 : 0;
    SetKeyboardState(keys);
    const bool moved = PreprocessLoopMessage(KeyDown(GetFocus(), VK_TAB));
    // Shift is cleared before the assertions, because a failing ASSERT returns at once and would
    // leave it held.
    keys[VK_SHIFT] = 0;
    SetKeyboardState(keys);
    ASSERT_TRUE(moved);
    HWND expected = buttons[static_cast<size_t>(row.expected)]->GetHWND();
    ASSERT_EQ(GetFocus(), expected);

    // Deactivating, dropping the focus and reactivating acts like a switch to another window and
    // back.
    SendMessageW(hwnd, WM_ACTIVATE, WA_INACTIVE, 0);
    SetFocus(nullptr);  // Another window took the keyboard meanwhile.
    SendMessageW(hwnd, WM_ACTIVATE, WA_ACTIVE, 0);
    // The control takes the focus on a later task pass.
    EXPECT_TRUE(PumpUntil([expected] {
      CXTaskHost::GetCurrent()->RunTasks();
      return GetFocus() == expected;
    }));
    window->Destroy();
  }
}

TEST_F(RunMessageLoopTest, ClosingLastVisibleWindowEndsLoopWithQuitZero) {
  CXUIWindow* window = MakeWindow(100, 100, 300, 200);
  window->SetVisible(true);
  // Closing the only visible window ends the loop, which returns 0 and leaves a quit request set.
  PostMessageW(window->GetHWND(), WM_CLOSE, 0, 0);
  EXPECT_EQ(RunMessageLoop(), 0u);
  EXPECT_TRUE(CXUIWindow::GetWindowList().empty());
  EXPECT_TRUE(CXUIWindow::IsQuitRequested());
}

TEST_F(RunMessageLoopTest, TasksTickedWithoutInput) {
  int ticks = 0;
  const auto start = std::chrono::steady_clock::now();
  // The task lives on the stack and is detached after the loop, before it goes out of scope. It
  // posts the quit itself once 500 ms have passed.
  CXTaskLambda task("ticker", [&ticks, start] {
    ++ticks;
    if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(500)) {
      CXUIWindow::PostQuit();
    }
  });
  CXTaskHost::GetCurrent()->AttachTask(&task);
  EXPECT_EQ(RunMessageLoop(), 0u);
  CXTaskHost::GetCurrent()->DetachTask(&task);
  // The 10 ms timer alone gives about fifty turns; a loose lower bound.
  EXPECT_GE(ticks, 10);
}

}  // namespace
