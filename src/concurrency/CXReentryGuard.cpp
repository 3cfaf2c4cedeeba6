// CXReentryGuard.cpp - per-thread re-entry detection.
#include "concurrency/CXReentryGuard.h"

#include "foundation/CXCriticalSection.h"
#include "foundation/CXThreadLocal.h"

CXReentryGuard::CXReentryGuard() {
  CXInitialiseCriticalSection(&m_section);
}

CXReentryGuard::~CXReentryGuard() {
  ::DeleteCriticalSection(&m_section);
}

bool CXReentryGuard::Enter() {
  CXScopedLock locker(&m_section);
  // The post-increment tests the count from before this entry, so only an entry made while the
  // count is 0 answers true.
  return m_counts.FindOrInsert(CXCurrentThreadId())++ == 0;
}

void CXReentryGuard::Leave() {
  const int64_t self = CXCurrentThreadId();
  CXScopedLock locker(&m_section);
  int32_t* count = m_counts.Find(self);
  // A Leave with no matching Enter on this thread changes nothing.
  if (count == nullptr) {
    return;
  }
  // The last Leave erases the thread's count rather than keeping a zero, so the next Enter counts
  // from 0 again.
  if (*count <= 1) {
    m_counts.Erase(self);
  } else {
    --*count;
  }
}
