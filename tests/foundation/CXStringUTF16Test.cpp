// CXStringUTF16Test.cpp - UTF-16 text at the Windows boundary: storage, conversions, alignment.
#include "foundation/CXStringUTF16.h"

#include "foundation/CXUnicode.h"

#include "foundation/support/TestText.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Tests for CXStringUTF16, which keeps UTF-16 units as bytes in a CXString: n units take 2n + 1
// bytes, ending with an extra zero byte, and the units are always followed by a zero unit. Units
// reads text through its uint16_t pointer conversion, and FromUnits builds text from raw units.
// The tests cover conversions from UTF-8 (bad input becomes '?'), back to UTF-8 (broken surrogates
// collapse), the aligned copy for short inline text, appending code points and wide text, and a
// round trip through Windows calls.
std::vector<uint16_t> Units(const CXStringUTF16& text) {
  const uint16_t* units = text;
  return std::vector<uint16_t>(units, units + text.GetUnitCount());
}

CXStringUTF16 FromUnits(const std::vector<uint16_t>& units) {
  CXStringUTF16 text;
  text.Assign(units.data(), static_cast<int64_t>(units.size()));
  return text;
}

TEST(CXStringUTF16, ConvertsUTF8WithReplacements) {
  const struct {
    const char* name;
    std::string utf8;
    std::vector<uint16_t> units;
  } cases[] = {
      {"Empty", "", {}},
      {"Ascii", "C:\\x", {'C', ':', '\\', 'x'}},
      {"TwoAndThreeBytes", "\xC3\xA9\xE2\x82\xAC", {0xE9, 0x20AC}},
      {"Pair", "\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},
      {"BadBytes", "a\xFF\xC3", {'a', '?', '?'}},
      {"EncodedSurrogate", "\xED\xB0\x80", {'?', '?', '?'}},
      {"EmbeddedZero", std::string("a\0b", 3), {'a', 0, 'b'}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // Each bad byte becomes one '?'. The encoded surrogate ED B0 80 gives three of them, and an
    // embedded zero is kept as a unit.
    const CXStringUTF16 text =
        CXStringUTF16::FromUTF8Bytes(row.utf8.data(), static_cast<int64_t>(row.utf8.size()));
    EXPECT_EQ(Units(text), row.units);
    // n units take 2n + 1 bytes; the last is the extra zero byte.
    const int64_t bytes = row.units.empty() ? 0 : 2 * static_cast<int64_t>(row.units.size()) + 1;
    EXPECT_EQ(text.GetBytes().GetLength(), bytes);
    // The unit after the last one is always zero, even for empty text.
    EXPECT_EQ(static_cast<const uint16_t*>(text)[row.units.size()], 0);
    // Building from a CXStringArgument gives the same units as FromUTF8Bytes.
    EXPECT_EQ(Units(CXStringUTF16(
                  CXStringArgument(row.utf8.data(), static_cast<int64_t>(row.utf8.size())))),
              row.units);
  }
  // Null input gives empty text, whatever length is passed.
  EXPECT_EQ(CXStringUTF16::FromUTF8(nullptr).GetUnitCount(), 0);
  EXPECT_EQ(CXStringUTF16::FromUTF8Bytes(nullptr, 5).GetUnitCount(), 0);
  EXPECT_EQ(Units(CXStringUTF16::FromUTF8("\xC3\xA9t\xC3\xA9")),
            (std::vector<uint16_t>{0xE9, 't', 0xE9}));
}

TEST(CXStringUTF16, ToUTF8ReplacesBrokenSurrogatesOncePerRun) {
  const struct {
    const char* name;
    std::vector<uint16_t> units;
    std::string utf8;
  } cases[] = {
      {"Plain", {'a', 0xE9, 0x20AC}, "a\xC3\xA9\xE2\x82\xAC"},
      {"Pair", {0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
      // The first high surrogate takes the second unit's low ten bits.
      {"HighHighLow", {0xD800, 0xD800, 0xDC00}, "\xF0\x90\x80\x80?"},
      {"RunOfLows", {0xDC00, 0xDC01, 0xDC02}, "?"},
      {"LowsAroundLetter", {0xDC00, 'A', 0xDC00}, "?A?"},
      {"HighAtEnd", {'x', 0xD800}, "x?"},
      {"LowThenHighAtEnd", {0xDC00, 0xD800}, "?"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // A run of lone low surrogates becomes a single '?'. A high surrogate that no low surrogate
    // follows also becomes '?', and it joins a run of lows just before it.
    EXPECT_EQ(Text(FromUnits(row.units).ToUTF8()), row.utf8);
  }
  EXPECT_TRUE(CXStringUTF16().ToUTF8().IsEmpty());
}

TEST(CXStringUTF16, ShortTextIsInlineAndReadThroughScratch) {
  // One unit takes three bytes, which fits inline.
  const CXStringUTF16 one = FromUnits({'A'});
  EXPECT_EQ(one.GetBytes().GetLength(), 3);
  EXPECT_EQ(one.GetBytes().GetBlock(), nullptr);
  const uint16_t* units = one;
  // Inline bytes start at an odd address: the aligned copy is returned.
  EXPECT_NE(reinterpret_cast<const void*>(units), one.GetBytes().GetData());
  EXPECT_EQ(reinterpret_cast<uintptr_t>(units) % 2, 0u);
  EXPECT_EQ(units[0], 'A');
  EXPECT_EQ(units[1], 0);

  // Two units take five bytes, which still fits in the six-byte inline space.
  const CXStringUTF16 two = FromUnits({'A', 'B'});
  EXPECT_EQ(two.GetBytes().GetLength(), 5);
  EXPECT_EQ(two.GetBytes().GetBlock(), nullptr);
  EXPECT_EQ(Units(two), (std::vector<uint16_t>{'A', 'B'}));
  EXPECT_EQ(static_cast<const uint16_t*>(two)[2], 0);

  // Three units take seven bytes, which need a block. Block data is aligned, so the conversion
  // returns it directly.
  const CXStringUTF16 three = FromUnits({'A', 'B', 'C'});
  EXPECT_EQ(three.GetBytes().GetLength(), 7);
  ASSERT_NE(three.GetBytes().GetBlock(), nullptr);
  EXPECT_EQ(reinterpret_cast<const void*>(static_cast<const uint16_t*>(three)),
            three.GetBytes().GetData());
  EXPECT_EQ(static_cast<const uint16_t*>(three)[3], 0);

  const CXStringUTF16 empty;
  // Empty text still gives a pointer to a zero unit.
  EXPECT_EQ(static_cast<const uint16_t*>(empty)[0], 0);
}

TEST(CXStringUTF16, AppendsCodePointsAndWideText) {
  CXStringUTF16 text;
  // A code point above 0xFFFF is stored as a surrogate pair, so three units take 2 * 3 + 1 = 7
  // bytes.
  text.AppendCodePoint('a');
  text.AppendCodePoint(0x1F600);
  text.AppendCodePoint(0xD800);    // A surrogate value appends nothing.
  text.AppendCodePoint(0x110000);  // Nor does a value beyond Unicode.
  EXPECT_EQ(Units(text), (std::vector<uint16_t>{'a', 0xD83D, 0xDE00}));
  EXPECT_EQ(text.GetBytes().GetLength(), 7);

  const uint16_t wide[] = {'b', 0xD83D, 0xDE01, 0xDC00, 'c', 0};
  EXPECT_EQ(text.AppendWideText(wide), 0xDC00);  // Stops at the lone low surrogate.
  // Everything before the stop is appended, including the whole pair.
  EXPECT_EQ(Units(text), (std::vector<uint16_t>{'a', 0xD83D, 0xDE00, 'b', 0xD83D, 0xDE01}));

  // A high surrogate right before the terminator: nothing past the terminator is read.
  const uint16_t halfPair[] = {'d', 0xD83D, 0, 0xDE00, 0};
  CXStringUTF16 other;
  // The return value is 0 when the terminator is reached. The unpaired high surrogate before it is
  // dropped.
  EXPECT_EQ(other.AppendWideText(halfPair), 0);
  EXPECT_EQ(Units(other), (std::vector<uint16_t>{'d'}));

  EXPECT_EQ(Units(CXStringUTF16::FromWideText(L"w\u00E9")), (std::vector<uint16_t>{'w', 0xE9}));
  EXPECT_EQ(CXStringUTF16::FromWideText(static_cast<const wchar_t*>(nullptr)).GetUnitCount(), 0);
  EXPECT_EQ(WideTextLength(L"four"), 4);
  EXPECT_EQ(WideTextLength(static_cast<const uint16_t*>(nullptr)), 0);
}

TEST(CXStringUTF16, RoundTripsThroughWindows) {
  // The text holds eight units in the Basic Multilingual Plane plus one surrogate pair, which
  // makes ten units.
  const std::string utf8 = "Gr\xC3\xBC\xC3\x9F\x65 \xE2\x82\xAC \xF0\x9F\x98\x80";
  const CXStringUTF16 wide{std::string_view(utf8)};
  EXPECT_EQ(::lstrlenW(wide.c_str()), 10);
  // The text the system hands back converts to the same UTF-8.
  wchar_t copied[32] = {};
  ::lstrcpynW(copied, wide.c_str(), 32);
  // The copy that Windows produced converts back to the same UTF-8 bytes.
  EXPECT_EQ(Text(CXStringUTF16::FromWideText(copied).ToUTF8()), utf8);
}

}  // namespace
