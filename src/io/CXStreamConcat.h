// CXStreamConcat.h - several streams read one after another as one read-only stream.
//
// Ownership: the parts stay their callers'; they must outlive the concatenation's use.
// Threads: one at a time, and nobody else reads the parts meanwhile.
#pragma once

#include "io/CXStream.h"
#include "io/CXStreamCacheHelper.h"

#include <cstdint>
#include <deque>

// Reads come through the cache helper's read window, refilled from the parts front to back;
// a part is dropped when it reaches its end. Never writable; seeks only inside the window.
class CXStreamConcat : public CXStream, public CXStreamCacheHelper {
 public:
  static constexpr uint32_t kInitialFlags = 0x055;

  CXStreamConcat();
  ~CXStreamConcat() override;

  // Adds a part at the end and opens the concatenation. Its size grows by what the part has
  // left to read; a part that cannot tell (neither a size with a position, nor a count of
  // bytes ready) makes the concatenation's size unknown until Close.
  void Append(CXStream* part);

  // The bytes the parts had left when appended.
  uint64_t GetSize() override { return CXStreamCacheHelper::GetSize(); }
  // ReadBufferSize, ReadOverlap and WriteBufferSize; other codes are ignored.
  void Control(uint32_t code, uint32_t value) override;
  // Forgets every part; the concatenation can be filled again.
  void Close() override;
  // Past the last part: EndOfData with the EndOfData flag. A part that fails hands its
  // failure over: it becomes this stream's result and the part's result is cleared.
  uint64_t BufferedRead(void* data, uint64_t n) override {
    return CXStreamCacheHelper::BufferedRead(data, n);
  }

  uint64_t RawTell() override { return m_rawPosition; }
  // Nothing is written; with report, WrongState.
  uint64_t RawWrite(const void* data, uint64_t n, bool report) override;
  // Reads across the parts; with report, the end of the last part and a failing part are
  // recorded on this stream.
  uint64_t RawRead(void* data, uint64_t n, bool report) override;
  // The parts cannot go back: only the position they stand at is accepted (the helper asks
  // for it when it lets go of a window it has read to the end); any other is WrongState.
  void RawSeek(uint64_t position) override;
  uint64_t RawGetSize() override { return m_totalSize; }

 private:
  std::deque<CXStream*> m_parts;  // Still to read; borrowed, see the file comment.
  uint64_t m_rawPosition = 0;     // Bytes delivered by the parts so far.
  uint64_t m_totalSize = 0;
  bool m_closing = false;  // Close drops unread buffered bytes: no seek is wanted.
};
