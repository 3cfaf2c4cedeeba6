// CXGenericEventContext.cpp - contexts that turn generic events into callbacks.
#include "concurrency/CXGenericEventContext.h"

#include "concurrency/CXGenericEventRefWait.h"
#include "concurrency/CXTaskHost.h"
#include "foundation/CXCriticalSection.h"
#include "foundation/CXGenericEvent.h"
#include "foundation/CXSmallObjectAllocator.h"

#include <windows.h>

#include <utility>

namespace {

// Guards both singleton pointers. Lock order: this lock, then the task-host
// table lock, a task host's locks and a thread's exit-handler lock. Made on
// first use and never freed: exit handlers may run late.
CRITICAL_SECTION& SingletonLock() {
  // The lambda runs only once, and C++ makes initialising a function-local static thread-safe, so
  // concurrent first callers all get the same section.
  static CRITICAL_SECTION* const lock = [] {
    auto* section = new CRITICAL_SECTION;
    CXInitialiseCriticalSection(section);
    return section;
  }();
  return *lock;
}

// Null until GetSingleton first makes the context, and null again after
// DestroyGenericEventContexts, so a later GetSingleton makes a fresh one.
CXGenericEventContextManual* g_manualContext = nullptr;  // Guarded by SingletonLock().
CXGenericEventContextThread* g_threadContext = nullptr;  // Guarded by SingletonLock().

// Each singleton that gets made adds its own exit handler, so both may run. Whichever runs second
// finds both pointers null and deletes nothing.
void AddDestroyingExitHandler() {
  CXThread::AddExitHandler(CXThread::GetMain(), [] { DestroyGenericEventContexts(); });
}

}  // namespace

// Records come from the calling thread's small-object cache, and the sized delete hands the
// block's size back to the cache.
void* CXGenericEventHandler::operator new(size_t size) {
  return SmallObjectCache::Current()->Allocate(size);
}

void CXGenericEventHandler::operator delete(void* block, size_t size) {
  SmallObjectCache::Current()->Free(block, size);
}

// ---- CXGenericEventContextManualBase ----

CXGenericEventContextManualBase::~CXGenericEventContextManualBase() {
  // Frees every record still registered, and with each one its event reference.
  for (int64_t i = 0; i < m_handlers.GetCount(); ++i) {
    delete static_cast<CXGenericEventHandler*>(m_handlers.Get(i));
  }
  m_handlers.Clear();
}

void CXGenericEventContextManualBase::AddHandler(CXGenericEventRef event,
                                                 void* owner,
                                                 std::function<int32_t()> handler) {
  // The record is built before the lock is taken, so only the append waits for a pass running on
  // another thread. The recursive lock lets a handler add from inside a pass; its record lands
  // after the cursor and is checked in that same pass.
  auto* record = new CXGenericEventHandler;
  record->event.Assign(event);
  record->owner = owner;
  record->callable = std::move(handler);
  CXRecursiveMutexLocker locker(&m_lock);
  m_handlers.Append(record);
}

void CXGenericEventContextManualBase::AddHandlerFunction(CXGenericEventRef event,
                                                         void* owner,
                                                         CXGenericEventHandlerFunction function,
                                                         void* argument) {
  // The check and the append happen under one hold of the lock, so two threads adding the same
  // tuple cannot both append it. Callable handlers get no such check.
  CXRecursiveMutexLocker locker(&m_lock);
  for (int64_t i = 0; i < m_handlers.GetCount(); ++i) {
    const auto* record = static_cast<const CXGenericEventHandler*>(m_handlers.Get(i));
    if (record->event == event && record->owner == owner && record->function == function &&
        record->argument == argument) {
      return;
    }
  }
  auto* record = new CXGenericEventHandler;
  record->event.Assign(event);
  record->owner = owner;
  record->function = function;
  record->argument = argument;
  m_handlers.Append(record);
}

void CXGenericEventContextManualBase::RemoveHandler(CXGenericEventRef event, void* owner) {
  CXRecursiveMutexLocker locker(&m_lock);
  // This matches function records as well as callable ones, since only the owner and the event are
  // compared.
  RemoveMatching([&](const CXGenericEventHandler& record) {
    return record.owner == owner && record.event == event;
  });
}

void CXGenericEventContextManualBase::RemoveHandlerFunction(void* owner,
                                                            CXGenericEventHandlerFunction function,
                                                            void* argument) {
  CXRecursiveMutexLocker locker(&m_lock);
  RemoveMatching([&](const CXGenericEventHandler& record) {
    return record.owner == owner && record.function == function && record.argument == argument;
  });
}

void CXGenericEventContextManualBase::RemoveHandlers(void* owner) {
  CXRecursiveMutexLocker locker(&m_lock);
  RemoveMatching([&](const CXGenericEventHandler& record) { return record.owner == owner; });
}

template <class Test>
void CXGenericEventContextManualBase::RemoveMatching(Test test) {
  // Walking from the end keeps indices still to be tested unshifted. For example, if indices 2 and
  // 3 both match, removing 3 first leaves 2 in place.
  for (int64_t i = m_handlers.GetCount() - 1; i >= 0; --i) {
    if (test(*static_cast<const CXGenericEventHandler*>(m_handlers.Get(i)))) {
      RemoveAt(i);
    }
  }
}

void CXGenericEventContextManualBase::RemoveAt(int64_t index) {
  auto* record = static_cast<CXGenericEventHandler*>(m_handlers.Get(index));
  m_handlers.RemoveAt(index);
  // Removing a record before the cursor shifts the running record down by one. For example, with
  // the cursor at 5 and index 2 removed, the running record now sits at 4 and the cursor follows
  // it, so the later ++m_cursor lands on its true successor.
  if (m_passRunning && index < m_cursor) {
    --m_cursor;
  } else if (m_passRunning && index == m_cursor) {
    // The handler at the cursor removed itself while it runs: its callable is
    // still executing, so the pass frees the record after the call.
    m_removedDuringCall = true;
    return;
  }
  delete record;  // Its reference leaves the event's list first.
}

void CXGenericEventContextManualBase::RunPass() {
  // The serial is taken before any handler is checked and saved only at the end. Each pass
  // therefore tests events against the moment the previous pass began.
  const int64_t serial = CXGenericEvent::NextSerial();
  CXRecursiveMutexLocker locker(&m_lock);
  m_passRunning = true;
  m_cursor = 0;
  m_removedDuringCall = false;
  // The count is reread on every turn because handlers may append or remove records during their
  // calls.
  while (m_cursor < m_handlers.GetCount()) {
    auto* record = static_cast<CXGenericEventHandler*>(m_handlers.Get(m_cursor));
    // An empty reference (no event, or one that died) counts as set.
    if (!IsEventRefSetSince(record->event, m_lastPassSerial)) {
      ++m_cursor;
      continue;
    }
    // AddHandler leaves function null, so its records run the callable.
    const int32_t result = record->function != nullptr
                               ? record->function(record->owner, record->argument)
                               : record->callable();
    if (m_removedDuringCall) {
      m_removedDuringCall = false;
      delete record;
      continue;  // The next record now stands at the cursor.
    }
    if (result == kGenericEventHandlerKeep) {
      ++m_cursor;
      continue;
    }
    // Not advancing the cursor is deliberate: the following record shifts into the cursor's slot.
    m_handlers.RemoveAt(m_cursor);
    delete record;
  }
  m_passRunning = false;
  m_lastPassSerial = serial;
}

int64_t CXGenericEventContextManualBase::GetHandlerCount() {
  CXRecursiveMutexLocker locker(&m_lock);
  return m_handlers.GetCount();
}

// ---- CXGenericEventContextManual ----

CXGenericEventContextManual::CXGenericEventContextManual()
    : CXTask("CXGenericEventContextManual") {}

CXGenericEventContextManual::~CXGenericEventContextManual() = default;

void CXGenericEventContextManual::Run() {
  RunPass();
}

CXGenericEventContext* CXGenericEventContextManual::GetSingleton() {
  CXScopedLock locker(&SingletonLock());
  // The context is created and published under the lock, so concurrent first calls make only one.
  // Attaching it to the main thread's host makes that host run its passes through Run.
  if (g_manualContext == nullptr) {
    auto* context = new CXGenericEventContextManual;
    CXTaskHost::GetForThread(CXThread::GetMainThreadId())->AttachTask(context);
    g_manualContext = context;
    // The main thread's exit handlers, which ShutDownFramework runs, destroy the context.
    AddDestroyingExitHandler();
  }
  return g_manualContext;
}

// ---- CXGenericEventContextThread ----

CXGenericEventContextThread::CXGenericEventContextThread()
    : CXThread("CXGenericEventContextThread") {}

CXGenericEventContextThread::~CXGenericEventContextThread() {
  Stop();
}

CXGenericEventContext* CXGenericEventContextThread::GetSingleton() {
  CXScopedLock locker(&SingletonLock());
  if (g_threadContext == nullptr) {
    g_threadContext = new CXGenericEventContextThread;
    g_threadContext->Start();
    AddDestroyingExitHandler();
  }
  return g_threadContext;
}

void CXGenericEventContextThread::Proc() {
  // The stop request is seen only between passes, so Stop may wait through one pass and one sleep.
  while (!IsStopRequested()) {
    RunPass();
    ::Sleep(kPassIntervalMilliseconds);
  }
}

void DestroyGenericEventContexts() {
  CXGenericEventContextManual* manual = nullptr;
  CXGenericEventContextThread* thread = nullptr;
  {
    CXScopedLock locker(&SingletonLock());
    // The pointers are cleared under the lock, so a second call gets nulls, and deleting null does
    // nothing.
    manual = std::exchange(g_manualContext, nullptr);
    thread = std::exchange(g_threadContext, nullptr);
  }
  // Outside the lock: a handler on the context thread may ask for a
  // singleton while the thread is being joined.
  delete manual;  // Its task part detaches from the host.
  delete thread;  // Stops and joins.
}
