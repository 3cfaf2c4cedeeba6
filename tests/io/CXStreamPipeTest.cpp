// CXStreamPipeTest.cpp - the two ends of an in-process pipe.
#include "io/CXStreamPipe.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CXStreamPipe, WriteReachesThePeerAndCallsItsCallbackOnce) {
  CXStreamPipe a;
  CXStreamPipe b;
  CXStreamPipe::Connect(a, b);
  int aCalls = 0;
  int bCalls = 0;
  a.SetDataCallback([&] { ++aCalls; });
  b.SetDataCallback([&] { ++bCalls; });

  // Bytes written on one end land in the other end's incoming bytes. That end's data callback runs
  // once for the write.
  EXPECT_EQ(a.Write("abcdef", 6), 6u);
  EXPECT_EQ(b.GetSize(), 6u);
  EXPECT_EQ(a.GetSize(), 0u);
  EXPECT_EQ(bCalls, 1);
  EXPECT_EQ(aCalls, 0);
  // A zero-length write delivers nothing and calls no callback.
  EXPECT_EQ(a.Write("", 0), 0u);
  EXPECT_EQ(bCalls, 1);

  EXPECT_EQ(b.Write("xy", 2), 2u);
  char buffer[6];
  // Each end reads its own incoming bytes, in the order they were written.
  EXPECT_EQ(a.Read(buffer, 2), 2u);
  EXPECT_EQ(std::string(buffer, 2), "xy");
  EXPECT_EQ(b.Read(buffer, 6), 6u);
  EXPECT_EQ(std::string(buffer, 6), "abcdef");
  EXPECT_EQ(a.GetResult(), CXResult::OK);
  EXPECT_EQ(b.GetResult(), CXResult::OK);
}

TEST(CXStreamPipe, ClosingOneEndEndsBothAfterWhatWasWritten) {
  CXStreamPipe a;
  CXStreamPipe b;
  CXStreamPipe::Connect(a, b);
  a.Write("abc", 3);
  a.Close();
  EXPECT_FALSE(a.IsOpen());
  char buffer[8];
  // Closing one end ends both. The peer still gets the bytes written before the close, then
  // EndOfData.
  EXPECT_EQ(b.Read(buffer, 8), 3u);  // Does not wait: the pipe is closed.
  EXPECT_EQ(std::string(buffer, 3), "abc");
  EXPECT_EQ(b.GetResult(), CXResult::EndOfData);
  EXPECT_TRUE(b.IsAtEnd());
  // Neither end has a peer now: writes go nowhere and record nothing.
  EXPECT_EQ(a.Write("x", 1), 0u);
  EXPECT_EQ(b.Write("x", 1), 0u);
  // A write with no peer returns 0 but leaves the result at OK.
  EXPECT_EQ(a.GetResult(), CXResult::OK);
}

TEST(CXStreamPipe, UnconnectedWriteGoesNowhere) {
  CXStreamPipe alone;
  EXPECT_EQ(alone.Write("abc", 3), 0u);
  EXPECT_EQ(alone.GetResult(), CXResult::OK);
}

TEST(CXStreamPipe, DestroyingAnEndClosesThePipe) {
  CXStreamPipe b;
  {
    CXStreamPipe a;
    CXStreamPipe::Connect(a, b);
    a.Write("z", 1);
  }
  // Destroying an end acts as a close. The survivor keeps the "z" byte and loses its own later
  // write.
  EXPECT_EQ(b.Write("lost", 4), 0u);
  char buffer[2];
  EXPECT_EQ(b.Read(buffer, 2), 1u);
  EXPECT_EQ(b.GetResult(), CXResult::EndOfData);
}

TEST(CXStreamPipe, PartialReadsPassToTheIncomingBytes) {
  CXStreamPipe a;
  CXStreamPipe b;
  CXStreamPipe::Connect(a, b);
  // Without this flag, a short read waits for the pipe to close. With it, Read returns whatever
  // has arrived.
  b.SetFlags(CXStreamFlags::PartialReads, CXStreamFlags::PartialReads);
  EXPECT_TRUE(b.HasFlags(CXStreamFlags::PartialReads));
  a.Write("ab", 2);
  char buffer[8];
  EXPECT_EQ(b.Read(buffer, 8), 2u);  // At once, not after a close.
}

}  // namespace
