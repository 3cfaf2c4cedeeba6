// CXProgressLog.h - observable, nestable logs of progress entries, freezable and then shared.
//
// A log is a list of entries (level, text, optional child log); listeners connected through
// message pipes hear of added entries, of changes in child logs and of freezing. A frozen
// (immutable) log no longer changes, is read without locking, and may share its storage with
// every other frozen log of equal content.
#pragma once

#include "concurrency/CXMessageTarget.h"
#include "concurrency/CXMessagePipe.h"
#include "concurrency/CXObjectLock.h"
#include "foundation/CXRefPtr.h"
#include "foundation/CXString.h"
#include "foundation/DynamicReferenceCount.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class CXMessage;

// The messages a log sends to its listeners; the sender is the log. "logs-removed" is
// never sent.
inline constexpr char kProgressLogAdded[] = "CXProgressLog::log-added";  // Value: the id.
inline constexpr char kProgressLogLogsRemoved[] = "CXProgressLog::logs-removed";
inline constexpr char kProgressLogBecameImmutable[] = "CXProgressLog::became-immutable";
// Value: the id of the entry whose child changed.
inline constexpr char kProgressLogChildModified[] = "CXProgressLog::child-log-modified";

class CXProgressLog;

struct CXProgressLogEntry {
  int32_t level = 0;
  CXString text;
  CXRefPtr<CXProgressLog> child;
  bool childIsMemoryLog = false;
};

// The interface, and the plain log: empty, and it stays empty.
//
// Ownership: reference-counted; a new log starts with its creator's reference.
// Threads: any thread reads and changes; listeners are told on the changing thread.
class CXProgressLog : public DynamicReferenceCount, public CXMessageTarget {
 public:
  // What enumeration callbacks see of one entry; the pointers are valid during the call only.
  struct NamedLogInfoRef {
    CXProgressLog* log;  // Not counted: the enumeration holds a reference.
    int64_t id;
    const int32_t* level;
    const CXString* text;
    const CXRefPtr<CXProgressLog>* child;
  };
  using Callback = std::function<bool(const NamedLogInfoRef&)>;

  // Walks a log entry by entry.
  struct Iterator {
    explicit Iterator(CXRefPtr<CXProgressLog> iteratedLog) : log(std::move(iteratedLog)) {}
    // The next entry into the fields; false (fields emptied) when none is left.
    bool Advance() { return log->GetNext(next, level, text, child); }

    int32_t level = 0;
    CXString text;
    CXRefPtr<CXProgressLog> child;
    CXRefPtr<CXProgressLog> log;
    int64_t next = 0;  // The id last read; 0: from the start.
  };

  CXProgressLog() = default;

  // The entry after `id` (0: the first): true with the id, level, text and child set;
  // false with id and level 0, text empty and child null. The plain log has none.
  virtual bool GetNext(int64_t& id, int32_t& level, CXString& text, CXRefPtr<CXProgressLog>& child);
  // Raised by every change of the entries; the plain log never changes.
  virtual int64_t GetModificationCount();
  // Entries whose level lies in [lowest, highest]; with `recursive`, an entry with a child
  // counts as its child's count instead.
  virtual int64_t CountEntries(int32_t lowest, int32_t highest, bool recursive);
  // Whether the predicate holds for an entry or, searched after it, inside its child.
  virtual bool AnyEntry(const Callback& predicate);
  // Calls back entry by entry until the callback answers false.
  virtual void Enumerate(const Callback& callback);
  virtual bool IsEmpty();

  // The changes: the plain log ignores them (AddEntry answers 0, no entry).
  virtual void Clear();
  virtual int64_t AddEntry(const CXProgressLogEntry& entry);
  virtual int64_t AddEntry(int32_t level,
                           const CXString& text,
                           const CXRefPtr<CXProgressLog>& child);
  virtual void SetLevel(int64_t id, int32_t level);

  // Freezes the log and its children, then tells each frozen log's listeners, children
  // before their parents. Nothing for a frozen log.
  virtual void MakeImmutable();
  // 0: no content hash, so the log cannot be shared.
  virtual uint64_t GetContentHash();
  // Freezes what this kind can freeze and appends (with a reference) the logs whose
  // listeners must hear of it. The plain log freezes nothing by itself.
  virtual void CollectForImmutable(std::vector<CXRefPtr<CXProgressLog>>& collected);
  // Sends "CXProgressLog::became-immutable" to the listeners.
  void NotifyBecameImmutable();

  bool IsImmutable() const { return m_immutable.load(std::memory_order_acquire); }

  // The log the framework makes at start-up (null before and after).
  static CXRefPtr<CXProgressLog> GetDefault();

 protected:
  ~CXProgressLog() override;

  std::atomic<bool> m_immutable{false};
};

// The log that keeps entries in memory. Entry ids count from the storage's base index:
// the entry at position p has id base + p + 1.
class CXProgressLogMemory : public CXProgressLog {
 public:
  // The entries. Shared between frozen logs of equal content through the intern table.
  class Inner : public DynamicReferenceCount {
   public:
    Inner() = default;

    // Over the base, the entries' levels, texts and children's hashes; 0 when a child has
    // no content hash. Never 0 otherwise.
    uint64_t ComputeHash() const;
    bool Equals(const Inner& other) const;
    // The unlocked read behind GetNext: the entry after `id`, or null (id then 0).
    bool GetNext(int64_t& id, const CXProgressLogEntry*& entry) const;

    // 0 until interned. Its address keys the storage's CXObjectLock.
    std::atomic<uint64_t> contentHash{0};
    int64_t baseIndex = 0;
    std::vector<CXProgressLogEntry> entries;

   protected:
    ~Inner() override;  // Leaves the intern table.
  };

  // Scoped access to a log's storage: a reference to it and, unless the log is frozen, its
  // object lock in `mode` (2 reading, 3 the child-change job, 4 changing).
  class LockedInner {
   public:
    LockedInner(CXProgressLogMemory* log, int32_t mode);
    ~LockedInner();
    LockedInner(const LockedInner&) = delete;
    LockedInner& operator=(const LockedInner&) = delete;

    Inner* operator->() const { return m_storage.Get(); }
    Inner& operator*() const { return *m_storage; }

   private:
    CXRefPtr<Inner> m_storage;
    std::optional<CXObjectLock> m_lock;  // Empty for a frozen log.
  };

  CXProgressLogMemory();

  bool GetNext(int64_t& id,
               int32_t& level,
               CXString& text,
               CXRefPtr<CXProgressLog>& child) override;
  int64_t GetModificationCount() override { return m_modificationCount.load(); }
  void Enumerate(const Callback& callback) override;
  bool AnyEntry(const Callback& predicate) override;
  bool IsEmpty() override;

  // The new entry's id; 0 (nothing added) once frozen. A child's changes reach this log's
  // listeners as "CXProgressLog::child-log-modified".
  int64_t AddEntry(const CXProgressLogEntry& entry) override;
  int64_t AddEntry(int32_t level,
                   const CXString& text,
                   const CXRefPtr<CXProgressLog>& child) override;
  // Nothing for an id outside the stored range, or once frozen.
  void SetLevel(int64_t id, int32_t level) override;
  // Ids start at 1 again. Nothing once frozen.
  void Clear() override;

  uint64_t GetContentHash() override;
  void CollectForImmutable(std::vector<CXRefPtr<CXProgressLog>>& collected) override;

  // Turns the children's "log-added" and "child-log-modified" into this log's
  // "child-log-modified"; then as the base target.
  int32_t HandleMessage(CXMessage& message) override;

 protected:
  ~CXProgressLogMemory() override;

 private:
  // Puts the storage into the intern table, or takes an equal storage from it instead.
  // True when the storage was replaced.
  bool Intern();
  void NotifyChildModified(CXMessageTarget* sender);
  CXRefPtr<Inner> GetStorage() const { return m_storage; }

  std::atomic<int64_t> m_modificationCount{0};
  CXMessagePipeList m_childPipes{this};  // This log listening to its children.
  CXRefPtr<Inner> m_storage;             // Exchanged under the ReferenceLock.
  bool m_collecting = false;             // Guards freezing against cycles. Under the storage lock.
};

// Puts a log on the calling thread's stack of logs while it lives.
class CXProgressLogScope {
 public:
  CXProgressLogScope(CXRefPtr<CXProgressLog> log, bool makeImmutableAtEnd);
  // Freezes the log when asked, and takes it off the thread's stack.
  ~CXProgressLogScope();
  CXProgressLogScope(const CXProgressLogScope&) = delete;
  CXProgressLogScope& operator=(const CXProgressLogScope&) = delete;

  // The top of the calling thread's stack, or null.
  static CXRefPtr<CXProgressLog> GetCurrentLog();

 private:
  CXRefPtr<CXProgressLog> m_log;
  bool m_makeImmutableAtEnd;
};
