#include "io/CXStreamConcat.h"

#include "io/CXStreamStaticBuffer.h"
#include "io/StreamTestSupport.h"
#include "foundation/support/TestText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CXStreamConcat, ReadsThePartsInOrder) {
  CXStreamStaticBuffer first;
  first.OpenReadOnly("abc", 3);
  CXStreamStaticBuffer second;
  second.OpenReadOnly("de", 2);
  CXStreamConcat concat;
  concat.Append(&first);
  concat.Append(&second);
  EXPECT_TRUE(concat.IsOpen());
  EXPECT_EQ(concat.GetSize(), 5u);
  EXPECT_EQ(concat.GetAvailable(), 5u);

  char bytes[10] = {};
  EXPECT_EQ(concat.Read(bytes, sizeof(bytes)), 5u);
  EXPECT_EQ(std::string(bytes, 5), "abcde");
  EXPECT_EQ(concat.GetResult(), CXResult::EndOfData);
  EXPECT_TRUE(concat.IsAtEnd());
  EXPECT_EQ(concat.GetPosition(), 5);
}

TEST(CXStreamConcat, WithoutPartsReadsNothing) {
  CXStreamConcat concat;
  char byte = 0;
  EXPECT_EQ(concat.Read(&byte, 1), 0u);
  EXPECT_EQ(concat.GetSize(), 0u);
}

// Byte-sized reads go through the read buffer, large ones straight to the parts; either
// way every byte comes once, in order, across the part boundaries.
TEST(CXStreamConcat, SmallAndLargeReadsAcrossParts) {
  const std::string all = PatternBytes(30000);
  CXStreamStaticBuffer parts[3];
  parts[0].OpenReadOnly(all.data(), 5000);
  parts[1].OpenReadOnly(all.data() + 5000, 1);
  parts[2].OpenReadOnly(all.data() + 5001, all.size() - 5001);
  CXStreamConcat concat;
  for (CXStreamStaticBuffer& part : parts) {
    concat.Append(&part);
  }
  std::string back;
  const size_t pieces[] = {1, 3, 4000, 2, 9000, 1, 1, 20000};
  for (size_t piece : pieces) {
    std::string bytes(piece, '\0');
    back.append(bytes.data(), concat.Read(bytes.data(), piece));
  }
  EXPECT_EQ(back, all);
  EXPECT_EQ(concat.GetPosition(), 30000);
}

// Letting go of a read window that was read to its end needs no seek, so neither a large
// read after a small one nor closing part-way records a failure.
TEST(CXStreamConcat, LargeReadAfterBufferedReadStaysHealthy) {
  const std::string all = PatternBytes(6000);
  CXStreamStaticBuffer first;
  first.OpenReadOnly(all.data(), 3000);
  CXStreamStaticBuffer second;
  second.OpenReadOnly(all.data() + 3000, 3000);
  CXStreamConcat concat;
  concat.Append(&first);
  concat.Append(&second);
  std::string bytes(5000, '\0');
  EXPECT_EQ(concat.Read(bytes.data(), 1), 1u);
  EXPECT_EQ(concat.Read(bytes.data() + 1, 4999), 4999u);
  EXPECT_EQ(bytes, all.substr(0, 5000));
  EXPECT_EQ(concat.GetResult(), CXResult::OK);
  EXPECT_EQ(concat.GetAvailable(), 1000u);
  concat.Close();
  EXPECT_EQ(concat.GetResult(), CXResult::OK);
  EXPECT_FALSE(concat.IsOpen());
}

TEST(CXStreamConcat, SeeksBackInsideItsBufferOnly) {
  CXStreamStaticBuffer part;
  part.OpenReadOnly("0123456789", 10);
  CXStreamConcat concat;
  concat.Append(&part);
  char bytes[4] = {};
  concat.Read(bytes, 4);
  EXPECT_EQ(concat.Seek(1, CXStreamSeekOrigin::Absolute), 1);
  concat.Read(bytes, 2);
  EXPECT_EQ(std::string(bytes, 2), "12");
  EXPECT_EQ(concat.Seek(3, CXStreamSeekOrigin::Absolute), 3);
  EXPECT_EQ(concat.GetResult(), CXResult::OK);
  // Beyond the buffered bytes the parts cannot follow.
  EXPECT_EQ(concat.Seek(20, CXStreamSeekOrigin::Absolute), 0);
  EXPECT_EQ(concat.GetResult(), CXResult::NotSupported);
}

TEST(CXStreamConcat, FailingPartHandsItsFailureOver) {
  FakeStream failing(
      "abc", CXStreamFlags::Readable | CXStreamFlags::SizeKnown | CXStreamFlags::Positioned);
  failing.maxReadPiece = 2;  // Short without reaching its end.
  failing.SetResult(CXResult::OutOfResources);
  CXStreamConcat concat;
  concat.Append(&failing);
  char bytes[3000];
  EXPECT_EQ(concat.Read(bytes, sizeof(bytes)), 2u);
  EXPECT_EQ(concat.GetResult(), CXResult::OutOfResources);
  EXPECT_EQ(failing.GetResult(), CXResult::OK);
}

// A part that cannot tell how much it holds makes the total unknown instead of being
// asked (which would record a failure on it).
TEST(CXStreamConcat, PartWithoutSizeMakesTheSizeUnknown) {
  CXStreamStaticBuffer sized;
  sized.OpenReadOnly("abc", 3);
  FakeStream socketLike("xyz", 0x043);
  CXStreamConcat concat;
  concat.Append(&sized);
  concat.Append(&socketLike);
  EXPECT_FALSE(concat.HasFlags(CXStreamFlags::SizeKnown));
  EXPECT_EQ(socketLike.GetResult(), CXResult::OK);
  char bytes[6] = {};
  EXPECT_EQ(concat.Read(bytes, 6), 6u);
  EXPECT_EQ(std::string(bytes, 6), "abcxyz");

  concat.Close();
  EXPECT_TRUE(concat.HasFlags(CXStreamFlags::SizeKnown));
  EXPECT_EQ(concat.GetPosition(), 0);
}

}  // namespace
