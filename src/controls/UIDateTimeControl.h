// UIDateTimeControl.h - the native date picker. The program sets its date; a change the user
// makes is reported as "UIDateTimeControl::value-changed".
//
// Threads: the GUI thread.
#pragma once

#include "ui/CXUIControl.h"

#include <windows.h>

#include <cstdint>

class UIDateTimeControl : public CXUIControl {
 public:
  UIDateTimeControl() = default;

  // The times a picker can show (milliseconds since 1970 UTC): 1 January 1601 through
  // 31 December 9999, both in UTC.
  static constexpr int64_t kEarliestTime = -11644473600000;
  static constexpr int64_t kLatestTime = 253402300799999;
  static constexpr bool CanShow(int64_t time) {
    return time >= kEarliestTime && time <= kLatestTime;
  }

  // Shows the time (milliseconds since 1970 UTC) in the current time zone; the answer of
  // DTM_SETSYSTEMTIME (0 without a window or for a time the system cannot convert, which
  // includes every time outside CanShow; nothing is sent then).
  LRESULT SetDateTime(int64_t time);

  // ---- CXUIControl ----
  void CreateNativeControl() override;

  // ---- NativeUIElement ----
  // DTN_DATETIMECHANGE sends "UIDateTimeControl::value-changed" unless a programmatic change
  // is under way.
  LRESULT HandleWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  ~UIDateTimeControl() override = default;
};
