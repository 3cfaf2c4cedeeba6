// CXStreamHandler.cpp - the stream-watching thread and its registrations.
#include "io/CXStreamHandler.h"

#include "io/CXStream.h"
#include "concurrency/CXGenericEventRefWait.h"
#include "concurrency/CXTask.h"
#include "concurrency/CXTaskHost.h"
#include "concurrency/CXWorkerHost.h"
#include "foundation/CXDeadline.h"

#include <windows.h>

#include <utility>

namespace {

constexpr int64_t kWakeIntervalMilliseconds = 100;
constexpr DWORD kTaskHostCallPollMilliseconds = 100;
constexpr int64_t kDataAvailableEvent = 1;

// The stream whose callback runs on this thread. A plain pointer: nothing to destroy.
thread_local CXStream* t_handledStream = nullptr;

// Runs one call on its host's next loop turn, then deletes itself.
class OneShotTask : public CXTask {
 public:
  explicit OneShotTask(std::function<void()> call)
      : CXTask("CXStreamHandler::call"), m_call(std::move(call)) {}

  void Run() override {
    if (CXTaskHost* host = GetHost()) {
      host->DetachTask(this);
    }
    std::function<void()> call = std::move(m_call);
    delete this;  // The host touches a task no more once its Run has returned.
    call();
  }

 private:
  std::function<void()> m_call;
};

}  // namespace

CXStreamHandler::CXStreamHandler() : CXThread("CXStreamHandler") {}

CXStreamHandler::~CXStreamHandler() {
  {
    CXRecursiveMutexLocker lock(&m_lock);
    m_stop = true;
  }
  m_wake.Set();
  Stop();
  // The pool cannot take queued calls back: let them run out, since they use this handler.
  if (CXWorkerHost::IsAvailable()) {
    CXWorkerHost::GetGlobal()->WaitForGroup(this);
  }
  CXTaskHost* ownHost = CXTaskHost::GetCurrent();
  for (;;) {
    bool callOnTaskHost = false;
    bool callOnOwnHost = false;
    {
      CXRecursiveMutexLocker lock(&m_lock);
      for (Registration*& registration : m_registrations) {
        if (registration == nullptr) {
          continue;
        }
        if (registration->dispatched && registration->host != nullptr) {
          callOnTaskHost = true;
          callOnOwnHost = callOnOwnHost || registration->host == ownHost;
          continue;
        }
        ReleaseWaiters(registration);
        FreeRegistration(registration);
        registration = nullptr;
      }
      if (!callOnTaskHost) {
        m_registrations.clear();
        while (m_removals != nullptr) {
          ProcessRemovalRequest();  // Finds nothing left: wakes its requester.
        }
        return;
      }
    }
    if (callOnOwnHost) {
      // The call waits for this very thread's loop: run it here, or it never comes.
      ownHost->RunTasks();
    } else {
      ::Sleep(kTaskHostCallPollMilliseconds);
    }
  }
}

CXStream* CXStreamHandler::GetHandledStream() {
  return t_handledStream;
}

void CXStreamHandler::Proc() {
  m_wake.Set();  // The first pass looks at once.
  for (;;) {
    static_cast<void>(m_wake.WaitUntil(CXDeadlineAfterMilliseconds(kWakeIntervalMilliseconds)));
    CXRecursiveMutexLocker lock(&m_lock);
    if (m_stop || IsStopRequested()) {
      return;
    }
    m_wake.Reset();
    // Removals first: a stream whose removal was asked for gets no further call.
    while (m_removals != nullptr) {
      ProcessRemovalRequest();
    }
    DispatchDue();
  }
}

void CXStreamHandler::AddRegistration(CXStream* stream,
                                      Kind kind,
                                      CXTaskHost* host,
                                      Callback callback) {
  auto* registration = new Registration;
  registration->host = host;
  registration->kind = kind;
  registration->stream = stream;
  registration->dataAvailable = stream->GetEvent(kDataAvailableEvent);
  registration->callback = std::move(callback);
  if (host == nullptr) {
    // Made here on first use: once shut-down has begun the handler thread queues into no
    // pool, so it must never be the one to make it.
    static_cast<void>(CXWorkerHost::GetGlobal());
  }
  {
    CXRecursiveMutexLocker lock(&m_lock);
    m_registrations.push_back(registration);
  }
  m_wake.Set();
}

void CXStreamHandler::RemoveRegistrations(CXStream* stream, bool wait) {
  // A callback waiting for its own call to end would wait for ever.
  const bool waitForCalls = wait && GetHandledStream() != stream;
  auto* request = new RemovalRequest;
  request->stream = stream;
  request->doNotWait = !waitForCalls;
  request->deleteWhenDone = !waitForCalls;
  {
    CXRecursiveMutexLocker lock(&m_lock);
    RemovalRequest** tail = &m_removals;
    while (*tail != nullptr) {
      tail = &(*tail)->next;
    }
    *tail = request;
    if (!IsRunning()) {
      // Nobody else would handle it.
      while (m_removals != nullptr) {
        ProcessRemovalRequest();
      }
    }
  }
  m_wake.Set();
  if (!waitForCalls) {
    return;
  }
  request->condition.Lock();
  while (!request->signalled) {
    request->condition.Wait();
  }
  request->condition.Unlock();
  FreeRequest(request);
}

void CXStreamHandler::DispatchDue() {
  size_t index = 0;
  while (index < m_registrations.size()) {
    Registration* registration = m_registrations[index];
    if (registration->dispatched) {
      ++index;
      continue;
    }
    if (registration->removeAfterDispatch) {
      ReleaseWaiters(registration);
      FreeRegistration(registration);
      m_registrations[index] = m_registrations.back();  // Look at the same index again.
      m_registrations.pop_back();
      continue;
    }
    const bool hasData = IsEventRefSet(registration->dataAvailable);
    const bool due =
        registration->kind == Kind::HasData ? hasData : !hasData && !registration->stream->IsOpen();
    if (due) {
      Dispatch(registration);
    }
    ++index;
  }
}

void CXStreamHandler::Dispatch(Registration* registration) {
  registration->dispatched = true;
  // The registration is not freed while dispatched; the handler waits for its calls.
  auto call = [this, registration] {
    t_handledStream = registration->stream;
    registration->callback(registration->stream);
    t_handledStream = nullptr;
    CallFinished(registration);
  };
  if (registration->host != nullptr) {
    registration->host->AttachTask(new OneShotTask(std::move(call)));
    return;
  }
  // Once shut-down has begun no worker starts, and a call queued then might never run; a
  // removal waiting for it would wait until the handler goes. Such a call, like one the pool
  // refuses, is not made: the registration stays due and is tried again on a later pass.
  if (!CXWorkerHost::IsAvailable() || !CXWorkerHost::GetGlobal()->QueueAny(this, std::move(call))) {
    registration->dispatched = false;
  }
}

void CXStreamHandler::CallFinished(Registration* registration) {
  {
    CXRecursiveMutexLocker lock(&m_lock);
    registration->dispatched = false;
  }
  m_wake.Set();
}

void CXStreamHandler::ProcessRemovalRequest() {
  RemovalRequest* request = m_removals;
  m_removals = request->next;
  request->next = nullptr;
  if (!request->skip) {
    size_t index = 0;
    while (index < m_registrations.size()) {
      Registration* registration = m_registrations[index];
      if (registration == nullptr || registration->stream != request->stream) {
        ++index;
        continue;
      }
      if (!registration->dispatched) {
        FreeRegistration(registration);
        m_registrations[index] = m_registrations.back();
        m_registrations.pop_back();
        continue;
      }
      registration->removeAfterDispatch = true;
      if (!request->doNotWait) {
        registration->waiters.push_back(request);
        ++request->waitCount;
      }
      ++index;
    }
  }
  if (request->deleteWhenDone) {
    FreeRequest(request);
    return;
  }
  if (request->waitCount == 0) {
    Signal(request);
  }
}

void CXStreamHandler::ReleaseWaiters(Registration* registration) {
  for (RemovalRequest* request : registration->waiters) {
    if (--request->waitCount == 0) {
      Signal(request);
    }
  }
  registration->waiters.clear();
}

void CXStreamHandler::Signal(RemovalRequest* request) {
  // The requester frees the request once it sees the flag: nothing touches it after Unlock.
  request->condition.Lock();
  request->signalled = true;
  request->condition.Broadcast();  // A new serial, and every waiter.
  request->condition.Unlock();
}

void CXStreamHandler::FreeRegistration(Registration* registration) {
  registration->marker = kFreedMarker;
  delete registration;
}

void CXStreamHandler::FreeRequest(RemovalRequest* request) {
  request->marker = kFreedMarker;
  delete request;
}
