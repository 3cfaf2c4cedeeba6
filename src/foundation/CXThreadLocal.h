// CXThreadLocal.h - the framework's block of per-thread data.
//
// One block per thread, reached through a TlsAlloc slot and made on the
// thread's first use. Only the owning thread reads or writes its block.
#pragma once

#include <cstdint>

class CXThread;
class CXTaskHost;
class CXFiber;
class CXThreadWaitHook;
class SmallObjectCache;
struct CXFiberEffectiveThreadData;

// Plain fields so that the block needs no destructor: mingw's emulated
// thread_local would run non-trivial destructors at an unknown point of thread
// exit. The subsystems that own a field free what it points to from the
// thread's exit handlers; later subsystems keep their own types behind the
// opaque pointers.
struct CXThreadLocalData {
  // The calling thread's block, made (zeroed, thread id -1) on first use.
  // Never null; keeps GetLastError() unchanged.
  static CXThreadLocalData* Current();

  // Frees the calling thread's block, if it has one; a later Current() makes
  // a fresh one. For the very end of a thread, after its exit handlers ran.
  static void DeleteCurrent();

  int64_t m_threadId = -1;              // GetCurrentThreadId(), read once; -1 until then.
  CXThread* m_currentThread = nullptr;  // Framework thread object running here.

  SmallObjectCache* m_smallObjectCache = nullptr;  // Null until the cache is made.
  int32_t m_smallObjectSuppressCount = 0;          // While not 0, freed blocks stay in the cache.

  CXTaskHost* m_taskHost = nullptr;  // Cached; cleared when the host is destroyed.

  CXFiberEffectiveThreadData* m_fiberData = nullptr;
  CXFiber* m_currentFiber = nullptr;
  CXThread* m_fiberStarterThread = nullptr;

  CXThreadWaitHook* m_waitHooks = nullptr;  // Head of a singly linked list.

  void* m_transactionScopes = nullptr;  // Owned by the logged-transaction code.
  void* m_progressLogs = nullptr;       // Owned by the progress-log code.
};

// The calling thread's id as a signed 64-bit value, cached in its block.
int64_t CXCurrentThreadId();
