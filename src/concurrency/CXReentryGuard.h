// CXReentryGuard.h - tells each thread whether it is already inside a region.
//
// Threads: any thread; the per-thread entry counts are guarded by m_section.
#pragma once

#include "concurrency/CXThreadCountMap.h"

#include <windows.h>

class CXReentryGuard {
 public:
  CXReentryGuard();
  ~CXReentryGuard();

  CXReentryGuard(const CXReentryGuard&) = delete;
  CXReentryGuard& operator=(const CXReentryGuard&) = delete;

  // True on the calling thread's first entry, false when it is already inside.
  bool Enter();
  // Once per Enter, on the same thread.
  void Leave();

  // Enters for its lifetime and records whether the thread was inside before.
  class Scope {
   public:
    explicit Scope(CXReentryGuard& guard) : m_reentered(!guard.Enter()), m_guard(&guard) {}
    ~Scope() { m_guard->Leave(); }

    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

    bool IsReentered() const { return m_reentered; }

   private:
    bool m_reentered;
    CXReentryGuard* m_guard;
  };

 private:
  CRITICAL_SECTION m_section;
  CXThreadCountMap m_counts;  // Guarded by m_section.
};
