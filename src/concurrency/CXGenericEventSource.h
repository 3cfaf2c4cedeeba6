// CXGenericEventSource.h - the base of objects that publish events under small type indexes.
//
// Ownership: the source makes each event on first request and deletes them all
// when it dies, so references to them read as empty afterwards.
// Threads: GetEvent on the owner's thread; references may be tested anywhere.
#pragma once

#include "concurrency/CXPointerArray.h"
#include "foundation/CXGenericEventRef.h"

#include <windows.h>

#include <cstdint>

// <windows.h> maps CreateEvent to CreateEventW; the framework's operation of
// that name must keep its own name in every file. Win32 callers spell out
// CreateEventW or CreateEventA.
#undef CreateEvent

class CXGenericEvent;

class CXGenericEventSource {
 public:
  static constexpr int64_t kTableGrowthStep = 128;

  CXGenericEventSource();
  // Deletes the events in the order of their type indexes.
  virtual ~CXGenericEventSource();

  CXGenericEventSource(const CXGenericEventSource&) = delete;
  CXGenericEventSource& operator=(const CXGenericEventSource&) = delete;

  // Makes the event of one type; null when the source has none for it. The
  // base makes a plain event, which is always set, for every index.
  virtual CXGenericEvent* CreateEvent(int64_t typeIndex);

  // The source's event of that type, made on first request and kept; an empty
  // reference (without the has-event flag) when the source makes none, or for
  // a negative index.
  CXGenericEventRef GetEvent(int64_t typeIndex);

  // For tests of the table's growth.
  const CXPointerArray& GetEventTable() const { return m_events; }

 protected:
  // Deletes the events made so far. Sources whose events watch their own
  // fields call it first in their destructor, before those fields go.
  void DeleteEvents();

 private:
  CXPointerArray m_events{kTableGrowthStep};  // Indexed by type; null where none was made.
};
