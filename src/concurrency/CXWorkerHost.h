// CXWorkerHost.h - the process-wide worker pool: jobs queued by thread key and group, run by
// the pool's worker threads or by the main thread's loop, and waited for by group.
//
// Ownership: the global host is made on first use and deleted by framework shut-down.
// Threads: see the class comment. Lock order: the worker lock, then the queue lock; the
// group lock and the retired lock are never held together with another lock of the host.
#pragma once

#include "concurrency/CXTask.h"
#include "concurrency/CXThread.h"
#include "foundation/CXCondition.h"
#include "foundation/CXMutex.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <utility>

// One queued job. Moved, never copied: a move leaves the source without a job.
// Destroying an item destroys its job without running it.
struct CXWorkItem {
  // Marks an item that holds no job; never a caller's group.
  static constexpr uintptr_t kEmptyGroup = 0xFEEDCEEB;

  CXWorkItem() = default;
  CXWorkItem(uintptr_t itemGroup, std::function<void()> itemJob, int32_t itemPriority)
      : group(itemGroup), job(std::move(itemJob)), priority(itemPriority) {}
  CXWorkItem(CXWorkItem&& other) noexcept { *this = std::move(other); }
  CXWorkItem& operator=(CXWorkItem&& other) noexcept {
    group = other.group;
    job = std::move(other.job);
    other.job = nullptr;
    priority = other.priority;
    return *this;
  }
  CXWorkItem(const CXWorkItem&) = delete;
  CXWorkItem& operator=(const CXWorkItem&) = delete;

  uintptr_t group = kEmptyGroup;  // The group the job counts toward.
  std::function<void()> job;
  int32_t priority = 4;  // The CXThreadPriority level a worker runs the job at.
};

// Jobs are queued under a thread key (kAnyThread: any worker; the main thread's
// id: the main thread's loop; another id: that thread, which must be
// registered) and a group (a caller's address, or null for ungrouped work).
// Each key's queue is first in, first out; priority plays no part in the order.
// A group exists while one of its items is queued or running.
//
// Threads: any thread queues, waits, helps and registers. Run is the main
// thread's task. Jobs run without any lock of the host held; a job may queue
// more work and wait for other groups.
class CXWorkerHost : public CXTask {
 public:
  static constexpr int64_t kAnyThread = -1;
  static constexpr int32_t kInheritPriority = 4;  // The queuing thread's level.
  static constexpr int64_t kMainShareMilliseconds = 10;
  static constexpr int64_t kIdleWaitMilliseconds = 10000;
  static constexpr int64_t kCacheReturnMilliseconds = 15000;

  // A worker of the pool, named "WorkerThread::%d" with a number that is
  // never reused in the process.
  class WorkerThread : public CXThread {
   public:
    explicit WorkerThread(CXWorkerHost* host);
    // Blocks: stops and joins the thread.
    ~WorkerThread() override;

    void Proc() override;

   private:
    CXWorkerHost* m_host;  // Joins its workers before it goes.
  };

  // Lets RunOneMain register the caller once for many calls: the holder is
  // marked when it did, and the caller then unregisters once at the end.
  struct RegistrationHolder {
    bool registered = false;
  };

  // Takes the calling thread's framework main id as the main thread, starts
  // one worker and attaches itself to the main thread's task host.
  CXWorkerHost();
  // Blocks: until the workers have stopped and every WaitForGroup in progress
  // on this host has returned. Queued jobs are destroyed without running.
  ~CXWorkerHost() override;

  // The process-wide host, made on first use. Thread-safe.
  static CXWorkerHost* GetGlobal();
  // Whether the global host exists and is not being shut down.
  static bool IsAvailable();
  // Sets the shutting-down flag (never cleared) and deletes the global host.
  // Blocks: as the destructor.
  static void DeleteGlobal();
  // Sets the shutting-down flag alone: no worker starts from now on.
  static void SetShuttingDown();

  // Queues one job. False, with nothing queued and no group count left
  // raised, when the key is neither kAnyThread, the main thread's id nor a
  // registered thread. With `wake`, a worker is woken (and one started when
  // none is idle and the limit allows).
  bool QueueWork(int64_t threadKey,
                 const void* group,
                 std::function<void()> job,
                 int32_t priority,
                 bool wake);
  bool QueueAny(const void* group, std::function<void()> job, int32_t priority = kInheritPriority) {
    return QueueWork(kAnyThread, group, std::move(job), priority, true);
  }
  // As QueueAny, but wakes no worker: a worker takes it on its next pass.
  bool QueueAnyQuiet(const void* group,
                     std::function<void()> job,
                     int32_t priority = kInheritPriority) {
    return QueueWork(kAnyThread, group, std::move(job), priority, false);
  }
  // For the main thread's loop (or the main thread's next wait).
  bool QueueMain(const void* group, std::function<void()> job) {
    return QueueWork(m_mainThreadId, group, std::move(job), kInheritPriority, true);
  }

  // Returns once the group has no queued or running item, or when
  // keepWaiting (checked after each step) returns false. Meanwhile the caller
  // helps: the main thread runs work queued for itself (of the group first),
  // any other thread runs the group's items from its own and the any-worker
  // queue. Inside a fiber the wait yields to the fiber's owner at each step
  // instead (after the main thread's own work, for a fiber of the main
  // thread), so the owner and its other fibers run meanwhile; a fiber that may
  // not yield waits as its thread would. Only the sleeping step has no
  // time-out; pass keepWaiting where a group may never empty.
  // Blocks: until the group is gone or keepWaiting says stop.
  void WaitForGroup(const void* group, const std::function<bool()>& keepWaiting = {});

  // Runs at most one item of the group (null: ungrouped items) on the calling
  // thread, from its own key and, unless ownQueueOnly, from kAnyThread.
  bool RunOne(const void* group, bool ownQueueOnly);
  // Runs at most one item queued under the calling thread's own key, any group.
  bool RunOneMain(RegistrationHolder* holder);
  // One helping step as a waiter takes it; false at once when a group is
  // given and has no item. True when an item ran.
  bool HelpOnce(const void* group, bool ownQueueOnly);

  // Counts the calling thread in or out. When a thread other than the main
  // thread drops its last registration, the work still queued under its id
  // runs on it at once, so nothing is left behind.
  void RegisterThread(bool registering);
  bool IsRegisteredThread(int64_t threadId);
  // Runs every item queued under the calling thread's own key.
  void DrainOwnQueue();

  // The main thread's task: runs main-thread items for up to 10 ms per turn
  // (at least one when one is queued) and deletes at most one retired worker.
  void Run() override;

  // Applies the clients' worker requests: starts up to the largest minimum,
  // retires down to the largest maximum.
  void RecomputeThreadCounts();
  // Client 0 asks for exactly one worker; nothing else changes the requests.
  void ResetClientThreads();
  // Starts workers until there are `count`, never more than the thread limit,
  // and none once shut-down has begun.
  void StartWorkers(int64_t count);
  // Retires workers until at most `count` remain; Run, StopAllWorkers or the
  // destructor joins and deletes them.
  void TrimWorkers(int64_t count);
  // Blocks: retires every worker and joins and deletes them.
  void StopAllWorkers();

  int64_t GetMainThreadId() const { return m_mainThreadId; }
  int64_t GetWorkerCount();

 private:
  // The next item for the calling thread: its own key first, then (unless
  // ownQueueOnly) kAnyThread; with byGroup, the first item of that group.
  bool TakeWork(uintptr_t group, bool ownQueueOnly, bool byGroup, CXWorkItem& item);
  // Destroys the job and ends the item's membership of its group; the last
  // item of a group wakes the group's waiters.
  void Complete(CXWorkItem& item);
  void RunAndComplete(CXWorkItem& item);
  void AddWorker(WorkerThread* worker);
  bool IsClosing() const;

  const int64_t m_mainThreadId;

  // Lock order: m_workerCondition's lock, then m_queueLock.
  CXRecursiveMutex m_queueLock;
  std::map<int64_t, std::deque<CXWorkItem>> m_queues;  // Guarded by m_queueLock.
  std::map<int64_t, int32_t> m_registered;             // Guarded by m_queueLock.

  // Its lock guards the group counts and the waiters; broadcast with a new
  // serial whenever an item enters a queue or a group disappears.
  CXCondition m_groupCondition;
  std::map<uintptr_t, int32_t> m_groupCounts;  // Guarded by m_groupCondition.
  int32_t m_waiters = 0;      // WaitForGroup calls in progress. Guarded by m_groupCondition.
  bool m_destroying = false;  // Guarded by m_groupCondition.

  CRITICAL_SECTION m_retiredLock;
  std::deque<WorkerThread*> m_retired;  // Guarded by m_retiredLock.

  // Its lock (the worker lock) guards the fields below; idle workers sleep on it.
  CXCondition m_workerCondition;
  std::set<WorkerThread*> m_workers;
  std::map<int64_t, std::pair<int32_t, int32_t>> m_clientRequests;  // Key -> {min, max}.
  std::atomic<int64_t> m_threadLimit{8};  // Stored just after the worker lock is left.
  int64_t m_idleWorkers = 0;              // Started workers not running a job.
  bool m_closing = false;                 // Set by the destructor: no worker starts.
};
