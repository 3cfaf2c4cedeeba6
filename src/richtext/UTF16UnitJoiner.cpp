// UTF16UnitJoiner.cpp - joining surrogate pairs of typed characters.
#include "richtext/UTF16UnitJoiner.h"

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
    codePoint = 0x10000 + ((static_cast<uint32_t>(high) - 0xD800) << 10) +
                (static_cast<uint32_t>(unit) - 0xDC00);
    return true;
  }
  codePoint = unit;
  return true;
}
