// RunMessageLoop.cpp - the message loop and its dialog keys.
#include "window/RunMessageLoop.h"

#include "concurrency/CXMessage.h"
#include "concurrency/CXMessageTarget.h"
#include "concurrency/CXTaskHost.h"
#include "foundation/CXLog.h"
#include "ui/NativeUIElement.h"
#include "ui/UIWindowServices.h"
#include "window/CXMenu.h"
#include "window/CXUIWindow.h"

namespace {

CXMessageLoopHooks& Hooks() {
  static CXMessageLoopHooks hooks;
  return hooks;
}

CXMessageTarget* g_application = nullptr;

// Asks the window the key went to which keys it handles itself, passing the message as lParam as
// WM_GETDLGCODE expects; each caller masks the answer with the DLGC_ bits that matter to its key.
LRESULT DialogCode(const MSG& message) {
  return SendMessageW(message.hwnd, WM_GETDLGCODE, message.wParam,
                      reinterpret_cast<LPARAM>(&message));
}

// A found button consumes the key even when no postClick hook is registered. When nothing matches,
// the key goes on to normal dispatch.
bool PressButtonOfKind(HWND topLevel, int32_t kind) {
  UIElement* button = FindPushButton(CXUIWindow::FromHWND(topLevel), kind);
  if (button == nullptr) {
    return false;
  }
  if (Hooks().postClick) {
    Hooks().postClick(button);
  }
  return true;  // Consumed even when the button is disabled or hidden.
}

}  // namespace

void SetMessageLoopHooks(CXMessageLoopHooks hooks) {
  Hooks() = std::move(hooks);
}

void SetApplicationObject(CXMessageTarget* application) {
  g_application = application;
}

// The high bit of GetKeyState is set while the key is down, as of the message the thread is now
// handling.
bool IsKeyDown(int virtualKey) {
  return (GetKeyState(virtualKey) & 0x8000) != 0;
}

// A null hwnd gives null. Otherwise the climb stops at the first window whose GetParent is null.
HWND GetTopLevelAncestor(HWND hwnd) {
  HWND top = hwnd;
  while (top != nullptr) {
    HWND parent = GetParent(top);
    if (parent == nullptr) {
      break;
    }
    top = parent;
  }
  return top;
}

// Children are searched depth-first before the element itself. So when a window and a nested
// element both have kind 1, the nested one is returned. Without a getButtonKind hook nothing is
// found, and Enter and Escape reach the focused control.
UIElement* FindPushButton(UIElement* root, int32_t kind) {
  if (root == nullptr || !Hooks().getButtonKind) {
    return nullptr;
  }
  for (UIElement* child = root->GetFirstChild(); child != nullptr;
       child = child->GetNextSibling()) {
    if (UIElement* found = FindPushButton(child, kind)) {
      return found;
    }
  }
  return Hooks().getButtonKind(root) == kind ? root : nullptr;
}

bool HandleTabKey(HWND topLevel, const MSG& message) {
  if (message.message != WM_KEYDOWN || message.wParam != VK_TAB) {
    return false;
  }
  // A control that wants Tab, such as one asking for all keys, gets the key through normal
  // dispatch.
  if ((DialogCode(message) & (DLGC_WANTTAB | DLGC_WANTALLKEYS)) != 0) {
    return false;
  }
  HWND focused = GetFocus();
  // When focus rests on the top-level window itself, no element is passed as the starting point.
  HWND from = focused == topLevel ? nullptr : focused;
  // The same step as a custom control's own Tab, so the window remembers where it went.
  return MoveFocusToNextTabItem(topLevel, from, IsKeyDown(VK_SHIFT));
}

bool HandleArrowKey(HWND /*topLevel*/, const MSG& message) {
  if (message.message != WM_KEYDOWN) {
    return false;
  }
  switch (message.wParam) {
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
      // An arrow key is consumed, and so never dispatched, unless the control asks for arrows or
      // all keys.
      return (DialogCode(message) & (DLGC_WANTARROWS | DLGC_WANTALLKEYS)) == 0;
    default:
      return false;
  }
}

bool HandleEnterKey(HWND topLevel, const MSG& message) {
  if (message.message != WM_KEYDOWN || message.wParam != VK_RETURN ||
      (DialogCode(message) & DLGC_WANTALLKEYS) != 0) {
    return false;
  }
  return PressButtonOfKind(topLevel, kPushButtonKindDefault);
}

bool HandleEscapeKey(HWND topLevel, const MSG& message) {
  if (message.message != WM_KEYDOWN || message.wParam != VK_ESCAPE ||
      (DialogCode(message) & DLGC_WANTALLKEYS) != 0) {
    return false;
  }
  return PressButtonOfKind(topLevel, kPushButtonKindCancel);
}

// The top-level window is found once for all four steps. Each step checks its own key, and `||`
// stops at the first one that consumes the message.
bool PreprocessLoopMessage(const MSG& message) {
  HWND topLevel = GetTopLevelAncestor(message.hwnd);
  if (message.message == WM_KEYDOWN &&
      (HandleTabKey(topLevel, message) || HandleArrowKey(topLevel, message) ||
       HandleEnterKey(topLevel, message) || HandleEscapeKey(topLevel, message))) {
    return true;
  }
  return false;
}

WPARAM RunMessageLoop() {
  if (g_application != nullptr) {
    // Sent before the first GetMessageW, so the application can open its windows first; its answer
    // is ignored.
    CXMessage open("open-application", g_application);
    static_cast<void>(g_application->HandleMessage(open));
  }
  UINT_PTR timer = 1;
  MSG message = {};
  for (;;) {
    // With a null hwnd, an id that matches the existing timer re-arms that timer instead of adding
    // one. The WM_TIMER it posts every 10 ms wakes GetMessageW, so RunTasks runs even when no
    // other input arrives.
    timer = SetTimer(nullptr, timer, 10, nullptr);
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == -1) {
      WriteLogLine("RunMessageLoop> GetMessageW failed; the loop ends");
      return static_cast<WPARAM>(-1);
    }
    // Zero means WM_QUIT. The quit flag is checked only after a message arrives, so the timer's
    // tick bounds the wait. The message that ends the loop is not dispatched.
    if (got == 0 || CXUIWindow::IsQuitRequested()) {
      break;
    }
    if (PreprocessLoopMessage(message)) {
      continue;  // A dialog key: nothing dispatched, no task pass this turn.
    }
    // An element may take the raw message before translation, so no WM_CHAR is generated for a key
    // it swallows.
    NativeUIElement* native = AsNativeUIElement(NativeUIElement::FromHWND(message.hwnd));
    const bool swallowed = native != nullptr &&
                           native->PassesToNative(message.message, message.wParam, message.lParam);
    if (!swallowed && !CXMenu::HandleHotkeyMessage(message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    CXTaskHost::GetCurrent()->RunTasks();
  }
  // SetTimer answers 0 when it fails, and then there is no timer to kill.
  if (timer != 0) {
    KillTimer(nullptr, timer);
  }
  // For WM_QUIT this is the code given to PostQuitMessage. When the quit flag ends the loop, it is
  // the wParam of whichever message came last.
  return message.wParam;
}
