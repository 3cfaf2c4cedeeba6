// CXCriticalSection.h - creation of every critical section, and a scoped holder.
//
// All critical sections of the framework are made by CXInitialiseCriticalSection,
// so that they share one spin count and carry no debug information.
#pragma once

#include <windows.h>

// A short wait spins this many times before the thread blocks.
inline constexpr DWORD kCriticalSectionSpinCount = 4000;

// Initialises `section` with the framework's spin count and without debug
// information. The only place that calls InitializeCriticalSection*.
void CXInitialiseCriticalSection(CRITICAL_SECTION* section);

// Holds one critical section for its lifetime; a null section holds nothing.
// Leaving through an exception still leaves the section.
class CXScopedLock {
 public:
  explicit CXScopedLock(CRITICAL_SECTION* section);
  ~CXScopedLock();

  CXScopedLock(const CXScopedLock&) = delete;
  CXScopedLock& operator=(const CXScopedLock&) = delete;

 private:
  CRITICAL_SECTION* m_section;
};
