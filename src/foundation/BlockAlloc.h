// BlockAlloc.h - fixed-size block pool carved from chunks that live as long as the pool.
//
// A chunk is Size x Count bytes of blocks followed by an 8-byte link to the previous chunk;
// free blocks are linked through their first 8 bytes. Threads: a Locked pool serialises on
// its own critical section; an unlocked pool relies on its owner's lock.
#pragma once

#include "foundation/CXCriticalSection.h"

#include <windows.h>

#include <cstddef>
#include <cstdint>

// The fields and list operations shared by every BlockAlloc instance. The list operations
// take no lock: callers hold the pool's section or the owner's lock.
class BlockAllocBase {
 public:
  BlockAllocBase(const BlockAllocBase&) = delete;
  BlockAllocBase& operator=(const BlockAllocBase&) = delete;
  virtual ~BlockAllocBase();

  uint32_t GetFreeCount() const { return m_freeCount; }

  // Takes the head of the free list; null when the list is empty.
  void* PopFree();
  void PushFree(void* block);

  // Carves a new chunk and links all its blocks onto the free list, lowest first, so that
  // the highest block becomes the head and the blocks leave the list in descending order.
  void CarveChunk(size_t blockSize, size_t blockCount);

  // Carves a new chunk and returns its lowest block; the other blocks go onto the free list
  // so that the highest is taken next.
  void* CarveChunkTakeFirst(size_t blockSize, size_t blockCount);

 protected:
  BlockAllocBase();

  // Frees every chunk and clears the lists; chunkBytes is Size x Count, the offset of the
  // link at the end of each chunk.
  void FreeChunks(size_t chunkBytes);

  // Entered only by Locked pools.
  CRITICAL_SECTION m_section;

 private:
  void* AllocateChunk(size_t chunkBytes);

  void* m_freeHead = nullptr;
  void* m_chunkHead = nullptr;
  uint32_t m_freeCount = 0;
};

// A pool of blocks of Size bytes, carved Count at a time. Size is at least 8 (the free-list
// link) and a multiple of 8, so every block stays aligned like its chunk.
template <size_t Size, size_t Count, bool Locked>
class BlockAlloc : public BlockAllocBase {
  static_assert(Size >= 8 && Size % 8 == 0, "a block must hold the free-list link");
  static_assert(Count >= 1, "a chunk holds at least one block");

 public:
  static constexpr size_t kBlockSize = Size;
  static constexpr size_t kBlockCount = Count;

  BlockAlloc() = default;
  ~BlockAlloc() override { FreeChunks(Size * Count); }

  // A free block of Size bytes; carves a chunk when none is free. Never null: heap
  // exhaustion throws std::bad_alloc.
  void* Allocate() {
    if constexpr (Locked) {
      CXScopedLock lock(&m_section);  // Left even when carving throws.
      return AllocateUnlocked();
    } else {
      return AllocateUnlocked();
    }
  }

  void Free(void* block) {
    if constexpr (Locked) {
      CXScopedLock lock(&m_section);
      PushFree(block);
    } else {
      PushFree(block);
    }
  }

 private:
  void* AllocateUnlocked() {
    if (void* block = PopFree()) {
      return block;
    }
    return CarveChunkTakeFirst(Size, Count);
  }
};
