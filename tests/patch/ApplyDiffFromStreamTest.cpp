/*
 * Drives ApplyDiffFromStream over in-memory source and diff streams, checking the output bytes,
 * the result and the error text left behind. Diffs are built by hand from the record helpers
 * below, or read from generated patch fixtures. The tests also cover the per-record callback,
 * which reports the diff position, the stop predicate asked inside one long record, and an output
 * stream that refuses writes.
 */
#include "patch/ApplyDiffFromStream.h"

#include "patch/BinaryDiff.h"
#include "foundation/CXString.h"

#include "PatchTestSupport.h"
#include "foundation/support/TestText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Record builders, written out byte by byte from the format's description.
std::string U32(uint32_t value) {
  // Big-endian, most significant byte first, so U32(10) gives 00 00 00 0a; each cast keeps only
  // the low eight bits of the shifted value.
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
          static_cast<char>(value >> 8), static_cast<char>(value)};
}
// A copy record is 5 bytes: command byte 1, then the count of source bytes to move to the output.
std::string CopyRecord(uint32_t count) {
  return std::string(1, '\x01') + U32(count);
}
// A replace record is command byte 0, the count of source bytes to skip, the literal length and
// the literal bytes, 9 + bytes.size() bytes in all; ReplaceRecord(3, "XY") skips 3 source bytes
// and writes 2.
std::string ReplaceRecord(uint32_t skip, const std::string& bytes) {
  return std::string(1, '\x00') + U32(skip) + U32(static_cast<uint32_t>(bytes.size())) + bytes;
}

struct DiffCase {
  const char* name;
  std::string diff;
  CXResult expected;
  std::string output;     // What the output holds afterwards, also after a failure.
  const char* errorText;  // Empty on success.
};

TEST(ApplyDiffFromStream, AppliesRecordsAndReportsFailures) {
  const std::string source = "0123456789";
  // Traced on "0123456789" through ReplaceInTheMiddle: the first copy writes "01", the replace
  // skips "234" and writes "XY", and the last copy takes "56", leaving "789" unread. The failing
  // rows show that bytes written before a failure stay in the output: CopyPastSourceEnd keeps all
  // ten bytes, because its second copy asks for 7 when only 6 remain.
  const DiffCase cases[] = {
      {"EmptyDiff", "", CXResult::OK, "", ""},
      {"CopyWholeSource", CopyRecord(10), CXResult::OK, "0123456789", ""},
      {"InsertAtStart", ReplaceRecord(0, "abc") + CopyRecord(10), CXResult::OK, "abc0123456789",
       ""},
      {"DropThreeBytes", ReplaceRecord(3, "") + CopyRecord(7), CXResult::OK, "3456789", ""},
      {"ReplaceInTheMiddle", CopyRecord(2) + ReplaceRecord(3, "XY") + CopyRecord(2), CXResult::OK,
       "01XY56", ""},
      {"BothEmptyDoesNothing", ReplaceRecord(0, "") + CopyRecord(1), CXResult::OK, "0", ""},
      {"SourceBytesAfterLastCopyAreDropped", CopyRecord(4), CXResult::OK, "0123", ""},
      {"CopyPastSourceEnd", CopyRecord(4) + CopyRecord(7), CXResult::EndOfData, "0123456789",
       "ApplyDiffFromStream> copy(7) returned -3"},
      {"SkipPastEndFailsAtNextCopy", ReplaceRecord(20, "z") + CopyRecord(1), CXResult::EndOfData,
       "z", "ApplyDiffFromStream> copy(1) returned -3"},
      {"UnknownCommandStopsAtOnce", CopyRecord(1) + "\x02" + CopyRecord(2), CXResult::BadData, "0",
       "ApplyDiffFromStream> unknown command: 2"},
      {"HighCommandByte", std::string(1, '\xff'), CXResult::BadData, "",
       "ApplyDiffFromStream> unknown command: 255"},
      {"LiteralBytesMissing", std::string(1, '\x00') + U32(0) + U32(5) + "ab", CXResult::EndOfData,
       "ab", "ApplyDiffFromStream> copy(5) returned -3"},
      {"CutInsideCopyLength", CopyRecord(2) + std::string("\x01\x00\x00", 3), CXResult::EndOfData,
       "01", "ApplyDiffFromStream> error on input stream: -3"},
      {"CutInsideReplaceHeader", std::string("\x00\x00\x00\x00\x00\x00", 6), CXResult::EndOfData,
       "", "ApplyDiffFromStream> error on input stream: -3"},
  };
  // SkipPastEndFailsAtNextCopy shows that a skip past the source end is no error by itself, and
  // LiteralBytesMissing shows that literal bytes go through the same copy, whose error names
  // copy(5) after "ab" got through. A diff cut inside a count instead gives the input-stream
  // error.
  for (const DiffCase& row : cases) {
    SCOPED_TRACE(row.name);
    ReadOnlyBytes sourceStream(source);
    ReadOnlyBytes diffStream(row.diff);
    CXStreamDynamicBuffer output;
    // Starting with text checks that a success empties the error text rather than leaving what was
    // there.
    CXString errorText("stale text");
    EXPECT_EQ(ApplyDiffFromStream(&sourceStream, &output, &diffStream, errorText), row.expected);
    EXPECT_EQ(BufferBytes(output), row.output);
    EXPECT_EQ(Text(errorText), row.errorText);
  }
}

TEST(ApplyDiffFromStream, RecordsAfterAnUnknownCommandAreNotRead) {
  const std::string diff = CopyRecord(1) + "\x07" + CopyRecord(2);
  ReadOnlyBytes source("abc");
  ReadOnlyBytes diffStream(diff);
  CXStreamDynamicBuffer output;
  CXString errorText;
  EXPECT_EQ(ApplyDiffFromStream(&source, &output, &diffStream, errorText), CXResult::BadData);
  // 6 is the 5-byte copy record plus the one unknown command byte; the copy record after it stays
  // in the stream.
  EXPECT_EQ(diffStream.GetPosition(), 6);  // Just past the unknown byte.
}

TEST(ApplyDiffFromStream, ReportsEachRecordToTheCaller) {
  const std::string diff = CopyRecord(1) + ReplaceRecord(0, "xy") + CopyRecord(1);
  ReadOnlyBytes source("ab");
  ReadOnlyBytes diffStream(diff);
  CXStreamDynamicBuffer output;
  CXString errorText;
  std::vector<int64_t> positions;
  EXPECT_EQ(ApplyDiffFromStream(&source, &output, &diffStream, errorText,
                                [&] { positions.push_back(diffStream.GetPosition()); }),
            CXResult::OK);
  // The callback runs after each record: 5 after the copy record, 16 after the 11-byte replace
  // record (9 header bytes plus "xy"), and 21 after the last copy.
  EXPECT_EQ(positions, (std::vector<int64_t>{5, 16, 21}));
}

// A stop asked for inside one long record ends the application at once, whether the
// record copies from the source or carries its own bytes: only the piece copied before the
// question reaches the output, and the rest of the record is not read.
TEST(ApplyDiffFromStream, StopsInsideOneLongRecordWhenAsked) {
  // 8 MiB, many pieces long, so the stop predicate is asked more than once inside the single
  // record.
  constexpr uint32_t kLong = uint32_t{8} << 20;
  constexpr uint64_t kPiece = 16384;
  const std::string bytes(kLong, 'x');
  const struct {
    const char* name;
    std::string diff;
  } cases[] = {
      {"CopyFromTheSource", CopyRecord(kLong)},
      {"LiteralBytes", ReplaceRecord(0, bytes)},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    ReadOnlyBytes source(bytes);
    ReadOnlyBytes diffStream(row.diff);
    CXStreamDynamicBuffer output;
    CXString errorText;
    int asked = 0;
    EXPECT_EQ(ApplyDiffFromStream(&source, &output, &diffStream, errorText, {},
                                  [&asked] { return ++asked > 1; }),
              CXResult::Cancelled);
    // The predicate answers no the first time and yes the second. The output then holds exactly 2
    // * 16384 = 32768 bytes, so no piece is written after the yes.
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(output.GetSize(), 2 * kPiece);
    // Together the two positions stay under 8 MiB, so most of the record was read from neither
    // stream; in the literal case the diff position also includes the 9 header bytes.
    EXPECT_LT(source.GetPosition() + diffStream.GetPosition(), static_cast<int64_t>(kLong));
  }
}

// The output refuses bytes: the copy's failure is the output's.
TEST(ApplyDiffFromStream, OutputThatRefusesWritesFailsTheCopy) {
  ReadOnlyBytes source("abcdef");
  const std::string diff = CopyRecord(6);
  ReadOnlyBytes diffStream(diff);
  const std::string room(2, '\0');
  ReadOnlyBytes output(room);  // Read-only: every write is refused.
  CXString errorText;
  const CXResult result = ApplyDiffFromStream(&source, &output, &diffStream, errorText);
  // The copy's first write to the read-only stream fails, and that failure, AccessDenied, becomes
  // the function's result unchanged.
  EXPECT_EQ(result, CXResult::AccessDenied);
  EXPECT_EQ(Text(errorText), "ApplyDiffFromStream> copy(6) returned -10");
}

// A diff written by the independent generator turns each "before" file into its "after"
// file, including the large sample whose copies and skips cross the 16 KiB copy pieces.
TEST(ApplyDiffFromStream, GeneratedDiffsReproduceTheNewFiles) {
  const struct {
    const char* diff;
    const char* before;
    const char* after;
  } files[] = {
      {"basic/diffs/readme.txt.diff", "basic/before/readme.txt", "basic/after/readme.txt"},
      {"basic/diffs/data_config.ini.diff", "basic/before/data/config.ini",
       "basic/after/data/config.ini"},
      {"large/diffs/blob.bin.diff", "large/before/blob.bin", "large/after/blob.bin"},
  };
  for (const auto& row : files) {
    SCOPED_TRACE(row.diff);
    const std::string diff = ReadPatchFixture(row.diff);
    const std::string before = ReadPatchFixture(row.before);
    const std::string after = ReadPatchFixture(row.after);
    // An empty diff would give an empty output, so empty fixtures stop the row instead of passing
    // by accident.
    ASSERT_FALSE(diff.empty());
    ASSERT_FALSE(after.empty());
    ReadOnlyBytes source(before);
    ReadOnlyBytes diffStream(diff);
    CXStreamDynamicBuffer output;
    CXString errorText;
    EXPECT_EQ(ApplyDiffFromStream(&source, &output, &diffStream, errorText), CXResult::OK)
        << Text(errorText);
    EXPECT_TRUE(BufferBytes(output) == after);
  }
}

TEST(ApplyDiffFromStream, GeneratedBrokenDiffsFail) {
  const struct {
    const char* name;
    CXResult expected;
  } cases[] = {
      {"diff-command", CXResult::BadData},
      {"truncated-diff", CXResult::EndOfData},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // The first edit of the basic patch is data/config.ini; that diff is the damaged one.
    const std::string diff =
        ReadPatchFixture(std::string(row.name) + "/diffs/data_config.ini.diff");
    const std::string before = ReadPatchFixture("basic/before/data/config.ini");
    ASSERT_FALSE(diff.empty());
    ReadOnlyBytes source(before);
    ReadOnlyBytes diffStream(diff);
    CXStreamDynamicBuffer output;
    CXString errorText;
    EXPECT_EQ(ApplyDiffFromStream(&source, &output, &diffStream, errorText), row.expected);
    // Only the presence of some error text is checked here, not its exact wording.
    EXPECT_FALSE(errorText.IsEmpty());
  }
}

}  // namespace
