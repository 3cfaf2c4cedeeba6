/*
 * Exercises the task host's run passes, in which attached tasks run once each in arrival order,
 * along with the attach and detach rules, children that follow their parent onto and off a host,
 * and per-thread hosts that end with their thread. LoggingTask appends its name to a shared
 * string, so each expected log is the names of every pass run so far, joined.
 */
#include "concurrency/CXTaskHost.h"

#include "ConcurrencyTestSupport.h"
#include "concurrency/CXTask.h"
#include "concurrency/CXThread.h"
#include "concurrency/CXThreadDelegate.h"
#include "foundation/CXEvent.h"
#include "foundation/CXThreadLocal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

// Appends its name to a shared log on every turn, then runs an optional action.
class LoggingTask : public CXTask {
 public:
  // The log is borrowed, not owned, so it must outlive the task; the tests declare the string
  // before the tasks.
  LoggingTask(const char* name, std::string* log) : CXTask(name), m_log(log) {}

  void Run() override {
    m_log->append(GetName().GetData());
    if (m_action) {
      m_action();
    }
  }

  // Public so a test can set it between passes; it runs inside the pass, after the name is logged.
  std::function<void()> m_action;

 private:
  std::string* m_log;
};

// Pass one runs a alone, and passes two and three each run a then b, giving a, ab, ab: aabab.
TEST(CXTaskHost, TasksRunOncePerPassInTheOrderTheyArrived) {
  CXTaskHost host;
  std::string log;
  LoggingTask a("a", &log);
  LoggingTask b("b", &log);
  host.AttachTask(&a);
  host.RunTasks();
  host.AttachTask(&b);
  host.RunTasks();
  host.RunTasks();
  EXPECT_EQ(log, "aabab");
}

TEST(CXTaskHost, TaskAttachedDuringAPassFirstRunsInTheNextPass) {
  CXTaskHost host;
  std::string log;
  LoggingTask a("a", &log);
  LoggingTask late("L", &log);
  // late is attached while the first pass is running, so that pass logs only a and the second logs
  // a then L.
  a.m_action = [&] { host.AttachTask(&late); };
  host.AttachTask(&a);
  host.RunTasks();
  EXPECT_EQ(log, "a");
  host.RunTasks();
  EXPECT_EQ(log, "aaL");
}

TEST(CXTaskHost, SelfDetachStopsTheTaskAndDelaysItsFollower) {
  CXTaskHost host;
  std::string log;
  LoggingTask first("1", &log);
  LoggingTask second("2", &log);
  LoggingTask third("3", &log);
  host.AttachTask(&first);
  host.RunTasks();
  host.AttachTask(&second);
  host.RunTasks();
  host.AttachTask(&third);
  host.RunTasks();
  log.clear();
  // Run list 1, 2, 3: 2 detaches itself, so 3 moves into the place already passed.
  second.m_action = [&] { host.DetachTask(&second); };
  host.RunTasks();
  EXPECT_EQ(log, "12");
  EXPECT_EQ(second.GetHost(), nullptr);
  // The second pass runs the shortened list 1, 3, extending the log from 12 to 1213.
  host.RunTasks();
  EXPECT_EQ(log, "1213");
}

TEST(CXTaskHost, TaskKeepsTheFirstHostItWasAttachedTo) {
  CXTaskHost first;
  CXTaskHost second;
  std::string log;
  LoggingTask task("t", &log);
  first.AttachTask(&task);
  first.AttachTask(&task);
  // second refuses a task that already has a host, and the repeated attach to first added no
  // second entry, so the two passes log a single t.
  second.AttachTask(&task);
  EXPECT_EQ(task.GetHost(), &first);
  second.RunTasks();
  first.RunTasks();
  EXPECT_EQ(log, "t");
  second.DetachTask(&task);  // Not attached there: changes nothing.
  EXPECT_EQ(task.GetHost(), &first);
}

TEST(CXTaskHost, NestedPassOnTheSameHostRunsNothing) {
  CXTaskHost host;
  std::string log;
  LoggingTask pumping("p", &log);
  LoggingTask other("o", &log);
  // The pass started from inside pumping's Run returns without running anything, so the two outer
  // passes log p and then po.
  pumping.m_action = [&] { host.RunTasks(); };
  host.AttachTask(&pumping);
  host.RunTasks();
  host.AttachTask(&other);
  host.RunTasks();
  EXPECT_EQ(log, "ppo");
}

TEST(CXTaskHost, ParentAttachesAndDetachesItsChildren) {
  CXTaskHost host;
  std::string log;
  LoggingTask parent("P", &log);
  LoggingTask firstChild("c", &log);
  LoggingTask secondChild("d", &log);
  CXTask::AddChild(&parent, &firstChild);
  CXTask::AddChild(&parent, &secondChild);
  // Attaching the parent also attaches both children, so the first pass logs three names.
  host.AttachTask(&parent);
  for (CXTask* task : {static_cast<CXTask*>(&parent), static_cast<CXTask*>(&firstChild),
                       static_cast<CXTask*>(&secondChild)}) {
    EXPECT_EQ(task->GetHost(), &host);
  }
  host.RunTasks();
  EXPECT_EQ(log.size(), 3u);
  CXTask::RemoveChild(&parent, &secondChild);
  EXPECT_EQ(secondChild.GetHost(), nullptr);
  EXPECT_EQ(secondChild.GetParent(), nullptr);
  // Detaching the parent takes firstChild along; secondChild already left, so the next pass logs
  // nothing.
  host.DetachTask(&parent);
  EXPECT_EQ(parent.GetHost(), nullptr);
  EXPECT_EQ(firstChild.GetHost(), nullptr);
  log.clear();
  host.RunTasks();
  EXPECT_EQ(log, "");
}

TEST(CXTaskHost, DestroyingTasksTakesThemOutOfHostAndFamily) {
  CXTaskHost host;
  std::string log;
  LoggingTask keep("k", &log);
  auto* parent = new LoggingTask("P", &log);
  auto* child = new LoggingTask("c", &log);
  CXTask::AddChild(parent, child);
  host.AttachTask(&keep);
  host.AttachTask(parent);
  host.RunTasks();
  delete child;  // Leaves its parent's children and the host.
  log.clear();
  host.RunTasks();
  EXPECT_EQ(log.find('c'), std::string::npos);
  auto* orphan = new LoggingTask("o", &log);
  CXTask::AddChild(parent, orphan);
  // Deleting the parent clears orphan's parent pointer before orphan itself is deleted; afterwards
  // only keep remains, so the pass logs k.
  delete parent;
  EXPECT_EQ(orphan->GetParent(), nullptr);  // No pointer to the dead parent.
  delete orphan;
  log.clear();
  host.RunTasks();
  EXPECT_EQ(log, "k");
}

TEST(CXTaskHost, TaskLambdaRunsItsBody) {
  CXTaskHost host;
  int runs = 0;
  CXTaskLambda task("lambda", [&] { ++runs; });
  host.AttachTask(&task);
  host.RunTasks();
  host.RunTasks();
  EXPECT_EQ(runs, 2);
}

TEST(CXTaskHost, ThreadEndDeletesItsHostAndDetachesItsTasks) {
  ScopedThreadRegistry registry;
  std::string log;
  LoggingTask scheduled("s", &log);
  LoggingTask pending("p", &log);
  std::atomic<CXTaskHost*> hostSeen{nullptr};
  CXThreadDelegate thread(
      [&] {
        // No host is created explicitly on this thread, yet GetCurrent returns one, and
        // GetForThread with this thread's id returns the same host.
        CXTaskHost* host = CXTaskHost::GetCurrent();
        hostSeen = host;
        EXPECT_EQ(CXTaskHost::GetForThread(CXCurrentThreadId()), host);
        host->AttachTask(&scheduled);
        host->RunTasks();
        // pending is attached but never run before the body returns, so the log holds only
        // scheduled's s, and the thread's end must detach both tasks.
        host->AttachTask(&pending);
      },
      "host-owner");
  thread.Start();
  ASSERT_TRUE(thread.WaitUntilStopped(TestDeadline()));
  ASSERT_NE(hostSeen.load(), nullptr);
  EXPECT_EQ(scheduled.GetHost(), nullptr);
  EXPECT_EQ(pending.GetHost(), nullptr);
  EXPECT_EQ(log, "s");
  CXTaskHost* mine = CXTaskHost::GetCurrent();
  EXPECT_EQ(CXTaskHost::GetCurrent(), mine);
  EXPECT_EQ(CXTaskHost::GetForThread(CXCurrentThreadId()), mine);
}

TEST(CXTaskHost, MainThreadHostGoesWithMainExitHandlers) {
  ScopedThreadRegistry registry;
  CXTaskHost::CreateForCurrentThread();
  CXTaskHost* host = CXTaskHost::GetCurrent();
  CXTaskHost::CreateForCurrentThread();  // Has one: no second.
  EXPECT_EQ(CXTaskHost::GetCurrent(), host);
  std::string log;
  LoggingTask task("t", &log);
  host->AttachTask(&task);
  // Main's exit handlers end the host created above, which detaches the task.
  CXThread::RunExitHandlers(CXThread::GetMain());
  EXPECT_EQ(task.GetHost(), nullptr);
  EXPECT_NE(CXTaskHost::GetCurrent(), nullptr);  // A fresh one.
}

TEST(CXTaskHost, TasksAttachedFromOtherThreadsRunOnTheHostThread) {
  ScopedThreadRegistry registry;
  constexpr int kTasks = 50;
  std::atomic<int64_t> hostThreadId{0};
  std::atomic<CXTaskHost*> host{nullptr};
  std::atomic<int> wrongThread{0};
  std::atomic<int> ran{0};
  std::vector<std::unique_ptr<CXTaskLambda>> tasks;
  for (int i = 0; i < kTasks; ++i) {
    tasks.push_back(std::make_unique<CXTaskLambda>("remote", [&] {
      if (CXCurrentThreadId() != hostThreadId.load()) {
        ++wrongThread;
      }
      ++ran;
      // Each task detaches itself through GetCurrentTask while running, so it runs once even
      // though the loop keeps making passes.
      CXTaskHost::GetCurrent()->DetachTask(CXTaskHost::GetCurrent()->GetCurrentTask());
    }));
  }
  CXThreadDelegate loop(
      [&] {
        hostThreadId = CXCurrentThreadId();
        host = CXTaskHost::GetCurrent();
        CXThread* self = CXThread::GetCurrent();
        while (!self->IsStopRequested()) {
          host.load()->RunTasks();
          ::Sleep(1);
        }
      },
      "loop");
  loop.Start();
  ASSERT_TRUE(WaitFor([&] { return host.load() != nullptr; }));
  for (auto& task : tasks) {
    // Attached from the test thread while the loop thread makes passes; the body counts any run
    // whose thread id differs from the loop's.
    host.load()->AttachTask(task.get());
  }
  EXPECT_TRUE(WaitFor([&] { return ran.load() == kTasks; }));
  loop.Stop();
  EXPECT_EQ(ran.load(), kTasks);  // Each once: they detached themselves.
  EXPECT_EQ(wrongThread.load(), 0);
}

}  // namespace
