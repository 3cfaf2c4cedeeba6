// CXCaseFoldTest.cpp - the generated case-folding table is that of Unicode 8.0.
#include "foundation/CXCaseFold.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>

namespace {

TEST(CXCaseFold, TableHasTheCountsOfUnicode8) {
  std::map<char, int> counts;
  // Tallies entries by status letter; these four statuses must be the only ones, each with its
  // Unicode 8.0 count.
  for (const CXCaseFoldEntry& entry : kCaseFoldTable) {
    ++counts[entry.status];
  }
  EXPECT_EQ(counts['C'], 1217);
  EXPECT_EQ(counts['F'], 104);
  EXPECT_EQ(counts['S'], 28);
  EXPECT_EQ(counts['T'], 2);
  EXPECT_EQ(counts.size(), 4u);
  EXPECT_EQ(kCaseFoldTable[0].codePoint, 0x41u);
  EXPECT_EQ(kCaseFoldTable[kCaseFoldTableSize - 1].codePoint, 0x118BFu);
}

TEST(CXCaseFold, TableIsSortedForBisection) {
  for (int i = 1; i < kCaseFoldTableSize; ++i) {
    SCOPED_TRACE(i);
    // The check is less-or-equal so that equal neighbours pass, since one code point may own more
    // than one entry.
    EXPECT_LE(kCaseFoldTable[i - 1].codePoint, kCaseFoldTable[i].codePoint);
  }
}

TEST(CXCaseFold, FindsTheFullFolding) {
  // For a code point with more than one status, the lookup must land on its full entry; unused
  // mapping slots are 0. A code point without a folding, outside the table's range or newer than
  // Unicode 8.0 gives null.
  const struct {
    const char* name;
    uint32_t codePoint;
    bool found;
    uint32_t mapping[3];
  } cases[] = {
      {"Common", 0x41, true, {0x61, 0, 0}},
      {"FullBeforeTurkic", 0x130, true, {0x69, 0x307, 0}},
      {"FullBeforeSimple", 0x1E9E, true, {0x73, 0x73, 0}},
      {"ThreeCodePoints", 0xFB03, true, {0x66, 0x66, 0x69}},
      {"Last", 0x118BF, true, {0x118DF, 0, 0}},
      {"LowerCaseHasNone", 0x61, false, {0, 0, 0}},
      {"BelowFirst", 0x40, false, {0, 0, 0}},
      {"AboveLast", 0x10FFFF, false, {0, 0, 0}},
      {"AddedAfterUnicode8", 0x1C90, false, {0, 0, 0}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const CXCaseFoldEntry* entry = FindFullCaseFolding(row.codePoint);
    ASSERT_EQ(entry != nullptr, row.found);
    if (entry != nullptr) {
      EXPECT_EQ(entry->codePoint, row.codePoint);
      // Only common or full entries are answers; simple and Turkic ones are never returned.
      EXPECT_TRUE(entry->status == 'C' || entry->status == 'F');
      for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(entry->mapping[i], row.mapping[i]);
      }
    }
  }
}

}  // namespace
