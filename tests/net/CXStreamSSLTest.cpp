/*
 * Tests CXStreamSSL over a real TCP connection to a local TLS test server. Between the two sits
 * CountingStream, which forwards every call to the TCP stream and counts the writes that reach it.
 * That count shows small writes held back until Flush, or until a Read sends them before waiting.
 * Detach leaves the TCP stream open with its own read mode restored. Open without an inner stream,
 * and a missing authority file, report their results.
 */
#include "net/CXStreamSSL.h"

#include "NetTestServer.h"
#include "net/CXSSLContext.h"
#include "net/CXStreamTCP.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Passes everything to a TCP stream and counts the writes that reach it.
class CountingStream : public CXStream {
 public:
  explicit CountingStream(CXStreamTCP& inner)
      : CXStream(CXStreamFlags::Readable | CXStreamFlags::Writable | CXStreamFlags::Open),
        m_inner(inner) {}

  // Each forwarded call copies the inner stream's result afterwards, so a TCP failure shows up on
  // this stream too.
  uint64_t BufferedWrite(const void* data, uint64_t n) override {
    ++writes;
    return CopyResult(m_inner.Write(data, n));
  }
  uint64_t BufferedRead(void* data, uint64_t n) override {
    return CopyResult(m_inner.Read(data, n));
  }
  // Forwarding SetFlags lets the PartialReads mode that the TLS stream sets land on the TCP
  // stream, where the test checks it.
  void SetFlags(const uint32_t& values, const uint32_t& mask) override {
    m_inner.SetFlags(values, mask);
  }
  void Close() override {
    m_inner.Close();
    RemoveFlags(CXStreamFlags::Open);
  }

  int writes = 0;

 private:
  uint64_t CopyResult(uint64_t count) {
    SetResult(m_inner.GetResult());
    return count;
  }

  CXStreamTCP& m_inner;
};

TEST(CXStreamSSL, CollectsSmallWritesUntilFlushOrRead) {
  NetTestServerOptions options;
  options.tls = "good";
  NetTestServer server({RawEntry("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"),
                        RawEntry("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nyes")},
                       options);
  ASSERT_TRUE(server.IsReady()) << server.Log();
  CXStreamTCP tcp;
  tcp.Open(CXIPv4Address::FromText("127.0.0.1", server.Port()), 10000);
  ASSERT_TRUE(tcp.IsOpen());
  CountingStream counting(tcp);
  CXSSLContext context;
  ASSERT_EQ(context.LoadDefaultVerifyPaths(), CXResult::OK);  // data/openssl.crt
  CXStreamSSL tls;
  tls.SetExpectedHost("localhost");
  tls.SetServerName("localhost");
  ASSERT_TRUE(tls.Open(&context, &counting)) << server.Log();
  EXPECT_TRUE(tcp.HasFlags(CXStreamFlags::PartialReads));

  const int afterHandshake = counting.writes;
  const std::string pieces[] = {"GET / HTTP/1.1\r\n", "Host: localhost\r\n", "\r\n"};
  for (const std::string& piece : pieces) {
    EXPECT_EQ(tls.Write(piece.data(), piece.size()), piece.size());
  }
  // The three pieces are held in the TLS stream, so no write has reached the connection yet. Flush
  // then sends them as one write.
  EXPECT_EQ(counting.writes, afterHandshake);
  tls.Flush(0);
  EXPECT_EQ(counting.writes, afterHandshake + 1);
  std::string answer(40, '\0');
  answer.resize(tls.Read(answer.data(), 40));
  EXPECT_EQ(answer, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");

  // A read sends what is pending before it waits.
  for (const std::string& piece : pieces) {
    tls.Write(piece.data(), piece.size());
  }
  // The three pieces are again pending. The next Read must send them first as one write, or the
  // server would never answer.
  EXPECT_EQ(counting.writes, afterHandshake + 1);
  answer.assign(41, '\0');
  answer.resize(tls.Read(answer.data(), 41));
  EXPECT_EQ(answer, "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nyes");
  EXPECT_EQ(counting.writes, afterHandshake + 2);

  // Detaching leaves the inner stream open and in its own mode.
  tls.Detach();
  EXPECT_FALSE(tls.IsOpen());
  EXPECT_TRUE(tcp.IsOpen());
  // Detaching clears the PartialReads mode that Open had set on the inner stream.
  EXPECT_FALSE(tcp.HasFlags(CXStreamFlags::PartialReads));
}

TEST(CXStreamSSL, OpenWithoutInnerStreamFails) {
  CXSSLContext context;
  CXStreamSSL tls;
  EXPECT_FALSE(tls.Open(&context, nullptr));
  // With no inner stream, Open fails with InvalidArgument, and later reads return nothing.
  EXPECT_EQ(tls.GetResult(), CXResult::InvalidArgument);
  char byte = 0;
  EXPECT_EQ(tls.Read(&byte, 1), 0u);
}

TEST(CXSSLContext, MissingAuthorityFileIsNotFound) {
  CXSSLContext context;
  EXPECT_EQ(context.LoadVerifyLocations("Z:/no/such/folder/openssl.crt"), CXResult::NotFound);
}

}  // namespace
