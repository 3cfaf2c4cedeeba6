// CXCondition.h - a critical section with a condition variable, waitable as a
// generic event that is set since a serial once signalled after it.
//
// Threads: any thread. Signal, Broadcast, Wait and WaitUntil are called with
// the condition's lock held.
#pragma once

#include "foundation/CXGenericEvent.h"

#include <windows.h>

#include <atomic>
#include <cstdint>

class CXCondition : public CXGenericEvent {
 public:
  CXCondition();
  ~CXCondition() override;

  // Never set: a condition is only ever "set since" a serial.
  bool IsSet() override;
  // Whether the last Signal or Broadcast came at or after `serial`.
  bool IsSetSince(int64_t serial) override;
  // Blocks: while another thread holds the lock.
  void Lock() override;
  void Unlock() override;

  void Signal();     // Wakes one waiter.
  void Broadcast();  // Wakes every waiter.

  // Blocks: until signalled (or woken spuriously); callers loop on their predicate.
  void Wait();
  // True when woken, false on time-out. `deadline` is absolute, in FILETIME
  // units (foundation/CXDeadline.h); a past deadline returns at once.
  // Blocks: at most 10 s per call, even when the deadline is further away;
  // callers re-check their predicate and call again.
  bool WaitUntil(int64_t deadline);

 private:
  // Serial of the last Signal or Broadcast, 0 before. Written under the lock,
  // read without it by tests through references.
  std::atomic<int64_t> m_serial{0};
  CRITICAL_SECTION m_section;
  CONDITION_VARIABLE m_condition;
};
