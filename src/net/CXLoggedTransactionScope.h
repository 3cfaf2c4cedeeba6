// CXLoggedTransactionScope.h - timed scopes around work, and the watchdog pass over them.
//
// Without a watchdog object a scope only stamps its record; with one, records go into a
// process-wide registry, a thread's scopes stack, and transactions open over 20 s are
// reported to "watchdog.txt". Threads: a scope lives on one thread; the pass runs on any.
#pragma once

#include "foundation/CXString.h"

#include <cstdint>

class CXGenericEventSource;

struct CXLoggedTransactionRecord {
  int64_t start = 0;       // Ms since 1970.
  int64_t end = 0;         // Ms since 1970; 0 while open.
  int64_t nestedTime = 0;  // Ms spent in closed periods of inner scopes.
  uint64_t sequence = 0;   // Process-wide order of opening, from 0.
  int64_t thread = -1;
  CXString name;
  int32_t nesting = 0;      // Inner scopes now open.
  int64_t nestedStart = 0;  // Start of the current period of inner scopes; 0 when none.
};

class CXLoggedTransactionScope {
 public:
  static constexpr int64_t kExcessiveMilliseconds = 20000;
  static constexpr int64_t kRetentionMilliseconds = 300000;  // Ended records kept for reports.

  explicit CXLoggedTransactionScope(const CXString& name);
  ~CXLoggedTransactionScope();
  CXLoggedTransactionScope(const CXLoggedTransactionScope&) = delete;
  CXLoggedTransactionScope& operator=(const CXLoggedTransactionScope&) = delete;

  // The record stays readable until the scope ends (or, registered, until the watchdog
  // drops it).
  const CXLoggedTransactionRecord& GetRecord() const { return *m_record; }
  bool IsRegistered() const { return m_registered; }

  // Installs the watchdog object (null removes it): later scopes register. Its event type
  // 0 ends the wait that follows each written report. The object outlives its
  // installation.
  static void SetWatchdog(CXGenericEventSource* watchdog);
  // One watchdog pass: drops old records and, when a transaction has been open for more
  // than 20 s, appends a report of every transaction overlapping it to "watchdog.txt" in
  // the current folder. A file that does not open keeps the report for the next pass.
  // Blocks: up to 30 s after a written report, for the watchdog's event type 0.
  static void PerformRegularWatchdogCheck();
  // The records the registry holds now.
  static int64_t GetRegisteredCount();
  // Replaces the wall clock (ms since 1970) of scopes and passes; null restores it.
  static void SetClock(int64_t (*now)());

  static void StartNestedTimer(CXLoggedTransactionRecord& record);
  static void StopNestedTimer(CXLoggedTransactionScope& scope);
  // The nested time of a record as at `time` (ms), an open inner period included.
  static int64_t GetNestedTime(const CXLoggedTransactionRecord& record, int64_t time);

 private:
  CXLoggedTransactionRecord* m_record;  // Owned until the end, then by the registry if any.
  bool m_registered = false;
};
