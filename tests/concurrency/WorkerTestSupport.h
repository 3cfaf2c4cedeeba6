// WorkerTestSupport.h - the framework around a test, turns of the main loop, and
// bounded waits on the worker pool for the tests of workers, chains and contexts.
#pragma once

#include "ConcurrencyTestSupport.h"
#include "concurrency/CXFramework.h"
#include "concurrency/CXTaskHost.h"
#include "concurrency/CXWorkerHost.h"
#include "foundation/CXDeadline.h"

#include <windows.h>

#include <atomic>
#include <cstdint>

// The framework started for one test and shut down at its end.
class ScopedFramework {
 public:
  ScopedFramework() { InitialiseFramework(); }
  ~ScopedFramework() { ShutDownFramework(); }

  ScopedFramework(const ScopedFramework&) = delete;
  ScopedFramework& operator=(const ScopedFramework&) = delete;
};

// Turns the main thread's loop (its task host) until the predicate holds;
// false when it still does not at the time-out.
template <class Predicate>
bool TurnMainLoopUntil(Predicate predicate, int64_t milliseconds = kTestTimeoutMilliseconds) {
  const int64_t deadline = CXDeadlineAfterMilliseconds(milliseconds);
  while (!predicate()) {
    if (CXFileTimeNow() >= deadline) {
      return false;
    }
    CXTaskHost::GetCurrent()->RunTasks();
    ::Sleep(1);
  }
  return true;
}

// WaitForGroup with a time-out: false when the group was still pending then.
// A sleeping waiter only wakes for the pool's own events, so a watchdog
// queues a no-op item of its own group once the time is up.
inline bool WaitForGroupWithin(CXWorkerHost* host,
                               const void* group,
                               int64_t milliseconds = kTestTimeoutMilliseconds) {
  const int64_t deadline = CXDeadlineAfterMilliseconds(milliseconds);
  std::atomic<bool> returned{false};
  std::atomic<bool> timedOut{false};
  static const char kWatchdogGroup = 0;
  TestWorker watchdog([&] {
    while (!returned.load()) {
      if (CXFileTimeNow() >= deadline) {
        timedOut = true;
        static_cast<void>(host->QueueWork(
            host->GetMainThreadId(), &kWatchdogGroup, [] {}, CXWorkerHost::kInheritPriority,
            false));
        return;
      }
      ::Sleep(5);
    }
  });
  host->WaitForGroup(group, [&] { return !timedOut.load(); });
  returned = true;
  static_cast<void>(watchdog.WaitDone());
  return !timedOut.load();
}
