// CXGenericEventContext.h - contexts that turn generic events into callbacks: handlers whose
// event was set since the previous pass are called, and their result keeps or removes them.
//
// Two process-wide contexts: the manual one, a task of the main thread's host (one pass per
// loop turn), and the thread one, a thread of its own (one pass every 500 ms). Threads: see
// CXGenericEventContextManualBase.
#pragma once

#include "concurrency/CXPointerArray.h"
#include "concurrency/CXTask.h"
#include "concurrency/CXThread.h"
#include "foundation/CXGenericEventRef.h"
#include "foundation/CXMutex.h"

#include <cstddef>
#include <cstdint>
#include <functional>

// A handler's result: kGenericEventHandlerKeep keeps it registered, any other
// value removes it after the call.
inline constexpr int32_t kGenericEventHandlerKeep = 1;
inline constexpr int32_t kGenericEventHandlerRemove = 0;

using CXGenericEventHandlerFunction = int32_t (*)(void* owner, void* argument);

// One registered handler. Records come from the small-object cache.
struct CXGenericEventHandler {
  CXGenericEventRef event;  // Empty (or emptied by the event's death): called on every pass.
  void* owner = nullptr;    // The key of removal; the function's first argument.
  CXGenericEventHandlerFunction function = nullptr;
  std::function<int32_t()> callable;  // Used when function is null.
  void* argument = nullptr;

  static void* operator new(size_t size);
  static void operator delete(void* block, size_t size);
};

class CXGenericEventContext {
 public:
  CXGenericEventContext() = default;
  virtual ~CXGenericEventContext() = default;

  CXGenericEventContext(const CXGenericEventContext&) = delete;
  CXGenericEventContext& operator=(const CXGenericEventContext&) = delete;

  // Appends a handler; the same callable added twice is called twice.
  virtual void AddHandler(CXGenericEventRef event,
                          void* owner,
                          std::function<int32_t()> handler) = 0;
  // Appends function(owner, argument) unless the same event, owner, function
  // and argument are registered already.
  virtual void AddHandlerFunction(CXGenericEventRef event,
                                  void* owner,
                                  CXGenericEventHandlerFunction function,
                                  void* argument) = 0;
  // Removes the owner's handlers of that event.
  virtual void RemoveHandler(CXGenericEventRef event, void* owner) = 0;
  // Removes the owner's function handlers with that function and argument, any event.
  virtual void RemoveHandlerFunction(void* owner,
                                     CXGenericEventHandlerFunction function,
                                     void* argument) = 0;
  // Removes every handler of the owner.
  virtual void RemoveHandlers(void* owner) = 0;
};

// The handler list and the pass shared by both contexts.
//
// Threads: any thread adds and removes; a pass holds the context lock for its
// whole length and calls the handlers with it held (the EventLock not held),
// so a handler may add or remove handlers of the same context while removals
// from other threads wait for the pass to end. Lock order: the context lock,
// then the EventLock.
class CXGenericEventContextManualBase : public CXGenericEventContext {
 public:
  static constexpr int64_t kGrowthStep = 128;

  CXGenericEventContextManualBase() = default;
  ~CXGenericEventContextManualBase() override;

  void AddHandler(CXGenericEventRef event, void* owner, std::function<int32_t()> handler) override;
  void AddHandlerFunction(CXGenericEventRef event,
                          void* owner,
                          CXGenericEventHandlerFunction function,
                          void* argument) override;
  void RemoveHandler(CXGenericEventRef event, void* owner) override;
  void RemoveHandlerFunction(void* owner,
                             CXGenericEventHandlerFunction function,
                             void* argument) override;
  void RemoveHandlers(void* owner) override;

  // Calls, in registration order, every handler whose event was set since the
  // previous pass began (handlers added meanwhile included). An event set
  // during a pass is seen again by the next one.
  void RunPass();

  int64_t GetHandlerCount();

 private:
  // Removes every record the test accepts, last first. Under m_lock.
  template <class Test>
  void RemoveMatching(Test test);
  // Under m_lock. A record whose call is in progress is freed by the pass
  // once the call has returned.
  void RemoveAt(int64_t index);

  CXRecursiveMutex m_lock;
  CXPointerArray m_handlers{kGrowthStep};  // CXGenericEventHandler*. Guarded by m_lock.
  int64_t m_cursor = 0;                    // Record being processed. Guarded by m_lock.
  bool m_passRunning = false;              // Guarded by m_lock.
  bool m_removedDuringCall = false;        // Guarded by m_lock.
  int64_t m_lastPassSerial = 0;            // Guarded by m_lock.
};

// The manual context: its passes run on the main thread, one per loop turn.
class CXGenericEventContextManual : public CXGenericEventContextManualBase, public CXTask {
 public:
  CXGenericEventContextManual();
  ~CXGenericEventContextManual() override;

  // Made on first call and attached to the main thread's task host.
  static CXGenericEventContext* GetSingleton();

  void Run() override;
};

// The thread context: a thread of its own making a pass every 500 ms.
class CXGenericEventContextThread : public CXGenericEventContextManualBase, public CXThread {
 public:
  static constexpr DWORD kPassIntervalMilliseconds = 500;

  CXGenericEventContextThread();
  // Blocks: stops the thread (within about a pass and 500 ms).
  ~CXGenericEventContextThread() override;

  // Made and started on first call.
  static CXGenericEventContext* GetSingleton();

  void Proc() override;
};

// Deletes both singletons, stopping the thread context; a second call does
// nothing. The main thread's exit handlers call it at the latest.
void DestroyGenericEventContexts();
