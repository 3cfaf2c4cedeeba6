// CXUnicode.h - UTF-8 and UTF-16 code points, and case-insensitive comparison.
//
// Invalid input never fails an operation: each undecodable byte or unit is
// counted, copied or replaced on its own, as each function says. The edit-side
// operations are members of CXStringEdit.
#pragma once

#include "foundation/CXStringArgument.h"

#include <cstdint>

inline constexpr uint32_t kMaxCodePoint = 0x10FFFF;
inline constexpr uint32_t kReplacementCharacter = '?';

// True for 0x00-0x7F and 0xC2-0xF4.
bool IsUTF8LeadByte(uint8_t byte);
// True for 0x80-0xBF.
bool IsUTF8ContinuationByte(uint8_t byte);

// Decodes the code point at the front of text. On failure (empty text, a byte
// that cannot start a code point, a short or broken sequence, a surrogate or a
// value above 0x10FFFF) the code point is '?' and the length 0: callers step
// over one byte. Overlong three- and four-byte forms are accepted.
bool DecodeUTF8CodePoint(CXStringArgument text, uint32_t& codePoint, int64_t& length);

// Decodable code points, undecodable bytes and zero bytes count one each.
int64_t CountUTF8CodePoints(CXStringArgument text);
// Byte length of the first code point: 1 when it does not decode, 0 for no text.
int64_t UTF8CodePointLength(CXStringArgument text);
int64_t UTF8CodePointLengthCString(const char* text);

// Decoder step: while state is not -1 and the byte at the cursor is a
// continuation byte, state = state * 64 + its low six bits and the cursor
// advances; otherwise state becomes -1.
void AccumulateUTF8ContinuationByte(const char* text, int64_t& cursor, int64_t& state);

// Writes one unit, or a surrogate pair for 0x10000-0x10FFFF; returns the units
// written: 0 for a surrogate value, a value above 0x10FFFF, too little room or
// a null buffer.
int EncodeUTF16CodePoint(uint16_t* buffer, int64_t room, uint32_t codePoint);

// A high surrogate combines with the low ten bits of whatever unit follows it.
// A lone low surrogate, a high surrogate at the end or no input gives '?' and 0
// units, and false.
bool DecodeUTF16CodePoint(const uint16_t* units,
                          int64_t available,
                          uint32_t& codePoint,
                          int& unitsUsed);

// Converts count UTF-8 bytes into at most room units and returns the units
// written. Each undecodable byte, and each code point that cannot be written
// (a surrogate, or no room for a pair), becomes '?' while there is room.
int64_t ConvertUTF8ToUTF16(uint16_t* buffer, int64_t room, const char* bytes, int64_t count);

// Units before the zero terminator; 0 for null.
int64_t WideTextLength(const uint16_t* text);
int64_t WideTextLength(const wchar_t* text);

// Same length, and the bytes equal once A-Z are mapped to a-z (ASCII only).
bool EqualsNoCase(CXStringArgument first, CXStringArgument second);
// -1, 0 or 1. ASCII text is compared in place ignoring A-Z/a-z; from the first
// byte at or above 0x80 on, the rest of both texts is compared after full
// Unicode case folding.
int CompareNoCase(CXStringArgument first, CXStringArgument second);
bool EqualsNoCaseFolded(CXStringArgument first, CXStringArgument second);
