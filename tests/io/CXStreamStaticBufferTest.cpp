/*
 * Tests a stream over a fixed block of memory. It covers a read-only view that refuses writes, a
 * caller's block attached with a count of bytes already holding data, a block the stream allocates
 * for itself, and a growth callback that swaps in a larger block when a write runs past capacity.
 * Each test opens the stream with OpenReadOnly, Attach or AllocateOwnedBlock before reading or
 * writing, and checks the result code along with the byte counts.
 */
#include "io/CXStreamStaticBuffer.h"

#include "foundation/support/TestText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

TEST(CXStreamStaticBuffer, ReadOnlyViewRefusesWrites) {
  char data[] = "hello";
  CXStreamStaticBuffer view;
  // The size passed is 5, which leaves out the array's terminating zero, so the view reports 5
  // bytes rather than 6.
  view.OpenReadOnly(data, 5);
  EXPECT_TRUE(view.IsOpen());
  EXPECT_EQ(view.GetSize(), 5u);
  char bytes[5] = {};
  EXPECT_EQ(view.Read(bytes, 5), 5u);
  EXPECT_EQ(std::string(bytes, 5), "hello");
  EXPECT_EQ(view.GetResult(), CXResult::OK);

  // Seeking back to 0 puts the refused write over the 'h', so finding data still "hello" shows
  // that no byte reached the block.
  view.Seek(0, CXStreamSeekOrigin::Absolute);
  EXPECT_EQ(view.Write("J", 1), 0u);
  EXPECT_EQ(view.GetResult(), CXResult::AccessDenied);
  EXPECT_STREQ(data, "hello");
}

TEST(CXStreamStaticBuffer, NullBlockWithSizeStaysClosed) {
  CXStreamStaticBuffer view;
  view.OpenReadOnly(nullptr, 5);
  EXPECT_FALSE(view.IsOpen());
  EXPECT_EQ(view.GetResult(), CXResult::InvalidArgument);

  CXStreamStaticBuffer attached;
  // A null block with a nonzero capacity makes Attach return null and leaves the stream closed,
  // just as OpenReadOnly does.
  EXPECT_EQ(attached.Attach(nullptr, 16, 0), nullptr);
  EXPECT_FALSE(attached.IsOpen());
  EXPECT_EQ(attached.GetResult(), CXResult::InvalidArgument);

  // Opening again resets the result.
  char block[4];
  attached.Attach(block, sizeof(block), 0);
  EXPECT_EQ(attached.GetResult(), CXResult::OK);
}

TEST(CXStreamStaticBuffer, AttachedBlockReadsOnlyItsData) {
  char block[16] = "abcd";
  CXStreamStaticBuffer stream;
  // The third argument counts the bytes already holding data. Attach returns the first byte after
  // them (block + 4), and GetSize reports those 4 bytes, not the 16-byte capacity.
  EXPECT_EQ(stream.Attach(block, sizeof(block), 4), reinterpret_cast<uint8_t*>(block) + 4);
  EXPECT_EQ(stream.GetSize(), 4u);
  // Seeking to 10 is accepted because it lies within the 16-byte capacity, but only the 4 data
  // bytes are readable there, so the read returns 0 and records EndOfData.
  EXPECT_EQ(stream.Seek(10, CXStreamSeekOrigin::Absolute), 10);
  char byte = 0;
  EXPECT_EQ(stream.Read(&byte, 1), 0u);
  EXPECT_EQ(stream.GetResult(), CXResult::EndOfData);
  // A seek past the block is clamped to the capacity, 16, not to the data size, 4.
  EXPECT_EQ(stream.Seek(100, CXStreamSeekOrigin::Absolute), 16);
}

TEST(CXStreamStaticBuffer, WritesStopAtTheCapacity) {
  char block[8] = {};
  CXStreamStaticBuffer stream;
  stream.Attach(block, sizeof(block), 0);
  // There is no growth callback, so the 10-byte write fills the 8 bytes, drops the last two,
  // records EndOfData and leaves the position at the end.
  EXPECT_EQ(stream.Write("0123456789", 10), 8u);
  EXPECT_EQ(stream.GetResult(), CXResult::EndOfData);
  EXPECT_TRUE(stream.IsAtEnd());
  EXPECT_EQ(stream.GetSize(), 8u);
  EXPECT_EQ(std::string(block, 8), "01234567");

  stream.Rewind();
  char back[8] = {};
  EXPECT_EQ(stream.Read(back, 8), 8u);
  EXPECT_EQ(std::string(back, 8), "01234567");
}

TEST(CXStreamStaticBuffer, OwnedBlockWriteThenRead) {
  auto stream = std::make_unique<CXStreamStaticBuffer>();  // From the small-object cache.
  // Opens the stream on a block of kOwnedBlockSize bytes that the stream holds itself.
  stream->AllocateOwnedBlock();
  EXPECT_EQ(stream->Write("padding", 7), 7u);
  EXPECT_EQ(stream->GetSize(), 7u);
  stream->Rewind();
  char bytes[7] = {};
  EXPECT_EQ(stream->Read(bytes, 7), 7u);
  EXPECT_EQ(std::string(bytes, 7), "padding");
  // One byte more than the owned block holds, so the write below must come back exactly one byte
  // short: the owned block does not grow.
  const std::string full = PatternBytes(CXStreamStaticBuffer::kOwnedBlockSize + 1);
  stream->Rewind();
  EXPECT_EQ(stream->Write(full.data(), full.size()), CXStreamStaticBuffer::kOwnedBlockSize);
  // Close gives up the block, so the stream reports closed and a size of 0.
  stream->Close();
  EXPECT_FALSE(stream->IsOpen());
  EXPECT_EQ(stream->GetSize(), 0u);
}

TEST(CXStreamStaticBuffer, GrowthCallbackMovesToALargerBlock) {
  std::vector<std::unique_ptr<char[]>> blocks;
  blocks.push_back(std::make_unique<char[]>(4));
  uint64_t capacity = 4;
  CXStreamStaticBuffer stream;
  stream.Attach(blocks.back().get(), capacity, 0);
  // The callback receives the count of bytes the current write lacks, copies the old contents into
  // a block that much larger and hands it over with ReplaceBlock. For the 10-byte write into 4
  // bytes, a missing count of 6 gives a capacity of 10. Every block stays in blocks, and the last
  // one is the block the stream wrote into.
  stream.SetGrowthCallback([&](uint64_t& missing) {
    const uint64_t newCapacity = capacity + missing;
    auto larger = std::make_unique<char[]>(newCapacity);
    std::memcpy(larger.get(), blocks.back().get(), capacity);
    stream.ReplaceBlock(larger.get(), newCapacity);
    capacity = newCapacity;
    blocks.push_back(std::move(larger));
  });
  EXPECT_EQ(stream.Write("0123456789", 10), 10u);
  EXPECT_EQ(stream.GetResult(), CXResult::OK);
  EXPECT_EQ(stream.GetSize(), 10u);
  EXPECT_EQ(std::string(blocks.back().get(), 10), "0123456789");
}

}  // namespace
