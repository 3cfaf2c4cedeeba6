// CXCondition.cpp - a critical section with a condition variable.
#include "foundation/CXCondition.h"

#include "foundation/CXCriticalSection.h"
#include "foundation/CXDeadline.h"

namespace {

// One wait never sleeps longer than this, so a far deadline cannot hide a
// missed wake-up for long.
constexpr int64_t kLongestWaitMilliseconds = 10000;

}  // namespace

CXCondition::CXCondition() {
  CXInitialiseCriticalSection(&m_section);
  ::InitializeConditionVariable(&m_condition);
}

CXCondition::~CXCondition() {
  DetachAllRefs();
  ::DeleteCriticalSection(&m_section);
}

bool CXCondition::IsSet() {
  return false;
}

// Serials come from NextSerial. A Signal or Broadcast stamped with a serial at or after the
// caller's passes this test.
bool CXCondition::IsSetSince(int64_t serial) {
  return m_serial.load(std::memory_order_acquire) >= serial;
}

void CXCondition::Lock() {
  ::EnterCriticalSection(&m_section);
}

void CXCondition::Unlock() {
  ::LeaveCriticalSection(&m_section);
}

void CXCondition::Signal() {
  // The serial is stored before the wake, so a woken waiter already sees it through IsSetSince.
  m_serial.store(NextSerial(), std::memory_order_release);
  ::WakeConditionVariable(&m_condition);
}

void CXCondition::Broadcast() {
  m_serial.store(NextSerial(), std::memory_order_release);
  ::WakeAllConditionVariable(&m_condition);
}

void CXCondition::Wait() {
  ::SleepConditionVariableCS(&m_condition, &m_section, INFINITE);
}

bool CXCondition::WaitUntil(int64_t deadline) {
  // Converts FILETIME units to milliseconds by integer division: a deadline 25,000 units away
  // gives 2 ms. The result is then clamped to the range 0 to 10000.
  int64_t remaining = (deadline - CXFileTimeNow()) / kFileTimeUnitsPerMillisecond;
  if (remaining < 0) {
    remaining = 0;
  }
  if (remaining > kLongestWaitMilliseconds) {
    remaining = kLongestWaitMilliseconds;
  }
  // The sleep releases m_section and holds it again on return; a zero result means the sleep timed
  // out.
  return ::SleepConditionVariableCS(&m_condition, &m_section, static_cast<DWORD>(remaining)) != 0;
}
