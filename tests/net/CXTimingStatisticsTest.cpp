/*
 * Checks CXTimingStatistics, reached through Get, and CXTimedSection. Each case uses its own key
 * so its counts stand apart from the others. Per key the statistics keep a count, the shortest and
 * longest times, the total, the squares of whole milliseconds and the first start and last end.
 * While tracing is on they also keep a list of events.
 */
#include "net/CXTimingStatistics.h"

#include "foundation/CXThreadLocal.h"

#include <gtest/gtest.h>

namespace {

// Durations are in nanoseconds.
constexpr uint64_t kMillisecond = 1000000;

TEST(CXTimingStatistics, KeepsCountsExtremesAndSquares) {
  CXTimingStatistics& statistics = CXTimingStatistics::Get();
  statistics.RecordTiming(101, 5 * kMillisecond, 0);
  statistics.RecordTiming(101, 2 * kMillisecond + 999, 0);
  statistics.RecordTiming(101, 9 * kMillisecond, 0);
  const CXTimingStatistic statistic = statistics.GetStatistic(101);
  EXPECT_EQ(statistic.count, 3u);
  EXPECT_EQ(statistic.shortest, 2 * kMillisecond + 999);
  EXPECT_EQ(statistic.longest, 9 * kMillisecond);
  EXPECT_EQ(statistic.total, 16 * kMillisecond + 999);
  // The second timing, 2 ms plus 999 ns, counts as 2 whole milliseconds, so 25 + 4 + 81 = 110.
  EXPECT_EQ(statistic.sumOfSquares, 25u + 4u + 81u);  // Whole milliseconds, squared.
  EXPECT_LE(statistic.firstStart, statistic.lastEnd);
}

TEST(CXTimingStatistics, TraceOnlyKindsChangeNoStatistic) {
  CXTimingStatistics& statistics = CXTimingStatistics::Get();
  statistics.SetTracing(true);
  // A trace-only kind goes into the trace but not into the key's count, so only the second timing
  // is counted while both are traced.
  statistics.RecordTiming(202, kMillisecond, CXTimingStatistics::kTraceOnlyKindA);
  statistics.RecordTiming(202, kMillisecond, 0);
  statistics.SetTracing(false);
  EXPECT_EQ(statistics.GetStatistic(202).count, 1u);
  const std::vector<CXTimingTraceEvent> trace = statistics.GetTrace();
  ASSERT_EQ(trace.size(), 2u);
  EXPECT_EQ(trace[0].kind, CXTimingStatistics::kTraceOnlyKindA);
  EXPECT_EQ(trace[0].key, 202);
  EXPECT_EQ(trace[0].reserved, -1);
  EXPECT_EQ(trace[0].duration, kMillisecond);
  EXPECT_EQ(trace[0].thread, CXCurrentThreadId());
}

TEST(CXTimedSection, RecordsWhenOutermostLevelEnds) {
  {
    // The constructor opens one level and Begin a second, so the first End leaves one open and
    // records nothing, and the second End records the timing.
    CXTimedSection section("section", 303, 0);
    section.Begin();
    section.End();
    EXPECT_EQ(CXTimingStatistics::Get().GetStatistic(303).count, 0u);
    section.End();
    EXPECT_EQ(CXTimingStatistics::Get().GetStatistic(303).count, 1u);
  }
  {
    CXTimedSection nested("nested", 304, 0);
    nested.Begin();
  }  // Ends every open level: one timing.
  EXPECT_EQ(CXTimingStatistics::Get().GetStatistic(304).count, 1u);
}

}  // namespace
