// DNSResolverCore.h - host names to dotted IPv4 texts, synchronously or on resolver threads.
//
// The HTTP client resolves synchronously on its own thread; only Submit starts the pool of
// "DNSResolver" threads. Threads: Resolve and Submit on any thread; one owner creates and
// destroys the core.
#pragma once

#include "concurrency/CXThread.h"
#include "foundation/CXString.h"
#include "foundation/CXStringArgument.h"

#include <windows.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

// One queued look-up. Deliver runs on a "DNSResolver" thread with the dotted address, or
// the empty text when the name did not resolve; the core deletes the request afterwards.
class DNSResolverRequest {
 public:
  explicit DNSResolverRequest(CXString name) : m_name(std::move(name)) {}
  virtual ~DNSResolverRequest() = default;
  DNSResolverRequest(const DNSResolverRequest&) = delete;
  DNSResolverRequest& operator=(const DNSResolverRequest&) = delete;

  virtual void Deliver(const CXString& address) = 0;
  const CXString& GetName() const { return m_name; }

 private:
  CXString m_name;
};

class DNSResolverCore {
 public:
  static constexpr int32_t kMaxThreads = 8;

  DNSResolverCore();
  // Blocks: until no thread of this core runs (tested every 100 ms).
  virtual ~DNSResolverCore();
  DNSResolverCore(const DNSResolverCore&) = delete;
  DNSResolverCore& operator=(const DNSResolverCore&) = delete;

  // The dotted address of name in address, or the empty text when it does not resolve (an
  // empty name included). A canonical dotted quad is its own answer and "localhost" (any
  // case) gives 127.0.0.1, both without asking the system. Blocks: for the system look-up.
  virtual void Resolve(CXStringArgument name, CXString& address);

  // Queues the request; a thread serves it unless kMaxThreads run already, in which case
  // the first to finish its look-up takes it. Requests start in arrival order.
  virtual void Submit(std::unique_ptr<DNSResolverRequest> request);

  // Threads now serving this core.
  int32_t GetRunningThreadCount();

 private:
  class ResolverThread;

  // The next queued request, or null after marking the thread finished.
  std::unique_ptr<DNSResolverRequest> TakeRequest(ResolverThread* thread);

  CRITICAL_SECTION m_lock;
  std::deque<std::unique_ptr<DNSResolverRequest>> m_queue;  // Guarded by m_lock.
  // Every thread made so far; finished ones are deleted by the next Submit or the
  // destructor. Guarded by m_lock.
  std::vector<std::unique_ptr<ResolverThread>> m_threads;
  int32_t m_runningCount = 0;  // Guarded by m_lock.
};
