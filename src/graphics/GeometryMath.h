// GeometryMath.h - int32 arithmetic that saturates or wraps on purpose, the rounding rule of
// float geometry, and the one conversion of floats to integers.
//
// Every float-to-integer conversion of the graphics layer goes through FloatToInt32 or
// FloatToUInt32, so a NaN or an out-of-range value never reaches a C++ conversion.
#pragma once

#include "graphics/Box2i.h"
#include "datanodes/Vector2i.h"

#include <cstdint>

// a + b clamped to the int32 range.
int32_t SaturatingAdd(int32_t a, int32_t b);
// a - b clamped to the int32 range: 0 - (-2147483648) gives 2147483647.
int32_t SaturatingSubtract(int32_t a, int32_t b);

// a + b and a - b modulo 2^32, as two's-complement hardware adds: for the few places whose
// arithmetic is plain int32 by design (a single rectangle's inset, sparse run ends).
inline int32_t WrappingAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t WrappingSubtract(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// floor(x + 0.5) above 0, else ceil(x - 0.5): 2.5 gives 3, -2.5 gives -3, -0.5 gives -1.
float RoundHalfAwayFromZero(float x);

// Truncated toward zero; NaN gives 0 and values beyond the range give its nearest end.
int32_t FloatToInt32(double value);
uint32_t FloatToUInt32(double value);

inline int32_t WidthOf(const Box2i& box) {
  return WrappingSubtract(box.m_x1, box.m_x0);
}
inline int32_t HeightOf(const Box2i& box) {
  return WrappingSubtract(box.m_y1, box.m_y0);
}
inline Vector2i TopLeftOf(const Box2i& box) {
  return Vector2i(box.m_x0, box.m_y0);
}
// True when the box holds at least one point: not flagged, positive width and height.
inline bool HasArea(const Box2i& box) {
  return !box.m_isEmpty && box.m_x1 > box.m_x0 && box.m_y1 > box.m_y0;
}
