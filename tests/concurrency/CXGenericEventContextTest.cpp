/*
 * Checks handler contexts. Each handler is stored with an event reference and an owner pointer.
 * RunPass calls a handler when its event was set since the previous pass, when its reference is
 * empty, or when its event is gone. A handler returning kGenericEventHandlerKeep stays and any
 * other value removes it. The manual base is driven by hand, the manual singleton makes its passes
 * on the main loop, and the thread singleton uses a thread of its own; DestroyGenericEventContexts
 * releases both singletons.
 */
#include "concurrency/CXGenericEventContext.h"

#include "WorkerTestSupport.h"
#include "concurrency/CXGenericEventKinds.h"
#include "concurrency/CXThread.h"
#include "foundation/CXGenericEvent.h"
#include "foundation/CXGenericEventRef.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace {

// A flag event: set while the flag is true.
struct FlagEvent {
  std::atomic<bool> flag{false};
  // Reference value false, so the event is set exactly while flag is true.
  CXGenericEventBoolVariable event{&flag, false};
  CXGenericEventRef Ref() { return CXGenericEventRef(&event); }
};

// Counts its calls through argument, and keeps itself only when it is given a non-null owner.
int32_t CountCall(void* owner, void* argument) {
  ++*static_cast<int*>(argument);
  return owner != nullptr ? kGenericEventHandlerKeep : kGenericEventHandlerRemove;
}

TEST(CXGenericEventContext, HandlerResultDecidesWhetherItStays) {
  CXGenericEventContextManualBase context;
  FlagEvent set;
  FlagEvent unset;
  set.flag = true;
  int keeps = 0;
  int removes = 0;
  int notSet = 0;
  int owner = 0;
  context.AddHandler(set.Ref(), &owner, [&] {
    ++keeps;
    return kGenericEventHandlerKeep;
  });
  context.AddHandler(set.Ref(), &owner, [&] {
    ++removes;
    return 7;  // Anything but 1 removes.
  });
  context.AddHandler(unset.Ref(), &owner, [&] {
    ++notSet;
    return kGenericEventHandlerKeep;
  });
  // Over two passes the keeper is called both times, the other handler only on the first, and the
  // unset one never, which leaves two handlers.
  context.RunPass();
  context.RunPass();
  EXPECT_EQ(keeps, 2);
  EXPECT_EQ(removes, 1);
  EXPECT_EQ(notSet, 0);
  EXPECT_EQ(context.GetHandlerCount(), 2);
}

// A handler whose event died is called on every pass, until it asks to go.
TEST(CXGenericEventContext, HandlerOfADeletedEventIsCalledEveryPass) {
  CXGenericEventContextManualBase context;
  auto event = std::make_unique<FlagEvent>();
  int calls = 0;
  int owner = 0;
  context.AddHandler(event->Ref(), &owner, [&] {
    ++calls;
    return calls < 3 ? kGenericEventHandlerKeep : kGenericEventHandlerRemove;
  });
  // The flag is false, so this pass calls nothing. Once the event is deleted its reference counts
  // as fired: the next three passes call the handler, the third call removes it, and the last two
  // passes find nothing.
  context.RunPass();
  EXPECT_EQ(calls, 0);
  event.reset();
  for (int pass = 0; pass < 5; ++pass) {
    context.RunPass();
  }
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(context.GetHandlerCount(), 0);
}

// The handler that removes itself is not called again and its captures stay
// alive until its call returns; the next handler runs in the same pass.
TEST(CXGenericEventContext, HandlerMayRemoveItselfWhileItRuns) {
  CXGenericEventContextManualBase context;
  FlagEvent set;
  set.flag = true;
  int self = 0;
  int other = 0;
  auto text = std::make_shared<std::string>("still here");
  std::string seenAfterRemoval;
  int selfCalls = 0;
  int nextCalls = 0;
  // text is captured by value, so the record holds a second count on it for as long as the record
  // lives.
  context.AddHandler(set.Ref(), &self, [&, text] {
    ++selfCalls;
    // Removing itself mid-call must neither end this call nor destroy its captures, because the
    // next statement still reads text.
    context.RemoveHandlers(&self);
    seenAfterRemoval = *text;
    return kGenericEventHandlerKeep;
  });
  context.AddHandler(set.Ref(), &other, [&] {
    ++nextCalls;
    return kGenericEventHandlerKeep;
  });
  context.RunPass();
  EXPECT_EQ(seenAfterRemoval, "still here");
  EXPECT_EQ(text.use_count(), 1);  // The record went after its call.
  context.RunPass();
  EXPECT_EQ(selfCalls, 1);
  EXPECT_EQ(nextCalls, 2);
}

TEST(CXGenericEventContext, DuplicateFunctionHandlerIsKeptOnce) {
  CXGenericEventContextManualBase context;
  FlagEvent set;
  set.flag = true;
  int owner = 0;
  int count = 0;
  // The same owner, function and argument a second time adds nothing. The two lambda records stay
  // separate even though they share one callable, so there are three records.
  context.AddHandlerFunction(set.Ref(), &owner, &CountCall, &count);
  context.AddHandlerFunction(set.Ref(), &owner, &CountCall, &count);
  auto callable = [] { return kGenericEventHandlerKeep; };
  context.AddHandler(set.Ref(), &owner, callable);
  context.AddHandler(set.Ref(), &owner, callable);
  EXPECT_EQ(context.GetHandlerCount(), 3);
  context.RunPass();
  EXPECT_EQ(count, 1);

  // Removes the one function record and leaves the two lambda records.
  context.RemoveHandlerFunction(&owner, &CountCall, &count);
  EXPECT_EQ(context.GetHandlerCount(), 2);
}

TEST(CXGenericEventContext, RemovalsMatchOwnerAndEvent) {
  CXGenericEventContextManualBase context;
  FlagEvent first;
  FlagEvent second;
  int owner = 0;
  int stranger = 0;
  auto keep = [] { return kGenericEventHandlerKeep; };
  context.AddHandler(first.Ref(), &owner, keep);
  context.AddHandler(second.Ref(), &owner, keep);
  context.AddHandler(first.Ref(), &stranger, keep);
  context.AddHandler(second.Ref(), &owner, keep);

  // Removes both records for second and owner, leaving first/owner and first/stranger. After the
  // re-add, RemoveHandlers(&owner) removes two more and only the stranger's record is left.
  context.RemoveHandler(second.Ref(), &owner);
  EXPECT_EQ(context.GetHandlerCount(), 2);
  context.AddHandler(second.Ref(), &owner, keep);
  context.RemoveHandlers(&owner);
  EXPECT_EQ(context.GetHandlerCount(), 1);
  context.RemoveHandlers(&stranger);
  EXPECT_EQ(context.GetHandlerCount(), 0);
}

// A pass takes its serial before it tests: an event set while it runs is
// reported by this pass (set since the previous one) and again by the next.
TEST(CXGenericEventContext, EventSetDuringAPassIsSeenByTheNextPass) {
  CXGenericEventContextManualBase context;
  std::atomic<int64_t> stamp{0};
  CXGenericEventTimestampVariable event(&stamp);
  int owner = 0;
  bool setNow = false;
  int seen = 0;
  // An empty reference counts as fired, so this handler runs on every pass. It is added before the
  // watcher below, and pass 2 only sees the stamp if this handler runs first.
  context.AddHandler(CXGenericEventRef(), &owner, [&] {  // No event: every pass.
    if (setNow) {
      stamp = CXGenericEvent::NextSerial();
      setNow = false;
    }
    return kGenericEventHandlerKeep;
  });
  context.AddHandler(CXGenericEventRef(&event), &owner, [&] {
    ++seen;
    return kGenericEventHandlerKeep;
  });
  context.RunPass();
  EXPECT_EQ(seen, 0);
  setNow = true;
  context.RunPass();
  EXPECT_EQ(seen, 1);
  // Pass 2 took its serial before setting the stamp, so pass 3, which tests since pass 2, reports
  // the stamp again. Pass 4 tests since pass 3's serial, which is later than the stamp.
  context.RunPass();
  EXPECT_EQ(seen, 2);
  context.RunPass();
  EXPECT_EQ(seen, 2);
}

// The manual context makes its passes on the main loop's turns and goes with
// the main thread's exit handlers; destroying it twice is harmless.
TEST(CXGenericEventContext, ManualContextRunsOnTheMainLoop) {
  ScopedFramework framework;
  CXGenericEventContext* context = CXGenericEventContextManual::GetSingleton();
  EXPECT_EQ(CXGenericEventContextManual::GetSingleton(), context);
  FlagEvent set;
  set.flag = true;
  int owner = 0;
  std::atomic<int> calls{0};
  context->AddHandler(set.Ref(), &owner, [&] {
    ++calls;
    return kGenericEventHandlerRemove;
  });
  // Handlers are called only while the main loop turns.
  ASSERT_TRUE(TurnMainLoopUntil([&] { return calls.load() > 0; }));
  // One more turn shows the handler is not called again, because it returned remove.
  CXTaskHost::GetCurrent()->RunTasks();
  EXPECT_EQ(calls.load(), 1);

  DestroyGenericEventContexts();
  // The second call must be harmless. The GetSingleton after it makes a context that again runs on
  // the main loop.
  DestroyGenericEventContexts();
  CXGenericEventContext* again = CXGenericEventContextManual::GetSingleton();
  ASSERT_NE(again, nullptr);
  again->AddHandler(set.Ref(), &owner, [&] {
    ++calls;
    return kGenericEventHandlerKeep;
  });
  ASSERT_TRUE(TurnMainLoopUntil([&] { return calls.load() > 1; }));
}

TEST(CXGenericEventContext, ThreadContextCallsHandlersOnItsThread) {
  ScopedFramework framework;
  CXGenericEventContext* context = CXGenericEventContextThread::GetSingleton();
  FlagEvent cancel;
  int owner = 0;
  std::atomic<bool> called{false};
  std::string threadName;
  context->AddHandler(cancel.Ref(), &owner, [&] {
    threadName = CXThread::GetCurrent()->GetName().GetData();
    called = true;
    return kGenericEventHandlerRemove;
  });
  ::Sleep(50);
  // 50 ms with the flag unset and no call shows the thread does not call handlers of unset events.
  EXPECT_FALSE(called.load());
  cancel.flag = true;
  ASSERT_TRUE(WaitFor([&] { return called.load(); }));
  // threadName is written on the context's thread and read here only after called is seen true.
  EXPECT_EQ(threadName, "CXGenericEventContextThread");
  DestroyGenericEventContexts();  // Stops the thread.
}

}  // namespace
