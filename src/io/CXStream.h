// CXStream.h - the byte-stream interface: an inline window fast path over virtual operations,
// a sticky result, events, and the big-endian byte format.
//
// Read, Write, Seek and the byte-format helpers copy inside the kind's memory window without
// a virtual call; requests that do not fit go to BufferedRead, BufferedWrite or BufferedSeek.
// Threads: one thread uses a stream at a time; the event tests may run elsewhere.
#pragma once

#include "concurrency/CXGenericEventSource.h"
#include "foundation/CXResult.h"
#include "foundation/CXString.h"

#include <atomic>
#include <cstdint>
#include <cstring>

class CXGenericEvent;

// The bits of a stream's flags word.
struct CXStreamFlags {
  static constexpr uint32_t Readable = 0x001;
  static constexpr uint32_t Writable = 0x002;
  static constexpr uint32_t SizeKnown = 0x004;     // GetSize gives a meaningful size.
  static constexpr uint32_t RandomAccess = 0x008;  // BufferedSeek reaches any position.
  // The position is meaningful and a seek to the current position succeeds.
  static constexpr uint32_t Positioned = 0x010;
  static constexpr uint32_t FileLike = 0x020;         // Set by file opening; nothing tests it.
  static constexpr uint32_t SizeIsAvailable = 0x040;  // GetSize counts the bytes readable now.
  static constexpr uint32_t Rereadable = 0x080;       // Seek may move back over written data.
  static constexpr uint32_t Open = 0x100;
  static constexpr uint32_t EndOfData = 0x200;  // A read came up short; Seek clears it.
  // BufferedRead returns as soon as some bytes are there instead of waiting for all.
  static constexpr uint32_t PartialReads = 0x400;
};

struct CXStreamSeekOrigin {
  static constexpr uint32_t Absolute = 0;
  static constexpr uint32_t Relative = 1;  // To the current position.
  static constexpr uint32_t FromEnd = 2;   // To GetSize.
};

// Four-character codes for Control, first letter in the most significant byte.
struct CXStreamControlCode {
  static constexpr uint32_t Reserve = 0x52455356;          // 'RESV': room for more bytes.
  static constexpr uint32_t ReadBufferSize = 0x46524253;   // 'FRBS'
  static constexpr uint32_t WriteBufferSize = 0x46574253;  // 'FWBS'
  static constexpr uint32_t ReadOverlap = 0x4652424f;      // 'FRBO': bytes kept on refill.
};

// The event types a stream answers in CreateEvent; every other type is a plain, always-set
// event.
struct CXStreamEventType {
  static constexpr int64_t DataAvailable = 1;
  static constexpr int64_t Failed = 3;
};

// Failures never throw and are not returned by the operations, which give counts and
// positions: each is recorded in the sticky result, which a caller tests once after a run
// of operations. A failure replaces an earlier one; OK never clears it; only a kind's open
// (or a wrapper taking a failure over) resets it with ClearResult.
class CXStream : public CXGenericEventSource {
 public:
  CXStream(const CXStream&) = delete;
  CXStream& operator=(const CXStream&) = delete;
  ~CXStream() override;

  // Type 1: set while data can be read (IsDataAvailable); type 3: set while the result is a
  // failure; any other type: always set.
  CXGenericEvent* CreateEvent(int64_t typeIndex) override;

  // ---- Virtual operations; the base refuses with NotSupported where a kind must act ----

  virtual uint64_t GetSize();  // Base: 0.
  virtual void SetSize(uint64_t size);
  virtual uint64_t WriteData(const void* data, uint64_t n) { return Write(data, n); }
  // Kinds that wait for data change only the PartialReads bit; the base ignores the call.
  virtual void SetFlags(const uint32_t& values, const uint32_t& mask);
  // Unknown codes are ignored.
  virtual void Control(uint32_t code, uint32_t value);
  virtual void Close();
  // Mode bit 0x1 also asks a file to reach the device; wrappers pass the mode on.
  virtual void Flush(const uint32_t& mode);
  virtual uint64_t BufferedWrite(const void* data, uint64_t n);
  virtual uint64_t BufferedRead(void* data, uint64_t n);
  // The base accepts only the current position, and only on a Positioned stream.
  virtual uint64_t BufferedSeek(uint64_t position);
  // Whether a read would find data now, for the data-available event; never records a
  // failure. The base asks GetAvailable only where the flags give it a meaning. Kinds fed
  // from elsewhere (sockets) answer from their own state.
  virtual bool IsDataAvailable();

  // ---- Inline fast paths ----

  // n bytes from the window, else what BufferedRead delivers (possibly fewer).
  uint64_t Read(void* data, uint64_t n) {
    if (m_bufferBegin != nullptr && m_cursor >= m_bufferBegin && m_cursor <= m_readEnd &&
        n <= static_cast<uint64_t>(m_readEnd - m_cursor)) {
      std::memcpy(data, m_cursor, n);
      m_cursor += n;
      return n;
    }
    return BufferedRead(data, n);
  }

  // n bytes into the window, else what BufferedWrite takes; the written mark follows.
  uint64_t Write(const void* data, uint64_t n) {
    uint64_t count;
    if (m_bufferBegin != nullptr && m_cursor >= m_bufferBegin && m_cursor <= m_writeLimit &&
        n <= static_cast<uint64_t>(m_writeLimit - m_cursor)) {
      // Constant small sizes (the byte format) become plain moves; the compiler turns a
      // byte loop into this same call anyway.
      std::memcpy(m_cursor, data, n);
      m_cursor += n;
      count = n;
    } else {
      count = BufferedWrite(data, n);
    }
    if (m_cursor > m_writtenMark) {
      m_writtenMark = m_cursor;
    }
    return count;
  }

  // The new position; 0 for an unknown origin. Clears EndOfData in every case.
  int64_t Seek(int64_t offset, uint32_t origin);
  // The bytes skipped: a seek on a random-access stream, else reads in pieces of 4096.
  uint64_t Skip(uint64_t n);
  // Bytes left to read; records NotSupported and gives 0 where the flags do not tell.
  uint64_t GetAvailable();

  int64_t GetPosition() const {
    return static_cast<int64_t>(m_bufferPosition) + (m_cursor - m_bufferBegin);
  }

  // ---- Result and flags ----

  // Records a failure; OK leaves the result alone.
  void SetResult(CXResult result) {
    if (result != CXResult::OK) {
      m_result.store(static_cast<int32_t>(result), std::memory_order_relaxed);
    }
  }
  CXResult GetResult() const {
    return static_cast<CXResult>(m_result.load(std::memory_order_relaxed));
  }
  // Back to OK: only for a kind's open and a wrapper that has taken this stream's failure
  // over as its own.
  void ClearResult() { m_result.store(0, std::memory_order_relaxed); }

  uint32_t GetFlags() const { return m_flags; }
  bool HasFlags(uint32_t bits) const { return (m_flags & bits) == bits; }
  bool IsOpen() const { return HasFlags(CXStreamFlags::Open); }
  bool IsAtEnd() const { return HasFlags(CXStreamFlags::EndOfData); }

 protected:
  explicit CXStream(uint32_t flags) : m_flags(flags) {}

  void AddFlags(uint32_t bits) { m_flags |= bits; }
  void RemoveFlags(uint32_t bits) { m_flags &= ~bits; }
  // The SetFlags of kinds that wait for data: the PartialReads bit of values when the mask
  // names it; every other bit stays. Answers whether the mask named it.
  bool ApplyPartialReadsFlag(const uint32_t& values, const uint32_t& mask) {
    if ((mask & CXStreamFlags::PartialReads) == 0) {
      return false;
    }
    RemoveFlags(CXStreamFlags::PartialReads);
    AddFlags(values & CXStreamFlags::PartialReads);
    return true;
  }
  // Records a failure with EndOfData: the kinds' short reads and writes.
  void SetEndOfData() {
    SetResult(CXResult::EndOfData);
    AddFlags(CXStreamFlags::EndOfData);
  }
  // The cursor's distance from the buffer begin (0 while both are null).
  uint64_t CursorOffset() const { return static_cast<uint64_t>(m_cursor - m_bufferBegin); }
  void ClearWindow() {
    m_bufferBegin = m_cursor = m_writeLimit = m_writtenMark = m_readEnd = nullptr;
  }

  uint32_t m_flags;
  std::atomic<int32_t> m_result{0};  // Atomic: the failure event reads it from other threads.
  // The window: memory the kind owns from m_bufferBegin up to the largest of m_readEnd,
  // m_writeLimit and (with Rereadable) m_writtenMark. All null when the kind keeps none.
  uint8_t* m_bufferBegin = nullptr;
  uint8_t* m_cursor = nullptr;       // May stand outside the window; every path checks.
  uint8_t* m_writeLimit = nullptr;   // m_bufferBegin (or null): no write window.
  uint8_t* m_writtenMark = nullptr;  // The highest cursor reached by writes.
  uint8_t* m_readEnd = nullptr;      // m_bufferBegin (or null): no read window.
  uint64_t m_bufferPosition = 0;     // The stream position m_bufferBegin stands for.
};

// ---- The byte format: big-endian integers and length-prefixed strings ----
//
// The helpers take the stream by reference to its pointer and return it, so calls chain.
// A short write shows only in the stream's result; the readers give 0 (or an empty string)
// for a value that did not arrive whole.

CXStream*& StreamWriteByte(CXStream*& stream, uint8_t value);
CXStream*& StreamWriteUInt32BE(CXStream*& stream, uint32_t value);
CXStream*& StreamWriteUInt64BE(CXStream*& stream, uint64_t value);
CXStream*& StreamReadInt64BE(CXStream*& stream, int64_t& value);
uint64_t StreamReadBytes(CXStream*& stream, void* data, uint64_t n);

// Writes one length byte up to 254, else 0xFF and a 32-bit big-endian length, then the bytes.
CXStream*& StreamWriteSizedString(CXStream*& stream, CXStringArgument text);

// Reads a length-prefixed string; empty when the stream's result is a failure afterwards
// (also an earlier one). Records OutOfResources for the length 0xFFFFFFFF, and BadData for a
// length beyond the end of a sized, positioned stream, whose bytes are then left unread. On
// other streams a long string is read in pieces, so a claimed length allocates only what
// arrives.
CXStream*& StreamReadSizedString(CXStream*& stream, CXString& out);
