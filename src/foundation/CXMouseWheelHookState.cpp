// CXMouseWheelHookState.cpp - the state of the window layer's mouse-wheel hook.
#include "foundation/CXMouseWheelHookState.h"

std::atomic<UIElement*> MouseWheelHook::s_target{nullptr};
std::atomic<HHOOK> MouseWheelHook::s_handle{nullptr};

void MouseWheelHook::Remove() {
  if (s_target.exchange(nullptr) == nullptr) {
    return;
  }
  // Exchanged, so two threads asserting at once never unhook twice.
  const HHOOK handle = s_handle.exchange(nullptr);
  if (handle != nullptr) {
    ::UnhookWindowsHookEx(handle);
  }
}
