// CXStreamReadAheadTest.cpp - the receive window over a connection stream, with a scripted
// connection standing in for the socket.
#include "net/CXStreamReadAhead.h"

#include "ScriptedStream.h"
#include "foundation/support/TestText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Reads the whole stream in reads of the given sizes, taken in turn.
std::string ReadAll(CXStream& stream, const std::vector<uint64_t>& sizes) {
  std::string all;
  for (size_t i = 0; stream.GetResult() == CXResult::OK; ++i) {
    std::string piece(sizes[i % sizes.size()], '?');
    const uint64_t count = stream.Read(piece.data(), piece.size());
    all.append(piece, 0, count);
  }
  return all;
}

TEST(CXStreamReadAhead, DeliversEveryByteOnceInOrder) {
  const std::string input = PatternBytes(100000);
  const struct {
    const char* name;
    uint64_t innerPiece;  // The most one read of the connection brings.
    uint64_t window;
    std::vector<uint64_t> sizes;
    bool partial;
  } rows[] = {
      {"SingleBytes", UINT64_MAX, 4096, {1}, false},
      {"SmallPiecesFromTheNetwork", 7, 4096, {1, 100, 5000}, false},
      {"MixedSizesPartial", 1000, 4096, {3, 10000, 1, 4096, 4095}, true},
      {"LargeReadsPastTheWindow", UINT64_MAX, 16, {5, 70000}, false},
      {"WindowOfOne", 9, 1, {2, 1}, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ScriptedStream connection(input, row.innerPiece);
    CXStreamReadAhead stream(&connection, row.window);
    if (row.partial) {
      stream.SetFlags(CXStreamFlags::PartialReads, CXStreamFlags::PartialReads);
    }
    EXPECT_TRUE(ReadAll(stream, row.sizes) == input);
    EXPECT_EQ(stream.GetResult(), CXResult::EndOfData);
    EXPECT_TRUE(stream.IsAtEnd());
    EXPECT_EQ(stream.GetPosition(), static_cast<int64_t>(input.size()));
  }
}

TEST(CXStreamReadAhead, SmallReadsCostOneConnectionReadPerWindow) {
  const std::string input = PatternBytes(40000);
  ScriptedStream connection(input);
  CXStreamReadAhead stream(&connection, 4096);
  std::string all;
  char c = 0;
  while (stream.Read(&c, 1) == 1) {
    all.push_back(c);
  }
  EXPECT_TRUE(all == input);
  // Ten windows of 4096 bytes and the read that finds the end.
  EXPECT_EQ(connection.readCalls, 11);
}

TEST(CXStreamReadAhead, LeavesWhatFollowsForTheNextRead) {
  ScriptedStream connection("head|body and more");
  CXStreamReadAhead stream(&connection);
  char head[5] = {};
  ASSERT_EQ(stream.Read(head, 5), 5u);
  EXPECT_EQ(std::string(head, 5), "head|");
  // Everything came in one read of the connection and waits in the window.
  EXPECT_EQ(connection.Rest(), "");
  EXPECT_EQ(stream.GetWindowCount(), 13u);
  EXPECT_TRUE(stream.IsDataAvailable());
  stream.SetFlags(CXStreamFlags::PartialReads, CXStreamFlags::PartialReads);
  char body[100] = {};
  // Partial mode: what the window holds, without waiting for more.
  EXPECT_EQ(stream.Read(body, sizeof(body)), 13u);
  EXPECT_EQ(std::string(body, 13), "body and more");
  EXPECT_EQ(stream.GetResult(), CXResult::OK);
}

TEST(CXStreamReadAhead, ShortReadAtTheEndGivesBytesSoFar) {
  ScriptedStream connection("abc", 2);
  CXStreamReadAhead stream(&connection);
  char bytes[10] = {};
  EXPECT_EQ(stream.Read(bytes, sizeof(bytes)), 3u);
  EXPECT_EQ(std::string(bytes, 3), "abc");
  EXPECT_EQ(stream.GetResult(), CXResult::EndOfData);
  // A failed stream reads nothing more from the connection.
  const int callsBefore = connection.readCalls;
  EXPECT_EQ(stream.Read(bytes, sizeof(bytes)), 0u);
  EXPECT_EQ(connection.readCalls, callsBefore);
}

TEST(CXStreamReadAhead, WritesGoThroughAtOnceAndCloseReachesTheConnection) {
  ScriptedStream connection("answer");
  CXStreamReadAhead stream(&connection);
  EXPECT_TRUE(stream.IsOpen());
  char c = 0;
  ASSERT_EQ(stream.Read(&c, 1), 1u);
  EXPECT_EQ(stream.Write("GET", 3), 3u);
  EXPECT_EQ(connection.written, "GET");
  stream.Close();
  EXPECT_FALSE(connection.IsOpen());
  EXPECT_FALSE(stream.IsOpen());
  // The bytes that were waiting are dropped with the connection.
  EXPECT_EQ(stream.GetWindowCount(), 0u);
}

}  // namespace
