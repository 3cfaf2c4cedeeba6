// CXNumericTest.cpp - half floats, powers of two and the fast vector length.
#include "foundation/CXNumeric.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

TEST(CXNumeric, FloatToHalfCutsAndClamps) {
  const struct {
    const char* name;
    float value;
    uint16_t half;
  } cases[] = {
      {"One", 1.0f, 0x3C00},
      {"MinusTwo", -2.0f, 0xC000},
      {"LargestHalf", 65504.0f, 0x7BFF},
      {"BelowOverflow", 65535.0f, 0x7BFF},
      {"Overflow", 65536.0f, 0x7BFF},
      {"Infinity", std::numeric_limits<float>::infinity(), 0x7BFF},
      {"MinusInfinity", -std::numeric_limits<float>::infinity(), 0xFBFF},
      {"NotANumber", std::numeric_limits<float>::quiet_NaN(), 0x7BFF},
      {"TooSmall", 0.00001f, 0x0000},
      {"MinusTooSmall", -0.00001f, 0x8000},
      {"SmallestNormal", 6.103515625e-05f, 0x0400},  // 2^-14.
      {"PiTruncated", 3.14159f, 0x4248},
      {"Zero", 0.0f, 0x0000},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(FloatToHalf(row.value), row.half);
  }
}

// Exponent 31 is read as an ordinary exponent, so 0x7C00 is 2^16 and 0x7FFF is 2^16 x (1 +
// 1023/1024) = 131008. Exponent 0 reads as signed zero.
TEST(CXNumeric, HalfToFloatReadsNormalNumbersOnly) {
  const struct {
    const char* name;
    uint16_t half;
    float value;
  } cases[] = {
      {"One", 0x3C00, 1.0f},
      {"PiTruncated", 0x4248, 3.140625f},
      {"LargestHalf", 0x7BFF, 65504.0f},
      {"InfinityBitsAreFinite", 0x7C00, 65536.0f},
      {"LargestExponent31", 0x7FFF, 131008.0f},
      {"SubnormalIsZero", 0x0001, 0.0f},
      {"SmallestNormal", 0x0400, 6.103515625e-05f},
      {"MinusTwo", 0xC000, -2.0f},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(HalfToFloat(row.half), row.value);
  }
  // EXPECT_EQ cannot tell -0 from 0, so signbit checks the sign separately.
  const float minusZero = HalfToFloat(0x8000);
  EXPECT_EQ(minusZero, 0.0f);
  EXPECT_TRUE(std::signbit(minusZero));
}

TEST(CXNumeric, PacksFourValuesInOrder) {
  // The outputs are prefilled with values no input produces, so a slot left unwritten shows up.
  uint16_t halves[4] = {1, 1, 1, 1};
  PackHalf4(halves, 1.0f, -2.0f, 0.0f, 65536.0f);
  EXPECT_EQ(halves[0], 0x3C00);
  EXPECT_EQ(halves[1], 0xC000);
  EXPECT_EQ(halves[2], 0x0000);
  EXPECT_EQ(halves[3], 0x7BFF);
  float values[4] = {9.0f, 9.0f, 9.0f, 9.0f};
  UnpackHalf4(values, 0x4248, 0x3C00, 0x0001, 0xC000);
  EXPECT_EQ(values[0], 3.140625f);
  EXPECT_EQ(values[1], 1.0f);
  EXPECT_EQ(values[2], 0.0f);
  EXPECT_EQ(values[3], -2.0f);
}

// Zero maps to zero. Above 2^63 no 64-bit power of two exists, and the result wraps to 0.
TEST(CXNumeric, NextPowerOfTwoWrapsAbove2To63) {
  const struct {
    uint64_t value;
    uint64_t power;
  } cases[] = {
      {0, 0},
      {1, 1},
      {2, 2},
      {3, 4},
      {1024, 1024},
      {1025, 2048},
      {uint64_t{1} << 63, uint64_t{1} << 63},
      {(uint64_t{1} << 63) + 1, 0},
      {std::numeric_limits<uint64_t>::max(), 0},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.value);
    EXPECT_EQ(NextPowerOfTwo(row.value), row.power);
  }
}

// The expected values work out as floored fixed-point sums over 2^15. For example, 1000 and 100
// give 1000 + floor(100 x 6310 / 2^15) = 1019. Likewise 1000 and 1000 give floor(1000 x 27926 /
// 2^15) + floor(1000 x 18414 / 2^15) = 852 + 561 = 1413.
TEST(CXNumeric, ApproximateMagnitudeUsesFixedPointCoefficients) {
  const struct {
    int64_t a;
    int64_t b;
    uint64_t magnitude;
  } cases[] = {
      {1000, 0, 1000},
      {1000, 100, 1019},
      {1000, 1000, 1413},
      {-300, 400, 508},
      {30000, 40000, 50947},
      {3, 4, 4},
      {0, 0, 0},
      {0, -7, 7},
      // The most negative int counts as 2^31.
      {std::numeric_limits<int32_t>::min(), 0, 2147483648u},
      // Pointer movements around the drag thresholds of 8 and 9 pixels.
      {8, 0, 8},
      {9, 0, 9},
      {6, 6, 8},
      {7, 7, 8},
      {8, 8, 10},
      {-8, 8, 10},
      {-3, 8, 7},
      {100, 1, 100},
      {100, 10, 101},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(testing::Message() << row.a << ", " << row.b);
    EXPECT_EQ(ApproximateMagnitude(row.a, row.b), row.magnitude);
    // Each row is also run with the arguments swapped, so the result must not depend on their
    // order.
    EXPECT_EQ(ApproximateMagnitude(row.b, row.a), row.magnitude);
  }
}

TEST(CXNumeric, SaturateToInt32HoldsToTheRange) {
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
  const struct {
    int64_t value;
    int32_t saturated;
  } cases[] = {
      {0, 0},
      {-1, -1},
      {kMax, INT32_MAX},
      {kMax + 1, INT32_MAX},
      {kMin, INT32_MIN},
      {kMin - 1, INT32_MIN},
      {std::numeric_limits<int64_t>::max(), INT32_MAX},
      {std::numeric_limits<int64_t>::min(), INT32_MIN},
      {int64_t{1} << 32, INT32_MAX},  // Would be 0 if merely truncated.
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(testing::Message() << row.value);
    EXPECT_EQ(SaturateToInt32(row.value), row.saturated);
  }
  // The static_assert shows SaturateToInt32 can be evaluated at compile time.
  static_assert(SaturateToInt32(int64_t{-5000000000}) == INT32_MIN);
}

// The movement between two 32-bit points needs 33 bits, and the fixed-point products of a
// 64-bit length need more than 64: none of them may wrap.
TEST(CXNumeric, ApproximateMagnitudeNeverOverflows) {
  // The magnitude of kMin64 is 2^63, which no int64_t can hold, so every expected value is
  // unsigned. BothSmallest reaches 46340 x 2^48, about 1.3e19, which is still below 2^64.
  constexpr int64_t kMin64 = std::numeric_limits<int64_t>::min();
  constexpr int64_t kMax64 = std::numeric_limits<int64_t>::max();
  const struct {
    const char* name;
    int64_t a;
    int64_t b;
    uint64_t magnitude;
  } cases[] = {
      // 2^32 - 1 across: its fixed-point products pass 32 bits.
      {"FullIntSpan", 4294967295, 0, 4294967295u},
      // 0.8522 (2^32 - 1) + 0.5620 (2^32 - 1), each product floored.
      {"FullIntSpanBothWays", 4294967295, -4294967295, 6073876478u},
      {"LargestInt64", kMax64, 0, 9223372036854775807u},
      {"SmallestInt64", kMin64, 0, 9223372036854775808u},
      // 2^63 + floor(2^48 x 6310 / 2^15) = 2^63 + 2^33 x 6310.
      {"SmallestWithAShortSide", kMin64, int64_t{1} << 48, 9223426239342051328u},
      // 0.8522 x 2^63 + 0.5620 x 2^63: above 2^63, below 2^64.
      {"BothSmallest", kMin64, kMin64, (uint64_t{27926} + 18414) << 48},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ApproximateMagnitude(row.a, row.b), row.magnitude);
    EXPECT_EQ(ApproximateMagnitude(row.b, row.a), row.magnitude);
  }
}

}  // namespace
