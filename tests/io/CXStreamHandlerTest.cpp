// CXStreamHandlerTest.cpp - callbacks for streams that have data or have been closed.
#include "io/CXStreamHandler.h"

#include "io/CXStreamFIFO.h"
#include "concurrency/CXTaskHost.h"
#include "concurrency/CXWorkerHost.h"
#include "concurrency/WorkerTestSupport.h"
#include "foundation/CXEvent.h"
#include "foundation/CXThreadLocal.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <string>

namespace {

// A handler whose thread runs for one test.
class StartedHandler {
 public:
  StartedHandler() { handler.Start(); }
  CXStreamHandler handler;
};

TEST(CXStreamHandler, CallsOnThePoolWhileDataIsThereOneCallAtATime) {
  ScopedFramework framework;
  StartedHandler started;
  CXStreamFIFO fifo;
  std::atomic<int> inFlight{0};
  std::atomic<int> overlaps{0};
  std::atomic<int> calls{0};
  std::string received;
  CXStream* seen = nullptr;
  started.handler.AddRegistration(&fifo, CXStreamHandler::Kind::HasData, nullptr,
                                  [&](CXStream* stream) {
                                    if (++inFlight > 1) {
                                      ++overlaps;
                                    }
                                    seen = CXStreamHandler::GetHandledStream();
                                    ::Sleep(20);  // Long enough for several handler passes.
                                    char byte = 0;
                                    if (stream->Read(&byte, 1) == 1) {
                                      received += byte;
                                    }
                                    ++calls;
                                    --inFlight;
                                  });
  fifo.Write("abc", 3);
  ASSERT_TRUE(WaitFor([&] { return fifo.GetSize() == 0 && inFlight.load() == 0; }));
  ::Sleep(250);  // Two quiet wake-ups: no data, so no call.
  started.handler.RemoveRegistrations(&fifo, true);
  EXPECT_EQ(received, "abc");
  EXPECT_EQ(calls.load(), 3);
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_EQ(seen, &fifo);
  EXPECT_EQ(CXStreamHandler::GetHandledStream(), nullptr);
}

TEST(CXStreamHandler, ClosedStreamIsReportedOnItsTaskHost) {
  ScopedFramework framework;
  CXStreamFIFO fifo;
  std::atomic<int64_t> calledOn{0};
  // Last, so destroyed first: a call still pending on this thread's loop runs then.
  StartedHandler started;
  started.handler.AddRegistration(&fifo, CXStreamHandler::Kind::Closed, CXTaskHost::GetCurrent(),
                                  [&](CXStream*) { calledOn = CXCurrentThreadId(); });
  fifo.Write("x", 1);
  fifo.Close();
  // Data is left: not yet, over a few of the handler's passes.
  EXPECT_FALSE(TurnMainLoopUntil([&] { return calledOn.load() != 0; }, 250));
  char byte = 0;
  EXPECT_EQ(fifo.Read(&byte, 1), 1u);
  EXPECT_TRUE(TurnMainLoopUntil([&] { return calledOn.load() != 0; }));
  EXPECT_EQ(calledOn.load(), CXCurrentThreadId());
  started.handler.RemoveRegistrations(&fifo, false);
}

TEST(CXStreamHandler, RemovalWaitsForTheRunningCall) {
  ScopedFramework framework;
  StartedHandler started;
  CXStreamFIFO fifo;
  CXEvent entered;
  CXEvent release;
  std::atomic<bool> finished{false};
  started.handler.AddRegistration(&fifo, CXStreamHandler::Kind::HasData, nullptr, [&](CXStream*) {
    entered.Set();
    static_cast<void>(release.WaitUntil(TestDeadline()));
    finished = true;
  });
  fifo.Write("x", 1);
  ASSERT_TRUE(entered.WaitUntil(TestDeadline()));
  std::atomic<bool> finishedWhenRemoved{false};
  TestWorker remover([&] {
    started.handler.RemoveRegistrations(&fifo, true);
    finishedWhenRemoved = finished.load();
  });
  ::Sleep(150);
  EXPECT_FALSE(remover.IsDone());
  release.Set();
  ASSERT_TRUE(remover.WaitDone());
  EXPECT_TRUE(finishedWhenRemoved.load());
}

TEST(CXStreamHandler, RemovalDoesNotWaitForACallThePoolWillNotRun) {
  ScopedFramework framework;
  StartedHandler started;
  CXStreamFIFO fifo;
  std::atomic<int> calls{0};
  started.handler.AddRegistration(&fifo, CXStreamHandler::Kind::HasData, nullptr,
                                  [&](CXStream*) { ++calls; });
  static_cast<void>(CXWorkerHost::GetGlobal());  // The pool exists when its shut-down begins.
  CXWorkerHost::DeleteGlobal();                  // Shut-down has begun: no worker starts any more.
  fifo.Write("x", 1);                            // Stays unread, so the registration stays due.
  ::Sleep(250);                                  // A few of the handler's passes.
  TestWorker remover([&] { started.handler.RemoveRegistrations(&fifo, true); });
  EXPECT_TRUE(remover.WaitDone());
  EXPECT_EQ(calls.load(), 0);
}

TEST(CXStreamHandler, CallbackMayRemoveItsOwnRegistration) {
  ScopedFramework framework;
  StartedHandler started;
  CXStreamFIFO fifo;
  std::atomic<int> calls{0};
  CXStreamHandler& handler = started.handler;
  handler.AddRegistration(&fifo, CXStreamHandler::Kind::HasData, nullptr, [&](CXStream* stream) {
    ++calls;
    handler.RemoveRegistrations(stream, true);  // Must not wait for itself.
  });
  fifo.Write("x", 1);  // Stays unread: only the removal stops the calls.
  ASSERT_TRUE(WaitFor([&] { return calls.load() > 0; }));
  ::Sleep(250);
  EXPECT_EQ(calls.load(), 1);
}

TEST(CXStreamHandler, DestructionWaitsForCallsInFlight) {
  ScopedFramework framework;
  CXStreamFIFO fifo;
  CXEvent entered;
  std::atomic<bool> finished{false};
  {
    StartedHandler started;
    started.handler.AddRegistration(&fifo, CXStreamHandler::Kind::HasData, nullptr, [&](CXStream*) {
      entered.Set();
      ::Sleep(100);
      finished = true;
    });
    fifo.Write("x", 1);
    ASSERT_TRUE(entered.WaitUntil(TestDeadline()));
  }
  EXPECT_TRUE(finished.load());
}

}  // namespace
