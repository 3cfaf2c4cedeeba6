// DNKind.h - the kinds of typed data a data node carries, and their name texts.
//
// A kind is a signed 32-bit number: the small numbers below, or the four-character code of a
// struct kind (DNStructType.h).
#pragma once

#include <cstdint>

using DNKind = int32_t;

inline constexpr DNKind kDNKindNone = 0;        // Empty payload.
inline constexpr DNKind kDNKindFolder = 1;      // Folders hold children, not data.
inline constexpr DNKind kDNKindInt = 2;         // 4 bytes, signed, little-endian.
inline constexpr DNKind kDNKindFloat = 3;       // 4 bytes, IEEE single.
inline constexpr DNKind kDNKindString = 4;      // UTF-8 bytes, any length.
inline constexpr DNKind kDNKindRaw = 5;         // Any bytes.
inline constexpr DNKind kDNKindCompressed = 6;  // Any bytes; nothing makes or reads it.
inline constexpr DNKind kDNKindFloatArray = 7;  // 4 bytes per element, IEEE single.
inline constexpr DNKind kDNKindBool = 8;        // 1 byte: 0 false, anything else true.
inline constexpr DNKind kDNKindIntArray = 9;    // 4 bytes per element, signed.
inline constexpr DNKind kDNKindInt64 = 10;      // 8 bytes, signed.
inline constexpr DNKind kDNKindWhiteout = 11;   // Empty; marks a deleted entry in TextConfig.

// The 32-bit code of four characters, the first in the most significant byte.
constexpr DNKind MakeFourCharCode(const char (&code)[5]) {
  return static_cast<DNKind>((static_cast<uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
                             (static_cast<uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
                             (static_cast<uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
                             static_cast<uint32_t>(static_cast<unsigned char>(code[3])));
}

// "folder", "int", "float", "string", "raw", "compressed", "float[]", "boolean", "int[]" for
// kinds 1 to 9; the empty text for every other kind (none, int64, whiteout, struct kinds).
const char* GetDNKindName(DNKind kind);
