// CXThreadRegistry.cpp - the list of running framework threads and the names of thread ids.
#include "concurrency/CXThreadRegistry.h"

#include "concurrency/CXThread.h"
#include "concurrency/CXThreadExternal.h"
#include "foundation/CXCriticalSection.h"
#include "foundation/CXLockPool.h"
#include "foundation/CXThreadHooks.h"
#include "foundation/CXThreadLocal.h"

#include <atomic>

// A main thread id of -1 means no main thread is known yet.
std::atomic<CXThreadRegistry*> CXThreadRegistry::s_registry{nullptr};
std::atomic<int64_t> CXThreadRegistry::s_mainThreadId{-1};
std::atomic<CXThreadExternal*> CXThreadRegistry::s_mainThread{nullptr};
std::atomic<bool> CXThreadRegistry::s_initialised{false};

namespace {

bool IsMainThreadHook() {
  return CXThread::IsMainThread();
}

// Wraps a plain function and context as an exit handler; false when the calling thread has no
// framework thread object, so nothing was registered.
bool AddExitHandlerHook(void (*handler)(void*), void* context) {
  CXThread* thread = CXThread::GetCurrent();
  if (thread == nullptr) {
    return false;
  }
  CXThread::AddExitHandler(thread, [handler, context] { handler(context); });
  return true;
}

}  // namespace

CXThreadRegistry::CXThreadRegistry() {
  CXInitialiseCriticalSection(&m_lock);
}

CXThreadRegistry::~CXThreadRegistry() {
  ::DeleteCriticalSection(&m_lock);
}

// Only the first caller, on any thread, installs the hooks; later calls return at once.
void CXThreadRegistry::InstallThreadHooks() {
  static std::atomic<bool> installed{false};
  if (installed.exchange(true, std::memory_order_acq_rel)) {
    return;
  }
  CXThreadHooks hooks;
  hooks.isMainThread = &IsMainThreadHook;
  hooks.addExitHandler = &AddExitHandlerHook;
  CXInstallThreadHooks(hooks);
}

// The registry is stored before the main thread is adopted, so adoption can record the name "main"
// under the registry lock; the initialised flag is set last.
void CXThreadRegistry::Initialise() {
  if (s_initialised.load(std::memory_order_acquire)) {
    return;
  }
  InstallThreadHooks();
  s_registry.store(new CXThreadRegistry, std::memory_order_release);
  s_mainThreadId.store(CXCurrentThreadId(), std::memory_order_release);
  CreateGlobalLocks();
  CXThreadExternal* main = CXThreadExternal::AdoptCurrentThread("main");
  s_mainThread.store(main, std::memory_order_release);
  s_initialised.store(true, std::memory_order_release);
  // The main thread is never started, so this only stores the level.
  main->SetPriority(CXThreadPriority::AboveNormal);  // Stored only: never counted as running.
}

// The initialised flag is cleared first, and "main" is detached while the registry still exists,
// so its name can still be erased from the map.
void CXThreadRegistry::Shutdown() {
  s_initialised.store(false, std::memory_order_release);
  CXThreadRegistry* registry = Get();
  if (registry == nullptr) {
    return;
  }
  if (CXThreadExternal* main = s_mainThread.exchange(nullptr, std::memory_order_acq_rel)) {
    CXThreadExternal::Detach(main);
  }
  ::EnterCriticalSection(&registry->m_lock);
  // A thread still running would otherwise unlink itself from freed memory.
  while (!registry->m_threads.IsEmpty()) {
    // Only the list links are removed; the thread objects themselves are not deleted here.
    registry->m_threads.Remove(registry->m_threads.First());
  }
  // Cleared while the lock is held, so any later EnterLock finds no registry and returns false
  // instead of entering a lock that is about to be deleted.
  s_registry.store(nullptr, std::memory_order_release);
  ::LeaveCriticalSection(&registry->m_lock);
  delete registry;
}

bool CXThreadRegistry::IsInitialised() {
  return s_initialised.load(std::memory_order_acquire);
}

// The debugger name always goes to the calling thread, even without a registry; the name map is
// updated only when a registry exists.
void CXThreadRegistry::SetThreadName(int64_t id, CXStringArgument name) {
  SetDebuggerThreadName(name);
  if (!EnterLock()) {
    return;
  }
  Get()->m_names[id] = CXString(name);
  LeaveLock();
}

void CXThreadRegistry::ForgetThreadName(int64_t id) {
  if (!EnterLock()) {
    return;
  }
  Get()->m_names.erase(id);
  LeaveLock();
}

bool CXThreadRegistry::EnterLock() {
  CXThreadRegistry* registry = Get();
  if (registry == nullptr) {
    return false;
  }
  ::EnterCriticalSection(&registry->m_lock);
  return true;
}

// Does nothing when there is no registry, matching an EnterLock that returned false.
void CXThreadRegistry::LeaveLock() {
  if (CXThreadRegistry* registry = Get()) {
    ::LeaveCriticalSection(&registry->m_lock);
  }
}
