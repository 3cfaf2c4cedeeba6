// CXGenericEventTest.cpp - tests of the generic event base: serials and the
// emptying of weak references when an event dies.
#include "foundation/CXGenericEvent.h"

#include "foundation/CXCondition.h"
#include "foundation/CXEvent.h"
#include "foundation/CXGenericEventRef.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(CXGenericEvent, SerialsOnlyGrow) {
  const int64_t first = CXGenericEvent::NextSerial();
  EXPECT_GE(first, 2);  // The counter starts at 1 and hands out the incremented value.
  int64_t word = 0;
  const int64_t stored = CXGenericEvent::NextSerial(&word);
  EXPECT_EQ(word, stored);
  EXPECT_GT(stored, first);
}

TEST(CXGenericEvent, PlainEventIsAlwaysSet) {
  CXGenericEvent event;
  EXPECT_TRUE(event.IsSet());
  EXPECT_TRUE(event.IsSetSince(CXGenericEvent::NextSerial()));
}

TEST(CXGenericEvent, DestructionEmptiesEveryReference) {
  struct Kind {
    const char* name;
    std::unique_ptr<CXGenericEvent> (*make)();
  };
  const Kind kinds[] = {
      {"Plain", [] { return std::make_unique<CXGenericEvent>(); }},
      {"Condition",
       []() -> std::unique_ptr<CXGenericEvent> { return std::make_unique<CXCondition>(); }},
      {"Event", []() -> std::unique_ptr<CXGenericEvent> { return std::make_unique<CXEvent>(); }},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    std::unique_ptr<CXGenericEvent> event = kind.make();
    CXGenericEventRef first(event.get());
    CXGenericEventRef second(event.get());
    CXGenericEventRef third(event.get());
    third.Reset();  // Already unlinked: the event must skip it.
    EXPECT_EQ(first.GetEvent(), event.get());
    EXPECT_FALSE(event->RefList().IsEmpty());

    event.reset();
    for (const CXGenericEventRef* ref : {&first, &second, &third}) {
      EXPECT_EQ(ref->GetEvent(), nullptr);
      EXPECT_FALSE(ref->IsLinked());
      EXPECT_TRUE(ref->HasEvent());  // The flag outlives the event.
    }
  }
}

TEST(CXGenericEvent, AReferenceDestroyedFirstLeavesTheList) {
  CXEvent event;
  { CXGenericEventRef gone(&event); }
  CXGenericEventRef kept(&event);
  ASSERT_EQ(event.RefList().First(), &kept);
  EXPECT_EQ(event.RefList().Last(), &kept);
  CXGenericEventRef empty;
  EXPECT_FALSE(empty.HasEvent());
  EXPECT_FALSE(empty.IsLinked());
}

}  // namespace
