// CXConditionTest.cpp - tests of the condition and its set-since serials.
#include "foundation/CXCondition.h"

#include "foundation/CXDeadline.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <thread>

namespace {

TEST(CXCondition, WaitUntilAPastDeadlineReturnsFalseAtOnce) {
  CXCondition condition;
  // WaitUntil is called with the lock held, as in every use below.
  condition.Lock();
  const ULONGLONG start = ::GetTickCount64();
  // A deadline an hour back must return false without blocking; the one-second bound only catches
  // a real wait.
  EXPECT_FALSE(condition.WaitUntil(CXDeadlineAfterMilliseconds(-60 * 60 * 1000)));
  EXPECT_LT(::GetTickCount64() - start, 1000u);
  condition.Unlock();
}

TEST(CXCondition, WaitUntilTimesOutAtTheDeadline) {
  CXCondition condition;
  condition.Lock();
  const ULONGLONG start = ::GetTickCount64();
  EXPECT_FALSE(condition.WaitUntil(CXDeadlineAfterMilliseconds(200)));
  // Tick counts step by up to ~16 ms.
  EXPECT_GE(::GetTickCount64() - start, 150u);
  condition.Unlock();
}

TEST(CXCondition, SignalWakesAWaiterOnAnotherThread) {
  CXCondition condition;
  bool ready = false;  // Guarded by condition's lock.
  std::thread signaller([&] {
    ::Sleep(20);
    condition.Lock();
    ready = true;
    condition.Signal();
    condition.Unlock();
  });
  const int64_t deadline = CXDeadlineAfterMilliseconds(10000);
  condition.Lock();
  // Checking ready first covers a signal sent before this thread starts waiting, since ready is
  // then already true.
  while (!ready && CXFileTimeNow() < deadline) {
    static_cast<void>(condition.WaitUntil(deadline));  // The loop re-checks the predicate.
  }
  EXPECT_TRUE(ready);
  condition.Unlock();
  signaller.join();
}

TEST(CXCondition, IsSetSinceComparesTheLastSignalWithTheSerial) {
  CXCondition condition;
  // This serial is drawn before any signal, so IsSetSince(before) turns true only after a later
  // signal or broadcast.
  const int64_t before = CXGenericEvent::NextSerial();
  EXPECT_FALSE(condition.IsSetSince(before));

  condition.Lock();
  condition.Signal();
  condition.Unlock();
  EXPECT_TRUE(condition.IsSetSince(before));
  const int64_t after = CXGenericEvent::NextSerial();
  EXPECT_FALSE(condition.IsSetSince(after));

  condition.Lock();
  condition.Broadcast();
  condition.Unlock();
  EXPECT_TRUE(condition.IsSetSince(after));
  // IsSet stays false even right after a broadcast; only IsSetSince sees that it happened.
  EXPECT_FALSE(condition.IsSet());
}

}  // namespace
