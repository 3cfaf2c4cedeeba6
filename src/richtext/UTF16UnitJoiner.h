// UTF16UnitJoiner.h - turns the UTF-16 units of typed characters into whole code points.
//
// Characters outside the basic plane arrive as two units, a high and then a low surrogate.
// The joiner keeps a high half until the next unit: a low half completes it; anything else
// drops it. A low half with no high half before it is dropped. Threads: one thread.
#pragma once

#include <cstdint>

class UTF16UnitJoiner {
 public:
  // True with a code point to insert; false while a high half waits or a unit was dropped.
  bool Add(uint16_t unit, uint32_t& codePoint);
  bool HasPendingHighHalf() const { return m_high != 0; }
  void Reset() { m_high = 0; }

 private:
  uint16_t m_high = 0;  // A waiting high surrogate, or 0.
};
