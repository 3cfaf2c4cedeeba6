/*
 * Tests the integer and float helpers at their edges. Saturating add and subtract clamp to the
 * int32 limits, wrapping add and subtract roll over, rounding sends halves away from zero, and
 * float-to-integer conversion truncates and then clamps to each type's range. Each table-driven
 * test names its rows with SCOPED_TRACE so that a failure reports its case.
 */
#include "graphics/GeometryMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// The two int32 limits, where saturation and wrapping differ.
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

// One two-operand case; name is passed to SCOPED_TRACE to label failures.
struct IntCase {
  const char* name;
  int32_t a;
  int32_t b;
  int32_t expected;
};

// Any exact sum stays unclamped: kMax + kMin is exactly -1. Only sums past a limit stop there, as
// with kMin + kMin.
TEST(GeometryMath, SaturatingAddClampsAtBothLimits) {
  const IntCase cases[] = {
      {"OverflowStopsAtMax", kMax, 1, kMax},
      {"UnderflowStopsAtMin", kMin, -1, kMin},
      {"OrdinarySum", -5, 3, -2},
      {"ExactlyMax", kMax - 1, 1, kMax},
      {"ExactlyMin", kMin + 1, -1, kMin},
      {"BothLimits", kMax, kMin, -1},
      {"HugeNegatives", kMin, kMin, kMin},
  };
  for (const IntCase& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(SaturatingAdd(row.a, row.b), row.expected);
  }
}

// 0 - kMin would be 2^31, one past kMax, so it clamps. kMin - kMin is exactly 0 and must not
// clamp.
TEST(GeometryMath, SaturatingSubtractClampsAtBothLimits) {
  const IntCase cases[] = {
      {"NegatingMinStopsAtMax", 0, kMin, kMax}, {"BelowMinStopsAtMin", kMin, 1, kMin},
      {"OrdinaryDifference", 3, 5, -2},         {"MinusMinusOne", -1, kMin, kMax},
      {"MaxMinusNegative", kMax, -1, kMax},     {"ExactlyMin", kMin + 1, 1, kMin},
      {"MinMinusMin", kMin, kMin, 0},
  };
  for (const IntCase& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(SaturatingSubtract(row.a, row.b), row.expected);
  }
}

// Unlike the saturating pair, one past kMax becomes kMin and one below kMin becomes kMax.
TEST(GeometryMath, WrappingArithmeticIsTwosComplement) {
  EXPECT_EQ(WrappingAdd(kMax, 1), kMin);
  EXPECT_EQ(WrappingSubtract(kMin, 1), kMax);
  EXPECT_EQ(WrappingAdd(-5, 3), -2);
}

// Halves move away from zero in both signs, so -0.5 gives -1, not 0. Values just under a half,
// such as 0.4999, round down.
TEST(GeometryMath, RoundHalfAwayFromZero) {
  const struct {
    float value;
    float expected;
  } cases[] = {{2.5f, 3.0f}, {-2.5f, -3.0f}, {0.4999f, 0.0f}, {-0.5f, -1.0f},
               {0.0f, 0.0f}, {1.49f, 1.0f},  {-1.51f, -2.0f}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.value);
    EXPECT_EQ(RoundHalfAwayFromZero(row.value), row.expected);
  }
}

// NaN gives 0 for both types. Fractions truncate toward zero, so -2.9 gives -2, and any negative
// gives 0 when unsigned. 2147483648.0 is past int32 but fits uint32, so only the signed result
// clamps.
TEST(GeometryMath, FloatToIntegerTruncatesAndSaturates) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  const struct {
    const char* name;
    double value;
    int32_t signedResult;
    uint32_t unsignedResult;
  } cases[] = {
      {"NaN", nan, 0, 0u},
      {"PlusInfinity", infinity, kMax, 0xFFFFFFFFu},
      {"MinusInfinity", -infinity, kMin, 0u},
      {"TruncatesUp", 2.9, 2, 2u},
      {"TruncatesTowardZero", -2.9, -2, 0u},
      {"JustAboveInt32", 2147483648.0, kMax, 2147483648u},
      {"JustBelowInt32", -2147483649.0, kMin, 0u},
      {"AboveUInt32", 5e9, kMax, 0xFFFFFFFFu},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(FloatToInt32(row.value), row.signedResult);
    EXPECT_EQ(FloatToUInt32(row.value), row.unsignedResult);
  }
}

}  // namespace
