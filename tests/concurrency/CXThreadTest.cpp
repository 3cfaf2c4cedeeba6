/*
 * Tests the framework thread base: Start runs Proc on a new system thread, Stop requests an end
 * and waits for Proc to return, and the state events and state condition follow those changes.
 * Further cases cover exit handlers that run last-added first on the ending thread, joins that
 * return only after the system thread has ended, priority mapping, a failed start, and naming
 * through the debugger exception, the thread description and a name scope.
 */
#include "concurrency/CXThread.h"

#include "ConcurrencyTestSupport.h"
#include "concurrency/CXGenericEventRefWait.h"
#include "concurrency/CXProcAddress.h"
#include "concurrency/CXThreadDelegate.h"
#include "foundation/CXEvent.h"
#include "foundation/CXGenericEvent.h"
#include "foundation/CXScopedHandle.h"
#include "foundation/CXThreadLocal.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Records what its Proc saw, then waits until released or asked to stop.
class ProbeThread : public CXThread {
 public:
  explicit ProbeThread(const char* name) : CXThread(name) {}
  // Release comes before Stop so a Proc still waiting returns, and Stop waits for that return, so
  // the events and counters Proc touches outlive the system thread.
  ~ProbeThread() override {
    m_release.Set();
    Stop();
  }

  void Proc() override {
    ++m_runs;
    m_currentSeen = GetCurrent();
    m_idSeen = static_cast<int64_t>(::GetCurrentThreadId());
    m_prioritySeen = ::GetThreadPriority(::GetCurrentThread());
    // Every value is recorded before m_started is set, so a test that waited on m_started reads
    // final values.
    m_started.Set();
    // Returns when the test releases the thread or when Stop asks it to end, whichever comes
    // first.
    WaitFor([this] { return m_release.IsSet() || IsStopRequested(); });
  }

  CXEvent m_started;
  CXEvent m_release;
  std::atomic<int> m_runs{0};
  std::atomic<CXThread*> m_currentSeen{nullptr};
  std::atomic<int64_t> m_idSeen{0};
  std::atomic<int> m_prioritySeen{-100};
};

TEST(CXThread, StartRunsProcOnItsOwnThread) {
  ProbeThread thread("probe");
  // The id is zero before the first start and goes back to zero once the thread has stopped.
  EXPECT_EQ(thread.GetThreadId(), 0);
  thread.Start();
  ASSERT_TRUE(thread.m_started.WaitUntil(TestDeadline()));
  EXPECT_TRUE(thread.IsRunning());
  EXPECT_EQ(thread.m_currentSeen.load(), &thread);
  EXPECT_EQ(thread.GetThreadId(), thread.m_idSeen.load());
  EXPECT_NE(thread.m_idSeen.load(), static_cast<int64_t>(::GetCurrentThreadId()));
  EXPECT_EQ(CXThread::GetCurrent(), nullptr);  // The test thread is no framework thread.

  thread.Start();  // Running already: nothing happens.
  thread.m_release.Set();
  ASSERT_TRUE(thread.WaitUntilStopped(TestDeadline()));
  EXPECT_EQ(thread.m_runs.load(), 1);
  EXPECT_EQ(thread.GetThreadId(), 0);
}

TEST(CXThread, EventsFollowStartAndStop) {
  ProbeThread thread("events");
  CXGenericEventRef stopRequested = thread.GetEvent(CXThread::kEventStopRequested);
  CXGenericEventRef notRunning = thread.GetEvent(CXThread::kEventNotRunning);
  CXGenericEventRef running = thread.GetEvent(CXThread::kEventRunning);
  // Index 7 names none of the three state events; before any start it reads as set.
  CXGenericEventRef other = thread.GetEvent(7);

  thread.Stop();  // Never started: returns at once.
  EXPECT_FALSE(IsEventRefSet(stopRequested));
  EXPECT_TRUE(IsEventRefSet(notRunning));
  EXPECT_FALSE(IsEventRefSet(running));
  EXPECT_TRUE(IsEventRefSet(other));

  // The serial is read before Start, so IsSetSince can only pass if Start signalled the state
  // condition after that point.
  const int64_t beforeStart = CXGenericEvent::NextSerial();
  thread.Start();
  ASSERT_TRUE(thread.m_started.WaitUntil(TestDeadline()));
  EXPECT_TRUE(thread.GetStateCondition().IsSetSince(beforeStart));
  EXPECT_TRUE(IsEventRefSet(running));
  EXPECT_FALSE(IsEventRefSet(notRunning));

  const int64_t beforeStop = CXGenericEvent::NextSerial();
  thread.Stop();
  EXPECT_TRUE(thread.GetStateCondition().IsSetSince(beforeStop));
  EXPECT_TRUE(IsEventRefSet(stopRequested));
  EXPECT_TRUE(IsEventRefSet(notRunning));
  EXPECT_FALSE(IsEventRefSet(running));

  // A new start clears the stop request.
  thread.m_started.Reset();
  // Proc returned after Stop, so this start runs it a second time; m_started was reset so the wait
  // sees this run.
  thread.Start();
  ASSERT_TRUE(thread.m_started.WaitUntil(TestDeadline()));
  EXPECT_FALSE(IsEventRefSet(stopRequested));
  EXPECT_EQ(thread.m_runs.load(), 2);
}

TEST(CXThread, StopWaitsForProcThatIgnoresTheRequest) {
  std::atomic<bool> returned{false};
  CXThreadDelegate thread(
      [&] {
        CXThread* self = CXThread::GetCurrent();
        WaitFor([&] { return self->IsStopRequested(); });
        ::Sleep(100);  // Carries on past the request.
        returned = true;
      },
      "stubborn");
  thread.Start();
  // Stop is called right after Start, and returns only after the body has slept past the request
  // and returned.
  thread.Stop();
  EXPECT_TRUE(returned.load());
  EXPECT_FALSE(thread.IsRunning());
}

TEST(CXThread, ExitHandlersRunLastFirstOnTheThreadBeforeTheJoinerIsReleased) {
  std::mutex lock;
  std::vector<std::string> order;
  std::vector<int64_t> handlerThreads;
  int64_t procThread = 0;
  auto record = [&](const char* name) {
    std::lock_guard<std::mutex> guard(lock);
    order.push_back(name);
    handlerThreads.push_back(static_cast<int64_t>(::GetCurrentThreadId()));
  };
  CXThreadDelegate thread(
      [&] {
        procThread = static_cast<int64_t>(::GetCurrentThreadId());
        CXThread* self = CXThread::GetCurrent();
        // Handlers are added A, B, C; they run C, then B, then B2, which B added while handlers
        // were running, then A, all on this thread.
        CXThread::AddExitHandler(self, [&] { record("A"); });
        CXThread::AddExitHandler(self, [&] {
          record("B");
          // Added while handlers run: runs next.
          CXThread::AddExitHandler(CXThread::GetCurrent(), [&] { record("B2"); });
        });
        CXThread::AddExitHandler(self, [&] { record("C"); });
        // A null thread is ignored, so this handler never runs.
        CXThread::AddExitHandler(nullptr, [&] { record("ignored"); });
        WaitFor([&] { return self->IsStopRequested(); });
      },
      "handlers");
  thread.Start();
  thread.Stop();
  // Stop has returned, so the handlers are done; the lock still pairs with the writes made under
  // it in record.
  std::lock_guard<std::mutex> guard(lock);
  EXPECT_EQ(order, (std::vector<std::string>{"C", "B", "B2", "A"}));
  for (int64_t id : handlerThreads) {
    EXPECT_EQ(id, procThread);
  }
}

TEST(CXThread, ExitHandlerMayWaitForAnotherThreadAddingHandlers) {
  // A handler that waits for a thread which adds a handler to the same thread
  // would deadlock if the exit-handler lock were held while handlers run.
  std::atomic<bool> addedRan{false};
  std::atomic<bool> helperDone{false};
  CXThreadDelegate thread(
      [&] {
        CXThread* self = CXThread::GetCurrent();
        CXThread::AddExitHandler(self, [&, self] {
          std::thread helper([&, self] {
            // The helper adds a handler to the thread whose handlers are running; it still runs
            // before that thread ends.
            CXThread::AddExitHandler(self, [&] { addedRan = true; });
            helperDone = true;
          });
          const bool finished = WaitFor([&] { return helperDone.load(); });
          // A finished helper may still be ending: joined, so that it is gone
          // before the process exits. Only a deadlock under test leaves it.
          if (finished) {
            helper.join();
          } else {
            helper.detach();
          }
          EXPECT_TRUE(finished);
        });
      },
      "waiting-handler");
  thread.Start();
  ASSERT_TRUE(thread.WaitUntilStopped(TestDeadline()));
  EXPECT_TRUE(addedRan.load());
}

TEST(CXThread, JoinersReturnOnlyAfterTheSystemThreadHasEnded) {
  // A thread that counts as stopped is still leaving through the system; a
  // process that exits meanwhile can hang under Wine. Repeated, since the
  // window after the running flag is cleared is short.
  struct Case {
    const char* name;
    void (*join)(CXThread& thread);
  };
  const Case cases[] = {
      {"Stop", [](CXThread& thread) { thread.Stop(); }},
      {"WaitUntilStopped", [](CXThread& thread) { thread.WaitUntilStopped(); }},
      {"WaitUntilStoppedWithDeadline",
       [](CXThread& thread) { EXPECT_TRUE(thread.WaitUntilStopped(TestDeadline())); }},
  };
  for (const Case& joiner : cases) {
    SCOPED_TRACE(joiner.name);
    for (int run = 0; run < 10; ++run) {
      // Filled by the body with a handle that only needs SYNCHRONIZE, then read after the joiner
      // returns.
      HANDLE system = nullptr;
      CXThreadDelegate thread(
          [&] {
            ::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(),
                              &system, SYNCHRONIZE, FALSE, 0);
          },
          "joined");
      thread.Start();
      joiner.join(thread);
      const CXScopedHandle handle(system);
      ASSERT_TRUE(handle.IsValid());
      // A zero-timeout wait that reports WAIT_OBJECT_0 means the system thread had already ended
      // when the joiner returned.
      EXPECT_EQ(::WaitForSingleObject(handle.Get(), 0), WAIT_OBJECT_0) << "run " << run;
    }
  }
}

TEST(CXThread, StartAppliesPriorityLevel) {
  struct Case {
    const char* name;
    CXThreadPriority level;
    int expected;
  };
  // Background maps to the lowest priority, and both Default and a value cast from 9, outside this
  // table, map to normal.
  const Case cases[] = {
      {"AboveNormal", CXThreadPriority::AboveNormal, THREAD_PRIORITY_ABOVE_NORMAL},
      {"Normal", CXThreadPriority::Normal, THREAD_PRIORITY_NORMAL},
      {"BelowNormal", CXThreadPriority::BelowNormal, THREAD_PRIORITY_BELOW_NORMAL},
      {"Background", CXThreadPriority::Background, THREAD_PRIORITY_LOWEST},
      {"Default", CXThreadPriority::Default, THREAD_PRIORITY_NORMAL},
      {"OutOfTable", static_cast<CXThreadPriority>(9), THREAD_PRIORITY_NORMAL},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    // Each ProbeThread is destroyed at the end of its iteration, and its destructor releases and
    // stops the thread.
    ProbeThread thread(row.name);
    thread.SetPriority(row.level);
    EXPECT_EQ(thread.GetPriority(), row.level);  // Stored while not running.
    thread.Start();
    ASSERT_TRUE(thread.m_started.WaitUntil(TestDeadline()));
    EXPECT_EQ(thread.m_prioritySeen.load(), row.expected);
  }
}

TEST(CXThread, RunningThreadChangesItsOwnPriority) {
  std::atomic<int> seen{-100};
  CXThreadDelegate thread(
      [&] {
        // Called from the running thread, SetPriority applies the level at once and also stores
        // it.
        CXThread::GetCurrent()->SetPriority(CXThreadPriority::BelowNormal);
        seen = ::GetThreadPriority(::GetCurrentThread());
      },
      "own-priority");
  thread.Start();
  ASSERT_TRUE(thread.WaitUntilStopped(TestDeadline()));
  EXPECT_EQ(seen.load(), THREAD_PRIORITY_BELOW_NORMAL);
  EXPECT_EQ(thread.GetPriority(), CXThreadPriority::BelowNormal);
}

TEST(CXThread, FailedStartLeavesTheThreadStopped) {
  std::atomic<bool> ran{false};
  auto thread = std::make_unique<CXThreadDelegate>([&] { ran = true; }, "too-big");
  // No address space has room for this stack commit.
  thread->SetStackSize(int64_t{1} << 60);
  thread->Start();
  EXPECT_FALSE(thread->IsRunning());
  EXPECT_EQ(thread->GetThreadId(), 0);
  // A failed start leaves nothing to wait for, so even a deadline that has already passed reports
  // stopped.
  EXPECT_TRUE(thread->WaitUntilStopped(CXDeadlineAfterMilliseconds(0)));
  thread->Stop();
  thread.reset();  // Returns: nothing runs.
  EXPECT_FALSE(ran.load());
}

TEST(CXThread, NamingExceptionIsSwallowedWithoutADebugger) {
  // The test needs no debugger attached, as the case being checked is the one without a debugger.
  ASSERT_FALSE(::IsDebuggerPresent());
  RaiseDebuggerThreadNameException("named");  // Would end the process if not swallowed.
  SetDebuggerThreadName("named-again");
  SUCCEED();
}

TEST(CXThread, ThreadIsNamedThroughItsDescription) {
  using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);
  // GetThreadDescription is looked up at run time, so the test skips where kernel32 lacks it.
  auto getDescription =
      CXGetProcAddress<GetDescription>(::GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription");
  if (getDescription == nullptr) {
    GTEST_SKIP() << "no GetThreadDescription here";
  }
  std::wstring seen;
  CXThreadDelegate thread(
      [&] {
        PWSTR text = nullptr;
        if (SUCCEEDED(getDescription(::GetCurrentThread(), &text)) && text != nullptr) {
          seen = text;
          ::LocalFree(text);
        }
      },
      "worker-\xC3\xA9");  // UTF-8 of "worker-é".
  thread.Start();
  ASSERT_TRUE(thread.WaitUntilStopped(TestDeadline()));
  // The UTF-8 name given at construction comes back as UTF-16 text from the thread description.
  EXPECT_EQ(seen, L"worker-\u00E9");
}

TEST(CXThread, NameScopeRenamesAndRestores) {
  std::string during;
  std::string after;
  CXThreadDelegate thread(
      [&] {
        CXThread* self = CXThread::GetCurrent();
        {
          // The scope renames the thread for its lifetime and puts the previous name back when
          // destroyed.
          CXThreadNameScope scope(self, "busy");
          during = self->GetName().GetData();
        }
        after = self->GetName().GetData();
      },
      "idle");
  thread.Start();
  ASSERT_TRUE(thread.WaitUntilStopped(TestDeadline()));
  EXPECT_EQ(during, "busy");
  EXPECT_EQ(after, "idle");
}

}  // namespace
