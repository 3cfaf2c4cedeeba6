// CXTCPServerDaemon.cpp - the accept loop, the reaping task and the shut-down.
#include "net/CXTCPServerDaemon.h"

#include "concurrency/CXTaskHost.h"
#include "foundation/CXCriticalSection.h"

#include <utility>

namespace {

// After a failed Accept that was not caused by a stop, the loop waits this long before trying
// again, so an accept error that keeps happening does not spin the thread.
constexpr DWORD kRetryAcceptMilliseconds = 500;
constexpr DWORD kFinishedPollMilliseconds = 1;

}  // namespace

CXTCPServerHandler::~CXTCPServerHandler() = default;

CXTCPServerDaemon::CXTCPServerDaemon(std::unique_ptr<CXStreamTCP> listening, HandlerFactory factory)
    : CXThread("CXTCPServerDaemon"),
      CXTask("CXTCPServerDaemon"),
      m_listening(std::move(listening)),
      m_factory(std::move(factory)) {
  CXInitialiseCriticalSection(&m_handlersLock);
}

// The task is detached first, so Tick cannot delete handlers while this destructor walks them.
// Closing the listening stream makes a blocked Accept return null; Proc then sees the stop request
// and returns, so Stop can finish.
CXTCPServerDaemon::~CXTCPServerDaemon() {
  if (CXTaskHost* host = CXTask::GetHost()) {
    host->DetachTask(this);
  }
  RequestStop();
  m_listening->Close();  // Wakes the accept in progress.
  Stop();
  m_listening.reset();
  {
    CXScopedLock lock(&m_handlersLock);
    // All stop requests go out before any wait, so the handlers wind down together rather than one
    // after another.
    for (CXTCPServerHandler* handler : m_handlers) {
      handler->RequestStop();
    }
    for (CXTCPServerHandler* handler : m_handlers) {
      // Waits while holding the lock; the accept loop has already ended, so no new handler can be
      // inserted meanwhile.
      while (!handler->IsFinished()) {
        ::Sleep(kFinishedPollMilliseconds);
      }
    }
  }
  // One at a time, outside the lock: a handler's destructor may take its time.
  for (;;) {
    CXTCPServerHandler* handler = nullptr;
    {
      CXScopedLock lock(&m_handlersLock);
      if (m_handlers.empty()) {
        break;
      }
      handler = *m_handlers.begin();
      m_handlers.erase(m_handlers.begin());
    }
    delete handler;
  }
  ::DeleteCriticalSection(&m_handlersLock);
}

void CXTCPServerDaemon::Proc() {
  while (!IsStopRequested()) {
    std::unique_ptr<CXStreamTCP> connection = m_listening->Accept();
    if (connection == nullptr) {
      if (IsStopRequested()) {
        return;
      }
      ::Sleep(kRetryAcceptMilliseconds);
      continue;
    }
    // The factory runs outside the lock; a null result inserts nothing.
    std::unique_ptr<CXTCPServerHandler> handler = m_factory(this, std::move(connection));
    if (handler != nullptr) {
      CXScopedLock lock(&m_handlersLock);
      m_handlers.insert(handler.release());
    }
  }
}

void CXTCPServerDaemon::Tick() {
  CXScopedLock lock(&m_handlersLock);
  for (auto handler = m_handlers.begin(); handler != m_handlers.end();) {
    // A handler is deleted only when it is both marked reapable and finished; one that has
    // finished but is not marked stays in the set until the destructor.
    if ((*handler)->m_reapable.load() && (*handler)->IsFinished()) {
      delete *handler;
      handler = m_handlers.erase(handler);
    } else {
      ++handler;
    }
  }
}

// The count includes finished handlers that Tick has not yet deleted.
size_t CXTCPServerDaemon::GetHandlerCount() {
  CXScopedLock lock(&m_handlersLock);
  return m_handlers.size();
}
