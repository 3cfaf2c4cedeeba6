// CXGestureRecognizer.h - turns a control's pointer events into tap, double-tap and
// long-press callbacks.
//
// A task of the calling thread's host while it waits for a second press or for a press to
// last long enough; detached otherwise. Threads: the GUI thread (events and ticks).
#pragma once

#include "ui/UICustomControlBase.h"
#include "datanodes/Vector2i.h"
#include "concurrency/CXTask.h"
#include "foundation/CXTime.h"

#include <cstdint>
#include <functional>

// An integer approximation of the Euclidean distance between two points (within a few per
// cent), the measure by which a release or a move is "near" the press.
uint64_t GesturePointerDistance(Vector2i a, Vector2i b);

class CXGestureRecognizer final : public CXTask {
 public:
  // A press lasting longer than this is a long press; a release waits this long for a second
  // press before it counts as a tap.
  static constexpr int64_t kTapMilliseconds = 500;
  // A release further than this from the press is no gesture.
  static constexpr uint64_t kTapSlop = 8;

  CXGestureRecognizer();
  ~CXGestureRecognizer() override;

  // Kinds: press, double click, release, cancel and hover move (UICustomControlBase.h); the
  // others are ignored. The modifiers' time is the event's time. Callbacks run last, so one
  // may destroy the recognizer.
  void HandlePointerEvent(Vector2i position, const UIInputModifiers& modifiers, int32_t kind);
  // Drops a tap that waits for a second press; nothing otherwise.
  void CancelPendingTap();
  // Forgets any pending press or release and stops ticking.
  void Reset();

  // Settles a tap or long press that has waited long enough (one pass of the message loop).
  void Run() override;

  // Assigned by the owner; each may be empty.
  std::function<void()> tapCallback;
  std::function<void()> doubleTapCallback;
  std::function<void()> longPressCallback;

 private:
  friend class CXGestureRecognizerTestApi;  // Replaces the clock the tick reads.

  void Clear() {
    m_pressTime = 0;
    m_releaseTime = 0;
  }
  void Attach();
  void Detach();
  // Calls a copy of the callback, so that the call survives the recognizer's destruction.
  static void Call(const std::function<void()>& callback);

  static CXTime (*s_clock)();

  Vector2i m_pressPosition = Vector2i(0, 0);
  int64_t m_pressTime = 0;    // CXTime milliseconds of the pending press; 0: none.
  int64_t m_releaseTime = 0;  // CXTime milliseconds of the pending release; 0: none.
};
