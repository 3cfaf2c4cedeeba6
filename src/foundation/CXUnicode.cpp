// CXUnicode.cpp - code points of UTF-8 and UTF-16, case mapping and folding.
#include "foundation/CXUnicode.h"

#include "foundation/CXCaseFold.h"
#include "foundation/CXStringEdit.h"

#include <cstring>

namespace {

// The UTF-16 surrogate range; both decoders and the UTF-16 encoder refuse these values,
// AppendCodePoint does not.
bool IsSurrogate(uint32_t value) {
  return value >= 0xD800 && value <= 0xDFFF;
}

// No bounds check: every caller first tests the index against the text's length.
uint8_t ByteAt(CXStringArgument text, int64_t index) {
  return static_cast<uint8_t>(text.GetData()[index]);
}

// ASCII letters to lower case; every other byte unchanged.
uint8_t LowerAscii(uint8_t byte) {
  return byte >= 'A' && byte <= 'Z' ? static_cast<uint8_t>(byte + ('a' - 'A')) : byte;
}

// Byte by byte with A-Z as a-z; a view that has ended reads as 0. With
// stopAtNonAscii, returns at the first position where either byte is 0x80 or
// above, reporting that position in `position`; otherwise such bytes compare as
// unsigned values.
int CompareAsciiNoCase(CXStringArgument first,
                       CXStringArgument second,
                       bool stopAtNonAscii,
                       int64_t& position,
                       bool& stopped) {
  stopped = false;
  for (position = 0;; ++position) {
    // A text that has ended reads as 0, so a shorter matching text sorts first: "ab" against "abc"
    // meets 0 against 'c' at position 2 and gives -1.
    const uint8_t a = position < first.GetLength() ? ByteAt(first, position) : 0;
    const uint8_t b = position < second.GetLength() ? ByteAt(second, position) : 0;
    // Tested before comparing, so when it stops, every byte before position is already known equal
    // ignoring A-Z case.
    if (stopAtNonAscii && (a >= 0x80 || b >= 0x80)) {
      stopped = true;
      return 0;
    }
    const uint8_t lowerA = LowerAscii(a);
    const uint8_t lowerB = LowerAscii(b);
    if (lowerA != lowerB) {
      return lowerA < lowerB ? -1 : 1;
    }
    if (lowerA == 0) {
      // Both ended, or both hold a zero byte here.
      return 0;
    }
  }
}

}  // namespace

bool IsUTF8LeadByte(uint8_t byte) {
  // 0xC0 and 0xC1 could only start overlong two-byte forms and 0xF5 upward only values above
  // 0x10FFFF, so neither is a lead byte.
  return byte <= 0x7F || (byte >= 0xC2 && byte <= 0xF4);
}

bool IsUTF8ContinuationByte(uint8_t byte) {
  return byte >= 0x80 && byte <= 0xBF;
}

bool DecodeUTF8CodePoint(CXStringArgument text, uint32_t& codePoint, int64_t& length) {
  codePoint = kReplacementCharacter;
  length = 0;
  if (text.IsEmpty()) {
    return false;
  }
  const uint8_t lead = ByteAt(text, 0);
  if (lead < 0x80) {
    codePoint = lead;
    length = 1;
    return true;
  }
  int64_t need = 0;
  uint32_t value = 0;
  // The lead byte fixes the length and keeps its payload bits; each continuation byte adds six
  // more. For C3 A9: value 0x03, then (0x03 << 6) | 0x29 = 0xE9.
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 3;
    value = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 4;
    value = lead & 0x07;
  } else {
    return false;
  }
  // A sequence cut off by the end of the text fails before any byte past the end is read.
  if (text.GetLength() < need) {
    return false;
  }
  for (int64_t i = 1; i < need; ++i) {
    const uint8_t byte = ByteAt(text, i);
    if (!IsUTF8ContinuationByte(byte)) {
      return false;
    }
    value = (value << 6) | (byte & 0x3F);
  }
  // A lead of F4 followed by 0x90 or higher still passes the continuation test, so values above
  // 0x10FFFF are caught only here.
  if (IsSurrogate(value) || value > kMaxCodePoint) {
    return false;
  }
  codePoint = value;
  length = need;
  return true;
}

int64_t CountUTF8CodePoints(CXStringArgument text) {
  int64_t count = 0;
  int64_t position = 0;
  while (position < text.GetLength()) {
    const uint8_t byte = ByteAt(text, position);
    if (byte < 0x80) {
      // The common case, without a decoder call.
      ++position;
    } else {
      uint32_t codePoint = 0;
      int64_t length = 0;
      DecodeUTF8CodePoint(text.AsStringView().substr(static_cast<size_t>(position)), codePoint,
                          length);
      // A failed decode reports length 0; stepping one byte keeps the loop moving and counts the
      // bad byte as one.
      position += length > 0 ? length : 1;
    }
    ++count;
  }
  return count;
}

int64_t UTF8CodePointLength(CXStringArgument text) {
  if (text.IsEmpty()) {
    return 0;
  }
  uint32_t codePoint = 0;
  int64_t length = 0;
  // 1 on failure, so a caller that steps by this result always advances.
  return DecodeUTF8CodePoint(text, codePoint, length) ? length : 1;
}

int64_t UTF8CodePointLengthCString(const char* text) {
  if (text == nullptr || text[0] == 0) {
    return 0;
  }
  // A code point has at most 4 bytes; never read past the terminator.
  int64_t length = 1;
  // Reads at most 4 bytes: for "é" then the terminator the view is 2 bytes long and the result 2.
  while (length < 4 && text[length] != 0) {
    ++length;
  }
  return UTF8CodePointLength(CXStringArgument(text, length));
}

void AccumulateUTF8ContinuationByte(const char* text, int64_t& cursor, int64_t& state) {
  const uint8_t byte = static_cast<uint8_t>(text[cursor]);
  // -1 is sticky, so a chain of calls reports failure once any byte was wrong; on failure the
  // cursor stays on that byte. Example: state 3 and byte 0xA9 give 3 * 64 + 41 = 233.
  if (state == -1 || !IsUTF8ContinuationByte(byte)) {
    state = -1;
    return;
  }
  state = state * 64 + (byte & 0x3F);
  ++cursor;
}

int EncodeUTF16CodePoint(uint16_t* buffer, int64_t room, uint32_t codePoint) {
  if (buffer == nullptr || room < 1) {
    return 0;
  }
  if (codePoint <= 0xFFFF) {
    if (IsSurrogate(codePoint)) {
      return 0;
    }
    buffer[0] = static_cast<uint16_t>(codePoint);
    return 1;
  }
  if (codePoint > kMaxCodePoint || room < 2) {
    return 0;
  }
  // Example: 0x1F600 gives offset 0xF600, high unit 0xD800 | 0x3D = 0xD83D and low unit 0xDC00 |
  // 0x200 = 0xDE00.
  const uint32_t offset = codePoint - 0x10000;
  buffer[0] = static_cast<uint16_t>(0xD800 | (offset >> 10));
  buffer[1] = static_cast<uint16_t>(0xDC00 | (offset & 0x3FF));
  return 2;
}

bool DecodeUTF16CodePoint(const uint16_t* units,
                          int64_t available,
                          uint32_t& codePoint,
                          int& unitsUsed) {
  codePoint = kReplacementCharacter;
  unitsUsed = 0;
  if (units == nullptr || available < 1) {
    return false;
  }
  const uint16_t unit = units[0];
  if (unit < 0xD800 || unit > 0xDFFF) {
    codePoint = unit;
    unitsUsed = 1;
    return true;
  }
  // A unit from 0xDC00 on is a low surrogate with no high one before it; a high surrogate needs a
  // second unit to be available.
  if (unit >= 0xDC00 || available < 2) {
    return false;
  }
  // The encoder's reverse: 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
  codePoint = 0x10000 + ((static_cast<uint32_t>(unit) & 0x3FF) << 10) + (units[1] & 0x3FF);
  unitsUsed = 2;
  return true;
}

int64_t ConvertUTF8ToUTF16(uint16_t* buffer, int64_t room, const char* bytes, int64_t count) {
  int64_t written = 0;
  int64_t position = 0;
  while (position < count) {
    const uint8_t byte = static_cast<uint8_t>(bytes[position]);
    if (byte < 0x80) {
      // Once room is used up the loop keeps scanning but writes nothing, so the result never
      // exceeds room.
      if (written < room) {
        buffer[written++] = byte;
      }
      ++position;
      continue;
    }
    uint32_t codePoint = 0;
    int64_t length = 0;
    if (DecodeUTF8CodePoint(CXStringArgument(bytes + position, count - position), codePoint,
                            length)) {
      position += length;
      // Decoded code points are never surrogates, so the encoder fails here only for lack of room;
      // with one unit left, 0x1F600 becomes '?'.
      const int units =
          written < room ? EncodeUTF16CodePoint(buffer + written, room - written, codePoint) : 0;
      if (units > 0) {
        written += units;
        continue;
      }
    } else {
      ++position;
    }
    // Reached for an undecodable byte and for a code point that did not fit; either writes one '?'
    // if a unit is free.
    if (written < room) {
      buffer[written++] = kReplacementCharacter;
    }
  }
  return written;
}

int64_t WideTextLength(const uint16_t* text) {
  if (text == nullptr) {
    return 0;
  }
  int64_t length = 0;
  while (text[length] != 0) {
    ++length;
  }
  return length;
}

int64_t WideTextLength(const wchar_t* text) {
  return text == nullptr ? 0 : static_cast<int64_t>(std::wcslen(text));
}

bool EqualsNoCase(CXStringArgument first, CXStringArgument second) {
  // Unequal byte lengths fail at once; bytes 0x80 and above must match exactly, so case is ignored
  // only for A-Z.
  if (first.GetLength() != second.GetLength()) {
    return false;
  }
  for (int64_t i = 0; i < first.GetLength(); ++i) {
    if (LowerAscii(ByteAt(first, i)) != LowerAscii(ByteAt(second, i))) {
      return false;
    }
  }
  return true;
}

int CompareNoCase(CXStringArgument first, CXStringArgument second) {
  int64_t position = 0;
  bool stopped = false;
  // If nothing stopped, the ASCII result is final and no folding buffer is built.
  const int ascii = CompareAsciiNoCase(first, second, true, position, stopped);
  if (!stopped) {
    return ascii;
  }
  // Only now do the folding buffers come into play.
  CXStringEdit foldedFirst;
  CXStringEdit foldedSecond;
  foldedFirst.AppendCaseFolded(first.AsStringView().substr(
      static_cast<size_t>(position < first.GetLength() ? position : first.GetLength())));
  foldedSecond.AppendCaseFolded(second.AsStringView().substr(
      static_cast<size_t>(position < second.GetLength() ? position : second.GetLength())));
  // Without the stop flag, folded bytes 0x80 and above compare as unsigned values, so non-ASCII
  // text orders by its folded UTF-8 bytes.
  return CompareAsciiNoCase(foldedFirst.AsArgument(), foldedSecond.AsArgument(), false, position,
                            stopped);
}

bool EqualsNoCaseFolded(CXStringArgument first, CXStringArgument second) {
  // Byte lengths are not compared first, unlike EqualsNoCase; only the folded comparison decides.
  return CompareNoCase(first, second) == 0;
}

bool CXStringEdit::AppendCodePoint(uint32_t codePoint) {
  uint8_t bytes[4];
  int64_t count = 0;
  // Example: 0xE9 takes the two-byte branch, giving 0xC0 | 0x03 = 0xC3 and 0x80 | 0x29 = 0xA9.
  if (codePoint <= 0x7F) {
    bytes[count++] = static_cast<uint8_t>(codePoint);
  } else if (codePoint <= 0x7FF) {
    bytes[count++] = static_cast<uint8_t>(0xC0 | (codePoint >> 6));
    bytes[count++] = static_cast<uint8_t>(0x80 | (codePoint & 0x3F));
  } else if (codePoint <= 0xFFFF) {
    // Surrogate values are encoded like any other three-byte value.
    bytes[count++] = static_cast<uint8_t>(0xE0 | (codePoint >> 12));
    bytes[count++] = static_cast<uint8_t>(0x80 | ((codePoint >> 6) & 0x3F));
    bytes[count++] = static_cast<uint8_t>(0x80 | (codePoint & 0x3F));
  } else if (codePoint <= kMaxCodePoint) {
    bytes[count++] = static_cast<uint8_t>(0xF0 | (codePoint >> 18));
    bytes[count++] = static_cast<uint8_t>(0x80 | ((codePoint >> 12) & 0x3F));
    bytes[count++] = static_cast<uint8_t>(0x80 | ((codePoint >> 6) & 0x3F));
    bytes[count++] = static_cast<uint8_t>(0x80 | (codePoint & 0x3F));
  } else {
    return false;
  }
  // An edit that cannot grow drops the bytes; the code point was still valid.
  Append(bytes, count);
  return true;
}

int64_t CXStringEdit::CountCodePoints() const {
  return CountUTF8CodePoints(AsArgument());
}

void CXStringEdit::MakeUpper() {
  for (int64_t i = 0; i < m_length; ++i) {
    // Only a-z change; bytes 0x80 and above are left alone, so UTF-8 sequences stay intact.
    if (m_data[i] >= 'a' && m_data[i] <= 'z') {
      m_data[i] = static_cast<char>(m_data[i] - ('a' - 'A'));
    }
  }
}

void CXStringEdit::MakeLower() {
  for (int64_t i = 0; i < m_length; ++i) {
    m_data[i] = static_cast<char>(LowerAscii(static_cast<uint8_t>(m_data[i])));
  }
}

void CXStringEdit::AppendCaseFoldedCodePoint(uint32_t codePoint) {
  const CXCaseFoldEntry* entry = FindFullCaseFolding(codePoint);
  if (entry == nullptr) {
    AppendCodePoint(codePoint);
    return;
  }
  // Zero values in the mapping are unused slots and are skipped; the others are appended in order.
  for (const uint32_t folded : entry->mapping) {
    if (folded != 0) {
      AppendCodePoint(folded);
    }
  }
}

void CXStringEdit::AppendCaseFolded(CXStringArgument text) {
  if (IsInBuffer(text.GetData()) && !text.IsEmpty()) {
    // Appending may move the buffer the text lies in.
    const CXStringEdit copy(text);
    AppendCaseFolded(copy.AsArgument());
    return;
  }
  int64_t position = 0;
  while (position < text.GetLength()) {
    const uint8_t byte = ByteAt(text, position);
    if (byte < 0x80) {
      // ASCII folds only A-Z; no table search needed.
      AppendByte(static_cast<char>(LowerAscii(byte)));
      ++position;
      continue;
    }
    uint32_t codePoint = 0;
    int64_t length = 0;
    if (!DecodeUTF8CodePoint(text.AsStringView().substr(static_cast<size_t>(position)), codePoint,
                             length)) {
      // An undecodable byte is copied as it is, not replaced by '?' as ConvertUTF8ToUTF16 does.
      Append(text.GetData() + position, 1);
      ++position;
      continue;
    }
    AppendCaseFoldedCodePoint(codePoint);
    position += length;
  }
}
