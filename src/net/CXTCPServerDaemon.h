// CXTCPServerDaemon.h - a listening TCP server: a thread that accepts connections and hands
// each to a handler from a caller's factory, and a task that deletes finished handlers.
//
// Ownership: the daemon owns the listening stream and every handler. Threads: the accept
// loop on the daemon's thread, Tick on the thread of the task host it is attached to,
// destruction on the owner's thread.
#pragma once

#include "net/CXStreamTCP.h"
#include "concurrency/CXTask.h"
#include "concurrency/CXThread.h"

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <set>

// One connection's work, made by the daemon's factory. The daemon deletes it: in Tick once
// it is marked reapable and finished, or at the daemon's destruction after asking it to stop.
class CXTCPServerHandler {
 public:
  CXTCPServerHandler() = default;
  virtual ~CXTCPServerHandler();
  CXTCPServerHandler(const CXTCPServerHandler&) = delete;
  CXTCPServerHandler& operator=(const CXTCPServerHandler&) = delete;

  // Any thread.
  virtual bool IsFinished() = 0;
  // Asks the work to end soon; IsFinished then turns true. Called on the daemon's owner's
  // thread during its destruction.
  virtual void RequestStop() = 0;

  // Set (by the handler, from any thread) when Tick may delete it once finished.
  std::atomic<bool> m_reapable{false};
};

class CXTCPServerDaemon : public CXThread, public CXTask {
 public:
  // Called on the daemon's thread with each new connection, which the handler takes over;
  // null: no handler (the stream is the factory's to dispose of).
  using HandlerFactory =
      std::function<std::unique_ptr<CXTCPServerHandler>(CXTCPServerDaemon* daemon,
                                                        std::unique_ptr<CXStreamTCP> connection)>;

  // `listening` is a stream in the listening state (CXStreamTCP::Listen). Not started.
  CXTCPServerDaemon(std::unique_ptr<CXStreamTCP> listening, HandlerFactory factory);
  // Detaches the task, stops accepting, asks every handler to stop and deletes them.
  // Blocks: until every handler reports finished.
  ~CXTCPServerDaemon() override;

  // The accept loop: until a stop is asked for, each connection goes to the factory; when
  // accepting fails, it tries again after 500 ms.
  void Proc() override;
  // The task: deletes the handlers marked reapable that are finished.
  void Run() override { Tick(); }
  void Tick();

  // Where the daemon listens.
  CXIPv4Address GetListeningAddress() const { return m_listening->GetLocalAddress(); }
  size_t GetHandlerCount();

 private:
  std::unique_ptr<CXStreamTCP> m_listening;
  std::set<CXTCPServerHandler*> m_handlers;  // Owned. Guarded by m_handlersLock.
  CRITICAL_SECTION m_handlersLock;
  HandlerFactory m_factory;
};
