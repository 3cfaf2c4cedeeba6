// CXSmallObjectAllocatorTest.cpp - size classes, refills, hand-backs and cross-thread frees.
#include "foundation/CXSmallObjectAllocator.h"

#include "foundation/BlockAlloc.h"
#include "foundation/CXThreadLocal.h"

#include "foundation/support/TestText.h"
#include "foundation/support/TestThreads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <set>
#include <thread>
#include <vector>

namespace {

// The main thread's cache keeps the global pool alive while test threads come and go.
SmallObjectCache* MainCache() {
  // The calling thread's cache is fetched, and the test code treats it as that thread's own.
  return SmallObjectPool::GetThreadCache();
}

// Counting free blocks over all classes shows whether a request touched any free list at all.
size_t TotalFreeBlocks(SmallObjectCache* cache) {
  size_t total = 0;
  for (int sizeClass = 0; sizeClass < SmallObjectCache::kClassCount; ++sizeClass) {
    total += cache->GetFreeBlocks(sizeClass).size();
  }
  return total;
}

struct SizeClassCase {
  size_t bytes;
  int sizeClass;
  size_t blockSize;
};

// Each class appears twice, at its smallest and largest byte count. Classes step by 16 up to 64,
// by 32 up to 128 and by 64 up to 256. For example, 65 bytes goes to class 4, whose blocks are 96
// bytes.
const SizeClassCase kSizeClassCases[] = {
    {1, 0, 16},    {16, 0, 16},   {17, 1, 32},   {32, 1, 32},   {33, 2, 48},  {48, 2, 48},
    {49, 3, 64},   {64, 3, 64},   {65, 4, 96},   {96, 4, 96},   {97, 5, 128}, {128, 5, 128},
    {129, 6, 192}, {192, 6, 192}, {193, 7, 256}, {256, 7, 256},
};

TEST(SmallObjectCache, SizeClassBoundaries) {
  SmallObjectCache* cache = MainCache();
  for (const SizeClassCase& row : kSizeClassCases) {
    SCOPED_TRACE(row.bytes);
    EXPECT_EQ(SmallObjectCache::SizeClassOf(row.bytes), row.sizeClass);
    EXPECT_EQ(SmallObjectCache::BlockSizeOf(row.sizeClass), row.blockSize);

    // The block comes from the top of that class's vector and goes back there.
    if (cache->GetFreeBlocks(row.sizeClass).empty()) {
      cache->Free(cache->Allocate(row.bytes), row.bytes);
    }
    std::vector<size_t> before;
    for (int sizeClass = 0; sizeClass < SmallObjectCache::kClassCount; ++sizeClass) {
      before.push_back(cache->GetFreeBlocks(sizeClass).size());
    }
    // The cache hands out blocks from the end of the class's vector, so the top entry is the one
    // expected.
    void* expected = cache->GetFreeBlocks(row.sizeClass).back();
    void* block = cache->Allocate(row.bytes);
    EXPECT_EQ(block, expected);
    // Only the requested class may shrink, and only by one.
    for (int sizeClass = 0; sizeClass < SmallObjectCache::kClassCount; ++sizeClass) {
      EXPECT_EQ(cache->GetFreeBlocks(sizeClass).size(),
                before[sizeClass] - (sizeClass == row.sizeClass ? 1 : 0));
    }
    cache->Free(block, row.bytes);
    // Freeing pushes the block back on top, so the next request in that class would get it again.
    EXPECT_EQ(cache->GetFreeBlocks(row.sizeClass).back(), block);
  }
}

TEST(SmallObjectCache, LargeAndEmptyRequestsBypassTheCache) {
  SmallObjectCache* cache = MainCache();
  const size_t before = TotalFreeBlocks(cache);
  // 257 is one byte past the largest class, 4096 is far past it, and 0 asks for nothing. None of
  // them may change any free list.
  for (size_t bytes : {size_t{257}, size_t{4096}, size_t{0}}) {
    SCOPED_TRACE(bytes);
    void* block = cache->Allocate(bytes);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(TotalFreeBlocks(cache), before);
    // A zero-byte request still returns a non-null block, but it has no byte to write.
    if (bytes > 0) {
      static_cast<char*>(block)[bytes - 1] = 1;  // Every byte asked for is usable.
    }
    cache->Free(block, bytes);
    EXPECT_EQ(TotalFreeBlocks(cache), before);
  }
}

// A private pool starts with no chunks, so its first refill carves a fresh one.
TEST(SmallObjectPool, RefillHandsOutFreshChunkInAscendingOrder) {
  // A private pool has nothing shared with the global one, so its counts start at zero.
  SmallObjectPool pool;
  const int sizeClass = 3;  // 64-byte blocks.
  std::vector<void*> blocks;
  pool.Refill(sizeClass, blocks);
  // One refill yields 1,024 blocks of 64 bytes, which is 65,536 bytes from one chunk.
  ASSERT_EQ(blocks.size(), 1024u);
  EXPECT_EQ(pool.GetFreeCount(sizeClass), 0u);

  // The cache takes from the end: the chunk's lowest block first, then each next one up.
  const auto* lowest = static_cast<const char*>(blocks.back());
  for (size_t taken = 0; taken < blocks.size(); ++taken) {
    // Entry `size - 1 - taken` lies `taken * 64` bytes above the lowest block. The vector
    // therefore holds the chunk in descending address order.
    ASSERT_EQ(static_cast<const char*>(blocks[blocks.size() - 1 - taken]), lowest + taken * 64)
        << "block " << taken;
  }

  // Nothing is free any more: the next refill carves another chunk.
  pool.Refill(sizeClass, blocks);
  // Refill appends to the vector rather than replacing it, so 1,024 grows to 2,048.
  EXPECT_EQ(blocks.size(), 2048u);
  EXPECT_EQ(pool.GetFreeCount(sizeClass), 0u);

  // All but 1,000 blocks go to the pool's free list: 2,048 - 1,000 = 1,048.
  pool.ReturnBlocks(sizeClass, blocks, 1000);
  EXPECT_EQ(blocks.size(), 1000u);
  EXPECT_EQ(pool.GetFreeCount(sizeClass), 1048u);
}

TEST(SmallObjectCache, RefillsEveryThousandTwentyFourAllocations) {
  MainCache();
  std::vector<size_t> sizes;
  // A fresh thread's cache starts with empty vectors, so the first recorded size is 0.
  ASSERT_TRUE(RunOnThread([&] {
    SmallObjectCache* cache = SmallObjectCache::Current();
    const std::vector<void*>& blocks = cache->GetFreeBlocks(5);
    sizes.push_back(blocks.size());
    std::vector<void*> taken;
    // 100, 128 and 97 bytes all fall in class 5 (97 to 128), so every request here draws on the
    // same vector.
    taken.push_back(cache->Allocate(100));
    sizes.push_back(blocks.size());  // Refilled with 1,024, one taken.
    // One block plus 1,023 more uses up the 1,024 from a refill exactly, leaving 0.
    for (int i = 0; i < 1023; ++i) {
      taken.push_back(cache->Allocate(128));
    }
    sizes.push_back(blocks.size());
    taken.push_back(cache->Allocate(97));
    sizes.push_back(blocks.size());  // Refilled again.
    for (void* block : taken) {
      // Freeing with 128 is valid for every block because all of them are class 5.
      cache->Free(block, 128);
    }
  }));
  EXPECT_EQ(sizes, (std::vector<size_t>{0, 1023, 0, 1023}));
}

TEST(SmallObjectCache, HandsSurplusBackAboveThreshold) {
  MainCache();
  std::vector<size_t> sizes;
  uint32_t poolBefore = 0;
  uint32_t poolAfter = 0;
  bool keptFirstFreed = false;
  ASSERT_TRUE(RunOnThread([&] {
    SmallObjectCache* cache = SmallObjectCache::Current();
    SmallObjectPool* pool = SmallObjectPool::GetGlobal();
    std::vector<void*> taken;
    // 2,049 blocks of 48 bytes (class 2) take three refills, and ReturnAllBlocks then empties what
    // is left. The frees below therefore start from an empty vector.
    for (int i = 0; i < 2049; ++i) {
      taken.push_back(cache->Allocate(48));
    }
    SmallObjectPool::ReturnAllBlocks(cache);
    const std::vector<void*>& blocks = cache->GetFreeBlocks(2);
    sizes.push_back(blocks.size());
    poolBefore = pool->GetFreeCount(2);
    // 2,048 frees reach the class's threshold of 2,048 without passing it, so nothing moves yet.
    for (int i = 0; i < 2048; ++i) {
      cache->Free(taken[i], 48);
    }
    sizes.push_back(blocks.size());
    // The 2,049th free passes the threshold. The cache keeps 1,024 and hands the pool 2,049 -
    // 1,024 = 1,025.
    cache->Free(taken[2048], 48);
    sizes.push_back(blocks.size());
    poolAfter = pool->GetFreeCount(2);
    // The blocks kept are the first 1,024 freed, at the bottom of the vector, so the surplus is
    // taken from the top.
    keptFirstFreed = blocks.front() == taken[0] && blocks.back() == taken[1023];
  }));
  EXPECT_EQ(sizes, (std::vector<size_t>{0, 2048, 1024}));
  EXPECT_EQ(poolAfter - poolBefore, 1025u);
  EXPECT_TRUE(keptFirstFreed);
}

TEST(SmallObjectCache, SuppressionKeepsEveryBlockUntilTheNextFree) {
  MainCache();
  std::vector<size_t> sizes;
  std::vector<bool> suppressed;
  ASSERT_TRUE(RunOnThread([&] {
    SmallObjectCache* cache = SmallObjectCache::Current();
    std::vector<void*> taken;
    for (int i = 0; i < 2050; ++i) {
      // 180 bytes falls in class 6 (129 to 192).
      taken.push_back(cache->Allocate(180));
    }
    SmallObjectPool::ReturnAllBlocks(cache);
    suppressed.push_back(SmallObjectCache::IsReturnSuppressed());
    // Adding 1 turns suppression on, and adding -1 below turns it off again, as the recorded flags
    // show.
    SmallObjectCache::SuppressReturn(1);
    suppressed.push_back(SmallObjectCache::IsReturnSuppressed());
    // With suppression on, 2,049 frees pass the 2,048 threshold, yet every block stays in the
    // cache.
    for (int i = 0; i < 2049; ++i) {
      cache->Free(taken[i], 180);
    }
    sizes.push_back(cache->GetFreeBlocks(6).size());
    SmallObjectCache::SuppressReturn(-1);
    suppressed.push_back(SmallObjectCache::IsReturnSuppressed());
    sizes.push_back(cache->GetFreeBlocks(6).size());  // Nothing moves until a Free.
    // This free makes 2,050 blocks and is the first check after suppression ends, so the cache
    // drops back to 1,024.
    cache->Free(taken[2049], 180);
    sizes.push_back(cache->GetFreeBlocks(6).size());
  }));
  EXPECT_EQ(sizes, (std::vector<size_t>{2049, 2049, 1024}));
  EXPECT_EQ(suppressed, (std::vector<bool>{false, true, false}));
}

TEST(SmallObjectCache, BlockFreedOnAnotherThreadJoinsThatCache) {
  SmallObjectCache* mainCache = MainCache();
  // The block comes from the main thread's class 1, since 30 bytes is in 17 to 32.
  void* block = mainCache->Allocate(30);
  const size_t mainFreeBefore = mainCache->GetFreeBlocks(1).size();
  void* lastFreed = nullptr;
  void* reused = nullptr;
  ASSERT_TRUE(RunOnThread([&] {
    SmallObjectCache* cache = SmallObjectCache::Current();
    // The free lands on the freeing thread's cache, on top. A 20-byte request is also class 1, so
    // it gets the same block back.
    cache->Free(block, 30);
    lastFreed = cache->GetFreeBlocks(1).back();
    reused = cache->Allocate(20);
    cache->Free(reused, 20);
  }));
  EXPECT_EQ(lastFreed, block);
  EXPECT_EQ(reused, block);
  // The main cache's count is unchanged, so the block did not return to the cache that handed it
  // out.
  EXPECT_EQ(mainCache->GetFreeBlocks(1).size(), mainFreeBefore);
}

TEST(SmallObjectPool, ReleasedThreadCacheGoesBackToThePool) {
  MainCache();
  SmallObjectPool* pool = SmallObjectPool::GetGlobal();
  const int32_t usersBefore = pool->GetUserCount();
  int32_t usersDuring = 0;
  size_t cachedBlocks = 0;
  uint32_t poolBefore = 0;
  uint32_t poolAfter = 0;
  bool cacheCleared = false;
  // Released by hand here: the thread is not a framework thread, so no exit handler runs.
  std::packaged_task<void()> task([&] {
    SmallObjectCache* cache = SmallObjectCache::Current();
    // The thread's first Current call makes it one more user of the global pool.
    usersDuring = pool->GetUserCount();
    void* block = cache->Allocate(64);
    cache->Free(block, 64);
    // One allocation refilled 1,024 blocks and the free put that block back, so 1,024 sit in the
    // cache.
    cachedBlocks = cache->GetFreeBlocks(3).size();
    poolBefore = pool->GetFreeCount(3);
    // Releasing the calling thread's cache moves all 1,024 blocks to the pool and clears the
    // thread's cache pointer.
    SmallObjectPool::ReleaseThreadCache(nullptr);
    poolAfter = pool->GetFreeCount(3);
    cacheCleared = CXThreadLocalData::Current()->m_smallObjectCache == nullptr;
  });
  std::future<void> done = task.get_future();
  std::thread thread(std::move(task));
  // The bounded wait turns a hang in the task into a test failure after 60 seconds.
  ASSERT_EQ(done.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  thread.join();

  EXPECT_EQ(usersDuring, usersBefore + 1);
  // After release the user count drops back to its value before the thread.
  EXPECT_EQ(pool->GetUserCount(), usersBefore);
  EXPECT_EQ(cachedBlocks, 1024u);
  EXPECT_EQ(poolAfter - poolBefore, 1024u);
  EXPECT_TRUE(cacheCleared);
}

TEST(SmallObjectPool, ConcurrentFirstUseMakesOneNodePool) {
  SmallObjectPool pool;
  constexpr int kThreads = 8;
  std::promise<void> go;
  std::shared_future<void> start = go.get_future().share();
  std::vector<std::future<SmallObjectNodePool*>> results;
  for (int i = 0; i < kThreads; ++i) {
    // All eight threads block on the shared future, so their first GetNodePool calls race on a
    // pool that has no node pool yet.
    results.push_back(std::async(std::launch::async, [&pool, start] {
      start.wait();
      return pool.GetNodePool();
    }));
  }
  go.set_value();
  std::set<SmallObjectNodePool*> seen;
  for (auto& result : results) {
    ASSERT_EQ(result.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    seen.insert(result.get());
  }
  // A single distinct pointer across all threads means only one node pool was created.
  EXPECT_EQ(seen.size(), 1u);
}

TEST(SmallObjectPool, PerSizeRules) {
  struct Row {
    size_t size;
    size_t refill;
    size_t keep;
    size_t threshold;
  };
  // Up to 256 bytes the rule is refill 1,024, keep 1,024 and hand back above 2,048. Larger sizes
  // get smaller counts: 257 gets 15, 15 and 255, and 4,096 gets 1, 1 and 16. At 4,097 nothing is
  // kept and the threshold is 0.
  const Row rows[] = {
      {16, 1024, 1024, 2048}, {256, 1024, 1024, 2048}, {257, 15, 15, 255},
      {1024, 4, 4, 64},       {4096, 1, 1, 16},        {4097, 1, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.size);
    EXPECT_EQ(SmallObjectPool::RefillCount(row.size), row.refill);
    EXPECT_EQ(SmallObjectPool::KeepCount(row.size), row.keep);
    EXPECT_EQ(SmallObjectPool::ReturnThreshold(row.size), row.threshold);
  }
}

TEST(BlockAlloc, LockedPoolCarvesChunksOnDemand) {
  // As the checks below show, blocks are 80 bytes apart and a chunk holds 64 of them.
  BlockAlloc<80, 64, true> pool;
  auto* first = static_cast<char*>(pool.Allocate());
  // The first request carves a chunk and returns its lowest block, leaving 63 free.
  EXPECT_EQ(pool.GetFreeCount(), 63u);
  // The rest of the chunk is taken from the top down.
  EXPECT_EQ(static_cast<char*>(pool.Allocate()), first + 63 * 80);
  EXPECT_EQ(static_cast<char*>(pool.Allocate()), first + 62 * 80);

  void* freed = first + 63 * 80;
  pool.Free(freed);
  // The freed block is reused first.
  EXPECT_EQ(pool.Allocate(), freed);

  // Three blocks are already out (the lowest, the one at 62 × 80 and the reused one), so 61 more
  // use up the chunk.
  for (int i = 3; i < 64; ++i) {
    char* block = static_cast<char*>(pool.Allocate());
    EXPECT_TRUE(block >= first && block < first + 64 * 80);
  }
  EXPECT_EQ(pool.GetFreeCount(), 0u);
  auto* second = static_cast<char*>(pool.Allocate());
  // With the chunk exhausted, the next request carves a second chunk elsewhere, again leaving 63
  // free.
  EXPECT_FALSE(second >= first && second < first + 64 * 80);
  EXPECT_EQ(pool.GetFreeCount(), 63u);
}

TEST(BlockAlloc, LockedPoolServesThreadsWithoutOverlap) {
  // Four threads share one locked pool of 88-byte blocks, 32 to a chunk.
  BlockAlloc<88, 32, true> pool;
  constexpr int kThreads = 4;
  constexpr int kBlocks = 2000;
  std::vector<std::future<std::vector<void*>>> results;
  for (int t = 0; t < kThreads; ++t) {
    results.push_back(std::async(std::launch::async, [&pool, t] {
      std::vector<void*> held;
      for (int round = 0; round < 5; ++round) {
        for (int i = 0; i < kBlocks; ++i) {
          void* block = pool.Allocate();
          *static_cast<int*>(block) = t;
          held.push_back(block);
        }
        // In rounds 0 to 3 every block is freed, so blocks move between threads. Round 4 keeps its
        // 2,000.
        if (round < 4) {
          for (void* block : held) {
            pool.Free(block);
          }
          held.clear();
        }
      }
      // Another thread writing into one of ours would show here.
      for (void* block : held) {
        if (*static_cast<int*>(block) != t) {
          // A foreign stamp empties the result, which then fails the size check.
          held.clear();
          break;
        }
      }
      return held;
    }));
  }
  std::set<void*> all;
  for (auto& result : results) {
    ASSERT_EQ(result.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    std::vector<void*> held = result.get();
    EXPECT_EQ(held.size(), static_cast<size_t>(kBlocks));
    all.insert(held.begin(), held.end());
  }
  // 4 × 2,000 = 8,000 distinct addresses means no block was given to two threads at once.
  EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kBlocks));
  for (void* block : all) {
    pool.Free(block);
  }
}

}  // namespace
