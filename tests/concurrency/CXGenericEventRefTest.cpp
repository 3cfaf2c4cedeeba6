/*
 * Checks CXGenericEventRef. A reference links itself into its event's list, and deleting the event
 * empties every linked reference. The HasEvent flag survives that deletion, so the reference
 * counts as fired. A reference that never had an event also counts as fired. Assign replaces both
 * the event and the flag, while Reset drops only the event. WaitUntilEventRef returns true at once
 * for fired references and fails at a passed deadline on unset ones. It counts condition
 * broadcasts only from its own start, and it ends when the event is deleted on another thread.
 */
#include "concurrency/CXGenericEventRefWait.h"

#include "ConcurrencyTestSupport.h"
#include "concurrency/CXGenericEventKinds.h"
#include "foundation/CXCondition.h"
#include "foundation/CXDeadline.h"
#include "foundation/CXEvent.h"
#include "foundation/CXGenericEvent.h"
#include "foundation/CXGenericEventRef.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

namespace {

TEST(CXGenericEventRef, DeletedEventLeavesReferencesEmptyAndFired) {
  auto* event = new CXGenericEventBool(false);
  CXGenericEventRef first(event);
  CXGenericEventRef second(event);
  CXGenericEventRef third(event);
  EXPECT_FALSE(IsEventRefSet(first));
  // Deleting the event detaches all three references at once.
  delete event;
  for (const CXGenericEventRef* ref : {&first, &second, &third}) {
    EXPECT_EQ(ref->GetEvent(), nullptr);
    EXPECT_FALSE(ref->IsLinked());
    EXPECT_TRUE(ref->HasEvent());
    EXPECT_TRUE(IsEventRefSet(*ref));
    EXPECT_TRUE(IsEventRefSetSince(*ref, CXGenericEvent::NextSerial()));
    // A fired reference needs no waiting, so even a passed deadline succeeds.
    EXPECT_TRUE(WaitUntilEventRef(*ref, CXDeadlineAfterMilliseconds(-1)));
  }
}

TEST(CXGenericEventRef, CopiesFollowTheSameEventAndFlag) {
  auto* event = new CXGenericEventBool(false);
  CXGenericEventRef original(event);
  CXGenericEventRef copy(original);
  CXGenericEventRef assigned;
  assigned = original;
  EXPECT_TRUE(copy == original);
  EXPECT_TRUE(assigned == original);
  EXPECT_TRUE(copy.IsLinked());
  delete event;  // Empties every copy.
  for (const CXGenericEventRef* ref : {&original, &copy, &assigned}) {
    EXPECT_EQ(ref->GetEvent(), nullptr);
    EXPECT_TRUE(ref->HasEvent());
  }
  CXGenericEventRef copyOfFired(original);  // The flag survives the event.
  EXPECT_TRUE(copyOfFired.HasEvent());
  EXPECT_EQ(copyOfFired.GetEvent(), nullptr);
}

TEST(CXGenericEventRef, AssignReplacesTheEventAndTheFlag) {
  CXGenericEventBool first(false);
  CXGenericEventBool second(true);
  CXGenericEventRef ref(&first);
  ref.Assign(CXGenericEventRef(&second));
  EXPECT_EQ(ref.GetEvent(), &second);
  EXPECT_TRUE(first.RefList().IsEmpty());  // Unlinked from the old event.
  ref.Assign(ref);                         // Itself: unchanged.
  EXPECT_EQ(ref.GetEvent(), &second);
  // Assigning an empty reference clears the flag as well, unlike Reset below.
  ref.Assign(CXGenericEventRef());
  EXPECT_EQ(ref.GetEvent(), nullptr);
  EXPECT_FALSE(ref.HasEvent());
  EXPECT_TRUE(second.RefList().IsEmpty());
}

TEST(CXGenericEventRef, EmptyReferenceCountsAsFired) {
  CXGenericEventRef empty;
  EXPECT_FALSE(empty.HasEvent());
  EXPECT_TRUE(IsEventRefSet(empty));
  EXPECT_TRUE(WaitUntilEventRef(empty, CXDeadlineAfterMilliseconds(-1)));
}

TEST(CXGenericEventRef, ResetUnlinksButKeepsTheFlag) {
  CXGenericEventBool event(false);
  CXGenericEventRef ref(&event);
  ref.Reset();
  EXPECT_EQ(ref.GetEvent(), nullptr);
  EXPECT_TRUE(ref.HasEvent());
  EXPECT_TRUE(event.RefList().IsEmpty());
}

TEST(CXGenericEventRef, WaitWithPastDeadlineOnUnsetEventFails) {
  CXGenericEventRef ref(&CXGenericEventBool::NeverSet());
  // A passed deadline gives false at once on an unset event, while a set event still succeeds.
  EXPECT_FALSE(WaitUntilEventRef(ref, CXDeadlineAfterMilliseconds(-1000)));
  CXGenericEventRef always(&CXGenericEventBool::AlwaysSet());
  EXPECT_TRUE(WaitUntilEventRef(always, CXDeadlineAfterMilliseconds(-1000)));
}

TEST(CXGenericEventRef, WaitOnConditionFiresOnlyForSignalsAfterItsStart) {
  CXCondition condition;
  condition.Lock();
  condition.Broadcast();  // Before the wait: must not count.
  condition.Unlock();
  CXGenericEventRef ref(&condition);
  // 30 ms with no later broadcast fails: the earlier broadcast is not counted.
  EXPECT_FALSE(WaitUntilEventRef(ref, CXDeadlineAfterMilliseconds(30)));

  std::atomic<bool> waiting{false};
  std::thread signaller([&] {
    ASSERT_TRUE(WaitFor([&] { return waiting.load(); }));
    ::Sleep(20);  // Let the wait take its starting serial first.
    condition.Lock();
    condition.Broadcast();
    condition.Unlock();
  });
  // Set just before the wait, so the signaller broadcasts only after the wait has begun.
  waiting = true;
  EXPECT_TRUE(WaitUntilEventRef(ref, TestDeadline()));
  signaller.join();
}

TEST(CXGenericEventRef, WaitEndsWhenEventIsDestroyedOnAnotherThread) {
  auto* event = new CXEvent;
  CXGenericEventRef ref(event);
  std::thread destroyer([event] {
    ::Sleep(20);
    delete event;
  });
  // Nothing sets the event; the wait ends through its deletion.
  EXPECT_TRUE(WaitUntilEventRef(ref, TestDeadline()));
  destroyer.join();
  EXPECT_EQ(ref.GetEvent(), nullptr);
}

TEST(CXGenericEventRef, EqualityComparesEvents) {
  CXGenericEventBool a(true);
  CXGenericEventBool b(true);
  CXGenericEventRef refA(&a);
  CXGenericEventRef otherRefA(&a);
  CXGenericEventRef refB(&b);
  CXGenericEventRef empty;
  CXGenericEventRef otherEmpty;
  EXPECT_TRUE(refA == otherRefA);
  EXPECT_FALSE(refA == refB);
  EXPECT_FALSE(refA == empty);
  // Two empty references compare equal; an empty reference and a linked one do not.
  EXPECT_TRUE(empty == otherEmpty);
}

}  // namespace
