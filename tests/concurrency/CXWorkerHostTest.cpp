#include "concurrency/CXWorkerHost.h"

#include "WorkerTestSupport.h"
#include "concurrency/CXThread.h"
#include "concurrency/CXThreadWaitHook.h"
#include "foundation/CXDeadline.h"
#include "foundation/CXEvent.h"
#include "foundation/CXThreadLocal.h"
#include "foundation/support/TestEventLog.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// An id no thread of this process has: ids are multiples of 4.
constexpr int64_t kUnusedThreadId = 3;

std::string CurrentThreadName() {
  CXThread* thread = CXThread::GetCurrent();
  return thread != nullptr ? thread->GetName().GetData() : "<none>";
}

// Counts the wait steps of the thread that installs it.
class CountingWaitHook : public CXThreadWaitHook {
 public:
  CountingWaitHook() { AddThreadWaitHook(this); }
  ~CountingWaitHook() override { RemoveThreadWaitHook(this); }
  void OnWait(int64_t argument) override {
    EXPECT_EQ(argument, 0);
    ++m_calls;
  }
  int m_calls = 0;
};

// The single worker is held by a first job, so the rest pile up behind it:
// still no second worker starts, and they run in queue order on worker 1.
TEST(CXWorkerHost, JobsRunInQueueOrderOnTheOneWorker) {
  ScopedFramework framework;
  CXWorkerHost* host = CXWorkerHost::GetGlobal();
  CXEvent release;
  TestEventLog log;
  int group = 0;
  ASSERT_TRUE(host->QueueAny(&group, [&] { release.Wait(); }));
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(host->QueueAny(
        &group, [&log, i] { log.Add(std::to_string(i) + " " + CurrentThreadName()); }));
  }
  EXPECT_EQ(host->GetWorkerCount(), 1);
  release.Set();
  ASSERT_TRUE(WaitForGroupWithin(host, &group));

  std::vector<std::string> expected;
  for (int i = 0; i < 20; ++i) {
    expected.push_back(std::to_string(i) + " WorkerThread::1");
  }
  EXPECT_EQ(log.Get(), expected);
  EXPECT_EQ(host->GetWorkerCount(), 1);
}

TEST(CXWorkerHost, WorkerNumbersAreNeverReused) {
  ScopedFramework framework;
  CXWorkerHost* host = CXWorkerHost::GetGlobal();
  host->StopAllWorkers();
  EXPECT_EQ(host->GetWorkerCount(), 0);
  host->StartWorkers(1);
  TestEventLog log;
  int group = 0;
  ASSERT_TRUE(host->QueueAny(&group, [&] { log.Add(CurrentThreadName()); }));
  ASSERT_TRUE(WaitForGroupWithin(host, &group));
  EXPECT_EQ(log.Get(), std::vector<std::string>{"WorkerThread::2"});
}

// A worker's job hands its result to the main thread through the main
// thread's key; the main loop runs the reply on its next turn.
TEST(CXWorkerHost, WorkerJobHandsItsResultToTheMainThread) {
  ScopedFramework framework;
  CXWorkerHost* host = CXWorkerHost::GetGlobal();
  const int64_t mainId = CXCurrentThreadId();
  std::atomic<int64_t> workerId{0};
  std::atomic<int64_t> replyId{0};
  std::atomic<int> result{0};
  int group = 0;
  ASSERT_TRUE(host->QueueAny(&group, [&] {
    workerId = CXCurrentThreadId();
    const int computed = 6 * 7;
    EXPECT_TRUE(host->QueueMain(&group, [&, computed] {
      replyId = CXCurrentThreadId();
      result = computed;
    }));
  }));
  ASSERT_TRUE(TurnMainLoopUntil([&] { return result.load() != 0; }));
  EXPECT_EQ(result.load(), 42);
  EXPECT_EQ(replyId.load(), mainId);
  EXPECT_NE(workerId.load(), mainId);
  EXPECT_TRUE(WaitForGroupWithin(host, &group));
}

TEST(CXWorkerHost, MainThreadItemWaitsForALoopTurn) {
  ScopedFramework framework;
  CXWorkerHost* host = CXWorkerHost::GetGlobal();
  int runs = 0;
  ASSERT_TRUE(host->QueueMain(nullptr, [&] { ++runs; }));
  ::Sleep(50);
  EXPECT_EQ(runs, 0);  // No worker took it.
  CXTaskHost::GetCurrent()->RunTasks();
  EXPECT_EQ(runs, 1);
}

// The main thread's share of a turn is 10 ms: an item that overruns it ends
// the turn, and what is left runs on the next one.
TEST(CXWorkerHost, RunStopsAfterItsShareOfTheTurn) {
  ScopedFramework framework;
  CXWorkerHost* host = CXWorkerHost::GetGlobal();
  std::vector<int> ran;
  ASSERT_TRUE(host->QueueMain(nullptr, [&] {
    ran.push_back(1);
    ::Sleep(30);
  }));
  ASSERT_TRUE(host->QueueMain(nullptr, [&] { ran.push_back(2); }));
  host->Run();
  EXPECT_EQ(ran, std::vector<int>{1});
  host->Run();
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

// Two items for the main thread and one that a worker job adds meanwhile all
// run inside one wait, without any loop turn. The job stays in the group until
// the late item has run, however slowly the main thread gets to it.
TEST(CXWorkerHost, MainThreadWaitRunsTheGroupsMainItems) {
  ScopedFramework framework;
  CXWorkerHost* host = CXWorkerHost::GetGlobal();
  const int64_t mainId = CXCurrentThreadId();
  TestEventLog log;
  CXEvent lateRan;
  int group = 0;
  ASSERT_TRUE(host->QueueMain(&group, [&] { log.Add("main 1"); }));
  ASSERT_TRUE(host->QueueMain(&group, [&] { log.Add("main 2"); }));
  ASSERT_TRUE(host->QueueAny(&group, [&] {
    ::Sleep(50);  // Most likely the main thread is in its wait by now.
    EXPECT_TRUE(host->QueueMain(&group, [&] {
      log.Add(CXCurrentThreadId() == mainId ? "late on main" : "late elsewhere");
      lateRan.Set();
    }));
    EXPECT_TRUE(lateRan.WaitUntil(CXDeadlineAfterMilliseconds(30000)));
    log.Add("worker done");
  }));
  ASSERT_TRUE(WaitForGroupWithin(host, &group));
  const std::vector<std::string> entries = log.Get();
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0], "main 1");
  EXPECT_EQ(entries[1], "main 2");
  EXPECT_EQ(entries[2], "late on main");
  EXPECT_EQ(entries[3], "worker done");
}

// A job waiting on a group runs that group's any-worker items itself (the
// only worker is busy with it); the main thread never takes them.
TEST(CXWorkerHost, OnlyOtherThreadsHelpWithAnyWorkerItems) {
  ScopedFramework framework;
  CXWorkerHost* host = CXWorkerHost::GetGlobal();
  TestEventLog log;
  int outer = 0;
  int inner = 0;
  ASSERT_TRUE(host->QueueAny(&outer, [&] {
    for (int i = 0; i < 2; ++i) {
      EXPECT_TRUE(host->QueueAny(&inner, [&] { log.Add("inner on " + CurrentThreadName()); }));
    }
    host->WaitForGroup(&inner);
    log.Add("outer done");
  }));
  ASSERT_TRUE(WaitForGroupWithin(host, &outer));
  EXPECT_EQ(log.Get(), (std::vector<std::string>{"inner on WorkerThread::1",
                                                 "inner on WorkerThread::1", "outer done"}));

  CXEvent release;
  int blocked = 0;
  ASSERT_TRUE(host->QueueAny(&blocked, [&] { release.Wait(); }));
  std::atomic<int64_t> ranOn{0};
  ASSERT_TRUE(host->QueueAny(&blocked, [&] { ranOn = CXCurrentThreadId(); }));
  TestWorker releaser([&] {
    ::Sleep(100);
    release.Set();
  });
  ASSERT_TRUE(WaitForGroupWithin(host, &blocked));
  EXPECT_NE(ranOn.load(), 0);
  EXPECT_NE(ranOn.load(), CXCurrentThreadId());
}

// A thread that is not registered gets nothing queued, and its refused item
// leaves no group behind; a registered one runs what is left for it when it
// unregisters.
TEST(CXWorkerHost, QueueForUnregisteredThreadIsRefused) {
  ScopedFramework framework;
  CXWorkerHost* host = CXWorkerHost::GetGlobal();
  auto capture = std::make_shared<int>(0);
  bool ran = false;
  int group = 0;
  EXPECT_FALSE(host->QueueWork(
      kUnusedThreadId, &group, [capture, &ran] { ran = true; }, CXWorkerHost::kInheritPriority,
      true));
  EXPECT_EQ(capture.use_count(), 1);  // The job is gone, unrun.
  CountingWaitHook hook;
  EXPECT_TRUE(WaitForGroupWithin(host, &group));
  EXPECT_EQ(hook.m_calls, 0);  // Returned at once: the group never existed.
  EXPECT_FALSE(ran);

  std::atomic<int64_t> threadId{0};
  std::atomic<int64_t> ranOn{0};
  CXEvent registered;
  CXEvent queued;
  TestWorker other([&] {
    host->RegisterThread(true);
    threadId = CXCurrentThreadId();
    registered.Set();
    queued.Wait();
    host->RegisterThread(false);  // Drains its own queue.
  });
  registered.Wait();
  EXPECT_TRUE(host->IsRegisteredThread(threadId.load()));
  EXPECT_TRUE(host->QueueWork(
      threadId.load(), &group, [&] { ranOn = CXCurrentThreadId(); }, CXWorkerHost::kInheritPriority,
      true));
  queued.Set();
  ASSERT_TRUE(other.WaitDone());
  EXPECT_EQ(ranOn.load(), threadId.load());
  EXPECT_FALSE(host->IsRegisteredThread(threadId.load()));
  EXPECT_TRUE(WaitForGroupWithin(host, &group));
}

TEST(CXWorkerHost, WaitHooksRunBeforeEachStep) {
  ScopedFramework framework;
  CXWorkerHost* host = CXWorkerHost::GetGlobal();
  CountingWaitHook hook;
  int group = 0;
  host->WaitForGroup(&group);
  EXPECT_EQ(hook.m_calls, 0);
  ASSERT_TRUE(host->QueueMain(&group, [] {}));
  ASSERT_TRUE(host->QueueMain(&group, [] {}));
  ASSERT_TRUE(WaitForGroupWithin(host, &group));
  EXPECT_EQ(hook.m_calls, 2);  // One step per item, none after the group is gone.
}

// An item queued from the main thread (level 0) runs at level 0; a given level
// is applied for its job; an idle worker goes back to level 0.
TEST(CXWorkerHost, WorkerRunsEachJobAtItsPriority) {
  ScopedFramework framework;
  CXWorkerHost* host = CXWorkerHost::GetGlobal();
  ASSERT_EQ(CXThread::GetCurrent()->GetPriority(), CXThreadPriority::AboveNormal);
  std::atomic<CXThreadPriority> inherited{CXThreadPriority::Default};
  std::atomic<CXThreadPriority> given{CXThreadPriority::Default};
  std::atomic<int> givenSystem{0};
  std::atomic<CXThread*> worker{nullptr};
  int group = 0;
  ASSERT_TRUE(host->QueueAny(&group, [&] { inherited = CXThread::GetCurrent()->GetPriority(); }));
  ASSERT_TRUE(host->QueueAny(
      &group,
      [&] {
        worker = CXThread::GetCurrent();
        given = CXThread::GetCurrent()->GetPriority();
        givenSystem = ::GetThreadPriority(::GetCurrentThread());
      },
      static_cast<int32_t>(CXThreadPriority::BelowNormal)));
  ASSERT_TRUE(WaitForGroupWithin(host, &group));
  EXPECT_EQ(inherited.load(), CXThreadPriority::AboveNormal);
  EXPECT_EQ(given.load(), CXThreadPriority::BelowNormal);
  EXPECT_EQ(givenSystem.load(), THREAD_PRIORITY_BELOW_NORMAL);
  EXPECT_TRUE(
      WaitFor([&] { return worker.load()->GetPriority() == CXThreadPriority::AboveNormal; }));
}

// Deleting the host wakes a waiter on another thread whose group can never
// empty, and returns only once that waiter has left.
TEST(CXWorkerHost, DeletingTheHostReleasesWaiters) {
  InitialiseFramework();
  CXWorkerHost* host = CXWorkerHost::GetGlobal();
  int group = 0;
  bool ran = false;
  ASSERT_TRUE(host->QueueMain(&group, [&] { ran = true; }));  // Never run: no loop turns.
  std::atomic<bool> waiting{false};
  TestWorker waiter([&] {
    waiting = true;
    host->WaitForGroup(&group);
  });
  ASSERT_TRUE(WaitFor([&] { return waiting.load(); }));
  ::Sleep(50);
  EXPECT_FALSE(waiter.IsDone());
  CXWorkerHost::DeleteGlobal();
  EXPECT_TRUE(waiter.WaitDone());
  EXPECT_FALSE(ran);
  EXPECT_FALSE(CXWorkerHost::IsAvailable());
  ShutDownFramework();
}

}  // namespace
