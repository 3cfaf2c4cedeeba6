// CXGenericEvent.h - the root of every waitable object, the serial counter that
// orders set-since tests, and the EventLock.
//
// Ownership: an event is owned by whoever made it; weak references
// (CXGenericEventRef) are emptied when it is destroyed.
// Threads: references are linked, unlinked and tested under the EventLock.
#pragma once

#include "foundation/CXLinkedList.h"

#include <cstdint>

class CXGenericEventRef;
class CXRecursiveMutex;

// The one process-wide lock around every link, unlink and test of a weak event
// reference. Recursive, so reference operations nest. Lock order: an event
// context's lock, then this one.
CXRecursiveMutex& EventLock();

class CXGenericEvent {
 public:
  CXGenericEvent() = default;
  // Empties and unlinks every reference that still points here.
  virtual ~CXGenericEvent();

  CXGenericEvent(const CXGenericEvent&) = delete;
  CXGenericEvent& operator=(const CXGenericEvent&) = delete;

  // The plain event is always set.
  virtual bool IsSet();
  // Whether the event was set at or after `serial`; kinds without a notion of
  // time answer IsSet().
  virtual bool IsSetSince(int64_t serial);
  virtual void Unlock();
  virtual void Lock();

  // The next value of the process-wide serial counter, which starts at 1, so
  // the first serial is 2 and serials only grow. Thread-safe.
  static int64_t NextSerial();
  // The same, also stored into `word` (atomically, for readers on other threads).
  static int64_t NextSerial(int64_t* word);

  // The list of references pointing here. Guarded by the EventLock.
  CXLinkedList<CXGenericEventRef>& RefList() { return m_refs; }

 protected:
  // Every kind calls this first in its destructor, before its own clean-up, so
  // that no test through a reference reaches a half-destroyed event. Tests the
  // list without the lock; the references must be unlinked only under it.
  void DetachAllRefs();

 private:
  CXLinkedList<CXGenericEventRef> m_refs;  // Guarded by the EventLock.
};
