// CXStringUTF16.h - zero-terminated UTF-16 text for calls across the Windows boundary.
//
// The units live in a CXString as little-endian bytes plus one extra zero byte,
// so the string's own zero byte completes a zero unit after the text: one or two
// units are inline, three or more are in a shared block.
#pragma once

#include "foundation/CXString.h"
#include "foundation/CXStringArgument.h"

#include <cstdint>

static_assert(sizeof(wchar_t) == sizeof(uint16_t), "Windows wide text has 16-bit units");

class CXStringUTF16 {
 public:
  CXStringUTF16() = default;
  // The conversion of UTF-8 text; each undecodable byte becomes '?'.
  explicit CXStringUTF16(CXStringArgument utf8) { AssignUTF8(utf8.GetData(), utf8.GetLength()); }

  // Empty for null or an empty text.
  static CXStringUTF16 FromUTF8(const char* text);
  // Empty for null data or a count of 0.
  static CXStringUTF16 FromUTF8Bytes(const char* data, int64_t count);
  // The units up to the terminator, unvalidated; empty for null.
  static CXStringUTF16 FromWideText(const uint16_t* text);
  static CXStringUTF16 FromWideText(const wchar_t* text);

  // Exactly these units, unvalidated; a count of 0 empties.
  void Assign(const uint16_t* units, int64_t count);
  // One unit, or a surrogate pair from 0x10000 on; surrogate values and values
  // above 0x10FFFF append nothing.
  void AppendCodePoint(uint32_t codePoint);
  // Appends up to the terminator, joining each high surrogate with the next
  // unit. Stops at a lone low surrogate and returns it; returns 0 when the whole
  // text was taken. A high surrogate right before the terminator is dropped.
  uint16_t AppendWideText(const uint16_t* text);
  uint16_t AppendWideText(const wchar_t* text);

  int64_t GetUnitCount() const { return m_text.GetLength() / 2; }
  bool IsEmpty() const { return m_text.IsEmpty(); }
  // The units as bytes, followed by the extra zero byte.
  const CXString& GetBytes() const { return m_text; }

  // 2-byte aligned units followed by a zero unit. Inline text starts at an odd
  // address, so it is copied to the scratch area first: the pointer is valid
  // until this object changes or is destroyed.
  operator const uint16_t*() const;
  const wchar_t* c_str() const;

  // UTF-8 text; a run of broken surrogates becomes one '?'.
  CXString ToUTF8() const;

 private:
  void AssignUTF8(const char* data, int64_t count);

  CXString m_text;
  alignas(8) mutable uint16_t m_scratch[8] = {};
};
