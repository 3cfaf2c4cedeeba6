// UTF8CharacterStarts.h - moving a byte count of UTF-8 text to a character start, so that
// text is cut only between whole characters.
#pragma once

#include "foundation/CXUnicode.h"

#include <cstdint>

// k moved forward past continuation bytes to the next character start, never beyond n.
inline int64_t NextCharacterStart(const char* data, int64_t n, int64_t k) {
  while (k < n && IsUTF8ContinuationByte(static_cast<uint8_t>(data[k]))) {
    ++k;
  }
  return k;
}

// k moved back over continuation bytes to the start of the character it is in.
inline int64_t CharacterStartAtOrBefore(const char* data, int64_t k) {
  while (k > 0 && IsUTF8ContinuationByte(static_cast<uint8_t>(data[k]))) {
    --k;
  }
  return k;
}
