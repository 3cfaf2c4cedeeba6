// CXUndoBufferTest.cpp - grouping, the time split, failures, the memory limit, and the
// document's history built on the buffer.
#include "richtext/CXUndoBuffer.h"

#include "io/CXStream.h"
#include "richtext/GTextData.h"

#include "support/RichTextTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// Reaches the entries a test must look into.
class CXUndoBufferTestApi {
 public:
  // Both methods read the newest entry with back(), so the undo list must not be empty.
  explicit CXUndoBufferTestApi(const CXUndoBuffer& buffer) : m_buffer(buffer) {}

  std::vector<uint8_t> NewestUndoBytes() const {
    const CXStreamDynamicBuffer& snapshot = *m_buffer.m_undo.back().snapshot;
    // The cast is needed because GetSize is not const (TaggedSnapshot overrides it as non-const).
    auto& stream = const_cast<CXStreamDynamicBuffer&>(snapshot);
    const uint64_t size = stream.GetSize();
    return std::vector<uint8_t>(snapshot.GetData(), snapshot.GetData() + size);
  }
  CXUndoBuffer::Action NewestUndoAction() const { return m_buffer.m_undo.back().action; }

 private:
  const CXUndoBuffer& m_buffer;
};

namespace {

// A snapshot naming one edit by a tag; it claims whatever size a test gives it.
class TaggedSnapshot final : public CXStreamDynamicBuffer {
 public:
  // The claimed size lets the memory-limit rows stand in for snapshots of tens of MiB without
  // holding that memory.
  TaggedSnapshot(int tag, uint64_t claimedSize) : m_tag(tag), m_claimedSize(claimedSize) {}
  uint64_t GetSize() override { return m_claimedSize; }
  int m_tag;
  uint64_t m_claimedSize;
};

// Records which tags were applied and discarded. Applying tag t gives tag -t (its inverse)
// unless t is in the failing set.
struct FakeHistory {
  // Identify returns key, and Merge returns non-null, accepting the merge, only when merges is
  // set. Apply returns a new snapshot with the negated tag, which the buffer files as the inverse
  // on the opposite list, or null for the failing tag to report failure.
  CXUndoBuffer::Action MakeAction(void* key = nullptr, bool merges = false) {
    return [this, key, merges](CXUndoBuffer::ActionEnum action, CXStreamDynamicBuffer* a,
                               CXStreamDynamicBuffer*) -> void* {
      auto* snapshot = static_cast<TaggedSnapshot*>(a);
      switch (action) {
        case CXUndoBuffer::ActionEnum::Identify:
          return key;
        case CXUndoBuffer::ActionEnum::Merge:
          return merges ? this : nullptr;
        case CXUndoBuffer::ActionEnum::Discard:
          discarded.push_back(snapshot->m_tag);
          return nullptr;
        case CXUndoBuffer::ActionEnum::Apply:
          applied.push_back(snapshot->m_tag);
          if (snapshot->m_tag == failing) {
            return nullptr;
          }
          return new TaggedSnapshot(-snapshot->m_tag, 0);
      }
      return nullptr;
    };
  }
  void Record(int tag, uint64_t size = 0) {
    buffer.Record(new TaggedSnapshot(tag, size), MakeAction());
  }

  int64_t now = 1000000;
  std::vector<int> applied;
  std::vector<int> discarded;
  // 0 matches no tag the tests record, so nothing fails until a test sets it.
  int failing = 0;
  // Last, so that the entries it discards when it dies still find the lists.
  CXUndoBuffer buffer{[this] { return CXTime(now); }};
};

TEST(CXUndoBuffer, UndoRevertsTheNewestGroupAndRedoReplaysInOrder) {
  FakeHistory history;
  history.buffer.NewGroup();
  history.Record(1);
  history.Record(2);
  history.buffer.NewGroup();
  history.Record(3);
  // The first Undo applies only 3; the second applies the older group newest first, 2 then 1.
  history.buffer.Undo();
  EXPECT_EQ(history.applied, (std::vector<int>{3}));
  history.buffer.Undo();
  EXPECT_EQ(history.applied, (std::vector<int>{3, 2, 1}));
  EXPECT_FALSE(history.buffer.CanUndo());
  history.buffer.Undo();  // Nothing left: nothing happens.
  EXPECT_EQ(history.applied.size(), 3u);
  history.applied.clear();
  history.buffer.Redo();
  EXPECT_EQ(history.applied, (std::vector<int>{-1, -2}));  // In the order first made.
  // Group 3's inverse is still waiting, since one Redo replays one group.
  EXPECT_TRUE(history.buffer.CanRedo());
}

TEST(CXUndoBuffer, GroupOlderThanThirtySecondsSplitsEveryEntry) {
  FakeHistory history;
  history.buffer.NewGroup();
  history.Record(1);
  history.now += 30000;  // Exactly 30 s: still the same group.
  history.Record(2);
  history.now += 1;
  // At 30001 ms past the start the group has expired, and from then on each record undoes alone: 3
  // and 4 share a moment yet come back in separate Undo calls, while 1 and 2 still share one.
  history.Record(3);
  history.Record(4);
  history.buffer.Undo();
  EXPECT_EQ(history.applied, (std::vector<int>{4}));
  history.buffer.Undo();
  EXPECT_EQ(history.applied, (std::vector<int>{4, 3}));
  history.buffer.Undo();
  EXPECT_EQ(history.applied, (std::vector<int>{4, 3, 2, 1}));
}

TEST(CXUndoBuffer, RecordingEmptiesRedoAndNullClearsEverything) {
  FakeHistory history;
  history.buffer.NewGroup();
  history.Record(1);
  history.buffer.Undo();
  ASSERT_TRUE(history.buffer.CanRedo());
  // Recording after an Undo discards the redo list, which holds -1, the inverse that Apply made.
  history.Record(2);
  EXPECT_FALSE(history.buffer.CanRedo());
  EXPECT_EQ(history.discarded, (std::vector<int>{-1}));
  // A null snapshot empties both lists, discarding 2 from the undo side.
  history.buffer.Record(nullptr, history.MakeAction());
  EXPECT_FALSE(history.buffer.CanUndo());
  EXPECT_FALSE(history.buffer.CanRedo());
  EXPECT_EQ(history.discarded, (std::vector<int>{-1, 2}));
}

TEST(CXUndoBuffer, FailedApplyGoesOnAndEmptiesTheOppositeList) {
  FakeHistory history;
  history.buffer.NewGroup();
  history.Record(1);
  history.Record(2);
  history.Record(3);
  history.buffer.NewGroup();
  history.Record(4);
  history.buffer.Undo();
  ASSERT_TRUE(history.buffer.CanRedo());
  // Undoing group 1, 2, 3 now fails on 2.
  history.failing = 2;
  history.buffer.Undo();
  EXPECT_EQ(history.applied, (std::vector<int>{4, 3, 2, 1}));  // The group went on after 2.
  EXPECT_FALSE(history.buffer.CanRedo());  // Neither the partial group nor the older one.
  EXPECT_FALSE(history.buffer.CanUndo());
}

TEST(CXUndoBuffer, MergesOnlyEqualNonNullKeysOfTheSameGroup) {
  int key = 0;
  FakeHistory history;
  history.buffer.NewGroup();
  history.buffer.Record(new TaggedSnapshot(1, 0), history.MakeAction(&key, true));
  history.buffer.Record(new TaggedSnapshot(2, 0), history.MakeAction(&key, true));
  // With the same non-null key in the same group and Merge accepting, one entry stays, holding the
  // older snapshot 1, and the newer 2 is discarded.
  EXPECT_EQ(history.buffer.GetUndoCount(), 1u);
  EXPECT_EQ(history.discarded, (std::vector<int>{2}));
  history.buffer.Record(new TaggedSnapshot(3, 0), history.MakeAction(nullptr, true));
  history.buffer.NewGroup();
  history.buffer.Record(new TaggedSnapshot(4, 0), history.MakeAction(&key, true));
  // GetUndoCount counts entries, not groups: 1 and 3 share a group yet count apart, a null key
  // never merges, and 4 is in a new group.
  EXPECT_EQ(history.buffer.GetUndoCount(), 3u);
}

// Worked numbers: four snapshots of 32 MiB minus 128 bytes cost 4 × 32 MiB = 128 MiB, which fits;
// one byte more each makes 128 MiB plus 4 bytes, so the oldest, tag 1, is dropped.
struct LimitCase {
  const char* name;
  uint64_t snapshotSize;
  std::vector<int> undone;  // Newest first.
};

// The limit counts each snapshot's size plus 128 bytes and is exceeded only above 128 MiB.
const LimitCase kLimitCases[] = {
    {"FourQuartersFitExactly", 32 * 1024 * 1024 - 128, {4, 3, 2, 1}},
    {"OneByteMoreDropsTheOldest", 32 * 1024 * 1024 - 127, {4, 3, 2}},
};

TEST(CXUndoBuffer, MemoryLimitDropsTheOldestEntries) {
  for (const LimitCase& row : kLimitCases) {
    SCOPED_TRACE(row.name);
    FakeHistory history;
    for (int tag = 1; tag <= 4; ++tag) {
      history.buffer.NewGroup();
      // One group per record, so each tag undoes alone and a dropped entry shows as a missing tag.
      history.Record(tag, row.snapshotSize);
    }
    while (history.buffer.CanUndo()) {
      history.buffer.Undo();
    }
    EXPECT_EQ(history.applied, row.undone);
  }
}

TEST(CXUndoBuffer, RecordingWhileReplayingIsDropped) {
  CXUndoBuffer buffer;
  int applied = 0;
  // The action calls Record from inside its own Apply, reaching itself through the by-reference
  // capture of action.
  CXUndoBuffer::Action action = [&](CXUndoBuffer::ActionEnum kind, CXStreamDynamicBuffer*,
                                    CXStreamDynamicBuffer*) -> void* {
    if (kind != CXUndoBuffer::ActionEnum::Apply) {
      return nullptr;
    }
    ++applied;
    buffer.Record(new CXStreamDynamicBuffer(), action);  // Must not reach the lists.
    return new CXStreamDynamicBuffer();
  };
  buffer.NewGroup();
  buffer.Record(new CXStreamDynamicBuffer(), action);
  buffer.Undo();
  EXPECT_EQ(applied, 1);
  EXPECT_FALSE(buffer.CanUndo());
  // Only the inverse returned by Apply reaches the redo list.
  EXPECT_EQ(buffer.GetRedoCount(), 1u);
}

// ---- The document's history ----

TEST(CXUndoBuffer, TypedLettersUndoAsOneGroup) {
  TestDocument t("xy");
  t.doc.SetSelection(1, 1, false);
  t.Type("abc");
  t.doc.Undo();
  EXPECT_EQ(t.Text(), "xy");
  // The caret returns to 1, where typing began; after Redo it sits at 4, after the three letters.
  EXPECT_EQ(t.Selection(), (std::pair<int64_t, int64_t>{1, 1}));
  t.doc.Redo();
  EXPECT_EQ(t.Text(), "xabcy");
  EXPECT_EQ(t.Selection(), (std::pair<int64_t, int64_t>{4, 4}));
}

struct GroupCase {
  const char* name;
  std::function<void(TestDocument&)> edits;
  const char* afterOneUndo;
};

// Each row's single Undo removes only its last group, so its result shows where that group began.
const GroupCase kGroupCases[] = {
    {"MultiByteCharacterStartsAGroup",
     [](TestDocument& t) {
       t.Type("ab");
       t.doc.ReplaceSelection("\xC3\xA9", 2, false);
     },
     "ab"},
    {"LineBreakStartsAGroup",
     [](TestDocument& t) {
       t.Type("ab");
       t.doc.InsertLineBreak();
     },
     "ab"},
    {"EachForwardDeleteIsAGroup",
     [](TestDocument& t) {
       t.Type("abcd");
       t.doc.SetSelection(0, 0, false);
       // Two deletes from offset 0 leave cd; one Undo brings back only b.
       t.doc.DeleteCharacter(+1);
       t.doc.DeleteCharacter(+1);
     },
     "bcd"},
    {"BackspacesContinueTheirGroup",
     [](TestDocument& t) {
       t.Type("abcd");
       // The two backspaces form one group apart from the typing, so one Undo restores both
       // characters.
       t.doc.DeleteCharacter(-1);
       t.doc.DeleteCharacter(-1);
     },
     "abcd"},
    {"TypingElsewhereStartsAGroup",
     [](TestDocument& t) {
       t.Type("ab");
       t.doc.SetSelection(0, 0, false);
       t.Type("x");
     },
     "ab"},
    {"CompoundEditIsOneStep",
     [](TestDocument& t) {
       t.Type("ab");
       t.doc.BeginCompoundEdit();
       t.Insert(0, "xy");
       // The inner Begin/End pair does not close the outer one, so the inserts at 0 and 4 and the
       // delete of the selection all undo together.
       t.doc.BeginCompoundEdit();
       t.Insert(4, "\xC3\xA9");
       t.doc.EndCompoundEdit();
       t.doc.SetSelection(1, 3, false);
       t.doc.DeleteCharacter(+1);
       t.doc.EndCompoundEdit();
     },
     "ab"},
};

TEST(CXUndoBuffer, DocumentEditsStartGroups) {
  for (const GroupCase& row : kGroupCases) {
    SCOPED_TRACE(row.name);
    TestDocument t;
    row.edits(t);
    t.doc.Undo();
    EXPECT_EQ(t.Text(), row.afterOneUndo);
  }
}

TEST(CXUndoBuffer, DocumentTypingSplitsAfterThirtySeconds) {
  TestDocument t;
  t.Type("a");
  t.clockMilliseconds += 10000;
  t.Type("b");
  t.clockMilliseconds += 21000;  // The group is now 31 s old.
  t.Type("c");
  t.clockMilliseconds += 1000;
  t.Type("d");
  // c and then d, one second apart, each start a group once the 30 s have passed, so three Undo
  // calls give abc, ab and then empty text.
  t.doc.Undo();
  EXPECT_EQ(t.Text(), "abc");
  t.doc.Undo();
  EXPECT_EQ(t.Text(), "ab");
  t.doc.Undo();
  EXPECT_EQ(t.Text(), "");
}

TEST(CXUndoBuffer, DocumentNewEditEmptiesRedo) {
  TestDocument t;
  t.Type("ab");
  t.doc.Undo();
  ASSERT_TRUE(t.doc.CanRedo());
  t.Type("c");
  EXPECT_FALSE(t.doc.CanRedo());
  // Nothing is left to redo, so the text stays c.
  t.doc.Redo();
  EXPECT_EQ(t.Text(), "c");
  t.doc.ClearUndo();
  EXPECT_FALSE(t.doc.CanUndo());
}

TEST(CXUndoBuffer, ReplacedWordComesBackWithCaretAfterIt) {
  TestDocument t("one word two");
  t.doc.SetSelection(4, 8, false);
  t.Type("x");
  EXPECT_EQ(t.Text(), "one x two");
  t.doc.Undo();
  EXPECT_EQ(t.Text(), "one word two");
  // The caret lands at 8, after the restored word, not on the old selection 4 to 8.
  EXPECT_EQ(t.Selection(), (std::pair<int64_t, int64_t>{8, 8}));
}

TEST(CXUndoBuffer, DocumentSnapshotHoldsRangeLengthAndOldBytes) {
  TestDocument t("abcd");
  t.doc.SetSelection(1, 3, false);
  t.doc.ReplaceSelection("XYZ", 3, false);
  // Layout: start s, end e and new length n as 8-byte big-endian integers, then the e minus s old
  // bytes; replacing bc (1 to 3) with XYZ gives 1, 3, 3 and then bc.
  const std::vector<uint8_t> expected = {0,   0,  0, 0, 0, 0, 0, 1,  // s
                                         0,   0,  0, 0, 0, 0, 0, 3,  // e
                                         0,   0,  0, 0, 0, 0, 0, 3,  // n
                                         'b', 'c'};
  EXPECT_EQ(CXUndoBufferTestApi(t.doc.GetUndoBuffer()).NewestUndoBytes(), expected);
}

TEST(CXUndoBuffer, DocumentRefusesASnapshotThatDoesNotFitItsText) {
  TestDocument t("abcd");
  t.Type("x");
  // The action of the newest entry, the one Type just recorded, is applied directly to forged
  // snapshots.
  const CXUndoBuffer::Action action = CXUndoBufferTestApi(t.doc.GetUndoBuffer()).NewestUndoAction();
  struct Row {
    const char* name;
    int64_t s;
    int64_t e;
    int64_t n;
    int oldBytes;
  };
  // Against the 5 bytes of xabcd: start 9 is past the end, 2 plus 8 passes it, -1 is written as
  // its unsigned pattern, and 0 to 5 promises five old bytes where only two follow.
  const Row rows[] = {
      {"StartPastEnd", 9, 9, 0, 0},
      {"NewTextPastEnd", 2, 2, 8, 0},
      {"NegativeLength", 0, 0, -1, 0},
      {"OldBytesMissing", 0, 5, 0, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CXStreamDynamicBuffer snapshot;
    CXStream* stream = &snapshot;
    StreamWriteUInt64BE(stream, static_cast<uint64_t>(row.s));
    StreamWriteUInt64BE(stream, static_cast<uint64_t>(row.e));
    StreamWriteUInt64BE(stream, static_cast<uint64_t>(row.n));
    stream->Write("zz", static_cast<uint64_t>(row.oldBytes));
    // Rewinds so the action reads from the first header byte.
    snapshot.Seek(0, CXStreamSeekOrigin::Absolute);
    // A refused snapshot gives null and leaves the text unchanged.
    EXPECT_EQ(action(CXUndoBuffer::ActionEnum::Apply, &snapshot, nullptr), nullptr);
    EXPECT_EQ(t.Text(), "xabcd");
  }
}

}  // namespace
