// CXThreadHooks.h - the thread services that foundation code borrows from the
// threads library, which is built later and installs itself here.
//
// Until it does, the first thread that asks is taken as the main thread and no
// exit handler can be registered. Any thread may call these.
#pragma once

#include <cstdint>

struct CXThreadHooks {
  // Whether the calling thread is the framework's main thread.
  bool (*isMainThread)() = nullptr;
  // Registers handler(context) to run when the calling framework thread ends;
  // false when the calling thread is not a framework thread.
  bool (*addExitHandler)(void (*handler)(void*), void* context) = nullptr;
};

// Installs (or, with null members, removes) the threads library's hooks.
void CXInstallThreadHooks(const CXThreadHooks& hooks);

// Without a hook: the first thread that asks is recorded as the main thread.
bool CXIsMainThread();

// Returns false, and does nothing, while no hook is installed or when the
// calling thread is not a framework thread.
bool CXAddThreadExitHandler(void (*handler)(void*), void* context);

// The id CXIsMainThread recorded before a hook was installed, or -1, so that
// the threads library can adopt the same thread as main.
int64_t CXRecordedMainThreadId();
