// UIProgressBar.cpp - the native progress bar and its record of the window's state.
#include "controls/UIProgressBar.h"

#include "controls/NativeControlSupport.h"
#include "controls/UIControlFactories.h"
#include "foundation/CXGlobal.h"

#include <commctrl.h>

#include <algorithm>

namespace {

// The factory for UX descriptions; it lives here so that every program using the control
// registers it (a holder in a file of its own would be left out of the static library).
CXGlobal<CXUIElementFactory_Native_CXProgressBar> g_progressBarFactory;

}  // namespace

void UIProgressBar::SetDeterminate(bool determinate) {
  if (determinate == m_determinate) {
    return;
  }
  m_determinate = determinate;
  UpdateNative();
}

// Routing through SetValue means the window is updated only when the value actually changes.
void UIProgressBar::SetPosition(int32_t /*unused*/) {
  SetValue(m_maximum);
}

void UIProgressBar::SetMaximum(int32_t maximum) {
  if (maximum == m_maximum) {
    return;
  }
  m_maximum = maximum;
  UpdateNative();
}

void UIProgressBar::SetMinimum(int32_t minimum) {
  if (minimum == m_minimum) {
    return;
  }
  m_minimum = minimum;
  UpdateNative();
}

void UIProgressBar::SetValue(int32_t value) {
  if (value == m_value) {
    return;
  }
  m_value = value;
  UpdateNative();
}

// The sentinels can never match a computed range: low is held at or below kUnsentLow - 1, and high
// is at least low + 1. So the first determinate update always sends the range.
void UIProgressBar::ForgetNativeState() {
  m_nativeDeterminate = true;
  m_nativeLow = kUnsentLow;
  m_nativeHigh = kUnsentHigh;
  m_nativePosition = kUnsentPosition;
}

void UIProgressBar::UpdateNative() {
  const HWND window = GetHWND();
  if (window == nullptr) {
    return;
  }
  // In marquee mode PBS_SMOOTH is swapped for PBS_MARQUEE once, and the animation is started. The
  // range and value are not sent; stored changes reach the window when it becomes determinate
  // again.
  if (!m_determinate) {
    if (m_nativeDeterminate) {
      const LONG_PTR style = ::GetWindowLongPtrW(window, GWL_STYLE);
      ::SetWindowLongPtrW(window, GWL_STYLE,
                          (style & ~static_cast<LONG_PTR>(PBS_SMOOTH)) | PBS_MARQUEE);
      ::SendMessageW(window, PBM_SETMARQUEE, 1, 0);
      m_nativeDeterminate = false;
    }
    return;
  }
  // The marquee is stopped before its style bit is removed, and the forgotten state makes the
  // range and position go out again below.
  if (!m_nativeDeterminate) {
    // Back from the marquee: range and position are sent again.
    ForgetNativeState();
    ::SendMessageW(window, PBM_SETMARQUEE, 0, 0);
    const LONG_PTR style = ::GetWindowLongPtrW(window, GWL_STYLE);
    ::SetWindowLongPtrW(window, GWL_STYLE,
                        (style & ~static_cast<LONG_PTR>(PBS_MARQUEE)) | PBS_SMOOTH);
  }
  // Example: minimum 0, maximum 100, value 150 gives low 0, high 100, position 100. Minimum 50
  // with maximum 20 gives low 50 and high 51, so value 0 shows as 50. Capping low keeps low + 1
  // from overflowing.
  const int32_t low = std::min(m_minimum, kUnsentLow - 1);
  const int32_t high = std::max(m_maximum, low + 1);
  const int32_t position = std::max(std::min(m_value, high), low);
  if (low != m_nativeLow || high != m_nativeHigh) {
    ::SendMessageW(window, PBM_SETRANGE32, static_cast<WPARAM>(low), static_cast<LPARAM>(high));
    m_nativeLow = low;
    m_nativeHigh = high;
  }
  if (position != m_nativePosition) {
    ::SendMessageW(window, PBM_SETPOS, static_cast<WPARAM>(position), 0);
    m_nativePosition = position;
  }
}

void UIProgressBar::CreateNativeControl() {
  InitCommonControlClassesOnce(ICC_PROGRESS_CLASS);
  const Box2i frame = GetFrameBox();
  const HWND window =
      ::CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD, frame.m_x0, frame.m_y0, GetWidth(),
                        GetHeight(), GetParentWindowForCreation(), nullptr,
                        ::GetModuleHandleW(nullptr), static_cast<UIElement*>(this));
  if (window == nullptr) {
    return;
  }
  SetHWND(window);
  // The stored mode defaults to not determinate, so the following update usually switches the new
  // window to the marquee.
  ForgetNativeState();  // A new window is determinate with its own default range.
  UpdateNative();
}

int32_t UIProgressBar::GetMetric(UIElementMetric code, void* context) {
  switch (code) {
    case UIElementMetric::PaddingLeft:
    case UIElementMetric::PaddingRight:
      return 0;
    case UIElementMetric::PaddingTop:
    case UIElementMetric::PaddingBottom:
      return 13;
    case UIElementMetric::MinimumWidth:
      return 32;
    case UIElementMetric::PreferredWidth:
      return 128;
    case UIElementMetric::MinimumHeight:
    case UIElementMetric::MaximumHeight:
    case UIElementMetric::PreferredHeight:
      return 20;
    default:
      return CXUIControl::GetMetric(code, context);
  }
}
