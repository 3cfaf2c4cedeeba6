// CXMouseWheelHookStateTest.cpp - taking down the window layer's wheel hook.
#include "foundation/CXMouseWheelHookState.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

LRESULT CALLBACK PassOn(int code, WPARAM wParam, LPARAM lParam) {
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

HHOOK InstallHook() {
  return ::SetWindowsHookExW(WH_MOUSE_LL, PassOn, ::GetModuleHandleW(nullptr), 0);
}

UIElement* FakeElement() {
  static int element;
  return reinterpret_cast<UIElement*>(&element);
}

TEST(MouseWheelHook, RemoveUnhooksOnlyWhileATargetIsSet) {
  const HHOOK hook = InstallHook();
  ASSERT_NE(hook, nullptr);

  // No target: nothing happens, even with a hook installed.
  MouseWheelHook::s_handle = hook;
  MouseWheelHook::Remove();
  EXPECT_EQ(MouseWheelHook::s_handle.load(), hook);

  MouseWheelHook::s_target = FakeElement();
  MouseWheelHook::Remove();
  EXPECT_EQ(MouseWheelHook::s_target.load(), nullptr);
  EXPECT_EQ(MouseWheelHook::s_handle.load(), nullptr);
  EXPECT_FALSE(::UnhookWindowsHookEx(hook));  // Already removed.

  // A target without a hook is just cleared.
  MouseWheelHook::s_target = FakeElement();
  MouseWheelHook::Remove();
  EXPECT_EQ(MouseWheelHook::s_target.load(), nullptr);
  EXPECT_EQ(MouseWheelHook::s_handle.load(), nullptr);
}

}  // namespace
