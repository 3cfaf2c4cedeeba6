// CXFramework.cpp - start-up and shut-down of the framework.
#include "concurrency/CXFramework.h"

#include "concurrency/CXMessagePost.h"
#include "concurrency/CXTaskHost.h"
#include "concurrency/CXThread.h"
#include "concurrency/CXThreadRegistry.h"
#include "concurrency/CXWorkerHost.h"
#include "foundation/CXCriticalSection.h"
#include "foundation/CXGlobal.h"
#include "foundation/CXLog.h"
#include "foundation/CXRandom.h"
#include "foundation/CXSafePointer.h"
#include "foundation/CXString.h"

#include <windows.h>

namespace {

// Made on first use and never freed: the stream handler's module may pass the
// barrier during static destruction.
CRITICAL_SECTION& ShutDownBarrierLock() {
  static CRITICAL_SECTION* const lock = [] {
    auto* section = new CRITICAL_SECTION;
    CXInitialiseCriticalSection(section);
    return section;
  }();
  return *lock;
}

}  // namespace

void InitialiseFramework() {
  CXRandom::GetGlobal().Seed();
  CreateSafePointerLock();
  // Each of the following does nothing when already done.
  CXThreadRegistry::Initialise();
  CXTaskHost::CreateForCurrentThread();
  InitialiseReleaseTable();
  static_cast<void>(CXMessagePostTask::GetMainThreadSingleton());  // Made for the main thread.
  CXGlobalBase::InitAll();
}

void ShutDownFramework() {
  if (CXWorkerHost::IsAvailable()) {
    CXWorkerHost::GetGlobal()->WaitForGroup(nullptr);
  }
  CXGlobalBase::DeinitAll();
  DestroyMainThreadPostTask();
  PassShutDownBarrier();
  CXWorkerHost::DeleteGlobal();
  if (CXThread* main = CXThread::GetMain()) {
    CXThread::RunExitHandlers(main);  // Removes the main thread's task host among others.
  }
  CXThreadRegistry::Shutdown();
  SetAssertionHook(nullptr);
}

void PassShutDownBarrier() {
  CXScopedLock barrier(&ShutDownBarrierLock());
}
