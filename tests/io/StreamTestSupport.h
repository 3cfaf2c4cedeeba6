// StreamTestSupport.h - a scriptable stream kind and log capture for the io tests.
#pragma once

#include "io/CXStream.h"
#include "foundation/CXLog.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

// Serves reads from a byte string by position, keeping no window unless OpenWindow is
// called, and records what reached its virtual operations.
class FakeStream : public CXStream {
 public:
  explicit FakeStream(std::string bytes, uint32_t flags = CXStreamFlags::Readable)
      : CXStream(flags), m_bytes(std::move(bytes)) {}

  // A read window over all the bytes, the cursor at the start.
  void OpenWindow() {
    auto* begin = reinterpret_cast<uint8_t*>(m_bytes.data());
    m_bufferBegin = m_cursor = m_writeLimit = m_writtenMark = begin;
    m_readEnd = begin + m_bytes.size();
    m_bufferPosition = 0;
  }

  uint64_t GetSize() override { return m_bytes.size(); }

  uint64_t BufferedRead(void* data, uint64_t n) override {
    readSizes.push_back(n);
    const uint64_t position = static_cast<uint64_t>(GetPosition());
    const uint64_t left = position < m_bytes.size() ? m_bytes.size() - position : 0;
    const uint64_t count = std::min({n, left, maxReadPiece});
    std::memcpy(data, m_bytes.data() + position, count);
    m_bufferPosition += count;
    if (count < n && count == left) {
      SetEndOfData();
    }
    return count;
  }

  uint64_t BufferedWrite(const void* data, uint64_t n) override {
    const uint64_t count = std::min(n, writeRoom);
    written.append(static_cast<const char*>(data), count);
    writeRoom -= count;
    return count;
  }

  uint64_t BufferedSeek(uint64_t position) override {
    ++bufferedSeeks;
    return CXStream::BufferedSeek(position);
  }

  void Control(uint32_t code, uint32_t value) override { controls.emplace_back(code, value); }

  // Lets a test set the end-of-data flag as a kind's short read would.
  void MarkEndOfData() { AddFlags(CXStreamFlags::EndOfData); }

  std::vector<uint64_t> readSizes;     // n of each BufferedRead.
  uint64_t maxReadPiece = UINT64_MAX;  // A read delivers at most this many bytes.
  std::string written;
  uint64_t writeRoom = UINT64_MAX;  // Bytes BufferedWrite still takes.
  int bufferedSeeks = 0;
  std::vector<std::pair<uint32_t, uint32_t>> controls;

 private:
  std::string m_bytes;
};

// Collects the log lines written while it lives (without their time prefix).
class CapturedLog {
 public:
  CapturedLog() {
    Lines().clear();
    SetLogSink(&Capture);
  }
  ~CapturedLog() { SetLogSink(nullptr); }
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;

  const std::vector<std::string>& Get() const { return Lines(); }

 private:
  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }
  static void Capture(const char* line) {
    std::string text(line);
    const size_t bar = text.find("| ");
    Lines().push_back(bar == std::string::npos ? text : text.substr(bar + 2));
  }
};
