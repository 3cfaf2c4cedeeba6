// CXStringUTF16.cpp - conversions between UTF-8 and the UTF-16 of Windows.
#include "foundation/CXStringUTF16.h"

#include "foundation/CXStringEdit.h"
#include "foundation/CXStringFormat.h"
#include "foundation/CXUnicode.h"

#include <cstring>

namespace {

// Empty strings hand out this single zero unit, so the conversion never returns null.
const uint16_t kZeroUnit[1] = {0};

bool IsHighSurrogate(uint16_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(uint16_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

uint32_t JoinSurrogates(uint16_t high, uint16_t next) {
  // Only the low 10 bits of each unit are used. For example, 0xD83D and 0xDE00 give 0x10000 +
  // 0xF400 + 0x200 = 0x1F600.
  return 0x10000 + ((static_cast<uint32_t>(high) & 0x3FF) << 10) + (next & 0x3FF);
}

// The units of a CXStringUTF16's bytes: little-endian pairs at any alignment.
uint16_t UnitAt(const char* bytes, int64_t index) {
  uint16_t unit = 0;
  // memcpy reads the unit without needing the bytes to be 2-byte aligned.
  std::memcpy(&unit, bytes + 2 * index, sizeof(unit));
  return unit;
}

void AppendUnit(CXStringEdit& edit, uint16_t unit) {
  edit.Append(&unit, sizeof(unit));
}

// Appends the code point's units to edit; surrogate values and values above
// 0x10FFFF append nothing.
void AppendCodePointUnits(CXStringEdit& edit, uint32_t codePoint) {
  uint16_t units[2];
  const int count = EncodeUTF16CodePoint(units, 2, codePoint);
  // count is the number of units written, so 2 * count bytes are appended. A count of 0 appends
  // nothing.
  edit.Append(units, count * static_cast<int64_t>(sizeof(uint16_t)));
}

}  // namespace

CXStringUTF16 CXStringUTF16::FromUTF8(const char* text) {
  CXStringUTF16 result;
  if (text != nullptr) {
    result.AssignUTF8(text, static_cast<int64_t>(std::strlen(text)));
  }
  return result;
}

CXStringUTF16 CXStringUTF16::FromUTF8Bytes(const char* data, int64_t count) {
  CXStringUTF16 result;
  if (data != nullptr) {
    result.AssignUTF8(data, count);
  }
  return result;
}

CXStringUTF16 CXStringUTF16::FromWideText(const uint16_t* text) {
  CXStringUTF16 result;
  result.Assign(text, WideTextLength(text));
  return result;
}

CXStringUTF16 CXStringUTF16::FromWideText(const wchar_t* text) {
  // The wchar_t text is read as a sequence of 16-bit units.
  return FromWideText(reinterpret_cast<const uint16_t*>(text));
}

void CXStringUTF16::AssignUTF8(const char* data, int64_t count) {
  if (data == nullptr || count <= 0) {
    m_text.Clear();
    return;
  }
  // One unit per input byte is always enough: a 4-byte sequence gives 2 units.
  CXStringEdit bytes;
  // This gives room for count units plus the extra byte. For example, "é" is 2 bytes, so there is
  // room for 2 units, and only 1 is produced.
  if (!bytes.SetLength(2 * count + 1)) {
    m_text.Clear();
    return;
  }
  const int64_t units =
      ConvertUTF8ToUTF16(reinterpret_cast<uint16_t*>(bytes.GetData()), count, data, count);
  bytes.GetData()[2 * units] = 0;  // The extra zero byte.
  // The stored length is 2 * units + 1. With the string's own zero byte after it, that ends in a
  // whole zero unit, which the unaligned path of the pointer conversion relies on.
  m_text = CXString::FromBytes(bytes.GetData(), 2 * units + 1);
}

void CXStringUTF16::Assign(const uint16_t* units, int64_t count) {
  if (units == nullptr || count <= 0) {
    m_text.Clear();
    return;
  }
  CXStringEdit bytes(units, 2 * count);
  bytes.AppendByte(0);
  AssignEdit(m_text, bytes);
}

void CXStringUTF16::AppendCodePoint(uint32_t codePoint) {
  // The existing units are copied out and the whole string is rebuilt, because the string's bytes
  // are replaced, not extended.
  CXStringEdit bytes(m_text.GetData(), 2 * GetUnitCount());
  const int64_t before = bytes.GetLength();
  AppendCodePointUnits(bytes, codePoint);
  // An invalid code point leaves the string exactly as it was.
  if (bytes.GetLength() == before) {
    return;
  }
  bytes.AppendByte(0);
  AssignEdit(m_text, bytes);
}

uint16_t CXStringUTF16::AppendWideText(const uint16_t* text) {
  if (text == nullptr) {
    return 0;
  }
  // The whole text is collected first, so the string is rebuilt once.
  CXStringEdit bytes(m_text.GetData(), 2 * GetUnitCount());
  const int64_t before = bytes.GetLength();
  uint16_t stoppedAt = 0;
  for (const uint16_t* cursor = text; *cursor != 0; ++cursor) {
    const uint16_t unit = *cursor;
    // A low surrogate with no high one before it stops the scan. The units before it stay
    // appended. For example, {0x41, 0xDC00, 0x42} appends 'A' and returns 0xDC00.
    if (IsLowSurrogate(unit)) {
      stoppedAt = unit;
      break;
    }
    if (!IsHighSurrogate(unit)) {
      AppendUnit(bytes, unit);
      continue;
    }
    if (cursor[1] == 0) {
      break;  // Never read past the terminator; the half pair is dropped.
    }
    ++cursor;
    // The pair is re-encoded from the joined code point, not copied unit by unit.
    AppendCodePointUnits(bytes, JoinSurrogates(unit, *cursor));
  }
  if (bytes.GetLength() != before) {
    bytes.AppendByte(0);
    AssignEdit(m_text, bytes);
  }
  return stoppedAt;
}

uint16_t CXStringUTF16::AppendWideText(const wchar_t* text) {
  return AppendWideText(reinterpret_cast<const uint16_t*>(text));
}

CXStringUTF16::operator const uint16_t*() const {
  if (m_text.IsEmpty()) {
    return kZeroUnit;
  }
  const char* data = m_text.GetData();
  // At an even address the stored bytes are used directly. At an odd address they are copied into
  // m_scratch, which holds aligned units, and that pointer stays valid until the next call.
  if ((reinterpret_cast<uintptr_t>(data) & 1) == 0) {
    return reinterpret_cast<const uint16_t*>(data);
  }
  // The bytes, then the string's own zero byte: the last one completes the zero unit.
  const int64_t byteCount = m_text.GetLength() + 1;
  // A text too long for the scratch buffer raises an assertion line and yields the empty text.
  if (byteCount > static_cast<int64_t>(sizeof(m_scratch))) {
    AssertFormatted0("CXStringUTF16::operator const uint16* > overlong unaligned data");
    return kZeroUnit;
  }
  std::memcpy(m_scratch, data, static_cast<size_t>(byteCount));
  return m_scratch;
}

const wchar_t* CXStringUTF16::c_str() const {
  return reinterpret_cast<const wchar_t*>(static_cast<const uint16_t*>(*this));
}

CXString CXStringUTF16::ToUTF8() const {
  const char* bytes = m_text.GetData();
  const int64_t count = GetUnitCount();
  CXStringEdit text;
  bool afterInvalid = false;  // A run of broken units gives one '?'.
  for (int64_t i = 0; i < count;) {
    const uint16_t unit = UnitAt(bytes, i);
    uint32_t codePoint = unit;
    // A low surrogate, or a high surrogate in the last position, is broken. For example, {0xDC00,
    // 0xDC01, 0x41} gives one replacement byte followed by "A".
    if (IsLowSurrogate(unit) || (IsHighSurrogate(unit) && i + 1 >= count)) {
      if (!afterInvalid) {
        text.AppendByte(static_cast<char>(kReplacementCharacter));
      }
      afterInvalid = true;
      ++i;
      continue;
    }
    if (IsHighSurrogate(unit)) {
      codePoint = JoinSurrogates(unit, UnitAt(bytes, i + 1));
      i += 2;
    } else {
      ++i;
    }
    // A decoded code point ends a broken run, so a later broken unit writes a new replacement
    // byte.
    afterInvalid = false;
    text.AppendCodePoint(codePoint);
  }
  return FromEdit(text);
}
