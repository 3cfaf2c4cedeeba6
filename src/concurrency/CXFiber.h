// CXFiber.h - cooperative coroutines on threads of their own, and the helping waits that
// resume them.
//
// A fiber's body runs on its own "CXFiber" thread, but only one of the fiber and its owner
// runs at a time: control passes through two manual-reset events. Inside the body the
// framework treats the fiber as its owner (effective thread, thread id, task host).
#pragma once

#include "foundation/CXEvent.h"
#include "foundation/CXResult.h"
#include "foundation/CXSafePointer.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <set>
#include <vector>

// <windows.h> still defines the 16-bit Yield() as an empty macro, which would erase
// CXFiber::Yield.
#ifdef Yield
#undef Yield
#endif

class CXFiber;
class CXThread;
class CXThreadDelegate;
class CXWorkerHost;

// The fibers a thread owns. Ownership: made with the thread's first fiber and freed with
// its last. Threads: changed on the owning thread only, while none of its fibers runs.
struct CXFiberEffectiveThreadData {
  CXThread* thread = nullptr;  // The owner's framework thread object (null for a plain thread).
  int64_t threadId = -1;
  std::set<CXFiber*> fibers;
};

// Ownership: the creating thread, which alone resumes, finishes and deletes the fiber.
// Threads: Yield, GetCurrent, CanYield and the effective-thread queries on any thread about
// itself; everything else on the owner's side.
class CXFiber : public CXSafePointerTarget {
 public:
  // Starts the body at once. Blocks: until the body first yields or returns.
  explicit CXFiber(std::function<void()> body);
  // Finishes the fiber (see Finish). Owner's side only.
  ~CXFiber();

  CXFiber(const CXFiber&) = delete;
  CXFiber& operator=(const CXFiber&) = delete;

  // Inside a fiber that may yield: hands control to the owner and returns true once
  // resumed. Inside one that may not: false at once. Outside any fiber: gives up the rest of
  // the time slice and returns false.
  static bool Yield();
  // Owner's side: lets the fiber run until it yields again; false (nothing done) when the
  // caller is not the owner, or the fiber has ended or waits for an event.
  // Blocks: while the fiber runs.
  bool Resume();
  // Owner's side: from now on the body cannot yield; it is resumed until it returns, then
  // its thread is joined. Runs the finish callbacks first, last added first. A body that
  // never returns once yielding fails keeps this call waiting for ever.
  // Blocks: until the body has returned.
  void Finish();

  bool IsRunning() const { return m_running.load(std::memory_order_acquire); }
  // No thread, or its stop has been requested.
  bool IsStopping() const;
  void SetWaitingForGroup(bool waiting) { m_waitingForGroup.store(waiting); }
  bool IsWaitingForGroup() const { return m_waitingForGroup.load(); }

  // Run by Finish before it resumes the body for the last time, last added first.
  void AddFinishCallback(std::function<void()> callback);

  // The fiber whose body the calling thread runs, or null.
  static CXFiber* GetCurrent();
  // Inside a fiber whose yielding is not suppressed.
  static bool CanYield();
  // The owner's thread inside a fiber; elsewhere the calling thread's own.
  static CXThread* GetEffectiveThread();
  static int64_t GetEffectiveThreadId();

  // One helping step of a waiting thread: pool work for it, else (inside a fiber) a yield,
  // else a resume of each of its fibers. True when it made progress.
  static bool HelpOrResume();

 private:
  friend class CXFiberNoYieldScope;
  friend bool WaitHelping(CXEvent& event);

  // Inside the body: whether a yield may happen now.
  bool MayYield() const;
  // Owner's side: hands control over and waits until it comes back.
  void HandOver();
  void StartOnNewThread();
  void Run(CXFiberEffectiveThreadData* owner);

  std::function<void()> m_body;          // Moved to the fiber's thread, destroyed there.
  CXThreadDelegate* m_thread = nullptr;  // Owned; null until started and after Finish.
  CXThread* m_effectiveThread;
  int64_t m_effectiveThreadId;
  CXEvent m_resume;  // Set when the fiber may run; the fiber waits on it.
  CXEvent m_yield;   // Set when control goes back to the owner, who waits on it.
  std::atomic<bool> m_running{true};
  std::atomic<bool> m_waitingForEvent{false};  // The owner then does not resume it.
  std::atomic<int32_t> m_noYieldCount{0};
  std::atomic<bool> m_waitingForGroup{false};
  std::vector<std::function<void()>> m_finishCallbacks;  // Owner's side only.
};

// Suppresses yielding of the calling thread's fiber while it lives: waits inside then block
// as on an ordinary thread. Nothing outside a fiber.
class CXFiberNoYieldScope {
 public:
  CXFiberNoYieldScope();
  ~CXFiberNoYieldScope();
  CXFiberNoYieldScope(const CXFiberNoYieldScope&) = delete;
  CXFiberNoYieldScope& operator=(const CXFiberNoYieldScope&) = delete;

 private:
  CXFiber* m_fiber;  // The calling thread's fiber, alive while its body runs this scope.
};

// Calls the function, then sets the event: the job RunOnThreadAndWait queues.
void CallAndSignal(const std::function<void()>& function, CXEvent& event);

// Runs `function` on the thread of `threadKey` through the pool and returns once it has run:
// at once on the calling thread when the key is its own (or -1 on the main thread). The
// function is not copied. NotFound, without waiting, when the pool refuses the key (a thread
// that is neither the main thread nor registered); OK otherwise.
// Blocks: helping (or, in a fiber, yielding) until the function has run.
[[nodiscard]] CXResult RunOnThreadAndWait(CXWorkerHost& host,
                                          int64_t threadKey,
                                          const std::function<void()>& function);

// Returns true once the event is set, meanwhile running pool work and resuming the calling
// thread's fibers, or, inside a fiber, handing control to its owner.
// Blocks: until the event is set.
bool WaitHelping(CXEvent& event);
