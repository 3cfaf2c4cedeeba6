// UTF16UnitJoiner.cpp - joining surrogate pairs of typed characters.
#include "richtext/UTF16UnitJoiner.h"

#include "foundation/CXUnicode.h"

namespace {

bool IsHighSurrogate(uint16_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(uint16_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

bool UTF16UnitJoiner::Add(uint16_t unit, uint32_t& codePoint) {
  const uint16_t high = m_high;
  m_high = 0;
  if (IsHighSurrogate(unit)) {
    m_high = unit;  // A high half before it, never completed, is dropped.
    return false;
  }
  if (IsLowSurrogate(unit)) {
    if (high == 0) {
      return false;  // A lone low half.
    }
    const uint16_t pair[2] = {high, unit};
    int unitsUsed = 0;
    return DecodeUTF16CodePoint(pair, 2, codePoint, unitsUsed);
  }
  codePoint = unit;
  return true;
}
