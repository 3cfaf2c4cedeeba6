// CXMessageLock.cpp - the process-wide lock of message pipes.
#include "concurrency/CXMessageLock.h"

#include "concurrency/CXSmallObjectStlAllocator.h"
#include "foundation/CXCriticalSection.h"
#include "foundation/CXGenericEvent.h"

#include <windows.h>

#include <atomic>
#include <functional>
#include <set>
#include <utility>
#include <vector>

namespace {

struct MessageLockState {
  MessageLockState() {
    CXInitialiseCriticalSection(&section);
    ::InitializeConditionVariable(&pipeReleased);
  }

  CRITICAL_SECTION section;
  CONDITION_VARIABLE pipeReleased;
  std::atomic<int64_t> serial{0};  // Stored anew whenever a pipe is released.
  // Levels the owning thread holds; read and written by the owner only.
  int64_t nesting = 0;
  std::vector<std::function<void()>> deferred;  // Guarded by section, as are the cursors.
  std::set<CXMessagePipe**, std::less<CXMessagePipe**>, CXSmallObjectStlAllocator<CXMessagePipe**>>
      cursors;
};

// Never destroyed: messages may be sent from static destructors.
MessageLockState& State() {
  static MessageLockState* state = new MessageLockState;
  return *state;
}

}  // namespace

void MessageLock::Enter() {
  MessageLockState& state = State();
  ::EnterCriticalSection(&state.section);
  ++state.nesting;
}

bool MessageLock::TryEnter() {
  MessageLockState& state = State();
  if (!::TryEnterCriticalSection(&state.section)) {
    return false;
  }
  ++state.nesting;
  return true;
}

int64_t MessageLock::GetNestingOfCurrentThread() {
  MessageLockState& state = State();
  if (!::TryEnterCriticalSection(&state.section)) {
    return 0;  // Another thread holds it.
  }
  const int64_t nesting = state.nesting;
  ::LeaveCriticalSection(&state.section);
  return nesting;
}

void ReleaseMessageLock() {
  MessageLockState& state = State();
  std::vector<std::function<void()>> calls;
  if (--state.nesting == 0) {
    calls.swap(state.deferred);  // Run once the lock is free.
  }
  ::LeaveCriticalSection(&state.section);
  for (const std::function<void()>& call : calls) {
    call();  // An empty call throws std::bad_function_call.
  }
}

void RunOrDeferInMessageLock(const std::function<void()>& call) {
  MessageLockState& state = State();
  bool deferred = false;
  if (::TryEnterCriticalSection(&state.section)) {
    // Entered without waiting: either free, or held by this thread already.
    if (state.nesting > 0) {
      state.deferred.push_back(call);
      deferred = true;
    }
    ::LeaveCriticalSection(&state.section);
  }
  if (!deferred) {
    call();
  }
}

void MessageLock::WaitForPipeRelease() {
  MessageLockState& state = State();
  --state.nesting;
  ::SleepConditionVariableCS(&state.pipeReleased, &state.section, INFINITE);
  ++state.nesting;
}

void MessageLock::WakePipeWaiters() {
  MessageLockState& state = State();
  state.serial.store(CXGenericEvent::NextSerial(), std::memory_order_release);
  ::WakeAllConditionVariable(&state.pipeReleased);
}

void MessageLock::RegisterCursor(CXMessagePipe** cursor) {
  State().cursors.insert(cursor);
}

void MessageLock::UnregisterCursor(CXMessagePipe** cursor) {
  State().cursors.erase(cursor);
}

void MessageLock::MoveCursors(CXMessagePipe* pipe, CXMessagePipe* next) {
  for (CXMessagePipe** cursor : State().cursors) {
    if (*cursor == pipe) {
      *cursor = next;
    }
  }
}
