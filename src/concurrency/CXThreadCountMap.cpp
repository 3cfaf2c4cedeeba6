// CXThreadCountMap.cpp - a small map from thread id to a count.
#include "concurrency/CXThreadCountMap.h"

#include "foundation/CXSmallObjectAllocator.h"

#include <new>

// The overflow map was built with placement new in small-object cache memory, so it is destroyed
// explicitly and its block is handed back to the current cache with the size it was allocated
// with.
CXThreadCountMap::~CXThreadCountMap() {
  if (m_overflow != nullptr) {
    m_overflow->~OverflowMap();
    SmallObjectCache::Current()->Free(m_overflow, sizeof(OverflowMap));
  }
}

// Inline entries are searched before the overflow map; each id sits in only one of the two,
// because FindOrInsert searches here before inserting.
int32_t* CXThreadCountMap::Find(int64_t threadId) {
  for (uint32_t i = 0; i < m_inlineCount; ++i) {
    if (m_inline[i].threadId == threadId) {
      return &m_inline[i].count;
    }
  }
  if (m_overflow != nullptr) {
    auto entry = m_overflow->find(threadId);
    if (entry != m_overflow->end()) {
      return &entry->second;
    }
  }
  return nullptr;
}

int32_t& CXThreadCountMap::FindOrInsert(int64_t threadId) {
  if (int32_t* count = Find(threadId)) {
    return *count;
  }
  // With four ids inline, a fifth goes to the overflow map; once an Erase frees an inline slot,
  // new ids go inline again even while the overflow map holds others.
  if (m_inlineCount < kInlineEntries) {
    m_inline[m_inlineCount] = Entry{threadId, 0};
    return m_inline[m_inlineCount++].count;
  }
  if (m_overflow == nullptr) {
    void* memory = SmallObjectCache::Current()->Allocate(sizeof(OverflowMap));
    m_overflow = new (memory) OverflowMap;
  }
  return (*m_overflow)[threadId];
}

bool CXThreadCountMap::Erase(int64_t threadId) {
  for (uint32_t i = 0; i < m_inlineCount; ++i) {
    if (m_inline[i].threadId == threadId) {
      // The last entry fills the gap, so order is not kept: erasing B from A, B, C, D leaves A, D,
      // C.
      m_inline[i] = m_inline[m_inlineCount - 1];
      m_inline[m_inlineCount - 1] = Entry{};
      --m_inlineCount;
      return true;
    }
  }
  return m_overflow != nullptr && m_overflow->erase(threadId) > 0;
}
