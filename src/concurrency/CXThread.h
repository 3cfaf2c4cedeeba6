// CXThread.h - the framework's thread object: a named thread running Proc, stopped and joined.
//
// Ownership: the creator deletes it; a subclass whose Proc runs until stopped calls Stop
// in its own destructor, or the thread runs on a half-destroyed object. Threads: Start,
// Stop and the events from any thread but the object's own; exit handlers on its own.
#pragma once

#include "concurrency/CXGenericEventSource.h"
#include "foundation/CXCondition.h"
#include "foundation/CXLinkedList.h"
#include "foundation/CXMutex.h"
#include "foundation/CXString.h"
#include "foundation/CXStringArgument.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

// Levels 4 and any value outside the table run at normal priority.
enum class CXThreadPriority : int32_t {
  AboveNormal = 0,
  Normal = 1,
  BelowNormal = 2,
  Background = 3,  // Lowest priority, in background mode.
  Default = 4,
};

// Owns one operating-system thread at a time, publishes its states as events,
// keeps a list of exit handlers that run on the thread after Proc, and carries
// a priority level.
class CXThread : public CXGenericEventSource {
 public:
  // Type indexes of the events a thread publishes.
  static constexpr int64_t kEventStopRequested = 0;  // Set once a stop was requested.
  static constexpr int64_t kEventNotRunning = 1;     // Set while stopped or never started.
  static constexpr int64_t kEventRunning = 2;        // Set while the thread runs.

  static constexpr int64_t kInitialStackSize = 4096;

  explicit CXThread(CXStringArgument name);
  // Blocks: until Proc has returned, the exit handlers have run and the
  // operating-system thread has ended (without asking for a stop). Must not
  // run on the object's own thread.
  ~CXThread() override;

  // Type 0: the stop request; 1: not running; 2: running; others: always set.
  CXGenericEvent* CreateEvent(int64_t typeIndex) override;

  // The thread body. Returns when done, or soon after IsStopRequested is true.
  virtual void Proc() = 0;

  // Starts the thread unless it runs already; clears an earlier stop request.
  // When the system cannot make the thread, the object stays stopped (and the
  // failure is logged), so that Stop and destruction still return.
  virtual void Start();
  // Requests a stop and waits until Proc has returned and the exit handlers
  // have run; returns at once for a thread that is not running. Must not be
  // called from the object's own thread.
  // Blocks: until the thread has ended.
  virtual void Stop();
  // Sets the stop request of a running thread and returns at once; its Proc
  // sees it at the next IsStopRequested. Nothing for a thread that is not
  // running. Any thread.
  void RequestStop();

  // Stop, WaitUntilStopped and the destructor also wait for the operating-
  // system thread to end, so that none of it still runs when the process
  // exits; not from DllMain, as the ending thread needs the loader lock.
  // Blocks: until the thread is not running and its system thread has ended.
  void WaitUntilStopped();
  // As WaitUntilStopped with an absolute deadline in FILETIME units; false
  // when the thread (or its system thread) still ran at the deadline.
  // Blocks: until the thread stops or the deadline passes.
  bool WaitUntilStopped(int64_t deadline);

  bool IsRunning() const { return m_running.load(std::memory_order_acquire); }
  bool IsStopRequested() const { return m_stopRequested.load(std::memory_order_acquire); }

  // A running thread changes its level from its own thread only; a stopped one
  // stores the level, which Start applies.
  void SetPriority(CXThreadPriority level);
  CXThreadPriority GetPriority() const { return m_priority.load(std::memory_order_acquire); }
  // Sets the level's priority on a thread handle. Background mode is set only
  // for the calling thread's handle (GetCurrentThread()): the system refuses
  // it for others, so a new thread enters it itself.
  void ApplyPriority(HANDLE thread) const;

  // Initial stack commit, in bytes, for the next Start.
  void SetStackSize(int64_t bytes) { m_stackSize = bytes; }

  // Names the calling thread for debuggers and stores the name.
  void SetName(CXStringArgument name);
  CXString GetName() const { return m_name; }

  // Appends a handler, run on the thread when it ends (last added first). A
  // null thread ignores the call. Any thread.
  static void AddExitHandler(CXThread* thread, std::function<void()> handler);
  // Runs and removes the handlers, last added first, without holding the
  // exit-handler lock while one runs; handlers added meanwhile run next.
  static void RunExitHandlers(CXThread* thread);

  // The framework thread object running on the calling thread, or null.
  static CXThread* GetCurrent();
  // The operating-system id while running; 0 otherwise. An adopted thread
  // keeps the id of the thread it wraps.
  int64_t GetThreadId() const { return m_threadId.load(std::memory_order_acquire); }

  // The adopted "main" thread object; null before framework start-up.
  static CXThread* GetMain();
  // The main thread's id; when none is known yet, the thread that the
  // foundation took as main, else the calling thread, is recorded first.
  static int64_t GetMainThreadId();
  static bool IsMainThread();

  // The main thread object for the main thread's id, else the running
  // framework thread of that id (null without a registry).
  static CXThread* FindByThreadId(int64_t id);
  // The name for log lines: the most recently started running thread of that
  // id, else the name recorded for the id, else "<main>" for the main thread
  // and "<UNKNOWN>" for any other.
  static CXString GetThreadName(int64_t id);

  // The condition whose serial records the last start and the last end, for
  // IsSetSince tests.
  CXCondition& GetStateCondition() { return m_state; }

 private:
  friend class CXThreadRegistry;
  friend class CXThreadExternal;

  static DWORD WINAPI StartRoutine(void* argument);

  std::atomic<bool> m_running{false};        // Written under m_state's lock.
  std::atomic<bool> m_stopRequested{false};  // Written under m_state's lock.
  CXString m_name;
  CXLinkedListNode<CXThread> m_registryLink{this};  // Guarded by the registry lock.
  int64_t m_stackSize = kInitialStackSize;
  CXCondition m_state;
  std::atomic<int64_t> m_threadId{0};  // Written under m_state's lock.
  HANDLE m_handle = nullptr;  // The last started thread until joined. Guarded by m_state's lock.
  CXRecursiveMutex m_exitHandlerLock;
  std::vector<std::function<void()>> m_exitHandlers;  // Guarded by m_exitHandlerLock.
  std::atomic<CXThreadPriority> m_priority{CXThreadPriority::Default};
};

// Names the calling thread for debuggers: as its thread description when the
// system has SetThreadDescription, and through the debugger-naming exception
// when a debugger is attached.
void SetDebuggerThreadName(CXStringArgument name);

// Raises the debugger-naming exception (0x406D1388) for the calling thread
// whether or not a debugger listens; a vectored handler installed first
// swallows it when no debugger does.
void RaiseDebuggerThreadNameException(const char* name);

// The NUMA node of the processor the calling thread runs on; 0 when unknown.
int32_t GetCurrentNumaNode();

// Renames a thread for a scope and gives it back its name at the end. Use on
// the thread itself: the debugger name goes to the calling thread.
class CXThreadNameScope {
 public:
  CXThreadNameScope(CXThread* thread, CXStringArgument name);
  ~CXThreadNameScope();

  CXThreadNameScope(const CXThreadNameScope&) = delete;
  CXThreadNameScope& operator=(const CXThreadNameScope&) = delete;

 private:
  CXThread* m_thread;  // Null: the scope does nothing. The caller keeps it alive.
  CXString m_savedName;
};
