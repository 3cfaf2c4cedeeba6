// CXStreamConcat.cpp - streams read one after another.
#include "io/CXStreamConcat.h"

CXStreamConcat::CXStreamConcat()
    : CXStream(kInitialFlags),
      CXStreamCacheHelper(this,
                          CXStreamWindowFields{m_flags, m_bufferBegin, m_cursor, m_writeLimit,
                                               m_writtenMark, m_readEnd, m_bufferPosition}) {}

CXStreamConcat::~CXStreamConcat() {
  Close();
}

void CXStreamConcat::Append(CXStream* part) {
  m_parts.push_back(part);
  RemoveFlags(CXStreamFlags::EndOfData);
  AddFlags(CXStreamFlags::Open);
  SetCachedSize(kUnknownSize);  // A size asked before this part came is out of date.
  // Asking a part that cannot tell would record NotSupported on it and count nothing.
  const bool partSized = part->HasFlags(CXStreamFlags::SizeKnown | CXStreamFlags::Positioned) ||
                         part->HasFlags(CXStreamFlags::SizeKnown | CXStreamFlags::SizeIsAvailable);
  if (!HasFlags(CXStreamFlags::SizeKnown) || !partSized) {
    RemoveFlags(CXStreamFlags::SizeKnown | CXStreamFlags::EndOfData);
    return;
  }
  m_totalSize += part->GetAvailable();
}

void CXStreamConcat::Control(uint32_t code, uint32_t value) {
  static_cast<void>(CXStreamCacheHelper::Control(code, value));  // Unknown codes: nothing.
}

void CXStreamConcat::Close() {
  m_closing = true;
  FlushAndRelease();
  m_closing = false;
  m_parts.clear();
  AddFlags(CXStreamFlags::SizeKnown);
  m_rawPosition = 0;
  m_totalSize = 0;
  m_bufferPosition = 0;
}

uint64_t CXStreamConcat::RawWrite(const void* /*data*/, uint64_t /*n*/, bool report) {
  if (report) {
    SetResult(CXResult::WrongState);
  }
  return 0;
}

void CXStreamConcat::RawSeek(uint64_t position) {
  if (position != m_rawPosition && !m_closing) {
    SetResult(CXResult::WrongState);
  }
}

uint64_t CXStreamConcat::RawRead(void* data, uint64_t n, bool report) {
  auto* out = static_cast<uint8_t*>(data);
  uint64_t delivered = 0;
  while (!m_parts.empty() && delivered < n) {
    CXStream* part = m_parts.front();
    delivered += part->Read(out + delivered, n - delivered);
    if (delivered == n) {
      break;
    }
    if (part->IsAtEnd()) {
      m_parts.pop_front();
      continue;
    }
    // Short without reaching its end: the part failed. Report it once, here.
    if (report && part->GetResult() != CXResult::OK) {
      SetResult(part->GetResult());
      part->ClearResult();
    }
    m_rawPosition += delivered;
    return delivered;
  }
  if (delivered < n && report) {
    SetEndOfData();
  }
  m_rawPosition += delivered;
  return delivered;
}
