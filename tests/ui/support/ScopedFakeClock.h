// ScopedFakeClock.h - a fake CXTime clock put into a class's clock slot for the life of a
// test; the test sets or advances the time by hand.
#pragma once

#include "foundation/CXTime.h"

#include <cstdint>

class ScopedFakeClock {
 public:
  using Clock = CXTime (*)();

  // slot: the class's clock, reached through its TestApi; the real one comes back at the end.
  ScopedFakeClock(Clock& slot, int64_t start) : m_slot(slot), m_previous(slot) {
    Now() = start;
    slot = &Read;
  }
  ~ScopedFakeClock() { m_slot = m_previous; }
  ScopedFakeClock(const ScopedFakeClock&) = delete;
  ScopedFakeClock& operator=(const ScopedFakeClock&) = delete;

  void Set(int64_t milliseconds) { Now() = milliseconds; }
  void Advance(int64_t milliseconds) { Now() += milliseconds; }

 private:
  static int64_t& Now() {
    static int64_t now = 0;
    return now;
  }
  static CXTime Read() { return CXTime(Now()); }

  Clock& m_slot;
  Clock m_previous;
};
