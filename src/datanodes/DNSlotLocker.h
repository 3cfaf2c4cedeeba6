// DNSlotLocker.h - holds the LockPool slot of one address for a scope.
//
// Guards a value's live-iterator set. Leave and Enter let a loop drop the slot around a call
// out (a message send) and take it again; the destructor leaves it if held.
#pragma once

#include "foundation/CXLockPool.h"

class DNSlotLocker {
 public:
  // Blocks: while another thread holds the slot.
  explicit DNSlotLocker(const void* address) : m_address(address) { Enter(); }
  ~DNSlotLocker() {
    if (m_held) {
      LockPool::Unlock(m_address);
    }
  }

  DNSlotLocker(const DNSlotLocker&) = delete;
  DNSlotLocker& operator=(const DNSlotLocker&) = delete;

  void Enter() {
    LockPool::Lock(m_address);
    m_held = true;
  }
  void Leave() {
    m_held = false;
    LockPool::Unlock(m_address);
  }

 private:
  const void* m_address;
  bool m_held = false;
};
