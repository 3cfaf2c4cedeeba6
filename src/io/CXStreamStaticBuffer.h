// CXStreamStaticBuffer.h - a stream over a fixed memory block: a read-only view of existing
// bytes, a caller's block, or a small owned block.
//
// Closed until Attach, OpenReadOnly or AllocateOwnedBlock, each of which closes what was
// there first and resets the result. Threads: one at a time.
#pragma once

#include "io/CXStream.h"

#include <cstddef>
#include <cstdint>
#include <functional>

class CXStreamStaticBuffer : public CXStream {
 public:
  // Asked for room when a write does not fit, with the number of bytes missing; it answers
  // by calling ReplaceBlock with a larger block. Leaving the cursor at the write limit ends
  // the write with EndOfData.
  using GrowthCallback = std::function<void(uint64_t& missing)>;

  static constexpr uint64_t kOwnedBlockSize = 72;

  CXStreamStaticBuffer();
  ~CXStreamStaticBuffer() override;

  // Allocated from the calling thread's small-object cache.
  static void* operator new(size_t size);
  static void operator delete(void* block, size_t size);

  // Views capacity bytes at block, used of them holding data; the block stays the
  // caller's. Returns block + the data length. InvalidArgument for a null block with a
  // capacity: the stream stays closed and null is returned.
  uint8_t* Attach(void* block, uint64_t capacity, uint64_t used);
  // Views length bytes for reading; every write records AccessDenied. InvalidArgument for
  // null data with a length (the stream stays closed).
  void OpenReadOnly(const void* data, uint64_t length);
  // An empty block of kOwnedBlockSize bytes from the small-object cache, freed on Close.
  void AllocateOwnedBlock();

  void Close() override;
  uint64_t GetSize() override;
  uint64_t BufferedRead(void* data, uint64_t n) override;
  uint64_t BufferedWrite(const void* data, uint64_t n) override;
  // Positions beyond the capacity are cut to it.
  uint64_t BufferedSeek(uint64_t position) override;

  // The read window over the data; the cursor keeps its offset.
  void OpenReadWindow();
  // The write window over the whole block; the cursor keeps its offset.
  void OpenWriteWindow();
  // Both windows closed, the cursor at the start.
  void Rewind();

  void SetGrowthCallback(GrowthCallback callback) { m_growthCallback = std::move(callback); }
  // For the growth callback: the stream now views the larger block, which must already
  // hold the data; the cursor keeps its offset and the write window covers the new block.
  void ReplaceBlock(void* block, uint64_t capacity);

 private:
  void SyncLength();
  // Write window over the whole block, the cursor's offset kept (cut to the capacity).
  void OpenWriteWindowAtCursor();

  GrowthCallback m_growthCallback;
  uint8_t* m_block = nullptr;
  uint64_t m_capacity = 0;
  uint64_t m_length = 0;  // Never above m_capacity.
  bool m_ownsBlock = false;
  bool m_readOnly = false;
};
