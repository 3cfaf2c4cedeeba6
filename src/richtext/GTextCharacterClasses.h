// GTextCharacterClasses.h - the character classes of caret movement, word segments and line
// breaking in rich text.
#pragma once

#include <cstdint>

// TAB, LF, CR and SPACE.
inline bool IsBlankCode(uint32_t c) {
  return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

// Digits, ASCII letters, '_' and every code point from 0x80 up.
inline bool IsWordCode(uint32_t c) {
  return c >= 0x80 || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         c == '_';
}

// Code points below 0x80 that are not word characters.
inline bool IsSeparatorCode(uint32_t c) {
  return !IsWordCode(c);
}
