// CXReadWriteLock.cpp - a recursive reader/writer lock.
#include "concurrency/CXReadWriteLock.h"

#include "foundation/CXCriticalSection.h"
#include "foundation/CXThreadLocal.h"

CXReadWriteLock::CXReadWriteLock() {
  CXInitialiseCriticalSection(&m_stateLock);
}

CXReadWriteLock::~CXReadWriteLock() {
  // A thread still inside Unlock leaves the section before it is deleted.
  ::EnterCriticalSection(&m_stateLock);
  ::LeaveCriticalSection(&m_stateLock);
  ::DeleteCriticalSection(&m_stateLock);
}

void CXReadWriteLock::Lock(int32_t mode) {
  if (mode == kWrite) {
    LockExclusive();
    return;
  }
  LockShared(mode);
}

void CXReadWriteLock::LockShared(int32_t mode) {
  const int64_t self = CXCurrentThreadId();
  CXScopedLock locker(&m_stateLock);
  for (;;) {
    // A thread that already reads or writes is never held up by a waiting
    // writer: its nested reads could not otherwise finish.
    const bool granted = m_writerCount == 0 ||
                         (mode == kSharedBesideReaders && m_readHoldCount > 0) ||
                         m_writerThreadId == self || m_readCounts.Find(self) != nullptr;
    if (granted) {
      ++m_readerCount;
      if (mode == kRead) {
        ++m_readHoldCount;
      }
      ++m_readCounts.FindOrInsert(self);
      return;
    }
    m_readerGate.Reset();
    ::LeaveCriticalSection(&m_stateLock);
    m_readerGate.Wait();
    ::EnterCriticalSection(&m_stateLock);
  }
}

void CXReadWriteLock::LockExclusive() {
  const int64_t self = CXCurrentThreadId();
  bool nested = false;
  {
    CXScopedLock locker(&m_stateLock);
    ++m_writerCount;
    if (m_writerThreadId == self) {
      ++m_writerDepth;
      nested = true;
    } else if (m_readerCount > 0) {
      m_writerGate.Reset();  // The last reader to leave sets it.
    } else {
      m_writerGate.Set();
    }
  }
  if (nested) {
    m_writersLock.Lock();  // One more level of the hold.
    return;
  }
  m_writerGate.Wait();
  m_writersLock.Lock();  // Waits for a writer that passed the gate first.
  CXScopedLock locker(&m_stateLock);
  ++m_writerDepth;
  m_writerThreadId = self;
}

void CXReadWriteLock::Unlock(int32_t mode) {
  CXScopedLock locker(&m_stateLock);
  if (mode == kWrite) {
    if (m_writerDepth == 1) {
      m_writerThreadId = -1;
    }
    m_writersLock.Unlock();
    --m_writerDepth;
    if (m_writerCount-- == 1) {
      m_readerGate.Set();
    }
    return;
  }
  --m_readerCount;
  if (mode == kRead) {
    --m_readHoldCount;
  }
  const int64_t self = CXCurrentThreadId();
  if (int32_t* count = m_readCounts.Find(self)) {
    if (*count <= 1) {
      m_readCounts.Erase(self);
    } else {
      --*count;
    }
  }
  if (m_readerCount == 0 && m_writerCount > 0) {
    m_writerGate.Set();
  }
}

CXReadWriteLock::Counts CXReadWriteLock::GetCounts() {
  CXScopedLock locker(&m_stateLock);
  return Counts{m_readerCount,
                m_readHoldCount,
                m_writerCount,
                m_writerDepth,
                m_readCounts.GetInlineCount(),
                m_readCounts.GetOverflowCount()};
}
