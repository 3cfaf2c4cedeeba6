/*
 * Checks two duties of the delegate thread toward its body: the callable and its captures are
 * released once the body returns, and destroying a delegate whose body is still running requests a
 * stop and waits for the body to return.
 */
#include "concurrency/CXThreadDelegate.h"

#include "ConcurrencyTestSupport.h"
#include "concurrency/CXThread.h"
#include "foundation/CXEvent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

TEST(CXThreadDelegate, BodyIsReleasedWhenItReturns) {
  auto captured = std::make_shared<int>(7);
  std::weak_ptr<int> watch = captured;
  CXThreadDelegate thread([held = std::move(captured)] { EXPECT_EQ(*held, 7); }, "release");
  EXPECT_FALSE(watch.expired());
  thread.Start();
  ASSERT_TRUE(thread.WaitUntilStopped(TestDeadline()));
  EXPECT_TRUE(watch.expired());
  EXPECT_FALSE(thread.HasBody());
}

TEST(CXThreadDelegate, DeletingARunningDelegateRequestsStopAndWaits) {
  std::atomic<bool> sawStop{false};
  std::atomic<bool> returned{false};
  CXEvent started;
  auto thread = std::make_unique<CXThreadDelegate>(
      [&] {
        started.Set();
        CXThread* self = CXThread::GetCurrent();
        sawStop = WaitFor([&] { return self->IsStopRequested(); });
        returned = true;
      },
      "deleted");
  thread->Start();
  ASSERT_TRUE(started.WaitUntil(TestDeadline()));
  // The body is still waiting for the stop request; both flags being set when reset returns shows
  // the destructor waited.
  thread.reset();
  EXPECT_TRUE(sawStop.load());
  EXPECT_TRUE(returned.load());
}

}  // namespace
