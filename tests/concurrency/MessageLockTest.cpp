/*
 * Checks that RunOrDeferInMessageLock, called from a thread outside the message lock, runs its job
 * at once while another thread holds the lock. It also checks that TryEnter fails until that
 * holder releases the lock.
 */
#include "concurrency/CXMessageLock.h"

#include "ConcurrencyTestSupport.h"
#include "foundation/CXEvent.h"

#include <gtest/gtest.h>

namespace {

TEST(MessageLock, CallFromOutsideTheLockRunsAtOnceEvenWhileAnotherThreadHoldsIt) {
  CXEvent holding;
  CXEvent mayRelease;
  TestWorker holder([&] {
    MessageLock::Enter();
    holding.Set();
    static_cast<void>(mayRelease.WaitUntil(TestDeadline()));
    ReleaseMessageLock();
  });
  ASSERT_TRUE(holding.WaitUntil(TestDeadline()));
  bool ran = false;
  RunOrDeferInMessageLock([&] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_FALSE(MessageLock::TryEnter());
  mayRelease.Set();
  ASSERT_TRUE(holder.WaitDone());
  // The holder has released, so entry now succeeds.
  ASSERT_TRUE(MessageLock::TryEnter());
  ReleaseMessageLock();
}

}  // namespace
