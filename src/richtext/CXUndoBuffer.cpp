// CXUndoBuffer.cpp - recording, grouping, the memory limit, undo and redo.
#include "richtext/CXUndoBuffer.h"

#include "io/CXStream.h"

#include <utility>

CXUndoBuffer::CXUndoBuffer(Clock clock) : m_clock(std::move(clock)) {}

CXUndoBuffer::~CXUndoBuffer() {
  DiscardAll(m_undo);
  DiscardAll(m_redo);
}

CXTime CXUndoBuffer::Now() const {
  return m_clock ? m_clock() : CXTime::Now();
}

// The snapshot is rewound so that Discard reads it from the start. An entry with no action just
// has its snapshot freed.
void CXUndoBuffer::DiscardEntry(Entry& entry) {
  if (entry.snapshot != nullptr) {
    entry.snapshot->Seek(0, CXStreamSeekOrigin::Absolute);
  }
  if (entry.action) {
    entry.action(ActionEnum::Discard, entry.snapshot.get(), nullptr);
  }
  entry.snapshot.reset();
}

void CXUndoBuffer::DiscardAll(EntryList& list) {
  for (Entry& entry : list) {
    DiscardEntry(entry);
  }
  list.clear();
}

// For example, a 1000-byte snapshot costs 1128; an entry without a snapshot costs only the
// overhead of 128.
int64_t CXUndoBuffer::CostOf(Entry& entry) {
  const int64_t size =
      entry.snapshot != nullptr ? static_cast<int64_t>(entry.snapshot->GetSize()) : 0;
  return size + kEntryOverhead;
}

void CXUndoBuffer::NewGroup() {
  m_groupStart = Now();
  ++m_groupId;
}

// Only undo entries are counted in m_undoCost, so clearing the redo list needs no adjustment.
void CXUndoBuffer::Clear() {
  DiscardAll(m_undo);
  DiscardAll(m_redo);
  m_undoCost = 0;
}

void CXUndoBuffer::Record(CXStreamDynamicBuffer* snapshot, Action action) {
  // The snapshot is owned from here on, so it is freed on every early return, including the busy
  // one.
  std::unique_ptr<CXStreamDynamicBuffer> owned(snapshot);
  if (m_busy) {
    return;  // An action that edits the document while it is applied must not record.
  }
  m_busy = true;
  // The start time is not moved here: once a group is 30 s old, every further entry is a
  // group of its own until the next explicit NewGroup.
  if (m_groupStart.GetMilliseconds() + kGroupSplitMilliseconds < Now().GetMilliseconds()) {
    ++m_groupId;
  }
  // Any new recording makes the redo history stale.
  DiscardAll(m_redo);
  if (owned == nullptr) {
    DiscardAll(m_undo);
    m_undoCost = 0;
    m_busy = false;
    return;
  }
  // A merge is tried only when the newest undo entry is in the same group, both have actions, and
  // both actions give the same non-null key. Otherwise the snapshot becomes a new entry.
  if (!m_undo.empty() && m_undo.back().groupId == m_groupId && m_undo.back().action && action) {
    Entry& newest = m_undo.back();
    void* const previousKey = newest.action(ActionEnum::Identify, nullptr, nullptr);
    void* const newKey = action(ActionEnum::Identify, nullptr, nullptr);
    if (previousKey != nullptr && previousKey == newKey) {
      newest.snapshot->Seek(0, CXStreamSeekOrigin::Absolute);
      owned->Seek(0, CXStreamSeekOrigin::Absolute);
      const int64_t costBefore = CostOf(newest);
      if (action(ActionEnum::Merge, newest.snapshot.get(), owned.get()) != nullptr) {
        // The cost grows by the growth of the merged snapshot: 1128 before and 1628 after adds
        // 500. The new snapshot's contents are then released through Discard, and the snapshot
        // itself is freed on return.
        m_undoCost += CostOf(newest) - costBefore;
        owned->Seek(0, CXStreamSeekOrigin::Absolute);
        action(ActionEnum::Discard, owned.get(), nullptr);
        m_busy = false;
        return;
      }
    }
  }
  Entry entry;
  entry.groupId = m_groupId;
  entry.snapshot = std::move(owned);
  entry.action = std::move(action);
  m_undoCost += CostOf(entry);
  m_undo.push_back(std::move(entry));
  // The oldest entries go first. A single entry costing more than the limit is itself discarded at
  // once, which leaves the undo list empty.
  while (m_undoCost > kMemoryLimit && !m_undo.empty()) {
    m_undoCost -= CostOf(m_undo.front());
    DiscardEntry(m_undo.front());
    m_undo.pop_front();
  }
  m_busy = false;
}

void CXUndoBuffer::Undo() {
  Replay(m_undo, m_redo, true);
}

void CXUndoBuffer::Redo() {
  Replay(m_redo, m_undo, false);
}

// The whole newest group is replayed from the back, so entries are applied newest first. Reverse
// entries keep the group id, so the opposite step again moves the group as one. Their order within
// the group is reversed, which is the order that step needs.
void CXUndoBuffer::Replay(EntryList& from, EntryList& to, bool fromIsUndo) {
  if (from.empty()) {
    return;
  }
  NewGroup();  // Edits made afterwards never join an older group.
  m_busy = true;
  const uint32_t group = from.back().groupId;
  bool failed = false;
  while (!from.empty() && from.back().groupId == group) {
    Entry entry = std::move(from.back());
    // Entries are counted only while on the undo list: the cost is subtracted when one leaves it
    // and added in the redo case when one arrives.
    if (fromIsUndo) {
      m_undoCost -= CostOf(entry);
    }
    from.pop_back();
    // Every stored snapshot is non-null: Record returns before storing a null one, and Replay
    // stores only non-null inverses.
    entry.snapshot->Seek(0, CXStreamSeekOrigin::Absolute);
    auto* const inverse = static_cast<CXStreamDynamicBuffer*>(
        entry.action ? entry.action(ActionEnum::Apply, entry.snapshot.get(), nullptr) : nullptr);
    entry.snapshot.reset();
    if (inverse == nullptr) {
      failed = true;
      continue;
    }
    Entry reverse;
    reverse.groupId = group;
    reverse.snapshot.reset(inverse);
    reverse.action = std::move(entry.action);
    if (!fromIsUndo) {
      m_undoCost += CostOf(reverse);
    }
    to.push_back(std::move(reverse));
  }
  // On any failure the whole target list is emptied, including older entries and the reverses
  // already made here. When that list is the undo list, its cost goes back to zero.
  if (failed) {
    // A partial history must not be replayed.
    DiscardAll(to);
    if (!fromIsUndo) {
      m_undoCost = 0;
    }
  }
  m_busy = false;
}
