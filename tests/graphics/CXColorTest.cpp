/*
 * Checks how CXColor converts and compares colours, using tables of named cases that SCOPED_TRACE
 * attaches to any failure. Packing clamps each channel, scales it by 255 and truncates, with red
 * in the lowest byte and alpha in the highest. Unpacking divides each byte by 255. Equality and
 * ordering follow IEEE rules for NaN, and HSV uses hue in degrees with saturation and value in
 * percent.
 */
#include "graphics/CXColor.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>

namespace {

// Quiet NaN used to check that packing turns it into zero, that comparisons treat it as unordered,
// and that FromHSV reads a NaN hue as the first sector.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// EXPECT_FLOAT_EQ allows a few units in the last place, so HSV and multiply results need not be
// bit-exact.
void ExpectColor(const CXColor& actual, const CXColor& expected) {
  EXPECT_FLOAT_EQ(actual.m_r, expected.m_r);
  EXPECT_FLOAT_EQ(actual.m_g, expected.m_g);
  EXPECT_FLOAT_EQ(actual.m_b, expected.m_b);
  EXPECT_FLOAT_EQ(actual.m_a, expected.m_a);
}

// 1.2 clamps to 255 and -0.1 to 0. 0.5 gives 127.5, which truncates to 0x7F, and 0.999 gives
// 254.745, which truncates to 0xFE. ToCOLORREF keeps the same low three bytes but clears alpha in
// the top byte.
TEST(CXColor, ToPackedClampsAndTruncates) {
  const struct {
    const char* name;
    CXColor color;
    uint32_t packed;
    uint32_t colorRef;
  } cases[] = {
      {"ClampsAndTruncatesHalf", CXColor(1.2f, -0.1f, 0.5f, 1.0f), 0xFF7F00FFu, 0x007F00FFu},
      {"NaNChannelsGiveZero", CXColor(kNaN, 1.0f, kNaN, kNaN), 0x0000FF00u, 0x0000FF00u},
      {"AlphaIgnoredByColorRef", CXColor(0.0f, 0.0f, 1.0f, 0.5f), 0x7FFF0000u, 0x00FF0000u},
      {"Infinities",
       CXColor(std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
               0.999f, 0.0f),
       0x00FE00FFu, 0x00FE00FFu},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(CXColor::ToPacked(row.color), row.packed);
    EXPECT_EQ(CXColor::ToCOLORREF(row.color), row.colorRef);
  }
}

// 0x80 unpacks to 128/255 = 0.50196081, and zero bytes must become +0.0, not -0.0, which bit_cast
// checks. The loop gives each channel a different byte and requires packing to return every byte
// unchanged, so byte / 255 * 255 never truncates one step down.
TEST(CXColor, FromPackedIsBitExactAndRoundTrips) {
  const CXColor color = CXColor::FromPacked(0x80FF0000u);
  EXPECT_EQ(std::bit_cast<uint32_t>(color.m_r), 0u);
  EXPECT_EQ(std::bit_cast<uint32_t>(color.m_g), 0u);
  EXPECT_EQ(color.m_b, 1.0f);
  EXPECT_EQ(color.m_a, 0.50196081f);
  for (uint32_t byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    const uint32_t packed = byte | (255 - byte) << 8 | byte << 16 | (byte ^ 0x5A) << 24;
    EXPECT_EQ(CXColor::ToPacked(CXColor::FromPacked(packed)), packed);
  }
}

// A NaN channel makes a colour unequal even to itself. Less compares red, green, blue, then alpha,
// and moves on whenever neither side is less. In NaNMovesOn the NaN red decides nothing, so green
// 0.1 < 0.2 decides.
TEST(CXColor, ComparisonsTreatNaNAsUnordered) {
  const CXColor a(0.1f, 0.2f, 0.3f, 0.4f);
  EXPECT_TRUE(CXColor::Equals(a, a));
  EXPECT_FALSE(CXColor::NotEquals(a, a));
  const CXColor withNaN(0.1f, kNaN, 0.3f, 0.4f);
  EXPECT_FALSE(CXColor::Equals(withNaN, withNaN));
  EXPECT_TRUE(CXColor::NotEquals(withNaN, withNaN));

  const struct {
    const char* name;
    CXColor left;
    CXColor right;
    bool less;
  } cases[] = {
      {"RedDecides", CXColor(0.1f, 0.9f, 0.9f, 0.9f), CXColor(0.2f, 0.0f, 0.0f, 0.0f), true},
      {"GreaterRed", CXColor(0.3f, 0.0f, 0.0f, 0.0f), CXColor(0.2f, 0.9f, 0.9f, 0.9f), false},
      {"AlphaLast", CXColor(0.1f, 0.2f, 0.3f, 0.4f), CXColor(0.1f, 0.2f, 0.3f, 0.5f), true},
      {"EqualIsNotLess", a, a, false},
      {"NaNMovesOn", CXColor(kNaN, 0.1f, 0.0f, 0.0f), CXColor(0.5f, 0.2f, 0.0f, 0.0f), true},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(CXColor::Less(row.left, row.right), row.less);
  }
  // Per channel with no clamping: 2.0 * 2.0 stays 4.0.
  ExpectColor(CXColor::Multiply(CXColor(0.5f, 1.0f, 2.0f, 0.0f), CXColor(0.5f, 0.25f, 2.0f, 1.0f)),
              CXColor(0.25f, 0.25f, 4.0f, 0.0f));
}

// Alpha passes through unchanged. 360 degrees acts like 0, a negative hue also gives red, and 30
// degrees gives green 0.5. Value 150 gives 1.5 because nothing clamps it.
TEST(CXColor, FromHSV) {
  const struct {
    const char* name;
    float hue, saturation, value;
    CXColor expected;
  } cases[] = {
      {"Red", 0.0f, 100.0f, 100.0f, CXColor(1.0f, 0.0f, 0.0f, 0.7f)},
      {"Grey", 120.0f, 0.0f, 50.0f, CXColor(0.5f, 0.5f, 0.5f, 0.7f)},
      {"FullTurnIsZero", 360.0f, 100.0f, 100.0f, CXColor(1.0f, 0.0f, 0.0f, 0.7f)},
      {"NegativeHueIsZero", -30.0f, 100.0f, 100.0f, CXColor(1.0f, 0.0f, 0.0f, 0.7f)},
      {"Green", 120.0f, 100.0f, 100.0f, CXColor(0.0f, 1.0f, 0.0f, 0.7f)},
      {"Blue", 240.0f, 100.0f, 100.0f, CXColor(0.0f, 0.0f, 1.0f, 0.7f)},
      {"Yellowish", 30.0f, 100.0f, 100.0f, CXColor(1.0f, 0.5f, 0.0f, 0.7f)},
      {"Magentaish", 330.0f, 100.0f, 100.0f, CXColor(1.0f, 0.0f, 0.5f, 0.7f)},
      {"ValueNotClamped", 0.0f, 0.0f, 150.0f, CXColor(1.5f, 1.5f, 1.5f, 0.7f)},
      {"NaNHueIsFirstSector", kNaN, 100.0f, 100.0f, CXColor(1.0f, 0.0f, 0.0f, 0.7f)},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    ExpectColor(CXColor::FromHSV(row.hue, row.saturation, row.value, 0.7f), row.expected);
  }
}

TEST(CXColor, ToHSV) {
  const struct {
    const char* name;
    CXColor color;
    float hue, saturation, value;
  } cases[] = {
      {"White", CXColor(1.0f, 1.0f, 1.0f, 0.3f), 0.0f, 0.0f, 100.0f},
      {"Blue", CXColor(0.0f, 0.0f, 1.0f, 0.3f), 240.0f, 100.0f, 100.0f},
      {"Red", CXColor(1.0f, 0.0f, 0.0f, 0.3f), 0.0f, 100.0f, 100.0f},
      {"Green", CXColor(0.0f, 1.0f, 0.0f, 0.3f), 120.0f, 100.0f, 100.0f},
      {"RedToMagenta", CXColor(1.0f, 0.0f, 0.5f, 0.3f), 330.0f, 100.0f, 100.0f},
      {"Black", CXColor(0.0f, 0.0f, 0.0f, 0.3f), 0.0f, 0.0f, 0.0f},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // Every output starts at -1, so any value ToHSV fails to write, alpha included, makes the
    // checks fail.
    float hue = -1.0f;
    float saturation = -1.0f;
    float value = -1.0f;
    float alpha = -1.0f;
    CXColor::ToHSV(row.color, hue, saturation, value, alpha);
    EXPECT_FLOAT_EQ(hue, row.hue);
    EXPECT_FLOAT_EQ(saturation, row.saturation);
    EXPECT_FLOAT_EQ(value, row.value);
    EXPECT_FLOAT_EQ(alpha, 0.3f);
  }
}

}  // namespace
