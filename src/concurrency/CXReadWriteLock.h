// CXReadWriteLock.h - a recursive reader/writer lock that prefers waiting writers.
//
// A thread that already reads is never held up by a waiting writer; there is no
// upgrade from reading to writing. Threads: any thread; each Unlock on the thread
// that holds, naming the mode of the hold it ends.
#pragma once

#include "concurrency/CXThreadCountMap.h"
#include "foundation/CXEvent.h"
#include "foundation/CXMutex.h"

#include <windows.h>

#include <cstddef>
#include <cstdint>

// Modes: kWrite is exclusive; every other value is shared. kRead holds are
// counted apart: while one exists, kSharedBesideReaders is admitted even past
// waiting or holding writers. A thread that reads must end its reads before it
// asks to write, or it waits for itself.
class CXReadWriteLock {
 public:
  static constexpr int32_t kShared = 1;
  static constexpr int32_t kSharedBesideReaders = 2;
  static constexpr int32_t kRead = 3;
  static constexpr int32_t kWrite = 4;

  // Counters for diagnostics and tests, read under the state lock.
  struct Counts {
    int32_t readers;         // Shared holds of all threads, every level.
    int32_t readHolds;       // The kRead ones among them.
    int32_t writers;         // Exclusive requests waiting or holding, every level.
    int32_t writerDepth;     // Levels of the exclusive holder.
    uint32_t inlineThreads;  // Reading threads kept inline.
    size_t overflowThreads;  // Reading threads in the overflow map.
  };

  CXReadWriteLock();
  ~CXReadWriteLock();

  CXReadWriteLock(const CXReadWriteLock&) = delete;
  CXReadWriteLock& operator=(const CXReadWriteLock&) = delete;

  // Blocks: kWrite until no other thread reads or writes; shared modes while
  // writers wait or hold, unless the calling thread reads or writes already.
  void Lock(int32_t mode);
  // A shared hold in any mode other than kWrite (which counts as kShared here).
  // Blocks: as Lock.
  void LockShared(int32_t mode);
  void Unlock(int32_t mode);

  Counts GetCounts();

 private:
  void LockExclusive();
  // Both under m_stateLock.
  static void SetGate(CXEvent& gate, bool& isSet);
  static void ResetGate(CXEvent& gate, bool& isSet);

  CXEvent m_writerGate;  // Set when the last reader leaves while writers wait.
  CXEvent m_readerGate;  // Set when the last writer leaves.
  CRITICAL_SECTION m_stateLock;
  int32_t m_readerCount = 0;  // Guarded by m_stateLock, as are all fields below.
  int32_t m_readHoldCount = 0;
  int32_t m_writerCount = 0;
  int32_t m_writerDepth = 0;
  // Held for the whole exclusive hold, and while the next writer waits for the
  // readers to drain; serialises writers.
  CXRecursiveMutex m_writersLock;
  int64_t m_writerThreadId = -1;
  CXThreadCountMap m_readCounts;
  // The gates' states: gates change only under m_stateLock, so these are exact.
  // Each change is a kernel call, slow under load, so it is made only when the
  // state really changes.
  bool m_writerGateSet = false;
  bool m_readerGateSet = false;
};
