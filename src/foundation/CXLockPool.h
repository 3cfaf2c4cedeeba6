// CXLockPool.h - the global locks that guard the exchange of shared words.
//
// The lock pool (64 sections picked by an address hash) guards string words;
// the ReferenceLock guards every copy and swap of a reference holder. Both are
// leaves: nothing else is locked or called while one is held.
#pragma once

// Creates the lock pool and the ReferenceLock, each only if it does not exist
// yet; safe to call from several threads at once.
void CreateGlobalLocks();
bool GlobalLocksExist();

struct LockPool {
  static constexpr int kSlotCount = 64;

  // Slot of an address: only bits 3 to 26 count, so the 8 bytes of one
  // aligned word share a slot.
  static int SlotOf(const void* address);

  // Blocks: while another thread holds the slot.
  static void Lock(const void* address);
  static void Unlock(const void* address);

  // Two addresses are always taken lower slot first, so opposite pairs on two
  // threads cannot deadlock; a shared slot is entered and left once.
  // Blocks: while another thread holds either slot.
  static void LockPair(const void* first, const void* second);
  static void UnlockPair(const void* first, const void* second);

  // Called with (slot, true) after each enter and (slot, false) before each
  // leave; for tests of the order. Null (the default) turns it off.
  using Observer = void (*)(int slot, bool entering);
  static void SetObserverForTesting(Observer observer);
};

// One global section for every copy and swap of a reference holder.
struct ReferenceLock {
  // Blocks: while another thread holds the lock.
  static void Enter();
  static void Leave();
};

// Holds the ReferenceLock for its lifetime.
class CXReferenceLocker {
 public:
  CXReferenceLocker() { ReferenceLock::Enter(); }
  ~CXReferenceLocker() { ReferenceLock::Leave(); }

  CXReferenceLocker(const CXReferenceLocker&) = delete;
  CXReferenceLocker& operator=(const CXReferenceLocker&) = delete;
};
