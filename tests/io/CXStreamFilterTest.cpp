// CXStreamFilterTest.cpp - byte-string matches found in one forward pass.
#include "io/CXStreamFilter.h"

#include "StreamTestSupport.h"
#include "io/CXStreamStaticBuffer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Sentinel that AllMatches appends once FindNext returns null. Match positions in these tests are
// never negative, so it cannot be mistaken for a real match.
constexpr int64_t kNoMoreMatches = -1;

// The positions FindNext gives until it gives null, then kNoMoreMatches.
std::vector<int64_t> AllMatches(CXStreamStringFilter& filter) {
  std::vector<int64_t> positions;
  // The cap of 100 calls keeps a filter that never returns null from looping forever. Such a run
  // yields 100 positions and no sentinel, so the comparison fails instead of hanging.
  for (int i = 0; i < 100; ++i) {
    std::unique_ptr<CXStreamFilter::FilterMatch> match = filter.FindNext();
    if (match == nullptr) {
      positions.push_back(kNoMoreMatches);
      break;
    }
    // The position is the stream offset of the match's first byte: pattern "ab" in "xabyab" gives
    // 1 and then 4.
    positions.push_back(match->GetPosition());
  }
  return positions;
}

// "NoOverlap" shows that the search resumes after the end of a match. For "aa" in "aaa", the match
// at 0 consumes bytes 0 and 1, so no match is reported at 1. "AdjacentMatches" gives 0 and then 2.
TEST(CXStreamStringFilter, FindsEachOccurrenceOnce) {
  static const struct {
    const char* name;
    const char* pattern;
    std::string bytes;
    std::vector<int64_t> expected;
  } kCases[] = {
      {"TwoMatches", "ab", "xabyab", {1, 4, kNoMoreMatches}},
      {"ShorterThanPattern", "abc", "ab", {kNoMoreMatches}},
      {"NoOverlap", "aa", "aaa", {0, kNoMoreMatches}},
      {"AdjacentMatches", "aa", "aaaa", {0, 2, kNoMoreMatches}},
      // The ring wraps several times before the match lines up.
      {"WrappedRing", "abc", "ababababcab", {6, kNoMoreMatches}},
      {"AtTheStart", "xyz", "xyz", {0, kNoMoreMatches}},
      {"NothingFound", "q", "abcdef", {kNoMoreMatches}},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    // Each row gets a fresh stream and filter, so no window or position carries over from the row
    // before.
    CXStreamStaticBuffer stream;
    stream.OpenReadOnly(row.bytes.data(), row.bytes.size());
    CXStreamStringFilter filter(row.pattern);
    filter.SetStream(&stream);
    EXPECT_EQ(AllMatches(filter), row.expected);
  }
}

TEST(CXStreamStringFilter, MatchesAcrossZeroBytesAndLeavesStreamAfterMatch) {
  // The explicit length keeps the embedded zero bytes. A plain C-string constructor would stop at
  // the first zero.
  const std::string bytes("x\0\1y\0\1", 6);
  CXStreamStaticBuffer stream;
  stream.OpenReadOnly(bytes.data(), bytes.size());
  // The length is given for the same reason, so the pattern is the two bytes 0 and 1, not an empty
  // string.
  CXStreamStringFilter filter(CXStringArgument("\0\1", 2));
  filter.SetStream(&stream);
  std::unique_ptr<CXStreamFilter::FilterMatch> first = filter.FindNext();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetPosition(), 1);
  // 3 is the match at 1 plus the pattern length of 2. The filter reads through the end of the
  // match and no further.
  EXPECT_EQ(stream.GetPosition(), 3);
  // Searching continues from offset 3 and finds the second pair at 4.
  EXPECT_EQ(AllMatches(filter), (std::vector<int64_t>{4, kNoMoreMatches}));
}

TEST(CXStreamStringFilter, ReadsTheStreamOnceWithoutSeeking) {
  FakeStream stream("..abc..abc");
  CXStreamStringFilter filter("abc");
  filter.SetStream(&stream);
  EXPECT_EQ(AllMatches(filter), (std::vector<int64_t>{2, 7, kNoMoreMatches}));
  // For "..abc..abc" the 3-byte read gives "..a", and the reads of "b" and "c" complete a match at
  // 2. The same again from offset 5 gives a match at 7, and a final 3-byte read returns nothing.
  EXPECT_EQ(stream.bufferedSeeks, 0);
  // A window's worth, then byte by byte; the last read finds the end.
  EXPECT_EQ(stream.readSizes, (std::vector<uint64_t>{3, 1, 1, 3, 1, 1, 3}));
}

TEST(CXStreamStringFilter, EmptyPatternFindsNothing) {
  CXStreamStaticBuffer stream;
  stream.OpenReadOnly("abc", 3);
  CXStreamStringFilter filter("");
  filter.SetStream(&stream);
  EXPECT_EQ(filter.FindNext(), nullptr);
}

// The first match stays owned by the test. The second, and a hand-built one at position 9 that has
// no tie to the stream's bytes, are handed to the filter's list.
TEST(CXStreamFilter, SetStreamDestroysListedMatchesOnly) {
  CXStreamStaticBuffer stream;
  stream.OpenReadOnly("abab", 4);
  CXStreamStringFilter filter("ab");
  filter.SetStream(&stream);
  std::unique_ptr<CXStreamFilter::FilterMatch> kept = filter.FindNext();
  ASSERT_NE(kept, nullptr);
  filter.AdoptMatch(filter.FindNext());
  filter.AdoptMatch(std::make_unique<CXStreamFilter::FilterMatch>(9));
  EXPECT_TRUE(filter.HasMatches());

  // Binding the same stream again is enough to clear the list.
  filter.SetStream(&stream);
  EXPECT_FALSE(filter.HasMatches());
  // The kept match can still be read after the clear, which shows it was not destroyed.
  EXPECT_FALSE(kept->IsInList());
  EXPECT_EQ(kept->GetPosition(), 0);
}

TEST(CXStreamFilter, DestroyedMatchLeavesTheList) {
  CXStreamStringFilter filter("ab");
  auto match = std::make_unique<CXStreamFilter::FilterMatch>(3);
  CXStreamFilter::FilterMatch* listed = match.get();
  filter.AdoptMatch(std::move(match));
  EXPECT_TRUE(listed->IsInList());
  // The match's destructor unlinks it from the filter's list, so the list is empty afterwards.
  delete listed;
  EXPECT_FALSE(filter.HasMatches());
}

}  // namespace
