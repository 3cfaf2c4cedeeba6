// CXDeadline.cpp - absolute deadlines for timed waits.
#include "foundation/CXDeadline.h"

#include <windows.h>

int64_t CXFileTimeNow() {
  FILETIME now;
  ::GetSystemTimeAsFileTime(&now);
  // Joins the high and low 32-bit halves into one 64-bit count of 100-nanosecond units.
  return static_cast<int64_t>((static_cast<uint64_t>(now.dwHighDateTime) << 32) |
                              now.dwLowDateTime);
}

int64_t CXDeadlineAfterMilliseconds(int64_t milliseconds) {
  // For example, 1500 ms adds 15,000,000 units.
  return CXFileTimeNow() + milliseconds * kFileTimeUnitsPerMillisecond;
}
