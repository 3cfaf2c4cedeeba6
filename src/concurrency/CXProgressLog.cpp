// CXProgressLog.cpp - the plain and the in-memory progress logs, their intern table and the
// per-thread stack of logs.
#include "concurrency/CXProgressLog.h"

#include "concurrency/CXMessage.h"
#include "concurrency/CXMessageLock.h"
#include "concurrency/CXWorkerChain.h"
#include "foundation/CXCriticalSection.h"
#include "foundation/CXGlobal.h"
#include "foundation/CXThreadLocal.h"

#include <zlib.h>

#include <algorithm>
#include <map>
#include <utility>

namespace {

// Modes passed to the object lock taken on a storage's contentHash field.
constexpr int32_t kReadMode = 2;
constexpr int32_t kChildJobMode = 3;
constexpr int32_t kWriteMode = 4;
constexpr int kInternBucketCount = 8;

// Frozen storages by content hash, in eight buckets chosen by the hash's low bits.
struct InternBucket {
  InternBucket() { CXInitialiseCriticalSection(&lock); }
  CRITICAL_SECTION lock;
  // Raw, non-owning pointers; a storage removes its own entry from its destructor.
  std::map<uint64_t, CXProgressLogMemory::Inner*> storages;  // Guarded by lock.
};

// Never freed: a storage may still leave the table during static destruction.
InternBucket& BucketFor(uint64_t hash) {
  // The bucket is the hash modulo 8, so a hash of 21 lands in bucket 5.
  static InternBucket* const buckets = new InternBucket[kInternBucketCount];
  return buckets[hash % kInternBucketCount];
}

// Mixes value into seed together with shifted copies of seed, so the result depends on the order
// in which values are combined.
void CombineHash(uint64_t& seed, uint64_t value) {
  seed ^= value + 0x9E3779B9 + (seed << 6) + (seed >> 2);
}

using LogStack = std::vector<CXRefPtr<CXProgressLog>>;

// Null until the first scope on this thread pushes a log.
LogStack* CurrentLogStack() {
  return static_cast<LogStack*>(CXThreadLocalData::Current()->m_progressLogs);
}

// The default log: made by framework start-up, released by its shut-down.
class DefaultProgressLogHolder : public CXGlobalBase {
 public:
  // Adopt takes over the reference the new log starts with.
  void Init() override { m_log = CXRefPtr<CXProgressLog>::Adopt(new CXProgressLog); }
  void Deinit() override { m_log.Reset(); }
  CXRefPtr<CXProgressLog> Get() const { return m_log; }

 private:
  CXRefPtr<CXProgressLog> m_log;
};

DefaultProgressLogHolder g_defaultProgressLog;

}  // namespace

// ---- CXProgressLog ----

CXProgressLog::~CXProgressLog() = default;

// Null before the holder's Init or after its Deinit.
CXRefPtr<CXProgressLog> CXProgressLog::GetDefault() {
  return g_defaultProgressLog.Get();
}

// The base log holds no entries: every out parameter is reset and the walk ends at once.
bool CXProgressLog::GetNext(int64_t& id,
                            int32_t& level,
                            CXString& text,
                            CXRefPtr<CXProgressLog>& child) {
  id = 0;
  level = 0;
  text = CXString();
  child = nullptr;
  return false;
}

int64_t CXProgressLog::GetModificationCount() {
  return 0;
}

// When recursive, an entry with a child counts the child's matching entries instead of itself.
// Range 1..3 over entries at level 2, level 5 and one whose child holds two level-1 entries gives
// 1 + 0 + 2 = 3.
int64_t CXProgressLog::CountEntries(int32_t lowest, int32_t highest, bool recursive) {
  int64_t count = 0;
  Enumerate([&](const NamedLogInfoRef& info) {
    if (recursive && *info.child) {
      count += (*info.child)->CountEntries(lowest, highest, recursive);
    } else if (*info.level >= lowest && *info.level <= highest) {
      ++count;
    }
    return true;
  });
  return count;
}

// The predicate sees each entry before its child is searched, and the walk stops at the first
// match.
bool CXProgressLog::AnyEntry(const Callback& predicate) {
  bool found = false;
  Enumerate([&](const NamedLogInfoRef& info) {
    found = predicate(info) || (*info.child && (*info.child)->AnyEntry(predicate));
    return !found;
  });
  return found;
}

void CXProgressLog::Enumerate(const Callback& callback) {
  const CXRefPtr<CXProgressLog> keep(this);  // The callbacks may drop the caller's reference.
  int64_t id = 0;
  int32_t level = 0;
  CXString text;
  CXRefPtr<CXProgressLog> child;
  // id starts at 0 and each GetNext moves it on; the info points at these locals, so it is valid
  // only during the callback.
  while (GetNext(id, level, text, child)) {
    if (!callback(NamedLogInfoRef{this, id, &level, &text, &child})) {
      break;
    }
  }
}

// Empty exactly when the first GetNext from id 0 finds nothing.
bool CXProgressLog::IsEmpty() {
  int64_t id = 0;
  int32_t level = 0;
  CXString text;
  CXRefPtr<CXProgressLog> child;
  return !GetNext(id, level, text, child);
}

void CXProgressLog::Clear() {}

int64_t CXProgressLog::AddEntry(const CXProgressLogEntry& /*entry*/) {
  return 0;
}

int64_t CXProgressLog::AddEntry(int32_t /*level*/,
                                const CXString& /*text*/,
                                const CXRefPtr<CXProgressLog>& /*child*/) {
  return 0;
}

void CXProgressLog::SetLevel(int64_t /*id*/, int32_t /*level*/) {}

// Every log in the tree is frozen first and only then notified, so a listener never sees a
// half-frozen tree.
void CXProgressLog::MakeImmutable() {
  if (IsImmutable()) {
    return;
  }
  std::vector<CXRefPtr<CXProgressLog>> collected;
  CollectForImmutable(collected);
  for (const CXRefPtr<CXProgressLog>& log : collected) {
    log->NotifyBecameImmutable();
  }
}

uint64_t CXProgressLog::GetContentHash() {
  return 0;
}

void CXProgressLog::CollectForImmutable(std::vector<CXRefPtr<CXProgressLog>>& collected) {
  if (!IsImmutable()) {
    return;
  }
  CXWorkerChain::GetProgressLog().Wait({}, reinterpret_cast<uintptr_t>(this));
  m_immutable.store(true, std::memory_order_release);
  collected.emplace_back(this);
}

// The log itself is the sender of the notice.
void CXProgressLog::NotifyBecameImmutable() {
  CXMessage message(kProgressLogBecameImmutable, this);
  SendToListeners(message);
}

// ---- CXProgressLogMemory::Inner ----

CXProgressLogMemory::Inner::~Inner() {
  // A zero hash means the storage never entered the intern table.
  const uint64_t hash = contentHash.load(std::memory_order_acquire);
  if (hash == 0) {
    return;
  }
  InternBucket& bucket = BucketFor(hash);
  CXScopedLock lock(&bucket.lock);
  const auto found = bucket.storages.find(hash);
  // The slot may already hold another storage with the same hash, entered after this one's count
  // reached zero; only its own entry is removed.
  if (found != bucket.storages.end() && found->second == this) {
    bucket.storages.erase(found);
  }
}

uint64_t CXProgressLogMemory::Inner::ComputeHash() const {
  // The seed starts from baseIndex and the entry count, so equal entries behind different bases
  // hash apart.
  uint64_t seed = static_cast<uint64_t>(baseIndex) + entries.size() + 1;
  for (const CXProgressLogEntry& entry : entries) {
    CombineHash(seed, static_cast<uint32_t>(entry.level));
    // The text's CRC-32 from zlib stands for its content.
    const uLong textCrc =
        ::crc32(::crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(entry.text.GetData()),
                static_cast<uInt>(entry.text.GetLength()));
    CombineHash(seed, textCrc);
    uint64_t childHash = 1;
    if (entry.child) {
      childHash = entry.child->GetContentHash();
      if (childHash == 0) {
        return 0;  // A child that cannot be shared keeps its parent private too.
      }
    }
    CombineHash(seed, childHash);
  }
  // Zero is kept to mean not shareable, so a seed that comes out as 0 is answered as 1.
  return seed != 0 ? seed : 1;
}

bool CXProgressLogMemory::Inner::Equals(const Inner& other) const {
  if (baseIndex != other.baseIndex || entries.size() != other.entries.size()) {
    return false;
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    const CXProgressLogEntry& mine = entries[i];
    const CXProgressLogEntry& theirs = other.entries[i];
    // Children are compared by identity, so equal text under distinct child objects is never
    // shared.
    if (mine.child.Get() != theirs.child.Get() || mine.level != theirs.level ||
        !mine.text.Equals(theirs.text)) {
      return false;
    }
  }
  return true;
}

// id is the last id returned. With baseIndex 10 and 3 entries, id 0 gives position 0 and returns
// id 11; id 13 gives position 3, past the end, so id is reset to 0 and false is answered.
bool CXProgressLogMemory::Inner::GetNext(int64_t& id, const CXProgressLogEntry*& entry) const {
  const int64_t from = std::max(id, baseIndex);
  const int64_t position = from - baseIndex;
  if (position >= static_cast<int64_t>(entries.size())) {
    id = 0;
    entry = nullptr;
    return false;
  }
  id = baseIndex + position + 1;
  entry = &entries[static_cast<size_t>(position)];
  return true;
}

// ---- CXProgressLogMemory::LockedInner ----

CXProgressLogMemory::LockedInner::LockedInner(CXProgressLogMemory* log, int32_t mode)
    : m_storage(log->GetStorage()) {
  // A frozen storage takes no lock: every writer here refuses immutable logs.
  if (!log->IsImmutable()) {
    m_lock.emplace(&m_storage->contentHash, mode);
  }
}

CXProgressLogMemory::LockedInner::~LockedInner() = default;

// ---- CXProgressLogMemory ----

CXProgressLogMemory::CXProgressLogMemory() : m_storage(CXRefPtr<Inner>::Adopt(new Inner)) {}

CXProgressLogMemory::~CXProgressLogMemory() = default;

bool CXProgressLogMemory::GetNext(int64_t& id,
                                  int32_t& level,
                                  CXString& text,
                                  CXRefPtr<CXProgressLog>& child) {
  // The read lock is held for this one step only; the entry's fields are copied out before it
  // goes.
  const LockedInner storage(this, kReadMode);
  const CXProgressLogEntry* entry = nullptr;
  if (!storage->GetNext(id, entry)) {
    level = 0;
    text = CXString();
    child = nullptr;
    return false;
  }
  level = entry->level;
  text = entry->text;
  child = entry->child;
  return true;
}

// Unlike GetNext, the read lock is held across the whole walk, so each callback runs under it.
void CXProgressLogMemory::Enumerate(const Callback& callback) {
  const LockedInner storage(this, kReadMode);
  for (size_t position = 0; position < storage->entries.size(); ++position) {
    const CXProgressLogEntry& entry = storage->entries[position];
    const int64_t id = storage->baseIndex + static_cast<int64_t>(position) + 1;
    if (!callback(NamedLogInfoRef{this, id, &entry.level, &entry.text, &entry.child})) {
      return;
    }
  }
}

bool CXProgressLogMemory::AnyEntry(const Callback& predicate) {
  const LockedInner storage(this, kReadMode);
  for (size_t position = 0; position < storage->entries.size(); ++position) {
    const CXProgressLogEntry& entry = storage->entries[position];
    const int64_t id = storage->baseIndex + static_cast<int64_t>(position) + 1;
    if (predicate(NamedLogInfoRef{this, id, &entry.level, &entry.text, &entry.child}) ||
        (entry.child && entry.child->AnyEntry(predicate))) {
      return true;
    }
  }
  return false;
}

// Reads the entry list without taking the storage lock.
bool CXProgressLogMemory::IsEmpty() {
  return GetStorage()->entries.empty();
}

int64_t CXProgressLogMemory::AddEntry(const CXProgressLogEntry& entry) {
  return AddEntry(entry.level, entry.text, entry.child);
}

int64_t CXProgressLogMemory::AddEntry(int32_t level,
                                      const CXString& text,
                                      const CXRefPtr<CXProgressLog>& child) {
  int64_t id = 0;
  {
    LockedInner storage(this, kWriteMode);
    // Checked under the write lock, so no entry lands after the log froze.
    if (IsImmutable()) {
      return 0;
    }
    CXProgressLogEntry entry;
    entry.level = level;
    entry.text = text;
    entry.child = child;
    entry.childIsMemoryLog = dynamic_cast<CXProgressLogMemory*>(child.Get()) != nullptr;
    storage->entries.push_back(std::move(entry));
    ++m_modificationCount;
    // Ids are 1-based past baseIndex: with baseIndex 0, the first entry gets id 1.
    id = storage->baseIndex + static_cast<int64_t>(storage->entries.size());
    if (child) {
      // This log becomes a listener of the child, so the child's notices reach HandleMessage.
      m_childPipes.Connect(child.Get());
    }
  }
  // Sent after the storage lock is left, and only when someone listens.
  if (HasListeners()) {
    CXMessageIntParam message(kProgressLogAdded, this, id);
    SendToListeners(message);
  }
  return id;
}

void CXProgressLogMemory::SetLevel(int64_t id, int32_t level) {
  LockedInner storage(this, kWriteMode);
  if (IsImmutable()) {
    return;
  }
  const int64_t count = static_cast<int64_t>(storage->entries.size());
  // Valid ids run from baseIndex + 1 to baseIndex + count; any other id is ignored.
  if (id <= storage->baseIndex || id > storage->baseIndex + count) {
    return;
  }
  CXProgressLogEntry& entry = storage->entries[static_cast<size_t>(id - storage->baseIndex - 1)];
  // The modification count moves only on a real change.
  if (entry.level != level) {
    entry.level = level;
    ++m_modificationCount;
  }
}

void CXProgressLogMemory::Clear() {
  LockedInner storage(this, kWriteMode);
  if (IsImmutable()) {
    return;
  }
  storage->entries.clear();
  // Ids restart at 1, and the child pipes close, so former children no longer reach this log.
  storage->baseIndex = 0;
  ++m_modificationCount;
  m_childPipes.CloseAll();
}

// Zero until the storage enters the intern table.
uint64_t CXProgressLogMemory::GetContentHash() {
  return GetStorage()->contentHash.load(std::memory_order_acquire);
}

void CXProgressLogMemory::CollectForImmutable(std::vector<CXRefPtr<CXProgressLog>>& collected) {
  if (IsImmutable()) {
    return;
  }
  // No job queued for this log may still be running when it freezes.
  CXWorkerChain::GetProgressLog().Wait({}, reinterpret_cast<uintptr_t>(this));
  LockedInner storage(this, kWriteMode);
  // m_collecting stops the walk when a log is reached again through its own descendants.
  if (IsImmutable() || m_collecting) {
    return;
  }
  m_collecting = true;
  for (const CXProgressLogEntry& entry : storage->entries) {
    if (entry.child) {
      entry.child->CollectForImmutable(collected);
    }
  }
  m_collecting = false;
  // Checked again: the child walk may already have frozen this log.
  if (IsImmutable()) {
    return;
  }
  // Only logs that have listeners are collected for the notice.
  if (HasListeners()) {
    collected.emplace_back(this);
  }
  static_cast<void>(Intern());  // Frozen either way; shared only when an equal one exists.
  m_immutable.store(true, std::memory_order_release);
}

// True only when the storage was swapped for an existing equal one.
bool CXProgressLogMemory::Intern() {
  CXRefPtr<Inner> storage = GetStorage();
  // A nonzero hash means this storage has already entered the table.
  if (storage->contentHash.load(std::memory_order_acquire) != 0) {
    return false;
  }
  const uint64_t hash = storage->ComputeHash();
  if (hash == 0) {
    return false;
  }
  {
    CXObjectLock lock(&storage->contentHash, kWriteMode);
    storage->entries.shrink_to_fit();
  }
  CXRefPtr<Inner> existing;
  {
    InternBucket& bucket = BucketFor(hash);
    CXScopedLock lock(&bucket.lock);
    Inner*& slot = bucket.storages[hash];
    // TryAddRef fails for a storage whose count already reached zero; on success, Adopt takes over
    // the reference it added.
    if (slot != nullptr && slot->TryAddRef()) {
      existing = CXRefPtr<Inner>::Adopt(slot);
    } else {
      // Empty, or a storage being destroyed, which then removes only its own entry.
      storage->contentHash.store(hash, std::memory_order_release);
      slot = storage.Get();
    }
  }
  // Released outside the bucket lock: a last release leaves the table under it.
  if (!existing || !existing->Equals(*storage)) {
    return false;  // Entered; or a different content with the same hash, kept private.
  }
  m_storage = std::move(existing);  // Under the ReferenceLock; the old storage goes.
  return true;
}

// A child's added or modified notice is passed up as kProgressLogChildModified for this log's own
// entries, and only while someone listens.
int32_t CXProgressLogMemory::HandleMessage(CXMessage& message) {
  const CXString& name = message.GetName();
  if ((name == kProgressLogAdded || name == kProgressLogChildModified) && HasListeners()) {
    CXRefPtr<CXProgressLogMemory> self(this);
    CXMessageTarget* sender = message.GetSender();  // Compared only, never used.
    // self keeps this log alive until the deferred job runs.
    RunOrDeferInMessageLock([self, sender] { self->NotifyChildModified(sender); });
  }
  return CXMessageTarget::HandleMessage(message);
}

void CXProgressLogMemory::NotifyChildModified(CXMessageTarget* sender) {
  std::vector<int64_t> ids;
  {
    const LockedInner storage(this, kChildJobMode);
    for (size_t position = 0; position < storage->entries.size(); ++position) {
      const CXProgressLogEntry& entry = storage->entries[position];
      // Several entries may share one child, and each of them gets its own notice.
      if (entry.child && static_cast<CXMessageTarget*>(entry.child.Get()) == sender) {
        ids.push_back(storage->baseIndex + static_cast<int64_t>(position) + 1);
      }
    }
  }
  // Sent after the storage lock is left: a listener may read or change this log.
  for (int64_t id : ids) {
    CXMessageIntParam message(kProgressLogChildModified, this, id);
    SendToListeners(message);
  }
}

// ---- CXProgressLogScope ----

CXProgressLogScope::CXProgressLogScope(CXRefPtr<CXProgressLog> log, bool makeImmutableAtEnd)
    : m_log(std::move(log)), m_makeImmutableAtEnd(makeImmutableAtEnd) {
  // The stack is made on first use by this thread.
  CXThreadLocalData* data = CXThreadLocalData::Current();
  if (data->m_progressLogs == nullptr) {
    data->m_progressLogs = new LogStack;
  }
  static_cast<LogStack*>(data->m_progressLogs)->push_back(m_log);
}

CXProgressLogScope::~CXProgressLogScope() {
  // The log is frozen before it leaves the stack.
  if (m_makeImmutableAtEnd && m_log) {
    m_log->MakeImmutable();
  }
  LogStack* stack = CurrentLogStack();
  if (stack == nullptr) {
    return;
  }
  // Searched from the top, so the most recent push of this log is removed: with the stack [A, B,
  // A], A's scope removes the last A.
  for (auto entry = stack->rbegin(); entry != stack->rend(); ++entry) {
    if (entry->Get() == m_log.Get()) {
      // std::next(entry).base() is the forward iterator to the same element the reverse iterator
      // points at.
      stack->erase(std::next(entry).base());
      break;
    }
  }
  // An empty stack is freed and the slot cleared, so the next scope on this thread makes a fresh
  // one.
  if (stack->empty()) {
    delete stack;
    CXThreadLocalData::Current()->m_progressLogs = nullptr;
  }
}

CXRefPtr<CXProgressLog> CXProgressLogScope::GetCurrentLog() {
  LogStack* stack = CurrentLogStack();
  // Answers a null log when no scope on this thread is open.
  return stack != nullptr && !stack->empty() ? stack->back() : CXRefPtr<CXProgressLog>();
}
