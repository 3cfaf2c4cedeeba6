// CXMutex.cpp - the framework's plain and recursive locks and their holders.
#include "foundation/CXMutex.h"

#include "foundation/CXCriticalSection.h"
#include "foundation/CXThreadLocal.h"

CXMutex::CXMutex() {
  CXInitialiseCriticalSection(&m_section);
}

CXMutex::~CXMutex() {
  ::DeleteCriticalSection(&m_section);
}

void CXMutex::Lock() {
  ::EnterCriticalSection(&m_section);
}

void CXMutex::Unlock() {
  ::LeaveCriticalSection(&m_section);
}

CXRecursiveMutex::CXRecursiveMutex() {
  CXInitialiseCriticalSection(&m_section);
}

CXRecursiveMutex::~CXRecursiveMutex() {
  ::DeleteCriticalSection(&m_section);
}

void CXRecursiveMutex::Lock() {
  // Only the owner can find its own id in m_owner, so a relaxed read suffices; any other thread
  // goes on to block in the section.
  const int64_t self = CXCurrentThreadId();
  if (m_owner.load(std::memory_order_relaxed) != self) {
    ::EnterCriticalSection(&m_section);
    // Stored only after entering, so a thread never sees its id here without holding the section.
    m_owner.store(self, std::memory_order_relaxed);
  }
  // Counted after entering, so only the owner ever changes the depth.
  ++m_depth;
}

void CXRecursiveMutex::Unlock() {
  if (--m_depth == 0) {
    // Cleared before leaving: cleared after, it could erase the id of the next owner, who may
    // enter at once.
    m_owner.store(-1, std::memory_order_relaxed);
    ::LeaveCriticalSection(&m_section);
  }
}

bool CXRecursiveMutex::IsHeldByCurrentThread() const {
  return m_owner.load(std::memory_order_relaxed) == CXCurrentThreadId();
}

CXRecursiveMutexLocker::CXRecursiveMutexLocker(CXRecursiveMutex* mutex) : m_mutex(mutex) {
  // A null mutex skips both Lock and, in the destructor, Unlock.
  if (m_mutex != nullptr) {
    m_mutex->Lock();
  }
}

CXRecursiveMutexLocker::~CXRecursiveMutexLocker() {
  if (m_mutex != nullptr) {
    m_mutex->Unlock();
  }
}

CXMutexLocker::CXMutexLocker(CXMutex* mutex) : m_mutex(mutex) {
  if (m_mutex != nullptr) {
    m_mutex->Lock();
  }
}

CXMutexLocker::~CXMutexLocker() {
  if (m_mutex != nullptr) {
    m_mutex->Unlock();
  }
}
