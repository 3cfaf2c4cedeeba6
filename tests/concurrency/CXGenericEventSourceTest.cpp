/*
 * Checks the lazy event table of CXGenericEventSource. On the first request GetEvent(index) asks
 * CreateEvent, grows the table to index + 1 and stores the event; later requests get references to
 * the same event. A null from CreateEvent gives an empty reference and leaves the table size
 * alone. Destroying the source deletes its events in index order and empties their references.
 * RecordingEvent logs each deletion, and EvenSource makes events for even indexes only.
 */
#include "concurrency/CXGenericEventSource.h"

#include "concurrency/CXGenericEventRefWait.h"
#include "foundation/CXGenericEvent.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// An event that records its type index when deleted.
class RecordingEvent : public CXGenericEvent {
 public:
  RecordingEvent(int64_t index, std::vector<int64_t>* deleted)
      : m_index(index), m_deleted(deleted) {}
  ~RecordingEvent() override {
    // Empties every linked reference; the deletion test checks this once the source is gone.
    DetachAllRefs();
    m_deleted->push_back(m_index);
  }
  bool IsSet() override { return false; }

 private:
  int64_t m_index;
  std::vector<int64_t>* m_deleted;
};

// Makes events for even indexes only and counts the requests.
class EvenSource : public CXGenericEventSource {
 public:
  explicit EvenSource(std::vector<int64_t>* deleted) : m_deleted(deleted) {}
  ~EvenSource() override = default;

  CXGenericEvent* CreateEvent(int64_t typeIndex) override {
    ++m_created;
    return typeIndex % 2 == 0 ? new RecordingEvent(typeIndex, m_deleted) : nullptr;
  }

  int CreatedCount() const { return m_created; }

 private:
  std::vector<int64_t>* m_deleted;
  int m_created = 0;
};

TEST(CXGenericEventSource, FirstRequestGrowsTableAndLaterOnesReuseTheEvent) {
  std::vector<int64_t> deleted;
  EvenSource source(&deleted);
  CXGenericEventRef first = source.GetEvent(6);
  ASSERT_NE(first.GetEvent(), nullptr);
  EXPECT_TRUE(first.HasEvent());
  // Index 6 grows the table to seven entries. Entries 0 to 5 stay null because only 6 was asked
  // for.
  EXPECT_EQ(source.GetEventTable().GetCount(), 7);
  for (int64_t i = 0; i < 6; ++i) {
    EXPECT_EQ(source.GetEventTable().Get(i), nullptr) << i;
  }
  CXGenericEventRef second = source.GetEvent(6);
  EXPECT_TRUE(first == second);
  // The second request reused the stored event without calling CreateEvent again.
  EXPECT_EQ(source.CreatedCount(), 1);
}

TEST(CXGenericEventSource, IndexWithoutEventGivesEmptyReference) {
  std::vector<int64_t> deleted;
  EvenSource source(&deleted);
  struct Case {
    const char* name;
    int64_t index;
  };
  const Case cases[] = {{"OddWithinTable", 1}, {"OddBeyondTable", 9}, {"Negative", -1}};
  // Grows the table to five entries, so index 1 lies within it and 9 beyond it.
  static_cast<void>(source.GetEvent(4));
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    CXGenericEventRef ref = source.GetEvent(row.index);
    EXPECT_EQ(ref.GetEvent(), nullptr);
    EXPECT_FALSE(ref.HasEvent());
  }
  EXPECT_EQ(source.GetEventTable().GetCount(), 5);  // Refusals do not grow the table.
}

TEST(CXGenericEventSource, BaseSourceAnswersEveryIndexWithASetEvent) {
  CXGenericEventSource source;
  for (int64_t index : {0, 3, 200}) {
    SCOPED_TRACE(index);
    CXGenericEventRef ref = source.GetEvent(index);
    ASSERT_NE(ref.GetEvent(), nullptr);
    EXPECT_TRUE(IsEventRefSet(ref));
  }
  EXPECT_EQ(source.GetEventTable().GetCapacity(), 256);  // 201 entries in steps of 128.
}

TEST(CXGenericEventSource, DestructionDeletesEventsInIndexOrderAndEmptiesReferences) {
  std::vector<int64_t> deleted;
  auto* source = new EvenSource(&deleted);
  // Requested as 8, 0, 4 but deleted as 0, 4, 8: deletion order follows the index, not the
  // requests.
  CXGenericEventRef eight = source->GetEvent(8);
  CXGenericEventRef zero = source->GetEvent(0);
  CXGenericEventRef four = source->GetEvent(4);
  EXPECT_FALSE(IsEventRefSet(four));
  delete source;
  EXPECT_EQ(deleted, (std::vector<int64_t>{0, 4, 8}));
  for (const CXGenericEventRef* ref : {&eight, &zero, &four}) {
    EXPECT_EQ(ref->GetEvent(), nullptr);
    EXPECT_TRUE(ref->HasEvent());
    EXPECT_TRUE(IsEventRefSet(*ref));  // A vanished event counts as fired.
  }
}

}  // namespace
