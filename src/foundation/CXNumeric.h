// CXNumeric.h - half floats, powers of two, saturation to int32 and a fast vector length.
#pragma once

#include <cstdint>

// The half (IEEE binary16) nearest below |value|, with its sign: magnitudes from
// 65536 on (infinities and not-a-number included) give the largest finite half,
// 65504; magnitudes below 2^-14 give zero. The low mantissa bits are cut off.
uint16_t FloatToHalf(float value);
// Zero and subnormal halves give zero; exponent 31 reads as the finite values
// 65536 to 131008, never as infinity or not-a-number.
float HalfToFloat(uint16_t half);
// Four values at a time (one colour or vector), in argument order.
void PackHalf4(uint16_t halves[4], float first, float second, float third, float fourth);
void UnpackHalf4(float values[4], uint16_t first, uint16_t second, uint16_t third, uint16_t fourth);

// value held to the int32 range: the nearest end for anything beyond it.
constexpr int32_t SaturateToInt32(int64_t value) {
  return value > INT32_MAX   ? INT32_MAX
         : value < INT32_MIN ? INT32_MIN
                             : static_cast<int32_t>(value);
}

// The smallest power of two at or above value, modulo 2^64: 0 for 0 and for
// values above 2^63.
uint64_t NextPowerOfTwo(uint64_t value);

// The length of the vector (a, b) within a few per cent, in integer arithmetic (the octagonal
// estimate by which pointer movements are measured). Exact over the whole int64 range: the
// most negative value counts as 2^63, and no step overflows.
uint64_t ApproximateMagnitude(int64_t a, int64_t b);
