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

void CXReadWriteLock::SetGate(CXEvent& gate, bool& isSet) {
  if (!isSet) {
    gate.Set();
    isSet = true;
  }
}

void CXReadWriteLock::ResetGate(CXEvent& gate, bool& isSet) {
  if (isSet) {
    gate.Reset();
    isSet = false;
  }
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
    // Reset under the state lock: the last writer's release sets it under the
    // same lock, after this, so the wait below cannot miss it.
    ResetGate(m_readerGate, m_readerGateSet);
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
    ++m_writerCount;  // From here on only nested and beside-readers requests get in.
    nested = m_writerThreadId == self;
    if (nested) {
      ++m_writerDepth;
    }
  }
  m_writersLock.Lock();  // Nested: one more level. Otherwise waits for the writer ahead.
  if (nested) {
    return;
  }
  // Readers are counted only after the writers' lock is held: the writer ahead
  // may have kept shared holds past its exclusive release, and a check made
  // before queueing would let this writer in beside them.
  CXScopedLock locker(&m_stateLock);
  while (m_readerCount > 0) {
    ResetGate(m_writerGate, m_writerGateSet);  // The last reader to leave sets it.
    ::LeaveCriticalSection(&m_stateLock);
    m_writerGate.Wait();
    ::EnterCriticalSection(&m_stateLock);
  }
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
      SetGate(m_readerGate, m_readerGateSet);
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
    SetGate(m_writerGate, m_writerGateSet);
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
