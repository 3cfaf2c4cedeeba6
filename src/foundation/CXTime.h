// CXTime.h - wall-clock milliseconds, monotonic time and system time points.
//
// CXTime counts milliseconds since 1970-01-01 00:00 UTC; a system time point
// counts 100-ns intervals since 1601-01-01 00:00 UTC (the deadlines of timed
// waits). Threads: everything here may be called from any thread.
#pragma once

#include "foundation/CXDeadline.h"

#include <windows.h>

#include <compare>
#include <cstdint>

class CXTime {
 public:
  // Milliseconds from 1601-01-01 to 1970-01-01.
  static constexpr int64_t kEpochOffsetMilliseconds = 11644473600000;

  constexpr CXTime() = default;
  constexpr explicit CXTime(int64_t milliseconds) : m_milliseconds(milliseconds) {}

  constexpr int64_t GetMilliseconds() const { return m_milliseconds; }
  constexpr auto operator<=>(const CXTime&) const = default;

  static CXTime Now();
  void SetToNow() { *this = Now(); }

  // 00:00:00 local time on t's local day; 0 (and one log line per process)
  // when t lies outside the years the platform can convert.
  static CXTime GetStartOfDay(CXTime t);

  static FILETIME ToFileTime(CXTime t);
  // Truncates the sub-millisecond part toward zero.
  static CXTime FromFileTime(FILETIME fileTime);
  static CXTime FromSystemTime(int64_t systemTime);

  // Elapsed time since the first monotonic call of the process, in
  // `unitsPerSecond` units. Above 1,000 units per second the precision is
  // traded for range, so nanoseconds stay exact only to the counter's halved
  // frequency.
  static uint64_t GetMonotonicTime(uint64_t unitsPerSecond);
  static uint64_t GetMonotonicNanoseconds(uint64_t* out = nullptr);
  static uint32_t GetMonotonicMilliseconds32(uint32_t* out = nullptr);  // Wraps after 49 days.
  static double GetMonotonicSeconds(double* out = nullptr);

 private:
  int64_t m_milliseconds = 0;
};

// Arithmetic on system time points (100-ns units since 1601-01-01 UTC), the same
// values as the deadlines of CXDeadline.h.
class CXSystemTime {
 public:
  static constexpr int64_t kUnitsPerMillisecond = kFileTimeUnitsPerMillisecond;

  static int64_t Now() { return CXFileTimeNow(); }
  // The deadline `milliseconds` ahead of now.
  static int64_t AfterMilliseconds(int64_t milliseconds) {
    return CXDeadlineAfterMilliseconds(milliseconds);
  }
  static constexpr int64_t FromMilliseconds(int64_t milliseconds) {
    return milliseconds * kUnitsPerMillisecond;
  }
  static constexpr int64_t ToMilliseconds(int64_t ticks) { return ticks / kUnitsPerMillisecond; }
  static constexpr int64_t Add(int64_t a, int64_t b) { return a + b; }
  static constexpr int64_t Subtract(int64_t a, int64_t b) { return a - b; }
  static constexpr bool IsBefore(int64_t a, int64_t b) { return a < b; }
  static constexpr bool IsAfter(int64_t a, int64_t b) { return a > b; }
  static constexpr bool IsNotBefore(int64_t a, int64_t b) { return a >= b; }
  static constexpr int64_t Zero() { return 0; }
};
