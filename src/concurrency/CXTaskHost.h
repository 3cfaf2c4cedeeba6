// CXTaskHost.h - the tasks of one thread, run once per turn of its loop.
//
// Ownership: one host per thread, deleted by that thread's exit handler; tasks are not
// owned. Threads: any thread attaches and detaches; RunTasks on the host's thread only.
// Lock order: the host table lock, a host's run-list lock, its pending lock.
#pragma once

#include "foundation/CXMutex.h"

#include <windows.h>

#include <cstdint>
#include <set>
#include <vector>

class CXTask;

// Made on first request for a thread. The table lock may be held while a
// thread's exit-handler lock is taken (adding the handler that deletes the host).
class CXTaskHost {
 public:
  CXTaskHost();
  // Detaches every task (their host becomes null); the tasks are not deleted.
  virtual ~CXTaskHost();

  CXTaskHost(const CXTaskHost&) = delete;
  CXTaskHost& operator=(const CXTaskHost&) = delete;

  // The host of a thread, made on first request. When the thread is a
  // framework thread, its end deletes the host.
  static CXTaskHost* GetForThread(int64_t threadId);
  // Makes the calling thread's host if it has none (framework start-up).
  static void CreateForCurrentThread();
  // The calling thread's host, made on first request and cached per thread.
  static CXTaskHost* GetCurrent();

  // Nothing when the task has a host already (this or another); otherwise the
  // task, then its children, run from the next pass on.
  void AttachTask(CXTask* task);
  // Takes the task and then its children (last first) out of this host; a
  // task attached elsewhere keeps its host. The pass in progress keeps its
  // position, so the task that followed a detached one waits for the next pass.
  void DetachTask(CXTask* task);
  // One pass: each task attached before it began runs once, in run order.
  // Returns at once when a pass of this host is already in progress (a task
  // pumping the loop).
  void RunTasks();

  // The task whose Run is in progress, or null. Host thread only.
  CXTask* GetCurrentTask() const { return m_currentTask; }

 private:
  friend class CXTask;

  std::vector<CXTask*> m_runList;  // Guarded by m_runListLock.
  std::set<CXTask*> m_pending;     // Attached since the last pass. Guarded by m_pendingLock.
  CRITICAL_SECTION m_pendingLock;  // Also serialises changes of the tasks' host fields.
  int32_t m_passPosition =
      -1;  // Next task of the pass; -1 when none runs. Guarded by m_runListLock.
  CXTask* m_currentTask = nullptr;  // Guarded by m_runListLock.
  int64_t m_passThreadId = -1;      // Guarded by m_runListLock.
  CXRecursiveMutex m_runListLock;
};
