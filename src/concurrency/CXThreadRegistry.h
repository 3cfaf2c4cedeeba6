// CXThreadRegistry.h - the list of running framework threads and the names of thread ids.
//
// Ownership: made by framework start-up (Initialise) and deleted at shut-down.
// Threads: any thread; the list and the name map are guarded by the registry
// lock, a leaf apart from the small-object cache.
#pragma once

#include "foundation/CXLinkedList.h"
#include "foundation/CXString.h"
#include "foundation/CXStringArgument.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <map>

class CXThread;
class CXThreadExternal;

class CXThreadRegistry {
 public:
  // Once, on the main thread: makes the registry, records the calling thread
  // as main, adopts it as the thread "main" (priority level 0, stored only)
  // and installs the foundation's thread hooks. Nothing when already done.
  static void Initialise();
  // Detaches and deletes "main" (running its exit handlers) and deletes the
  // registry. Threads still running are taken off the list first.
  static void Shutdown();
  static bool IsInitialised();

  // Names the calling thread for debuggers and records the name for the id.
  static void SetThreadName(int64_t id, CXStringArgument name);
  static void ForgetThreadName(int64_t id);

  // Enters the registry lock; false, holding nothing, when there is no registry.
  static bool EnterLock();
  static void LeaveLock();

 private:
  friend class CXThread;
  friend class CXThreadExternal;

  CXThreadRegistry();
  ~CXThreadRegistry();

  static CXThreadRegistry* Get() { return s_registry.load(std::memory_order_acquire); }

  // Lets the foundation ask whether a thread is main and register exit
  // handlers with the calling framework thread. Idempotent.
  static void InstallThreadHooks();

  CXLinkedList<CXThread> m_threads;     // Running framework threads, newest first.
  std::map<int64_t, CXString> m_names;  // Names of adopted threads by id.
  CRITICAL_SECTION m_lock;              // Guards m_threads and m_names.

  // Constant-initialised, so static initialisers may ask about the main thread.
  static std::atomic<CXThreadRegistry*> s_registry;
  static std::atomic<int64_t> s_mainThreadId;  // -1 until known.
  static std::atomic<CXThreadExternal*> s_mainThread;
  static std::atomic<bool> s_initialised;
};
