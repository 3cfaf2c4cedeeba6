// CXThreadHooks.cpp - the thread services borrowed from the threads library.
#include "foundation/CXThreadHooks.h"

#include "foundation/CXThreadLocal.h"

#include <atomic>

namespace {

using IsMainThreadHook = bool (*)();
using AddExitHandlerHook = bool (*)(void (*)(void*), void*);

// Constant-initialised: static initialisers may ask before anything else runs.
std::atomic<IsMainThreadHook> g_isMainThread{nullptr};
std::atomic<AddExitHandlerHook> g_addExitHandler{nullptr};
// -1 means no thread has been recorded yet.
std::atomic<int64_t> g_mainThreadId{-1};

}  // namespace

void CXInstallThreadHooks(const CXThreadHooks& hooks) {
  // The two stores are separate, so a concurrent reader may see one new hook beside the old other
  // one.
  g_isMainThread.store(hooks.isMainThread, std::memory_order_release);
  g_addExitHandler.store(hooks.addExitHandler, std::memory_order_release);
}

bool CXIsMainThread() {
  // Once a hook is installed the recorded id is neither consulted nor updated.
  if (IsMainThreadHook hook = g_isMainThread.load(std::memory_order_acquire)) {
    return hook();
  }
  const int64_t self = CXCurrentThreadId();
  int64_t mainId = -1;
  // The first caller swaps in its id; on failure mainId receives the stored id for the comparison.
  if (g_mainThreadId.compare_exchange_strong(mainId, self, std::memory_order_acq_rel)) {
    return true;
  }
  return mainId == self;
}

bool CXAddThreadExitHandler(void (*handler)(void*), void* context) {
  if (AddExitHandlerHook hook = g_addExitHandler.load(std::memory_order_acquire)) {
    return hook(handler, context);
  }
  return false;
}

int64_t CXRecordedMainThreadId() {
  return g_mainThreadId.load(std::memory_order_acquire);
}
