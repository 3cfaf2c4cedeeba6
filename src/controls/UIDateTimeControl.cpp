// UIDateTimeControl.cpp - the native date picker.
#include "controls/UIDateTimeControl.h"

#include "controls/NativeControlSupport.h"
#include "controls/UIControlFactories.h"
#include "concurrency/CXMessage.h"
#include "foundation/CXGlobal.h"

#include <commctrl.h>

namespace {

// The factory for UX descriptions; it lives here so that every program using the control
// registers it (a holder in a file of its own would be left out of the static library).
CXGlobal<CXUIElementFactory_Native_CXDateTimeControl> g_dateTimeFactory;

// 1 January 1970 in FILETIME units (100 ns since 1601).
constexpr int64_t kUnixEpochAsFileTime = 116444736000000000;

}  // namespace

LRESULT UIDateTimeControl::SetDateTime(int64_t time) {
  const HWND window = GetHWND();
  if (window == nullptr || !CanShow(time)) {
    return 0;  // Outside the range the product below would overflow or wrap.
  }
  const uint64_t ticks = static_cast<uint64_t>(time * 10000 + kUnixEpochAsFileTime);
  FILETIME fileTime;
  fileTime.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
  fileTime.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  SYSTEMTIME universal = {};
  SYSTEMTIME local = {};
  if (!::FileTimeToSystemTime(&fileTime, &universal) ||
      !::SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local)) {
    return 0;
  }
  return ::SendMessageW(window, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&local));
}

void UIDateTimeControl::CreateNativeControl() {
  InitCommonControlClassesOnce(ICC_DATE_CLASSES);
  const Box2i frame = GetFrameBox();
  const HWND window = ::CreateWindowExW(
      0, DATETIMEPICK_CLASSW, L"DateTime", WS_CHILD | WS_VISIBLE | WS_BORDER, frame.m_x0,
      frame.m_y0, GetWidth(), GetHeight(), GetParentWindowForCreation(), nullptr,
      ::GetModuleHandleW(nullptr), static_cast<UIElement*>(this));
  if (window == nullptr) {
    return;
  }
  SetHWND(window);
  ::SendMessageW(window, DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(L"dddMMMdd', 'yyy"));
}

LRESULT UIDateTimeControl::HandleWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NOTIFY && lParam != 0 &&
      reinterpret_cast<const NMHDR*>(lParam)->code == DTN_DATETIMECHANGE &&
      HoldNotifications(0) <= 0) {
    CXMessage changed("UIDateTimeControl::value-changed", this);
    HandleMessage(changed);
  }
  return CXUIControl::HandleWindowMessage(message, wParam, lParam);
}
