/*
 * Checks that the reentry guard counts entries per thread: Enter is true only when the calling
 * thread is not already inside, and a Scope reports whether its entry was nested.
 */
#include "concurrency/CXReentryGuard.h"

#include "ConcurrencyTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

TEST(CXReentryGuard, FirstEntryPerThreadIsTheOnlyTrueOne) {
  CXReentryGuard guard;
  EXPECT_TRUE(guard.Enter());
  EXPECT_FALSE(guard.Enter());
  std::atomic<bool> otherFirst{false};
  TestWorker other([&] {
    otherFirst = guard.Enter();
    guard.Leave();
  });
  ASSERT_TRUE(other.WaitDone());
  EXPECT_TRUE(otherFirst.load());
  // Depth on this thread drops from two to one, so the next Enter nests again and two Leaves bring
  // it to zero.
  guard.Leave();
  EXPECT_FALSE(guard.Enter());  // Still inside once.
  guard.Leave();
  guard.Leave();
  EXPECT_TRUE(guard.Enter());  // Left completely before.
  guard.Leave();
}

TEST(CXReentryGuard, ScopeRecordsReentry) {
  CXReentryGuard guard;
  {
    CXReentryGuard::Scope outer(guard);
    EXPECT_FALSE(outer.IsReentered());
    CXReentryGuard::Scope inner(guard);
    EXPECT_TRUE(inner.IsReentered());
  }
  CXReentryGuard::Scope again(guard);
  EXPECT_FALSE(again.IsReentered());
}

}  // namespace
