/*
 * Tests CXStreamTCP over the loopback interface, using another stream in the same process as the
 * peer. Listener binds to a port the system picks. Pair opens a client towards it and accepts the
 * server side on the same thread. ReadText turns a Read into a string of the bytes actually
 * delivered. The cases cover two-way exchange, partial and full reads, a peer that closes, opening
 * twice, a refused connect, calls on a stream with no socket, HasData, waking a blocked Accept and
 * the reported local address.
 */
#include "net/CXStreamTCP.h"

#include "NetTestLog.h"
#include "foundation/CXLog.h"
#include "foundation/support/TestText.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

namespace {

// Milliseconds given to each Open.
constexpr uint32_t kTimeout = 5000;

// A listening stream on a free loopback port.
class Listener {
 public:
  // Port 0 lets the system choose a free port, and 8 is the backlog; the result is kept for
  // IsListening.
  Listener() { m_result = stream.Listen(CXIPv4Address::FromText("127.0.0.1", 0), 8); }
  bool IsListening() const { return m_result == CXResult::OK; }
  CXIPv4Address Address() const { return stream.GetLocalAddress(); }

  CXStreamTCP stream;

 private:
  CXResult m_result = CXResult::Failed;
};

// A connected pair: client opened towards the listener, server accepted.
struct Pair {
  // Members are built in declaration order, so the listener exists before Open runs. Open can
  // complete before Accept runs on this same thread because the listening socket's backlog
  // finishes the handshake.
  Pair() {
    client.Open(listener.Address(), kTimeout);
    server = listener.stream.Accept();
  }
  // server is null when Accept failed, so it is checked before it is used.
  bool IsConnected() const { return client.IsOpen() && server != nullptr && server->IsOpen(); }

  Listener listener;
  CXStreamTCP client;
  std::unique_ptr<CXStreamTCP> server;
};

// Read may deliver fewer than n bytes, so the string is cut to the count it returns; with no bytes
// the result is "".
std::string ReadText(CXStream& stream, uint64_t n) {
  std::string text(n, '\0');
  text.resize(stream.Read(text.data(), n));
  return text;
}

TEST(CXStreamTCP, ExchangesBytesBothWays) {
  Pair pair;
  ASSERT_TRUE(pair.IsConnected());
  EXPECT_EQ(pair.client.GetResult(), CXResult::OK);
  EXPECT_EQ(pair.client.Write("hello", 5), 5u);
  EXPECT_EQ(ReadText(*pair.server, 5), "hello");
  EXPECT_EQ(pair.server->Write("world!", 6), 6u);
  EXPECT_EQ(ReadText(pair.client, 6), "world!");
  EXPECT_EQ(pair.server->GetRemoteAddress(), pair.client.GetLocalAddress());
  EXPECT_EQ(Text(pair.client.GetLocalAddress().ToString()), "127.0.0.1");
}

TEST(CXStreamTCP, PartialModeReturnsFirstPiece) {
  Pair pair;
  ASSERT_TRUE(pair.IsConnected());
  pair.server->Write("abcd", 4);
  // Going by these calls, the first argument is the value and the second the mask it applies to,
  // so this sets PartialReads and the later call clears it.
  pair.client.SetFlags(CXStreamFlags::PartialReads, CXStreamFlags::PartialReads);
  EXPECT_EQ(ReadText(pair.client, 10), "abcd");

  // Without partial mode the read waits for all ten bytes.
  pair.client.SetFlags(0, CXStreamFlags::PartialReads);
  // The ten bytes come in two writes 200 ms apart, so a read that returned early would see only
  // "0123".
  std::thread writer([&pair] {
    pair.server->Write("0123", 4);
    ::Sleep(200);
    pair.server->Write("456789", 6);
  });
  EXPECT_EQ(ReadText(pair.client, 10), "0123456789");
  writer.join();
}

TEST(CXStreamTCP, PeerCloseGivesBytesSoFarAndEndOfData) {
  NetLogCapture log;
  Pair pair;
  ASSERT_TRUE(pair.IsConnected());
  pair.server->Write("abc", 3);
  pair.server->Close();
  // The read asks for 10 bytes but the peer closed after 3, so it returns those 3 rather than
  // waiting.
  EXPECT_EQ(ReadText(pair.client, 10), "abc");
  EXPECT_EQ(pair.client.GetResult(), CXResult::EndOfData);
  // An orderly close by the peer must not be logged as a receive failure.
  EXPECT_EQ(log.Count("recv returned"), 0) << log.All();
  // The result is sticky: later reads give nothing.
  EXPECT_EQ(ReadText(pair.client, 1), "");
}

TEST(CXStreamTCP, OpenOnOpenStreamFailsAndCloses) {
  NetLogCapture log;
  SetDebuggerBreakSuppressed(true);
  Pair pair;
  ASSERT_TRUE(pair.IsConnected());
  // A second Open on an open stream is refused with WrongState and also closes the stream.
  pair.client.Open(pair.listener.Address(), kTimeout);
  EXPECT_EQ(pair.client.GetResult(), CXResult::WrongState);
  EXPECT_FALSE(pair.client.IsOpen());
  EXPECT_EQ(log.Count("CXStreamTCP::Open> Already open"), 1) << log.All();
  // Closed streams can be opened again.
  pair.client.Open(pair.listener.Address(), kTimeout);
  EXPECT_TRUE(pair.client.IsOpen());
  EXPECT_EQ(pair.client.GetResult(), CXResult::OK);
}

TEST(CXStreamTCP, RefusedConnectFails) {
  CXIPv4Address address;
  {
    Listener listener;  // Takes a free port and gives it back.
    ASSERT_TRUE(listener.IsListening());
    address = listener.Address();
  }
  CXStreamTCP client;
  client.Open(address, kTimeout);
  // With nothing left listening on that port the connect is refused, which Open reports as
  // EndOfData.
  EXPECT_EQ(client.GetResult(), CXResult::EndOfData);
  EXPECT_FALSE(client.IsOpen());
}

TEST(CXStreamTCP, WithoutSocketReportsNotOpen) {
  CXStreamTCP stream;
  char byte = 0;
  // Every call on a stream that never opened fails with NotOpen or returns nothing, since there is
  // no socket to act on.
  EXPECT_EQ(stream.Read(&byte, 1), 0u);
  EXPECT_EQ(stream.GetResult(), CXResult::NotOpen);
  EXPECT_EQ(stream.SetNoDelay(true), CXResult::NotOpen);
  EXPECT_EQ(stream.SetReceiveTimeout(), CXResult::NotOpen);
  EXPECT_FALSE(stream.HasData());
  EXPECT_EQ(stream.Accept(), nullptr);
}

TEST(CXStreamTCP, HasDataOnceBytesArrive) {
  Pair pair;
  ASSERT_TRUE(pair.IsConnected());
  EXPECT_FALSE(pair.client.HasData());
  pair.server->Write("x", 1);
  bool arrived = false;
  // Polls every 10 ms for at most 500 rounds, about five seconds, since the byte crosses the
  // loopback asynchronously.
  for (int i = 0; i < 500 && !arrived; ++i) {
    arrived = pair.client.HasData();
    ::Sleep(10);
  }
  EXPECT_TRUE(arrived);
  EXPECT_TRUE(pair.client.IsDataAvailable());
}

TEST(CXStreamTCP, CloseWakesBlockedAccept) {
  Listener listener;
  ASSERT_TRUE(listener.IsListening());
  std::future<bool> accepted =
      std::async(std::launch::async, [&listener] { return listener.stream.Accept() != nullptr; });
  ::Sleep(200);  // Let the thread block in accept.
  listener.stream.Close();
  // The ten-second bound turns a Close that fails to wake Accept into a test failure instead of a
  // hang.
  ASSERT_EQ(accepted.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  // A woken Accept returns null.
  EXPECT_FALSE(accepted.get());
  EXPECT_FALSE(listener.stream.IsOpen());
}

TEST(CXStreamTCP, AnyLocalAddressReadsAsLoopback) {
  CXStreamTCP stream;
  ASSERT_EQ(stream.Listen(CXIPv4Address::Any(), 1), CXResult::OK);
  // Listening on the any address still reports loopback as the local address, with the port the
  // system picked.
  EXPECT_EQ(Text(stream.GetLocalAddress().ToString()), "127.0.0.1");
  EXPECT_NE(stream.GetLocalAddress().GetPort(), 0);
}

}  // namespace
