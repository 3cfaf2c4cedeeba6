// CXTime.cpp - wall-clock milliseconds, monotonic time and system time points.
// GetStartOfDay lives in CXTimeNatural.cpp, beside the calendar conversion it
// uses and the out-of-range flag the two share.
#include "foundation/CXTime.h"

namespace {

int64_t FileTimeToInt64(FILETIME fileTime) {
  return static_cast<int64_t>((static_cast<uint64_t>(fileTime.dwHighDateTime) << 32) |
                              fileTime.dwLowDateTime);
}

struct MonotonicBase {
  uint64_t frequency;  // Counts per second.
  uint64_t start;      // The counter at the first monotonic call.
};

const MonotonicBase& GetMonotonicBase() {
  // Thread-safe one-time initialisation of a local static.
  static const MonotonicBase base = [] {
    LARGE_INTEGER frequency;
    LARGE_INTEGER start;
    ::QueryPerformanceFrequency(&frequency);
    ::QueryPerformanceCounter(&start);
    return MonotonicBase{static_cast<uint64_t>(frequency.QuadPart),
                         static_cast<uint64_t>(start.QuadPart)};
  }();
  return base;
}

}  // namespace

CXTime CXTime::Now() {
  return FromSystemTime(CXSystemTime::Now());
}

FILETIME CXTime::ToFileTime(CXTime t) {
  const uint64_t value = static_cast<uint64_t>((t.m_milliseconds + kEpochOffsetMilliseconds) *
                                               CXSystemTime::kUnitsPerMillisecond);
  FILETIME fileTime;
  fileTime.dwLowDateTime = static_cast<DWORD>(value);
  fileTime.dwHighDateTime = static_cast<DWORD>(value >> 32);
  return fileTime;
}

CXTime CXTime::FromFileTime(FILETIME fileTime) {
  return FromSystemTime(FileTimeToInt64(fileTime));
}

CXTime CXTime::FromSystemTime(int64_t systemTime) {
  return CXTime(systemTime / CXSystemTime::kUnitsPerMillisecond - kEpochOffsetMilliseconds);
}

uint64_t CXTime::GetMonotonicTime(uint64_t unitsPerSecond) {
  const MonotonicBase& base = GetMonotonicBase();
  uint64_t frequency = base.frequency;
  // Halving both keeps units × elapsed counts inside 64 bits for long runs;
  // below the millisecond the result loses precision instead.
  while (unitsPerSecond > 1000 && frequency > 1000) {
    unitsPerSecond >>= 1;
    frequency >>= 1;
  }
  LARGE_INTEGER counter;
  ::QueryPerformanceCounter(&counter);
  return unitsPerSecond * (static_cast<uint64_t>(counter.QuadPart) - base.start) / frequency;
}

uint64_t CXTime::GetMonotonicNanoseconds(uint64_t* out) {
  const uint64_t value = GetMonotonicTime(1000000000);
  if (out != nullptr) {
    *out = value;
  }
  return value;
}

uint32_t CXTime::GetMonotonicMilliseconds32(uint32_t* out) {
  const uint32_t value = static_cast<uint32_t>(GetMonotonicTime(1000));
  if (out != nullptr) {
    *out = value;
  }
  return value;
}

double CXTime::GetMonotonicSeconds(double* out) {
  const double value = static_cast<double>(GetMonotonicTime(1000)) * 0.001;
  if (out != nullptr) {
    *out = value;
  }
  return value;
}
