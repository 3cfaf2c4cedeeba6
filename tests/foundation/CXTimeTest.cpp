// CXTimeTest.cpp - CXTime, system time points and monotonic time. The test
// environment pins TZ=UTC, so local time is UTC.
#include "foundation/CXTime.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>

namespace {

// Splits a signed 100-nanosecond count into FILETIME's two 32-bit halves, going through uint64_t
// so that the shift of the high half is done on an unsigned value.
FILETIME MakeFileTime(int64_t value) {
  FILETIME fileTime;
  fileTime.dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(value));
  fileTime.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(value) >> 32);
  return fileTime;
}

// Reverses MakeFileTime by joining the halves as an unsigned 64-bit value before casting back, so
// the pair round-trips any value the tests use.
int64_t FileTimeValue(FILETIME fileTime) {
  return static_cast<int64_t>((static_cast<uint64_t>(fileTime.dwHighDateTime) << 32) |
                              fileTime.dwLowDateTime);
}

// FILETIME counts 100-nanosecond ticks, 10000 per millisecond, so 116444736001239999 ticks are 123
// ms past the epoch with 9999 ticks dropped; the reverse conversion can give only whole
// milliseconds, hence the expected fileTime / 10000 * 10000.
TEST(CXTime, ConvertsFromAndToFileTime) {
  const struct {
    const char* name;
    int64_t fileTime;
    int64_t milliseconds;
  } cases[] = {
      {"Epoch", 116444736000000000, 0},
      {"EpochPlus123", 116444736001230000, 123},
      {"TruncatesBelowMillisecond", 116444736001239999, 123},
      {"Year1601", 0, -11644473600000},
      {"Example", 116444736000000000 + 1646489229123 * 10000, 1646489229123},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(CXTime::FromFileTime(MakeFileTime(row.fileTime)).GetMilliseconds(), row.milliseconds);
    EXPECT_EQ(FileTimeValue(CXTime::ToFileTime(CXTime(row.milliseconds))),
              row.fileTime / 10000 * 10000);
  }
}

TEST(CXTime, NowFollowsTheSystemClock) {
  FILETIME before;
  FILETIME after;
  ::GetSystemTimeAsFileTime(&before);
  CXTime now;
  // Read between two system clock samples, so the converted values must bracket it.
  now.SetToNow();
  ::GetSystemTimeAsFileTime(&after);
  EXPECT_GE(now, CXTime::FromFileTime(before));
  EXPECT_LE(now, CXTime::FromFileTime(after));

  // CXSystemTime values compare here against tick counts: 1500 ms ahead is expected at 15000000
  // ticks past a Now() taken just before or just after.
  const int64_t systemBefore = CXSystemTime::Now();
  const int64_t deadline = CXSystemTime::AfterMilliseconds(1500);
  const int64_t systemAfter = CXSystemTime::Now();
  EXPECT_GE(deadline, systemBefore + 15000000);
  EXPECT_LE(deadline, systemAfter + 15000000);
}

// Conversions truncate toward zero: 19999 ticks is 1.9999 ms and gives 1, and -19999 gives -1
// rather than -2; equal times are not before, not after, and count as not before.
TEST(CXSystemTime, ConvertsMillisecondsTruncatingTowardZero) {
  EXPECT_EQ(CXSystemTime::FromMilliseconds(-3), -30000);
  EXPECT_EQ(CXSystemTime::ToMilliseconds(19999), 1);
  EXPECT_EQ(CXSystemTime::ToMilliseconds(-19999), -1);
  EXPECT_TRUE(CXSystemTime::IsNotBefore(5, 5));
  EXPECT_FALSE(CXSystemTime::IsBefore(5, 5));
  EXPECT_FALSE(CXSystemTime::IsAfter(5, 5));
}

// All readings come from the same monotonic clock, so each later reading bounds the earlier ones
// in the same unit.
TEST(CXTime, MonotonicUnitsAgree) {
  const uint64_t millisecondsBefore = CXTime::GetMonotonicTime(1000);
  uint64_t nanoseconds = 0;
  const uint64_t returned = CXTime::GetMonotonicNanoseconds(&nanoseconds);
  ::Sleep(30);
  uint32_t milliseconds32 = 0;
  CXTime::GetMonotonicMilliseconds32(&milliseconds32);
  double seconds = 0;
  CXTime::GetMonotonicSeconds(&seconds);
  const uint64_t millisecondsAfter = CXTime::GetMonotonicTime(1000);

  EXPECT_EQ(returned, nanoseconds);
  // Halving the frequency costs precision below the millisecond, never more.
  EXPECT_GE(nanoseconds / 1000000 + 1, millisecondsBefore);
  EXPECT_LE(nanoseconds / 1000000, millisecondsBefore + 1);
  // Sleep(30) lies between the first reading and this one, and 25 ms leaves slack for timer
  // rounding.
  EXPECT_GE(milliseconds32, millisecondsBefore + 25);
  EXPECT_LE(milliseconds32, millisecondsAfter);
  // The seconds reading is taken after milliseconds32, and the added 1 ms covers rounding of the
  // double.
  EXPECT_GE(seconds * 1000 + 1, static_cast<double>(milliseconds32));
}

// With TZ=UTC, local midnight is the time rounded down to a multiple of 86400000 ms: 1646489229123
// is 50829123 ms into the day that starts at 1646438400000, and 1646524799999 is that start plus
// 86399999.
TEST(CXTime, StartOfDayIsLocalMidnight) {
  const struct {
    const char* name;
    int64_t milliseconds;
    int64_t start;
  } cases[] = {
      {"Example", 1646489229123, 1646438400000},
      {"Midnight", 1646438400000, 1646438400000},
      {"LastMillisecond", 1646524799999, 1646438400000},
      {"Epoch", 0, 0},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(CXTime::GetStartOfDay(CXTime(row.milliseconds)).GetMilliseconds(), row.start);
  }
}

}  // namespace
