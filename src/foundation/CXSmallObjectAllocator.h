// CXSmallObjectAllocator.h - per-thread caches of small blocks over a process-wide pool.
//
// Requests of 1 to 256 bytes fall into eight size classes; each thread keeps free blocks of
// every class in its own SmallObjectCache and refills from, or hands surplus back to, the
// SmallObjectPool in batches of 1,024. Larger requests go to the general heap. Callers state
// the size again when they free a block: it selects the class.
#pragma once

#include "foundation/BlockAlloc.h"
#include "foundation/CXMutex.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

class SmallObjectPool;

// The free blocks of one thread, one vector per size class.
//
// Ownership: made by SmallObjectPool::GetThreadCache, deleted by
// SmallObjectPool::ReleaseThreadCache. Threads: its own thread only; no lock is taken.
class SmallObjectCache {
 public:
  static constexpr int kClassCount = 8;
  static constexpr size_t kLargestSmallSize = 256;

  // The class of a request of n bytes, 1 <= n <= 256.
  static int SizeClassOf(size_t n) { return kClassOfIndex[(n - 1) >> 4]; }
  static size_t BlockSizeOf(int sizeClass) { return kBlockSizes[sizeClass]; }

  // The calling thread's cache, made on the thread's first use.
  static SmallObjectCache* Current();

  // A block of at least n bytes. Never null: heap exhaustion throws std::bad_alloc. A request
  // of 0 bytes has no class and goes to the heap like a large one.
  void* Allocate(size_t n) {
    if (n - 1 >= kLargestSmallSize) {
      return AllocateLarge(n);
    }
    std::vector<void*>& blocks = m_freeBlocks[SizeClassOf(n)];
    if (blocks.empty()) {
      Refill(SizeClassOf(n));
    }
    void* block = blocks.back();
    blocks.pop_back();
    return block;
  }

  // Gives back a block of this or any thread's cache; n must name the class the block was
  // allocated with. May hand the surplus of the class back to the pool.
  void Free(void* block, size_t n) {
    if (n - 1 >= kLargestSmallSize) {
      FreeLarge(block);
      return;
    }
    const int sizeClass = SizeClassOf(n);
    std::vector<void*>& blocks = m_freeBlocks[sizeClass];
    blocks.push_back(block);
    if (blocks.size() > kReturnThreshold) {
      ReturnSurplus(sizeClass);
    }
  }

  static void* AllocateLarge(size_t n);
  static void FreeLarge(void* block);

  // Adds delta to the calling thread's hand-back suppression counter. While it is not 0,
  // Free lets a class grow past the threshold; the next Free at 0 hands the surplus back.
  static void SuppressReturn(int32_t delta);
  static bool IsReturnSuppressed();

  // The free blocks of one class, last out first. SmallObjectPool::ReturnBlocks takes it.
  std::vector<void*>& GetFreeBlocks(int sizeClass) { return m_freeBlocks[sizeClass]; }

 private:
  friend class SmallObjectPool;

  static constexpr size_t kReturnThreshold = 2048;  // SmallObjectPool::ReturnThreshold(256).

  static constexpr uint8_t kClassOfIndex[16] = {0, 1, 2, 3, 4, 4, 5, 5, 6, 6, 6, 6, 7, 7, 7, 7};
  static constexpr size_t kBlockSizes[kClassCount] = {16, 32, 48, 64, 96, 128, 192, 256};

  SmallObjectCache() = default;
  ~SmallObjectCache() = default;

  void Refill(int sizeClass);
  void ReturnSurplus(int sizeClass);

  std::vector<void*> m_freeBlocks[kClassCount];
};

// The blocks of one NUMA node: one unlocked pool per size class, all guarded by the
// SmallObjectPool's lock.
class SmallObjectNodePool {
 public:
  explicit SmallObjectNodePool(int32_t node);

  int32_t GetNode() const { return m_node; }
  BlockAllocBase& ForClass(int sizeClass) { return *m_classes[sizeClass]; }

 private:
  int32_t m_node;
  BlockAlloc<16, 1024, false> m_blocks16;
  BlockAlloc<32, 1024, false> m_blocks32;
  BlockAlloc<48, 1024, false> m_blocks48;
  BlockAlloc<64, 1024, false> m_blocks64;
  BlockAlloc<96, 1024, false> m_blocks96;
  BlockAlloc<128, 1024, false> m_blocks128;
  BlockAlloc<192, 1024, false> m_blocks192;
  BlockAlloc<256, 1024, false> m_blocks256;
  BlockAllocBase* m_classes[SmallObjectCache::kClassCount];  // The eight above, class order.
};

// The process-wide source of small blocks: free lists per NUMA node, carved from chunks
// that are kept until the pool is destroyed.
//
// Ownership: the global pool is made on first use and deleted when the last thread cache is
// released (never in practice: the main thread's cache lives to the end of the process).
// Threads: any thread. Lock order: the spin word, then m_lock; GetNodePool is always called
// before m_lock is taken.
class SmallObjectPool {
 public:
  SmallObjectPool();
  ~SmallObjectPool();  // Shutdown.
  SmallObjectPool(const SmallObjectPool&) = delete;
  SmallObjectPool& operator=(const SmallObjectPool&) = delete;

  static SmallObjectPool* GetGlobal();

  // The calling thread's cache, made and counted as a user of the global pool on the first
  // call. A framework thread other than the main thread releases it at exit.
  static SmallObjectCache* GetThreadCache();

  // The exit handler of a thread's cache: hands every free block back, deletes the cache and
  // removes the thread as a user of the global pool. Runs on the exiting thread.
  static void ReleaseThreadCache(void* context);

  // Hands back every free block of the cache; the hand-back suppression counter is raised
  // meanwhile. Runs on the cache's thread.
  static void ReturnAllBlocks(SmallObjectCache* cache);

  // Pushes RefillCount blocks of the class onto blocks.
  void Refill(int sizeClass, std::vector<void*>& blocks);

  // Moves every block beyond the first keep entries to the current node's free list and
  // shrinks blocks to keep entries.
  void ReturnBlocks(int sizeClass, std::vector<void*>& blocks, size_t keep);

  // The node pool of the calling processor's NUMA node, made on first use of the node.
  SmallObjectNodePool* GetNodePool();

  void AddUser();
  // The global pool tears itself down when its last user goes.
  void RemoveUser();
  int32_t GetUserCount();

  // Free blocks of one class on the calling processor's node.
  uint32_t GetFreeCount(int sizeClass);

  // Frees every node pool and its chunks. Blocks still held anywhere become invalid.
  void Shutdown();

  // Per-size rules; every class is at most 256 bytes, so only the first case applies here.
  static constexpr size_t RefillCount(size_t size) {
    return size <= 256 ? 1024 : (size <= 4096 ? 4096 / size : 1);
  }
  static constexpr size_t KeepCount(size_t size) {
    return size <= 256 ? 1024 : (size <= 4096 ? 4096 / size : 0);
  }
  static constexpr size_t ReturnThreshold(size_t size) {
    return size <= 256 ? 2048 : (size <= 4096 ? 65536 / size : 0);
  }

 private:
  void AcquireShared();
  void ReleaseShared();
  void AcquireExclusive();
  void ReleaseExclusive();

  // Bit 0: a writer holds or is acquiring it; each reader adds 2. Guards m_nodes only.
  std::atomic<int32_t> m_spinWord{0};
  // Guards every free list and chunk list of every node pool, and m_userCount.
  CXRecursiveMutex m_lock;
  std::map<int32_t, SmallObjectNodePool*> m_nodes;  // Guarded by m_spinWord.
  int32_t m_userCount = 0;                          // Guarded by m_lock.
};
