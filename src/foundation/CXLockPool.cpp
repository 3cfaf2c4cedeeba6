// CXLockPool.cpp - the global locks that guard the exchange of shared words.
#include "foundation/CXLockPool.h"

#include "foundation/CXCriticalSection.h"

#include <windows.h>

#include <atomic>
#include <cstdint>

namespace {

// Keeps a global section on a cache line of its own.
struct alignas(64) AlignedSection {
  // The struct's size rounds up to 64 bytes with the alignment, so no other variable shares a line
  // with the section, including a neighbouring AlignedSection.
  CRITICAL_SECTION section;
};

// Null until the first CreateGlobalLocks; the shown code sets it only by a compare-exchange from
// null, so once set it never changes and a loaded pointer stays valid.
std::atomic<CRITICAL_SECTION*> g_pool{nullptr};
std::atomic<AlignedSection*> g_referenceLock{nullptr};
std::atomic<LockPool::Observer> g_observer{nullptr};

// Any lock call before CreateGlobalLocks creates the locks itself; the reload returns whichever
// pool won a race, not necessarily the one this thread built.
CRITICAL_SECTION* Pool() {
  CRITICAL_SECTION* pool = g_pool.load(std::memory_order_acquire);
  if (pool != nullptr) {
    return pool;
  }
  CreateGlobalLocks();
  return g_pool.load(std::memory_order_acquire);
}

void EnterSlot(CRITICAL_SECTION* pool, int slot) {
  ::EnterCriticalSection(&pool[slot]);
  // The observer runs after entering and, in LeaveSlot, before leaving, so each of its calls
  // happens while the slot is held.
  if (LockPool::Observer observer = g_observer.load(std::memory_order_relaxed)) {
    observer(slot, true);
  }
}

void LeaveSlot(CRITICAL_SECTION* pool, int slot) {
  if (LockPool::Observer observer = g_observer.load(std::memory_order_relaxed)) {
    observer(slot, false);
  }
  ::LeaveCriticalSection(&pool[slot]);
}

}  // namespace

void CreateGlobalLocks() {
  if (g_pool.load(std::memory_order_acquire) == nullptr) {
    // Every thread that sees null builds a whole pool, and only the compare-exchange winner's is
    // kept; a loser's sections were never published, so deleting them cannot hit a thread inside
    // one.
    auto* pool = new CRITICAL_SECTION[LockPool::kSlotCount];
    for (int slot = 0; slot < LockPool::kSlotCount; ++slot) {
      CXInitialiseCriticalSection(&pool[slot]);
    }
    CRITICAL_SECTION* expected = nullptr;
    if (!g_pool.compare_exchange_strong(expected, pool, std::memory_order_acq_rel)) {
      for (int slot = 0; slot < LockPool::kSlotCount; ++slot) {
        ::DeleteCriticalSection(&pool[slot]);
      }
      delete[] pool;  // Another thread installed its pool first.
    }
  }
  // Checked apart from the pool, so a call that finds the pool already made still creates a
  // missing reference lock.
  if (g_referenceLock.load(std::memory_order_acquire) == nullptr) {
    auto* lock = new AlignedSection;
    CXInitialiseCriticalSection(&lock->section);
    AlignedSection* expected = nullptr;
    if (!g_referenceLock.compare_exchange_strong(expected, lock, std::memory_order_acq_rel)) {
      ::DeleteCriticalSection(&lock->section);
      delete lock;
    }
  }
}

bool GlobalLocksExist() {
  return g_pool.load(std::memory_order_acquire) != nullptr &&
         g_referenceLock.load(std::memory_order_acquire) != nullptr;
}

int LockPool::SlotOf(const void* address) {
  const auto a = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address));
  // Only the low 32 bits count; for 0x1000 the terms are 512, 8, 0 and 0, whose xor is 520, and
  // 520 & 63 gives slot 8, as do 0x1001 to 0x1007.
  return static_cast<int>(((a >> 3) ^ (a >> 9) ^ (a >> 15) ^ (a >> 21)) & 63);
}

void LockPool::Lock(const void* address) {
  EnterSlot(Pool(), SlotOf(address));
}

void LockPool::Unlock(const void* address) {
  LeaveSlot(Pool(), SlotOf(address));
}

void LockPool::LockPair(const void* first, const void* second) {
  CRITICAL_SECTION* pool = Pool();
  const int a = SlotOf(first);
  const int b = SlotOf(second);
  // Entered once to match UnlockPair, which leaves a shared slot once; a second enter would leave
  // the section still held after the unlock.
  if (a == b) {
    EnterSlot(pool, a);
    return;
  }
  EnterSlot(pool, a < b ? a : b);
  EnterSlot(pool, a < b ? b : a);
}

void LockPool::UnlockPair(const void* first, const void* second) {
  CRITICAL_SECTION* pool = Pool();
  const int a = SlotOf(first);
  const int b = SlotOf(second);
  if (a == b) {
    LeaveSlot(pool, a);
    return;
  }
  // Release order cannot deadlock, so this simply mirrors the lower-first order of LockPair.
  LeaveSlot(pool, a < b ? a : b);
  LeaveSlot(pool, a < b ? b : a);
}

void LockPool::SetObserverForTesting(Observer observer) {
  g_observer.store(observer, std::memory_order_relaxed);
}

namespace {

// Same lazy creation as Pool, so Enter works before CreateGlobalLocks has been called.
CRITICAL_SECTION* ReferenceSection() {
  AlignedSection* lock = g_referenceLock.load(std::memory_order_acquire);
  if (lock == nullptr) {
    CreateGlobalLocks();
    lock = g_referenceLock.load(std::memory_order_acquire);
  }
  return &lock->section;
}

}  // namespace

void ReferenceLock::Enter() {
  ::EnterCriticalSection(ReferenceSection());
}

void ReferenceLock::Leave() {
  ::LeaveCriticalSection(ReferenceSection());
}
