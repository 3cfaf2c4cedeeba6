// CXSmallObjectAllocator.cpp - thread caches, refills and hand-backs of small blocks.
#include "foundation/CXSmallObjectAllocator.h"

#include "foundation/CXThreadHooks.h"
#include "foundation/CXThreadLocal.h"

#include <windows.h>

#include <new>
#include <utility>

namespace {

// Made on first use; cleared when the last thread cache is released.
std::atomic<SmallObjectPool*> g_globalPool{nullptr};

int32_t CurrentNumaNode() {
  UCHAR node = 0;
  if (!::GetNumaProcessorNode(static_cast<UCHAR>(::GetCurrentProcessorNumber()), &node)) {
    return 0;
  }
  return node;
}

}  // namespace

// ---- SmallObjectCache ----

SmallObjectCache* SmallObjectCache::Current() {
  return SmallObjectPool::GetThreadCache();
}

void* SmallObjectCache::AllocateLarge(size_t n) {
  return ::operator new[](n);
}

void SmallObjectCache::FreeLarge(void* block) {
  ::operator delete[](block);
}

void SmallObjectCache::SuppressReturn(int32_t delta) {
  CXThreadLocalData::Current()->m_smallObjectSuppressCount += delta;
}

bool SmallObjectCache::IsReturnSuppressed() {
  return CXThreadLocalData::Current()->m_smallObjectSuppressCount != 0;
}

void SmallObjectCache::Refill(int sizeClass) {
  SmallObjectPool::GetGlobal()->Refill(sizeClass, m_freeBlocks[sizeClass]);
}

void SmallObjectCache::ReturnSurplus(int sizeClass) {
  if (IsReturnSuppressed()) {
    return;
  }
  SmallObjectPool::GetGlobal()->ReturnBlocks(sizeClass, m_freeBlocks[sizeClass],
                                             SmallObjectPool::KeepCount(kBlockSizes[sizeClass]));
}

// ---- SmallObjectNodePool ----

SmallObjectNodePool::SmallObjectNodePool(int32_t node)
    : m_node(node), m_classes{&m_blocks16, &m_blocks32,  &m_blocks48,  &m_blocks64,
                              &m_blocks96, &m_blocks128, &m_blocks192, &m_blocks256} {}

// ---- SmallObjectPool ----

SmallObjectPool::SmallObjectPool() = default;

SmallObjectPool::~SmallObjectPool() {
  Shutdown();
}

SmallObjectPool* SmallObjectPool::GetGlobal() {
  SmallObjectPool* pool = g_globalPool.load(std::memory_order_acquire);
  if (pool != nullptr) {
    return pool;
  }
  // The first use is normally a static initialiser on the starting thread; a thread that
  // loses a race anyway deletes its own pool.
  SmallObjectPool* made = new SmallObjectPool();
  if (g_globalPool.compare_exchange_strong(pool, made, std::memory_order_acq_rel)) {
    return made;
  }
  delete made;
  return pool;
}

SmallObjectCache* SmallObjectPool::GetThreadCache() {
  CXThreadLocalData* data = CXThreadLocalData::Current();
  if (data->m_smallObjectCache != nullptr) {
    return data->m_smallObjectCache;
  }
  SmallObjectCache* cache = new SmallObjectCache();
  GetGlobal()->AddUser();
  // The main thread's cache lives to the end of the process; other framework threads give
  // theirs back at exit. Threads the framework did not start get no handler.
  if (!CXIsMainThread()) {
    static_cast<void>(CXAddThreadExitHandler(&SmallObjectPool::ReleaseThreadCache, nullptr));
  }
  data->m_smallObjectCache = cache;
  return cache;
}

void SmallObjectPool::ReleaseThreadCache(void* /*context*/) {
  CXThreadLocalData* data = CXThreadLocalData::Current();
  SmallObjectCache* cache = data->m_smallObjectCache;
  if (cache == nullptr) {
    return;  // Not a user of the pool: nothing to hand back or count down.
  }
  SmallObjectPool* pool = GetGlobal();
  for (int sizeClass = 0; sizeClass < SmallObjectCache::kClassCount; ++sizeClass) {
    std::vector<void*>& blocks = cache->m_freeBlocks[sizeClass];
    if (!blocks.empty()) {
      pool->ReturnBlocks(sizeClass, blocks, 0);
    }
  }
  pool->RemoveUser();
  delete cache;
  data->m_smallObjectCache = nullptr;
}

void SmallObjectPool::ReturnAllBlocks(SmallObjectCache* cache) {
  SmallObjectCache::SuppressReturn(1);
  SmallObjectPool* pool = GetGlobal();
  for (int sizeClass = 0; sizeClass < SmallObjectCache::kClassCount; ++sizeClass) {
    if (cache->m_freeBlocks[sizeClass].empty()) {
      continue;
    }
    std::vector<void*> blocks = std::move(cache->m_freeBlocks[sizeClass]);
    cache->m_freeBlocks[sizeClass].clear();  // A moved-from vector is only valid, not empty.
    pool->ReturnBlocks(sizeClass, blocks, 0);
  }
  SmallObjectCache::SuppressReturn(-1);
}

void SmallObjectPool::Refill(int sizeClass, std::vector<void*>& blocks) {
  const size_t blockSize = SmallObjectCache::BlockSizeOf(sizeClass);
  const size_t count = RefillCount(blockSize);
  blocks.reserve(blocks.size() + count);  // No heap work under the pool lock.
  SmallObjectNodePool* node = GetNodePool();
  CXRecursiveMutexLocker lock(&m_lock);
  BlockAllocBase& source = node->ForClass(sizeClass);
  while (source.GetFreeCount() < count) {
    source.CarveChunk(blockSize, 1024);
  }
  for (size_t i = 0; i < count; ++i) {
    blocks.push_back(source.PopFree());
  }
}

void SmallObjectPool::ReturnBlocks(int sizeClass, std::vector<void*>& blocks, size_t keep) {
  SmallObjectNodePool* node = GetNodePool();
  CXRecursiveMutexLocker lock(&m_lock);
  BlockAllocBase& target = node->ForClass(sizeClass);
  for (size_t i = keep; i < blocks.size(); ++i) {
    target.PushFree(blocks[i]);
  }
  blocks.resize(keep);
}

void SmallObjectPool::AcquireShared() {
  for (;;) {
    int32_t word = m_spinWord.load(std::memory_order_relaxed);
    if ((word & 1) != 0) {
      ::Sleep(0);
      continue;
    }
    if (m_spinWord.compare_exchange_weak(word, word + 2, std::memory_order_acquire)) {
      return;
    }
  }
}

void SmallObjectPool::ReleaseShared() {
  m_spinWord.fetch_sub(2, std::memory_order_release);
}

void SmallObjectPool::AcquireExclusive() {
  for (;;) {
    int32_t word = m_spinWord.load(std::memory_order_relaxed);
    if ((word & 1) != 0) {
      ::Sleep(0);
      continue;
    }
    if (m_spinWord.compare_exchange_weak(word, word | 1, std::memory_order_acquire)) {
      break;
    }
  }
  // Readers that came in before bit 0 was set drain; new ones wait for it to clear.
  while (m_spinWord.load(std::memory_order_acquire) != 1) {
    ::Sleep(0);
  }
}

void SmallObjectPool::ReleaseExclusive() {
  m_spinWord.store(0, std::memory_order_release);
}

SmallObjectNodePool* SmallObjectPool::GetNodePool() {
  const int32_t node = CurrentNumaNode();
  AcquireShared();
  auto found = m_nodes.find(node);
  if (found != m_nodes.end()) {
    SmallObjectNodePool* pool = found->second;
    ReleaseShared();
    return pool;
  }
  ReleaseShared();
  AcquireExclusive();
  // Another thread may have made the node between the two acquisitions.
  SmallObjectNodePool*& slot = m_nodes[node];
  if (slot == nullptr) {
    slot = new SmallObjectNodePool(node);
  }
  SmallObjectNodePool* pool = slot;
  ReleaseExclusive();
  return pool;
}

void SmallObjectPool::AddUser() {
  CXRecursiveMutexLocker lock(&m_lock);
  ++m_userCount;
}

void SmallObjectPool::RemoveUser() {
  bool lastUser = false;
  {
    CXRecursiveMutexLocker lock(&m_lock);
    lastUser = --m_userCount == 0;
    if (lastUser) {
      SmallObjectPool* self = this;
      lastUser = g_globalPool.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
    }
  }
  if (lastUser) {
    delete this;  // Shutdown runs in the destructor, after the lock is left.
  }
}

int32_t SmallObjectPool::GetUserCount() {
  CXRecursiveMutexLocker lock(&m_lock);
  return m_userCount;
}

uint32_t SmallObjectPool::GetFreeCount(int sizeClass) {
  SmallObjectNodePool* node = GetNodePool();
  CXRecursiveMutexLocker lock(&m_lock);
  return node->ForClass(sizeClass).GetFreeCount();
}

void SmallObjectPool::Shutdown() {
  // Anyone still inside a refill or hand-back finishes first.
  AcquireShared();
  { CXRecursiveMutexLocker barrier(&m_lock); }
  ReleaseShared();
  AcquireExclusive();
  for (auto& [node, pool] : m_nodes) {
    delete pool;
  }
  m_nodes.clear();
  ReleaseExclusive();
}
