// CXCachedAlloc.cpp - the per-size block cache and its exit report.
#include "foundation/CXCachedAlloc.h"

#include "foundation/CXCriticalSection.h"
#include "foundation/CXLog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace {

// Bucket count given to the map at construction; with the maximum load factor of 1.0 set below,
// the map rehashes once more sizes are known than it has buckets.
constexpr size_t kInitialBuckets = 8;
constexpr size_t kLinkBytes = sizeof(void*);  // A cached block holds the free-list link.

// Reads a cached block's first pointer-sized bytes as the free-list link, which is why Allocate
// never asks the heap for fewer than kLinkBytes.
void*& NextOf(void* block) {
  return *static_cast<void**>(block);
}

}  // namespace

size_t CXCachedAlloc::SizeHash::operator()(uint64_t size) const {
  // Copies the size into bytes so the hash runs over its bytes in memory order.
  uint8_t bytes[sizeof(size)];
  std::memcpy(bytes, &size, sizeof(size));
  uint64_t hash = 0xcbf29ce484222325ull;
  for (uint8_t byte : bytes) {
    hash ^= byte;
    hash *= 0x100000001b3ull;
  }
  return static_cast<size_t>(hash);
}

CXCachedAlloc::CXCachedAlloc() : m_bySize(kInitialBuckets) {
  m_bySize.max_load_factor(1.0f);
  CXInitialiseCriticalSection(&m_section);
}

CXCachedAlloc::~CXCachedAlloc() {
  {
    // A kept count of 0 makes Trim treat every cached block as surplus, so it frees all of them.
    // Only sizes with blocks still outstanding survive Trim and are reported.
    CXScopedLock lock(&m_section);
    for (SizeRecord& record : m_records) {
      record.kept = 0;
    }
  }
  Trim();
  std::vector<std::pair<int32_t, uint64_t>> remaining;  // Outstanding count, size.
  {
    CXScopedLock lock(&m_section);
    for (const SizeRecord& record : m_records) {
      if (record.outstanding != 0) {
        remaining.emplace_back(record.outstanding, record.size);
      }
    }
    // Free tests this flag before taking the lock, so blocks given back after this point go
    // straight to operator delete.
    m_shutDown = true;
    m_bySize.clear();
    m_records.clear();
  }
  // The log lines are written after the lock is released.
  for (const auto& [outstanding, size] : remaining) {
    char line[128];
    std::snprintf(line, sizeof(line),
                  "~CXCachedAlloc> %d allocations of size %d remain at shutdown",
                  static_cast<int>(outstanding), static_cast<int>(size));
    WriteLogLine(line);
  }
  ::DeleteCriticalSection(&m_section);
}

CXCachedAlloc& CXCachedAlloc::GetGlobal() {
  static CXCachedAlloc instance;
  return instance;
}

CXCachedAlloc::SizeRecord* CXCachedAlloc::FindRecord(uint64_t size) {
  auto found = m_bySize.find(size);
  // The map holds list iterators; std::list iterators stay valid when other records are added or
  // erased.
  return found == m_bySize.end() ? nullptr : &*found->second;
}

CXCachedAlloc::SizeRecord& CXCachedAlloc::RecordFor(uint64_t size) {
  if (SizeRecord* record = FindRecord(size)) {
    return *record;
  }
  m_records.push_back(SizeRecord{size, nullptr, 0, 0, 0});
  m_bySize.emplace(size, std::prev(m_records.end()));
  return m_records.back();
}

void* CXCachedAlloc::Allocate(uint64_t size) {
  CXScopedLock lock(&m_section);
  SizeRecord& record = RecordFor(size);
  void* block = record.freeHead;
  if (block != nullptr) {
    record.freeHead = NextOf(block);
    --record.cached;
  } else {
    // A 2-byte request takes a pointer-sized block from the heap, so the block can later hold the
    // free-list link.
    block = ::operator new(std::max<uint64_t>(size, kLinkBytes));
  }
  ++record.outstanding;
  // Kept is the highest outstanding count since the last Trim. For example, 5 allocations then 3
  // frees leave outstanding 2, cached 3 and kept 5.
  record.kept = std::max(record.kept, record.outstanding);
  return block;
}

void CXCachedAlloc::Free(void* block, uint64_t size) {
  if (m_shutDown) {
    ::operator delete(block);
    return;
  }
  CXScopedLock lock(&m_section);
  SizeRecord& record = RecordFor(size);
  --record.outstanding;
  NextOf(block) = record.freeHead;
  record.freeHead = block;
  ++record.cached;
}

void CXCachedAlloc::Trim() {
  CXScopedLock lock(&m_section);
  for (auto it = m_records.begin(); it != m_records.end();) {
    SizeRecord& record = *it;
    const int64_t held = static_cast<int64_t>(record.outstanding) + record.cached;
    // Continuing that example: held is 5, not above 5, so nothing is freed and kept drops to 2. A
    // second Trim with no activity in between finds a surplus of 3 and frees all 3 cached blocks.
    if (held > record.kept) {
      int64_t surplus = held - record.kept;
      while (surplus > 0 && record.freeHead != nullptr) {
        void* block = record.freeHead;
        record.freeHead = NextOf(block);
        ::operator delete(block);
        --record.cached;
        --surplus;
      }
    }
    if (record.outstanding == 0 && record.cached == 0) {
      // The map entry is erased by size before the list node it points at.
      m_bySize.erase(record.size);
      it = m_records.erase(it);
      continue;
    }
    record.kept = record.outstanding;
    ++it;
  }
}

int32_t CXCachedAlloc::GetOutstandingCount(uint64_t size) {
  CXScopedLock lock(&m_section);
  // An unknown size answers 0 without creating a record.
  const SizeRecord* record = FindRecord(size);
  return record == nullptr ? 0 : record->outstanding;
}

uint32_t CXCachedAlloc::GetCachedCount(uint64_t size) {
  CXScopedLock lock(&m_section);
  const SizeRecord* record = FindRecord(size);
  return record == nullptr ? 0 : record->cached;
}
