/*
 * Checks BinaryDiffStreamWriter, which encodes copy and replace calls into the record format
 * ApplyDiffFromStream reads, and BinaryDiffSizeCounter, which counts the output those calls
 * produce. Hand-made calls cover splitting at the 32-bit count limit, empty ranges and unreadable
 * new bytes. Call lists recorded from the generator are replayed through writer and counter
 * together, and the written diff is then applied to the old file to rebuild the new one.
 */
#include "patch/BinaryDiff.h"

#include "patch/ApplyDiffFromStream.h"
#include "foundation/CXString.h"

#include "PatchTestSupport.h"
#include "foundation/support/TestText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>

namespace {

using namespace std::string_literals;

TEST(BinaryDiffStreamWriter, SplitsCopiesLongerThanARecord) {
  CXStreamDynamicBuffer diff;
  BinaryDiffStreamWriter writer(&diff);
  // The range holds 0x100000000 bytes, one more than a 32-bit count can hold, so it becomes a copy
  // of 0xffffffff followed by a copy of 1.
  writer.Copy(nullptr, 0, 0x100000000);
  EXPECT_EQ(BufferBytes(diff), "\x01\xff\xff\xff\xff\x01\x00\x00\x00\x01"s);
}

TEST(BinaryDiffStreamWriter, SplitsReplacementsAndPadsTheShorterRange) {
  CXStreamDynamicBuffer diff;
  BinaryDiffStreamWriter writer(&diff);
  const std::string bytes = "--0123456789";
  ReadOnlyBytes newData(bytes);
  // The old range is 2^32 bytes and the new range is the 10 bytes "0123456789" at 2..12. The first
  // record skips 0xffffffff and carries all 10 new bytes; the second skips the last old byte with
  // an empty literal.
  writer.Replace(nullptr, 0, 0x100000000, &newData, 2, 12);
  EXPECT_EQ(BufferBytes(diff), "\x00\xff\xff\xff\xff\x00\x00\x00\x0a"s + "0123456789" +
                                   "\x00\x00\x00\x00\x01\x00\x00\x00\x00"s);
}

TEST(BinaryDiffStreamWriter, EmptyRangesWriteNothing) {
  CXStreamDynamicBuffer diff;
  BinaryDiffStreamWriter writer(&diff);
  ReadOnlyBytes newData("abc");
  writer.Copy(nullptr, 5, 5);
  writer.Replace(nullptr, 5, 5, &newData, 3, 3);
  EXPECT_EQ(diff.GetSize(), 0u);
}

TEST(BinaryDiffStreamWriter, NewBytesThatCannotBeReadFailTheDiffStream) {
  CXStreamDynamicBuffer diff;
  BinaryDiffStreamWriter writer(&diff);
  ReadOnlyBytes newData("abc");
  // The new range 1..9 reaches past the 3 bytes of "abc", so reading the new bytes comes up short,
  // and that failure shows in the diff stream's result.
  writer.Replace(nullptr, 0, 0, &newData, 1, 9);
  EXPECT_NE(diff.GetResult(), CXResult::OK);
}

// The calls the independent generator made for its diffs, fed to the writer, give the
// generator's bytes; applied, they give the new file, whose length the counter predicts.
TEST(BinaryDiffStreamWriter, MatchesTheGeneratorAndAppliesToTheNewFile) {
  const struct {
    const char* name;
    const char* before;
    const char* after;
  } files[] = {
      {"basic/diffs/readme.txt", "basic/before/readme.txt", "basic/after/readme.txt"},
      {"large/diffs/blob.bin", "large/before/blob.bin", "large/after/blob.bin"},
  };
  for (const auto& row : files) {
    SCOPED_TRACE(row.name);
    const std::string calls = ReadPatchFixture(std::string(row.name) + ".calls");
    const std::string expectedDiff = ReadPatchFixture(std::string(row.name) + ".diff");
    const std::string before = ReadPatchFixture(row.before);
    const std::string after = ReadPatchFixture(row.after);
    ASSERT_FALSE(calls.empty());

    CXStreamDynamicBuffer diff;
    BinaryDiffStreamWriter writer(&diff);
    BinaryDiffSizeCounter counter;
    ReadOnlyBytes newData(after);
    std::istringstream lines(calls);
    std::string kind;
    // Each entry of a .calls fixture is a kind and an old range; kinds other than copy also carry
    // a new range into the after file.
    while (lines >> kind) {
      int64_t start = 0;
      int64_t end = 0;
      lines >> start >> end;
      if (kind == "copy") {
        writer.Copy(nullptr, start, end);
        counter.Copy(nullptr, start, end);
      } else {
        int64_t newStart = 0;
        int64_t newEnd = 0;
        lines >> newStart >> newEnd;
        writer.Replace(nullptr, start, end, &newData, newStart, newEnd);
        counter.Replace(nullptr, start, end, &newData, newStart, newEnd);
      }
    }
    ASSERT_EQ(diff.GetResult(), CXResult::OK);
    EXPECT_TRUE(BufferBytes(diff) == expectedDiff);
    // The count equals the new file's length, as the copied and new bytes make up the whole
    // output.
    EXPECT_EQ(counter.GetCount(), after.size());

    const std::string written = BufferBytes(diff);
    ReadOnlyBytes source(before);
    ReadOnlyBytes diffStream(written);
    CXStreamDynamicBuffer output;
    CXString errorText;
    EXPECT_EQ(ApplyDiffFromStream(&source, &output, &diffStream, errorText), CXResult::OK);
    EXPECT_TRUE(BufferBytes(output) == after);
  }
}

}  // namespace
