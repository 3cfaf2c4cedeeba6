// CXStreamSubfile.h - a window of a given length on a parent stream, starting where the
// parent stood when it was opened.
//
// Ownership: the parent stays its caller's and must outlive the sub-range's use.
// Threads: one at a time, and nobody else uses the parent while the range is open.
#pragma once

#include "io/CXStream.h"

#include <absl/functional/function_ref.h>

#include <cstdint>

// Keeps no window: the position lives in the buffer position, so every read, write and
// seek reaches the virtual operations. Reads and writes go on wherever the parent stands.
// Closing (also by destruction) leaves the parent at the end of the range, whatever was
// read, so the next piece of the parent can follow.
class CXStreamSubfile : public CXStream {
 public:
  CXStreamSubfile();
  ~CXStreamSubfile() override;

  // The range [parent position, + length). Takes the parent's Writable, SizeKnown and
  // FileLike bits; a sized parent too short for the range is logged, and the range opens
  // all the same (reads then end where the parent does). Resets the result.
  void Open(CXStream* parent, uint64_t length);

  uint64_t GetSize() override { return m_length; }
  void Close() override;
  // Closes without moving the parent to the end of the range, for a caller that reads the
  // parent no more (a cancelled transfer), so that the rest of a long range is not read in
  // vain. The parent then stands wherever the reads left it.
  void Abandon();
  void Flush(const uint32_t& mode) override;
  // Past the range: EndOfData with the flag, and the count cut to the range. A parent that
  // comes up short hands its failure over (it becomes this result; the parent's is
  // cleared). Without a parent: WrongState.
  uint64_t BufferedRead(void* data, uint64_t n) override;
  uint64_t BufferedWrite(const void* data, uint64_t n) override;
  // Seeks the parent to start + position. NotSupported without both RandomAccess and
  // Positioned (the current position is returned).
  uint64_t BufferedSeek(uint64_t position) override;

 private:
  // How many bytes the range still holds, and the position a transfer starts from.
  uint64_t Available(int64_t& from) const;
  void TakeOverParentFailure();
  // A read or write of up to n bytes at the current position, cut at the range's end;
  // transfer moves the bytes through the parent.
  uint64_t Transfer(uint64_t n, absl::FunctionRef<uint64_t(uint64_t)> transfer);

  CXStream* m_parent = nullptr;  // Borrowed; null while closed.
  uint64_t m_start = 0;          // The parent's position at Open.
  uint64_t m_length = 0;
};
