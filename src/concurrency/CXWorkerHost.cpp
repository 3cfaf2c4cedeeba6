// CXWorkerHost.cpp - the process-wide worker pool.
#include "concurrency/CXWorkerHost.h"

#include "concurrency/CXConditionLocker.h"
#include "concurrency/CXFiber.h"
#include "concurrency/CXTaskHost.h"
#include "concurrency/CXThreadWaitHook.h"
#include "foundation/CXCriticalSection.h"
#include "foundation/CXDeadline.h"
#include "foundation/CXGenericEvent.h"
#include "foundation/CXSmallObjectAllocator.h"
#include "foundation/CXThreadLocal.h"
#include "foundation/CXTime.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

std::atomic<CXWorkerHost*> g_globalHost{nullptr};
std::atomic<bool> g_shuttingDown{false};
std::atomic<int32_t> g_workerNumber{0};

// Guards the making of the global host. Made on first use and never freed:
// a static destructor may still ask for the host.
CRITICAL_SECTION& CreationLock() {
  static CRITICAL_SECTION* const lock = [] {
    auto* section = new CRITICAL_SECTION;
    CXInitialiseCriticalSection(section);
    return section;
  }();
  return *lock;
}

CXString NextWorkerName() {
  char name[32];
  std::snprintf(name, sizeof(name), "WorkerThread::%d",
                static_cast<int>(g_workerNumber.fetch_add(1, std::memory_order_acq_rel) + 1));
  return CXString(name);
}

int64_t NowMilliseconds() {
  return CXTime::Now().GetMilliseconds();
}

// Gives every free block of the calling thread's cache back to the pool.
void ReturnCachedBlocks(SmallObjectCache* cache) {
  for (int sizeClass = 0; sizeClass < SmallObjectCache::kClassCount; ++sizeClass) {
    std::vector<void*>& blocks = cache->GetFreeBlocks(sizeClass);
    if (!blocks.empty()) {
      SmallObjectPool::GetGlobal()->ReturnBlocks(sizeClass, blocks, 0);
    }
  }
}

}  // namespace

// ---- CXWorkerHost::WorkerThread ----

CXWorkerHost::WorkerThread::WorkerThread(CXWorkerHost* host)
    : CXThread(NextWorkerName()), m_host(host) {}

CXWorkerHost::WorkerThread::~WorkerThread() {
  Stop();
}

void CXWorkerHost::WorkerThread::Proc() {
  CXWorkerHost* host = m_host;
  host->RegisterThread(true);
  {
    CXConditionLocker workerLock(host->m_workerCondition);
    int64_t lastFinished = 0;  // 0: no job finished yet.
    while (!IsStopRequested()) {
      CXWorkItem item;
      if (host->TakeWork(0, false, false, item)) {
        --host->m_idleWorkers;
        host->m_workerCondition.Unlock();
        SetPriority(static_cast<CXThreadPriority>(item.priority));
        host->RunAndComplete(item);
        host->m_workerCondition.Lock();
        ++host->m_idleWorkers;
        lastFinished = NowMilliseconds();
        continue;
      }
      SetPriority(CXThreadPriority::AboveNormal);  // The level idle workers wait at.
      // An idle pool should hold no private memory: after a quiet spell the
      // cache goes back to the shared pool.
      if (lastFinished != 0 && NowMilliseconds() - lastFinished > kCacheReturnMilliseconds) {
        lastFinished = NowMilliseconds();
        if (SmallObjectCache* cache = CXThreadLocalData::Current()->m_smallObjectCache) {
          host->m_workerCondition.Unlock();
          ReturnCachedBlocks(cache);
          host->m_workerCondition.Lock();
          continue;  // Work may have come while the lock was given up.
        }
      }
      static_cast<void>(host->m_workerCondition.WaitUntil(
          CXDeadlineAfterMilliseconds(kIdleWaitMilliseconds)));  // The loop re-checks.
    }
    --host->m_idleWorkers;
  }
  host->RegisterThread(false);
}

// ---- CXWorkerHost ----

CXWorkerHost::CXWorkerHost() : CXTask("CXWorkerHost"), m_mainThreadId(CXThread::GetMainThreadId()) {
  CXInitialiseCriticalSection(&m_retiredLock);
  {
    CXConditionLocker workerLock(m_workerCondition);
    m_clientRequests[0] = {1, 1};
  }
  RecomputeThreadCounts();
  CXTaskHost::GetForThread(m_mainThreadId)->AttachTask(this);
}

CXWorkerHost::~CXWorkerHost() {
  {
    // A job still running could otherwise start a worker after the trim.
    CXConditionLocker workerLock(m_workerCondition);
    m_closing = true;
  }
  TrimWorkers(0);
  for (;;) {
    WorkerThread* worker = nullptr;
    {
      CXScopedLock retired(&m_retiredLock);
      if (m_retired.empty()) {
        break;
      }
      worker = m_retired.back();
      m_retired.pop_back();
    }
    worker->Stop();
    delete worker;
  }
  if (CXTaskHost* host = GetHost()) {
    host->DetachTask(this);
  }
  std::map<int64_t, std::deque<CXWorkItem>> queues;
  {
    CXRecursiveMutexLocker queueLock(&m_queueLock);
    queues.swap(m_queues);
  }
  queues.clear();  // Jobs are destroyed unrun, with no lock held.
  {
    CXConditionLocker groupLock(m_groupCondition);
    m_groupCounts.clear();
    m_destroying = true;
    m_groupCondition.Broadcast();
    // Waiters on other threads return now that their groups are gone; they
    // must be out before the members they read go.
    while (m_waiters > 0) {
      m_groupCondition.Wait();
    }
  }
  ::DeleteCriticalSection(&m_retiredLock);
}

CXWorkerHost* CXWorkerHost::GetGlobal() {
  CXWorkerHost* host = g_globalHost.load(std::memory_order_acquire);
  if (host != nullptr) {
    return host;
  }
  CXScopedLock locker(&CreationLock());
  host = g_globalHost.load(std::memory_order_acquire);
  if (host == nullptr) {
    host = new CXWorkerHost;
    g_globalHost.store(host, std::memory_order_release);
  }
  return host;
}

bool CXWorkerHost::IsAvailable() {
  return g_globalHost.load(std::memory_order_acquire) != nullptr &&
         !g_shuttingDown.load(std::memory_order_acquire);
}

void CXWorkerHost::DeleteGlobal() {
  CXWorkerHost* host = g_globalHost.load(std::memory_order_acquire);
  if (host == nullptr) {
    return;
  }
  g_shuttingDown.store(true, std::memory_order_release);
  // The pointer stays until the host is gone: jobs still running during the
  // deletion queue into this host rather than making a new one.
  delete host;
  g_globalHost.store(nullptr, std::memory_order_release);
}

void CXWorkerHost::SetShuttingDown() {
  g_shuttingDown.store(true, std::memory_order_release);
}

bool CXWorkerHost::IsClosing() const {
  return m_closing || g_shuttingDown.load(std::memory_order_acquire);
}

bool CXWorkerHost::QueueWork(int64_t threadKey,
                             const void* group,
                             std::function<void()> job,
                             int32_t priority,
                             bool wake) {
  if (priority == kInheritPriority) {
    if (CXThread* thread = CXThread::GetCurrent()) {
      priority = static_cast<int32_t>(thread->GetPriority());
    }
  }
  const uintptr_t groupKey = reinterpret_cast<uintptr_t>(group);
  CXWorkItem item(groupKey, std::move(job), priority);
  {
    CXConditionLocker groupLock(m_groupCondition);
    ++m_groupCounts[groupKey];
  }
  bool refused = false;
  {
    CXRecursiveMutexLocker queueLock(&m_queueLock);
    if (threadKey != kAnyThread && threadKey != m_mainThreadId &&
        m_registered.find(threadKey) == m_registered.end()) {
      refused = true;
    } else {
      m_queues[threadKey].push_back(std::move(item));
    }
  }
  if (refused) {
    Complete(item);
    return false;
  }
  {
    // After the item is in its queue, so that every waiter woken can take it.
    CXConditionLocker groupLock(m_groupCondition);
    m_groupCondition.Broadcast();
  }
  if (!wake) {
    return true;
  }
  bool startOne = false;
  int64_t wanted = 0;
  {
    CXConditionLocker workerLock(m_workerCondition);
    if (threadKey == kAnyThread) {
      m_workerCondition.Signal();
    } else if (threadKey != m_mainThreadId) {
      m_workerCondition.Broadcast();  // The one worker it is meant for may be any of them.
    }
    wanted = static_cast<int64_t>(m_workers.size()) + 1;
    startOne = m_idleWorkers == 0 && wanted <= m_threadLimit.load(std::memory_order_acquire);
  }
  if (startOne) {
    StartWorkers(wanted);
  }
  return true;
}

bool CXWorkerHost::TakeWork(uintptr_t group, bool ownQueueOnly, bool byGroup, CXWorkItem& item) {
  item = CXWorkItem();
  const int64_t keys[] = {CXCurrentThreadId(), kAnyThread};
  const int keyCount = ownQueueOnly ? 1 : 2;
  CXRecursiveMutexLocker queueLock(&m_queueLock);
  for (int i = 0; i < keyCount; ++i) {
    auto queue = m_queues.find(keys[i]);
    if (queue == m_queues.end()) {
      continue;
    }
    std::deque<CXWorkItem>& items = queue->second;
    auto taken = items.begin();
    if (byGroup) {
      taken = std::find_if(items.begin(), items.end(),
                           [group](const CXWorkItem& queued) { return queued.group == group; });
    }
    if (taken != items.end()) {
      item = std::move(*taken);
      items.erase(taken);
      return true;
    }
  }
  return false;
}

void CXWorkerHost::Complete(CXWorkItem& item) {
  item.job = nullptr;  // Its captures go before the group may look empty.
  CXConditionLocker groupLock(m_groupCondition);
  auto count = m_groupCounts.find(item.group);
  if (count == m_groupCounts.end()) {
    return;  // The host is going and has dropped every group.
  }
  if (--count->second <= 0) {
    m_groupCounts.erase(count);
    m_groupCondition.Broadcast();
  }
}

void CXWorkerHost::RunAndComplete(CXWorkItem& item) {
  item.job();
  Complete(item);
}

void CXWorkerHost::WaitForGroup(const void* group, const std::function<bool()>& keepWaiting) {
  const uintptr_t groupKey = reinterpret_cast<uintptr_t>(group);
  {
    CXConditionLocker groupLock(m_groupCondition);
    if (m_destroying || m_groupCounts.find(groupKey) == m_groupCounts.end()) {
      return;
    }
    ++m_waiters;
  }
  // Inside a fiber the thread counts as its owner's, and the wait hands control back to
  // the owner instead of blocking it; once a yield is refused (the fiber is finishing or
  // may not yield) the rest of the wait runs as on an ordinary thread.
  CXFiber* const fiber = CXFiber::GetCurrent();
  bool yieldToOwner = fiber != nullptr;
  const bool onMainThread = CXFiber::GetEffectiveThreadId() == m_mainThreadId;
  for (;;) {
    int64_t serial = 0;
    {
      CXConditionLocker groupLock(m_groupCondition);
      if (m_groupCounts.find(groupKey) == m_groupCounts.end()) {
        break;
      }
      serial = CXGenericEvent::NextSerial();
    }
    RunThreadWaitHooks();
    bool ran = false;
    if (yieldToOwner) {
      if (onMainThread) {
        static_cast<void>(RunOneMain(nullptr));  // Main-thread work runs either way.
      }
      fiber->SetWaitingForGroup(true);
      yieldToOwner = CXFiber::Yield();
      fiber->SetWaitingForGroup(false);
      ran = true;  // Back from the owner, or about to wait as an ordinary thread: look again.
    } else if (onMainThread) {
      ran = RunOne(group, true) || RunOneMain(nullptr);
    } else {
      ran = RunOne(group, false);
    }
    if (!ran) {
      CXConditionLocker groupLock(m_groupCondition);
      if (m_groupCounts.find(groupKey) == m_groupCounts.end()) {
        break;
      }
      // An item queued between the help and this point has broadcast
      // already: sleeping now would miss it.
      if (!m_groupCondition.IsSetSince(serial)) {
        m_groupCondition.Wait();
      }
    }
    if (keepWaiting && !keepWaiting()) {
      break;
    }
  }
  CXConditionLocker groupLock(m_groupCondition);
  if (--m_waiters == 0 && m_destroying) {
    m_groupCondition.Broadcast();  // The destructor waits for the last waiter.
  }
}

bool CXWorkerHost::RunOne(const void* group, bool ownQueueOnly) {
  RegisterThread(true);
  CXWorkItem item;
  const bool taken = TakeWork(reinterpret_cast<uintptr_t>(group), ownQueueOnly, true, item);
  if (taken) {
    RunAndComplete(item);
  }
  RegisterThread(false);
  return taken;
}

bool CXWorkerHost::RunOneMain(RegistrationHolder* holder) {
  CXWorkItem item;
  if (!TakeWork(0, true, false, item)) {
    return false;
  }
  if (holder == nullptr || !holder->registered) {
    RegisterThread(true);
    if (holder != nullptr) {
      holder->registered = true;
    }
  }
  RunAndComplete(item);
  if (holder == nullptr) {
    RegisterThread(false);
  }
  return true;
}

bool CXWorkerHost::HelpOnce(const void* group, bool ownQueueOnly) {
  if (group != nullptr) {
    CXConditionLocker groupLock(m_groupCondition);
    if (m_groupCounts.find(reinterpret_cast<uintptr_t>(group)) == m_groupCounts.end()) {
      return false;
    }
  }
  if (CXThread::IsMainThread()) {
    return RunOne(group, true) || RunOneMain(nullptr);
  }
  return RunOne(group, ownQueueOnly);
}

void CXWorkerHost::RegisterThread(bool registering) {
  const int64_t self = CXCurrentThreadId();
  bool dropped = false;
  {
    CXRecursiveMutexLocker queueLock(&m_queueLock);
    if (registering) {
      ++m_registered[self];
    } else {
      auto entry = m_registered.find(self);
      if (entry != m_registered.end() && --entry->second <= 0) {
        m_registered.erase(entry);
        dropped = true;
      }
    }
  }
  if (dropped && !CXThread::IsMainThread()) {
    DrainOwnQueue();
  }
}

bool CXWorkerHost::IsRegisteredThread(int64_t threadId) {
  CXRecursiveMutexLocker queueLock(&m_queueLock);
  return m_registered.find(threadId) != m_registered.end();
}

void CXWorkerHost::DrainOwnQueue() {
  CXWorkItem item;
  while (TakeWork(0, true, false, item)) {
    RunAndComplete(item);
  }
}

void CXWorkerHost::Run() {
  const uint64_t start = CXTime::GetMonotonicTime(1000);
  RegistrationHolder holder;
  // One item runs whenever one is queued; an item begun within the share
  // runs to its end.
  while (RunOneMain(&holder) &&
         CXTime::GetMonotonicTime(1000) <= start + static_cast<uint64_t>(kMainShareMilliseconds)) {
  }
  if (holder.registered) {
    RegisterThread(false);
  }
  WorkerThread* finished = nullptr;
  {
    CXScopedLock retired(&m_retiredLock);
    if (!m_retired.empty() && !m_retired.back()->IsRunning()) {
      finished = m_retired.back();
      m_retired.pop_back();
    }
  }
  if (finished != nullptr) {
    finished->Stop();
    delete finished;
  }
}

void CXWorkerHost::RecomputeThreadCounts() {
  int64_t startCount = 1;
  int64_t limit = 1;
  {
    CXConditionLocker workerLock(m_workerCondition);
    for (const auto& [client, request] : m_clientRequests) {
      startCount = std::max<int64_t>(startCount, request.first);
      limit = std::max<int64_t>(limit, request.second);
    }
  }
  m_threadLimit.store(limit, std::memory_order_release);
  StartWorkers(startCount);
  TrimWorkers(limit);
}

void CXWorkerHost::ResetClientThreads() {
  {
    CXConditionLocker workerLock(m_workerCondition);
    m_clientRequests[0] = {1, 1};
  }
  RecomputeThreadCounts();
}

void CXWorkerHost::StartWorkers(int64_t count) {
  CXConditionLocker workerLock(m_workerCondition);
  int64_t target = std::min(count, m_threadLimit.load(std::memory_order_acquire));
  while (!IsClosing() && static_cast<int64_t>(m_workers.size()) < target) {
    ++m_idleWorkers;
    m_workerCondition.Unlock();
    auto* worker = new WorkerThread(this);
    m_workerCondition.Lock();
    AddWorker(worker);
    target = std::min(target, m_threadLimit.load(std::memory_order_acquire));
  }
}

void CXWorkerHost::AddWorker(WorkerThread* worker) {
  // Entered and left with the worker lock held; the thread starts without it.
  m_workers.insert(worker);
  m_workerCondition.Unlock();
  worker->Start();
  m_workerCondition.Lock();
}

void CXWorkerHost::TrimWorkers(int64_t count) {
  std::vector<WorkerThread*> retiring;
  {
    CXConditionLocker workerLock(m_workerCondition);
    while (static_cast<int64_t>(m_workers.size()) > count) {
      WorkerThread* worker = *m_workers.begin();
      worker->RequestStop();
      m_workers.erase(m_workers.begin());
      retiring.push_back(worker);
    }
    // The idle count is the retiring workers' to lower as they leave.
    m_workerCondition.Broadcast();
  }
  CXScopedLock retired(&m_retiredLock);
  m_retired.insert(m_retired.end(), retiring.begin(), retiring.end());
}

void CXWorkerHost::StopAllWorkers() {
  TrimWorkers(0);
  for (;;) {
    WorkerThread* worker = nullptr;
    {
      CXScopedLock retired(&m_retiredLock);
      if (m_retired.empty()) {
        return;
      }
      worker = m_retired.back();
      m_retired.pop_back();
    }
    worker->Stop();
    delete worker;
  }
}

int64_t CXWorkerHost::GetWorkerCount() {
  CXConditionLocker workerLock(m_workerCondition);
  return static_cast<int64_t>(m_workers.size());
}
