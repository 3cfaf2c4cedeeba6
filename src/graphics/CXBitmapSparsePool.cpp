// CXBitmapSparsePool.cpp - chunked block pool with exact-size reuse.
#include "graphics/CXBitmapSparsePool.h"

#include <algorithm>

void* CXBitmapSparsePool::Allocate(size_t n) {
  // Only requests above 15 bytes, which are rounded to multiples of 16, are aligned to a 16-byte
  // address, and the skipped gap bytes are lost. If the gap is not less than what is left, the
  // chunk is given up (m_left 0), so the request is served by a freed block or a new chunk.
  if (n > 15) {
    const size_t gap = (16 - reinterpret_cast<uintptr_t>(m_free) % 16) % 16;
    if (gap < m_left) {
      m_free += gap;
      m_left -= gap;
    } else {
      m_left = 0;
    }
  }
  n = RoundedSize(n);
  // The key is the rounded size, so reuse is exact per size class. Example: Free(20, p) files p
  // under 32, and a later Allocate(30) also rounds to 32 and gets p back.
  const auto freed = m_freed.find(n);
  if (freed != m_freed.end()) {
    void* block = freed->second.front();
    freed->second.pop_front();
    if (freed->second.empty()) {
      m_freed.erase(freed);
    }
    return block;
  }
  if (m_left < n) {
    // A request larger than a chunk gets a chunk of exactly its size. Whatever was left in the
    // previous chunk is abandoned, not recorded as freed.
    const size_t size = std::max(n, kChunkSize);
    m_chunks.push_back(std::make_unique<uint8_t[]>(size));
    uint8_t* chunk = m_chunks.back().get();
    m_free = chunk + n;
    m_left = size - n;
    return chunk;
  }
  void* block = m_free;
  m_free += n;
  m_left -= n;
  return block;
}

void CXBitmapSparsePool::Free(size_t n, void* block) {
  m_freed[RoundedSize(n)].push_back(block);
}

void CXBitmapSparsePool::Reset() {
  m_chunks.clear();
  m_free = nullptr;
  m_left = 0;
  m_freed.clear();
}
