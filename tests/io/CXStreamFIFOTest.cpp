// CXStreamFIFOTest.cpp - the thread-safe byte queue: order, waiting readers, closing.
#include "io/CXStreamFIFO.h"

#include "concurrency/ConcurrencyTestSupport.h"
#include "foundation/support/TestText.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

// Writes queue up in order, and a read of exactly what is queued returns without waiting. An empty
// write adds nothing and returns 0.
TEST(CXStreamFIFO, ReadsWhatWasWrittenWithoutWaiting) {
  CXStreamFIFO fifo;
  EXPECT_EQ(fifo.Write("abc", 3), 3u);
  EXPECT_EQ(fifo.Write("de", 2), 2u);
  EXPECT_EQ(fifo.Write("", 0), 0u);
  EXPECT_EQ(fifo.GetSize(), 5u);
  char buffer[5];
  EXPECT_EQ(fifo.Read(buffer, 5), 5u);
  EXPECT_EQ(std::string(buffer, 5), "abcde");
  EXPECT_EQ(fifo.GetSize(), 0u);
  EXPECT_EQ(fifo.GetResult(), CXResult::OK);
}

// Reads of 3, 4, 1 and 2 bytes cross the boundaries of the 4-, 2- and 4-byte writes. The size
// drops by each piece.
TEST(CXStreamFIFO, ReadsAcrossAndWithinWrites) {
  CXStreamFIFO fifo;
  fifo.Write("0123", 4);
  fifo.Write("45", 2);
  fifo.Write("6789", 4);
  std::string received;
  for (const uint64_t piece : {uint64_t{3}, uint64_t{4}, uint64_t{1}, uint64_t{2}}) {
    char buffer[4];
    ASSERT_EQ(fifo.Read(buffer, piece), piece);
    received.append(buffer, piece);
    EXPECT_EQ(fifo.GetSize(), 10u - received.size());
  }
  EXPECT_EQ(received, "0123456789");
}

// A 10-byte read with only 4 bytes queued blocks rather than returning short. The 50 ms sleep
// gives the reader time to start waiting, and the later 6-byte write completes it with all 10
// bytes.
TEST(CXStreamFIFO, ShortReadWaitsUntilMoreDataArrives) {
  CXStreamFIFO fifo;
  fifo.Write("abcd", 4);
  std::string received(10, '\0');
  uint64_t count = 0;
  TestWorker reader([&] { count = fifo.Read(received.data(), 10); });
  ::Sleep(50);
  EXPECT_FALSE(reader.IsDone());
  fifo.Write("efghij", 6);
  ASSERT_TRUE(reader.WaitDone());
  EXPECT_EQ(count, 10u);
  EXPECT_EQ(received, "abcdefghij");
  EXPECT_EQ(fifo.GetResult(), CXResult::OK);
}

// Close wakes the blocked reader, which returns the 4 queued bytes and records EndOfData. The FIFO
// then reports being at its end and no longer open.
TEST(CXStreamFIFO, CloseEndsAWaitingReadWithWhatIsThere) {
  CXStreamFIFO fifo;
  fifo.Write("abcd", 4);
  std::string received(10, '\0');
  uint64_t count = 0;
  TestWorker reader([&] { count = fifo.Read(received.data(), 10); });
  ::Sleep(50);
  EXPECT_FALSE(reader.IsDone());
  fifo.Close();
  ASSERT_TRUE(reader.WaitDone());
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(received.substr(0, 4), "abcd");
  EXPECT_EQ(fifo.GetResult(), CXResult::EndOfData);
  EXPECT_TRUE(fifo.IsAtEnd());
  EXPECT_FALSE(fifo.IsOpen());
}

// Bytes queued before Close stay readable. Only a read on the emptied, closed FIFO returns 0 with
// EndOfData.
TEST(CXStreamFIFO, ClosedFifoStillDeliversWhatItHolds) {
  CXStreamFIFO fifo;
  fifo.Write("abc", 3);
  fifo.Close();
  char buffer[3];
  EXPECT_EQ(fifo.Read(buffer, 3), 3u);
  EXPECT_EQ(fifo.GetResult(), CXResult::OK);
  EXPECT_EQ(fifo.Read(buffer, 1), 0u);
  EXPECT_EQ(fifo.GetResult(), CXResult::EndOfData);
}

// With PartialReads set, a read returns what is queued without waiting. A read on an empty,
// still-open FIFO returns 0 while the result stays OK.
TEST(CXStreamFIFO, PartialReadsReturnWhatIsThere) {
  CXStreamFIFO fifo;
  fifo.SetFlags(CXStreamFlags::PartialReads | CXStreamFlags::Readable,
                CXStreamFlags::PartialReads | CXStreamFlags::Readable);
  EXPECT_TRUE(fifo.HasFlags(CXStreamFlags::PartialReads | CXStreamFlags::Readable));
  fifo.Write("abcd", 4);
  char buffer[10];
  EXPECT_EQ(fifo.Read(buffer, 10), 4u);
  EXPECT_EQ(fifo.Read(buffer, 10), 0u);
  EXPECT_EQ(fifo.GetResult(), CXResult::OK);
  // Other bits of the mask are ignored.
  fifo.SetFlags(0, CXStreamFlags::PartialReads | CXStreamFlags::Readable);
  EXPECT_FALSE(fifo.HasFlags(CXStreamFlags::PartialReads));
  EXPECT_TRUE(fifo.HasFlags(CXStreamFlags::Readable));
}

// Four writers each push 2000 three-byte records: the writer index, then a 16-bit counter with the
// low byte first. One reader checks that each record arrives whole and that each writer's counters
// come in order.
TEST(CXStreamFIFO, ManyWritersOneReaderLoseNothing) {
  constexpr int kWriters = 4;
  constexpr int kWritesEach = 2000;
  CXStreamFIFO fifo;
  std::vector<std::unique_ptr<TestWorker>> writers;
  for (int writer = 0; writer < kWriters; ++writer) {
    writers.push_back(std::make_unique<TestWorker>([&fifo, writer] {
      for (int i = 0; i < kWritesEach; ++i) {
        const uint8_t record[3] = {static_cast<uint8_t>(writer), static_cast<uint8_t>(i & 0xff),
                                   static_cast<uint8_t>(i >> 8)};
        fifo.Write(record, 3);
      }
    }));
  }
  std::vector<int> next(kWriters, 0);
  bool inOrder = true;
  TestWorker reader([&] {
    for (int n = 0; n < kWriters * kWritesEach; ++n) {
      uint8_t record[3];
      // A read returning fewer than 3 bytes fails the whole run, and the reader stops.
      if (fifo.Read(record, 3) != 3) {
        inOrder = false;
        return;
      }
      inOrder =
          inOrder && record[0] < kWriters && (record[1] | (record[2] << 8)) == next[record[0]];
      // A record with an out-of-range writer byte has already failed the check. It is counted
      // against writer 0 so next is never indexed out of bounds.
      ++next[record[0] < kWriters ? record[0] : 0];
    }
  });
  ASSERT_TRUE(reader.WaitDone());
  EXPECT_TRUE(inOrder);
  // Every writer's counter must reach 2000, so no record was lost or repeated, and the FIFO must
  // end empty.
  EXPECT_EQ(next, std::vector<int>(kWriters, kWritesEach));
  EXPECT_EQ(fifo.GetSize(), 0u);
  for (auto& writer : writers) {
    EXPECT_TRUE(writer->WaitDone());
  }
}

}  // namespace
