/*
 * Checks the framework's start-up and shut-down. A probe process runs the whole cycle twice.
 * In-process tests check three things: shut-down drains ungrouped worker work while running the
 * main-thread work that work queues, a shut-down that finds no worker pool makes none, and a
 * second InitialiseFramework only reseeds the global random state. CountedGlobal and
 * g_countedGlobal let the last test count how often the framework makes and unmakes its CXGlobal
 * objects.
 */
#include "concurrency/CXFramework.h"

#include "WorkerTestSupport.h"
#include "concurrency/CXMessagePost.h"
#include "concurrency/CXTaskHost.h"
#include "concurrency/CXThread.h"
#include "concurrency/CXThreadRegistry.h"
#include "concurrency/CXWorkerHost.h"
#include "foundation/CXGlobal.h"
#include "foundation/CXRandom.h"
#include "foundation/support/ProbeProcess.h"
#include "foundation/support/TestFolder.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

namespace {

// Counts how often the framework makes and unmakes its global objects.
struct CountedGlobal {
  CountedGlobal() { ++s_made; }
  ~CountedGlobal() { ++s_unmade; }
  static inline int s_made = 0;
  static inline int s_unmade = 0;
};

// The reseed test shows InitialiseFramework makes this once, even when called twice, and
// ShutDownFramework unmakes it and leaves Get() null.
CXGlobal<CountedGlobal> g_countedGlobal;

// Each run is a process of its own: start-up, work on the pool, shut-down,
// and a clean exit, twice in a row.
TEST(CXFramework, StartsAndShutsDownCleanlyInSeparateProcesses) {
  // Each run gets a fresh process and folder, so the second run starts from clean process state
  // and must print the same lines.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    TestFolder folder;
    ProbeProcess probe(L"concurrency_framework_probe.exe", L"start-stop", folder.Path(),
                       folder.Path());
    ASSERT_TRUE(probe.IsStarted());
    DWORD exitCode = 1;
    ASSERT_TRUE(probe.WaitForExit(60000, exitCode)) << probe.GetOutput();
    EXPECT_EQ(exitCode, 0u);

    std::vector<std::string> lines = probe.GetOutputLines();
    // Eight lines: one start line, three job lines, three reply lines and one shut-down line.
    ASSERT_EQ(lines.size(), 8u) << probe.GetOutput();
    EXPECT_EQ(lines.front(), "started on main");
    EXPECT_EQ(lines.back(), "shut down, registry removed, pool removed");
    // Worker jobs and main-thread replies may interleave in any order. Only the middle six lines
    // are sorted and compared as a set; the first and last lines are fixed.
    std::vector<std::string> middle(lines.begin() + 1, lines.end() - 1);
    std::sort(middle.begin(), middle.end());
    EXPECT_EQ(middle,
              (std::vector<std::string>{"job 0 on WorkerThread::1", "job 1 on WorkerThread::1",
                                        "job 2 on WorkerThread::1", "reply 0 on main",
                                        "reply 1 on main", "reply 2 on main"}));
  }
}

// Shut-down waits for ungrouped work on the worker and runs the ungrouped
// work queued for the main thread meanwhile.
TEST(CXFramework, ShutDownWaitsForUngroupedWork) {
  InitialiseFramework();
  CXWorkerHost* host = CXWorkerHost::GetGlobal();
  std::atomic<int> workerJobs{0};
  int mainJobs = 0;
  for (int i = 0; i < 3; ++i) {
    // A null group makes the work ungrouped, and the sleep keeps jobs pending when
    // ShutDownFramework starts.
    ASSERT_TRUE(host->QueueAny(nullptr, [&] {
      ::Sleep(30);
      ++workerJobs;
      // By now the main thread is inside ShutDownFramework, so mainJobs reaches 3 only if
      // shut-down runs main-thread work while it waits. Only the main thread touches mainJobs, so
      // it is a plain int.
      EXPECT_TRUE(host->QueueMain(nullptr, [&] { ++mainJobs; }));
    }));
  }
  ShutDownFramework();
  EXPECT_EQ(workerJobs.load(), 3);
  EXPECT_EQ(mainJobs, 3);
  EXPECT_FALSE(CXWorkerHost::IsAvailable());
  EXPECT_FALSE(CXThreadRegistry::IsInitialised());
  EXPECT_EQ(CXThread::GetMain(), nullptr);
}

// A shut-down that finds no pool makes none: the first worker made afterwards
// is still number 1.
TEST(CXFramework, ShutDownWithoutAPoolMakesNone) {
  InitialiseFramework();
  ShutDownFramework();
  // The framework is shut down, so this pool is made here. Its first worker is WorkerThread::1
  // only if the shut-down made no pool of its own.
  CXWorkerHost* host = CXWorkerHost::GetGlobal();
  std::string name;
  int group = 0;
  ASSERT_TRUE(host->QueueAny(&group, [&] { name = CXThread::GetCurrent()->GetName().GetData(); }));
  ASSERT_TRUE(WaitForGroupWithin(host, &group));
  EXPECT_EQ(name, "WorkerThread::1");
  // The framework was already shut down when this pool was made, so the test deletes it itself.
  CXWorkerHost::DeleteGlobal();
}

TEST(CXFramework, SecondInitialiseOnlyReseeds) {
  // Requires that nothing in this process has made g_countedGlobal yet.
  ASSERT_EQ(CountedGlobal::s_made, 0);
  InitialiseFramework();
  CXThread* main = CXThread::GetMain();
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->GetName().GetData(), std::string("main"));
  EXPECT_EQ(main->GetPriority(), CXThreadPriority::AboveNormal);
  CXTaskHost* taskHost = CXTaskHost::GetCurrent();
  CXMessagePost* post = CXMessagePostTask::GetMainThreadSingleton();
  EXPECT_EQ(CountedGlobal::s_made, 1);
  // An arbitrary state, so a changed state after the second call shows it reseeded.
  const CXRandom::State arbitrary = {1, 2, 3, 4};
  CXRandom::GetGlobal().SetState(arbitrary);

  InitialiseFramework();
  const CXRandom::State reseeded = CXRandom::GetGlobal().GetState();
  EXPECT_FALSE(reseeded.x == arbitrary.x && reseeded.y == arbitrary.y &&
               reseeded.z == arbitrary.z && reseeded.w == arbitrary.w);
  // The second call keeps the main thread, task host, post singleton and global objects it found.
  EXPECT_EQ(CXThread::GetMain(), main);
  EXPECT_EQ(CXTaskHost::GetCurrent(), taskHost);
  EXPECT_EQ(CXMessagePostTask::GetMainThreadSingleton(), post);
  EXPECT_EQ(CountedGlobal::s_made, 1);

  ShutDownFramework();
  EXPECT_EQ(CountedGlobal::s_unmade, 1);
  EXPECT_EQ(g_countedGlobal.Get(), nullptr);
  EXPECT_FALSE(CXThreadRegistry::IsInitialised());
}

}  // namespace
