// CXBitmapSparsePool.h - the block pool of one sparse pixel store.
//
// Serves blocks from chunks of 1 MiB; requests above 15 bytes are aligned and rounded to 16,
// and a freed block is reused, oldest first, by the next request of exactly its size. Memory
// returns to the system only on Reset and destruction. Threads: its store's thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>

class CXBitmapSparsePool {
 public:
  static constexpr size_t kChunkSize = 0x100000;

  CXBitmapSparsePool() = default;
  ~CXBitmapSparsePool() = default;
  CXBitmapSparsePool(const CXBitmapSparsePool&) = delete;
  CXBitmapSparsePool& operator=(const CXBitmapSparsePool&) = delete;

  // Throws std::bad_alloc when a chunk cannot be had.
  void* Allocate(size_t n);
  // n is the size the block was asked for.
  void Free(size_t n, void* block);
  void Reset();

  size_t GetChunkCount() const { return m_chunks.size(); }

 private:
  static size_t RoundedSize(size_t n) { return n > 15 ? (n + 15) & ~size_t{15} : n; }

  std::vector<std::unique_ptr<uint8_t[]>> m_chunks;
  uint8_t* m_free = nullptr;                    // In the newest chunk.
  size_t m_left = 0;                            // Bytes behind m_free.
  std::map<size_t, std::deque<void*>> m_freed;  // By block size, oldest first.
};
