// CXCachedAlloc.h - process-wide cache of freed heap blocks, kept per block size.
//
// Freed blocks wait on a free list of their size for the next request of that size;
// Trim gives back what exceeds each size's high-water mark. At exit it reports the blocks
// of each size still outstanding. Threads: any thread; every field is guarded by m_section.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <list>
#include <unordered_map>

class CXCachedAlloc {
 public:
  CXCachedAlloc();
  // Frees every cached block and logs each size with blocks still outstanding as
  // "~CXCachedAlloc> %d allocations of size %d remain at shutdown".
  ~CXCachedAlloc();

  CXCachedAlloc(const CXCachedAlloc&) = delete;
  CXCachedAlloc& operator=(const CXCachedAlloc&) = delete;

  // The process-wide instance, made on first use and destroyed at exit.
  static CXCachedAlloc& GetGlobal();

  // A block of size bytes, cached or new. Never null: heap exhaustion throws.
  void* Allocate(uint64_t size);
  // Gives a block from Allocate back with the size it was asked for; it stays cached.
  void Free(void* block, uint64_t size);

  // Frees the cached blocks of each size beyond its kept count, forgets sizes with nothing
  // outstanding or cached, and lowers each kept count to the present outstanding count.
  void Trim();

  // Blocks of this size handed out and not given back.
  int32_t GetOutstandingCount(uint64_t size);
  // Free blocks of this size waiting in the cache.
  uint32_t GetCachedCount(uint64_t size);

 private:
  struct SizeRecord {
    uint64_t size;
    void* freeHead;       // Linked through each block's first 8 bytes.
    int32_t outstanding;  // Handed out and not given back.
    uint32_t cached;      // On the free list.
    int32_t kept;         // Blocks (outstanding and cached) that may stay: the high-water mark.
  };

  // FNV-1a 64-bit over the 8 bytes of the size.
  struct SizeHash {
    size_t operator()(uint64_t size) const;
  };

  using RecordList = std::list<SizeRecord>;

  SizeRecord& RecordFor(uint64_t size);   // Under m_section.
  SizeRecord* FindRecord(uint64_t size);  // Under m_section; null when unknown.

  CRITICAL_SECTION m_section;
  std::unordered_map<uint64_t, RecordList::iterator, SizeHash> m_bySize;  // Guarded by m_section.
  RecordList m_records;                                                   // Guarded by m_section.
  bool m_shutDown = false;  // Set at destruction: later frees go straight to the heap.
};
