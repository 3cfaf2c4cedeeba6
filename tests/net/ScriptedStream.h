// ScriptedStream.h - a connection stand-in for HTTP tests over a fixed input text.
//
// Reads give at most a set number of bytes per call in partial mode; writes are recorded.
#pragma once

#include "io/CXStream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class ScriptedStream : public CXStream {
 public:
  explicit ScriptedStream(std::string input, uint64_t largestPiece = UINT64_MAX)
      : CXStream(CXStreamFlags::Readable | CXStreamFlags::Writable | CXStreamFlags::Open),
        m_input(std::move(input)),
        m_largestPiece(largestPiece) {}

  // Like a socket: all n bytes, or with PartialReads what one piece brings; at the end the
  // bytes so far with EndOfData.
  uint64_t BufferedRead(void* data, uint64_t n) override {
    if (GetResult() != CXResult::OK) {
      return 0;
    }
    ++readCalls;
    uint64_t count = std::min<uint64_t>(n, m_input.size() - m_position);
    if (HasFlags(CXStreamFlags::PartialReads)) {
      count = std::min(count, m_largestPiece);
    }
    std::memcpy(data, m_input.data() + m_position, count);
    m_position += count;
    if (count < n && !HasFlags(CXStreamFlags::PartialReads)) {
      SetEndOfData();
    } else if (count == 0) {
      SetEndOfData();
    }
    return count;
  }

  uint64_t BufferedWrite(const void* data, uint64_t n) override {
    written.append(static_cast<const char*>(data), n);
    return n;
  }

  void SetFlags(const uint32_t& values, const uint32_t& mask) override {
    ApplyPartialReadsFlag(values, mask);
  }

  void Close() override { RemoveFlags(CXStreamFlags::Open); }

  // Bytes not read yet.
  std::string Rest() const { return m_input.substr(m_position); }

  std::string written;
  int readCalls = 0;

 private:
  std::string m_input;
  uint64_t m_position = 0;
  uint64_t m_largestPiece;
};
