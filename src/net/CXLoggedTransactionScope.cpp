// CXLoggedTransactionScope.cpp - logged transaction scopes and the watchdog pass.
#include "net/CXLoggedTransactionScope.h"

#include "io/CXStreamFile.h"
#include "concurrency/CXGenericEventRefWait.h"
#include "concurrency/CXGenericEventSource.h"
#include "foundation/CXDeadline.h"
#include "foundation/CXMutex.h"
#include "foundation/CXStringEdit.h"
#include "foundation/CXThreadHooks.h"
#include "foundation/CXThreadLocal.h"
#include "foundation/CXTime.h"
#include "foundation/CXTimeNatural.h"

#include <algorithm>
#include <atomic>
#include <set>
#include <vector>

namespace {

// How long a pass waits for the watchdog's event type 0 after it has written a report.
constexpr int64_t kWatchdogWaitMilliseconds = 30000;
constexpr double kMillisecondsPerSecond = 1000.0;

using ScopeStack = std::vector<CXLoggedTransactionScope*>;

// Every scope takes a number, registered or not, so the numbers of registered records can have
// gaps.
std::atomic<uint64_t> g_nextSequence{0};
// Stored with release and loaded with acquire, as g_clock is, so a thread that sees the new
// pointer also sees what was written before it was set.
std::atomic<CXGenericEventSource*> g_watchdog{nullptr};

// The registry lock guards the registry, the records in it and the report buffer.
CXMutex& RegistryLock() {
  static CXMutex lock;  // Made during static initialisation by the first scope or pass.
  return lock;
}
std::set<CXLoggedTransactionRecord*>* g_registry = nullptr;  // Guarded by RegistryLock().
CXStringEdit* g_report = nullptr;                            // Guarded by RegistryLock().

std::atomic<int64_t (*)()> g_clock{nullptr};

// An installed clock replaces CXTime for both scopes and passes, so their times stay comparable.
int64_t NowMilliseconds() {
  int64_t (*clock)() = g_clock.load(std::memory_order_acquire);
  return clock != nullptr ? clock() : CXTime::Now().GetMilliseconds();
}

// Runs as a thread exit handler. It ignores its context and frees the stack of the thread that is
// ending.
void DeleteThreadStack(void* /*context*/) {
  CXThreadLocalData* data = CXThreadLocalData::Current();
  delete static_cast<ScopeStack*>(data->m_transactionScopes);
  data->m_transactionScopes = nullptr;
}

// The calling thread's stack of registered scopes, innermost last. Only its own thread
// touches it, so it needs no lock. Freed when a framework thread ends; a thread the
// framework does not run keeps it until the process ends.
ScopeStack& ThreadStack() {
  CXThreadLocalData* data = CXThreadLocalData::Current();
  if (data->m_transactionScopes == nullptr) {
    data->m_transactionScopes = new ScopeStack();
    // Registered only when a thread first makes its stack, so the handler runs once per thread. If
    // registration fails, the stack is simply never freed.
    static_cast<void>(CXAddThreadExitHandler(&DeleteThreadStack, nullptr));
  }
  return *static_cast<ScopeStack*>(data->m_transactionScopes);
}

double Seconds(int64_t milliseconds) {
  return static_cast<double>(milliseconds) / kMillisecondsPerSecond;
}

// Pass 1 to 4 of the watchdog, under the registry lock: drops old records and appends a
// report when the oldest open transaction is too old.
void CheckRegistry(int64_t now) {
  std::set<CXLoggedTransactionRecord*>& registry = *g_registry;
  // 0 stands for no open record, and the check below treats it as nothing to report.
  int64_t oldestOpen = 0;
  for (auto it = registry.begin(); it != registry.end();) {
    CXLoggedTransactionRecord* record = *it;
    // First loop: ended records past retention go, for example one that ended at 1000 when now is
    // 301001. The loop also finds the earliest start among open records.
    if (record->end != 0 && record->end + CXLoggedTransactionScope::kRetentionMilliseconds < now) {
      delete record;
      it = registry.erase(it);
      continue;
    }
    if (record->end == 0 && (oldestOpen == 0 || record->start < oldestOpen)) {
      oldestOpen = record->start;
    }
    ++it;
  }
  // Second loop: an ended record stays only if it ended at or after the oldest open start, since
  // only those can overlap that transaction. With nothing open, every ended record goes.
  for (auto it = registry.begin(); it != registry.end();) {
    CXLoggedTransactionRecord* record = *it;
    if (record->end != 0 && (oldestOpen == 0 || record->end < oldestOpen)) {
      delete record;
      it = registry.erase(it);
      continue;
    }
    ++it;
  }
  // Example: with the oldest open start at 1000, now 21000 gives no report, while now 21001
  // reports 20.0s.
  if (oldestOpen == 0 || oldestOpen + CXLoggedTransactionScope::kExcessiveMilliseconds >= now) {
    return;
  }

  std::vector<const CXLoggedTransactionRecord*> overlapping;
  for (const CXLoggedTransactionRecord* record : registry) {
    // Every open record starts at or after oldestOpen, so all open records are listed, along with
    // ended ones that ran past its start.
    if (record->start >= oldestOpen || record->end > oldestOpen) {
      overlapping.push_back(record);
    }
  }
  // Sorted by sequence, which is the order the scopes opened, rather than the set's pointer order.
  std::sort(overlapping.begin(), overlapping.end(), [](const auto* first, const auto* second) {
    return first->sequence < second->sequence;
  });

  // While the transaction stays open, each later pass appends another report to this buffer.
  if (g_report == nullptr) {
    g_report = new CXStringEdit();  // Kept for the process: reports may wait for a file.
  }
  CXStringEdit& report = *g_report;
  static_cast<void>(
      report.AppendFormat("%s\n", CXTimeNatural::FromTime(CXTime(now)).GetDateTimeString()));
  static_cast<void>(report.AppendFormat(
      "CXLoggedTransactionScope::PerformRegularWatchdogCheck> excessive transaction duration "
      "detected (%0.1fs).\n",
      Seconds(now - oldestOpen)));
  for (const CXLoggedTransactionRecord* record : overlapping) {
    // Work leaves out time spent in inner scopes: a record open from 1000 to 31000 with 25000 ms
    // nested shows wall 30.0s and work 5.0s.
    const int64_t wall = (record->end != 0 ? record->end : now) - record->start;
    const int64_t work = wall - CXLoggedTransactionScope::GetNestedTime(*record, now);
    static_cast<void>(report.AppendFormat("#%llu thread%u (wall %0.1fs, work %0.1fs) %s\n",
                                          static_cast<unsigned long long>(record->sequence),
                                          static_cast<uint32_t>(record->thread), Seconds(wall),
                                          Seconds(work), record->name));
  }
  report.AppendArgument("\n\n");
}

}  // namespace

CXLoggedTransactionScope::CXLoggedTransactionScope(const CXString& name)
    : m_record(new CXLoggedTransactionRecord()) {
  // The record is filled before the watchdog check, so GetRecord is complete for unregistered
  // scopes as well.
  m_record->start = NowMilliseconds();
  m_record->name = name;
  m_record->sequence = g_nextSequence.fetch_add(1);
  m_record->thread = CXCurrentThreadId();
  if (g_watchdog.load(std::memory_order_acquire) == nullptr) {
    return;
  }
  // Fetched before the lock is taken, because the stack belongs to this thread alone.
  ScopeStack& stack = ThreadStack();
  CXMutexLocker hold(&RegistryLock());
  if (g_registry == nullptr) {
    g_registry = new std::set<CXLoggedTransactionRecord*>();
  }
  g_registry->insert(m_record);
  m_registered = true;
  if (!stack.empty()) {
    // The enclosing scope on this thread starts counting nested time, unless another inner scope
    // is already open.
    StartNestedTimer(*stack.back()->m_record);
  }
  stack.push_back(this);
}

CXLoggedTransactionScope::~CXLoggedTransactionScope() {
  // Unregistered: the scope still owns its record and frees it here.
  if (!m_registered) {
    m_record->end = NowMilliseconds();
    delete m_record;
    return;
  }
  ScopeStack& stack = ThreadStack();
  CXMutexLocker hold(&RegistryLock());
  if (!stack.empty()) {
    // Normal nesting: the scope is on top. Popping it lets the enclosing scope's nested period end
    // once its last open inner scope has closed.
    if (stack.back() == this) {
      stack.pop_back();
      if (!stack.empty()) {
        StopNestedTimer(*stack.back());
      }
    } else {
      // Out of order: the scope is taken out of the middle of the stack.
      stack.erase(std::remove(stack.begin(), stack.end(), this), stack.end());
      StopNestedTimer(*this);
    }
  }
  m_record->end = NowMilliseconds();  // The registry owns the record from here on.
}

void CXLoggedTransactionScope::SetClock(int64_t (*now)()) {
  g_clock.store(now, std::memory_order_release);
}

void CXLoggedTransactionScope::SetWatchdog(CXGenericEventSource* watchdog) {
  g_watchdog.store(watchdog, std::memory_order_release);
}

// Zero until the first registered scope creates the registry.
int64_t CXLoggedTransactionScope::GetRegisteredCount() {
  CXMutexLocker hold(&RegistryLock());
  return g_registry != nullptr ? static_cast<int64_t>(g_registry->size()) : 0;
}

void CXLoggedTransactionScope::StartNestedTimer(CXLoggedTransactionRecord& record) {
  // Only the first open inner scope starts a period, so two overlapping inner scopes share one
  // period and their time is not counted twice.
  if (record.nesting++ == 0) {
    record.nestedStart = NowMilliseconds();
  }
}

void CXLoggedTransactionScope::StopNestedTimer(CXLoggedTransactionScope& scope) {
  CXLoggedTransactionRecord& record = *scope.m_record;
  // A count already at zero is left alone, which keeps the count from going negative.
  if (record.nesting == 0) {
    return;
  }
  // The last inner scope to close ends the period: one nested from 100 to 400 adds 300 ms.
  if (record.nesting == 1) {
    record.nestedTime += NowMilliseconds() - record.nestedStart;
    record.nestedStart = 0;
  }
  --record.nesting;
}

int64_t CXLoggedTransactionScope::GetNestedTime(const CXLoggedTransactionRecord& record,
                                                int64_t time) {
  int64_t nested = record.nestedTime;
  // An open period counts up to `time`. A `time` before the period's start adds nothing.
  if (record.nestedStart != 0 && time >= record.nestedStart) {
    nested += time - record.nestedStart;
  }
  return nested;
}

void CXLoggedTransactionScope::PerformRegularWatchdogCheck() {
  CXString report;
  {
    CXMutexLocker hold(&RegistryLock());
    // No scope has registered yet, so there is nothing to check.
    if (g_registry == nullptr) {
      return;
    }
    CheckRegistry(NowMilliseconds());
    if (g_report == nullptr || g_report->IsEmpty()) {
      return;
    }
    // Copied so the file is written without holding the lock, and scopes can open and end during
    // the file I/O.
    report = FromEdit(*g_report);
  }
  CXStreamFile file;
  if (!file.Open("watchdog.txt", CXStreamFileMode::OpenOrCreate)) {
    return;  // The buffer keeps the report for the next pass.
  }
  // Appends to whatever the file already holds.
  file.Seek(0, CXStreamSeekOrigin::FromEnd);
  file.Write(report.GetData(), static_cast<uint64_t>(report.GetLength()));
  file.Close();
  {
    CXMutexLocker hold(&RegistryLock());
    g_report->EraseFront(report.GetLength());  // Text added meanwhile stays.
  }
  CXGenericEventSource* watchdog = g_watchdog.load(std::memory_order_acquire);
  if (watchdog != nullptr) {
    // The result of the wait is ignored: either the event or the 30 s deadline ends it.
    static_cast<void>(WaitUntilEventRef(watchdog->GetEvent(0),
                                        CXDeadlineAfterMilliseconds(kWatchdogWaitMilliseconds)));
  }
}
