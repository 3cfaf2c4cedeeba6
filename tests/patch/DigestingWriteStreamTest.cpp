// DigestingWriteStreamTest.cpp - results hashed as they are written, on another thread.
#include "patch/PatchChecksums.h"

#include "io/CXStreamDigest.h"
#include "io/CXStreamDynamicBuffer.h"
#include "io/CXStreamStaticBuffer.h"

#include "foundation/support/TestText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// RFC 1321's test suite, and the million-'a' vector published with it.
constexpr char kMD5OfAbc[] = "900150983cd24fb0d6963f7d28e17f72";
constexpr char kMD5OfMillionA[] = "7707d6ae4e027c70eea2a935c2296f21";
constexpr char kMD5OfNothing[] = "d41d8cd98f00b204e9800998ecf8427e";

// Writes bytes through the stream in pieces of the given size.
void WriteInPieces(CXStream& stream, const std::string& bytes, size_t piece) {
  for (size_t at = 0; at < bytes.size(); at += piece) {
    const size_t count = std::min(piece, bytes.size() - at);
    ASSERT_EQ(stream.Write(bytes.data() + at, count), count);
  }
}

// Bytes without repeats, so a lost or doubled block changes the digest.
std::string NumberedBytes(size_t size) {
  std::string bytes(size, '\0');
  uint32_t state = 12345;
  for (char& c : bytes) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 24);
  }
  return bytes;
}

// The digest is the MD5 of exactly what reached the destination, whatever the write sizes
// and however many whole blocks the bytes fill.
TEST(DigestingWriteStream, DigestIsTheMD5OfTheDestinationsBytes) {
  const std::string large = NumberedBytes((5u << 20) / 2 + 7);  // Two blocks and a part.
  const struct {
    const char* name;
    std::string bytes;
    size_t piece;
    std::string expected;  // Empty: the MD5 read back from the destination.
  } cases[] = {
      {"Nothing", "", 1, kMD5OfNothing},
      {"Abc", "abc", 1, kMD5OfAbc},
      {"MillionAInPieces", std::string(1000000, 'a'), 1000, kMD5OfMillionA},
      {"SeveralBlocksInOddPieces", large, 16381, ""},
      {"SeveralBlocksInOneWrite", large, large.size(), ""},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    CXStreamDynamicBuffer destination;
    CXString checksum("preset");
    {
      DigestingWriteStream hashing(&destination);
      WriteInPieces(hashing, row.bytes, row.piece);
      EXPECT_EQ(hashing.FinishWriting(), CXResult::OK);
      EXPECT_TRUE(hashing.TakeHex(checksum));
      CXString again("preset");
      EXPECT_FALSE(hashing.TakeHex(again));  // Once only.
      EXPECT_TRUE(again.IsEmpty());
    }
    ASSERT_EQ(destination.GetSize(), row.bytes.size());
    destination.Seek(0, CXStreamSeekOrigin::Absolute);
    const CXString readBack = ComputeStreamMD5Hex(&destination, row.bytes.size());
    EXPECT_EQ(Text(checksum), row.expected.empty() ? Text(readBack) : row.expected);
    EXPECT_EQ(Text(readBack), Text(checksum));
  }
}

// Where the written bytes need not be the destination's whole content, no digest is
// vouched for, so the caller reads the file back.
TEST(DigestingWriteStream, NoDigestWhereTheWritesWereNotOneRunFromTheStart) {
  const std::string bytes = NumberedBytes(3000);
  {
    SCOPED_TRACE("SeekBack");
    CXStreamDynamicBuffer destination;
    DigestingWriteStream hashing(&destination);
    WriteInPieces(hashing, bytes, 1000);
    hashing.Seek(10, CXStreamSeekOrigin::Absolute);
    WriteInPieces(hashing, "x", 1);
    EXPECT_EQ(hashing.FinishWriting(), CXResult::OK);
    CXString checksum("preset");
    EXPECT_FALSE(hashing.TakeHex(checksum));
    EXPECT_TRUE(checksum.IsEmpty());
    EXPECT_EQ(destination.GetSize(), bytes.size());  // Every write still arrived.
  }
  {
    SCOPED_TRACE("DestinationHeldMore");
    CXStreamDynamicBuffer destination;
    destination.Write(bytes.data(), bytes.size());
    destination.Seek(0, CXStreamSeekOrigin::Absolute);
    DigestingWriteStream hashing(&destination);
    WriteInPieces(hashing, "abc", 3);
    EXPECT_EQ(hashing.FinishWriting(), CXResult::OK);
    CXString checksum("preset");
    EXPECT_FALSE(hashing.TakeHex(checksum));
  }
  {
    SCOPED_TRACE("StartedInsideTheDestination");
    CXStreamDynamicBuffer destination;
    destination.Write("abc", 3);
    DigestingWriteStream hashing(&destination);
    WriteInPieces(hashing, "abc", 3);
    EXPECT_EQ(hashing.FinishWriting(), CXResult::OK);
    CXString checksum("preset");
    EXPECT_FALSE(hashing.TakeHex(checksum));
  }
}

// A destination that refuses the bytes fails the writes with its own result, also when
// only the last, partial block reaches it at the end.
TEST(DigestingWriteStream, RefusedWritesFailWithTheDestinationsResult) {
  const struct {
    const char* name;
    size_t size;
  } cases[] = {{"PartialBlockOnly", 100}, {"WholeBlock", (1u << 20) + 100}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const std::string bytes = NumberedBytes(row.size);
    CXStreamStaticBuffer destination;
    destination.OpenReadOnly(bytes.data(), bytes.size());
    DigestingWriteStream hashing(&destination);
    uint64_t taken = 0;
    for (size_t at = 0; at < bytes.size(); at += 4096) {
      const size_t count = std::min<size_t>(4096, bytes.size() - at);
      taken += hashing.Write(bytes.data() + at, count);
    }
    const CXResult finished = hashing.FinishWriting();
    EXPECT_NE(finished, CXResult::OK);
    EXPECT_EQ(finished, destination.GetResult());
    if (row.size > (1u << 20)) {
      EXPECT_LT(taken, bytes.size());  // The copy sees the refusal while it writes.
    }
    CXString checksum("preset");
    EXPECT_FALSE(hashing.TakeHex(checksum));
    EXPECT_TRUE(checksum.IsEmpty());
  }
}

// A destination that fills up part of the way through, in the first block, a later whole one
// or the last partial one: the stream fails, the destination holds the bytes in order up to
// where it filled, and no digest is vouched for.
TEST(DigestingWriteStream, DestinationFullPartOfTheWayFails) {
  constexpr size_t kMiB = size_t{1} << 20;
  const std::string bytes = NumberedBytes(4 * kMiB + kMiB / 2 + 7);
  const struct {
    const char* name;
    size_t room;  // The bytes the destination takes.
  } cases[] = {
      {"InTheFirstBlock", kMiB / 2},
      {"InTheThirdBlock", 2 * kMiB + kMiB / 2},
      {"InTheLastPartialBlock", 4 * kMiB + kMiB / 4},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    std::vector<uint8_t> room(row.room);
    CXStreamStaticBuffer destination;
    destination.Attach(room.data(), room.size(), 0);
    {
      DigestingWriteStream hashing(&destination);
      for (size_t at = 0; at < bytes.size(); at += 65536) {
        const size_t count = std::min<size_t>(65536, bytes.size() - at);
        if (hashing.Write(bytes.data() + at, count) < count) {
          break;
        }
      }
      EXPECT_NE(hashing.FinishWriting(), CXResult::OK);
      CXString checksum("preset");
      EXPECT_FALSE(hashing.TakeHex(checksum));
      EXPECT_TRUE(checksum.IsEmpty());
    }
    EXPECT_EQ(std::string(room.begin(), room.end()), bytes.substr(0, row.room));
  }
}

}  // namespace
