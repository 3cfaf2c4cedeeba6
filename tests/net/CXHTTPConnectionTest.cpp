/*
 * Runs CXHTTPConnection against NetTestServer, a local server that answers successive requests
 * with the raw entries it is given. The server also records each request's bytes and the accepted
 * connection it came on. The helpers above the tests build those entries: Head writes the status
 * line and headers, and Answer, KeptAliveAnswer and Redirect wrap it in RawEntry. Each test lists
 * its entries in the order its requests will use them, makes the requests, then inspects
 * Request(i), RequestCount and RequestConnection. The tests cover request bytes, body framing,
 * resuming downloads, status mapping, redirects, credentials, cookies, pooling, proxies and TLS
 * certificate checks.
 */
#include "net/CXHTTPConnection.h"

#include "NetTestLog.h"
#include "NetTestServer.h"
#include "io/CXStreamFile.h"
#include "foundation/support/TestFolder.h"
#include "foundation/support/TestText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr uint64_t kResourceSize = 100000;

// Ends every line with CRLF and adds the empty line that closes the head.
std::string Head(const std::string& statusLine, const std::vector<std::string>& headers) {
  std::string head = statusLine + "\r\n";
  for (const std::string& header : headers) {
    head += header + "\r\n";
  }
  return head + "\r\n";
}

// A plain answer with a body and its length; the connection is not kept alive.
std::string Answer(const std::string& statusLine, const std::string& body) {
  return RawEntry(Head(statusLine, {"Content-Length: " + std::to_string(body.size())}) + body);
}

// The keep-alive header is what allows the client to return this connection to its pool.
std::string KeptAliveAnswer(const std::string& body) {
  return RawEntry(Head("HTTP/1.1 200 OK", {"Content-Length: " + std::to_string(body.size()),
                                           "Connection: keep-alive"}) +
                  body);
}

// Content-Length 0 tells the client not to wait for a body after the redirect. The extra headers,
// such as Set-Cookie, go after Location.
std::string Redirect(const std::string& location, const std::vector<std::string>& more = {}) {
  std::vector<std::string> headers = {"Location: " + location, "Content-Length: 0"};
  headers.insert(headers.end(), more.begin(), more.end());
  return RawEntry(Head("HTTP/1.1 302 Found", headers));
}

CXURI UriOf(const std::string& text) {
  return CXURI(text.c_str());
}

// Turns backslashes into forward slashes before a path is given to CXStreamFile.
std::string FrameworkPath(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  // Binary mode, so the bytes land on disk unchanged.
  std::ofstream(path, std::ios::binary) << bytes;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Connection: Keep-Alive and Host are added by the connection itself, not by the caller.
TEST(CXHTTPConnection, SendsExactRequestBytes) {
  NetTestServer server({Answer("HTTP/1.1 200 OK", "hello")});
  ASSERT_TRUE(server.IsReady());
  CXHTTPConnection connection;
  connection.AddDefaultHeader("x-my-header", "value 1");
  connection.AddDefaultHeader("accept", "*/*");
  CXString body;
  const CXURI uri = UriOf(server.Url("http", "127.0.0.1", "/dir/file.txt?a=1&b=2"));
  EXPECT_EQ(connection.RequestToString(uri, body, nullptr), CXResult::OK);
  EXPECT_EQ(Text(body), "hello");
  // Names in case-insensitive order and re-cased; the host without its port.
  EXPECT_EQ(server.Request(0),
            "GET /dir/file.txt?a=1&b=2 HTTP/1.1\r\n"
            "Accept: */*\r\n"
            "Connection: Keep-Alive\r\n"
            "Host: 127.0.0.1\r\n"
            "X-My-Header: value 1\r\n"
            "\r\n");
  // The caller's default headers are back afterwards.
  EXPECT_EQ(connection.GetDefaultHeaders().size(), 2u);
  // The added Connection header is not left behind among the default headers.
  EXPECT_EQ(Text(connection.GetDefaultHeader("CONNECTION")), "");
}

TEST(CXHTTPConnection, ReadsBodiesByLengthChunkedAndToTheEnd) {
  const std::string body = PatternBytes(70000);
  std::string chunked;
  // With 70000 bytes this makes three chunks: 30000 (hex 7530), 30000, and 10000 (hex 2710).
  for (size_t offset = 0; offset < body.size(); offset += 30000) {
    const std::string piece = body.substr(offset, 30000);
    char size[16];
    std::snprintf(size, sizeof(size), "%zx", piece.size());
    chunked += std::string(size) + "\r\n" + piece + "\r\n";
  }
  // The zero chunk is followed by a trailer line, which the reader must skip without adding it to
  // the body.
  chunked += "0\r\nX-Trailer: 1\r\n\r\n";
  const struct {
    const char* name;
    std::string entry;
  } rows[] = {
      {"Length", RawEntry(Head("HTTP/1.1 200 OK", {"Content-Length: 70000"}) + body)},
      {"Chunked", RawEntry(Head("HTTP/1.1 200 OK", {"Transfer-Encoding: chunked"}) + chunked)},
      {"ToTheEnd",
       RawEntry(Head("HTTP/1.1 200 OK", {"Connection: close"}) + body, "\"close\": true")},
  };
  std::vector<std::string> entries;
  for (const auto& row : rows) {
    entries.push_back(row.entry);
  }
  NetTestServer server(entries);
  ASSERT_TRUE(server.IsReady());
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    CXHTTPConnection connection;
    // Starting from "stale" shows that the result replaces the string's contents rather than
    // adding to them.
    CXString text = "stale";
    EXPECT_EQ(
        connection.RequestToString(UriOf(server.Url("http", "127.0.0.1", "/")), text, nullptr),
        CXResult::OK);
    EXPECT_TRUE(Text(text) == body);
    EXPECT_EQ(text.GetLength(), 70000);
  }
}

TEST(CXHTTPConnection, ResumesDroppedDownloadWithRange) {
  NetTestServer server(
      {ResourceEntry(kResourceSize, "\"drop_after\": 40000"), ResourceEntry(kResourceSize)});
  ASSERT_TRUE(server.IsReady());
  TestFolder folder;
  const std::string path = FrameworkPath(folder.PathOf("download.bin"));
  const CXURI uri = UriOf(server.Url("http", "127.0.0.1", "/data.bin"));
  {
    CXStreamFile file;
    ASSERT_TRUE(file.Open(path.c_str(), CXStreamFileMode::OpenOrCreate));
    CXHTTPConnection connection;
    // The dropped transfer reports EndOfData and leaves the 40000 bytes it received in the file.
    EXPECT_EQ(connection.PerformRequest(uri, &file, nullptr), CXResult::EndOfData);
    file.Close();
  }
  EXPECT_EQ(ReadWholeFile(folder.PathOf("download.bin")), PatternBytes(40000));
  {
    CXStreamFile file;
    // OpenOrCreate keeps the existing 40000 bytes, and their length sets where the Range starts.
    ASSERT_TRUE(file.Open(path.c_str(), CXStreamFileMode::OpenOrCreate));
    CXHTTPConnection connection;
    EXPECT_EQ(connection.PerformRequest(uri, &file, nullptr), CXResult::OK);
    // The server answers the range with 206, and the remaining 60000 bytes are appended to make
    // 100000.
    EXPECT_EQ(connection.GetStatus(), 206);
    file.Close();
  }
  EXPECT_FALSE(Contains(server.Request(0), "Range"));
  EXPECT_TRUE(Contains(server.Request(1), "\r\nRange: bytes=40000-\r\n"));
  EXPECT_TRUE(ReadWholeFile(folder.PathOf("download.bin")) == PatternBytes(kResourceSize));
}

TEST(CXHTTPConnection, WholeAnswerToRangeReplacesPartialFile) {
  NetTestServer server({ResourceEntry(1000, "\"ignore_range\": true")});
  ASSERT_TRUE(server.IsReady());
  TestFolder folder;
  // A 3000-byte partial file makes the client ask for bytes from 3000 onwards.
  WriteFile(folder.PathOf("download.bin"), std::string(3000, 'x'));
  CXStreamFile file;
  ASSERT_TRUE(file.Open(FrameworkPath(folder.PathOf("download.bin")).c_str(),
                        CXStreamFileMode::OpenOrCreate));
  CXHTTPConnection connection;
  // The server ignores the Range and sends all 1000 bytes with a whole answer, so the client
  // rewrites the file from offset 0 and truncates it to 1000.
  EXPECT_EQ(connection.PerformRequest(UriOf(server.Url("http", "127.0.0.1", "/r")), &file, nullptr),
            CXResult::OK);
  file.Close();
  EXPECT_TRUE(Contains(server.Request(0), "\r\nRange: bytes=3000-\r\n"));
  // Written from the start, without the stale tail.
  EXPECT_TRUE(ReadWholeFile(folder.PathOf("download.bin")) == PatternBytes(1000));
}

TEST(CXHTTPConnection, ErrorPageNeverReachesOutput) {
  NetTestServer server({Answer("HTTP/1.1 404 Not Found", "missing"),
                        Redirect("http://127.0.0.1:{port}/next"), Answer("HTTP/1.1 500 Oops", "")});
  ASSERT_TRUE(server.IsReady());
  TestFolder folder;
  const std::string partial = PatternBytes(1000);
  WriteFile(folder.PathOf("download.bin"), partial);
  CXStreamFile file;
  ASSERT_TRUE(file.Open(FrameworkPath(folder.PathOf("download.bin")).c_str(),
                        CXStreamFileMode::OpenOrCreate));
  CXHTTPConnection connection;
  const CXURI uri = UriOf(server.Url("http", "127.0.0.1", "/r"));
  // The 404 body goes to GetLastBody, not to the file.
  EXPECT_EQ(connection.PerformRequest(uri, &file, nullptr), CXResult::NotFound);
  EXPECT_EQ(Text(connection.GetLastBody()), "missing");
  // This call uses two entries: the redirect, and then the 500 that answers /next.
  EXPECT_EQ(connection.PerformRequest(uri, &file, nullptr), CXResult::InvalidArgument);
  EXPECT_EQ(file.GetResult(), CXResult::OK);
  file.Close();
  // Neither error page touched the partial file.
  EXPECT_TRUE(ReadWholeFile(folder.PathOf("download.bin")) == partial);
}

// 2xx gives OK and 404 gives NotFound. 304 and 5xx give InvalidArgument, a relative Location gives
// WrongKind, and a 3xx without Location gives BadData.
TEST(CXHTTPConnection, MapsStatusToResult) {
  const struct {
    const char* name;
    std::string entry;
    CXResult expected;
  } rows[] = {
      {"OK", Answer("HTTP/1.1 200 OK", ""), CXResult::OK},
      {"Partial", Answer("HTTP/1.1 206 Partial Content", ""), CXResult::OK},
      {"NotFound", Answer("HTTP/1.1 404 Not Found", ""), CXResult::NotFound},
      {"NotModified", Answer("HTTP/1.1 304 Not Modified", ""), CXResult::InvalidArgument},
      {"ServerError", Answer("HTTP/1.1 503 Busy", ""), CXResult::InvalidArgument},
      {"RelativeRedirect", Redirect("/elsewhere"), CXResult::WrongKind},
      {"EmptyRedirect", RawEntry(Head("HTTP/1.1 301 Moved", {"Content-Length: 0"})),
       CXResult::BadData},
  };
  std::vector<std::string> entries;
  for (const auto& row : rows) {
    entries.push_back(row.entry);
  }
  NetTestServer server(entries);
  ASSERT_TRUE(server.IsReady());
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    CXHTTPConnection connection;
    EXPECT_EQ(
        connection.PerformRequest(UriOf(server.Url("http", "127.0.0.1", "/")), nullptr, nullptr),
        row.expected);
  }
}

TEST(CXHTTPConnection, StopsAfterEightAttempts) {
  // The same redirect to /again answers every request, so the loop only ends when the connection
  // gives up.
  NetTestServer server({Redirect("http://127.0.0.1:{port}/again")});
  ASSERT_TRUE(server.IsReady());
  CXHTTPConnection connection;
  EXPECT_EQ(
      connection.PerformRequest(UriOf(server.Url("http", "127.0.0.1", "/")), nullptr, nullptr),
      CXResult::BadData);
  // The connection gives up after eight requests.
  EXPECT_EQ(server.RequestCount(), 8);
}

TEST(CXHTTPConnection, FollowsRedirectWithCredentialsOnSameHostOnly) {
  NetTestServer server({Redirect("http://127.0.0.1:{port}/second"),
                        Redirect("http://localhost:{port}/third"),
                        Answer("HTTP/1.1 200 OK", "ok")});
  ASSERT_TRUE(server.IsReady());
  CXHTTPConnection connection;
  CXString text;
  // The '!' separates the user name from the password in the URI.
  EXPECT_EQ(connection.RequestToString(UriOf(server.Url("http", "user!secret@127.0.0.1", "/first")),
                                       text, nullptr),
            CXResult::OK);
  EXPECT_EQ(Text(text), "ok");
  EXPECT_TRUE(Contains(server.Request(1), "GET /second HTTP/1.1\r\n"));
  EXPECT_TRUE(Contains(server.Request(1), "Authorization: Basic "));
  // The third request goes to localhost on the same port. The host has changed, so the credentials
  // are dropped.
  EXPECT_TRUE(Contains(server.Request(2), "GET /third HTTP/1.1\r\n"));
  EXPECT_TRUE(Contains(server.Request(2), "Host: localhost\r\n"));
  EXPECT_FALSE(Contains(server.Request(2), "Authorization"));
}

TEST(CXHTTPConnection, SendsBasicAuthorisation) {
  NetTestServer server({Answer("HTTP/1.1 200 OK", ""), Answer("HTTP/1.1 200 OK", "")});
  ASSERT_TRUE(server.IsReady());
  {
    CXHTTPConnection connection;
    // The %20 in the user name is decoded before encoding, and the ':' inside the password stays
    // as it is.
    EXPECT_EQ(connection.PerformRequest(UriOf(server.Url("http", "us%20er!pa:ss@127.0.0.1", "/")),
                                        nullptr, nullptr),
              CXResult::OK);
  }
  // base64("us er:pa:ss"), computed independently.
  EXPECT_EQ(server.Request(0),
            "GET / HTTP/1.1\r\n"
            "Authorization: Basic dXMgZXI6cGE6c3M=\r\n"
            "Connection: Close\r\n"
            "Host: 127.0.0.1\r\n"
            "\r\n");
  {
    CXHTTPConnection connection;
    // A default Authorization header takes the place of the URI's credentials, and that request
    // asks for Keep-Alive.
    connection.AddDefaultHeader("Authorization", "Bearer token");
    EXPECT_EQ(connection.PerformRequest(UriOf(server.Url("http", "user!pw@127.0.0.1", "/")),
                                        nullptr, nullptr),
              CXResult::OK);
  }
  EXPECT_TRUE(Contains(server.Request(1), "Authorization: Bearer token\r\n"));
  EXPECT_TRUE(Contains(server.Request(1), "Connection: Keep-Alive\r\n"));
}

TEST(CXHTTPConnection, ReusesKeptAliveConnection) {
  NetTestServer server(
      {KeptAliveAnswer("one"), KeptAliveAnswer("two"), Answer("HTTP/1.1 200 OK", "three")});
  ASSERT_TRUE(server.IsReady());
  CXHTTPConnection connection;
  const CXURI uri = UriOf(server.Url("http", "127.0.0.1", "/"));
  CXString text;
  EXPECT_EQ(connection.RequestToString(uri, text, nullptr), CXResult::OK);
  // After a keep-alive answer, one connection waits in the pool.
  EXPECT_EQ(connection.GetPooledConnectionCount(), 1);
  EXPECT_EQ(connection.RequestToString(uri, text, nullptr), CXResult::OK);
  EXPECT_EQ(Text(text), "two");
  // Without "Connection: keep-alive" in the answer the connection goes, even on success.
  EXPECT_EQ(connection.RequestToString(uri, text, nullptr), CXResult::OK);
  EXPECT_EQ(Text(text), "three");
  EXPECT_EQ(connection.GetPooledConnectionCount(), 0);
  // All three requests came over the first accepted connection.
  EXPECT_EQ(server.RequestConnection(0), 0);
  EXPECT_EQ(server.RequestConnection(1), 0);
  EXPECT_EQ(server.RequestConnection(2), 0);
}

// A long head comes in blocks; the body sent in the same packet as the head is not lost.
TEST(CXHTTPConnection, ReadsLongHeadsAndTheBodyThatCameWithThem) {
  std::vector<std::string> manyLines;
  // The 5000 short lines end with X-4999, which is looked up afterwards.
  for (int i = 0; i < 5000; ++i) {
    manyLines.push_back("X-" + std::to_string(i) + ": " + std::to_string(i));
  }
  manyLines.push_back("Content-Length: 5");
  const struct {
    const char* name;
    std::string entry;
    const char* header;
    std::string value;
  } rows[] = {
      {"LongValue",
       RawEntry(
           Head("HTTP/1.1 200 OK", {"X-Long: " + std::string(40000, 'v'), "Content-Length: 5"}) +
           "hello"),
       "x-long", std::string(40000, 'v')},
      {"ManyShortLines", RawEntry(Head("HTTP/1.1 200 OK", manyLines) + "hello"), "x-4999", "4999"},
      {"Chunked",
       RawEntry(Head("HTTP/1.1 200 OK", {"X-A: b", "Transfer-Encoding: chunked"}) +
                "3\r\nhel\r\n2\r\nlo\r\n0\r\n\r\n"),
       "x-a", "b"},
      {"ToTheEnd", RawEntry(Head("HTTP/1.1 200 OK", {"X-A: c"}) + "hello", "\"close\": true"),
       "x-a", "c"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    NetTestServer server({row.entry});
    ASSERT_TRUE(server.IsReady());
    CXHTTPConnection connection;
    CXString text;
    EXPECT_EQ(
        connection.RequestToString(UriOf(server.Url("http", "127.0.0.1", "/")), text, nullptr),
        CXResult::OK);
    EXPECT_EQ(Text(text), "hello");
    // The lookup uses a lower-case name for a header sent in mixed case.
    EXPECT_TRUE(Text(connection.GetResponseHeader(row.header)) == row.value);
  }
}

TEST(CXHTTPConnection, RefusesOversizedHeadFromServer) {
  std::vector<std::string> lines;
  // Each filler line is 1002 bytes on the wire: 10 for "X-Filler: ", 990 for the value, and 2 for
  // CRLF. One line is added per 1000 of kHeadLimit plus one more, so the head is larger than the
  // limit.
  for (int64_t size = 0; size <= CXHTTPConnection::kHeadLimit; size += 1000) {
    lines.push_back("X-Filler: " + std::string(990, 'f'));
  }
  NetTestServer server({RawEntry(Head("HTTP/1.1 200 OK", lines) + "body")});
  ASSERT_TRUE(server.IsReady());
  CXHTTPConnection connection;
  CXString text;
  EXPECT_EQ(connection.RequestToString(UriOf(server.Url("http", "127.0.0.1", "/")), text, nullptr),
            CXResult::BadData);
  // A connection whose head was refused is not kept.
  EXPECT_EQ(connection.GetPooledConnectionCount(), 0);
}

// Two answers in one packet: the second is kept for the next request on the connection,
// and the answer to that request for the one after it.
TEST(CXHTTPConnection, ReadsAnswersThatArriveTogetherInOrder) {
  const std::string chunkedTwo =
      Head("HTTP/1.1 200 OK", {"Transfer-Encoding: chunked", "Connection: keep-alive"}) +
      "3\r\ntwo\r\n0\r\n\r\n";
  NetTestServer server(
      {RawEntry(Head("HTTP/1.1 200 OK", {"Content-Length: 3", "Connection: keep-alive"}) + "one" +
                chunkedTwo),
       Answer("HTTP/1.1 200 OK", "three")});
  ASSERT_TRUE(server.IsReady());
  CXHTTPConnection connection;
  const CXURI uri = UriOf(server.Url("http", "127.0.0.1", "/"));
  for (const char* body : {"one", "two", "three"}) {
    SCOPED_TRACE(body);
    CXString text;
    EXPECT_EQ(connection.RequestToString(uri, text, nullptr), CXResult::OK);
    EXPECT_EQ(Text(text), body);
  }
  // Three requests were still sent, all on the first connection. The one answered from buffered
  // data was also written out.
  EXPECT_EQ(server.RequestConnection(1), 0);
  EXPECT_EQ(server.RequestConnection(2), 0);
}

TEST(CXHTTPConnection, AgesOutIdleConnections) {
  NetTestServer server({KeptAliveAnswer("x")});
  ASSERT_TRUE(server.IsReady());
  CXHTTPConnection connection;
  int64_t now = 1000000;
  // The test's clock replaces real time, so idle ageing can be driven step by step.
  connection.SetClock([&now] { return now; });
  const CXURI uri = UriOf(server.Url("http", "127.0.0.1", "/"));
  EXPECT_EQ(connection.PerformRequest(uri, nullptr, nullptr), CXResult::OK);
  // 19000 after the first request, the pooled connection is reused.
  now += 19000;
  EXPECT_EQ(connection.PerformRequest(uri, nullptr, nullptr), CXResult::OK);
  // A further 21000 later, the pooled connection is replaced by a new one, and the pool again
  // holds one.
  now += 21000;
  EXPECT_EQ(connection.PerformRequest(uri, nullptr, nullptr), CXResult::OK);
  EXPECT_EQ(connection.GetPooledConnectionCount(), 1);
  EXPECT_EQ(server.RequestConnection(1), server.RequestConnection(0));
  EXPECT_NE(server.RequestConnection(2), server.RequestConnection(1));
}

TEST(CXHTTPConnection, SendsCookiesOnlyToTheHostThatSetThem) {
  NetTestServer server(
      {Redirect("http://127.0.0.1:{port}/second", {"Set-Cookie: session=abc; Path=/"}),
       Redirect("http://localhost:{port}/third", {"Set-Cookie: other=1"}),
       Answer("HTTP/1.1 200 OK", "")});
  ASSERT_TRUE(server.IsReady());
  CXHTTPConnection connection;
  EXPECT_EQ(
      connection.PerformRequest(UriOf(server.Url("http", "127.0.0.1", "/")), nullptr, nullptr),
      CXResult::OK);
  EXPECT_TRUE(Contains(server.Request(1), "\r\nCookie: session=abc\r\n"));
  EXPECT_FALSE(Contains(server.Request(2), "Cookie"));
}

TEST(CXHTTPConnection, RefusesURIsWithControlCharactersOrSpaces) {
  NetTestServer server({Redirect("http://127.0.0.1:{port}/a b")});
  ASSERT_TRUE(server.IsReady());
  CXHTTPConnection connection;
  // The tab in the path is refused before anything is sent, so the server counts no request.
  EXPECT_EQ(
      connection.PerformRequest(UriOf(server.Url("http", "127.0.0.1", "/x\ty")), nullptr, nullptr),
      CXResult::InvalidArgument);
  EXPECT_EQ(server.RequestCount(), 0);
  // The redirect's Location contains a space. It is refused after the first request, so the server
  // counts one request.
  EXPECT_EQ(
      connection.PerformRequest(UriOf(server.Url("http", "127.0.0.1", "/")), nullptr, nullptr),
      CXResult::InvalidArgument);
  EXPECT_EQ(server.RequestCount(), 1);
}

TEST(CXHTTPConnection, CancelsWhenProgressAnswersFalse) {
  // 4 MiB is large enough that progress is reported several times.
  NetTestServer server({ResourceEntry(4 << 20)});
  ASSERT_TRUE(server.IsReady());
  TestFolder folder;
  CXStreamFile file;
  ASSERT_TRUE(file.Open(FrameworkPath(folder.PathOf("download.bin")).c_str(),
                        CXStreamFileMode::OpenOrCreate));
  CXHTTPConnection connection;
  int calls = 0;
  EXPECT_EQ(connection.PerformRequest(
                UriOf(server.Url("http", "127.0.0.1", "/")), &file,
                [&calls](const CXStreamProgressCallbackData&) { return ++calls < 3; }),
            CXResult::Cancelled);
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(connection.GetPooledConnectionCount(), 0);
}

TEST(CXHTTPConnection, KeepsPasswordsOutOfLogLines) {
  NetLogCapture log;
  CXHTTPConnection connection;
  EXPECT_EQ(
      connection.PerformRequest(UriOf("ftp://user!secret1@host/x?p=secret2&q=1"), nullptr, nullptr),
      CXResult::WrongKind);
  EXPECT_EQ(log.Count("unsupported scheme"), 1) << log.All();
  EXPECT_EQ(log.Count("secret"), 0) << log.All();
}

TEST(CXHTTPConnection, SetsUpProxyAddress) {
  const struct {
    const char* proxy;
    CXResult expected;
    uint16_t port;
  } rows[] = {
      {"", CXResult::OK, 0},
      {"127.0.0.1", CXResult::OK, 8080},
      {"127.0.0.1:3128", CXResult::OK, 3128},
      {"127.0.0.1:80a", CXResult::OK, 8080},
      {"127.0.0.1:0", CXResult::InvalidArgument, 0},
      {"127.0.0.1:70000", CXResult::InvalidArgument, 0},
      {":80", CXResult::InvalidArgument, 0},
      {"unresolved:80", CXResult::InvalidArgument, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.proxy);
    CXHTTPConnection connection;
    connection.SetResolver([](CXStringArgument host, CXString& address) {
      address = host.AsStringView() == "127.0.0.1" ? "127.0.0.1" : "";
    });
    // No port means 8080, and a port with trailing letters also falls back to 8080. Port 0, ports
    // above 65535, an empty host, and an empty proxy all fail, except that an empty proxy leaves
    // port 0 with OK.
    connection.SetProxy(row.proxy);
    EXPECT_EQ(connection.SetUpProxy(), row.expected);
    EXPECT_EQ(connection.GetProxyAddress().GetPort(), row.port);
  }
}

TEST(CXHTTPConnection, PlainProxyConnectionServesEveryHost) {
  NetTestServer server({KeptAliveAnswer("a"), KeptAliveAnswer("b")});
  ASSERT_TRUE(server.IsReady());
  CXHTTPConnection connection;
  // Through a plain proxy, requests for two different hosts and ports share one pooled connection.
  connection.SetProxy(("127.0.0.1:" + std::to_string(server.Port())).c_str());
  EXPECT_EQ(connection.PerformRequest(UriOf("http://first.example/x"), nullptr, nullptr),
            CXResult::OK);
  EXPECT_EQ(connection.PerformRequest(UriOf("http://second.example:81/y"), nullptr, nullptr),
            CXResult::OK);
  EXPECT_EQ(connection.GetPooledConnectionCount(), 1);
  EXPECT_EQ(server.RequestConnection(1), server.RequestConnection(0));
  // The request line carries only the path, and each request gets its own target's Host header.
  EXPECT_TRUE(Contains(server.Request(0), "GET /x HTTP/1.1\r\n"));
  EXPECT_TRUE(Contains(server.Request(0), "Host: first.example\r\n"));
  EXPECT_TRUE(Contains(server.Request(1), "Host: second.example\r\n"));
}

TEST(CXHTTPConnection, TunnelsTLSThroughProxy) {
  NetTestServerOptions options;
  options.tls = "good";
  options.connectProxy = true;
  NetTestServer server({Answer("HTTP/1.1 200 OK", "secret body")}, options);
  ASSERT_TRUE(server.IsReady()) << server.Log();
  CXHTTPConnection connection;
  connection.SetProxy(("127.0.0.1:" + std::to_string(server.Port())).c_str());
  CXString text;
  EXPECT_EQ(connection.RequestToString(UriOf("https://localhost/z"), text, nullptr), CXResult::OK);
  EXPECT_EQ(Text(text), "secret body");
  // The tunnel opens with CONNECT to the default HTTPS port, and the line sent is compared byte
  // for byte. The GET that follows inside the tunnel is Request(1).
  EXPECT_EQ(server.Request(0), "CONNECT localhost:443 HTTP/1.0 \r\n\r\n");
  EXPECT_TRUE(Contains(server.Request(1), "GET /z HTTP/1.1\r\n"));
}

TEST(CXHTTPConnection, FetchesOverTLSWithServerName) {
  NetTestServerOptions options;
  options.tls = "good";
  NetTestServer server({Answer("HTTP/1.1 200 OK", "over tls")}, options);
  ASSERT_TRUE(server.IsReady()) << server.Log();
  CXHTTPConnection connection;
  CXString text;
  EXPECT_EQ(
      connection.RequestToString(UriOf(server.Url("https", "LocalHost", "/t")), text, nullptr),
      CXResult::OK)
      << server.Log();
  EXPECT_EQ(Text(text), "over tls");
  // The server saved the name the client sent during the TLS handshake, with its case kept as
  // given.
  EXPECT_EQ(ReadWholeFile(server.Folder().PathOf("server-name")), "LocalHost");
}

TEST(CXHTTPConnection, RefusesFailedCertificateChecks) {
  const struct {
    const char* name;
    const char* tls;
    const char* dnsNames;
    const char* commonName;
    bool verifyHost;
    CXResult expected;
    const char* logText;
  } rows[] = {
      {"WrongHost", "good", "otherhost", "localhost", true, CXResult::AccessDenied,
       "OpenSSL certificate does not match domain."},
      {"WrongHostUnchecked", "good", "otherhost", "localhost", false, CXResult::OK, ""},
      {"CommonNameOnly", "good", "", "localhost", true, CXResult::OK, ""},
      {"UnknownAuthority", "unknown-ca", "localhost", "localhost", true, CXResult::AccessDenied,
       "OpenSSL error"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    NetTestServerOptions options;
    options.tls = row.tls;
    options.dnsNames = row.dnsNames;
    options.commonName = row.commonName;
    NetTestServer server({Answer("HTTP/1.1 200 OK", "x")}, options);
    ASSERT_TRUE(server.IsReady()) << server.Log();
    NetLogCapture log;
    CXHTTPConnection connection;
    connection.SetVerifyHost(row.verifyHost);
    EXPECT_EQ(
        connection.PerformRequest(UriOf(server.Url("https", "localhost", "/")), nullptr, nullptr),
        row.expected);
    EXPECT_EQ(connection.GetPooledConnectionCount(), 0);
    // An empty logText skips the log check for that row.
    if (row.logText[0] != 0) {
      EXPECT_EQ(log.Count(row.logText), 1) << log.All();
    }
  }
}

TEST(CXHTTPConnection, MissingAuthorityFileFailsEveryTLSConnection) {
  NetTestServerOptions options;
  options.tls = "good";
  NetTestServer server({Answer("HTTP/1.1 200 OK", "x")}, options);
  ASSERT_TRUE(server.IsReady()) << server.Log();
  TestFolder folder;
  NetLogCapture log;
  CXHTTPConnection connection;
  connection.SetCertificateFile(FrameworkPath(folder.PathOf("missing.crt")).c_str());
  const CXURI uri = UriOf(server.Url("https", "localhost", "/"));
  // The missing authority file makes each TLS attempt fail with Failed, each one logs the load
  // failure, and no request reaches the server.
  EXPECT_EQ(connection.PerformRequest(uri, nullptr, nullptr), CXResult::Failed);
  EXPECT_EQ(connection.PerformRequest(uri, nullptr, nullptr), CXResult::Failed);
  EXPECT_EQ(log.Count("CXSSLContext::LoadDefaultVerifyPaths> failed to load certificate at"), 2)
      << log.All();
  EXPECT_EQ(server.RequestCount(), 0);
}

TEST(CXHTTPConnection, RefusesRedirectFromTLSToPlain) {
  NetTestServerOptions options;
  options.tls = "good";
  NetTestServer server({Redirect("http://localhost:{port}/plain")}, options);
  ASSERT_TRUE(server.IsReady()) << server.Log();
  CXHTTPConnection connection;
  // Going from https to plain http is refused as AccessDenied, so only the first request reaches
  // the server.
  EXPECT_EQ(
      connection.PerformRequest(UriOf(server.Url("https", "localhost", "/")), nullptr, nullptr),
      CXResult::AccessDenied);
  EXPECT_EQ(server.RequestCount(), 1);
}

}  // namespace
