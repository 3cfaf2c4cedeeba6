// CXTimingStatistics.cpp - timing statistics and timed sections.
#include "net/CXTimingStatistics.h"

#include "concurrency/CXThread.h"
#include "foundation/CXThreadLocal.h"
#include "foundation/CXTime.h"

#include <algorithm>

namespace {

constexpr uint64_t kNanosecondsPerSecond = 1000000000;
constexpr uint64_t kNanosecondsPerMillisecond = 1000000;

uint64_t NowNanoseconds() {
  return CXTime::GetMonotonicTime(kNanosecondsPerSecond);
}

// Made by static initialisation, so it is on before any section can run.
CXTimingStatistics g_statistics;

}  // namespace

CXTimingStatistics::CXTimingStatistics() : m_enabled(true) {}

// Switching off under the lock means a RecordTiming that takes the lock afterwards returns before
// it touches the cleared map and trace.
CXTimingStatistics::~CXTimingStatistics() {
  CXMutexLocker hold(&m_lock);
  m_enabled = false;
  m_trace.clear();
  m_statistics.clear();
}

CXTimingStatistics& CXTimingStatistics::Get() {
  return g_statistics;
}

// The start is found by going back from now. For example, now = 5,000,000 and duration = 2,000,000
// give start = 3,000,000; a duration longer than now gives a start of 0.
void CXTimingStatistics::RecordTiming(int32_t key, uint64_t durationNanoseconds, int32_t kind) {
  const uint64_t now = NowNanoseconds();
  // The monotonic clock starts near 0 with the process.
  const uint64_t start = now > durationNanoseconds ? now - durationNanoseconds : 0;
  CXString threadName;
  const int64_t thread = CXCurrentThreadId();
  bool tracing = false;
  {
    CXMutexLocker hold(&m_lock);
    if (!m_enabled) {
      return;
    }
    tracing = m_tracing;
  }
  if (tracing) {
    threadName = CXThread::GetThreadName(thread);  // Fetched before the lock is taken.
  }
  CXMutexLocker hold(&m_lock);
  if (!m_enabled) {
    return;
  }
  if (kind != kTraceOnlyKindA && kind != kTraceOnlyKindB) {
    CXTimingStatistic& statistic = m_statistics[key];
    // The first sample sets shortest; otherwise the default of 0 would win every later std::min.
    if (statistic.count == 0) {
      statistic.firstStart = start;
      statistic.shortest = durationNanoseconds;
    }
    statistic.lastEnd = now;
    ++statistic.count;
    statistic.longest = std::max(statistic.longest, durationNanoseconds);
    statistic.shortest = std::min(statistic.shortest, durationNanoseconds);
    statistic.total += durationNanoseconds;
    // Whole milliseconds are taken before squaring. For example, 2,500,000 ns becomes 2 ms and
    // adds 4; any sample under 1 ms adds 0.
    const uint64_t milliseconds = durationNanoseconds / kNanosecondsPerMillisecond;
    statistic.sumOfSquares += milliseconds * milliseconds;
  }
  if (m_tracing) {
    m_trace.push_back({start, durationNanoseconds, key, -1, kind, thread, threadName});
  }
}

void CXTimingStatistics::SetTracing(bool enabled) {
  CXMutexLocker hold(&m_lock);
  m_tracing = enabled;
}

CXTimingStatistic CXTimingStatistics::GetStatistic(int32_t key) {
  CXMutexLocker hold(&m_lock);
  const auto found = m_statistics.find(key);
  // An unknown key gives a zeroed statistic and adds nothing to the map.
  return found != m_statistics.end() ? found->second : CXTimingStatistic();
}

std::vector<CXTimingTraceEvent> CXTimingStatistics::GetTrace() {
  CXMutexLocker hold(&m_lock);
  return m_trace;
}

// The start is taken at construction and the nesting begins at 1, so construction opens the first
// level.
CXTimedSection::CXTimedSection(CXString name, int32_t key, int32_t kind)
    : m_name(std::move(name)), m_key(key), m_kind(kind), m_start(NowNanoseconds()) {}

CXTimedSection::~CXTimedSection() {
  for (;;) {
    {
      CXMutexLocker hold(&m_lock);
      // The lock is released before End, which takes the same lock.
      if (m_nesting <= 0) {
        return;
      }
    }
    End();
  }
}

void CXTimedSection::Begin() {
  CXMutexLocker hold(&m_lock);
  ++m_nesting;
}

void CXTimedSection::End() {
  uint64_t duration = 0;
  {
    CXMutexLocker hold(&m_lock);
    // Only the End that brings the nesting to 0 records; later calls do nothing. For example,
    // after one Begin the nesting is 2: the first End leaves 1, and the second records the time
    // since construction.
    if (m_nesting <= 0 || --m_nesting != 0) {
      return;
    }
    duration = NowNanoseconds() - m_start;
  }
  // Recorded after the section's lock is released, so the statistics lock is never taken while
  // this lock is held.
  CXTimingStatistics::Get().RecordTiming(m_key, duration, m_kind);
}
