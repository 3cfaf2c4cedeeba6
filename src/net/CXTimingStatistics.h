// CXTimingStatistics.h - per-key counts and durations of timed sections, and their trace.
//
// One process-wide instance, on from static initialisation to exit; timings arriving while
// it is off are ignored. Threads: any; one lock guards the map and the trace.
#pragma once

#include "foundation/CXMutex.h"
#include "foundation/CXString.h"

#include <cstdint>
#include <map>
#include <vector>

// Nanoseconds of the monotonic clock, except the sum of squares.
struct CXTimingStatistic {
  uint64_t count = 0;
  uint64_t longest = 0;
  uint64_t shortest = 0;
  uint64_t total = 0;
  uint64_t sumOfSquares = 0;  // Of each duration in whole milliseconds.
  uint64_t firstStart = 0;
  uint64_t lastEnd = 0;
};

struct CXTimingTraceEvent {
  uint64_t start = 0;
  uint64_t duration = 0;
  int32_t key = 0;
  int32_t reserved = -1;
  int32_t kind = 0;
  int64_t thread = -1;
  CXString threadName;
};

class CXTimingStatistics {
 public:
  // Kinds that only appear in the trace.
  static constexpr int32_t kTraceOnlyKindA = 2;
  static constexpr int32_t kTraceOnlyKindB = 3;

  CXTimingStatistics();
  ~CXTimingStatistics();  // Switches off before the data goes.
  CXTimingStatistics(const CXTimingStatistics&) = delete;
  CXTimingStatistics& operator=(const CXTimingStatistics&) = delete;

  static CXTimingStatistics& Get();

  void RecordTiming(int32_t key, uint64_t durationNanoseconds, int32_t kind);

  void SetTracing(bool enabled);
  // Copies, taken under the lock.
  CXTimingStatistic GetStatistic(int32_t key);
  std::vector<CXTimingTraceEvent> GetTrace();

 private:
  bool m_enabled = false;
  bool m_tracing = false;
  CXMutex m_lock;
  std::map<int32_t, CXTimingStatistic> m_statistics;  // Guarded by m_lock.
  std::vector<CXTimingTraceEvent> m_trace;            // Guarded by m_lock.
};

// A running timing, recorded when its last End comes. Threads: any; its lock guards the
// nesting.
class CXTimedSection {
 public:
  CXTimedSection(CXString name, int32_t key, int32_t kind);
  // Ends the section as often as it is still nested.
  ~CXTimedSection();
  CXTimedSection(const CXTimedSection&) = delete;
  CXTimedSection& operator=(const CXTimedSection&) = delete;

  // Opens one more level; End closes one.
  void Begin();
  void End();

 private:
  CXString m_name;
  int32_t m_key;
  int32_t m_kind;
  uint64_t m_start;
  int32_t m_nesting = 1;  // Guarded by m_lock.
  CXMutex m_lock;
};
