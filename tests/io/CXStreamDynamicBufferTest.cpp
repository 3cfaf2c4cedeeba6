/*
 * Exercises CXStreamDynamicBuffer, a growable in-memory stream. The tests cover how its allocation
 * grows, reserves and shrinks, how reads, writes, seeks and SetSize move the cursor and the data
 * end, and how WriteTo copies a range into another stream. The last test covers
 * CXStreamMemoryCacheWrapper, which holds writes in memory and hands them to its target when it is
 * destroyed.
 */
#include "io/CXStreamDynamicBuffer.h"

#include "io/StreamTestSupport.h"
#include "foundation/support/TestText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Reads the bytes up to the end of the write window back as a string, with a null data pointer
// giving an empty string.
std::string Contents(CXStreamDynamicBuffer& buffer) {
  const uint8_t* end = buffer.EndWriteWindow();
  const uint8_t* begin = buffer.GetData();
  return begin == nullptr ? std::string()
                          : std::string(reinterpret_cast<const char*>(begin),
                                        reinterpret_cast<const char*>(end));
}

// Each expected allocation is one and a half times the need, rounded up to 4096-byte pages. For
// example, 3000 × 1.5 = 4500 rounds to 8192, 5000 × 1.5 = 7500 also to 8192, and 6000 × 1.5 = 9000
// to 12288. A single byte still takes one page.
TEST(CXStreamDynamicBuffer, GrowsInPagesOfOneAndAHalfTimesTheNeed) {
  const struct {
    const char* name;
    size_t written;
    uint64_t allocation;
  } cases[] = {
      {"OneByte", 1, 4096},
      {"Need3000", 3000, 8192},
      {"Need5000", 5000, 8192},
      {"Need6000", 6000, 12288},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    CXStreamDynamicBuffer buffer;
    EXPECT_EQ(buffer.GetSize(), 0u);
    const std::string bytes = PatternBytes(row.written);
    EXPECT_EQ(buffer.Write(bytes.data(), bytes.size()), row.written);
    EXPECT_EQ(buffer.GetAllocationSize(), row.allocation);
    EXPECT_EQ(buffer.GetSize(), row.written);
    EXPECT_EQ(Contents(buffer), bytes);
  }
}

// Reserving 100000 bytes allocates 100000 × 1.5 = 150000, rounded up to 37 pages, which is 151552
// bytes. The logical size stays 0.
TEST(CXStreamDynamicBuffer, ReserveControlAllocatesOnceAndKeepsTheSize) {
  CXStreamDynamicBuffer buffer;
  buffer.Control(CXStreamControlCode::Reserve, 100000);
  EXPECT_EQ(buffer.GetAllocationSize(), 151552u);
  EXPECT_EQ(buffer.GetSize(), 0u);
  buffer.Control(CXStreamControlCode::ReadBufferSize, 1);  // Not a buffer's code.
  // The allocation is unchanged, so the read-buffer code does not act as a reserve.
  EXPECT_EQ(buffer.GetAllocationSize(), 151552u);
}

// Kept buffers (an edit history holds thousands) must not each keep a page of spare room;
// shrinking keeps data and cursor, and the buffer still reads and grows.
TEST(CXStreamDynamicBuffer, ShrinkToFitKeepsDataAndCursor) {
  CXStreamDynamicBuffer buffer;
  const std::string bytes = PatternBytes(30);
  ASSERT_EQ(buffer.Write(bytes.data(), bytes.size()), bytes.size());
  buffer.Seek(10, CXStreamSeekOrigin::Absolute);
  buffer.ShrinkToFit();
  // The allocation now equals the 30-byte size exactly, with no page rounding.
  EXPECT_EQ(buffer.GetAllocationSize(), 30u);
  EXPECT_EQ(buffer.GetSize(), 30u);
  EXPECT_EQ(buffer.GetPosition(), 10);
  std::string rest(20, '\0');
  EXPECT_EQ(buffer.Read(rest.data(), rest.size()), 20u);
  EXPECT_EQ(rest, bytes.substr(10));
  // This write must grow the allocation again, and the bytes land after the old 30.
  EXPECT_EQ(buffer.Write("xyz", 3), 3u);
  EXPECT_EQ(Contents(buffer), bytes + "xyz");
  EXPECT_EQ(buffer.GetResult(), CXResult::OK);
}

// Writes 50000 bytes in 7-byte pieces, the last one 50000 mod 7 = 6 bytes, so the buffer grows
// many times while appending. Reading back from 0 must return the same bytes.
TEST(CXStreamDynamicBuffer, ManySmallWritesReadBack) {
  CXStreamDynamicBuffer buffer;
  const std::string bytes = PatternBytes(50000);
  for (size_t i = 0; i < bytes.size(); i += 7) {
    const size_t n = std::min<size_t>(7, bytes.size() - i);
    ASSERT_EQ(buffer.Write(bytes.data() + i, n), n);
  }
  EXPECT_EQ(buffer.GetSize(), bytes.size());
  buffer.Seek(0, CXStreamSeekOrigin::Absolute);
  std::string back(bytes.size(), '\0');
  EXPECT_EQ(buffer.Read(back.data(), back.size()), bytes.size());
  EXPECT_EQ(back, bytes);
  EXPECT_EQ(buffer.GetResult(), CXResult::OK);
}

TEST(CXStreamDynamicBuffer, ReadPastEndSetsEndOfData) {
  CXStreamDynamicBuffer buffer;
  buffer.Write("0123456789", 10);
  EXPECT_EQ(buffer.Seek(0, CXStreamSeekOrigin::Absolute), 0);
  char bytes[20] = {};
  // A 20-byte request gets the 10 bytes that exist, and the shortfall is reported as EndOfData.
  EXPECT_EQ(buffer.Read(bytes, sizeof(bytes)), 10u);
  EXPECT_EQ(std::string(bytes, 10), "0123456789");
  EXPECT_EQ(buffer.GetResult(), CXResult::EndOfData);
  EXPECT_TRUE(buffer.IsAtEnd());
}

// After reading 2 bytes the cursor is at 2, so the next write replaces 'cd' instead of appending.
// Seeking to 0 from the end then puts the cursor after 'f' for the append.
TEST(CXStreamDynamicBuffer, OverwriteInsideAndAppendAfterReading) {
  CXStreamDynamicBuffer buffer;
  buffer.Write("abcdef", 6);
  buffer.Seek(0, CXStreamSeekOrigin::Absolute);
  char bytes[2];
  buffer.Read(bytes, 2);
  buffer.Write("XY", 2);  // In read mode: through BufferedWrite, inside the data.
  buffer.Seek(0, CXStreamSeekOrigin::FromEnd);
  buffer.Write("gh", 2);
  EXPECT_EQ(Contents(buffer), "abXYefgh");
}

TEST(CXStreamDynamicBuffer, SetSizeKeepsOrCutsThePosition) {
  CXStreamDynamicBuffer buffer;
  const std::string bytes = PatternBytes(100);
  buffer.Write(bytes.data(), bytes.size());
  // Cutting the size below the cursor moves the cursor to the new end, 10. Growing the size
  // afterwards leaves it there.
  buffer.SetSize(10);
  EXPECT_EQ(buffer.GetSize(), 10u);
  EXPECT_EQ(buffer.GetPosition(), 10);
  buffer.SetSize(8000);
  EXPECT_EQ(buffer.GetSize(), 8000u);
  EXPECT_EQ(buffer.GetPosition(), 10);
  // Bytes once cut off come back as zeros, not as their old values.
  const std::string contents = Contents(buffer);
  EXPECT_EQ(contents.substr(0, 10), bytes.substr(0, 10));
  EXPECT_EQ(contents.substr(10), std::string(7990, '\0'));
}

// Seeking past the 2 written bytes is allowed, and the write at 5 fills offsets 2 to 4 with zeros.
TEST(CXStreamDynamicBuffer, SeekBeyondDataThenWriteFillsWithZeros) {
  CXStreamDynamicBuffer buffer;
  buffer.Write("ab", 2);
  EXPECT_EQ(buffer.Seek(5, CXStreamSeekOrigin::Absolute), 5);
  buffer.Write("c", 1);
  EXPECT_EQ(Contents(buffer), std::string("ab\0\0\0c", 6));
}

TEST(CXStreamDynamicBuffer, NegativeSeekIsRefused) {
  CXStreamDynamicBuffer buffer;
  buffer.Write("abc", 3);
  // A negative absolute target is refused: Seek returns 0 and the result becomes InvalidArgument.
  EXPECT_EQ(buffer.Seek(-1, CXStreamSeekOrigin::Absolute), 0);
  EXPECT_EQ(buffer.GetResult(), CXResult::InvalidArgument);
}

// Every row copies from the cursor at 2. Three bytes 'cde' end at 5. Asking for 10 when 4 remain
// copies 'cdef', ends at 6 and gives EndOfData. A destination with room for 1 byte takes 'c',
// gives Failed and leaves the cursor at 3, so only accepted bytes are counted.
TEST(CXStreamDynamicBuffer, WriteTo) {
  const struct {
    const char* name;
    uint64_t n;
    uint64_t destinationRoom;
    CXResult result;
    std::string written;
    int64_t position;
  } cases[] = {
      {"All", 3, UINT64_MAX, CXResult::OK, "cde", 5},
      {"MoreThanLeft", 10, UINT64_MAX, CXResult::EndOfData, "cdef", 6},
      {"DestinationFull", 3, 1, CXResult::Failed, "c", 3},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    CXStreamDynamicBuffer buffer;
    buffer.Write("abcdef", 6);
    buffer.Seek(2, CXStreamSeekOrigin::Absolute);
    FakeStream destination("", CXStreamFlags::Writable);
    destination.writeRoom = row.destinationRoom;
    EXPECT_EQ(buffer.WriteTo(&destination, row.n), row.result);
    EXPECT_EQ(destination.written, row.written);
    EXPECT_EQ(buffer.GetPosition(), row.position);
  }
}

// The target lives on the stack, so the wrapper gets kNotOwned. With kWriteBackOnClose, its cached
// write reaches the target only when the wrapper leaves scope, appending after the existing '>'.
TEST(CXStreamMemoryCacheWrapper, WritesBackOnClose) {
  CXStreamDynamicBuffer target;
  target.Write(">", 1);
  {
    CXStreamMemoryCacheWrapper wrapper(&target, CXStreamMemoryCacheWrapper::kWriteBackOnClose |
                                                    CXStreamMemoryCacheWrapper::kNotOwned);
    wrapper.Write("cached", 6);
    EXPECT_EQ(target.GetSize(), 1u);  // Nothing written back yet.
  }
  EXPECT_EQ(Contents(target), ">cached");
}

}  // namespace
