// CXTimer.cpp - timers, and the manager thread that fires them.
#include "concurrency/CXTimer.h"

#include "foundation/CXStringFormat.h"
#include "foundation/CXThreadLocal.h"

#include <windows.h>

#include <functional>
#include <vector>

namespace {

// How often a timer being destroyed looks whether its Fire on another thread has ended.
constexpr DWORD kFiringPollMilliseconds = 10;

}  // namespace

bool CXTimer::DueOrder::operator()(const CXTimer* a, const CXTimer* b) const {
  if (a->m_dueTime != b->m_dueTime) {
    return a->m_dueTime < b->m_dueTime;
  }
  return std::less<const CXTimer*>()(a, b);
}

CXTimer::CXTimer(CXStringArgument name) : m_name(name) {}

CXTimer::~CXTimer() {
  Detach();
}

void CXTimer::AttachTo(CXTimerManager* manager) {
  Detach();
  if (manager == nullptr) {
    return;
  }
  manager->Lock();
  m_manager = manager;
  manager->m_attached.insert(this);
  manager->Unlock();
}

void CXTimer::Detach() {
  CXTimerManager* manager = m_manager;
  if (manager == nullptr) {
    return;
  }
  manager->Lock();
  // From here on a Fire still running elsewhere can add no firing: none would be left to
  // fire during the destruction, nor to leak after it.
  m_detaching = true;
  DropPendingFirings();
  static_cast<void>(Reschedule());  // With nothing pending this only leaves the set.
  // Whoever detaches decides the timer's fate now; the manager must not delete it too.
  m_deleteWhenDone = false;
  const int64_t self = CXCurrentThreadId();
  for (;;) {
    const int64_t firingThread = m_firingThread.load(std::memory_order_acquire);
    if (firingThread == -1) {
      break;
    }
    if (firingThread == self) {
      // From inside our own Fire: tell FireNext to leave this timer alone afterwards.
      if (m_leftDuringFire != nullptr) {
        *m_leftDuringFire = true;
        m_leftDuringFire = nullptr;
      }
      m_firingThread.store(-1, std::memory_order_release);
      break;
    }
    manager->Unlock();
    ::Sleep(kFiringPollMilliseconds);
    manager->Lock();
  }
  manager->m_timers.erase(this);
  manager->m_attached.erase(this);
  m_manager = nullptr;
  m_detaching = false;
  manager->Unlock();
}

void CXTimer::AddFiring(int64_t dueTime, uint32_t firstValue, uint64_t secondValue) {
  CXTimerManager* manager = m_manager;
  if (manager == nullptr) {
    return;
  }
  manager->Lock();
  if (m_detaching) {
    manager->Unlock();
    return;
  }
  CXTimerFiring* record = manager->TakeRecord();
  record->firstValue = firstValue;
  record->secondValue = secondValue;
  record->dueTime = dueTime;
  // Behind every firing due at or before it: lift the later ones off the tail, then put
  // them back behind the new one.
  std::vector<CXLinkedListNode<CXTimerFiring>*> later;
  while (CXLinkedListNode<CXTimerFiring>* last = m_pending.Last()) {
    if (last->Owner()->dueTime <= dueTime) {
      break;
    }
    m_pending.Remove(last);
    later.push_back(last);
  }
  m_pending.PushBack(&record->link);
  for (auto node = later.rbegin(); node != later.rend(); ++node) {
    m_pending.PushBack(*node);
  }
  if (Reschedule()) {
    manager->Wake();
  }
  manager->Unlock();
}

void CXTimer::SetDeleteWhenDone(bool deleteWhenDone) {
  CXTimerManager* manager = m_manager;
  if (manager == nullptr) {
    m_deleteWhenDone = deleteWhenDone;
    return;
  }
  manager->Lock();
  m_deleteWhenDone = deleteWhenDone;
  manager->Unlock();
}

bool CXTimer::Reschedule() {
  CXTimerManager* manager = m_manager;
  if (manager == nullptr) {
    return false;
  }
  manager->m_timers.erase(this);
  if (m_pending.IsEmpty() || !manager->IsRunning()) {
    return false;
  }
  m_dueTime = m_pending.First()->Owner()->dueTime;
  manager->m_timers.insert(this);
  return *manager->m_timers.begin() == this;
}

void CXTimer::FireNext() {
  CXTimerManager* manager = m_manager;
  if (manager == nullptr) {
    return;
  }
  if (CXLinkedListNode<CXTimerFiring>* head = m_pending.First()) {
    CXTimerFiring* record = head->Owner();
    m_pending.Remove(head);
    bool leftDuringFire = false;
    m_leftDuringFire = &leftDuringFire;
    m_firingThread.store(CXCurrentThreadId(), std::memory_order_release);
    manager->Unlock();
    Fire(record->firstValue, record->secondValue);
    manager->Lock();
    manager->RecycleRecord(record);
    if (leftDuringFire) {
      return;  // Destroyed or detached inside Fire: this object may be gone.
    }
    m_leftDuringFire = nullptr;
    m_firingThread.store(-1, std::memory_order_release);
  }
  static_cast<void>(Reschedule());  // The manager looks at the earliest timer next anyway.
  if (m_deleteWhenDone && !m_detaching && m_pending.IsEmpty()) {
    delete this;
  }
}

void CXTimer::DropPendingFirings() {
  while (CXLinkedListNode<CXTimerFiring>* head = m_pending.First()) {
    m_manager->RecycleRecord(head->Owner());
  }
}

CXTimerManager::CXTimerManager(CXStringArgument name, Clock clock)
    : CXThread(name), m_clock(clock) {}

CXTimerManager::~CXTimerManager() {
  Stop();
  Lock();
  for (CXTimer* timer : m_timers) {
    LogFormatted1Str("~CXTimerManager> '%s' still attached", timer->GetName());
  }
  m_timers.clear();
  // Detached timers keep no pointer to a manager that is gone.
  for (CXTimer* timer : m_attached) {
    timer->DropPendingFirings();
    timer->m_manager = nullptr;
  }
  m_attached.clear();
  FreeRecords();
  Unlock();
}

void CXTimerManager::Proc() {
  Lock();
  while (!IsStopRequested()) {
    if (m_timers.empty()) {
      m_condition.Wait();
      continue;
    }
    CXTimer* timer = *m_timers.begin();
    // Strictly after: a timer due at this very instant waits for the clock to pass it.
    if (timer->m_dueTime < m_clock()) {
      timer->FireNext();
      continue;
    }
    // At most 10 s per wait, so a far due time is approached in steps.
    static_cast<void>(m_condition.WaitUntil(timer->m_dueTime));
  }
  Unlock();
}

void CXTimerManager::Start() {
  CXThread::Start();
  Lock();
  for (CXTimer* timer : m_attached) {
    static_cast<void>(timer->Reschedule());
  }
  Wake();
  Unlock();
}

void CXTimerManager::Stop() {
  RequestStop();
  Lock();
  Wake();
  Unlock();
  CXThread::Stop();
}

void CXTimerManager::RecycleRecord(CXTimerFiring* record) {
  if (CXLinkedList<CXTimerFiring>* list = record->link.List()) {
    list->Remove(&record->link);
  }
  m_freeRecords.PushFront(&record->link);
}

void CXTimerManager::FreeRecords() {
  while (CXLinkedListNode<CXTimerFiring>* head = m_freeRecords.First()) {
    m_freeRecords.Remove(head);
    delete head->Owner();
  }
}

CXTimerFiring* CXTimerManager::TakeRecord() {
  if (CXLinkedListNode<CXTimerFiring>* head = m_freeRecords.First()) {
    m_freeRecords.Remove(head);
    return head->Owner();
  }
  return new CXTimerFiring;
}

CXGenericEventTimer::~CXGenericEventTimer() {
  AttachTo(nullptr);
  DetachAllRefs();
}

void CXGenericEventTimer::Fire(uint32_t /*firstValue*/, uint64_t /*secondValue*/) {}
