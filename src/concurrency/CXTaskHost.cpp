// CXTaskHost.cpp - the tasks of one thread, run once per turn of its loop.
#include "concurrency/CXTaskHost.h"

#include "concurrency/CXTask.h"
#include "concurrency/CXThread.h"
#include "foundation/CXCriticalSection.h"
#include "foundation/CXThreadLocal.h"

#include <algorithm>
#include <map>

namespace {

// The host of each thread id. Made on first use and never freed, so that
// hosts of static initialisers and late exit handlers still find it.
struct HostTable {
  HostTable() { CXInitialiseCriticalSection(&lock); }

  CRITICAL_SECTION lock;
  std::map<int64_t, CXTaskHost*> hosts;  // Guarded by lock.
};

HostTable& Table() {
  static HostTable* table = new HostTable;
  return *table;
}

// The exit handler of a thread that has a host; runs on that thread.
void RemoveHost(CXTaskHost* host, int64_t threadId) {
  HostTable& table = Table();
  CXScopedLock locker(&table.lock);
  auto entry = table.hosts.find(threadId);
  if (entry != table.hosts.end() && entry->second == host) {
    table.hosts.erase(entry);
  }
  CXThreadLocalData* data = CXThreadLocalData::Current();
  if (data->m_taskHost == host) {
    data->m_taskHost = nullptr;
  }
  delete host;
}

// Called under the table lock, which the removing handler takes too: the
// exit-handler lock is not held while a handler runs, so this cannot deadlock.
void AddRemovingHandler(CXThread* thread, CXTaskHost* host, int64_t threadId) {
  CXThread::AddExitHandler(thread, [host, threadId] { RemoveHost(host, threadId); });
}

}  // namespace

CXTaskHost::CXTaskHost() {
  CXInitialiseCriticalSection(&m_pendingLock);
}

CXTaskHost::~CXTaskHost() {
  {
    CXRecursiveMutexLocker runList(&m_runListLock);
    CXScopedLock pending(&m_pendingLock);
    for (CXTask* task : m_runList) {
      CXTaskHost* expected = this;
      task->m_host.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
    }
    for (CXTask* task : m_pending) {
      CXTaskHost* expected = this;
      task->m_host.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
    }
    m_runList.clear();
    m_pending.clear();
  }
  ::DeleteCriticalSection(&m_pendingLock);
}

CXTaskHost* CXTaskHost::GetForThread(int64_t threadId) {
  HostTable& table = Table();
  CXScopedLock locker(&table.lock);
  auto entry = table.hosts.find(threadId);
  if (entry != table.hosts.end()) {
    return entry->second;
  }
  auto* host = new CXTaskHost;
  table.hosts.emplace(threadId, host);
  CXThread* thread = CXThread::FindByThreadId(threadId);
  if (thread == nullptr && threadId == CXCurrentThreadId()) {
    // Without a thread registry the calling thread still knows its object.
    thread = CXThread::GetCurrent();
  }
  if (thread != nullptr) {
    AddRemovingHandler(thread, host, threadId);
  }
  return host;
}

void CXTaskHost::CreateForCurrentThread() {
  const int64_t threadId = CXCurrentThreadId();
  HostTable& table = Table();
  CXScopedLock locker(&table.lock);
  CXTaskHost*& slot = table.hosts[threadId];
  if (slot != nullptr) {
    return;
  }
  slot = new CXTaskHost;
  if (CXThread* thread = CXThread::GetCurrent()) {
    AddRemovingHandler(thread, slot, threadId);
  }
}

CXTaskHost* CXTaskHost::GetCurrent() {
  CXThreadLocalData* data = CXThreadLocalData::Current();
  if (data->m_taskHost == nullptr) {
    data->m_taskHost = GetForThread(CXCurrentThreadId());
  }
  return data->m_taskHost;
}

void CXTaskHost::AttachTask(CXTask* task) {
  {
    CXScopedLock pending(&m_pendingLock);
    CXTaskHost* expected = nullptr;
    if (!task->m_host.compare_exchange_strong(expected, this, std::memory_order_acq_rel)) {
      return;
    }
    m_pending.insert(task);
  }
  std::vector<CXTask*> children;
  {
    CXRecursiveMutexLocker runList(&m_runListLock);
    children = task->m_children;
  }
  for (CXTask* child : children) {
    AttachTask(child);
  }
}

void CXTaskHost::DetachTask(CXTask* task) {
  {
    CXScopedLock pending(&m_pendingLock);
    CXTaskHost* expected = this;
    task->m_host.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
    m_pending.erase(task);
  }
  std::vector<CXTask*> children;
  {
    CXRecursiveMutexLocker runList(&m_runListLock);
    auto found = std::find(m_runList.begin(), m_runList.end(), task);
    if (found != m_runList.end()) {
      m_runList.erase(found);
    }
    children = task->m_children;
  }
  for (auto child = children.rbegin(); child != children.rend(); ++child) {
    DetachTask(*child);
  }
}

void CXTaskHost::RunTasks() {
  CXRecursiveMutexLocker locker(&m_runListLock);
  if (m_passPosition != -1) {
    return;  // A task of this host is pumping the loop.
  }
  {
    CXScopedLock pending(&m_pendingLock);
    m_runList.insert(m_runList.end(), m_pending.begin(), m_pending.end());
    m_pending.clear();
  }
  m_passThreadId = CXCurrentThreadId();
  m_passPosition = 0;
  while (m_passPosition < static_cast<int32_t>(m_runList.size())) {
    CXTask* task = m_runList[static_cast<size_t>(m_passPosition)];
    ++m_passPosition;
    m_currentTask = task;
    // Run executes without this host's locks (one level is given up), so it
    // may attach and detach tasks.
    m_runListLock.Unlock();
    task->Run();
    m_runListLock.Lock();
    m_currentTask = nullptr;
  }
  m_passPosition = -1;
  m_passThreadId = -1;
}
