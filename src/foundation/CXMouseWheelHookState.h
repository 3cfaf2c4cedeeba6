// CXMouseWheelHookState.h - the state of the window layer's mouse-wheel hook.
//
// The window layer installs a low-level mouse hook that forwards wheel messages
// to one element; the foundation only needs to take it down before an
// assertion stops in the debugger, so that the debugger's own input works.
#pragma once

#include <windows.h>

#include <atomic>

class UIElement;

// Threads: the window layer sets the fields on the GUI thread; Remove may run
// on any thread that writes an assertion line.
class MouseWheelHook {
 public:
  // The element that takes the wheel; null while none does. Not owned: the
  // window layer clears it before the element dies.
  static std::atomic<UIElement*> s_target;
  // Null while no hook is installed.
  static std::atomic<HHOOK> s_handle;

  // When a target is set: clears it and unhooks and clears the handle, if any.
  // Nothing happens while no target is set.
  static void Remove();
};
