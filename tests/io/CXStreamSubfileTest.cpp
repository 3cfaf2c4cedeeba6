/*
 * Tests a stream that presents a fixed-length range of a parent stream, starting where the parent
 * stands when Open is called. Reads, writes and seeks go through to the parent and are cut at the
 * range's end. Closing, whether explicit or by destruction, leaves the parent just after the
 * range: by seeking, or by reading when the parent cannot seek. The Parent helper fills a dynamic
 * buffer with 1000 pattern bytes and keeps a copy, so tests can compare what the range gives with
 * the parent's bytes at the same offsets.
 */
#include "io/CXStreamSubfile.h"

#include "io/CXStreamDynamicBuffer.h"
#include "io/StreamTestSupport.h"
#include "foundation/support/TestText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A 1000-byte parent standing at `position`.
class Parent {
 public:
  // Writing the pattern leaves the buffer at 1000, so the seek is what places the parent where the
  // range will begin.
  explicit Parent(int64_t position) : m_bytes(PatternBytes(1000)) {
    m_stream.Write(m_bytes.data(), m_bytes.size());
    m_stream.Seek(position, CXStreamSeekOrigin::Absolute);
  }
  CXStreamDynamicBuffer& Stream() { return m_stream; }
  std::string Bytes(size_t start, size_t length) const { return m_bytes.substr(start, length); }

 private:
  std::string m_bytes;
  CXStreamDynamicBuffer m_stream;
};

TEST(CXStreamSubfile, ReadsAreCutToTheRange) {
  Parent parent(100);
  CXStreamSubfile range;
  // The range covers parent bytes 100 to 109.
  range.Open(&parent.Stream(), 10);
  EXPECT_EQ(range.GetSize(), 10u);
  char bytes[20] = {};
  // Twenty bytes are asked for but only 10 remain in the range, so the read stops there and
  // records EndOfData, and the parent stands one past the range at 110.
  EXPECT_EQ(range.Read(bytes, 20), 10u);
  EXPECT_EQ(std::string(bytes, 10), parent.Bytes(100, 10));
  EXPECT_EQ(range.GetResult(), CXResult::EndOfData);
  EXPECT_TRUE(range.IsAtEnd());
  EXPECT_EQ(parent.Stream().GetPosition(), 110);
}

TEST(CXStreamSubfile, CloseLeavesParentAtEndOfRange) {
  const struct {
    const char* name;
    int64_t seekTo;  // -1: read 4 bytes instead.
  } cases[] = {
      {"AfterReadingSome", -1},
      {"AfterSeekingPastTheEnd", 15},
      {"Untouched", 0},
  };
  // Each row leaves the range in a different state: part read, seeked past its 10-byte end, or
  // untouched. In every case, destruction must move the parent to 100 + 10 = 110.
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    Parent parent(100);
    {
      CXStreamSubfile range;
      range.Open(&parent.Stream(), 10);
      if (row.seekTo < 0) {
        char bytes[4];
        EXPECT_EQ(range.Read(bytes, 4), 4u);
      } else {
        range.Seek(row.seekTo, CXStreamSeekOrigin::Absolute);
      }
    }  // Destruction closes.
    EXPECT_EQ(parent.Stream().GetPosition(), 110);
  }
}

// A parent that cannot seek is skipped by reading.
TEST(CXStreamSubfile, CloseSkipsAnUnseekableParentByReading) {
  // The parent is only Readable, so Close cannot seek it. After 5 bytes read before Open and 5
  // through the range, Close reads the remaining 45, leaving the parent at 5 + 50 = 55.
  FakeStream parent(PatternBytes(100), CXStreamFlags::Readable);
  char bytes[5];
  parent.Read(bytes, 5);
  CXStreamSubfile range;
  range.Open(&parent, 50);
  range.Read(bytes, 5);
  range.Close();
  EXPECT_EQ(parent.GetPosition(), 55);
}

TEST(CXStreamSubfile, SeekMovesTheParent) {
  Parent parent(100);
  CXStreamSubfile range;
  range.Open(&parent.Stream(), 10);
  // Range position 4 maps to parent position 100 + 4 = 104, and the one-byte read then advances
  // both, the range to 5.
  EXPECT_EQ(range.Seek(4, CXStreamSeekOrigin::Absolute), 4);
  EXPECT_EQ(parent.Stream().GetPosition(), 104);
  char byte = 0;
  range.Read(&byte, 1);
  EXPECT_EQ(byte, parent.Bytes(104, 1)[0]);
  EXPECT_EQ(range.GetPosition(), 5);
}

TEST(CXStreamSubfile, ShortParentIsLoggedAndEndsEarly) {
  // From 980 the parent has only 20 of the 50 requested bytes. Open logs the parent's position,
  // the requested length and the parent's size, but still opens, and reads end after the 20 bytes
  // that exist.
  Parent parent(980);
  CXStreamSubfile range;
  {
    CapturedLog log;
    range.Open(&parent.Stream(), 50);
    ASSERT_EQ(log.Get().size(), 1u);
    EXPECT_EQ(log.Get()[0], "CXStreamSubfile::Open> parent smaller than subfile (980, 50, 1000)");
  }
  char bytes[50];
  EXPECT_EQ(range.Read(bytes, 50), 20u);
  EXPECT_EQ(std::string(bytes, 20), parent.Bytes(980, 20));
  EXPECT_EQ(range.GetResult(), CXResult::EndOfData);
  EXPECT_EQ(parent.Stream().GetResult(), CXResult::OK);  // Taken over by the range.
}

TEST(CXStreamSubfile, WritesStayInsideTheRange) {
  Parent parent(10);
  CXStreamSubfile range;
  range.Open(&parent.Stream(), 4);
  // The range is parent bytes 10 to 13. The 6-byte write stops after 4 with EndOfData, so parent
  // bytes 8, 9, 14 and 15 keep the pattern on either side of "ABCD".
  EXPECT_EQ(range.Write("ABCDEF", 6), 4u);
  EXPECT_EQ(range.GetResult(), CXResult::EndOfData);
  range.Close();
  parent.Stream().Seek(8, CXStreamSeekOrigin::Absolute);
  char bytes[8];
  parent.Stream().Read(bytes, 8);
  EXPECT_EQ(std::string(bytes, 8), parent.Bytes(8, 2) + "ABCD" + parent.Bytes(14, 2));
}

TEST(CXStreamSubfile, WithoutParentEveryOperationIsWrongState) {
  // With no parent, Read and Write both return 0 and record WrongState. ClearResult between them
  // shows that Write sets the result itself rather than leaving Read's.
  CXStreamSubfile range;
  char byte = 0;
  EXPECT_EQ(range.Read(&byte, 1), 0u);
  EXPECT_EQ(range.GetResult(), CXResult::WrongState);
  range.ClearResult();
  EXPECT_EQ(range.Write(&byte, 1), 0u);
  EXPECT_EQ(range.GetResult(), CXResult::WrongState);
  range.Close();  // Harmless.
}

}  // namespace
