// DNDataTest.cpp - equality, typed reads with defaults, and the struct makers of DNData.
#include "datanodes/DNData.h"

#include "DataNodesTestSupport.h"
#include "datanodes/DNBox2i.h"
#include "datanodes/DNColor.h"
#include "datanodes/DNTranslator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Each row changes one thing against "abc" of kind 5 (the kind, one byte, or the length), and
// every such change breaks equality.
TEST(DNData, EqualityNeedsSameKindAndBytes) {
  EXPECT_TRUE(BytesData("abc", 5).Equals(BytesData("abc", 5)));
  EXPECT_FALSE(BytesData("abc", 5).Equals(BytesData("abc", 4)));
  EXPECT_FALSE(BytesData("abc", 5).Equals(BytesData("abd", 5)));
  EXPECT_FALSE(BytesData("abc", 5).Equals(BytesData("ab", 5)));
  // Zero bytes count: a zero int is no empty payload.
  EXPECT_FALSE(DNData::FromInt(0).Equals(DNData(CXString(), kDNKindInt)));
  // Clear must bring the data back to the default-constructed state, which compares equal to
  // DNData().
  DNData cleared = DNData::FromInt(3);
  cleared.Clear();
  EXPECT_TRUE(cleared.Equals(DNData()));
}

// The kind says how the bytes read: 01 00 00 00 is the int 1 but a denormal float.
TEST(DNData, KindDecidesHowBytesRead) {
  // Called first in tests that read one kind as another; the maker test below converts nothing and
  // does without it.
  InitialiseDNTranslators();
  const std::string bytes("\x01\x00\x00\x00", 4);
  // Read as a little-endian int, the four bytes give 1.
  EXPECT_EQ(BytesData(bytes, kDNKindInt).GetInt(-1), 1);
  // As a float, the bit pattern 0x00000001 is the smallest positive denormal, about 1.4e-45, hence
  // the bounds above zero and below 1e-44.
  const float denormal = BytesData(bytes, kDNKindFloat).GetFloat(-1.0f);
  EXPECT_NE(denormal, 1.0f);
  EXPECT_GT(denormal, 0.0f);
  EXPECT_LT(denormal, 1e-44f);
}

// Each row reads with -1 as default, so -1 marks a failed conversion: a whole float converts,
// while a fraction string, a bool, a two-byte int and empty data do not.
TEST(DNData, TypedReadsConvertOrGiveTheDefault) {
  InitialiseDNTranslators();
  const struct {
    const char* name;
    DNData data;
    int32_t expected;
  } kIntCases[] = {
      {"StringFortyTwo", Text("42"), 42},
      {"StringFraction", Text("42.5"), -1},
      {"WholeFloat", DNData::FromFloat(42.0f), 42},
      {"Bool", DNData::FromBool(true), -1},
      {"IntOfWrongSize", BytesData("ab", kDNKindInt), -1},
      {"Empty", DNData(), -1},
  };
  for (const auto& row : kIntCases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.data.GetInt(-1), row.expected);
  }

  // Presets of the opposite value prove that the default comes back.
  EXPECT_TRUE(DNData::FromInt(1).GetBool(false));
  // Int 0 reads false and 1 reads true, while 2 gives back whichever default is passed, so 2 is
  // taken as neither.
  EXPECT_FALSE(DNData::FromInt(0).GetBool(true));
  EXPECT_TRUE(DNData::FromInt(2).GetBool(true));
  EXPECT_FALSE(DNData::FromInt(2).GetBool(false));
  // Text "True" converts, while "yes" falls back to the default.
  EXPECT_FALSE(Text("yes").GetBool(false));
  EXPECT_TRUE(Text("True").GetBool(false));
  // Under the bool kind a byte of 7 still reads true, not just a byte of 1.
  EXPECT_TRUE(BytesData("\x07", kDNKindBool).GetBool(false));

  // Bools turn into "True" and "False" whatever the default, and an int array joins its items with
  // a comma and a blank.
  EXPECT_EQ(ToStd(DNData::FromBool(true).GetString("x")), "True");
  EXPECT_EQ(ToStd(DNData::FromBool(false).GetString("x")), "False");
  EXPECT_EQ(ToStd(IntArray({1, 2}).GetString("x")), "1, 2");
  EXPECT_EQ(ToStd(Text("").GetString("x")), "");  // An empty text is a value.
  // Raw bytes have no text form, so the default "x" comes back.
  EXPECT_EQ(ToStd(BytesData("raw", kDNKindRaw).GetString("x")), "x");

  // GetInt64 takes no default and gives 0 when it cannot read; -9000000000 lies outside the 32-bit
  // range, so the text must be parsed into 64 bits.
  EXPECT_EQ(DNData::FromInt(-1).GetInt64(), -1);
  EXPECT_EQ(Text("-9000000000").GetInt64(), -9000000000LL);
  EXPECT_EQ(BytesData("abcdefgh", kDNKindInt).GetInt64(), 0);  // No conversion is tried.
  EXPECT_EQ(DNData().GetInt64(), 0);

  // "0.5" parses and the int 3 converts to 3.0, but "half" is no number, so the -1 default
  // returns.
  EXPECT_EQ(Text("0.5").GetFloat(-1.0f), 0.5f);
  EXPECT_EQ(DNData::FromInt(3).GetFloat(-1.0f), 3.0f);
  EXPECT_EQ(Text("half").GetFloat(-1.0f), -1.0f);
}

TEST(DNData, ReadsBoxesAndColors) {
  InitialiseDNTranslators();
  DNBox2i box;
  box.m_x0 = 9;
  box.m_isEmpty = false;
  // Four zeros read as an empty box, so m_isEmpty turns true and the preset x0 of 9 becomes 0.
  ASSERT_TRUE(IntArray({0, 0, 0, 0}).GetBox2i(box));
  EXPECT_TRUE(box.m_isEmpty);
  EXPECT_EQ(box.m_x0, 0);

  // Text in x0, y0, x1, y1 order also reads as a box.
  ASSERT_TRUE(Text("1, 2, 30, 40").GetBox2i(box));
  EXPECT_FALSE(box.m_isEmpty);
  EXPECT_EQ(box.m_x0, 1);
  EXPECT_EQ(box.m_y0, 2);
  EXPECT_EQ(box.m_x1, 30);
  EXPECT_EQ(box.m_y1, 40);

  // Three ints are too few for a box; the read fails and leaves the earlier box as it was.
  EXPECT_FALSE(IntArray({1, 2, 3}).GetBox2i(box));
  EXPECT_EQ(box.m_x1, 30);  // Untouched.

  DNColor color;
  // Three floats fill r, g and b, and alpha comes out as 1.
  ASSERT_TRUE(FloatArray({1, 0.5f, 0}).GetColor(color));
  EXPECT_EQ(color.m_r, 1.0f);
  EXPECT_EQ(color.m_g, 0.5f);
  EXPECT_EQ(color.m_b, 0.0f);
  EXPECT_EQ(color.m_a, 1.0f);
  color.m_a = 0.25f;
  // Two floats are too few; the read fails and the preset alpha of 0.25 survives.
  EXPECT_FALSE(FloatArray({1, 0.5f}).GetColor(color));
  EXPECT_EQ(color.m_a, 0.25f);

  // A 16-byte read of an 8-byte struct kind fails.
  int32_t destination[4] = {7, 7, 7, 7};
  EXPECT_FALSE(IntArray({1, 2}).GetStruct(destination, kVector2iCode));
  EXPECT_EQ(destination[0], 7);
}

TEST(DNData, MakersWriteThePublishedLayouts) {
  EXPECT_TRUE(DNData::FromBool(true).Equals(BytesData("\x01", 8)));
  EXPECT_TRUE(DNData::FromBool(false).Equals(BytesData(std::string(1, '\0'), 8)));
  // Each expected value spells out the maker's kind number and bytes; the int 0x01020304 is stored
  // low byte first, as 04 03 02 01.
  EXPECT_TRUE(DNData::FromInt(0x01020304).Equals(BytesData("\x04\x03\x02\x01", 2)));
  EXPECT_TRUE(DNData::FromString("key").Equals(BytesData("key", 4)));
  EXPECT_TRUE(DNData::FromCXString(CXString("longer than six")).Equals(Text("longer than six")));

  DNBox2i box;
  box.m_x0 = 1;
  box.m_y0 = 2;
  box.m_x1 = 3;
  box.m_y1 = 4;
  box.m_isEmpty = false;
  DNData data;
  ASSERT_TRUE(data.SetBox2i(box));
  // The box is stored as four packed 32-bit ints, x0, y0, x1, y1, under the box struct code.
  EXPECT_TRUE(data.Equals(PackedData<int32_t>({1, 2, 3, 4}, kBox2iCode)));
  box.m_isEmpty = true;  // Corners of an empty box are not stored.
  ASSERT_TRUE(data.SetBox2i(box));
  EXPECT_TRUE(data.Equals(PackedData<int32_t>({0, 0, 0, 0}, kBox2iCode)));

  DNColor color;
  color.m_r = 0.25f;
  color.m_g = 0.5f;
  color.m_b = 0.75f;
  color.m_a = 1.0f;
  ASSERT_TRUE(data.SetColor(color));
  // A color is stored as four packed floats in r, g, b, a order.
  EXPECT_TRUE(data.Equals(PackedData<float>({0.25f, 0.5f, 0.75f, 1.0f}, kColorCode)));
}

}  // namespace
