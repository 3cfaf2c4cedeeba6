// CXDeadline.h - absolute deadlines for timed waits.
//
// A deadline is a system time in FILETIME units: 100-nanosecond intervals
// since 1601-01-01 00:00 UTC, as GetSystemTimeAsFileTime gives it.
#pragma once

#include <cstdint>

inline constexpr int64_t kFileTimeUnitsPerMillisecond = 10000;

// The current system time in FILETIME units.
int64_t CXFileTimeNow();

// The deadline `milliseconds` from now (negative gives one in the past).
int64_t CXDeadlineAfterMilliseconds(int64_t milliseconds);
