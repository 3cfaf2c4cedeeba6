// ConcurrencyTestSupport.h - waits with time-outs and the thread registry for
// the tests of threads, tasks and messages.
#pragma once

#include "concurrency/CXThreadRegistry.h"
#include "foundation/CXDeadline.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <utility>

// Long enough for a loaded machine; a deadlock fails one test instead of
// hanging the run.
inline constexpr int64_t kTestTimeoutMilliseconds = 10000;

inline int64_t TestDeadline() {
  return CXDeadlineAfterMilliseconds(kTestTimeoutMilliseconds);
}

// Polls until the predicate holds; false when it still does not at the time-out.
template <class Predicate>
bool WaitFor(Predicate predicate, int64_t milliseconds = kTestTimeoutMilliseconds) {
  const int64_t deadline = CXDeadlineAfterMilliseconds(milliseconds);
  while (!predicate()) {
    if (CXFileTimeNow() >= deadline) {
      return false;
    }
    ::Sleep(1);
  }
  return true;
}

// The thread registry with this thread adopted as "main", for one test.
class ScopedThreadRegistry {
 public:
  ScopedThreadRegistry() { CXThreadRegistry::Initialise(); }
  ~ScopedThreadRegistry() { CXThreadRegistry::Shutdown(); }

  ScopedThreadRegistry(const ScopedThreadRegistry&) = delete;
  ScopedThreadRegistry& operator=(const ScopedThreadRegistry&) = delete;
};

// Runs a job on its own thread. A job that never finishes (a deadlock under
// test) is abandoned at destruction instead of hanging the test.
class TestWorker {
 public:
  template <class Job>
  explicit TestWorker(Job job)
      : m_thread([this, job = std::move(job)]() mutable {
          job();
          m_done = true;
        }) {}
  ~TestWorker() {
    if (m_done.load()) {
      m_thread.join();
    } else {
      m_thread.detach();
    }
  }

  TestWorker(const TestWorker&) = delete;
  TestWorker& operator=(const TestWorker&) = delete;

  bool IsDone() const { return m_done.load(); }
  // False when the job has not finished within the time-out.
  bool WaitDone(int64_t milliseconds = kTestTimeoutMilliseconds) {
    return WaitFor([this] { return m_done.load(); }, milliseconds);
  }

 private:
  std::atomic<bool> m_done{false};
  std::thread m_thread;
};
