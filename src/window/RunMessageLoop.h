// RunMessageLoop.h - the GUI thread's message loop: dialog keys (Tab, arrows, Enter and
// Escape), elements swallowing messages before translation, menu hotkeys, dispatch, and a
// pass of the thread's tasks after every message, at least every 10 ms.
//
// Threads: the GUI thread only; entered once.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>

class CXMessageTarget;
class UIElement;

// Push-button kinds the dialog keys look for.
inline constexpr int32_t kPushButtonKindDefault = 1;
inline constexpr int32_t kPushButtonKindCancel = 2;

// What the loop asks of push buttons, which live in a library above this one; the layer that
// defines them registers these at start-up.
struct CXMessageLoopHooks {
  // The button kind of an element; 0 for anything that is not a push button.
  std::function<int32_t(UIElement*)> getButtonKind;
  // Posts a click to a push button (nothing for a disabled or hidden one).
  std::function<void(UIElement*)> postClick;
};

void SetMessageLoopHooks(CXMessageLoopHooks hooks);
// The program's application object; told "open-application" before the first turn.
void SetApplicationObject(CXMessageTarget* application);

// Runs until WM_QUIT or the quit flag and answers the wParam of the last message; -1 when
// GetMessageW fails.
WPARAM RunMessageLoop();

// The steps of the loop on their own; each answers whether it consumed the message.
bool HandleTabKey(HWND topLevel, const MSG& message);
bool HandleArrowKey(HWND topLevel, const MSG& message);
bool HandleEnterKey(HWND topLevel, const MSG& message);
bool HandleEscapeKey(HWND topLevel, const MSG& message);
// Steps 4 to 6 of a turn for one message: true when the message is consumed and must be
// neither translated nor dispatched.
bool PreprocessLoopMessage(const MSG& message);
// The top-level ancestor of a window (itself when it has no parent).
HWND GetTopLevelAncestor(HWND hwnd);
// The first push button of the kind in the window's element tree, in post-order.
UIElement* FindPushButton(UIElement* root, int32_t kind);
bool IsKeyDown(int virtualKey);
