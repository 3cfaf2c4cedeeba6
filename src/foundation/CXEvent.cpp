// CXEvent.cpp - a Windows manual-reset event.
#include "foundation/CXEvent.h"

#include "foundation/CXDeadline.h"

// Manual reset (TRUE), starts clear (FALSE), and has no name.
CXEvent::CXEvent() : m_handle(::CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}

CXEvent::~CXEvent() {
  DetachAllRefs();
}

bool CXEvent::IsSet() {
  // A zero timeout tests the state without blocking.
  return ::WaitForSingleObject(m_handle.Get(), 0) == WAIT_OBJECT_0;
}

void CXEvent::Set() {
  ::SetEvent(m_handle.Get());
}

void CXEvent::Reset() {
  ::ResetEvent(m_handle.Get());
}

void CXEvent::Wait() {
  ::WaitForSingleObject(m_handle.Get(), INFINITE);
}

bool CXEvent::WaitUntil(int64_t deadline) {
  const int64_t now = CXFileTimeNow();
  DWORD timeout = 0;
  if (deadline > now) {
    const int64_t milliseconds = (deadline - now) / kFileTimeUnitsPerMillisecond;
    // A wait of 0xFFFFFFFF ms or more would equal INFINITE, so it becomes a wait without a limit.
    // For example, a deadline 30,000 units away waits 3 ms.
    timeout = milliseconds >= static_cast<int64_t>(INFINITE) ? INFINITE
                                                             : static_cast<DWORD>(milliseconds);
  }
  return ::WaitForSingleObject(m_handle.Get(), timeout) == WAIT_OBJECT_0;
}
