// CXStreamDynamicBuffer.h - a growable in-memory stream that is written and read back, and
// the memory cache wrapper built on it.
//
// The window fields point into the buffer's own storage, so Read, Write and Seek are inline
// copies while they fit. Threads: one at a time.
#pragma once

#include "io/CXStream.h"

#include <cstdint>
#include <vector>

// Open from construction to destruction. Write mode (a write window open) and read mode
// (write limit at the buffer begin) change implicitly with the operations; in write mode
// the stored length may lag behind the furthest write until SyncLength.
class CXStreamDynamicBuffer : public CXStream {
 public:
  CXStreamDynamicBuffer();
  ~CXStreamDynamicBuffer() override;

  uint64_t GetSize() override;
  // Grows with zero bytes or cuts the data; the position is kept, or cut to the new size.
  // OutOfResources when the memory cannot be had (nothing changes).
  void SetSize(uint64_t size) override;
  // CXStreamControlCode::Reserve: room for position + value bytes. Other codes are ignored.
  void Control(uint32_t code, uint32_t value) override;
  uint64_t BufferedWrite(const void* data, uint64_t n) override;
  // A short read records EndOfData with the EndOfData flag.
  uint64_t BufferedRead(void* data, uint64_t n) override;
  // Any position at or above 0, also beyond the data; a later write there fills the gap
  // with zeros. A negative position records InvalidArgument and gives 0.
  uint64_t BufferedSeek(uint64_t position) override;

  // Makes the allocation at least need bytes: 1.5 times need, rounded up to whole 4096-byte
  // pages. Leaves write mode with the window over the whole allocation. When the memory
  // cannot be had, nothing changes.
  void Reserve(uint64_t need);
  // Closes the write window and opens the read window over the data; returns the end of
  // the data, which starts at GetData().
  const uint8_t* EndWriteWindow();
  // Both windows closed; the cursor stays.
  void CloseWindows();
  // The cursor at the end of the data, ready to append.
  void ResetWindowAtEnd();
  // Gives back the room beyond the data (the growth rule keeps at least a page), for
  // buffers kept in great numbers once written. Both windows closed; the cursor and data
  // stay, and a later write grows the allocation again.
  void ShrinkToFit();

  // Writes min(n, bytes left) bytes from the position to destination and moves on by what
  // it took. OK when all n went; EndOfData when fewer were left but all of those went;
  // otherwise the destination's failure (Failed when it recorded none).
  [[nodiscard]] CXResult WriteTo(CXStream* destination, uint64_t n);
  [[nodiscard]] CXResult WriteRestTo(CXStream* destination);

  // The first byte of the data; null while nothing was ever allocated.
  const uint8_t* GetData() const { return m_storage.empty() ? nullptr : m_storage.data(); }
  uint64_t GetAllocationSize() const { return m_storage.size(); }

 protected:
  void SyncLength();

 private:
  bool IsWriteMode() const { return m_writeLimit != m_bufferBegin; }
  uint8_t* StorageBegin() { return m_storage.empty() ? nullptr : m_storage.data(); }

  std::vector<uint8_t> m_storage;  // Its size is the room in use, not the data length.
  uint64_t m_length = 0;           // Bytes of data; exact in read mode.
};

// A dynamic buffer standing for another stream, written back to it on Close. Nothing fills
// it from the wrapped stream: the owner writes the buffer and closes it.
//
// Ownership: destroys the wrapped stream on Close unless kNotOwned is given.
class CXStreamMemoryCacheWrapper : public CXStreamDynamicBuffer {
 public:
  static constexpr uint32_t kWriteBackOnClose = 0x2;
  static constexpr uint32_t kNotOwned = 0x4;

  CXStreamMemoryCacheWrapper(CXStream* wrapped, uint32_t wrapperFlags);
  ~CXStreamMemoryCacheWrapper() override;

  // With kWriteBackOnClose writes the whole buffer to the wrapped stream at that stream's
  // position; failures stay in the wrapped stream's result.
  void Close() override;

 private:
  CXStream* m_wrapped;  // Null once closed.
  uint32_t m_wrapperFlags;
};
