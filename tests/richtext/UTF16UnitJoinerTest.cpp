// UTF16UnitJoinerTest.cpp - typed UTF-16 units become whole code points.
#include "richtext/UTF16UnitJoiner.h"

#include "foundation/CXStringEdit.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Each row's units are fed to one joiner in order, and codePoints lists only the values for which
// Add returned true.
struct JoinCase {
  const char* name;
  std::vector<uint16_t> units;
  std::vector<uint32_t> codePoints;
};

// The pair case traces as 0x10000 + ((0xD83D - 0xD800) << 10) + (0xDE00 - 0xDC00) = 0x10000 +
// 0xF400 + 0x200 = 0x1F600.
const JoinCase kJoinCases[] = {
    {"PairGivesOneCodePoint", {0xD83D, 0xDE00}, {0x1F600}},
    {"LowestAndHighestPairs", {0xD800, 0xDC00, 0xDBFF, 0xDFFF}, {0x10000, 0x10FFFF}},
    {"LoneHighHalfAtTheEndGivesNothing", {'a', 0xD83D}, {'a'}},
    {"LoneLowHalfIsDropped", {0xDE00, 'b'}, {'b'}},
    {"HighHalfBeforeOrdinaryCharacterIsDropped", {0xD83D, 'c'}, {'c'}},
    {"SecondHighHalfReplacesTheFirst", {0xD83D, 0xD83D, 0xDE00}, {0x1F600}},
    {"BasicPlaneCharacters", {'x', 0xE9, 0xFFFD}, {'x', 0xE9, 0xFFFD}},
};

TEST(UTF16UnitJoiner, JoinsSurrogatePairsAndDropsLoneHalves) {
  for (const JoinCase& row : kJoinCases) {
    SCOPED_TRACE(row.name);
    // A new joiner per row keeps a pending high half from leaking into the next row.
    UTF16UnitJoiner joiner;
    std::vector<uint32_t> codePoints;
    for (const uint16_t unit : row.units) {
      uint32_t codePoint = 0xFFFFFFFF;
      if (joiner.Add(unit, codePoint)) {
        codePoints.push_back(codePoint);
      }
    }
    EXPECT_EQ(codePoints, row.codePoints);
  }
}

TEST(UTF16UnitJoiner, JoinedPairIsFourUTF8Bytes) {
  UTF16UnitJoiner joiner;
  uint32_t codePoint = 0;
  // A high half alone yields nothing and stays pending until its low half arrives.
  ASSERT_FALSE(joiner.Add(0xD83D, codePoint));
  EXPECT_TRUE(joiner.HasPendingHighHalf());
  ASSERT_TRUE(joiner.Add(0xDE00, codePoint));
  CXStringEdit bytes;
  // 0x1F600 lies above 0xFFFF, so its UTF-8 form needs four bytes.
  ASSERT_TRUE(bytes.AppendCodePoint(codePoint));
  EXPECT_EQ(bytes.GetLength(), 4);
  EXPECT_EQ(bytes.AsArgument().AsStringView(), "\xF0\x9F\x98\x80");
}

}  // namespace
