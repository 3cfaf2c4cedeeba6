// CXGenericEventRef.h - a weak reference to a CXGenericEvent.
//
// Links to an event and is emptied when it dies; copies follow the same event.
// Tests and waits through a reference are added with the other event kinds.
// Threads: every link, unlink and read of the event pointer is under the EventLock.
#pragma once

#include "foundation/CXLinkedList.h"

#include <atomic>

class CXGenericEvent;

class CXGenericEventRef : public CXLinkedListNode<CXGenericEventRef> {
 public:
  CXGenericEventRef();                                // Empty.
  explicit CXGenericEventRef(CXGenericEvent* event);  // Linked to `event` when not null.
  virtual ~CXGenericEventRef();

  // Points at other's event (linked beside it), with other's has-event flag.
  CXGenericEventRef(const CXGenericEventRef& other);
  CXGenericEventRef& operator=(const CXGenericEventRef& other) {
    Assign(other);
    return *this;
  }

  // Empties this reference, then points it at other's event (none when other
  // is empty) and takes other's has-event flag.
  void Assign(const CXGenericEventRef& other);

  // Empties the reference; the has-event flag stays.
  void Reset();

  // The event, or null when empty or after the event was destroyed. Use the
  // result only under the EventLock.
  CXGenericEvent* GetEvent() const { return m_event.load(std::memory_order_acquire); }
  // Whether the reference was made from an event; not cleared when it dies.
  bool HasEvent() const { return m_hasEvent; }

 private:
  friend class CXGenericEvent;

  bool m_hasEvent = false;
  // Written under the EventLock. Cleared after the node is unlinked, so a
  // reader that sees null without the lock also sees the node unlinked.
  std::atomic<CXGenericEvent*> m_event{nullptr};
};
