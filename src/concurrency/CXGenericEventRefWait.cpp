// CXGenericEventRefWait.cpp - tests and waits through a weak event reference.
#include "concurrency/CXGenericEventRefWait.h"

#include "foundation/CXDeadline.h"
#include "foundation/CXGenericEvent.h"
#include "foundation/CXMutex.h"

#include <windows.h>

namespace {

constexpr DWORD kPollMilliseconds = 10;

}  // namespace

// The first test runs without the lock, so an empty reference answers true cheaply. The second
// test runs under the EventLock and reads the reference again, because the event may have been
// destroyed between the two reads.
bool IsEventRefSet(const CXGenericEventRef& ref) {
  if (ref.GetEvent() == nullptr) {
    return true;
  }
  CXRecursiveMutexLocker locker(&EventLock());
  CXGenericEvent* event = ref.GetEvent();  // It may have gone before the lock was taken.
  return event == nullptr || event->IsSet();
}

bool IsEventRefSetSince(const CXGenericEventRef& ref, int64_t serial) {
  if (ref.GetEvent() == nullptr) {
    return true;
  }
  CXRecursiveMutexLocker locker(&EventLock());
  CXGenericEvent* event = ref.GetEvent();
  return event == nullptr || event->IsSetSince(serial);
}

// The start serial is taken before the first test, so only a setting at or after the call counts.
// The deadline is checked after each test, so a past deadline still tests once. A deadline 25 ms
// ahead gives about four tests at the 10 ms poll.
bool WaitUntilEventRef(const CXGenericEventRef& ref, int64_t deadline) {
  const int64_t start = CXGenericEvent::NextSerial();
  for (;;) {
    if (IsEventRefSetSince(ref, start)) {
      return true;
    }
    if (CXFileTimeNow() >= deadline) {
      return false;
    }
    ::Sleep(kPollMilliseconds);
  }
}

// Only the event pointers are compared, so two empty references, both reading null, compare equal.
bool operator==(const CXGenericEventRef& first, const CXGenericEventRef& second) {
  return first.GetEvent() == second.GetEvent();
}
