// CXThreadWaitHook.h - hooks a thread runs before each step in which it helps or sleeps in a wait.
//
// The list of each thread lives in its framework thread-local data; hooks are
// not owned by it. The framework adds none. Threads: a thread adds, removes and
// runs only its own hooks.
#pragma once

#include <cstdint>

class CXThreadWaitHook {
 public:
  CXThreadWaitHook() = default;
  // Does not unlink: remove the hook from its thread's list first.
  virtual ~CXThreadWaitHook() = default;

  CXThreadWaitHook(const CXThreadWaitHook&) = delete;
  CXThreadWaitHook& operator=(const CXThreadWaitHook&) = delete;

  // Called with 0 before each helping or sleeping step of a wait on the
  // thread that added the hook. May remove the hook.
  virtual void OnWait(int64_t argument) = 0;

 private:
  friend void AddThreadWaitHook(CXThreadWaitHook* hook);
  friend void RemoveThreadWaitHook(CXThreadWaitHook* hook);
  friend void RunThreadWaitHooks();

  CXThreadWaitHook* m_next = nullptr;  // The next hook of the same thread.
};

// Appends the hook to the calling thread's list; the caller keeps it alive
// until it removes it.
void AddThreadWaitHook(CXThreadWaitHook* hook);
// Takes the hook out of the calling thread's list; nothing when absent.
void RemoveThreadWaitHook(CXThreadWaitHook* hook);
// Calls OnWait(0) on every hook of the calling thread, in the order added.
void RunThreadWaitHooks();
