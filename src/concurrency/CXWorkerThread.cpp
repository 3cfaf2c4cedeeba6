// CXWorkerThread.cpp - an abstract job object that runs its own body on the worker pool.
#include "concurrency/CXWorkerThread.h"

#include "concurrency/CXWorkerHost.h"

CXWorkerThread::~CXWorkerThread() {
  // No host was ever made when nothing was started; shut-down has joined the rest.
  if (CXWorkerHost::IsAvailable()) {
    Wait();
  }
}

void CXWorkerThread::Start() {
  static_cast<void>(CXWorkerHost::GetGlobal()->QueueWork(
      CXWorkerHost::kAnyThread, this, [this] { Run(); }, CXWorkerHost::kInheritPriority,
      true));  // The any-worker key is never refused.
}

void CXWorkerThread::Wait() {
  CXWorkerHost::GetGlobal()->WaitForGroup(this);
}
