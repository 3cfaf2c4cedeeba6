// CXNumeric.cpp - half floats, powers of two and a fast vector length.
#include "foundation/CXNumeric.h"

#include <bit>

uint16_t FloatToHalf(float value) {
  const uint32_t bits = std::bit_cast<uint32_t>(value);
  const uint32_t exponent = bits & 0x7F800000;
  uint32_t magnitude = 0;
  if (exponent > 0x47000000) {
    magnitude = 0x7BFF;
  } else if (exponent >= 0x38800000) {
    // Adding 0x4000 re-biases the exponent by -112 modulo 2^16.
    magnitude = ((bits >> 13) + 0x4000) & 0xFFFF;
  }
  return static_cast<uint16_t>(magnitude | ((bits >> 16) & 0x8000));
}

float HalfToFloat(uint16_t half) {
  uint32_t bits = 0;
  if ((half & 0x7C00) != 0) {
    bits = (static_cast<uint32_t>(half & 0x7FFF) + 0x1C000) << 13;
  }
  bits |= static_cast<uint32_t>(half & 0x8000) << 16;
  return std::bit_cast<float>(bits);
}

void PackHalf4(uint16_t halves[4], float first, float second, float third, float fourth) {
  halves[0] = FloatToHalf(first);
  halves[1] = FloatToHalf(second);
  halves[2] = FloatToHalf(third);
  halves[3] = FloatToHalf(fourth);
}

void UnpackHalf4(float values[4],
                 uint16_t first,
                 uint16_t second,
                 uint16_t third,
                 uint16_t fourth) {
  values[0] = HalfToFloat(first);
  values[1] = HalfToFloat(second);
  values[2] = HalfToFloat(third);
  values[3] = HalfToFloat(fourth);
}

uint64_t NextPowerOfTwo(uint64_t value) {
  if (value == 0 || value > (uint64_t{1} << 63)) {
    return 0;
  }
  return std::bit_ceil(value);
}

namespace {

// (value * factor) >> 15 for a factor below 2^15, without the product's overflow.
uint64_t ScaleBy15BitFraction(uint64_t value, uint64_t factor) {
  return (value >> 15) * factor + (((value & 0x7FFF) * factor) >> 15);
}

}  // namespace

uint64_t ApproximateMagnitude(int64_t a, int64_t b) {
  // Unsigned negation, so that the most negative value gives 2^63.
  const uint64_t x = a < 0 ? 0u - static_cast<uint64_t>(a) : static_cast<uint64_t>(a);
  const uint64_t y = b < 0 ? 0u - static_cast<uint64_t>(b) : static_cast<uint64_t>(b);
  const uint64_t lo = x < y ? x : y;
  const uint64_t hi = x < y ? y : x;
  // 0.4, 0.1926, 0.5620 and 0.8522 in 15-bit fixed point; with hi at most 2^63 neither sum
  // passes 2^64.
  if (lo < ScaleBy15BitFraction(hi, 13107)) {
    return hi + ScaleBy15BitFraction(lo, 6310);
  }
  return ScaleBy15BitFraction(lo, 18414) + ScaleBy15BitFraction(hi, 27926);
}
