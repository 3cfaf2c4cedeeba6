// CXUndoBuffer.h - the edit history of a document: undo and redo lists of owned snapshots,
// grouped so that one step reverts a whole run of typing or a compound edit.
//
// The buffer knows nothing about the edits: each entry carries a callback that applies,
// discards, identifies or merges its snapshot. Applying a snapshot returns the snapshot that
// reverts it, which goes to the opposite list. Threads: GUI thread only.
#pragma once

#include "foundation/CXTime.h"
#include "io/CXStreamDynamicBuffer.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

class CXUndoBuffer {
 public:
  enum class ActionEnum : int {
    Identify = 0,  // (0, null, null): a merge key; null forbids merging.
    Apply =
        1,  // (1, snapshot, null): performs it; returns the reverting snapshot, null on failure.
    Discard = 2,  // (2, snapshot, null): releases what the snapshot refers to.
    Merge = 3,    // (3, previous, new): non-null when new was folded into previous.
  };
  // Results of Apply are owned by the caller; the other actions return keys or markers only.
  using Action =
      std::function<void*(ActionEnum action, CXStreamDynamicBuffer* a, CXStreamDynamicBuffer* b)>;
  // Wall-clock milliseconds since 1970; CXTime::Now unless the owner passes another clock.
  using Clock = std::function<CXTime()>;

  // A group turns over by itself once it is this old.
  static constexpr int64_t kGroupSplitMilliseconds = 30000;
  // The undo list keeps at most this cost: snapshot sizes plus kEntryOverhead each.
  static constexpr int64_t kMemoryLimit = 134217728;
  static constexpr int64_t kEntryOverhead = 128;

  explicit CXUndoBuffer(Clock clock = nullptr);
  // Discards and frees every entry of both lists.
  ~CXUndoBuffer();
  CXUndoBuffer(const CXUndoBuffer&) = delete;
  CXUndoBuffer& operator=(const CXUndoBuffer&) = delete;

  // Takes the snapshot. Dropped while an undo or redo runs; a null snapshot clears both
  // lists. Every recording empties the redo list.
  void Record(CXStreamDynamicBuffer* snapshot, Action action);
  void NewGroup();
  void Undo();
  void Redo();
  bool CanUndo() const { return !m_undo.empty(); }
  bool CanRedo() const { return !m_redo.empty(); }
  // Discards both lists, so that a redo never replays snapshots of an older text.
  void Clear();

  // True while an entry is recorded, undone or redone.
  bool IsBusy() const { return m_busy; }
  uint32_t GetGroupId() const { return m_groupId; }
  // The cost the memory limit counts: snapshot sizes plus kEntryOverhead per entry.
  int64_t GetUndoCost() const { return m_undoCost; }
  size_t GetUndoCount() const { return m_undo.size(); }
  size_t GetRedoCount() const { return m_redo.size(); }

 private:
  friend class CXUndoBufferTestApi;

  struct Entry {
    uint32_t groupId = 0;
    std::unique_ptr<CXStreamDynamicBuffer> snapshot;
    Action action;
  };
  using EntryList = std::deque<Entry>;

  static void DiscardEntry(Entry& entry);
  static void DiscardAll(EntryList& list);
  static int64_t CostOf(Entry& entry);
  // Undo and Redo: applies the newest group of `from`, appending the reverting snapshots to
  // `to`; a failed apply empties `to`.
  void Replay(EntryList& from, EntryList& to, bool fromIsUndo);
  CXTime Now() const;

  CXTime m_groupStart;
  uint32_t m_groupId = 0;
  bool m_busy = false;
  EntryList m_undo;  // Oldest first.
  EntryList m_redo;  // Oldest first.
  int64_t m_undoCost = 0;
  Clock m_clock;
};
