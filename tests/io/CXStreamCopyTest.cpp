/*
 * Tests copying between streams with CopyStream, CopyStreamToEnd and StreamWriteSpan, mostly
 * against FakeStream, whose readSizes, controls, written and writeRoom record or limit each call.
 * A copy reserves the requested size on the destination, reads in pieces of at most 16384 bytes
 * and reports progress after each piece. Its result tells apart a source ending early, a short
 * write and a cancel from the callback.
 */
#include "io/CXStreamCopy.h"

#include "io/CXStreamDynamicBuffer.h"
#include "io/CXStreamStaticBuffer.h"
#include "io/StreamTestSupport.h"
#include "foundation/support/TestText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// This flag set has no SizeKnown, so these sources act as streams of unknown length.
constexpr uint32_t kUnsizedReadable = CXStreamFlags::Readable;

// Returns the bytes from GetData up to the pointer EndWriteWindow returns; a null data pointer
// means nothing was allocated, and the result is empty.
std::string Contents(CXStreamDynamicBuffer& buffer) {
  const uint8_t* end = buffer.EndWriteWindow();
  const uint8_t* begin = buffer.GetData();
  return begin == nullptr ? std::string()
                          : std::string(reinterpret_cast<const char*>(begin),
                                        reinterpret_cast<const char*>(end));
}

TEST(CXStreamCopy, CopyOfNothingReadsNothing) {
  FakeStream source("abc", kUnsizedReadable);
  FakeStream destination("", CXStreamFlags::Writable);
  // A zero-byte copy never reads the source, yet the destination still gets exactly one Reserve
  // control, for 0 bytes.
  EXPECT_EQ(CopyStream(&destination, &source, 0, nullptr), CXResult::OK);
  EXPECT_TRUE(source.readSizes.empty());
  ASSERT_EQ(destination.controls.size(), 1u);
  EXPECT_EQ(destination.controls[0].first, CXStreamControlCode::Reserve);
  EXPECT_EQ(destination.controls[0].second, 0u);
}

TEST(CXStreamCopy, CopiesInPiecesAndReportsProgress) {
  const std::string bytes = PatternBytes(40000);
  FakeStream source(bytes, kUnsizedReadable);
  CXStreamDynamicBuffer destination;
  std::vector<uint64_t> done;
  std::vector<float> fractions;
  const CXResult result = CopyStream(&destination, &source, bytes.size(),
                                     [&](const CXStreamProgressCallbackData& data) {
                                       EXPECT_FALSE(data.totalUnknown);
                                       EXPECT_EQ(data.total, 40000u);
                                       EXPECT_EQ(data.secondCount, 0u);
                                       done.push_back(data.bytesDone);
                                       fractions.push_back(data.fraction);
                                       return true;
                                     });
  EXPECT_EQ(result, CXResult::OK);
  // 40000 bytes split into 16384 + 16384 + 7232, so progress reports 16384/40000 = 0.4096, then
  // 32768/40000 = 0.8192, then exactly 1.
  EXPECT_EQ(source.readSizes, (std::vector<uint64_t>{16384, 16384, 7232}));
  EXPECT_EQ(done, (std::vector<uint64_t>{16384, 32768, 40000}));
  ASSERT_EQ(fractions.size(), 3u);
  EXPECT_NEAR(fractions[0], 0.4096, 1e-4);
  EXPECT_NEAR(fractions[1], 0.8192, 1e-4);
  EXPECT_EQ(fractions[2], 1.0f);
  EXPECT_EQ(Contents(destination), bytes);
  // The destination allocated once, for the announced size.
  EXPECT_EQ(destination.GetAllocationSize(), 61440u);
}

TEST(CXStreamCopy, CopyFailures) {
  const struct {
    const char* name;
    uint64_t sourceBytes;
    uint64_t destinationRoom;
    bool cancel;
    CXResult result;
    uint64_t written;
  } cases[] = {
      {"SourceEndsEarly", 100, UINT64_MAX, false, CXResult::EndOfData, 100},
      {"DestinationTakesLess", 200, 50, false, CXResult::Failed, 50},
      {"CallbackCancels", 40000, UINT64_MAX, true, CXResult::Cancelled, 16384},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    FakeStream source(PatternBytes(row.sourceBytes), kUnsizedReadable);
    FakeStream destination("", CXStreamFlags::Writable);
    destination.writeRoom = row.destinationRoom;
    // The copy always asks for 200 + sourceBytes/2 bytes. For 100 bytes it asks for 250, so the
    // source ends after 100. For 200 bytes it asks for 300, but room for 50 stops it at 50. For
    // 40000 bytes it asks for 20200; the first 16384-byte piece is written before the callback
    // cancels.
    const CXResult result =
        CopyStream(&destination, &source, 200 + row.sourceBytes / 2,
                   [&](const CXStreamProgressCallbackData&) { return !row.cancel; });
    EXPECT_EQ(result, row.result);
    EXPECT_EQ(destination.written.size(), row.written);
  }
}

TEST(CXStreamCopy, MemorySourceEndingEarlyGivesEndOfData) {
  CXStreamStaticBuffer source;
  const std::string bytes = PatternBytes(100);
  source.OpenReadOnly(bytes.data(), bytes.size());
  CXStreamDynamicBuffer destination;
  // Asking for 200 bytes from a 100-byte buffer gives EndOfData, yet all 100 bytes still reach the
  // destination.
  EXPECT_EQ(CopyStream(&destination, &source, 200, nullptr), CXResult::EndOfData);
  EXPECT_EQ(Contents(destination), bytes);
}

TEST(CXStreamCopy, ToEndCopiesWhatIsLeftOfASizedSource) {
  CXStreamStaticBuffer source;
  const std::string bytes = PatternBytes(1000);
  source.OpenReadOnly(bytes.data(), bytes.size());
  // After seeking to 300, only the remaining 700 bytes are copied.
  source.Seek(300, CXStreamSeekOrigin::Absolute);
  CXStreamDynamicBuffer destination;
  EXPECT_EQ(CopyStreamToEnd(&destination, &source, nullptr), CXResult::OK);
  EXPECT_EQ(Contents(destination), bytes.substr(300));
}

TEST(CXStreamCopy, ToEndCopiesUnsizedSourceUntilAReadGivesNothing) {
  const std::string bytes = PatternBytes(20000);
  FakeStream source(bytes, kUnsizedReadable);
  CXStreamDynamicBuffer destination;
  std::vector<uint64_t> done;
  const CXResult result =
      CopyStreamToEnd(&destination, &source, [&](const CXStreamProgressCallbackData& data) {
        EXPECT_TRUE(data.totalUnknown);
        EXPECT_EQ(data.fraction, 0.0f);
        done.push_back(data.bytesDone);
        return true;
      });
  EXPECT_EQ(result, source.GetResult());
  EXPECT_EQ(result, CXResult::EndOfData);
  // With no known total, the copy goes on until a read gives nothing. That last empty read reports
  // 20000 a second time and returns the source's own EndOfData.
  EXPECT_EQ(done, (std::vector<uint64_t>{16384, 20000, 20000}));
  EXPECT_EQ(Contents(destination), bytes);
}

TEST(CXStreamCopy, ToEndShortWriteIsAFailure) {
  FakeStream source(PatternBytes(100), kUnsizedReadable);
  FakeStream destination("", CXStreamFlags::Writable);
  destination.writeRoom = 10;
  // Only 10 of the 100 bytes fit, and that short write counts as a failure.
  EXPECT_EQ(CopyStreamToEnd(&destination, &source, nullptr), CXResult::Failed);
}

TEST(CXStreamCopy, WriteSpanTellsWhetherEverythingWent) {
  const uint8_t bytes[] = {1, 2, 3};
  FakeStream room("", CXStreamFlags::Writable);
  CXStream* stream = &room;
  // The result is true only when all three bytes are written; room for two, or a null stream,
  // gives false.
  EXPECT_TRUE(StreamWriteSpan(stream, bytes));
  room.writeRoom = 2;
  EXPECT_FALSE(StreamWriteSpan(stream, bytes));
  stream = nullptr;
  EXPECT_FALSE(StreamWriteSpan(stream, bytes));
}

}  // namespace
