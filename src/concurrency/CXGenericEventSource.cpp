// CXGenericEventSource.cpp - the base of objects that publish waitable events.
#include "concurrency/CXGenericEventSource.h"

#include "foundation/CXGenericEvent.h"

CXGenericEventSource::CXGenericEventSource() = default;

CXGenericEventSource::~CXGenericEventSource() {
  DeleteEvents();
}

CXGenericEvent* CXGenericEventSource::CreateEvent(int64_t /*typeIndex*/) {
  return new CXGenericEvent;
}

// An existing non-null slot is reused. Otherwise the table grows only as far as needed: index 5 on
// an empty table sets the count to 6 and leaves slots 0 to 4 null until requested. A null from
// CreateEvent leaves the table untouched, so a later request asks again.
CXGenericEventRef CXGenericEventSource::GetEvent(int64_t typeIndex) {
  if (typeIndex < 0) {
    return CXGenericEventRef();
  }
  if (typeIndex < m_events.GetCount()) {
    if (auto* event = static_cast<CXGenericEvent*>(m_events.Get(typeIndex))) {
      return CXGenericEventRef(event);
    }
  }
  CXGenericEvent* event = CreateEvent(typeIndex);
  if (event == nullptr) {
    return CXGenericEventRef();
  }
  if (typeIndex >= m_events.GetCount()) {
    m_events.SetCount(typeIndex + 1);
  }
  m_events.Set(typeIndex, event);
  return CXGenericEventRef(event);
}

// Each slot is removed from the table before its event is deleted, so the table never holds a
// pointer being freed. Null slots delete nothing. Events go in type-index order.
void CXGenericEventSource::DeleteEvents() {
  while (m_events.GetCount() > 0) {
    auto* event = static_cast<CXGenericEvent*>(m_events.Get(0));
    m_events.RemoveAt(0);
    delete event;
  }
  m_events.Clear();
}
