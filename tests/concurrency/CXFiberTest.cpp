// CXFiberTest.cpp - fibers handing control back and forth, and the helping waits.
#include "concurrency/CXFiber.h"

#include "WorkerTestSupport.h"
#include "concurrency/CXTaskHost.h"
#include "concurrency/CXThread.h"
#include "concurrency/CXWorkerHost.h"
#include "foundation/CXEvent.h"
#include "foundation/CXThreadLocal.h"
#include "foundation/support/TestEventLog.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// An id no thread of this process has: ids are multiples of 4.
constexpr int64_t kUnusedThreadId = 3;

using Steps = std::vector<std::string>;

// A body that ends without yielding finishes inside the constructor; after that Resume has nothing
// to hand control to.
TEST(CXFiber, BodyThatNeverYieldsRunsInsideTheConstructor) {
  bool ran = false;
  CXFiber fiber([&] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_FALSE(fiber.IsRunning());
  EXPECT_FALSE(fiber.Resume());
  fiber.Finish();  // Only joins.
  // Finish marks the fiber as stopping even when the body had already ended.
  EXPECT_TRUE(fiber.IsStopping());
}

// Each Resume that hands control reports true, including the last one, in which the body runs to
// its end. Each Yield that the owner resumed reports true.
TEST(CXFiber, ControlAlternatesBetweenOwnerAndFiber) {
  TestEventLog log;
  std::vector<bool> yields;
  CXFiber fiber([&] {
    log.Add("a");
    yields.push_back(CXFiber::Yield());
    log.Add("b");
    yields.push_back(CXFiber::Yield());
    log.Add("c");
  });
  EXPECT_EQ(log.Get(), (Steps{"a"}));
  EXPECT_TRUE(fiber.IsRunning());
  EXPECT_TRUE(fiber.Resume());
  EXPECT_EQ(log.Get(), (Steps{"a", "b"}));
  EXPECT_TRUE(fiber.Resume());
  EXPECT_EQ(log.Get(), (Steps{"a", "b", "c"}));
  EXPECT_FALSE(fiber.IsRunning());
  EXPECT_FALSE(fiber.Resume());
  EXPECT_EQ(yields, (std::vector<bool>{true, true}));
}

TEST(CXFiber, OutsideAFiberYieldFailsAndNothingIsCurrent) {
  EXPECT_FALSE(CXFiber::Yield());
  EXPECT_EQ(CXFiber::GetCurrent(), nullptr);
  EXPECT_FALSE(CXFiber::CanYield());
  // Outside any fiber the effective thread id is simply the calling thread's.
  EXPECT_EQ(CXFiber::GetEffectiveThreadId(), CXCurrentThreadId());
}

// The body runs on a thread of its own (runningOn differs), yet the effective id, thread and task
// host are those of its owner.
TEST(CXFiber, BodyCountsAsItsOwnersThread) {
  ScopedFramework framework;
  int64_t effectiveId = 0;
  CXThread* effectiveThread = nullptr;
  CXTaskHost* taskHost = nullptr;
  int64_t runningOn = 0;
  CXFiber* current = nullptr;
  bool canYield = false;
  CXFiber fiber([&] {
    effectiveId = CXFiber::GetEffectiveThreadId();
    effectiveThread = CXFiber::GetEffectiveThread();
    taskHost = CXTaskHost::GetCurrent();
    runningOn = CXCurrentThreadId();
    current = CXFiber::GetCurrent();
    canYield = CXFiber::CanYield();
  });
  EXPECT_EQ(effectiveId, CXCurrentThreadId());
  EXPECT_EQ(effectiveThread, CXThread::GetMain());
  EXPECT_EQ(taskHost, CXTaskHost::GetCurrent());
  EXPECT_NE(runningOn, CXCurrentThreadId());
  EXPECT_EQ(current, &fiber);
  EXPECT_TRUE(canYield);
}

TEST(CXFiber, FinishRunsCallbacksThenTheBodyToItsEnd) {
  TestEventLog log;
  int turns = 0;
  CXFiber fiber([&] {
    while (CXFiber::Yield()) {
      ++turns;
    }
    log.Add("body ended");
  });
  // The callbacks run newest first and before the body resumes for its last time, as the log order
  // shows.
  fiber.AddFinishCallback([&] { log.Add("first added"); });
  fiber.AddFinishCallback([&] { log.Add("second added"); });
  EXPECT_TRUE(fiber.Resume());
  EXPECT_TRUE(fiber.Resume());
  EXPECT_EQ(turns, 2);
  fiber.Finish();
  EXPECT_FALSE(fiber.IsRunning());
  EXPECT_TRUE(fiber.IsStopping());
  // The yield in progress was resumed once more; the next one failed instead of handing over.
  EXPECT_EQ(turns, 3);
  EXPECT_EQ(log.Get(), (Steps{"second added", "first added", "body ended"}));
}

// Inside the scope Yield fails without handing control, so the body went on past it within the
// constructor. Only the yield after the scope handed control back, and the Resume completed it
// with true.
TEST(CXFiber, NoYieldScopeSuppressesYielding) {
  std::vector<bool> seen;
  CXFiber fiber([&] {
    {
      CXFiberNoYieldScope noYield;
      seen.push_back(CXFiber::CanYield());
      seen.push_back(CXFiber::Yield());
    }
    seen.push_back(CXFiber::Yield());
  });
  EXPECT_EQ(seen, (std::vector<bool>{false, false}));
  EXPECT_TRUE(fiber.Resume());
  EXPECT_EQ(seen, (std::vector<bool>{false, false, true}));
}

// From another thread Resume fails and Finish does nothing: the fiber stays running and is not
// stopping.
TEST(CXFiber, OnlyTheOwnerResumesOrFinishes) {
  CXFiber fiber([] {
    while (CXFiber::Yield()) {
    }
  });
  TestWorker stranger([&] {
    EXPECT_FALSE(fiber.Resume());
    fiber.Finish();
  });
  ASSERT_TRUE(stranger.WaitDone());
  EXPECT_TRUE(fiber.IsRunning());
  EXPECT_FALSE(fiber.IsStopping());
}

// WaitHelping inside a fiber hands control back to the owner, and Resume keeps failing until the
// event is set. WaitFor then retries Resume until it succeeds.
TEST(CXFiber, FiberWaitingForAnEventIsNotResumedUntilItIsSet) {
  CXEvent event;
  std::atomic<bool> after{false};
  CXFiber fiber([&] {
    EXPECT_TRUE(WaitHelping(event));
    after = true;
  });
  // The constructor returned while the body waits: the owner runs meanwhile.
  EXPECT_TRUE(fiber.IsRunning());
  EXPECT_FALSE(fiber.Resume());
  EXPECT_FALSE(after.load());
  event.Set();
  EXPECT_TRUE(WaitFor([&] { return fiber.Resume(); }));
  EXPECT_TRUE(after.load());
  EXPECT_FALSE(fiber.IsRunning());
}

// The owner is on a worker thread; its own WaitHelping resumes the fiber while waiting: three
// turns, then the fiber sets done.
TEST(CXFiber, OwnersHelpingWaitResumesItsFibers) {
  std::atomic<int> turns{0};
  TestWorker owner([&] {
    CXEvent done;
    CXFiber fiber([&] {
      for (int i = 0; i < 3; ++i) {
        ++turns;
        EXPECT_TRUE(CXFiber::Yield());
      }
      done.Set();
    });
    EXPECT_TRUE(WaitHelping(done));
    EXPECT_TRUE(WaitHelping(done));  // Set already: returns at once.
  });
  ASSERT_TRUE(owner.WaitDone());
  EXPECT_EQ(turns.load(), 3);
}

// A fiber waits for a group whose only item waits in turn for a second fiber of the same
// thread: the wait must hand the thread back, or the second fiber could only run once the
// item gave up. Tried on the main thread and on another thread, whose waits differ.
TEST(CXFiber, WaitForGroupLetsAnotherFiberOfTheThreadRun) {
  ScopedFramework framework;
  CXWorkerHost* host = CXWorkerHost::GetGlobal();
  // Only the address is used, as the group key.
  static const char kGroup = 0;
  const auto run = [&] {
    CXEvent release;
    TestEventLog log;
    // The deadline only keeps a wait that blocks its thread from hanging the test.
    const int64_t deadline = TestDeadline();
    // The item blocks until release is set, which only the second fiber does.
    ASSERT_TRUE(host->QueueAny(&kGroup, [&] {
      static_cast<void>(release.WaitUntil(deadline));
      log.Add("item");
    }));
    CXFiber waiter([&] {
      host->WaitForGroup(&kGroup, {});
      log.Add("waited");
    });
    // The constructor returned while the waiter is inside WaitForGroup.
    EXPECT_TRUE(waiter.IsWaitingForGroup());
    CXFiber other([&] {
      log.Add("other");
      release.Set();
    });
    // Resumes the waiter until it has ended. The log order shows the second fiber ran before the
    // item finished.
    EXPECT_TRUE(WaitFor([&] {
      waiter.Resume();
      return !waiter.IsRunning();
    }));
    EXPECT_FALSE(waiter.IsWaitingForGroup());
    EXPECT_EQ(log.Get(), (Steps{"other", "item", "waited"}));
  };
  {
    SCOPED_TRACE("main thread");
    run();
  }
  {
    SCOPED_TRACE("other thread");
    TestWorker owner(run);
    ASSERT_TRUE(owner.WaitDone());
  }
}

// On the main thread, with any thread allowed, the function runs at once on the calling thread.
TEST(RunOnThreadAndWait, AnyThreadKeyOnMainThreadRunsAtOnce) {
  ScopedFramework framework;
  int64_t ranOn = 0;
  EXPECT_EQ(RunOnThreadAndWait(*CXWorkerHost::GetGlobal(), CXWorkerHost::kAnyThread,
                               [&] { ranOn = CXCurrentThreadId(); }),
            CXResult::OK);
  EXPECT_EQ(ranOn, CXCurrentThreadId());
}

// No thread has id 3, so the call returns NotFound without running the function or waiting.
TEST(RunOnThreadAndWait, RefusedThreadReturnsWithoutWaiting) {
  ScopedFramework framework;
  CXWorkerHost* host = CXWorkerHost::GetGlobal();
  bool ran = false;
  CXResult result = CXResult::OK;
  TestWorker caller(
      [&] { result = RunOnThreadAndWait(*host, kUnusedThreadId, [&] { ran = true; }); });
  ASSERT_TRUE(caller.WaitDone());
  EXPECT_EQ(result, CXResult::NotFound);
  EXPECT_FALSE(ran);
}

TEST(RunOnThreadAndWait, RunsOnTheMainThreadForAnotherThread) {
  ScopedFramework framework;
  CXWorkerHost* host = CXWorkerHost::GetGlobal();
  const int64_t mainId = CXCurrentThreadId();
  std::atomic<int64_t> ranOn{0};
  CXResult result = CXResult::Failed;
  TestWorker caller(
      [&] { result = RunOnThreadAndWait(*host, mainId, [&] { ranOn = CXCurrentThreadId(); }); });
  // The function can run on the main thread only while its loop turns, so the test turns the loop
  // instead of blocking on the worker.
  ASSERT_TRUE(TurnMainLoopUntil([&] { return caller.IsDone(); }));
  EXPECT_EQ(result, CXResult::OK);
  EXPECT_EQ(ranOn.load(), mainId);
}

// Inside a fiber the wait yields to the owner, whose Resume loop keeps going while a worker thread
// runs the function. That worker is neither the owner's thread nor the fiber's.
TEST(RunOnThreadAndWait, FiberYieldsToItsOwnerWhileAWorkerRunsTheFunction) {
  ScopedFramework framework;
  CXWorkerHost* host = CXWorkerHost::GetGlobal();
  std::atomic<int64_t> ranOn{0};
  std::atomic<bool> after{false};
  int64_t fiberThread = 0;
  CXFiber fiber([&] {
    fiberThread = CXCurrentThreadId();
    EXPECT_EQ(
        RunOnThreadAndWait(*host, CXWorkerHost::kAnyThread, [&] { ranOn = CXCurrentThreadId(); }),
        CXResult::OK);
    after = true;
  });
  // The owner got control back while the worker ran the function.
  EXPECT_TRUE(WaitFor([&] { return fiber.Resume() || !fiber.IsRunning(); }));
  EXPECT_TRUE(after.load());
  EXPECT_NE(ranOn.load(), 0);
  EXPECT_NE(ranOn.load(), CXCurrentThreadId());
  EXPECT_NE(ranOn.load(), fiberThread);
}

}  // namespace
