// BlockAlloc.cpp - chunk carving and free-list operations of the block pools.
#include "foundation/BlockAlloc.h"

#include "foundation/CXCriticalSection.h"

#include <new>

namespace {

// The link to the previous chunk sits in the 8 bytes after a chunk's blocks.
void** ChunkLink(void* chunk, size_t chunkBytes) {
  return reinterpret_cast<void**>(static_cast<char*>(chunk) + chunkBytes);
}

void*& NextOf(void* block) {
  return *static_cast<void**>(block);
}

}  // namespace

BlockAllocBase::BlockAllocBase() {
  CXInitialiseCriticalSection(&m_section);
}

BlockAllocBase::~BlockAllocBase() {
  ::DeleteCriticalSection(&m_section);
}

void* BlockAllocBase::PopFree() {
  void* block = m_freeHead;
  if (block != nullptr) {
    m_freeHead = NextOf(block);
    --m_freeCount;
  }
  return block;
}

void BlockAllocBase::PushFree(void* block) {
  NextOf(block) = m_freeHead;
  m_freeHead = block;
  ++m_freeCount;
}

void* BlockAllocBase::AllocateChunk(size_t chunkBytes) {
  void* chunk = ::operator new(chunkBytes + sizeof(void*));
  *ChunkLink(chunk, chunkBytes) = m_chunkHead;
  m_chunkHead = chunk;
  return chunk;
}

void BlockAllocBase::CarveChunk(size_t blockSize, size_t blockCount) {
  char* chunk = static_cast<char*>(AllocateChunk(blockSize * blockCount));
  // Each block points to the one below it, the lowest to the old head: the highest block
  // leaves the list first.
  void* below = m_freeHead;
  for (size_t i = 0; i < blockCount; ++i) {
    void* block = chunk + i * blockSize;
    NextOf(block) = below;
    below = block;
  }
  m_freeHead = below;
  m_freeCount += static_cast<uint32_t>(blockCount);
}

void* BlockAllocBase::CarveChunkTakeFirst(size_t blockSize, size_t blockCount) {
  char* chunk = static_cast<char*>(AllocateChunk(blockSize * blockCount));
  void* below = m_freeHead;
  for (size_t i = 1; i < blockCount; ++i) {
    void* block = chunk + i * blockSize;
    NextOf(block) = below;
    below = block;
  }
  m_freeHead = below;
  m_freeCount += static_cast<uint32_t>(blockCount - 1);
  return chunk;
}

void BlockAllocBase::FreeChunks(size_t chunkBytes) {
  void* chunk = m_chunkHead;
  while (chunk != nullptr) {
    void* previous = *ChunkLink(chunk, chunkBytes);
    ::operator delete(chunk);
    chunk = previous;
  }
  m_chunkHead = nullptr;
  m_freeHead = nullptr;
  m_freeCount = 0;
}
