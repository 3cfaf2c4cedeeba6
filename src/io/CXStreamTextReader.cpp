// CXStreamTextReader.cpp - character reader for line-oriented text.
#include "io/CXStreamTextReader.h"

#include "io/CXStream.h"
#include "foundation/CXStringEdit.h"
#include "foundation/CXTextUtilities.h"

#include <cstdint>

namespace {

// Turns a byte stream into characters for line-oriented parsing. NextByte draws from a last-in,
// first-out put-back stack before the stream. ReadChar folds every line end into one CR, keeping
// in m_pendingLineEnd the half whose partner may still follow and in m_pairsSeen whether
// two-character ends have appeared. UnreadChar undoes one ReadChar. SkipBlanks and the word, line,
// digit and number readers build on these three, and each stops by putting back the first
// character it does not take.
constexpr char kCR = '\r';
constexpr char kLF = '\n';
constexpr char kByteOrderMark[3] = {'\xEF', '\xBB', '\xBF'};

bool IsLineEnd(char c) {
  return c == kCR || c == kLF;
}

char PartnerOf(char lineEnd) {
  return lineEnd == kCR ? kLF : kCR;
}

}  // namespace

bool CXStreamTextReader::NextByte(char& c) {
  if (!m_putBack.empty()) {
    c = m_putBack.back();
    m_putBack.pop_back();
    return true;
  }
  return m_stream->Read(&c, 1) == 1;
}

bool CXStreamTextReader::ReadChar(char& c) {
  if (m_stream == nullptr) {
    c = 0;
    return false;
  }
  for (;;) {
    if (!NextByte(c)) {
      m_pendingLineEnd = 0;
      c = 0;
      return false;
    }
    if (!IsLineEnd(c)) {
      m_pendingLineEnd = 0;
      m_lastChar = c;
      return true;
    }
    // Example: in "a\r\nb" the CR is returned and left pending, then the LF lands here, is
    // skipped, and m_pairsSeen turns on.
    if (m_pendingLineEnd != 0 && c == PartnerOf(m_pendingLineEnd)) {
      // The second half of a pair whose first half was already returned.
      m_pendingLineEnd = 0;
      m_pairsSeen = true;
      continue;
    }
    if (!m_pairsSeen) {
      m_pendingLineEnd = c;
    } else {
      // Take the partner now, so the stream stands behind the whole line end.
      char next = 0;
      // With pairs seen, a lone end such as the first CR of "\r\r" puts back the byte after it and
      // switches pair mode off, so that byte is read as its own line end.
      if (NextByte(next) && next != PartnerOf(c)) {
        m_putBack.push_back(next);
        m_pairsSeen = false;
      }
      m_pendingLineEnd = 0;
    }
    c = kCR;
    m_lastChar = c;
    return true;
  }
}

void CXStreamTextReader::UnreadChar(char c) {
  if (m_stream == nullptr) {
    return;
  }
  // Restores the bytes a returned CR stood for. In pair mode the partner is pushed first, so it
  // pops second and is taken together with the CR. With a half pending, that original byte goes
  // back, so the partner still in the stream pairs with it again.
  if (IsLineEnd(c)) {
    if (m_pairsSeen) {
      m_putBack.push_back(PartnerOf(c));
    } else if (m_pendingLineEnd != 0) {
      c = m_pendingLineEnd;
    }
  }
  m_pendingLineEnd = 0;
  m_putBack.push_back(c);
}

char CXStreamTextReader::PushRaw(char c) {
  m_putBack.push_back(c);
  return c;
}

void CXStreamTextReader::SkipBlanks() {
  char c = 0;
  while (ReadChar(c)) {
    if (c != ' ' && c != '\t') {
      UnreadChar(c);
      return;
    }
  }
}

bool CXStreamTextReader::ReadDigits(CXStringEdit& text) {
  text.Clear();
  if (m_stream == nullptr) {
    return false;
  }
  SkipBlanks();
  char c = 0;
  while (ReadChar(c)) {
    if (c < '0' || c > '9') {
      UnreadChar(c);
      break;
    }
    text.AppendByte(c);
  }
  return true;
}

bool CXStreamTextReader::ReadWord(CXStringEdit& text) {
  text.Clear();
  if (m_stream == nullptr) {
    return false;
  }
  SkipBlanks();
  char c = 0;
  while (ReadChar(c) && c != ' ' && c != '\t' && c != kCR) {
    text.AppendByte(c);
    // Whenever the collected text is exactly the three byte-order-mark bytes, it is dropped.
    if (text.GetLength() == 3 &&
        text.AsArgument().AsStringView() == std::string_view(kByteOrderMark, 3)) {
      text.Clear();
    }
  }
  return true;
}

bool CXStreamTextReader::ReadLine(CXStringEdit& text) {
  text.Clear();
  if (m_stream == nullptr) {
    return false;
  }
  char c = 0;
  while (ReadChar(c)) {
    if (c == kCR) {
      return true;
    }
    text.AppendByte(c);
  }
  return !text.IsEmpty();
}

bool CXStreamTextReader::ReadMinusSign() {
  char c = 0;
  if (!ReadChar(c)) {
    return false;
  }
  if (c == '-') {
    return true;
  }
  UnreadChar(c);
  return false;
}

bool CXStreamTextReader::ReadInt64(int64_t& value) {
  value = 0;
  if (m_stream == nullptr) {
    return false;
  }
  SkipBlanks();
  // A '-' consumed here stays consumed when no digits follow.
  const bool negative = ReadMinusSign();
  CXStringEdit digits;
  if (!ReadDigits(digits) || digits.IsEmpty()) {
    return false;
  }
  CXStringEdit text;
  if (negative) {
    text.AppendByte('-');
  }
  text.AppendArgument(digits.AsArgument());
  const char* cursor = text.GetCString();
  int64_t parsed = 0;
  if (!ParseInt64AtCursor(cursor, parsed) || *cursor != 0) {
    return false;
  }
  value = parsed;
  return true;
}

bool CXStreamTextReader::ReadUInt32(uint32_t& value) {
  value = 0;
  CXStringEdit digits;
  if (!ReadDigits(digits) || digits.IsEmpty()) {
    return false;
  }
  // Any value above UINT32_MAX, this fallback included, is refused below.
  constexpr uint64_t kOutOfRange = UINT64_MAX;
  const uint64_t parsed = ParseUInt64(digits.AsArgument(), kOutOfRange);
  if (parsed > UINT32_MAX) {
    return false;
  }
  value = static_cast<uint32_t>(parsed);
  return true;
}

// m_view is declared before m_reader, so it exists when its address is taken. It is opened
// afterwards on m_text's bytes, which this object owns.
CXStringTextReader::CXStringTextReader(CXString text) : m_text(std::move(text)), m_reader(&m_view) {
  m_view.OpenReadOnly(m_text.GetData(), static_cast<uint64_t>(m_text.GetLength()));
}
