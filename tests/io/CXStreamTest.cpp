/*
 * Tests the behaviour in the CXStream base: the result code, seeking inside a buffered window
 * versus asking the stream kind, Skip by seeking or by reading in pieces, the big-endian and
 * length-prefixed string helpers, GetAvailable, and the event objects a stream hands out.
 * FakeStream provides a kind whose flags, read piece size and window the test sets. It records the
 * sizes of reads it receives and counts the seeks that reach it, so the tests can tell what the
 * base handled from what it passed down. CXStreamDynamicBuffer serves as a real random-access
 * stream.
 */
#include "io/CXStream.h"

#include "io/CXStreamDynamicBuffer.h"
#include "io/StreamTestSupport.h"
#include "foundation/CXGenericEvent.h"
#include "foundation/CXGenericEventRef.h"
#include "foundation/support/TestText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Readable, with a known size and position, which is what the base needs to check lengths against
// the remaining bytes.
constexpr uint32_t kSizedFlags =
    CXStreamFlags::Readable | CXStreamFlags::SizeKnown | CXStreamFlags::Positioned;

std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int value : values) {
    bytes.push_back(static_cast<char>(value));
  }
  return bytes;
}

// The reference may hold no event, and a missing event counts as not set.
bool IsEventSet(CXStream& stream, int64_t type) {
  const CXGenericEventRef ref = stream.GetEvent(type);
  return ref.GetEvent() != nullptr && ref.GetEvent()->IsSet();
}

// SetResult(OK) leaves an earlier error in place, while a different error replaces it; only
// ClearResult brings the result back to OK.
TEST(CXStream, ResultIsStickyUntilCleared) {
  FakeStream stream("");
  stream.SetResult(CXResult::EndOfData);
  stream.SetResult(CXResult::OK);
  EXPECT_EQ(stream.GetResult(), CXResult::EndOfData);
  stream.SetResult(CXResult::BadData);
  EXPECT_EQ(stream.GetResult(), CXResult::BadData);
  stream.ClearResult();
  EXPECT_EQ(stream.GetResult(), CXResult::OK);
}

TEST(CXStream, SeekWithUnknownOriginReturnsZeroAndClearsEndOfData) {
  FakeStream stream("abcdef", kSizedFlags);
  stream.OpenWindow();
  EXPECT_EQ(stream.Seek(4, CXStreamSeekOrigin::Absolute), 4);
  stream.MarkEndOfData();
  // Origin 3 is none of the named origins, so Seek returns 0 and keeps the position at 4, yet it
  // still clears the end-of-data mark.
  EXPECT_EQ(stream.Seek(1, 3), 0);
  EXPECT_EQ(stream.GetPosition(), 4);
  EXPECT_FALSE(stream.IsAtEnd());
}

TEST(CXStream, SeekInsideTheWindowMakesNoVirtualCall) {
  FakeStream stream("abcdef", kSizedFlags);
  stream.OpenWindow();
  EXPECT_EQ(stream.Seek(6, CXStreamSeekOrigin::Absolute), 6);  // Exactly the read end.
  // From the end, -2 on 6 bytes gives 4, and relative -4 from 4 gives 0. All three targets lie
  // inside the window, so bufferedSeeks stays 0.
  EXPECT_EQ(stream.Seek(-2, CXStreamSeekOrigin::FromEnd), 4);
  EXPECT_EQ(stream.Seek(-4, CXStreamSeekOrigin::Relative), 0);
  EXPECT_EQ(stream.bufferedSeeks, 0);
  char c = 0;
  stream.Seek(3, CXStreamSeekOrigin::Absolute);
  EXPECT_EQ(stream.Read(&c, 1), 1u);
  EXPECT_EQ(c, 'd');

  // One byte beyond the window goes to the kind (the base refuses it).
  EXPECT_EQ(stream.Seek(7, CXStreamSeekOrigin::Absolute), 0);
  EXPECT_EQ(stream.bufferedSeeks, 1);
  EXPECT_EQ(stream.GetResult(), CXResult::NotSupported);
}

TEST(CXStream, SeekWithoutWindowAsksTheKind) {
  FakeStream positioned("abc", kSizedFlags);
  // With no window open, even a seek to 0 reaches the kind. The positioned kind accepts it, while
  // the unpositioned one returns 0 with NotSupported.
  EXPECT_EQ(positioned.Seek(0, CXStreamSeekOrigin::Absolute), 0);
  EXPECT_EQ(positioned.bufferedSeeks, 1);
  EXPECT_EQ(positioned.GetResult(), CXResult::OK);

  FakeStream unpositioned("abc", CXStreamFlags::Readable);
  EXPECT_EQ(unpositioned.Seek(0, CXStreamSeekOrigin::Absolute), 0);
  EXPECT_EQ(unpositioned.bufferedSeeks, 1);
  EXPECT_EQ(unpositioned.GetResult(), CXResult::NotSupported);
}

TEST(CXStream, SkipReadsInPiecesWithoutRandomAccess) {
  FakeStream stream(PatternBytes(20000), CXStreamFlags::Readable);
  // Without RandomAccess, Skip reads in pieces of at most 4096 bytes: 10000 = 4096 + 4096 + 1808.
  EXPECT_EQ(stream.Skip(10000), 10000u);
  EXPECT_EQ(stream.readSizes, (std::vector<uint64_t>{4096, 4096, 1808}));
  EXPECT_EQ(stream.GetPosition(), 10000);

  // A short read is followed by more pieces; a read of 0 ends early.
  FakeStream shortReads(PatternBytes(5000), CXStreamFlags::Readable);
  // readSizes records the requested sizes, not what came back. Each 4096 request yields at most
  // 3000 bytes: 3000, then 2000, then 0, which stops the skip at 5000.
  shortReads.maxReadPiece = 3000;
  EXPECT_EQ(shortReads.Skip(10000), 5000u);
  EXPECT_EQ(shortReads.readSizes, (std::vector<uint64_t>{4096, 4096, 4096}));
  EXPECT_EQ(shortReads.Skip(0), 0u);
}

TEST(CXStream, SkipSeeksOnRandomAccessStreams) {
  CXStreamDynamicBuffer buffer;
  const std::string bytes = PatternBytes(100);
  buffer.Write(bytes.data(), bytes.size());
  buffer.Seek(10, CXStreamSeekOrigin::Absolute);
  // The dynamic buffer is random access, so Skip moves from 10 to 60 by seeking.
  EXPECT_EQ(buffer.Skip(50), 50u);
  EXPECT_EQ(buffer.GetPosition(), 60);

  // A seek that fails skips nothing (not a wrapped-around count).
  FakeStream refusing(
      "abcdef", CXStreamFlags::Readable | CXStreamFlags::RandomAccess | CXStreamFlags::Positioned);
  char byte = 0;
  refusing.Read(&byte, 1);
  // After one byte is read, Skip(2) needs a seek, which this kind refuses; the result then holds
  // NotSupported and the count is 0.
  EXPECT_EQ(refusing.Skip(2), 0u);
  EXPECT_EQ(refusing.GetResult(), CXResult::NotSupported);
}

TEST(CXStream, BigEndianWriters) {
  CXStreamDynamicBuffer buffer;
  CXStream* stream = &buffer;
  // Each writer returns the stream, so the calls nest and run innermost first: one byte, then 4
  // bytes and then 8, most significant byte first.
  StreamWriteUInt64BE(StreamWriteUInt32BE(StreamWriteByte(stream, 0x7F), 0x0A0B0C0D),
                      0x0102030405060708);
  // EndWriteWindow gives the end of the written bytes, so GetData up to it is exactly what was
  // written.
  const uint8_t* end = buffer.EndWriteWindow();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.GetData()),
                        reinterpret_cast<const char*>(end)),
            Bytes({0x7F, 0x0A, 0x0B, 0x0C, 0x0D, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(CXStream, ReadInt64BE) {
  FakeStream whole(Bytes({1, 2, 3, 4, 5, 6, 7, 8}));
  CXStream* stream = &whole;
  int64_t value = -1;
  StreamReadInt64BE(stream, value);
  EXPECT_EQ(value, 0x0102030405060708);

  FakeStream seven(Bytes({1, 2, 3, 4, 5, 6, 7}));
  stream = &seven;
  value = -1;
  // Seven bytes are one short of a 64-bit value, so the value becomes 0 rather than a partial
  // number, and EndOfData is recorded.
  StreamReadInt64BE(stream, value);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(seven.GetResult(), CXResult::EndOfData);
}

// The prefix is one byte holding the length when it is below 0xFF. Otherwise 0xFF is followed by a
// 4-byte big-endian length, for example 0x012C = 300 and 0x0BB8 = 3000.
TEST(CXStream, ReadSizedString) {
  const std::string long300 = PatternBytes(300);
  const std::string long3000 = PatternBytes(3000);
  const struct {
    const char* name;
    std::string bytes;
    uint32_t flags;
    std::string expected;
    CXResult result;
    int64_t position;  // Where the stream stands afterwards.
  } cases[] = {
      {"Short", Bytes({5, 'h', 'e', 'l', 'l', 'o'}), kSizedFlags, "hello", CXResult::OK, 6},
      {"LongForm", Bytes({0xFF, 0, 0, 1, 0x2C}) + long300, kSizedFlags, long300, CXResult::OK, 305},
      {"LongerThanScratch", Bytes({0xFF, 0, 0, 0x0B, 0xB8}) + long3000, CXStreamFlags::Readable,
       long3000, CXResult::OK, 3005},
      {"Empty", Bytes({0}), kSizedFlags, "", CXResult::OK, 1},
      {"ImpossibleLength", Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), kSizedFlags, "",
       CXResult::OutOfResources, 5},
      {"BeyondSizedEnd", Bytes({10, 'a', 'b', 'c'}), kSizedFlags, "", CXResult::BadData, 1},
      {"ShortOnUnsizedStream", Bytes({10, 'a', 'b', 'c'}), CXStreamFlags::Readable, "",
       CXResult::EndOfData, 4},
      {"NothingThere", "", kSizedFlags, "", CXResult::EndOfData, 0},
  };
  // Position shows how much was consumed. A length of 0xFFFFFFFF on a sized stream stops after the
  // 5-byte prefix with OutOfResources. A length of 10 with 3 bytes left stops after the prefix
  // with BadData. On an unsized stream, the 3 bytes are read before EndOfData.
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    FakeStream fake(row.bytes, row.flags);
    CXStream* stream = &fake;
    // Out starts non-empty, so each row shows that it is replaced even when reading fails.
    CXString out("stale value");
    StreamReadSizedString(stream, out);
    EXPECT_EQ(Text(out), row.expected);
    EXPECT_EQ(fake.GetResult(), row.result);
    EXPECT_EQ(fake.GetPosition(), row.position);
  }
}

TEST(CXStream, ReadSizedStringAfterEarlierFailureGivesEmpty) {
  FakeStream fake(Bytes({2, 'o', 'k'}), kSizedFlags);
  // With a failure already recorded, out comes back empty instead of "ok".
  fake.SetResult(CXResult::Failed);
  CXStream* stream = &fake;
  CXString out("stale value");
  StreamReadSizedString(stream, out);
  EXPECT_TRUE(out.IsEmpty());
  EXPECT_EQ(fake.GetPosition(), 3);  // The string is still consumed.
}

// A stream that cannot tell its size may claim any length; the string is read in pieces
// as the bytes arrive, never allocated whole up front.
TEST(CXStream, ReadSizedStringClaimingHugeLengthReadsInPieces) {
  FakeStream fake(Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFE}) + PatternBytes(100000),
                  CXStreamFlags::Readable);
  CXStream* stream = &fake;
  CXString out("stale value");
  StreamReadSizedString(stream, out);
  EXPECT_TRUE(out.IsEmpty());
  EXPECT_EQ(fake.GetResult(), CXResult::EndOfData);
  // Each read request that reached the kind was no larger than 65536 bytes.
  for (uint64_t size : fake.readSizes) {
    EXPECT_LE(size, 65536u);
  }
}

// 254 is the longest length that fits in one byte, and 255 is the first that needs 0xFF plus four
// bytes; 70000 is 0x00011170.
TEST(CXStream, WriteSizedStringRoundTrips) {
  const struct {
    const char* name;
    size_t length;
    std::string prefix;
  } cases[] = {
      {"Empty", 0, Bytes({0})},
      {"LongestShortForm", 254, Bytes({0xFE})},
      {"ShortestLongForm", 255, Bytes({0xFF, 0, 0, 0, 0xFF})},
      {"Large", 70000, Bytes({0xFF, 0, 1, 0x11, 0x70})},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const std::string text = PatternBytes(row.length);
    CXStreamDynamicBuffer buffer;
    CXStream* stream = &buffer;
    StreamWriteSizedString(stream, text);
    const uint8_t* end = buffer.EndWriteWindow();
    const std::string written(reinterpret_cast<const char*>(buffer.GetData()),
                              reinterpret_cast<const char*>(end));
    EXPECT_EQ(written, row.prefix + text);

    // Seeking back to 0 lets the same buffer read back what was just written.
    buffer.Seek(0, CXStreamSeekOrigin::Absolute);
    CXString back("stale value");
    StreamReadSizedString(stream, back);
    EXPECT_EQ(Text(back), text);
    EXPECT_EQ(buffer.GetResult(), CXResult::OK);
  }
}

TEST(CXStream, GetAvailableFollowsTheFlags) {
  FakeStream sized("abcdef", kSizedFlags);
  sized.OpenWindow();
  sized.Seek(2, CXStreamSeekOrigin::Absolute);
  // The window holds 6 bytes and the position is 2, so 4 remain.
  EXPECT_EQ(sized.GetAvailable(), 4u);

  FakeStream ready("abc", CXStreamFlags::SizeKnown | CXStreamFlags::SizeIsAvailable);
  // With SizeKnown and SizeIsAvailable, the whole size of 3 is reported even without Readable.
  EXPECT_EQ(ready.GetAvailable(), 3u);

  FakeStream socketLike("abc", 0x043);
  EXPECT_EQ(socketLike.GetAvailable(), 0u);
  EXPECT_EQ(socketLike.GetResult(), CXResult::NotSupported);

  // A position beyond the data leaves nothing rather than a wrapped-around count.
  CXStreamDynamicBuffer buffer;
  buffer.Write("abc", 3);
  buffer.Seek(10, CXStreamSeekOrigin::Absolute);
  EXPECT_EQ(buffer.GetAvailable(), 0u);
}

TEST(CXStream, Events) {
  CXStreamDynamicBuffer buffer;
  EXPECT_FALSE(IsEventSet(buffer, CXStreamEventType::DataAvailable));
  buffer.Write("abc", 3);
  buffer.Seek(0, CXStreamSeekOrigin::Absolute);
  EXPECT_TRUE(IsEventSet(buffer, CXStreamEventType::DataAvailable));
  EXPECT_FALSE(IsEventSet(buffer, CXStreamEventType::Failed));
  EXPECT_TRUE(IsEventSet(buffer, 2));
  EXPECT_TRUE(IsEventSet(buffer, 7));

  char bytes[4];
  // The read asks for 4 bytes but only 3 exist, so DataAvailable clears and the Failed event
  // becomes set once the short read has recorded EndOfData.
  EXPECT_EQ(buffer.Read(bytes, 4), 3u);
  EXPECT_FALSE(IsEventSet(buffer, CXStreamEventType::DataAvailable));
  EXPECT_TRUE(IsEventSet(buffer, CXStreamEventType::Failed));
}

// Asking whether data is there must not spoil a stream that cannot count its bytes.
TEST(CXStream, DataAvailableEventNeverRecordsAFailure) {
  FakeStream socketLike("abc", 0x043);
  EXPECT_FALSE(IsEventSet(socketLike, CXStreamEventType::DataAvailable));
  EXPECT_EQ(socketLike.GetResult(), CXResult::OK);
  EXPECT_FALSE(IsEventSet(socketLike, CXStreamEventType::Failed));
}

}  // namespace
