// One exchange at a time, over a scripted connection instead of a socket.
#include "net/CXHTTPConnection.h"

#include "ScriptedStream.h"
#include "io/CXStreamDynamicBuffer.h"
#include "net/CXStreamReadAhead.h"
#include "foundation/support/TestText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The status line most rows start with; rows add their own header lines and blank line after it.
const std::string kHeadOK = "HTTP/1.1 200 OK\r\n";

// Covers the bytes from the buffer's data start to the end of its write window. A null data
// pointer, meaning nothing was written, gives an empty string instead of a range built from null.
std::string Contents(CXStreamDynamicBuffer& buffer) {
  const uint8_t* end = buffer.EndWriteWindow();
  const uint8_t* begin = buffer.GetData();
  return begin == nullptr ? std::string()
                          : std::string(reinterpret_cast<const char*>(begin),
                                        reinterpret_cast<const char*>(end));
}

// The method is given in lower case; the written head in the first test shows "GET", so it is
// upper-cased on the way out.
CXHTTPRequest GetRequest(const char* target) {
  CXHTTPRequest request;
  request.target = CXURI(target);
  request.method = "get";
  return request;
}

TEST(CXHTTPConnection, WritesRequestHeadInOneWrite) {
  ScriptedStream connection(kHeadOK + "Content-Length: 0\r\n\r\n");
  CXHTTPRequest request = GetRequest("/a/b?c=d");
  request.headers.Add("x-my-header", "1");
  request.headers.Add("eTag", "\"v\"");
  request.headers.Add("content-type", "text/plain");
  request.headers.Add("Content-Type", "second");
  CXHTTPResponse response;
  EXPECT_EQ(CXHTTPConnection::PerformTransaction(&connection, request, response, nullptr),
            CXResult::OK);
  // Header lines come out sorted by name without case. The two Content-Type lines stay in the
  // order they were added, and every name is recased at word starts, so "eTag" becomes "ETag". The
  // target carries no host, and no Host line is expected.
  EXPECT_EQ(connection.written,
            "GET /a/b?c=d HTTP/1.1\r\n"
            "Content-Type: text/plain\r\n"
            "Content-Type: second\r\n"
            "ETag: \"v\"\r\n"
            "X-My-Header: 1\r\n"
            "\r\n");
  EXPECT_EQ(response.status, 200);
}

TEST(CXHTTPConnection, ReadsResponseHeadAndBody) {
  // The value alone is kHeadLimit characters long, so any head holding this line is over the
  // limit.
  const std::string longLine = "X-Long: " + std::string(CXHTTPConnection::kHeadLimit, 'a');
  // Some worked rows. A non-numeric length reads as an empty body. A version other than 1.x is
  // BadData with status 404. A coding list other than plain chunked is WrongKind. Seventeen hex
  // digits overflow the chunk size. A chunk "abc" declared as 2 keeps "ab" and then fails.
  // Keep-alive without framing, a 206 with no output, and an over-limit length all leave the body
  // unread for the rest.
  const struct {
    const char* name;
    std::string input;
    CXResult result;
    int32_t status;
    std::string body;
    std::string rest;  // What the next exchange on the connection would read.
  } rows[] = {
      {"Length", kHeadOK + "Content-Length: 5\r\n\r\nhelloNEXT", CXResult::OK, 200, "hello",
       "NEXT"},
      {"LengthNotANumber", kHeadOK + "Content-Length: x\r\n\r\n", CXResult::OK, 200, "", ""},
      {"OldVersion", "HTTP/1.0 301 Moved\r\nContent-Length: 0\r\n\r\n", CXResult::OK, 301, "", ""},
      {"LineFeedsOnly", "HTTP/1.1 200 OK\nContent-Length: 2\n\nabNEXT", CXResult::OK, 200, "ab",
       "NEXT"},
      {"NoBlankAfterColon", kHeadOK + "Server:x\r\n\r\n", CXResult::BadData, 200, "", ""},
      {"OtherVersion", "HTTP/2 200\r\n\r\n", CXResult::BadData, 404, "", ""},
      {"OtherCoding", kHeadOK + "Transfer-Encoding: gzip, chunked\r\n\r\n", CXResult::WrongKind,
       200, "", ""},
      {"Chunked", kHeadOK + "Transfer-Encoding: Chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\nNEXT",
       CXResult::OK, 200, "hello", "NEXT"},
      {"ChunkedLineFeeds", kHeadOK + "Transfer-Encoding: chunked\r\n\r\n5\nhello\n2\n, \n0\n\n",
       CXResult::OK, 200, "hello, ", ""},
      {"ChunkExtensionAndTrailer",
       kHeadOK + "Transfer-Encoding: chunked\r\n\r\na;x=y\r\n0123456789\r\n0\r\nT: 1\r\n\r\nN",
       CXResult::OK, 200, "0123456789", "N"},
      {"BadChunkSize", kHeadOK + "Transfer-Encoding: chunked\r\n\r\n5g\r\nhello\r\n0\r\n\r\n",
       CXResult::BadData, 200, "", ""},
      {"ChunkSizeOverflow",
       kHeadOK + "Transfer-Encoding: chunked\r\n\r\n10000000000000000\r\nx\r\n0\r\n\r\n",
       CXResult::BadData, 200, "", ""},
      {"MissingChunkEnd", kHeadOK + "Transfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n0\r\n\r\n",
       CXResult::BadData, 200, "ab", ""},
      {"ChunkedCutShort", kHeadOK + "Transfer-Encoding: chunked\r\n\r\n5\r\nhel",
       CXResult::EndOfData, 200, "hel", ""},
      {"LengthCutShort", kHeadOK + "Content-Length: 10\r\n\r\nabc", CXResult::EndOfData, 200, "abc",
       ""},
      {"ClosedInHead", kHeadOK + "Content-Le", CXResult::EndOfData, 200, "", ""},
      {"ToTheEnd", kHeadOK + "Connection: close\r\n\r\nabc", CXResult::OK, 200, "abc", ""},
      {"KeptAliveWithoutLength", kHeadOK + "Connection: Keep-Alive\r\n\r\nabc", CXResult::BadData,
       200, "", "abc"},
      {"MemoryLimit", kHeadOK + "Content-Length: 67108865\r\n\r\nabc", CXResult::OutOfResources,
       200, "", "abc"},
      {"HeadTooLong", kHeadOK + longLine + "\r\n\r\n", CXResult::BadData, 200, "", ""},
      {"RangeWithoutOutput",
       "HTTP/1.1 206 Partial\r\nContent-Range: bytes 100-199/200\r\n\r\n" + std::string(100, 'r'),
       CXResult::BadData, 206, "", std::string(100, 'r')},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Each read of the scripted connection brings at most 3 bytes, so the status line, headers and
    // chunk lines must all be parsed across read boundaries.
    ScriptedStream connection(row.input, 3);
    CXHTTPResponse response;
    // The stale text shows that a transaction replaces the memory body rather than appending to
    // it; "LengthNotANumber" must end with an empty body.
    response.memoryBody.AppendArgument("stale");
    EXPECT_EQ(CXHTTPConnection::PerformTransaction(&connection, GetRequest("/"), response, nullptr),
              row.result);
    EXPECT_EQ(response.status, row.status);
    // A failing row with an empty expected body leaves the body unchecked, since whatever was read
    // before the failure is not specified.
    if (row.result == CXResult::OK || !row.body.empty()) {
      EXPECT_EQ(Text(response.memoryBody), row.body);
    }
    // An empty rest means "not checked" here, not "nothing left"; rows that must leave nothing are
    // not verified this way.
    if (row.rest != "") {
      EXPECT_EQ(connection.Rest(), row.rest);
    }
    // Whatever the outcome, the transaction does not leave PartialReads set on the connection.
    EXPECT_FALSE(connection.HasFlags(CXStreamFlags::PartialReads));
  }
}

// Over a connection with a window (as the pool's are) the head is read in blocks, and
// whatever came with it is the body's, or the next response's.
TEST(CXHTTPConnection, ReadsBodyThatCameWithTheHead) {
  const struct {
    const char* name;
    std::string input;
    std::string body;
    std::string rest;  // What the next exchange on the connection reads.
  } rows[] = {
      {"Length", kHeadOK + "Content-Length: 5\r\n\r\nhelloNEXT", "hello", "NEXT"},
      {"LengthLineFeedsOnly", "HTTP/1.1 200 OK\nContent-Length: 2\n\nabNEXT", "ab", "NEXT"},
      {"Chunked",
       kHeadOK + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n2\r\n, \r\n0\r\n\r\nNEXT",
       "hello, ", "NEXT"},
      {"ToTheEnd", kHeadOK + "Connection: close\r\n\r\nabc", "abc", ""},
      {"BodyLargerThanTheWindow",
       kHeadOK + "Content-Length: 70000\r\n\r\n" + PatternBytes(70000) + "NEXT",
       PatternBytes(70000), "NEXT"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A piece of 1 byte, 100 bytes, or the whole script in one read must all give the same body
    // and rest, however the head's window splits the bytes.
    for (const uint64_t piece : {uint64_t{1}, uint64_t{100}, UINT64_MAX}) {
      SCOPED_TRACE(piece);
      ScriptedStream socket(row.input, piece);
      // The read-ahead window may already hold body bytes, or the next response, when the head
      // ends.
      CXStreamReadAhead connection(&socket);
      CXHTTPResponse response;
      EXPECT_EQ(
          CXHTTPConnection::PerformTransaction(&connection, GetRequest("/"), response, nullptr),
          CXResult::OK);
      EXPECT_TRUE(Text(response.memoryBody) == row.body);
      // The buffer is one byte longer than the expected rest and filled with '?'. A stray extra
      // byte would therefore show, while the count Read returns trims the rest to what was really
      // there.
      std::string rest(row.rest.size() + 1, '?');
      rest.resize(connection.Read(rest.data(), rest.size()));
      EXPECT_EQ(rest, row.rest);
    }
  }
}

TEST(CXHTTPConnection, ReadsResponsesThatArriveTogetherInOrder) {
  // Three differently framed responses back to back. Each transaction must take exactly its own
  // bytes and leave the next response waiting in the window.
  const std::string both = kHeadOK + "Content-Length: 3\r\nConnection: keep-alive\r\n\r\none" +
                           kHeadOK + "Transfer-Encoding: chunked\r\n\r\n3\r\ntwo\r\n0\r\n\r\n" +
                           kHeadOK + "Content-Length: 5\r\n\r\nthree";
  ScriptedStream socket(both);
  CXStreamReadAhead connection(&socket);
  for (const char* body : {"one", "two", "three"}) {
    SCOPED_TRACE(body);
    CXHTTPResponse response;
    EXPECT_EQ(CXHTTPConnection::PerformTransaction(&connection, GetRequest("/"), response, nullptr),
              CXResult::OK);
    EXPECT_EQ(Text(response.memoryBody), body);
  }
  // All three came with the first read of the connection.
  EXPECT_EQ(socket.readCalls, 1);
}

// A long head costs one read of the connection per window, not one per byte.
TEST(CXHTTPConnection, ReadsLongHeadsInBlocks) {
  std::string manyLines;
  for (int i = 0; i < 5000; ++i) {
    manyLines += "X-" + std::to_string(i) + ": v\r\n";
  }
  const struct {
    const char* name;
    std::string headers;
    const char* lastName;
    std::string lastValue;
  } rows[] = {
      {"LongValue", "X-Long: " + std::string(40000, 'a') + "\r\n", "x-long",
       std::string(40000, 'a')},
      {"ManyShortLines", manyLines, "x-4999", "v"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string input = kHeadOK + row.headers + "Content-Length: 4\r\n\r\nbody";
    // Pieces of 1000 bytes, so one read of the socket brings at most 1000 bytes.
    ScriptedStream socket(input, 1000);
    CXStreamReadAhead connection(&socket);
    CXHTTPResponse response;
    EXPECT_EQ(CXHTTPConnection::PerformTransaction(&connection, GetRequest("/"), response, nullptr),
              CXResult::OK);
    // Checking the last header shows the whole long head was parsed. The lookup name differs in
    // case from the sent name and still matches.
    EXPECT_TRUE(Text(response.headers.Get(row.lastName)) == row.lastValue);
    EXPECT_EQ(Text(response.memoryBody), "body");
    // Pieces of 1000 bytes: one read each, and not one per byte.
    EXPECT_LE(socket.readCalls, static_cast<int>(input.size() / 1000 + 2));
  }
}

// The limit counts the head's characters, each line end (the blank line's too) as one.
TEST(CXHTTPConnection, RefusesHeadsOverTheLimit) {
  const int64_t limit = CXHTTPConnection::kHeadLimit;
  // "HTTP/1.1 200 OK" + line end, then "X: " + value + line end, then the blank line.
  const int64_t fixed = 16 + 4 + 1;
  std::string manyLines;
  // Each line counts 11 (its CRLF as one). The loop keeps adding while the running count is at
  // most the limit, so the lines end up just over it: 11 × (⌊limit/11⌋ + 1) > limit.
  for (int64_t characters = 0; characters <= limit; characters += 11) {
    manyLines += "X-Short: 1\r\n";  // 11 characters.
  }
  // AtTheLimit totals 16 + 4 + 1 + (limit − 21) = limit exactly and is accepted. One more 'a'
  // makes it one over and BadData.
  const struct {
    const char* name;
    std::string headers;
    CXResult result;
  } rows[] = {
      {"AtTheLimit", "X: " + std::string(static_cast<size_t>(limit - fixed), 'a') + "\r\n",
       CXResult::OK},
      {"OneOver", "X: " + std::string(static_cast<size_t>(limit - fixed + 1), 'a') + "\r\n",
       CXResult::BadData},
      {"ManyShortLines", manyLines, CXResult::BadData},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ScriptedStream socket("HTTP/1.1 200 OK\r\n" + row.headers + "\r\n");
    CXStreamReadAhead connection(&socket);
    CXHTTPResponse response;
    EXPECT_EQ(CXHTTPConnection::PerformTransaction(&connection, GetRequest("/"), response, nullptr),
              row.result);
    // The failure is also recorded on the connection stream itself, not only returned.
    EXPECT_EQ(connection.GetResult(), row.result);
  }
}

TEST(CXHTTPConnection, KeepsOtherHeadersWithLowerCaseNames) {
  ScriptedStream connection(kHeadOK +
                            "X-Thing: Some Value\r\nSet-Cookie: a=1\r\nset-cookie: b=2\r\n"
                            "Content-Length: 0\r\n\r\n");
  CXHTTPResponse response;
  EXPECT_EQ(CXHTTPConnection::PerformTransaction(&connection, GetRequest("/"), response, nullptr),
            CXResult::OK);
  EXPECT_EQ(Text(response.headers.Get("X-THING")), "Some Value");
  // Set-Cookie and set-cookie both come back from a byte-for-byte lookup of "set-cookie", so
  // stored names are lower-cased, in arrival order.
  const std::vector<CXString> cookies = response.headers.GetAll("set-cookie");
  ASSERT_EQ(cookies.size(), 2u);
  EXPECT_EQ(Text(cookies[0]), "a=1");
  EXPECT_EQ(Text(cookies[1]), "b=2");
  // The body framing lines are not kept as headers.
  EXPECT_EQ(Text(response.headers.Get("content-length")), "");
}

// A 206 answer with Content-Range writes its bytes into the output stream at the range start. The
// output already holds outputSize bytes, so a start of 100 continues it. A start past its end (50
// bytes held), or a total below the start (300 against 200), is BadData and leaves the output
// untouched.
TEST(CXHTTPConnection, PlacesRangeAnswersInOutput) {
  const std::string tail = PatternBytes(100);
  const std::string head206 = "HTTP/1.1 206 Partial Content\r\n";
  const struct {
    const char* name;
    std::string input;
    uint64_t outputSize;
    CXResult result;
  } rows[] = {
      {"LengthFirst",
       head206 + "Content-Length: 100\r\nContent-Range: bytes 100-199/200\r\n\r\n" + tail, 100,
       CXResult::OK},
      {"RangeFirst",
       head206 + "Content-Range: bytes 100-199/200\r\nContent-Length: 100\r\n\r\n" + tail, 100,
       CXResult::OK},
      {"RangeOnly", head206 + "Content-Range: bytes 100-199/200\r\n\r\n" + tail, 100, CXResult::OK},
      // The length counts what follows, so a body cut short is never a success.
      {"RangeFirstCutShort",
       head206 + "Content-Range: bytes 100-199/200\r\nContent-Length: 100\r\n\r\n" +
           tail.substr(0, 50),
       100, CXResult::EndOfData},
      {"StartPastOutput", head206 + "Content-Range: bytes 100-199/200\r\n\r\n" + tail, 50,
       CXResult::BadData},
      {"TotalBelowStart", head206 + "Content-Range: bytes 300-399/200\r\n\r\n" + tail, 100,
       CXResult::BadData},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ScriptedStream connection(row.input);
    CXStreamDynamicBuffer output;
    const std::string before(row.outputSize, 'a');
    output.Write(before.data(), before.size());
    CXHTTPResponse response;
    // With an output stream set, the range body goes there instead of into memoryBody.
    response.output = &output;
    EXPECT_EQ(CXHTTPConnection::PerformTransaction(&connection, GetRequest("/"), response, nullptr),
              row.result);
    // A cut-short body (EndOfData) is not checked, since how much of it landed is not fixed.
    if (row.result == CXResult::OK) {
      EXPECT_TRUE(Contents(output) == before + tail);
    }
    if (row.result == CXResult::BadData) {
      EXPECT_TRUE(Contents(output) == before);
    }
  }
}

TEST(CXHTTPConnection, ChunkedReadKeepsStreamModeAndReportsProgress) {
  // The input starts directly at the chunk sizes, with no head. Reads of at most 2 bytes split the
  // size lines and data.
  ScriptedStream connection("3\r\nabc\r\n4\r\ndefg\r\n0\r\n\r\n", 2);
  connection.SetFlags(CXStreamFlags::PartialReads, CXStreamFlags::PartialReads);
  CXStringEdit body;
  std::vector<uint64_t> done;
  // The second and third arguments come back in each progress call as total (7) and secondCount
  // (10). The last bytesDone is 3 + 4 = 7.
  EXPECT_EQ(CXHTTPConnection::ReadChunkedData(&connection, 7, 10, nullptr, body,
                                              [&done](const CXStreamProgressCallbackData& data) {
                                                EXPECT_EQ(data.secondCount, 10u);
                                                EXPECT_EQ(data.total, 7u);
                                                done.push_back(data.bytesDone);
                                                return true;
                                              }),
            CXResult::OK);
  EXPECT_EQ(Text(body), "abcdefg");
  // The PartialReads mode set before the call is still set afterwards.
  EXPECT_TRUE(connection.HasFlags(CXStreamFlags::PartialReads));
  ASSERT_FALSE(done.empty());
  EXPECT_EQ(done.back(), 7u);

  ScriptedStream cancelled("3\r\nabc\r\n4\r\ndefg\r\n0\r\n\r\n");
  body.Clear();
  EXPECT_EQ(
      CXHTTPConnection::ReadChunkedData(&cancelled, -1, 0, nullptr, body,
                                        [](const CXStreamProgressCallbackData&) { return false; }),
      CXResult::Cancelled);
  // A progress callback returning false stops the read with Cancelled, both as the return and as
  // the stream's own result, and PartialReads is not left set.
  EXPECT_EQ(cancelled.GetResult(), CXResult::Cancelled);
  EXPECT_FALSE(cancelled.HasFlags(CXStreamFlags::PartialReads));
}

TEST(CXHTTPConnection, CapsChunkedBodyInMemory) {
  // One chunk just above the limit: refused once the bytes really exceed it.
  const uint64_t size = CXHTTPConnection::kMemoryBodyLimit + 1;
  char sizeText[32];
  // Chunk sizes are hexadecimal, so the size line is printed with %llx.
  std::snprintf(sizeText, sizeof(sizeText), "%llx\r\n", static_cast<unsigned long long>(size));
  std::string input = sizeText;
  input.append(size, 'z');
  input += "\r\n0\r\n\r\n";
  ScriptedStream connection(std::move(input));
  CXStringEdit body;
  EXPECT_EQ(CXHTTPConnection::ReadChunkedData(&connection, -1, 0, nullptr, body, nullptr),
            CXResult::OutOfResources);
  // The refused body never keeps more than the limit in memory, even though the chunk's bytes were
  // longer.
  EXPECT_LE(body.GetLength(), CXHTTPConnection::kMemoryBodyLimit);
}

}  // namespace
