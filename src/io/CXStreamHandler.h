// CXStreamHandler.h - a thread that watches streams and calls back when one has data or has
// been closed, on a task host of the caller's choice or on the worker pool.
//
// Ownership: the creator; destruction stops the thread, waits for calls in flight and wakes
// every remover. Threads: any thread adds and removes; at most one call per registration is
// in flight, and callbacks run without the handler's lock.
#pragma once

#include "concurrency/CXThread.h"
#include "foundation/CXCondition.h"
#include "foundation/CXEvent.h"
#include "foundation/CXGenericEventRef.h"
#include "foundation/CXMutex.h"

#include <cstdint>
#include <functional>
#include <vector>

class CXStream;
class CXTaskHost;

class CXStreamHandler : public CXThread {
 public:
  enum class Kind : int32_t {
    HasData = 0,  // Called while the stream has data to read.
    Closed = 1,   // Called once the stream has no data left and is no longer open.
  };
  using Callback = std::function<void(CXStream* stream)>;

  CXStreamHandler();
  // Blocks: stops the thread and waits for every call in flight.
  ~CXStreamHandler() override;

  void Proc() override;

  // Watches `stream` (kept alive by the caller until its registrations are removed) and calls
  // `callback` with it on `host`'s thread, or on the pool when `host` is null (none is called
  // once the pool's shut-down has begun). Make the registration on the stream's own thread:
  // its data-available event is made here.
  void AddRegistration(CXStream* stream, Kind kind, CXTaskHost* host, Callback callback);
  // Drops every registration of the stream. With `wait`, returns only once no call for it
  // runs any more; a callback removing its own stream's registrations never waits.
  // Blocks: with `wait`, while a call for the stream is in flight.
  void RemoveRegistrations(CXStream* stream, bool wait);

  // The stream whose callback runs on the calling thread, or null.
  static CXStream* GetHandledStream();

 private:
  static constexpr uint32_t kFreedMarker = 0xDEADBEEF;

  struct RemovalRequest;

  struct Registration {
    CXTaskHost* host = nullptr;  // Null: the worker pool.
    Kind kind = Kind::HasData;
    CXStream* stream = nullptr;
    CXGenericEventRef dataAvailable;  // The stream's event type 1; empty counts as data.
    Callback callback;
    bool dispatched = false;  // A call is queued or running.
    bool removeAfterDispatch = false;
    std::vector<RemovalRequest*> waiters;
    uint32_t marker = 0;
  };

  struct RemovalRequest {
    RemovalRequest* next = nullptr;
    CXStream* stream = nullptr;
    CXCondition condition;  // Its lock guards `signalled`.
    bool signalled = false;
    int32_t waitCount = 0;  // Registrations whose calls it still waits for.
    bool deleteWhenDone = false;
    bool doNotWait = false;
    bool skip = false;
    uint32_t marker = 0;
  };

  // Under m_lock: dispatches the registrations that are due.
  void DispatchDue();
  // Under m_lock: queues the call of one registration.
  void Dispatch(Registration* registration);
  // The end of a call, on the thread that ran it.
  void CallFinished(Registration* registration);
  // Under m_lock: handles the first pending removal request.
  void ProcessRemovalRequest();
  // Under m_lock: one registration's call has ended; wakes its waiters that wait for no more.
  static void ReleaseWaiters(Registration* registration);
  static void Signal(RemovalRequest* request);
  static void FreeRegistration(Registration* registration);
  static void FreeRequest(RemovalRequest* request);

  CXEvent m_wake;
  CXRecursiveMutex m_lock;
  std::vector<Registration*> m_registrations;  // Guarded by m_lock.
  RemovalRequest* m_removals = nullptr;        // Guarded by m_lock; oldest first.
  bool m_stop = false;                         // Guarded by m_lock.
};
