// DynamicReferenceCount.cpp - the base of reference-counted objects.
#include "foundation/DynamicReferenceCount.h"

#include "foundation/CXLockPool.h"

DynamicReferenceCount::DynamicReferenceCount() {
  // Holders of this object exchange it under the ReferenceLock.
  CreateGlobalLocks();
}

DynamicReferenceCount::~DynamicReferenceCount() = default;

int64_t DynamicReferenceCount::AddRefIfLive() {
  // A compare-and-swap rather than add-then-undo: a count that went 0 -> 1 -> 0,
  // even briefly, would let another thread's TryAddRef or Release see 1 and
  // revive or destroy the object a second time.
  int64_t count = m_count.load(std::memory_order_relaxed);
  while (count != 0) {
    if (m_count.compare_exchange_weak(count, count + 1, std::memory_order_relaxed)) {
      return count + 1;
    }
  }
  return 1;
}

bool DynamicReferenceCount::TryAddRef() {
  return AddRefIfLive() != 1;
}

bool DynamicReferenceCount::HasNoReferences() const {
  return m_count.load(std::memory_order_acquire) == 0;
}

void DynamicReferenceCount::Release() {
  int64_t count = m_count.load(std::memory_order_relaxed);
  while (count != 0) {
    if (m_count.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel)) {
      if (count == 1) {
        Destroy();
      }
      return;
    }
  }
}

void DynamicReferenceCount::Destroy() {
  delete this;
}
