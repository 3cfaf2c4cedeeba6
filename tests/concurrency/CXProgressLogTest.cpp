// CXProgressLogTest.cpp - in-memory progress logs: ids, reading, counting, freezing, sharing
// and the messages their listeners receive.
#include "concurrency/CXProgressLog.h"

#include "WorkerTestSupport.h"
#include "concurrency/CXMessage.h"
#include "concurrency/CXMessagePipe.h"
#include "foundation/CXRefPtr.h"
#include "foundation/support/TestText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using LogRef = CXRefPtr<CXProgressLog>;

// Every test log stores entries. The plain CXProgressLog base ignores additions, as
// PlainLogIsEmptyAndStaysEmpty shows.
LogRef NewMemoryLog() {
  return LogRef::Adopt(new CXProgressLogMemory);
}

// Records "<listener>:<message> <value>" for each message from the logs it follows.
class Listener : public CXMessageTarget {
 public:
  Listener(std::string name, std::vector<std::string>* record)
      : m_name(std::move(name)), m_record(record) {}
  ~Listener() override { m_pipes.CloseAll(); }

  // Messages of type CXMessageIntParam get their value appended, for example
  // "parent:CXProgressLog::log-added 2"; other messages log only their name.
  int32_t HandleMessage(CXMessage& message) override {
    std::string line = m_name + ":" + Text(message.GetName());
    if (const auto* withValue = dynamic_cast<const CXMessageIntParam*>(&message)) {
      line += " " + std::to_string(withValue->GetValue());
    }
    m_record->push_back(line);
    return 0;
  }

  CXMessagePipeList m_pipes{this};

 private:
  std::string m_name;
  std::vector<std::string>* m_record;
};

TEST(CXProgressLogMemory, IdsCountFromOneAndStartAgainAfterClear) {
  LogRef log = NewMemoryLog();
  EXPECT_TRUE(log->IsEmpty());
  // AddEntry returns the new entry's id, counting from 1.
  EXPECT_EQ(log->AddEntry(0, "a", nullptr), 1);
  EXPECT_EQ(log->AddEntry(0, "b", nullptr), 2);
  EXPECT_EQ(log->AddEntry(0, "c", nullptr), 3);
  EXPECT_FALSE(log->IsEmpty());
  const int64_t changes = log->GetModificationCount();
  // Clear raises the modification count, and ids start again at 1 afterwards.
  log->Clear();
  EXPECT_GT(log->GetModificationCount(), changes);
  EXPECT_TRUE(log->IsEmpty());
  EXPECT_EQ(log->AddEntry(0, "d", nullptr), 1);
}

TEST(CXProgressLogMemory, GetNextWalksTheEntriesThenResets) {
  LogRef log = NewMemoryLog();
  LogRef child = NewMemoryLog();
  log->AddEntry(4, "first", nullptr);
  log->AddEntry(7, "second", child);

  // The outputs start with stale values to show that GetNext overwrites every one of them.
  int64_t id = 0;
  int32_t level = -1;
  CXString text("stale");
  // got starts non-null, so a null result for an entry without a child is visible.
  LogRef got = NewMemoryLog();
  ASSERT_TRUE(log->GetNext(id, level, text, got));
  EXPECT_EQ(id, 1);
  EXPECT_EQ(level, 4);
  EXPECT_EQ(Text(text), "first");
  EXPECT_EQ(got, nullptr);
  ASSERT_TRUE(log->GetNext(id, level, text, got));
  EXPECT_EQ(id, 2);
  EXPECT_EQ(level, 7);
  EXPECT_EQ(Text(text), "second");
  EXPECT_EQ(got, child);
  // After the last entry, GetNext returns false and resets every output: id 0, level 0, empty text
  // and null child.
  EXPECT_FALSE(log->GetNext(id, level, text, got));
  EXPECT_EQ(id, 0);
  EXPECT_EQ(level, 0);
  EXPECT_EQ(Text(text), "");
  EXPECT_EQ(got, nullptr);

  // The Iterator visits the entries in the order they were added, and Advance returns false after
  // the last one.
  CXProgressLog::Iterator iterator(log);
  std::vector<std::string> texts;
  while (iterator.Advance()) {
    texts.push_back(Text(iterator.text));
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"first", "second"}));
}

TEST(CXProgressLogMemory, SetLevelChangesOnlyStoredIds) {
  LogRef log = NewMemoryLog();
  log->AddEntry(1, "a", nullptr);
  // Ids 0 and -1, and id 2 (one past the only entry), are not stored, so SetLevel on them changes
  // no level.
  for (const int64_t id : {int64_t{0}, int64_t{2}, int64_t{-1}}) {
    SCOPED_TRACE(id);
    log->SetLevel(id, 9);
    EXPECT_EQ(log->CountEntries(9, 9, false), 0);
  }
  log->SetLevel(1, 9);
  EXPECT_EQ(log->CountEntries(9, 9, false), 1);
}

TEST(CXProgressLog, CountEntriesByLevelAndThroughChildren) {
  LogRef child = NewMemoryLog();
  child->AddEntry(1, "c1", nullptr);
  child->AddEntry(6, "c2", nullptr);
  child->AddEntry(2, "c3", nullptr);
  LogRef log = NewMemoryLog();
  log->AddEntry(0, "a", nullptr);
  log->AddEntry(5, "b", nullptr);
  log->AddEntry(6, "c", nullptr);
  log->AddEntry(-1, "d", nullptr);
  log->AddEntry(3, "with child", child);

  // Without children, the top-level levels 0, 5 and 3 fall in 0..5, giving 3. With children, the
  // holder at level 3 is replaced by its child's levels 1 and 2, giving 0, 5, 1 and 2, which is 4.
  EXPECT_EQ(log->CountEntries(0, 5, false), 3);
  // The entry with a child counts as its child's two entries in range, not as itself.
  EXPECT_EQ(log->CountEntries(0, 5, true), 4);
  // Level 6 matches top-level "c" and the child's "c2".
  EXPECT_EQ(log->CountEntries(6, 6, true), 2);
}

TEST(CXProgressLog, AnyEntrySearchesChildrenAfterTheirEntry) {
  LogRef child = NewMemoryLog();
  child->AddEntry(0, "needle", nullptr);
  LogRef log = NewMemoryLog();
  log->AddEntry(0, "hay", nullptr);
  log->AddEntry(0, "holder", child);
  std::vector<std::string> visited;
  // The walk reports an entry before its child's entries, and each child numbers its own ids from
  // 1, so "needle" comes out as #1.
  EXPECT_TRUE(log->AnyEntry([&](const CXProgressLog::NamedLogInfoRef& info) {
    visited.push_back(Text(*info.text) + "#" + std::to_string(info.id));
    return Text(*info.text) == "needle";
  }));
  EXPECT_EQ(visited, (std::vector<std::string>{"hay#1", "holder#2", "needle#1"}));
  EXPECT_FALSE(log->AnyEntry([](const CXProgressLog::NamedLogInfoRef&) { return false; }));
}

TEST(CXProgressLog, PlainLogIsEmptyAndStaysEmpty) {
  LogRef log = LogRef::Adopt(new CXProgressLog);
  EXPECT_TRUE(log->IsEmpty());
  // The plain base stores nothing: AddEntry returns id 0, counting finds nothing over the whole
  // int32 range, and the content hash stays 0.
  EXPECT_EQ(log->AddEntry(1, "ignored", nullptr), 0);
  EXPECT_TRUE(log->IsEmpty());
  EXPECT_EQ(log->CountEntries(INT32_MIN, INT32_MAX, true), 0);
  EXPECT_EQ(log->GetContentHash(), 0u);
  log->MakeImmutable();
  EXPECT_FALSE(log->IsImmutable());  // A plain log never freezes by itself.
}

TEST(CXProgressLogMemory, FrozenLogIgnoresChanges) {
  LogRef log = NewMemoryLog();
  log->AddEntry(1, "kept", nullptr);
  log->MakeImmutable();
  EXPECT_TRUE(log->IsImmutable());
  // Once frozen, AddEntry returns 0, and SetLevel and Clear leave the stored entry at level 1.
  EXPECT_EQ(log->AddEntry(1, "refused", nullptr), 0);
  log->SetLevel(1, 5);
  log->Clear();
  EXPECT_EQ(log->CountEntries(1, 1, false), 1);
  EXPECT_EQ(log->CountEntries(0, 9, false), 1);
}

TEST(CXProgressLogMemory, EqualFrozenLogsShareOneContentHash) {
  LogRef first = NewMemoryLog();
  LogRef second = NewMemoryLog();
  LogRef different = NewMemoryLog();
  for (const LogRef& log : {first, second}) {
    log->AddEntry(1, "same", nullptr);
    log->AddEntry(2, "text", nullptr);
  }
  different->AddEntry(1, "same", nullptr);
  different->AddEntry(3, "text", nullptr);
  EXPECT_EQ(first->GetContentHash(), 0u);  // Not interned before freezing.
  first->MakeImmutable();
  second->MakeImmutable();
  different->MakeImmutable();
  // After freezing, equal levels and texts give the same non-zero hash, and a single different
  // level gives a different hash.
  EXPECT_NE(first->GetContentHash(), 0u);
  EXPECT_EQ(first->GetContentHash(), second->GetContentHash());
  EXPECT_NE(first->GetContentHash(), different->GetContentHash());
  EXPECT_EQ(second->CountEntries(2, 2, false), 1);  // The shared storage reads the same.
}

TEST(CXProgressLogMemory, PlainChildKeepsParentPrivate) {
  LogRef log = NewMemoryLog();
  // A plain CXProgressLog child still lets the parent freeze but keeps its hash at 0, so the
  // parent gets no shared content hash.
  log->AddEntry(0, "plain child", LogRef::Adopt(new CXProgressLog));
  log->MakeImmutable();
  EXPECT_TRUE(log->IsImmutable());
  EXPECT_EQ(log->GetContentHash(), 0u);
}

TEST(CXProgressLogMemory, FreezingNotifiesChildrenBeforeParents) {
  std::vector<std::string> record;
  LogRef silent = NewMemoryLog();  // No listener: frozen without a message.
  LogRef child = NewMemoryLog();
  LogRef parent = NewMemoryLog();
  parent->AddEntry(0, "silent", silent);
  parent->AddEntry(0, "child", child);
  Listener childListener("child", &record);
  Listener parentListener("parent", &record);
  childListener.m_pipes.Connect(child.Get());
  parentListener.m_pipes.Connect(parent.Get());

  // Freezing a parent also freezes its children. The child's listener hears became-immutable
  // before the parent's listener does.
  parent->MakeImmutable();
  EXPECT_TRUE(silent->IsImmutable());
  EXPECT_TRUE(child->IsImmutable());
  EXPECT_EQ(record, (std::vector<std::string>{"child:CXProgressLog::became-immutable",
                                              "parent:CXProgressLog::became-immutable"}));
  parent->MakeImmutable();  // Frozen already: nothing more.
  EXPECT_EQ(record.size(), 2u);
}

TEST(CXProgressLogMemory, ChildChangesClimbToTheParentsListeners) {
  std::vector<std::string> record;
  LogRef child = NewMemoryLog();
  LogRef parent = NewMemoryLog();
  parent->AddEntry(0, "before", nullptr);
  Listener childListener("child", &record);
  Listener parentListener("parent", &record);
  parentListener.m_pipes.Connect(parent.Get());
  // Listeners hear in connection order: the child's own listener before the parent log.
  childListener.m_pipes.Connect(child.Get());
  // Adding the child as entry 2 sends log-added with value 2 to the parent's listener.
  EXPECT_EQ(parent->AddEntry(0, "holder", child), 2);

  // A change inside the child reaches the child's own listener first. It then climbs to the
  // parent's listeners as child-log-modified, carrying the holder's id 2.
  EXPECT_EQ(child->AddEntry(0, "inner", nullptr), 1);
  EXPECT_EQ(record, (std::vector<std::string>{"parent:CXProgressLog::log-added 2",
                                              "child:CXProgressLog::log-added 1",
                                              "parent:CXProgressLog::child-log-modified 2"}));
}

// Each scope makes its log the thread's current log and restores the previous one on exit. A
// second argument of true freezes the log when the scope ends; false leaves it changeable.
TEST(CXProgressLogScope, StacksLogsOnTheThreadAndFreezesAtTheEnd) {
  EXPECT_EQ(CXProgressLogScope::GetCurrentLog(), nullptr);
  LogRef outer = NewMemoryLog();
  LogRef inner = NewMemoryLog();
  {
    CXProgressLogScope outerScope(outer, false);
    EXPECT_EQ(CXProgressLogScope::GetCurrentLog(), outer);
    {
      CXProgressLogScope innerScope(inner, true);
      EXPECT_EQ(CXProgressLogScope::GetCurrentLog(), inner);
    }
    EXPECT_TRUE(inner->IsImmutable());
    EXPECT_EQ(CXProgressLogScope::GetCurrentLog(), outer);
  }
  EXPECT_FALSE(outer->IsImmutable());
  EXPECT_EQ(CXProgressLogScope::GetCurrentLog(), nullptr);
}

// The default log exists only while a ScopedFramework is alive; outside one, GetDefault returns
// null.
TEST(CXProgressLog, DefaultLogLivesWithTheFramework) {
  EXPECT_EQ(CXProgressLog::GetDefault(), nullptr);
  {
    ScopedFramework framework;
    LogRef log = CXProgressLog::GetDefault();
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(log->IsEmpty());
  }
  EXPECT_EQ(CXProgressLog::GetDefault(), nullptr);
}

}  // namespace
