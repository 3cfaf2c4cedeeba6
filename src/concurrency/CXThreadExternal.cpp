// CXThreadExternal.cpp - adoption of a thread the framework did not create.
#include "concurrency/CXThreadExternal.h"

#include "concurrency/CXThreadRegistry.h"
#include "foundation/CXSmallObjectAllocator.h"
#include "foundation/CXThreadLocal.h"

// The id is stored before SetName and the registry entry, so GetThreadId reports the wrapped
// thread's id; the name map is updated only when a registry exists.
CXThreadExternal* CXThreadExternal::AdoptCurrentThread(CXStringArgument name) {
  auto* thread = new CXThreadExternal;
  CXThreadLocalData::Current()->m_currentThread = thread;
  const int64_t id = CXCurrentThreadId();
  thread->m_threadId.store(id, std::memory_order_release);
  // Called only for its effect on the calling thread's cache; the result is discarded.
  static_cast<void>(SmallObjectPool::GetThreadCache());
  thread->SetName(name);
  if (CXThreadRegistry::EnterLock()) {
    CXThreadRegistry::Get()->m_names[id] = CXString(name);
    CXThreadRegistry::LeaveLock();
  }
  return thread;
}

// The current-thread pointer still refers to the object while its exit handlers run, and is
// cleared before the delete.
void CXThreadExternal::Detach(CXThreadExternal* thread) {
  thread->m_name.Clear();
  CXThreadRegistry::ForgetThreadName(CXCurrentThreadId());
  RunExitHandlers(thread);
  CXThreadLocalData::Current()->m_currentThread = nullptr;
  delete thread;
}
