// CXGenericEventRef.cpp - a weak reference to a CXGenericEvent.
#include "foundation/CXGenericEventRef.h"

#include "foundation/CXGenericEvent.h"
#include "foundation/CXMutex.h"

// The node's owner is this reference; DetachAllRefs reaches it through Owner().
CXGenericEventRef::CXGenericEventRef() : CXLinkedListNode<CXGenericEventRef>(this) {}

CXGenericEventRef::CXGenericEventRef(CXGenericEvent* event)
    : CXLinkedListNode<CXGenericEventRef>(this), m_hasEvent(event != nullptr), m_event(event) {
  if (event == nullptr) {
    return;
  }
  CXRecursiveMutexLocker locker(&EventLock());
  if (!IsLinked()) {
    event->RefList().PushFront(this);
  }
}

CXGenericEventRef::CXGenericEventRef(const CXGenericEventRef& other)
    : CXLinkedListNode<CXGenericEventRef>(this) {
  CXRecursiveMutexLocker locker(&EventLock());
  m_hasEvent = other.m_hasEvent;
  CXGenericEvent* event = other.GetEvent();
  // When other is empty or unlinked, this reference stays empty but still takes other's has-event
  // flag.
  if (event != nullptr && other.IsLinked()) {
    m_event.store(event, std::memory_order_release);
    // Joins other's list, which is the event's RefList.
    other.List()->PushFront(this);
  }
}

void CXGenericEventRef::Assign(const CXGenericEventRef& other) {
  if (&other == this) {
    return;  // Reset would otherwise empty the source too.
  }
  CXRecursiveMutexLocker locker(&EventLock());
  // Reset unlinks first, so the IsLinked test below passes and the reference joins the new event's
  // list.
  Reset();
  m_hasEvent = other.m_hasEvent;
  CXGenericEvent* event = other.GetEvent();
  if (event != nullptr && !IsLinked()) {
    m_event.store(event, std::memory_order_release);
    event->RefList().PushFront(this);
  }
}

CXGenericEventRef::~CXGenericEventRef() {
  // Reset does nothing for an empty reference; the test below still unlinks a node that is linked.
  Reset();
  if (IsLinked()) {
    CXRecursiveMutexLocker locker(&EventLock());
    List()->Remove(this);
  }
}

void CXGenericEventRef::Reset() {
  if (m_event.load(std::memory_order_acquire) == nullptr) {
    return;
  }
  CXRecursiveMutexLocker locker(&EventLock());
  if (IsLinked()) {
    List()->Remove(this);
  }
  // The pointer is cleared only after the unlink, so a reader that sees null without the lock also
  // sees the node unlinked.
  m_event.store(nullptr, std::memory_order_release);
}
