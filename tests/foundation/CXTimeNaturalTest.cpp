// CXTimeNaturalTest.cpp - the calendar breakdown, its texts and its clamping.
// The test environment pins TZ=UTC, so local time is UTC.
#include "foundation/CXTimeNatural.h"

#include "foundation/CXLog.h"
#include "foundation/CXTime.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_lines;
void CaptureLine(const char* line) {
  g_lines.emplace_back(line);
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

struct CalendarCase {
  const char* name;
  int64_t milliseconds;
  int32_t year, month, day, hour, minute, second, dayOfWeek, dayOfYear;
};

const CalendarCase kCalendarCases[] = {
    {"Epoch", 0, 1970, 1, 1, 0, 0, 0, 4, 0},
    {"Example", 1646489229123, 2022, 3, 5, 14, 7, 9, 6, 63},
    {"LeapDay", 1709208000000, 2024, 2, 29, 12, 0, 0, 4, 59},
    {"LastConvertible", 32503679998000, 2999, 12, 31, 23, 59, 58, 2, 364},
};

TEST(CXTimeNatural, BreaksTimeIntoLocalFields) {
  for (const CalendarCase& row : kCalendarCases) {
    SCOPED_TRACE(row.name);
    const CXTimeNatural local = CXTimeNatural::FromTime(CXTime(row.milliseconds));
    EXPECT_EQ(local.m_year, row.year);
    EXPECT_EQ(local.m_month, row.month);
    EXPECT_EQ(local.m_day, row.day);
    EXPECT_EQ(local.m_hour, row.hour);
    EXPECT_EQ(local.m_minute, row.minute);
    EXPECT_EQ(local.m_second, row.second);
    EXPECT_EQ(local.m_dayOfWeek, row.dayOfWeek);
    EXPECT_EQ(local.m_dayOfYear, row.dayOfYear);
    EXPECT_EQ(local.m_zoneOffset, 0);
    // Back to the whole second.
    EXPECT_EQ(local.ToTime().GetMilliseconds(), row.milliseconds / 1000 * 1000);
  }
}

TEST(CXTimeNatural, EmptyStateHasNoTime) {
  CXTimeNatural empty;
  EXPECT_FALSE(empty.IsSet());
  EXPECT_EQ(empty.ToTime().GetMilliseconds(), 0);
  EXPECT_TRUE(empty.m_zoneName == "GMT");
  EXPECT_TRUE(empty.GetTimeString() == "nil");
  EXPECT_TRUE(empty.GetDateString() == "nil");
  EXPECT_TRUE(empty.GetDateTimeString() == "nil");

  CXTimeNatural onlyDayOfYear;
  onlyDayOfYear.m_dayOfYear = 1;
  EXPECT_TRUE(onlyDayOfYear.IsSet());
}

TEST(CXTimeNatural, FormatsDateAndTime) {
  const struct {
    const char* name;
    int32_t year, month, day, hour, minute, second;
    const char* date;
    const char* time;
    const char* dateTime;
  } cases[] = {
      {"Example", 2022, 3, 5, 14, 7, 9, "05-MAR-2022", "14:07:09", "05-MAR-2022 14:07:09"},
      {"December", 999, 12, 1, 0, 0, 0, "01-DEC-0999", "00:00:00", "01-DEC-0999 00:00:00"},
      {"MonthTooLarge", 2022, 13, 5, 1, 2, 3, "05-err-2022", "01:02:03", "05-err-2022 01:02:03"},
      {"MonthZero", 2022, 0, 5, 1, 2, 3, "05-err-2022", "01:02:03", "05-err-2022 01:02:03"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    CXTimeNatural local;
    local.m_year = row.year;
    local.m_month = row.month;
    local.m_day = row.day;
    local.m_hour = row.hour;
    local.m_minute = row.minute;
    local.m_second = row.second;
    EXPECT_STREQ(local.GetDateString().GetData(), row.date);
    EXPECT_STREQ(local.GetTimeString().GetData(), row.time);
    EXPECT_STREQ(local.GetDateTimeString().GetData(), row.dateTime);
  }
}

// Times outside what the run-time library converts are clamped to its ends,
// with one log line per process for all such times together.
TEST(CXTimeNatural, ClampsOutOfRangeTimesAndLogsOnce) {
  SetLogSink(CaptureLine);

  // -1 ms is still second 0: in range.
  const CXTimeNatural epoch = CXTimeNatural::FromTime(CXTime(-1));
  EXPECT_EQ(epoch.m_year, 1970);
  EXPECT_TRUE(g_lines.empty());

  const CXTimeNatural beforeEpoch = CXTimeNatural::FromTime(CXTime(-1000));
  EXPECT_EQ(beforeEpoch.ToTime().GetMilliseconds(), 0);
  const CXTimeNatural year3000 = CXTimeNatural::FromTime(CXTime(32503680000000));
  EXPECT_EQ(year3000.ToTime().GetMilliseconds(), 32503679998000);
  // The clamped day starts after the time itself: 0, and no second line.
  EXPECT_EQ(CXTime::GetStartOfDay(CXTime(-5000)).GetMilliseconds(), 0);
  EXPECT_EQ(CXTime::GetStartOfDay(CXTime(40000000000000)).GetMilliseconds(), 32503593600000);

  SetLogSink(nullptr);
  ASSERT_EQ(g_lines.size(), 1u);
  EXPECT_TRUE(
      EndsWith(g_lines[0], "| CXTimeNatural> input timestamp out of range for this platform"))
      << g_lines[0];
}

// The day cache is bounded and emptied when full: days converted before and
// after that must all still come out right.
TEST(CXTimeNatural, ToTimeStaysRightAcrossDayCacheRefill) {
  constexpr int64_t kDay = 86400000;
  constexpr int64_t k2000 = 946684800000;  // 2000-01-01 00:00 UTC.
  constexpr int kDays = 4096 + 10;
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < kDays; ++i) {
      const int64_t expected = k2000 + i * kDay + 3723000;  // 01:02:03 on day i.
      CXTimeNatural local = CXTimeNatural::FromTime(CXTime(expected));
      ASSERT_EQ(local.ToTime().GetMilliseconds(), expected) << "pass " << pass << ", day " << i;
    }
  }
}

}  // namespace
