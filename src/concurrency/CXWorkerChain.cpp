// CXWorkerChain.cpp - a queue of jobs run through the worker pool under limits.
#include "concurrency/CXWorkerChain.h"

#include "concurrency/CXConditionLocker.h"
#include "concurrency/CXWorkerHost.h"
#include "foundation/CXCriticalSection.h"
#include "foundation/CXDeadline.h"
#include "foundation/CXThreadLocal.h"

#include <algorithm>
#include <utility>

namespace {

constexpr int64_t kPredicateCheckMilliseconds = 16;

}  // namespace

CXWorkerChain::CXWorkerChain(uint64_t parallelLimit, int64_t pendingLimit)
    : m_parallelLimit(parallelLimit), m_pendingLimit(pendingLimit) {
  CXInitialiseCriticalSection(&m_lock);
}

CXWorkerChain::~CXWorkerChain() {
  Wait();
  ::DeleteCriticalSection(&m_lock);
}

CXWorkerChain& CXWorkerChain::GetSerial() {
  static CXWorkerChain chain(1, -1);
  return chain;
}

CXWorkerChain& CXWorkerChain::GetProgressLog() {
  static CXWorkerChain chain(4, 16);
  return chain;
}

int64_t CXWorkerChain::PendingJobs() const {
  return static_cast<int64_t>(m_jobs.size() + m_running.size());
}

int64_t CXWorkerChain::ReadCompletionCounter() {
  CXConditionLocker completionLock(m_completion);
  return m_completionCounter;
}

void CXWorkerChain::Queue(std::function<void()> job, uintptr_t key) {
  bool startRunner = false;
  bool mustWait = false;
  int64_t counter = 0;
  {
    CXScopedLock lock(&m_lock);
    m_jobs.push_back(Job{std::move(job), key});
    ++m_keyCounts[key];
    if (static_cast<uint64_t>(m_activeRunners) < m_parallelLimit) {
      ++m_activeRunners;
      ++m_queuedRunners;
      startRunner = true;
    }
    counter = ReadCompletionCounter();
    mustWait = m_pendingLimit >= 0 && PendingJobs() > m_pendingLimit;
  }
  if (startRunner) {
    QueueRunner(true);
  }
  while (mustWait) {
    {
      CXConditionLocker completionLock(m_completion);
      while (m_completionCounter == counter) {
        m_completion.Wait();
      }
      counter = m_completionCounter;
    }
    CXScopedLock lock(&m_lock);
    mustWait = PendingJobs() > m_pendingLimit;
  }
}

void CXWorkerChain::QueueRunner(bool wake) {
  // The runner captures this: the destructor waits for the chain's group.
  static_cast<void>(CXWorkerHost::GetGlobal()->QueueWork(
      CXWorkerHost::kAnyThread, this, [this] { RunnerJob(); }, m_priority,
      wake));  // The any-worker key is never refused.
}

void CXWorkerChain::RunnerJob() {
  bool goOn = false;
  {
    CXScopedLock lock(&m_lock);
    --m_queuedRunners;
    bool ran = false;
    goOn = RunNext(0, ran);
    if (goOn) {
      ++m_queuedRunners;
    } else {
      --m_activeRunners;
    }
  }
  if (goOn) {
    // Quietly to the back of the queue: chain jobs take turns with other work.
    QueueRunner(false);
  }
}

bool CXWorkerChain::RunNext(uintptr_t key, bool& ran) {
  ran = false;
  if (m_jobs.empty()) {
    return false;
  }
  auto picked = m_jobs.begin();
  if (key != 0) {
    picked = std::find_if(m_jobs.begin(), m_jobs.end(),
                          [key](const Job& queued) { return queued.key == key; });
    if (picked == m_jobs.end()) {
      return true;  // Jobs of other keys are queued.
    }
  }
  Job job = std::move(*picked);
  m_jobs.erase(picked);
  const auto record = m_running.emplace(CXCurrentThreadId(), job.key);

  ::LeaveCriticalSection(&m_lock);
  job.function();
  job.function = nullptr;
  ::EnterCriticalSection(&m_lock);

  auto count = m_keyCounts.find(job.key);
  if (count != m_keyCounts.end() && --count->second <= 0) {
    m_keyCounts.erase(count);
  }
  m_running.erase(record);
  {
    CXConditionLocker completionLock(m_completion);
    ++m_completionCounter;
    m_completion.Broadcast();
  }
  ran = true;
  return m_queuedRunners < static_cast<int64_t>(m_jobs.size());
}

bool CXWorkerChain::IsRunningOnThisThread(uintptr_t key) const {
  const auto [first, last] = m_running.equal_range(CXCurrentThreadId());
  return std::any_of(first, last, [key](const auto& entry) { return entry.second == key; });
}

bool CXWorkerChain::SleepUntilCompletion(int64_t& counter,
                                         const std::function<bool()>& keepWaiting) {
  CXConditionLocker completionLock(m_completion);
  while (m_completionCounter == counter) {
    if (!keepWaiting) {
      m_completion.Wait();
      continue;
    }
    m_completion.Unlock();
    const bool goOn = keepWaiting();
    m_completion.Lock();
    if (!goOn) {
      return false;
    }
    if (m_completionCounter != counter) {
      break;
    }
    static_cast<void>(m_completion.WaitUntil(
        CXDeadlineAfterMilliseconds(kPredicateCheckMilliseconds)));  // The loop re-checks.
  }
  counter = m_completionCounter;
  return true;
}

void CXWorkerChain::Wait(const std::function<bool()>& keepWaiting, uintptr_t key) {
  int64_t counter = 0;
  {
    CXScopedLock lock(&m_lock);
    counter = ReadCompletionCounter();
  }
  for (;;) {
    bool ran = false;
    bool help = false;
    {
      CXScopedLock lock(&m_lock);
      if (m_keyCounts.empty()) {
        break;
      }
      if (key != 0) {
        const auto count = m_keyCounts.find(key);
        if (count == m_keyCounts.end()) {
          return;
        }
        if (count->second <= 1 && IsRunningOnThisThread(key)) {
          return;  // The caller runs the last job of the key itself.
        }
      }
      if (!CXWorkerHost::IsAvailable()) {
        return;  // Without a pool there is nobody to help and nothing to wait for.
      }
      if (m_parallelLimit <= 1) {
        help = true;  // Only through the runner, so the order holds.
      } else {
        // A keyed waiter whose jobs all run elsewhere is told to go on without
        // anything having run; it sleeps below instead of spinning.
        static_cast<void>(RunNext(key, ran));
      }
    }
    if (help) {
      ran = CXWorkerHost::GetGlobal()->HelpOnce(this, false);
    }
    if (ran) {
      if (keepWaiting && !keepWaiting()) {
        return;
      }
      CXScopedLock lock(&m_lock);
      counter = ReadCompletionCounter();
      continue;
    }
    if (!SleepUntilCompletion(counter, keepWaiting)) {
      return;
    }
  }
  if (key == 0 && CXWorkerHost::IsAvailable()) {
    // No runner item of the chain may be left on the pool.
    CXWorkerHost::GetGlobal()->WaitForGroup(this);
  }
}
