// CXGestureRecognizer.cpp - tap, double-tap and long-press recognition from pointer events.
#include "ui/CXGestureRecognizer.h"

#include "concurrency/CXTaskHost.h"
#include "foundation/CXNumeric.h"

uint64_t GesturePointerDistance(Vector2i a, Vector2i b) {
  // In 64 bits: the difference of two 32-bit coordinates may not fit 32.
  return ApproximateMagnitude(int64_t{a.m_x} - b.m_x, int64_t{a.m_y} - b.m_y);
}

CXTime (*CXGestureRecognizer::s_clock)() = &CXTime::Now;

CXGestureRecognizer::CXGestureRecognizer() : CXTask("CXGestureRecognizer") {}

CXGestureRecognizer::~CXGestureRecognizer() = default;

void CXGestureRecognizer::Attach() {
  if (GetHost() == nullptr) {
    CXTaskHost::GetCurrent()->AttachTask(this);
  }
}

void CXGestureRecognizer::Detach() {
  if (CXTaskHost* host = GetHost()) {
    host->DetachTask(this);
  }
}

void CXGestureRecognizer::Call(const std::function<void()>& callback) {
  if (callback) {
    const std::function<void()> copy = callback;
    copy();
  }
}

void CXGestureRecognizer::HandlePointerEvent(Vector2i position,
                                             const UIInputModifiers& modifiers,
                                             int32_t kind) {
  const int64_t t = modifiers.time;
  switch (kind) {
    case kMousePress:
    case kMouseDoubleClick:
      Detach();
      m_pressPosition = position;
      m_releaseTime = 0;
      m_pressTime = t;
      if (longPressCallback) {
        Attach();  // The tick notices a press held long enough.
      }
      if (kind == kMouseDoubleClick) {
        m_pressTime = 0;  // The release of a double click is no tap.
        Call(doubleTapCallback);
      }
      return;
    case kMouseCancel:
      Clear();
      Detach();
      return;
    case kMouseRelease:
      if (m_pressTime == 0) {
        Clear();
        return;
      }
      m_releaseTime = t;
      if (GesturePointerDistance(m_pressPosition, position) > kTapSlop) {
        Clear();
        return;
      }
      if (m_pressTime + kTapMilliseconds < t) {
        Clear();
        Call(longPressCallback);
        return;
      }
      if (!doubleTapCallback) {
        Clear();
        Detach();
        Call(tapCallback);
        return;
      }
      Attach();  // A second press or the tick decides.
      return;
    case kMouseHover:
      if (m_releaseTime == 0 || GesturePointerDistance(m_pressPosition, position) <= kTapSlop) {
        return;
      }
      // Moving away settles the pending tap at once.
      Clear();
      Detach();
      Call(tapCallback);
      return;
    default:
      return;
  }
}

void CXGestureRecognizer::CancelPendingTap() {
  if (m_releaseTime == 0) {
    return;
  }
  Clear();
  Detach();
}

void CXGestureRecognizer::Reset() {
  Clear();
  Detach();
}

void CXGestureRecognizer::Run() {
  const int64_t now = s_clock().GetMilliseconds();
  if (m_releaseTime != 0) {
    if (now > m_releaseTime + kTapMilliseconds) {
      Clear();
      Detach();
      Call(tapCallback);  // No second press came in time.
    }
    return;
  }
  if (m_pressTime != 0) {
    if (now > m_pressTime + kTapMilliseconds) {
      Clear();
      Detach();
      Call(longPressCallback);
    }
    return;
  }
  Detach();
}
