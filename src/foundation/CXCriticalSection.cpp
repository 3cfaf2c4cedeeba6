// CXCriticalSection.cpp - creation of every critical section, and a scoped holder.
#include "foundation/CXCriticalSection.h"

void CXInitialiseCriticalSection(CRITICAL_SECTION* section) {
  // Debug information would put every section on a process-wide list that the
  // loader walks under its own lock; the framework makes thousands of them.
  ::InitializeCriticalSectionEx(section, kCriticalSectionSpinCount, CRITICAL_SECTION_NO_DEBUG_INFO);
}

CXScopedLock::CXScopedLock(CRITICAL_SECTION* section) : m_section(section) {
  if (m_section != nullptr) {
    ::EnterCriticalSection(m_section);
  }
}

CXScopedLock::~CXScopedLock() {
  if (m_section != nullptr) {
    ::LeaveCriticalSection(m_section);
  }
}
