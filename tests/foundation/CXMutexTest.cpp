// CXMutexTest.cpp - tests of the plain and recursive locks.
#include "foundation/CXMutex.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <thread>

namespace {

// Locks `mutex` on another thread and reports when it got it; the thread
// unlocks and ends once told to.
class OtherThreadLocker {
 public:
  explicit OtherThreadLocker(CXRecursiveMutex* mutex)
      : m_acquired(::CreateEventW(nullptr, TRUE, FALSE, nullptr)), m_thread([this, mutex] {
          mutex->Lock();
          ::SetEvent(m_acquired);
          while (!m_release.load()) {
            ::Sleep(1);
          }
          mutex->Unlock();
        }) {}
  ~OtherThreadLocker() {
    m_release.store(true);
    m_thread.join();
    ::CloseHandle(m_acquired);
  }

  bool AcquiredWithin(DWORD milliseconds) {
    return ::WaitForSingleObject(m_acquired, milliseconds) == WAIT_OBJECT_0;
  }

 private:
  HANDLE m_acquired;
  std::atomic<bool> m_release{false};
  std::thread m_thread;
};

TEST(CXRecursiveMutex, NestedHoldsReleaseOnlyAtTheOutermostUnlock) {
  CXRecursiveMutex mutex;
  mutex.Lock();
  mutex.Lock();
  mutex.Lock();
  EXPECT_TRUE(mutex.IsHeldByCurrentThread());

  OtherThreadLocker other(&mutex);
  mutex.Unlock();
  mutex.Unlock();
  // Two inner unlocks must not leave the section: the other thread stays out.
  EXPECT_FALSE(other.AcquiredWithin(100));
  EXPECT_TRUE(mutex.IsHeldByCurrentThread());

  mutex.Unlock();
  EXPECT_FALSE(mutex.IsHeldByCurrentThread());
  EXPECT_TRUE(other.AcquiredWithin(10000));
}

TEST(CXRecursiveMutex, CanBeRelockedAfterAnotherThreadReleasedIt) {
  CXRecursiveMutex mutex;
  {
    OtherThreadLocker other(&mutex);
    ASSERT_TRUE(other.AcquiredWithin(10000));
    EXPECT_FALSE(mutex.IsHeldByCurrentThread());
  }
  // The other thread's id must not linger as owner, or a nested lock here
  // would skip the section.
  CXRecursiveMutexLocker outer(&mutex);
  CXRecursiveMutexLocker inner(&mutex);
  EXPECT_TRUE(mutex.IsHeldByCurrentThread());
}

TEST(CXRecursiveMutexLocker, UnlocksOnceAndANullMutexHoldsNothing) {
  CXRecursiveMutex mutex;
  mutex.Lock();
  {
    CXRecursiveMutexLocker locker(&mutex);
    CXRecursiveMutexLocker nothing(nullptr);
  }
  EXPECT_TRUE(mutex.IsHeldByCurrentThread());
  mutex.Unlock();
  EXPECT_FALSE(mutex.IsHeldByCurrentThread());
}

TEST(CXMutex, ExcludesOtherThreads) {
  CXMutex mutex;
  int64_t counter = 0;  // Guarded by mutex.
  constexpr int kRounds = 20000;
  auto work = [&] {
    for (int i = 0; i < kRounds; ++i) {
      CXMutexLocker locker(&mutex);
      counter = counter + 1;
    }
  };
  std::thread first(work);
  std::thread second(work);
  first.join();
  second.join();
  EXPECT_EQ(counter, 2 * kRounds);
}

}  // namespace
