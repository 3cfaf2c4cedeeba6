#include "concurrency/CXWorkerChain.h"

#include "WorkerTestSupport.h"
#include "concurrency/CXThread.h"
#include "concurrency/CXWorkerHost.h"
#include "foundation/CXEvent.h"
#include "foundation/CXThreadLocal.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace {

// Jobs of a serial chain never overlap and keep their order, also while
// another thread waits on the chain and helps.
TEST(CXWorkerChain, SerialChainRunsJobsOneAfterAnotherInOrder) {
  ScopedFramework framework;
  CXWorkerChain chain(1, -1);
  std::mutex mutex;
  std::vector<int> order;
  std::atomic<int> running{0};
  std::atomic<int> mostAtOnce{0};
  for (int i = 0; i < 6; ++i) {
    chain.Queue([&, i] {
      const int now = ++running;
      mostAtOnce = std::max(mostAtOnce.load(), now);
      ::Sleep(10);
      {
        std::lock_guard<std::mutex> lock(mutex);
        order.push_back(i);
      }
      --running;
    });
  }
  TestWorker otherWaiter([&] { chain.Wait(); });
  chain.Wait();
  ASSERT_TRUE(otherWaiter.WaitDone());
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(mostAtOnce.load(), 1);
}

// Wait returns only once every job has run and no runner item of the chain is
// left on the pool.
TEST(CXWorkerChain, WaitLeavesNoJobAndNoRunnerBehind) {
  ScopedFramework framework;
  CXWorkerHost* host = CXWorkerHost::GetGlobal();
  CXWorkerChain chain(3, -1);
  std::atomic<int> done{0};
  for (int i = 0; i < 10; ++i) {
    chain.Queue([&] {
      ::Sleep(2);
      ++done;
    });
  }
  chain.Wait();
  EXPECT_EQ(done.load(), 10);
  EXPECT_FALSE(host->HelpOnce(&chain, false));  // The chain's group is gone.
}

// With 16 jobs queued or running, the seventeenth Queue waits until one of
// them completes.
TEST(CXWorkerChain, PendingLimitBlocksTheProducer) {
  ScopedFramework framework;
  CXWorkerChain chain(4, 16);
  CXEvent release;
  std::atomic<int> queued{0};
  TestWorker producer([&] {
    for (int i = 0; i < 17; ++i) {
      chain.Queue([&] { release.Wait(); });
      ++queued;
    }
  });
  ASSERT_TRUE(WaitFor([&] { return queued.load() == 16; }));
  ::Sleep(100);
  EXPECT_EQ(queued.load(), 16);
  EXPECT_FALSE(producer.IsDone());
  release.Set();
  ASSERT_TRUE(producer.WaitDone());
  chain.Wait();
}

// A keyed waiter runs queued jobs of its key itself; when its key's only job
// runs elsewhere it sleeps until a job completes rather than spinning.
TEST(CXWorkerChain, KeyedWaitHelpsWithItsKeyAndSleepsOtherwise) {
  ScopedFramework framework;
  CXWorkerChain chain(2, -1);
  const uintptr_t key = 0x1234;
  CXEvent release;
  CXEvent started;
  chain.Queue(
      [&] {
        started.Set();
        release.Wait();
      },
      key);  // Takes the pool's only worker.
  ASSERT_TRUE(started.WaitUntil(TestDeadline()));
  chain.Queue([] {});  // Key 0: behind the blocked runner.

  int checks = 0;
  TestWorker releaser([&] {
    ::Sleep(300);
    release.Set();
  });
  chain.Wait(
      [&] {
        ++checks;
        return true;
      },
      key);
  EXPECT_TRUE(release.IsSet());
  EXPECT_GT(checks, 0);
  EXPECT_LT(checks, 100);  // About one check per 16 ms of sleep.

  std::atomic<int64_t> ranOn{0};
  CXEvent releaseAgain;
  chain.Queue([&] { releaseAgain.Wait(); });  // Holds the worker again.
  ::Sleep(50);
  chain.Queue([&] { ranOn = CXCurrentThreadId(); }, key);
  chain.Queue([&] { ranOn = CXCurrentThreadId(); }, key);
  chain.Wait({}, key);
  EXPECT_EQ(ranOn.load(), CXCurrentThreadId());
  chain.Wait({}, 0x5678);  // No job of that key: at once.
  releaseAgain.Set();
  chain.Wait();
}

// Once shut-down has begun, Wait neither helps nor waits.
TEST(CXWorkerChain, WaitAfterShutDownBeganReturnsAtOnce) {
  ScopedFramework framework;
  CXWorkerHost* host = CXWorkerHost::GetGlobal();
  CXEvent release;
  int blocker = 0;
  ASSERT_TRUE(host->QueueAny(&blocker, [&] { release.Wait(); }));
  CXWorkerChain chain(1, -1);
  bool ran = false;
  chain.Queue([&] { ran = true; });
  CXWorkerHost::SetShuttingDown();
  chain.Wait();
  EXPECT_FALSE(ran);
  // The runner is still on the pool: let it finish before the chain goes.
  release.Set();
  ASSERT_TRUE(WaitForGroupWithin(host, &chain));
  EXPECT_TRUE(ran);
}

}  // namespace
