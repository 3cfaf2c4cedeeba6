// CXWorkerChain.h - a queue of jobs run through the worker pool with a limit on how many run
// at once and on how many may be pending before producers wait.
//
// The chain owns no thread: it queues runner items on the pool's any-worker queue, each of
// which runs one job and queues itself again while work remains. Threads: any thread queues
// and waits. Lock order: the chain lock, then the completion lock.
#pragma once

#include "foundation/CXCondition.h"

#include <windows.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>

// Jobs carry a key (a caller's address, 0 for none) so that a waiter can wait
// for part of the chain; key 0 in Wait stands for the whole chain. With a
// parallel limit of 1 the jobs run one after another in queue order.
class CXWorkerChain {
 public:
  static constexpr int32_t kRunnerPriority = 2;  // CXThreadPriority::BelowNormal.

  // pendingLimit: a producer waits while more jobs than this are queued or
  // running; -1 for never.
  CXWorkerChain(uint64_t parallelLimit, int64_t pendingLimit);
  // Blocks: Wait for the whole chain, so no job or runner of it is left.
  ~CXWorkerChain();

  CXWorkerChain(const CXWorkerChain&) = delete;
  CXWorkerChain& operator=(const CXWorkerChain&) = delete;

  // The process-wide serial chain (one job at a time, no pending limit).
  static CXWorkerChain& GetSerial();
  // The chain of the progress logs: four at a time, producers wait beyond 16.
  static CXWorkerChain& GetProgressLog();

  // Appends the job; may start a runner on the pool.
  // Blocks: while the chain holds more jobs than its pending limit; a job of
  // the pool must not queue on a limited chain while the pool has one worker.
  void Queue(std::function<void()> job, uintptr_t key = 0);

  // Returns when no job of the key (0: of the chain) is queued or running, or
  // when keepWaiting returns false (asked at least every 16 ms). Meanwhile
  // the caller runs the chain's jobs itself (a serial chain's through its
  // runner, to keep the order). Returns at once, without helping, once the
  // pool is gone or shutting down.
  // Blocks: until then.
  void Wait(const std::function<bool()>& keepWaiting = {}, uintptr_t key = 0);

  // The job of a runner item.
  void RunnerJob();

 private:
  struct Job {
    std::function<void()> function;
    uintptr_t key = 0;
  };

  // Entered and left with m_lock held; gives it up while the job runs. Runs
  // the first queued job of the key (0: the front job) and sets `ran`. True
  // when the caller should go on: fewer runners are queued than jobs, or (for
  // a key no queued job has) any job is queued.
  bool RunNext(uintptr_t key, bool& ran);
  // Whether the calling thread runs a job of the key. Under m_lock.
  bool IsRunningOnThisThread(uintptr_t key) const;
  void QueueRunner(bool wake);
  int64_t ReadCompletionCounter();
  // Sleeps until the completion counter differs from `counter`, then stores
  // the new value there. False when keepWaiting said stop.
  bool SleepUntilCompletion(int64_t& counter, const std::function<bool()>& keepWaiting);
  int64_t PendingJobs() const;

  const uint64_t m_parallelLimit;
  const int32_t m_priority = kRunnerPriority;
  const int64_t m_pendingLimit;

  // Guards every field up to the completion condition.
  CRITICAL_SECTION m_lock;
  int64_t m_activeRunners = 0;  // Runner items queued or running.
  int64_t m_queuedRunners = 0;  // Runner items queued, not yet started.
  std::deque<Job> m_jobs;
  std::multimap<int64_t, uintptr_t> m_running;  // Thread id -> key, per running job.
  std::map<uintptr_t, int64_t> m_keyCounts;     // Jobs of each key queued or running.

  // Its lock guards the counter; broadcast after every job.
  CXCondition m_completion;
  int64_t m_completionCounter = 0;
};
