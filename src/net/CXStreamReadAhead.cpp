// CXStreamReadAhead.cpp - the receive window over a connection stream.
#include "net/CXStreamReadAhead.h"

#include <algorithm>
#include <cstring>

CXStreamReadAhead::CXStreamReadAhead(CXStream* inner, uint64_t windowSize)
    : CXStream(inner->GetFlags() &
               (CXStreamFlags::Readable | CXStreamFlags::Writable | CXStreamFlags::Open)),
      m_inner(inner),
      m_window(std::max<uint64_t>(windowSize, 1)) {
  // Each refill takes what has arrived; a read that must wait for all its bytes loops here.
  m_inner->SetFlags(CXStreamFlags::PartialReads, CXStreamFlags::PartialReads);
}

CXStreamReadAhead::~CXStreamReadAhead() = default;

uint64_t CXStreamReadAhead::GetWindowCount() const {
  if (m_bufferBegin == nullptr || m_cursor < m_bufferBegin || m_cursor > m_readEnd) {
    return 0;
  }
  return static_cast<uint64_t>(m_readEnd - m_cursor);
}

uint64_t CXStreamReadAhead::TakeFromWindow(uint8_t* data, uint64_t n) {
  const uint64_t count = std::min(n, GetWindowCount());
  if (count > 0) {
    std::memcpy(data, m_cursor, count);
    m_cursor += count;
  }
  return count;
}

bool CXStreamReadAhead::TakeOverFailure() {
  const CXResult result = m_inner->GetResult();
  if (result == CXResult::OK) {
    return false;
  }
  SetResult(result);
  if (result == CXResult::EndOfData) {
    AddFlags(CXStreamFlags::EndOfData);
  }
  return true;
}

uint64_t CXStreamReadAhead::BufferedRead(void* data, uint64_t n) {
  auto* bytes = static_cast<uint8_t*>(data);
  uint64_t done = TakeFromWindow(bytes, n);
  const bool partial = HasFlags(CXStreamFlags::PartialReads);
  while (done < n && !(partial && done > 0) && GetResult() == CXResult::OK) {
    // The window is empty here: everything before it has been read.
    m_bufferPosition += CursorOffset();
    ClearWindow();
    const uint64_t wanted = n - done;
    uint64_t count = 0;
    if (wanted >= m_window.size()) {
      count = m_inner->Read(bytes + done, wanted);
      m_bufferPosition += count;
      done += count;
    } else {
      count = m_inner->Read(m_window.data(), m_window.size());
      m_bufferBegin = m_window.data();
      m_cursor = m_bufferBegin;
      m_readEnd = m_bufferBegin + count;
      m_writeLimit = m_bufferBegin;  // No write window: writes go through at once.
      m_writtenMark = m_bufferBegin;
      done += TakeFromWindow(bytes + done, wanted);
    }
    if (TakeOverFailure()) {
      break;
    }
    if (count == 0) {
      // A partial read that brings nothing without a failure: no data will come.
      SetEndOfData();
      break;
    }
  }
  return done;
}

uint64_t CXStreamReadAhead::BufferedWrite(const void* data, uint64_t n) {
  const uint64_t count = m_inner->Write(data, n);
  static_cast<void>(TakeOverFailure());  // The count and the result tell the caller.
  return count;
}

void CXStreamReadAhead::Flush(const uint32_t& mode) {
  m_inner->Flush(mode);
  static_cast<void>(TakeOverFailure());  // Recorded in the result.
}

void CXStreamReadAhead::Close() {
  m_inner->Close();
  m_bufferPosition += CursorOffset();
  ClearWindow();
  RemoveFlags(CXStreamFlags::Open);
}

void CXStreamReadAhead::SetFlags(const uint32_t& values, const uint32_t& mask) {
  ApplyPartialReadsFlag(values, mask);
}

bool CXStreamReadAhead::IsDataAvailable() {
  return GetWindowCount() > 0 || m_inner->IsDataAvailable();
}
