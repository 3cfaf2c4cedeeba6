// CXReadWriteLockHolder.h - holds a CXReadWriteLock in one mode for a scope.
//
// The network streams take their I/O and lifetime locks shared for each operation and
// exclusively to open and close; this keeps every such hold paired with its release.
#pragma once

#include "concurrency/CXReadWriteLock.h"

#include <cstdint>

class CXReadWriteLockHolder {
 public:
  // Blocks: as CXReadWriteLock::Lock.
  CXReadWriteLockHolder(CXReadWriteLock& lock, int32_t mode) : m_lock(&lock), m_mode(mode) {
    m_lock->Lock(mode);
  }
  ~CXReadWriteLockHolder() { Unlock(); }
  CXReadWriteLockHolder(const CXReadWriteLockHolder&) = delete;
  CXReadWriteLockHolder& operator=(const CXReadWriteLockHolder&) = delete;

  // Ends the hold early; the destructor then does nothing.
  void Unlock() {
    if (m_lock != nullptr) {
      m_lock->Unlock(m_mode);
      m_lock = nullptr;
    }
  }

 private:
  CXReadWriteLock* m_lock;
  int32_t m_mode;
};
