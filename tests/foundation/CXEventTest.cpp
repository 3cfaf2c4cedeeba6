// CXEventTest.cpp - tests of the manual-reset event.
#include "foundation/CXEvent.h"

#include "foundation/CXDeadline.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <thread>

namespace {

TEST(CXEvent, StaysSetUntilReset) {
  CXEvent event;
  EXPECT_FALSE(event.IsSet());
  event.Set();
  EXPECT_TRUE(event.IsSet());
  EXPECT_TRUE(event.IsSet());  // Manual reset: a test does not consume it.
  // While set, the event counts as set since any serial, even one drawn after Set.
  EXPECT_TRUE(event.IsSetSince(CXGenericEvent::NextSerial()));
  event.Reset();
  EXPECT_FALSE(event.IsSet());
}

TEST(CXEvent, WaitUntilAPastDeadlineTestsOnce) {
  CXEvent event;
  const int64_t past = CXDeadlineAfterMilliseconds(-1000);
  const ULONGLONG start = ::GetTickCount64();
  // A past deadline still tests the event once: false while clear, true once set.
  EXPECT_FALSE(event.WaitUntil(past));
  EXPECT_LT(::GetTickCount64() - start, 1000u);
  event.Set();
  EXPECT_TRUE(event.WaitUntil(past));
}

TEST(CXEvent, WaitUntilTimesOutAtTheDeadline) {
  CXEvent event;
  const ULONGLONG start = ::GetTickCount64();
  EXPECT_FALSE(event.WaitUntil(CXDeadlineAfterMilliseconds(200)));
  EXPECT_GE(::GetTickCount64() - start, 150u);  // Tick counts step by up to ~16 ms.
}

TEST(CXEvent, WaitUntilWakesWhenSetFromAnotherThread) {
  CXEvent event;
  // The setter sleeps first, so the main thread is most likely already waiting when Set arrives.
  std::thread setter([&] {
    ::Sleep(20);
    event.Set();
  });
  const ULONGLONG start = ::GetTickCount64();
  EXPECT_TRUE(event.WaitUntil(CXDeadlineAfterMilliseconds(10000)));
  // The five-second bound checks that the wait ended on Set and not at the deadline.
  EXPECT_LT(::GetTickCount64() - start, 5000u);
  setter.join();
}

}  // namespace
