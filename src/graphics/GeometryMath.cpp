// GeometryMath.cpp - saturating int32 arithmetic, rounding and float-to-integer conversion.
#include "graphics/GeometryMath.h"

#include <cmath>
#include <limits>

namespace {

constexpr int32_t kInt32Max = std::numeric_limits<int32_t>::max();
constexpr int32_t kInt32Min = std::numeric_limits<int32_t>::min();

}  // namespace

int32_t SaturatingAdd(int32_t a, int32_t b) {
  // Each bound is computed on the side where it cannot overflow: kInt32Max - a stays in range for
  // a >= 0, and kInt32Min - a does for a < 0. Example: a = 2147483000, b = 1000 exceeds 647 and
  // gives kInt32Max.
  if (a >= 0 ? b > kInt32Max - a : b < kInt32Min - a) {
    return b > 0 ? kInt32Max : kInt32Min;
  }
  return a + b;
}

int32_t SaturatingSubtract(int32_t a, int32_t b) {
  if (b >= 0) {
    return a > b + kInt32Min ? a - b : kInt32Min;
  }
  // -b - 1 cannot overflow for a negative b; the last 1 is added separately.
  return SaturatingAdd(SaturatingAdd(a, -b - 1), 1);
}

float RoundHalfAwayFromZero(float x) {
  return x > 0.0f ? std::floor(x + 0.5f) : std::ceil(x - 0.5f);
}

int32_t FloatToInt32(double value) {
  if (std::isnan(value)) {
    return 0;
  }
  if (value >= 2147483647.0) {
    return kInt32Max;
  }
  if (value <= -2147483648.0) {
    return kInt32Min;
  }
  return static_cast<int32_t>(value);
}

uint32_t FloatToUInt32(double value) {
  // Negative values and -0.0 land here and give 0.
  if (std::isnan(value) || value <= 0.0) {
    return 0;
  }
  if (value >= 4294967295.0) {
    return std::numeric_limits<uint32_t>::max();
  }
  return static_cast<uint32_t>(value);
}
