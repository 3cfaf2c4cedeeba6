// CXTCPServerDaemonTest.cpp - accepting on 127.0.0.1, handing connections to handlers,
// reaping them and shutting down.
#include "net/CXTCPServerDaemon.h"

#include "concurrency/CXTaskHost.h"
#include "concurrency/ConcurrencyTestSupport.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

// Milliseconds each client gives Open.
constexpr uint32_t kConnectTimeout = 5000;

// What the test's handlers report.
struct HandlerLog {
  // Atomic because the counts change where the daemon creates and deletes handlers while the test
  // thread reads them.
  std::atomic<int> made{0};
  std::atomic<int> stopRequests{0};
  std::atomic<int> deleted{0};
};

// Greets its connection and keeps it; finished and reapable as the test says.
class GreetingHandler : public CXTCPServerHandler {
 public:
  // The greeting is written and flushed at once, so a client's five-byte read shows that the
  // factory ran for its connection.
  GreetingHandler(std::unique_ptr<CXStreamTCP> connection, HandlerLog& log, bool finished)
      : m_connection(std::move(connection)), m_log(log), m_finished(finished) {
    m_connection->Write("hello", 5);
    m_connection->Flush(0);
    ++m_log.made;
  }
  // m_stopper exists only after RequestStop. Waiting for it first keeps its thread, which captures
  // this, from running on a deleted handler.
  ~GreetingHandler() override {
    if (m_stopper != nullptr) {
      static_cast<void>(m_stopper->WaitDone());  // Its thread still uses this handler.
    }
    ++m_log.deleted;
  }

  // Tick deletes a handler only when this returns true and m_reapable is set.
  bool IsFinished() override { return m_finished.load(); }
  // The stop is not immediate: m_finished turns true about 50 ms later on a TestWorker thread, so
  // a caller must wait on IsFinished rather than on this call's return.
  void RequestStop() override {
    ++m_log.stopRequests;
    // Finishes a little later, from elsewhere, as real work would.
    m_stopper = std::make_unique<TestWorker>([this] {
      ::Sleep(50);
      m_finished = true;
    });
  }
  void SetFinished() { m_finished = true; }

 private:
  std::unique_ptr<CXStreamTCP> m_connection;
  HandlerLog& m_log;
  // Atomic because the TestWorker thread sets it while the daemon reads it.
  std::atomic<bool> m_finished;
  std::unique_ptr<TestWorker> m_stopper;
};

// Uses EXPECT_EQ because gtest's ASSERT macros only work in functions returning void; port 0 lets
// the system choose.
std::unique_ptr<CXStreamTCP> ListenOnLoopback() {
  auto listening = std::make_unique<CXStreamTCP>();
  EXPECT_EQ(listening->Listen(CXIPv4Address::FromText("127.0.0.1", 0), 8), CXResult::OK);
  return listening;
}

// Connects and reads the greeting; "" when none came (the connection then closed).
std::string ConnectAndRead(const CXIPv4Address& address, CXStreamTCP& client) {
  // With no greeting and a closed connection Read returns 0, so the text shrinks to "".
  client.Open(address, kConnectTimeout);
  std::string text(5, '\0');
  text.resize(client.Read(text.data(), 5));
  return text;
}

TEST(CXTCPServerDaemon, HandsEachConnectionToANewHandler) {
  HandlerLog log;
  std::vector<GreetingHandler*> made;
  std::mutex madeMutex;
  // Held in a unique_ptr so the test can destroy the daemon partway through and check what
  // destruction does.
  auto daemon = std::make_unique<CXTCPServerDaemon>(
      ListenOnLoopback(), [&](CXTCPServerDaemon*, std::unique_ptr<CXStreamTCP> connection) {
        auto handler = std::make_unique<GreetingHandler>(std::move(connection), log, false);
        // The vector is guarded because the factory fills it away from the test's reads; the test
        // reads it only after the handler count shows both were added.
        std::lock_guard<std::mutex> lock(madeMutex);
        made.push_back(handler.get());
        return handler;
      });
  daemon->Start();
  const CXIPv4Address address = daemon->GetListeningAddress();
  EXPECT_EQ(address.ToString(), "127.0.0.1");
  CXStreamTCP first;
  CXStreamTCP second;
  EXPECT_EQ(ConnectAndRead(address, first), "hello");
  EXPECT_EQ(ConnectAndRead(address, second), "hello");
  // Handlers join the daemon's set apart from the client's read, so the count is polled.
  ASSERT_TRUE(WaitFor([&] { return daemon->GetHandlerCount() == 2; }));

  // Tick deletes only what is both reapable and finished.
  made[0]->m_reapable = true;
  made[1]->SetFinished();
  daemon->Tick();
  EXPECT_EQ(daemon->GetHandlerCount(), 2u);
  // Now made[1] is both, so the next Tick deletes it alone: count 1, deleted 1.
  made[1]->m_reapable = true;
  daemon->Tick();
  EXPECT_EQ(daemon->GetHandlerCount(), 1u);
  EXPECT_EQ(log.deleted.load(), 1);

  // Destruction asks the rest to stop and waits until they have finished.
  daemon.reset();
  // Only made[0] was left, so there is one stop request. Its worker finishes it 50 ms later and
  // the destructor waits for that, so both handlers end up deleted.
  EXPECT_EQ(log.stopRequests.load(), 1);
  EXPECT_EQ(log.deleted.load(), 2);
}

TEST(CXTCPServerDaemon, FactoryWithoutHandlerLeavesTheSetAndAcceptsOn) {
  HandlerLog log;
  std::atomic<int> calls{0};
  CXTCPServerDaemon daemon(
      ListenOnLoopback(),
      [&](CXTCPServerDaemon*,
          std::unique_ptr<CXStreamTCP> connection) -> std::unique_ptr<CXTCPServerHandler> {
        // The first connection gets no handler; its stream is dropped with the lambda's parameter.
        if (++calls == 1) {
          return nullptr;  // The connection closes with its stream.
        }
        return std::make_unique<GreetingHandler>(std::move(connection), log, true);
      });
  daemon.Start();
  CXStreamTCP refused;
  // The refused client sees the close as an empty read and EndOfData, and nothing joins the
  // handler set.
  EXPECT_EQ(ConnectAndRead(daemon.GetListeningAddress(), refused), "");
  EXPECT_EQ(refused.GetResult(), CXResult::EndOfData);
  EXPECT_EQ(daemon.GetHandlerCount(), 0u);
  CXStreamTCP served;
  EXPECT_EQ(ConnectAndRead(daemon.GetListeningAddress(), served), "hello");
  // Reading "hello" on the second client shows the factory was called again, so accepting went on
  // after the null result.
  EXPECT_EQ(calls.load(), 2);
}

TEST(CXTCPServerDaemon, DestructionWakesTheBlockedAccept) {
  auto daemon = std::make_unique<CXTCPServerDaemon>(
      ListenOnLoopback(),
      [](CXTCPServerDaemon*, std::unique_ptr<CXStreamTCP>) -> std::unique_ptr<CXTCPServerHandler> {
        return nullptr;
      });
  daemon->Start();
  ::Sleep(50);  // Into the accept.
  // The reset runs on a TestWorker and the test checks WaitDone, so the destructor has to bring
  // the accept out of its wait. The 50 ms sleep before it puts the daemon's accept in progress.
  TestWorker destroyer([&] { daemon.reset(); });
  EXPECT_TRUE(destroyer.WaitDone());
}

TEST(CXTCPServerDaemon, TicksAsATaskOfItsHost) {
  HandlerLog log;
  CXTCPServerDaemon daemon(
      ListenOnLoopback(), [&](CXTCPServerDaemon*, std::unique_ptr<CXStreamTCP> connection) {
        auto handler = std::make_unique<GreetingHandler>(std::move(connection), log, true);
        // Finished from construction and reapable here, so the first Tick after the accept deletes
        // it.
        handler->m_reapable = true;
        return handler;
      });
  CXTaskHost* host = CXTaskHost::GetCurrent();
  // Attached to the current thread's host, so RunTasks on this thread drives the daemon's Tick.
  host->AttachTask(&daemon);
  daemon.Start();
  CXStreamTCP client;
  EXPECT_EQ(ConnectAndRead(daemon.GetListeningAddress(), client), "hello");
  // Each poll runs the host's tasks once; the loop ends when the handler's destructor has counted.
  EXPECT_TRUE(WaitFor([&] {
    host->RunTasks();
    return log.deleted.load() == 1;
  }));
  EXPECT_EQ(daemon.GetHandlerCount(), 0u);
}

}  // namespace
