// CXMutex.h - the framework's plain and recursive locks and their holders.
//
// Threads: any thread; each lock guards whatever its owner says it guards.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

// A plain, non-recursive lock over one critical section.
class CXMutex {
 public:
  CXMutex();
  ~CXMutex();

  CXMutex(const CXMutex&) = delete;
  CXMutex& operator=(const CXMutex&) = delete;

  // Blocks: until no other thread holds the lock.
  void Lock();
  void Unlock();

 private:
  CRITICAL_SECTION m_section;
};

// A recursive lock that knows its owner: the critical section is entered once
// per outermost hold however deep the recursion, and Unlock is called only by
// the owner, once per Lock.
class CXRecursiveMutex {
 public:
  CXRecursiveMutex();
  ~CXRecursiveMutex();

  CXRecursiveMutex(const CXRecursiveMutex&) = delete;
  CXRecursiveMutex& operator=(const CXRecursiveMutex&) = delete;

  // Blocks: until no other thread holds the lock.
  void Lock();
  void Unlock();

  bool IsHeldByCurrentThread() const;

 private:
  CRITICAL_SECTION m_section;
  int32_t m_depth = 0;  // Touched only by the owner.
  // -1 when free. Read without the lock: only the owner can find its own id here.
  std::atomic<int64_t> m_owner{-1};
};

// Takes a lock at construction and unlocks it once at destruction. A null
// mutex holds nothing.
class CXRecursiveMutexLocker {
 public:
  explicit CXRecursiveMutexLocker(CXRecursiveMutex* mutex);
  ~CXRecursiveMutexLocker();

  CXRecursiveMutexLocker(const CXRecursiveMutexLocker&) = delete;
  CXRecursiveMutexLocker& operator=(const CXRecursiveMutexLocker&) = delete;

 private:
  CXRecursiveMutex* m_mutex;
};

class CXMutexLocker {
 public:
  explicit CXMutexLocker(CXMutex* mutex);
  ~CXMutexLocker();

  CXMutexLocker(const CXMutexLocker&) = delete;
  CXMutexLocker& operator=(const CXMutexLocker&) = delete;

 private:
  CXMutex* m_mutex;
};
