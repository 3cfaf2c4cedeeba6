// CXWorkerThread.h - an abstract job object that runs its own body on the worker pool.
//
// The object's address is the group of its body, so Wait and the destructor
// wait for exactly that body. Threads: Start and Wait from any thread; Run on a
// worker (or on a thread that helps while it waits).
#pragma once

class CXWorkerThread {
 public:
  CXWorkerThread() = default;
  // Blocks: until a started body has finished. The derived part is gone by
  // then, so a subclass whose Run reads its own fields calls Wait in its own
  // destructor.
  virtual ~CXWorkerThread();

  CXWorkerThread(const CXWorkerThread&) = delete;
  CXWorkerThread& operator=(const CXWorkerThread&) = delete;

  // Queues Run for any worker, at the calling thread's priority level.
  virtual void Start();
  // Blocks: until the body has finished (helping meanwhile); at once when it
  // is not queued or running.
  virtual void Wait();
  // The body.
  virtual void Run() = 0;
};
