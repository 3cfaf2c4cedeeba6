// CXThread.cpp - the framework's thread object.
#include "concurrency/CXThread.h"

#include "concurrency/CXGenericEventKinds.h"
#include "concurrency/CXProcAddress.h"
#include "concurrency/CXThreadExternal.h"
#include "concurrency/CXThreadRegistry.h"
#include "foundation/CXDeadline.h"
#include "foundation/CXLog.h"
#include "foundation/CXSmallObjectAllocator.h"
#include "foundation/CXStringEdit.h"
#include "foundation/CXStringUTF16.h"
#include "foundation/CXThreadHooks.h"
#include "foundation/CXThreadLocal.h"

#include <windows.h>

#include <atomic>
#include <utility>

namespace {

constexpr DWORD kThreadNameException = 0x406D1388;
constexpr DWORD kThreadNameInfoType = 0x1000;

// The record a debugger reads from the naming exception's arguments.
struct ThreadNameInfo {
  DWORD type;      // kThreadNameInfoType.
  LPCSTR name;     // UTF-8 text.
  DWORD threadId;  // -1: the calling thread.
  DWORD flags;     // 0.
};

LONG CALLBACK SwallowThreadNameException(EXCEPTION_POINTERS* exception) {
  // A debugger sees the exception before vectored handlers; when none took
  // it, this ends it here rather than in the crash filter.
  if (exception->ExceptionRecord->ExceptionCode == kThreadNameException) {
    return EXCEPTION_CONTINUE_EXECUTION;
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

void InstallThreadNameHandler() {
  static std::atomic<bool> installed{false};
  if (installed.exchange(true, std::memory_order_acq_rel)) {
    return;
  }
  ::AddVectoredExceptionHandler(1, &SwallowThreadNameException);
}

using SetThreadDescriptionFunction = HRESULT(WINAPI*)(HANDLE, PCWSTR);

SetThreadDescriptionFunction GetSetThreadDescription() {
  // Windows 10 1607 and later, and recent Wine; looked up once.
  static SetThreadDescriptionFunction function = CXGetProcAddress<SetThreadDescriptionFunction>(
      ::GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription");
  return function;
}

void SetThreadDescriptionText(const CXString& name) {
  SetThreadDescriptionFunction setDescription = GetSetThreadDescription();
  if (setDescription == nullptr) {
    return;
  }
  const CXStringUTF16 wideName(name);
  static_cast<void>(setDescription(::GetCurrentThread(), wideName.c_str()));  // Informational only.
}

// Holds a condition's lock for a scope.
class ConditionLocker {
 public:
  explicit ConditionLocker(CXCondition& condition) : m_condition(condition) { m_condition.Lock(); }
  ~ConditionLocker() { m_condition.Unlock(); }

  ConditionLocker(const ConditionLocker&) = delete;
  ConditionLocker& operator=(const ConditionLocker&) = delete;

 private:
  CXCondition& m_condition;
};

// Waits until a thread that has left its Proc has ended, then closes its handle;
// true when it ended in time. The running flag alone lets the process exit while
// the thread is still in its system exit path, where Wine's ExitProcess can kill
// it holding the unix loader lock; the exit then hangs until Wine kills the
// process. Called under the state lock, which the ending thread no longer takes.
bool JoinEndedThread(HANDLE& thread, DWORD milliseconds) {
  if (thread == nullptr) {
    return true;
  }
  if (::WaitForSingleObject(thread, milliseconds) != WAIT_OBJECT_0) {
    return false;
  }
  ::CloseHandle(thread);
  thread = nullptr;
  return true;
}

int WindowsPriorityOf(CXThreadPriority level) {
  switch (level) {
    case CXThreadPriority::AboveNormal:
      return THREAD_PRIORITY_ABOVE_NORMAL;
    case CXThreadPriority::BelowNormal:
      return THREAD_PRIORITY_BELOW_NORMAL;
    case CXThreadPriority::Background:
      return THREAD_PRIORITY_LOWEST;
    case CXThreadPriority::Normal:
    case CXThreadPriority::Default:
    default:
      return THREAD_PRIORITY_NORMAL;
  }
}

}  // namespace

CXThread::CXThread(CXStringArgument name) : m_name(name) {
  CXThreadRegistry::InstallThreadHooks();
}

CXThread::~CXThread() {
  WaitUntilStopped();
  // The events watch this object's flags: they go before the flags do.
  DeleteEvents();
  if (m_registryLink.IsLinked() && CXThreadRegistry::EnterLock()) {
    CXThreadRegistry* registry = CXThreadRegistry::Get();
    if (m_registryLink.List() == &registry->m_threads) {
      registry->m_threads.Remove(&m_registryLink);
    }
    CXThreadRegistry::LeaveLock();
  }
}

CXGenericEvent* CXThread::CreateEvent(int64_t typeIndex) {
  switch (typeIndex) {
    case kEventStopRequested:
      return new CXGenericEventBoolVariable(&m_stopRequested, false);
    case kEventNotRunning:
      return new CXGenericEventBoolVariable(&m_running, true);
    case kEventRunning:
      return new CXGenericEventBoolVariable(&m_running, false);
    default:
      return CXGenericEventSource::CreateEvent(typeIndex);
  }
}

void CXThread::Start() {
  HANDLE handle = nullptr;
  DWORD error = ERROR_SUCCESS;
  {
    ConditionLocker locker(m_state);
    if (m_running.load(std::memory_order_acquire)) {
      return;  // A running thread is not started twice.
    }
    static_cast<void>(JoinEndedThread(m_handle, INFINITE));  // The previous run's thread.
    DWORD threadId = 0;
    handle = ::CreateThread(nullptr, static_cast<SIZE_T>(m_stackSize), &CXThread::StartRoutine,
                            this, CREATE_SUSPENDED, &threadId);
    if (handle == nullptr) {
      error = ::GetLastError();
    } else {
      ApplyPriority(handle);
      m_handle = handle;  // Kept until the thread is joined.
      m_threadId.store(static_cast<int64_t>(threadId), std::memory_order_release);
      m_stopRequested.store(false, std::memory_order_release);
      m_running.store(true, std::memory_order_release);
      m_state.Broadcast();
    }
  }
  if (handle == nullptr) {
    // Left stopped, so that Stop and the destructor return.
    CXStringEdit line;
    static_cast<void>(line.AppendFormat("CXThread::Start> cannot create thread %s: error %u",
                                        m_name, static_cast<unsigned>(error)));
    WriteLogLine(line.AsArgument());
    return;
  }
  ::ResumeThread(handle);  // Still open: the thread cannot be joined before it runs.
}

DWORD WINAPI CXThread::StartRoutine(void* argument) {
  auto* thread = static_cast<CXThread*>(argument);
  CXThreadLocalData::Current()->m_currentThread = thread;
  if (CXThreadRegistry::EnterLock()) {
    if (!thread->m_registryLink.IsLinked()) {
      CXThreadRegistry::Get()->m_threads.PushFront(&thread->m_registryLink);
    }
    CXThreadRegistry::LeaveLock();
  }
  // Registers the exit handler that gives the cache back.
  static_cast<void>(SmallObjectPool::GetThreadCache());
  if (thread->GetPriority() == CXThreadPriority::Background) {
    ::SetThreadPriority(::GetCurrentThread(), THREAD_MODE_BACKGROUND_BEGIN);
  }
  SetDebuggerThreadName(thread->GetName());

  thread->Proc();
  RunExitHandlers(thread);

  if (CXThreadRegistry::EnterLock()) {
    CXThreadRegistry* registry = CXThreadRegistry::Get();
    if (thread->m_registryLink.List() == &registry->m_threads) {
      registry->m_threads.Remove(&thread->m_registryLink);
    }
    CXThreadRegistry::LeaveLock();
  }
  CXThreadLocalData::Current()->m_currentThread = nullptr;

  {
    ConditionLocker locker(thread->m_state);
    thread->m_running.store(false, std::memory_order_release);
    thread->m_threadId.store(0, std::memory_order_release);
    thread->m_state.Broadcast();
  }
  // A joiner may delete the object now: nothing below touches it.
  CXThreadLocalData::DeleteCurrent();
  return 0;
}

void CXThread::Stop() {
  ConditionLocker locker(m_state);
  if (!m_running.load(std::memory_order_acquire)) {
    static_cast<void>(JoinEndedThread(m_handle, INFINITE));  // It may have ended on its own.
    return;
  }
  m_stopRequested.store(true, std::memory_order_release);
  // A new Start clears the request: then this stop is over too.
  while (m_stopRequested.load(std::memory_order_acquire) &&
         m_running.load(std::memory_order_acquire)) {
    m_state.Wait();
  }
  if (!m_running.load(std::memory_order_acquire)) {
    static_cast<void>(JoinEndedThread(m_handle, INFINITE));
  }
}

void CXThread::RequestStop() {
  ConditionLocker locker(m_state);
  if (m_running.load(std::memory_order_acquire)) {
    m_stopRequested.store(true, std::memory_order_release);
  }
}

void CXThread::WaitUntilStopped() {
  ConditionLocker locker(m_state);
  while (m_running.load(std::memory_order_acquire)) {
    m_state.Wait();
  }
  static_cast<void>(JoinEndedThread(m_handle, INFINITE));
}

bool CXThread::WaitUntilStopped(int64_t deadline) {
  ConditionLocker locker(m_state);
  while (m_running.load(std::memory_order_acquire) && CXFileTimeNow() < deadline) {
    static_cast<void>(m_state.WaitUntil(deadline));  // The loop re-checks both.
  }
  if (m_running.load(std::memory_order_acquire)) {
    return false;
  }
  int64_t remaining = (deadline - CXFileTimeNow()) / kFileTimeUnitsPerMillisecond;
  if (remaining < 0) {
    remaining = 0;
  }
  if (remaining >= static_cast<int64_t>(INFINITE)) {
    remaining = INFINITE - 1;
  }
  return JoinEndedThread(m_handle, static_cast<DWORD>(remaining));
}

void CXThread::SetPriority(CXThreadPriority level) {
  const CXThreadPriority old = m_priority.load(std::memory_order_acquire);
  if (level == old) {
    return;
  }
  const bool running = IsRunning();
  if (running && old == CXThreadPriority::Background) {
    ::SetThreadPriority(::GetCurrentThread(), THREAD_MODE_BACKGROUND_END);
  }
  m_priority.store(level, std::memory_order_release);
  if (running) {
    ApplyPriority(::GetCurrentThread());
  }
}

void CXThread::ApplyPriority(HANDLE thread) const {
  const CXThreadPriority level = GetPriority();
  ::SetThreadPriority(thread, WindowsPriorityOf(level));
  if (level == CXThreadPriority::Background && thread == ::GetCurrentThread()) {
    ::SetThreadPriority(thread, THREAD_MODE_BACKGROUND_BEGIN);
  }
}

void CXThread::SetName(CXStringArgument name) {
  SetDebuggerThreadName(name);
  m_name = CXString(name);
}

void CXThread::AddExitHandler(CXThread* thread, std::function<void()> handler) {
  if (thread == nullptr) {
    return;
  }
  CXRecursiveMutexLocker locker(&thread->m_exitHandlerLock);
  thread->m_exitHandlers.push_back(std::move(handler));
}

void CXThread::RunExitHandlers(CXThread* thread) {
  for (;;) {
    std::function<void()> handler;
    {
      CXRecursiveMutexLocker locker(&thread->m_exitHandlerLock);
      if (thread->m_exitHandlers.empty()) {
        return;
      }
      handler = std::move(thread->m_exitHandlers.back());
      thread->m_exitHandlers.pop_back();
    }
    // Without the lock: a handler may take locks under which others add
    // handlers to this thread (the task-host table lock).
    handler();
  }
}

CXThread* CXThread::GetCurrent() {
  return CXThreadLocalData::Current()->m_currentThread;
}

CXThread* CXThread::GetMain() {
  return CXThreadRegistry::s_mainThread.load(std::memory_order_acquire);
}

int64_t CXThread::GetMainThreadId() {
  int64_t id = CXThreadRegistry::s_mainThreadId.load(std::memory_order_acquire);
  if (id != -1) {
    return id;
  }
  int64_t candidate = CXRecordedMainThreadId();
  if (candidate == -1) {
    candidate = CXCurrentThreadId();
  }
  if (CXThreadRegistry::s_mainThreadId.compare_exchange_strong(id, candidate,
                                                               std::memory_order_acq_rel)) {
    return candidate;
  }
  return id;  // Another thread recorded one first.
}

bool CXThread::IsMainThread() {
  return GetMainThreadId() == CXCurrentThreadId();
}

CXThread* CXThread::FindByThreadId(int64_t id) {
  if (id == GetMainThreadId()) {
    return GetMain();
  }
  if (!CXThreadRegistry::EnterLock()) {
    return nullptr;
  }
  CXThread* found = nullptr;
  for (auto* node = CXThreadRegistry::Get()->m_threads.First(); node != nullptr;
       node = node->Next()) {
    if (node->Owner()->GetThreadId() == id) {
      found = node->Owner();
      break;
    }
  }
  CXThreadRegistry::LeaveLock();
  return found;
}

CXString CXThread::GetThreadName(int64_t id) {
  const char* fallback = id == GetMainThreadId() ? "<main>" : "<UNKNOWN>";
  if (!CXThreadRegistry::EnterLock()) {
    return CXString(fallback);
  }
  CXThreadRegistry* registry = CXThreadRegistry::Get();
  CXString name(fallback);
  bool found = false;
  for (auto* node = registry->m_threads.First(); node != nullptr; node = node->Next()) {
    if (node->Owner()->GetThreadId() == id) {
      name = node->Owner()->m_name;
      found = true;
      break;
    }
  }
  if (!found) {
    auto entry = registry->m_names.find(id);
    if (entry != registry->m_names.end()) {
      name = entry->second;
    }
  }
  CXThreadRegistry::LeaveLock();
  return name;
}

void SetDebuggerThreadName(CXStringArgument name) {
  const CXString text(name);  // Zero-terminated for both consumers.
  SetThreadDescriptionText(text);
  if (::IsDebuggerPresent()) {
    RaiseDebuggerThreadNameException(text.GetData());
  }
}

void RaiseDebuggerThreadNameException(const char* name) {
  InstallThreadNameHandler();
  ThreadNameInfo info{kThreadNameInfoType, name, static_cast<DWORD>(-1), 0};
  static_assert(sizeof(info) == 3 * sizeof(ULONG_PTR));
  ::RaiseException(kThreadNameException, 0, sizeof(info) / sizeof(ULONG_PTR),
                   reinterpret_cast<const ULONG_PTR*>(&info));
}

int32_t GetCurrentNumaNode() {
  UCHAR node = 0;
  if (!::GetNumaProcessorNode(static_cast<UCHAR>(::GetCurrentProcessorNumber()), &node)) {
    return 0;
  }
  return node;
}

CXThreadNameScope::CXThreadNameScope(CXThread* thread, CXStringArgument name) : m_thread(thread) {
  if (m_thread != nullptr) {
    m_savedName = m_thread->GetName();
    m_thread->SetName(name);
  }
}

CXThreadNameScope::~CXThreadNameScope() {
  if (m_thread != nullptr) {
    m_thread->SetName(m_savedName);
  }
}
