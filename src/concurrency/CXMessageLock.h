// CXMessageLock.h - the process-wide lock of message pipes, with calls deferred until it is free.
//
// Recursive. Threads waiting for a pipe sleep on its condition variable, which
// gives the lock up once: a thread that may wait must hold it only once.
// Lock order: the MessageLock before the SafePointerLock.
#pragma once

#include <cstdint>
#include <functional>

class CXMessagePipe;

struct MessageLock {
  // Blocks: while another thread holds the lock.
  static void Enter();
  // Enters without waiting; true when entered (then release it once).
  static bool TryEnter();
  // How many levels the calling thread holds; 0 when it holds none.
  static int64_t GetNestingOfCurrentThread();

 private:
  friend class CXMessagePipe;
  friend class CXMessageTarget;

  // With the lock held once: sleeps until a pipe is released somewhere.
  static void WaitForPipeRelease();
  static void WakePipeWaiters();
  // The dispatches in progress, through the addresses of their cursors.
  static void RegisterCursor(CXMessagePipe** cursor);
  static void UnregisterCursor(CXMessagePipe** cursor);
  // Every cursor that holds `pipe` moves on to `next`.
  static void MoveCursors(CXMessagePipe* pipe, CXMessagePipe* next);
};

// Leaves one level. Leaving the outermost level runs the calls deferred
// meanwhile, in order, after the lock is free.
void ReleaseMessageLock();

// Inside the lock (on the calling thread) the call is deferred until this
// thread leaves its outermost level; otherwise, even while another thread
// holds the lock, it runs at once.
void RunOrDeferInMessageLock(const std::function<void()>& call);

// Holds the MessageLock for a scope.
class CXMessageLocker {
 public:
  CXMessageLocker() { MessageLock::Enter(); }
  ~CXMessageLocker() { ReleaseMessageLock(); }

  CXMessageLocker(const CXMessageLocker&) = delete;
  CXMessageLocker& operator=(const CXMessageLocker&) = delete;
};
