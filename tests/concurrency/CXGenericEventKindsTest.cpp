/*
 * Checks the event kinds through references. A bool variable is set while its atomic flag differs
 * from its reference value. A timestamp variable is set once its word is non-zero, and counts as
 * set since a serial only when the word is greater. A predicate calls its test on every query. The
 * shared AlwaysSet and NeverSet events keep fixed answers.
 */
#include "concurrency/CXGenericEventKinds.h"

#include "concurrency/CXGenericEventRefWait.h"
#include "foundation/CXGenericEventRef.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>

namespace {

TEST(CXGenericEventKinds, BoolVariableIsSetWhileFlagDiffersFromReference) {
  struct Case {
    const char* name;
    bool flag;
    bool reference;
    bool expectedSet;
  };
  const Case cases[] = {
      {"TrueAgainstFalse", true, false, true},
      {"TrueAgainstTrue", true, true, false},
      {"FalseAgainstFalse", false, false, false},
      {"FalseAgainstTrue", false, true, true},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    std::atomic<bool> flag{row.flag};
    CXGenericEventBoolVariable event(&flag, row.reference);
    CXGenericEventRef ref(&event);
    EXPECT_EQ(IsEventRefSet(ref), row.expectedSet);
    EXPECT_EQ(IsEventRefSetSince(ref, 1 << 30), row.expectedSet);  // Serials do not matter.
    // Flipping the flag flips the answer in every row.
    flag = !row.flag;
    EXPECT_EQ(IsEventRefSet(ref), !row.expectedSet);
  }
}

TEST(CXGenericEventKinds, TimestampVariableIsSetSinceEarlierSerialsOnly) {
  std::atomic<int64_t> word{0};
  CXGenericEventTimestampVariable event(&word);
  CXGenericEventRef ref(&event);
  EXPECT_FALSE(IsEventRefSet(ref));
  word = 100;
  EXPECT_TRUE(IsEventRefSet(ref));
  struct Case {
    int64_t serial;
    bool expected;
  };
  // With word 100 the event is set since 99 but not since 100 or 101, so the comparison is strict.
  for (const Case& row : {Case{99, true}, Case{100, false}, Case{101, false}}) {
    SCOPED_TRACE(row.serial);
    EXPECT_EQ(IsEventRefSetSince(ref, row.serial), row.expected);
  }
}

TEST(CXGenericEventKinds, PredicateAsksItsTestEachTime) {
  struct Owner {
    int calls = 0;
    bool answer = false;
  } owner;
  CXGenericEventPredicate event(
      [](void* argument) {
        auto* self = static_cast<Owner*>(argument);
        ++self->calls;
        return self->answer;
      },
      &owner);
  CXGenericEventRef ref(&event);
  EXPECT_FALSE(IsEventRefSet(ref));
  owner.answer = true;
  EXPECT_TRUE(IsEventRefSetSince(ref, 5));
  // Two queries made two calls, so the predicate's answer is not cached.
  EXPECT_EQ(owner.calls, 2);
}

TEST(CXGenericEventKinds, SharedBoolEventsAreFixed) {
  EXPECT_TRUE(CXGenericEventBool::AlwaysSet().IsSet());
  EXPECT_FALSE(CXGenericEventBool::NeverSet().IsSet());
  // Every call returns the same object.
  EXPECT_EQ(&CXGenericEventBool::AlwaysSet(), &CXGenericEventBool::AlwaysSet());
  auto* made = new CXGenericEventBool(true);  // From the small-object cache, and back.
  EXPECT_TRUE(made->IsSet());
  delete made;
}

}  // namespace
