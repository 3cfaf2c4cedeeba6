// CXStreamReadAhead.h - a connection stream with a receive window, so that small reads
// (a response head taken character by character) cost one read of the connection per
// window instead of one per byte.
//
// Bytes that arrive beyond what a read asked for wait in the window for the next read:
// the body that came in the same packet as the head, or the next response on a kept-alive
// connection, reach whoever reads on. Ownership: borrows the inner stream, which must
// outlive this one. Threads: one at a time, and nobody else reads the inner stream.
#pragma once

#include "io/CXStream.h"

#include <cstdint>
#include <vector>

class CXStreamReadAhead : public CXStream {
 public:
  // One TLS record's worth of plain text.
  static constexpr uint64_t kDefaultWindowSize = 0x4000;

  // Takes the inner stream's Readable, Writable and Open bits and puts it into
  // partial-read mode, which it keeps.
  explicit CXStreamReadAhead(CXStream* inner, uint64_t windowSize = kDefaultWindowSize);
  ~CXStreamReadAhead() override;

  // The window's bytes first. Then a request of a window or more goes straight into the
  // caller's memory; a smaller one refills the window with one read of what has arrived.
  // Waits for all n bytes unless in partial mode. The inner stream's failure becomes this
  // stream's (EndOfData with the bytes so far); a failed stream serves only its window.
  uint64_t BufferedRead(void* data, uint64_t n) override;
  // Written through to the inner stream at once; its failure becomes this stream's.
  uint64_t BufferedWrite(const void* data, uint64_t n) override;
  void Flush(const uint32_t& mode) override;
  // Closes the inner stream; bytes still in the window are dropped.
  void Close() override;
  // Only PartialReads can change.
  void SetFlags(const uint32_t& values, const uint32_t& mask) override;
  bool IsDataAvailable() override;

  // Bytes received and not read yet.
  uint64_t GetWindowCount() const;

 private:
  // Copies up to n bytes out of the window; the count copied.
  uint64_t TakeFromWindow(uint8_t* data, uint64_t n);
  // Records the inner stream's failure as this stream's; true when there was one.
  bool TakeOverFailure();

  CXStream* m_inner;  // Borrowed; see the file comment.
  std::vector<uint8_t> m_window;
};
