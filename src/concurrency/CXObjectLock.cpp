// CXObjectLock.cpp - locks of any object by its address.
#include "concurrency/CXObjectLock.h"

#include "concurrency/CXReadWriteLock.h"
#include "concurrency/CXSmallObjectStlAllocator.h"
#include "foundation/CXCriticalSection.h"
#include "foundation/CXThreadLocal.h"

#include <windows.h>

#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace {

// Per address: how many live guards use it, and the pooled lock lent to it while that count is
// above zero.
struct LockUse {
  int64_t useCount;
  CXReadWriteLock* lock;
};

// One of the 32 shards of the table, so guards on addresses in different buckets never contend for
// the same critical section.
struct Bucket {
  Bucket() { CXInitialiseCriticalSection(&section); }

  CRITICAL_SECTION section;
  std::vector<CXReadWriteLock*> freeLocks;  // Guarded by section, as is uses.
  std::map<uintptr_t,
           LockUse,
           std::less<uintptr_t>,
           CXSmallObjectStlAllocator<std::pair<const uintptr_t, LockUse>>>
      uses;
};

// Never freed: the locks live as long as the process.
Bucket* Buckets() {
  static Bucket* buckets = new Bucket[CXObjectLock::kBucketCount];
  return buckets;
}

}  // namespace

// Each of the address's 8 bytes is folded in, lowest first; the mask gives 0..31 only because
// kBucketCount is a power of two.
int CXObjectLock::BucketOf(const void* object) {
  uint64_t value = reinterpret_cast<uintptr_t>(object);
  uint64_t hash = 0xCBF29CE484222325ull;
  for (int i = 0; i < 8; ++i) {
    hash ^= value & 0xff;
    hash *= 0x100000001B3ull;
    value >>= 8;
  }
  return static_cast<int>(hash & (kBucketCount - 1));
}

CXObjectLock::CXObjectLock(const void* object, int32_t mode)
    : m_object(object), m_threadId(CXCurrentThreadId()), m_mode(mode) {
  if (m_object == nullptr) {
    return;
  }
  Bucket& bucket = Buckets()[BucketOf(m_object)];
  CXReadWriteLock* lock = nullptr;
  {
    CXScopedLock locker(&bucket.section);
    // The first guard of an address default-inserts its entry, so useCount starts at 0 and lock at
    // null.
    LockUse& use = bucket.uses[reinterpret_cast<uintptr_t>(m_object)];
    ++use.useCount;
    // Only the first guard of an address takes a lock, reusing a pooled one before allocating.
    if (use.lock == nullptr) {
      if (bucket.freeLocks.empty()) {
        use.lock = new CXReadWriteLock;
      } else {
        use.lock = bucket.freeLocks.back();
        bucket.freeLocks.pop_back();
      }
    }
    lock = use.lock;
  }
  // Outside the bucket's section: waiting for one object must not hold up the
  // other objects of the bucket.
  lock->Lock(m_mode);
}

void CXObjectLock::Release() {
  // A null object, or a guard already released, has nothing to give back.
  if (m_object == nullptr || CXCurrentThreadId() != m_threadId) {
    return;
  }
  Bucket& bucket = Buckets()[BucketOf(m_object)];
  CXReadWriteLock* lock = nullptr;
  {
    CXScopedLock locker(&bucket.section);
    auto entry = bucket.uses.find(reinterpret_cast<uintptr_t>(m_object));
    lock = entry->second.lock;
    // The old count is compared: when the last guard leaves (1 to 0), the lock returns to the free
    // list and the entry is erased, so HasEntry then answers false.
    if (entry->second.useCount-- == 1) {
      bucket.freeLocks.push_back(lock);
      bucket.uses.erase(entry);
    }
  }
  lock->Unlock(m_mode);
  // Cleared so the destructor after an explicit Release does nothing.
  m_object = nullptr;
}

size_t CXObjectLock::GetFreeLockCount(int bucket) {
  Bucket& chosen = Buckets()[bucket];
  CXScopedLock locker(&chosen.section);
  return chosen.freeLocks.size();
}

bool CXObjectLock::HasEntry(const void* object) {
  Bucket& bucket = Buckets()[BucketOf(object)];
  CXScopedLock locker(&bucket.section);
  return bucket.uses.count(reinterpret_cast<uintptr_t>(object)) != 0;
}
