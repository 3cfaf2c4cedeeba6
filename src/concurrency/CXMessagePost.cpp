// CXMessagePost.cpp - messages posted for delivery on another thread's loop.
#include "concurrency/CXMessagePost.h"

#include "concurrency/CXTaskHost.h"
#include "concurrency/CXThread.h"
#include "foundation/CXCriticalSection.h"
#include "foundation/CXDeadline.h"

#include <utility>

namespace {

// Set by the first GetMainThreadSingleton to win the exchange and cleared by
// DestroyMainThreadPostTask.
std::atomic<CXMessagePostTask*> g_mainThreadPostTask{nullptr};

// CXTime milliseconds from the system time, as the due times are stamped.
int64_t NowMilliseconds() {
  // Converts FILETIME units to milliseconds, then shifts them to the CXTime epoch so they compare
  // with the queue's keys.
  return CXFileTimeNow() / kFileTimeUnitsPerMillisecond - CXTime::kEpochOffsetMilliseconds;
}

}  // namespace

CXMessagePost::CXMessagePost() {
  CXInitialiseCriticalSection(&m_queueLock);
}

// Records still queued at destruction are deleted undelivered, together with their messages and
// payloads.
CXMessagePost::~CXMessagePost() {
  for (auto& [due, records] : m_queue) {
    for (CXMessagePostRecord* record : records) {
      delete record;
    }
  }
  ::DeleteCriticalSection(&m_queueLock);
}

// The record keeps the target through its own reference, which reads null once the target dies.
// The message and the payload pass to the record. This differs from PostToListeners only in the
// toListeners flag.
void CXMessagePost::Post(CXMessageTarget* target,
                         std::unique_ptr<CXMessage> message,
                         CXRefPtr<DynamicReferenceCount> payload,
                         CXTime due) {
  auto record = std::make_unique<CXMessagePostRecord>();
  record->target.Set(target);
  record->message = std::move(message);
  record->payload = std::move(payload);
  Queue(std::move(record), due);
}

void CXMessagePost::PostToListeners(CXMessageTarget* target,
                                    std::unique_ptr<CXMessage> message,
                                    CXRefPtr<DynamicReferenceCount> payload,
                                    CXTime due) {
  auto record = std::make_unique<CXMessagePostRecord>();
  record->target.Set(target);
  record->message = std::move(message);
  record->payload = std::move(payload);
  record->toListeners = true;
  Queue(std::move(record), due);
}

// The queue is keyed by due millisecond, so the earliest due time comes first. Records due in the
// same millisecond keep posting order in their deque. The pending count rises under the queue
// lock.
void CXMessagePost::Queue(std::unique_ptr<CXMessagePostRecord> record, CXTime due) {
  CXScopedLock locker(&m_queueLock);
  m_queue[due.GetMilliseconds()].push_back(record.release());
  m_pendingCount.fetch_add(1, std::memory_order_acq_rel);
}

bool CXMessagePost::DeliverOne() {
  return DeliverDue(CXTime::Now().GetMilliseconds());
}

// Delivers at most one record: the oldest of the earliest due time, and only when that time is at
// or before `now`. With the queue {100: [a, b], 250: [c]} and now at 200, calls deliver a, then b,
// then return false until now reaches 250. A record whose target died still returns true, so it
// counts as handled.
bool CXMessagePost::DeliverDue(int64_t now) {
  std::unique_ptr<CXMessagePostRecord> record;
  CXMessageTarget* target = nullptr;
  {
    CXScopedLock locker(&m_queueLock);
    // Empty deques are pruned first, so the front key is always a real due time.
    while (!m_queue.empty() && m_queue.begin()->second.empty()) {
      m_queue.erase(m_queue.begin());
    }
    if (m_queue.empty() || m_queue.begin()->first > now) {
      return false;
    }
    std::deque<CXMessagePostRecord*>& earliest = m_queue.begin()->second;
    record.reset(earliest.front());
    earliest.pop_front();
    if (earliest.empty()) {
      m_queue.erase(m_queue.begin());
    }
    m_pendingCount.fetch_sub(1, std::memory_order_acq_rel);
    // Read while the lock orders it after the post: a target that died since
    // reads null, and the message is dropped.
    target = record->target.Get();
  }
  // The target is recorded for the length of the handler only and cleared afterwards.
  m_deliveryTarget = target;
  if (target != nullptr) {
    if (record->toListeners) {
      target->SendToListeners(*record->message);
    } else {
      static_cast<void>(target->HandleMessage(*record->message));  // Posts expect no answer.
    }
  }
  m_deliveryTarget = nullptr;
  return true;  // The record, its message and payload go here.
}

CXMessagePostTask::CXMessagePostTask(int64_t threadId, CXStringArgument name) : CXTask(name) {
  // A thread id of -1 makes the task without attaching it to any host.
  if (threadId != -1) {
    CXTaskHost::GetForThread(threadId)->AttachTask(this);
  }
}

CXMessagePostTask::~CXMessagePostTask() = default;

// The count is read once, so records posted by handlers during this run wait for a later run. The
// loop also stops at the first record not yet due: with 3 pending and 1 due, it delivers one and
// then returns.
void CXMessagePostTask::Run() {
  const int32_t pending = GetPendingCount();
  for (int32_t i = 0; i < pending; ++i) {
    if (!DeliverDue(NowMilliseconds())) {
      return;
    }
  }
}

// The fast path is one acquire load. Otherwise the call makes a task and publishes it with
// compare_exchange_strong. On failure, `task` receives the winner, and this call's own task is
// deleted.
CXMessagePost* CXMessagePostTask::GetMainThreadSingleton() {
  CXMessagePostTask* task = g_mainThreadPostTask.load(std::memory_order_acquire);
  if (task != nullptr) {
    return task;
  }
  auto* made = new CXMessagePostTask(CXThread::GetMainThreadId(),
                                     "CXMessagePostTask::GetMainThreadSingleton");
  if (g_mainThreadPostTask.compare_exchange_strong(task, made, std::memory_order_acq_rel)) {
    return made;
  }
  delete made;  // Another thread made it first.
  return task;
}

void DestroyMainThreadPostTask() {
  // The exchange takes the pointer and clears it in one step, so a second call deletes null, which
  // does nothing.
  delete g_mainThreadPostTask.exchange(nullptr, std::memory_order_acq_rel);
}
