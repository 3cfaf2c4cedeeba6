// CXGenericEvent.cpp - the root of every waitable object, the serial counter and
// the EventLock.
#include "foundation/CXGenericEvent.h"

#include "foundation/CXGenericEventRef.h"
#include "foundation/CXMutex.h"

#include <atomic>

namespace {

std::atomic<int64_t> g_serial{1};

}  // namespace

CXRecursiveMutex& EventLock() {
  // Never destroyed: events that are statics of other files may still detach
  // their references during exit, after this file's statics are gone.
  static CXRecursiveMutex* lock = new CXRecursiveMutex;
  return *lock;
}

CXGenericEvent::~CXGenericEvent() {
  DetachAllRefs();
}

bool CXGenericEvent::IsSet() {
  return true;
}

bool CXGenericEvent::IsSetSince(int64_t /*serial*/) {
  return IsSet();
}

void CXGenericEvent::Unlock() {}

void CXGenericEvent::Lock() {}

int64_t CXGenericEvent::NextSerial() {
  return g_serial.fetch_add(1, std::memory_order_acq_rel) + 1;
}

int64_t CXGenericEvent::NextSerial(int64_t* word) {
  const int64_t serial = NextSerial();
  std::atomic_ref<int64_t>(*word).store(serial, std::memory_order_release);
  return serial;
}

void CXGenericEvent::DetachAllRefs() {
  if (m_refs.IsEmpty()) {
    return;
  }
  CXRecursiveMutexLocker locker(&EventLock());
  while (!m_refs.IsEmpty()) {
    CXLinkedListNode<CXGenericEventRef>* node = m_refs.First();
    m_refs.Remove(node);
    node->Owner()->m_event.store(nullptr, std::memory_order_release);
  }
}
