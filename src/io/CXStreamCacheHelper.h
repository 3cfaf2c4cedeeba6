// CXStreamCacheHelper.h - read-ahead and write-behind windows for file-like stream kinds,
// over a process-wide pool of buffers.
//
// A kind derives from CXStream and this helper and supplies the raw operations; the helper
// moves the owner's window fields. Threads: the owner's; the pool is shared by all threads.
#pragma once

#include "io/CXStream.h"

#include <cstdint>

// The owner's window fields, bound by the owning kind (they are protected in CXStream).
struct CXStreamWindowFields {
  uint32_t& flags;
  uint8_t*& bufferBegin;
  uint8_t*& cursor;
  uint8_t*& writeLimit;
  uint8_t*& writtenMark;
  uint8_t*& readEnd;
  uint64_t& bufferPosition;
};

// Windows: idle (all fields null, the buffer position is the stream position and the raw
// position too); a read window (begin <= cursor <= read end, write limit = written mark =
// begin); a write window (write limit = begin + write buffer size, read end = begin). At
// most one window exists, and it always holds a pooled buffer of the size it was taken with.
class CXStreamCacheHelper {
 public:
  static constexpr uint64_t kUnknownSize = UINT64_MAX;
  static constexpr uint64_t kDefaultBufferSize = 4096;
  static constexpr uint64_t kDefaultReadOverlap = 128;
  // Larger buffers are never pooled, and raw transfers are cut into pieces of this size.
  static constexpr uint64_t kLargestPooledBuffer = 0x8000000;
  static constexpr size_t kPoolCapacity = 32;

  CXStreamCacheHelper(CXStream* owner, const CXStreamWindowFields& fields);
  virtual ~CXStreamCacheHelper();

  CXStreamCacheHelper(const CXStreamCacheHelper&) = delete;
  CXStreamCacheHelper& operator=(const CXStreamCacheHelper&) = delete;

  // ---- What the kind supplies; failures are recorded on the owner ----

  virtual uint64_t RawTell() = 0;
  // With report, a failure (and for reads a short count: EndOfData with the flag) is
  // recorded on the owner. Both return the bytes moved.
  virtual uint64_t RawWrite(const void* data, uint64_t n, bool report) = 0;
  virtual uint64_t RawRead(void* data, uint64_t n, bool report) = 0;
  virtual void RawSeek(uint64_t position) = 0;
  virtual uint64_t RawGetSize() = 0;
  // The base records NotSupported.
  virtual void RawTruncate(uint64_t size);

  // ---- The buffered operations the kind's virtual operations forward to (while open) ----

  uint64_t BufferedRead(void* data, uint64_t n);
  uint64_t BufferedWrite(const void* data, uint64_t n);
  // 0 without CXStreamFlags::SizeKnown; counts bytes still in the write window.
  uint64_t GetSize();
  void SetSize(uint64_t size);
  // ReadOverlap, ReadBufferSize and WriteBufferSize; false (nothing done) for other codes.
  bool Control(uint32_t code, uint64_t value);

  // Writes the write window's bytes; the window stays, emptied.
  void WriteBack();
  // Gives the read window's buffer back; the raw position goes back to the stream position.
  void DropReadWindow();
  // WriteBack, then gives the write window's buffer back.
  void EndWriteWindow();
  void BeginWriteWindow();
  // Keeps up to the read overlap of the bytes already read at the front and reads the rest
  // of the window without reporting a short read.
  void FillReadWindow();
  // The first half of every close: both windows end, Open and EndOfData go, size unknown.
  void FlushAndRelease();

  // ---- The buffer pool ----

  // A buffer of at least size bytes (a power of two up to kLargestPooledBuffer, else
  // exactly size), reused from the pool when one of that rounded size is there.
  static uint8_t* AcquireBuffer(uint64_t size);
  // size is what the buffer was acquired with. The pool keeps the newest kPoolCapacity.
  static void ReleaseBuffer(uint8_t* buffer, uint64_t size);
  // For tests and diagnostics.
  static size_t CountPooledBuffers();

 protected:
  uint64_t GetCachedSize() const { return m_cachedSize; }
  void SetCachedSize(uint64_t size) { m_cachedSize = size; }

 private:
  bool IsInWriteMode() const { return m_window.bufferBegin < m_window.writeLimit; }
  bool HasReadWindow() const { return m_window.bufferBegin != m_window.readEnd; }
  // The end of the bytes written through the window, as a stream position.
  uint64_t WrittenEnd() const;
  void ClearWindow();

  uint64_t m_cachedSize = kUnknownSize;
  CXStream* m_owner;  // The stream this helper is part of.
  CXStreamWindowFields m_window;
  uint64_t m_writeBufferSize = kDefaultBufferSize;
  uint64_t m_readBufferSize = kDefaultBufferSize;
  uint64_t m_readOverlap = kDefaultReadOverlap;
};
