/*
 * Tests CXStreamProxyHTTP against a local listener served on a helper thread. The tunnel sends a
 * CONNECT request head and reads the proxy's reply head. It then stands just after the blank line,
 * whatever the status. A reply that ends before the blank line leaves the tunnel closed with
 * EndOfData. ServeOnce returns the request text it received, so each test can check the exact
 * bytes sent and bound its wait on the future.
 */
#include "net/CXStreamProxyHTTP.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>

namespace {

// Accepts one connection, reads the request head and answers with reply.
std::string ServeOnce(CXStreamTCP& listener, const std::string& reply) {
  std::unique_ptr<CXStreamTCP> connection = listener.Accept();
  if (connection == nullptr) {
    return "no connection";
  }
  std::string request;
  char c = 0;
  // Reading one byte at a time stops exactly at the blank line, so nothing past the request head
  // is taken from the connection.
  while (request.find("\r\n\r\n") == std::string::npos && connection->Read(&c, 1) == 1) {
    request += c;
  }
  connection->Write(reply.data(), reply.size());
  connection->Close();
  return request;
}

TEST(CXStreamProxyHTTP, AsksForTunnelAndStandsAfterReplyHead) {
  CXStreamTCP listener;
  // Port 0 lets the system choose a free port, which GetLocalAddress then reports to the tunnel.
  ASSERT_EQ(listener.Listen(CXIPv4Address::FromText("127.0.0.1", 0), 1), CXResult::OK);
  // The status is not examined: whatever follows the blank line is the tunnel's.
  std::future<std::string> request = std::async(std::launch::async, [&listener] {
    return ServeOnce(listener, "HTTP/1.0 403 Forbidden\r\nX: y\r\n\r\nafter");
  });
  CXStreamProxyHTTP tunnel;
  tunnel.Open("target.example", 443, listener.GetLocalAddress());
  EXPECT_TRUE(tunnel.IsOpen());
  EXPECT_EQ(tunnel.GetResult(), CXResult::OK);
  std::string rest(5, '\0');
  rest.resize(tunnel.Read(rest.data(), 5));
  EXPECT_EQ(rest, "after");
  // The ten-second bound keeps a hung server thread from blocking the test forever.
  ASSERT_EQ(request.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(request.get(), "CONNECT target.example:443 HTTP/1.0 \r\n\r\n");
}

TEST(CXStreamProxyHTTP, ReplyEndingBeforeBlankLineCloses) {
  CXStreamTCP listener;
  ASSERT_EQ(listener.Listen(CXIPv4Address::FromText("127.0.0.1", 0), 1), CXResult::OK);
  std::future<std::string> request = std::async(
      std::launch::async, [&listener] { return ServeOnce(listener, "HTTP/1.0 200 OK\r\n"); });
  CXStreamProxyHTTP tunnel;
  tunnel.Open("target.example", 8443, listener.GetLocalAddress());
  EXPECT_FALSE(tunnel.IsOpen());
  EXPECT_EQ(tunnel.GetResult(), CXResult::EndOfData);
  ASSERT_EQ(request.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

}  // namespace
