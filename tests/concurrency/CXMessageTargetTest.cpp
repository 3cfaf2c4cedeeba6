/*
 * Tests how a CXMessageTarget delivers messages to its listeners. Each Listener connects its
 * CXMessagePipeList to a Source, and the Source's SendToListeners sends every message through
 * those pipes. Each handler appends "<name>:<message>" to a shared Log, so delivery order can be
 * checked as a list of strings. The cases cover delivery order, listeners that close their pipes,
 * delete themselves or connect during a dispatch, and the message-pipe-closed notice sent when a
 * source is destroyed. They also cover the first and last listener callbacks, calls deferred under
 * MessageLock, bubbling to a message parent, the DescribeMessageTarget text, and dispatch and
 * closing from two threads.
 */
#include "concurrency/CXMessageTarget.h"

#include "ConcurrencyTestSupport.h"
#include "concurrency/CXMessage.h"
#include "concurrency/CXMessageLock.h"
#include "concurrency/CXMessagePipe.h"
#include "foundation/CXEvent.h"
#include "foundation/CXString.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Counts first and last listeners.
class Source : public CXMessageTarget {
 public:
  ~Source() override = default;
  CXString GetName() override { return CXString("source"); }
  // Runs when the listener count goes from zero to one, not once per listener;
  // DestroyedSourceTellsListenersNewestFirst expects one call for two listeners.
  void OnFirstListener() override { ++m_firstListenerCalls; }
  // Runs once the last pipe to this source is closed by its listener; an earlier close by another
  // listener does not trigger it.
  void OnLastListenerGone() override { ++m_lastListenerCalls; }

  int m_firstListenerCalls = 0;
  int m_lastListenerCalls = 0;
};

// Appends "<name>:<message>" to a shared log and runs an optional action.
class Listener : public CXMessageTarget {
 public:
  Listener(const char* name, std::vector<std::string>* log) : m_name(name), m_log(log) {}
  // Closes every pipe this listener holds. ClosingWaitsForADispatchThroughThePipeOnAnotherThread
  // shows that CloseAll blocks while another thread's dispatch is still inside this handler.
  ~Listener() override { m_pipes.CloseAll(); }

  CXString GetName() override { return CXString(m_name.c_str()); }
  int32_t HandleMessage(CXMessage& message) override {
    // The line is logged before the action runs, so it is still recorded when the action closes
    // the pipes or deletes this object.
    m_log->push_back(m_name + ":" + message.GetName().GetData());
    if (message.GetName() == kMessagePipeClosed) {
      // Only the pipe-closed notice records its sender, so m_closedSenders holds one entry for
      // each destroyed source that reported to this listener.
      m_closedSenders.push_back(reinterpret_cast<uintptr_t>(message.GetSender()));
    }
    if (m_action) {
      // Calling m_action in place would run a std::function that is destroyed along with this
      // object partway through the call; the local copy outlives the deletion.
      std::function<void()> action = m_action;  // The action may destroy this object.
      action();
    }
    return 0;
  }

  // Bound to this target: Connect(source) adds a pipe from that source to this listener. GetCount
  // still counts pipes the source has closed, until this list is closed with CloseAll.
  CXMessagePipeList m_pipes{this};
  std::function<void()> m_action;
  std::vector<uintptr_t> m_closedSenders;  // Addresses: the senders may be gone.

 private:
  std::string m_name;
  std::vector<std::string>* m_log;
};

using Log = std::vector<std::string>;

// Delivery follows connection order, A then B then C. This is the reverse of the order used for
// the destruction notice.
TEST(CXMessageTarget, DeliversToListenersOldestFirst) {
  Log log;
  Source source;
  Listener a("A", &log);
  Listener b("B", &log);
  Listener c("C", &log);
  a.m_pipes.Connect(&source);
  b.m_pipes.Connect(&source);
  c.m_pipes.Connect(&source);
  CXMessage message("ping", &source);
  source.SendToListeners(message);
  EXPECT_EQ(log, (Log{"A:ping", "B:ping", "C:ping"}));
}

TEST(CXMessageTarget, SourceWithoutListenersDeliversNothing) {
  Source source;
  CXMessage message("ping", &source);
  source.SendToListeners(message);
  // With no pipe connected, the send has no effect and the source still reports no listeners.
  EXPECT_FALSE(source.HasListeners());
}

TEST(CXMessageTarget, ListenerClosingItsPipesInItsHandlerIsSkippedAfterwards) {
  Log log;
  Source source;
  Listener a("A", &log);
  Listener b("B", &log);
  Listener c("C", &log);
  a.m_pipes.Connect(&source);
  b.m_pipes.Connect(&source);
  b.m_pipes.Connect(&source);  // Twice: the second pipe must not reach B again.
  c.m_pipes.Connect(&source);
  // B closes both of its pipes inside its own handler. The running dispatch must skip B's second
  // pipe and still reach C after the list changed under it.
  b.m_action = [&] { b.m_pipes.CloseAll(); };
  CXMessage message("ping", &source);
  source.SendToListeners(message);
  EXPECT_EQ(log, (Log{"A:ping", "B:ping", "C:ping"}));
  log.clear();
  source.SendToListeners(message);
  // The closed pipes stay gone, so B is absent from later dispatches.
  EXPECT_EQ(log, (Log{"A:ping", "C:ping"}));
}

TEST(CXMessageTarget, ListenerDestroyingItselfInItsHandlerKeepsTheDispatchSound) {
  Log log;
  Source source;
  Listener a("A", &log);
  // Created on the heap so that its own handler can delete it in the middle of a dispatch.
  auto* doomed = new Listener("D", &log);
  Listener c("C", &log);
  a.m_pipes.Connect(&source);
  doomed->m_pipes.Connect(&source);
  c.m_pipes.Connect(&source);
  doomed->m_action = [&] { delete doomed; };
  // Pipes of the dying listener are still in use by the dispatch: it releases
  // them after the handler returns, so they must outlive the listener.
  CXMessage message("ping", &source);
  source.SendToListeners(message);
  EXPECT_EQ(log, (Log{"A:ping", "D:ping", "C:ping"}));
  log.clear();
  source.SendToListeners(message);
  // D is no longer reached because its destructor's CloseAll removed its pipe.
  EXPECT_EQ(log, (Log{"A:ping", "C:ping"}));
}

TEST(CXMessageTarget, ListenerConnectedDuringADispatchIsReachedByIt) {
  Log log;
  Source source;
  Listener a("A", &log);
  Listener late("L", &log);
  a.m_pipes.Connect(&source);
  // Only the first call connects L, because of the GetCount guard. A pipe added during a dispatch
  // is still delivered to by that same dispatch, after A.
  a.m_action = [&] {
    if (late.m_pipes.GetCount() == 0) {
      late.m_pipes.Connect(&source);
    }
  };
  CXMessage message("ping", &source);
  source.SendToListeners(message);
  EXPECT_EQ(log, (Log{"A:ping", "L:ping"}));
}

TEST(CXMessageTarget, DestroyedSourceTellsListenersNewestFirst) {
  Log log;
  Listener a("A", &log);
  Listener b("B", &log);
  auto source = std::make_unique<Source>();
  const uintptr_t sender = reinterpret_cast<uintptr_t>(source.get());
  a.m_pipes.Connect(source.get());
  b.m_pipes.Connect(source.get());
  EXPECT_EQ(source->m_firstListenerCalls, 1);  // Not again for the second.
  // Destroying the source sends message-pipe-closed to each listener, newest connection first: B,
  // then A.
  source.reset();
  EXPECT_EQ(log, (Log{"B:message-pipe-closed", "A:message-pipe-closed"}));
  EXPECT_EQ(a.m_closedSenders, (std::vector<uintptr_t>{sender}));
  EXPECT_EQ(b.m_closedSenders, (std::vector<uintptr_t>{sender}));
  EXPECT_EQ(a.m_pipes.GetCount(), 1u);  // Closed, kept until the listener closes its list.
}

TEST(CXMessageTarget, DisconnectingListenerGetsNoNoticeAndLastOneTellsTheSource) {
  Log log;
  Source source;
  Listener a("A", &log);
  Listener b("B", &log);
  a.m_pipes.Connect(&source);
  b.m_pipes.Connect(&source);
  // A listener that closes its own pipe gets no notice, and the log stays empty. Because B still
  // listens, this is not yet the last listener.
  a.m_pipes.CloseAll();
  EXPECT_EQ(source.m_lastListenerCalls, 0);
  b.m_pipes.CloseAll();
  EXPECT_EQ(source.m_lastListenerCalls, 1);
  EXPECT_TRUE(log.empty());
  a.m_pipes.Connect(&source);
  // Reconnecting after the count dropped to zero fires OnFirstListener a second time.
  EXPECT_EQ(source.m_firstListenerCalls, 2);  // First again after the last went.
}

TEST(CXMessageTarget, DeferredCallsRunAfterTheOutermostRelease) {
  Log log;
  std::vector<std::string> order;
  Listener a("A", &log);
  auto source = std::make_unique<Source>();
  a.m_pipes.Connect(source.get());
  // The handler runs inside source.reset() with MessageLock held. RunOrDeferInMessageLock queues
  // the call, which runs when the outermost lock is released, still inside reset() and so before
  // "after".
  a.m_action = [&] {
    // "message-pipe-closed" arrives with the MessageLock held.
    EXPECT_GT(MessageLock::GetNestingOfCurrentThread(), 0);
    RunOrDeferInMessageLock([&] { order.push_back("deferred"); });
    order.push_back("handler");
  };
  source.reset();
  order.push_back("after");
  EXPECT_EQ(order, (std::vector<std::string>{"handler", "deferred", "after"}));
}

TEST(CXMessageTarget, UnhandledMessagesBubbleToTheParent) {
  // Child has no handler of its own. The base HandleMessage passes the message to
  // GetMessageParent(), and returns kMessageNotHandled while that is null.
  struct Child : CXMessageTarget {
    CXMessageTarget* parent = nullptr;
    CXMessageTarget* GetMessageParent() override { return parent; }
  };
  struct Handling : CXMessageTarget {
    int32_t HandleMessage(CXMessage& /*message*/) override { return 42; }
  };
  Child child;
  CXMessage message("bubble", nullptr);
  EXPECT_EQ(child.HandleMessage(message), kMessageNotHandled);
  Handling parent;
  child.parent = &parent;
  // The parent's result of 42 comes back through the child unchanged.
  EXPECT_EQ(child.HandleMessage(message), 42);
  // A null sender gives an empty sender name.
  EXPECT_EQ(message.GetSenderName(), CXString());
}

class NamedTarget : public CXMessageTarget {
 public:
  CXString GetName() override { return CXString("tree"); }
};

TEST(CXMessageTarget, DescribeNamesTypeAddressAndName) {
  // A null target gets a fixed description and is not dereferenced.
  EXPECT_EQ(DescribeMessageTarget(nullptr), CXString("CXMessageTarget<NULL>"));
  NamedTarget target;
  const std::string text = DescribeMessageTarget(&target).GetData();
  // The text starts with the target's type name and ends with its GetName result in quotes; the
  // address sits in between.
  const std::string prefix = "CXMessageTarget{class (anonymous namespace)::NamedTarget{";
  EXPECT_EQ(text.substr(0, prefix.size()), prefix);
  const std::string suffix = "}='tree'}";
  EXPECT_EQ(text.substr(text.size() - suffix.size()), suffix);
  char address[32];
  // The address is formatted with %llx, and the test only checks that this hex form appears
  // somewhere in the text.
  snprintf(address, sizeof(address), "%llx",
           static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(&target)));
  EXPECT_NE(text.find(address), std::string::npos) << text;
}

// A listener whose handler notes how many dispatches are inside it at once.
class ConcurrencyProbe : public CXMessageTarget {
 public:
  ~ConcurrencyProbe() override { m_pipes.CloseAll(); }
  int32_t HandleMessage(CXMessage& /*message*/) override {
    const int inside = ++m_inside;
    int seen = m_maxInside.load();
    // Raises m_maxInside to the highest concurrent count seen. If another thread changed the value
    // first, compare_exchange_weak reloads it into seen and the loop retries.
    while (inside > seen && !m_maxInside.compare_exchange_weak(seen, inside)) {
    }
    ::Sleep(1);
    ++m_calls;
    --m_inside;
    return 0;
  }

  CXMessagePipeList m_pipes{this};
  std::atomic<int> m_inside{0};
  std::atomic<int> m_maxInside{0};
  std::atomic<int> m_calls{0};
};

// Two threads each send 40 messages through one pipe. All 80 arrive, and a maximum of 1 inside the
// handler shows the two dispatches took turns rather than overlapping.
TEST(CXMessageTarget, DispatchesFromTwoThreadsTakeTurnsOnOnePipe) {
  Source source;
  ConcurrencyProbe probe;
  probe.m_pipes.Connect(&source);
  constexpr int kSends = 40;
  auto send = [&] {
    for (int i = 0; i < kSends; ++i) {
      CXMessage message("ping", &source);
      source.SendToListeners(message);
    }
  };
  TestWorker first(send);
  TestWorker second(send);
  ASSERT_TRUE(first.WaitDone());
  ASSERT_TRUE(second.WaitDone());
  EXPECT_EQ(probe.m_calls.load(), 2 * kSends);
  EXPECT_EQ(probe.m_maxInside.load(), 1);
}

TEST(CXMessageTarget, ClosingWaitsForADispatchThroughThePipeOnAnotherThread) {
  Log log;
  Source source;
  Listener a("A", &log);
  a.m_pipes.Connect(&source);
  CXEvent inHandler;
  CXEvent leaveHandler;
  std::atomic<bool> handlerDone{false};
  // The handler signals that it has been entered, then blocks until the test sets leaveHandler,
  // which keeps the dispatch inside the pipe.
  a.m_action = [&] {
    inHandler.Set();
    static_cast<void>(leaveHandler.WaitUntil(TestDeadline()));
    handlerDone = true;
  };
  TestWorker sender([&] {
    CXMessage message("slow", &source);
    source.SendToListeners(message);
  });
  ASSERT_TRUE(inHandler.WaitUntil(TestDeadline()));
  std::atomic<bool> closedWhileHandlerRan{false};
  TestWorker closer([&] {
    a.m_pipes.CloseAll();
    // This is true only if CloseAll returned before the handler finished.
    closedWhileHandlerRan = !handlerDone.load();
  });
  ::Sleep(50);
  // Fifty milliseconds after it started, the closer must still be blocked in CloseAll.
  EXPECT_FALSE(closer.IsDone());
  leaveHandler.Set();
  ASSERT_TRUE(closer.WaitDone());
  ASSERT_TRUE(sender.WaitDone());
  EXPECT_FALSE(closedWhileHandlerRan.load());
}

}  // namespace
