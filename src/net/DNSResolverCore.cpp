// DNSResolverCore.cpp - host-name resolution.
#include "net/DNSResolverCore.h"

#include "foundation/CXCriticalSection.h"
#include "foundation/CXStringFormat.h"
#include "foundation/CXUnicode.h"

#include <winsock2.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr DWORD kShutdownPollMilliseconds = 100;

// The dotted text of four address bytes in memory order.
CXString DottedText(const uint8_t bytes[4]) {
  CXString text;
  AssignFormattedBytes4(text, "%d.%d.%d.%d", bytes[0], bytes[1], bytes[2], bytes[3]);
  return text;
}

// True when name is already the canonical dotted text of an address: formatting the four
// numbers again gives the same bytes (no leading zeros, no missing part).
bool IsCanonicalDottedQuad(CXStringArgument name) {
  const std::string text(name.AsStringView());
  int parts[4] = {};
  if (std::sscanf(text.c_str(), "%d.%d.%d.%d", &parts[0], &parts[1], &parts[2], &parts[3]) != 4) {
    return false;
  }
  const uint32_t combined =
      (static_cast<uint32_t>(parts[0]) << 24) | ((static_cast<uint32_t>(parts[1]) & 0xff) << 16) |
      ((static_cast<uint32_t>(parts[2]) & 0xff) << 8) | (static_cast<uint32_t>(parts[3]) & 0xff);
  const uint8_t bytes[4] = {static_cast<uint8_t>(combined >> 24),
                            static_cast<uint8_t>(combined >> 16),
                            static_cast<uint8_t>(combined >> 8), static_cast<uint8_t>(combined)};
  return DottedText(bytes).EqualsArgument(name);
}

}  // namespace

// Serves its core's queue until it finds it empty, then ends.
class DNSResolverCore::ResolverThread : public CXThread {
 public:
  explicit ResolverThread(DNSResolverCore* core) : CXThread("DNSResolver"), m_core(core) {}
  ~ResolverThread() override { Stop(); }

  // Runs until the queue is empty; no stop is requested before that (the core deletes a
  // thread only once it has finished).
  void Proc() override {
    for (;;) {
      std::unique_ptr<DNSResolverRequest> request = m_core->TakeRequest(this);
      if (request == nullptr) {
        return;
      }
      CXString address;
      m_core->Resolve(request->GetName(), address);
      request->Deliver(address);
    }
  }

  bool m_finished = false;  // Guarded by the core's lock.

 private:
  DNSResolverCore* m_core;  // Outlives the thread: its destructor waits for the threads.
};

DNSResolverCore::DNSResolverCore() {
  CXInitialiseCriticalSection(&m_lock);
  WSADATA data;
  ::WSAStartup(MAKEWORD(2, 2), &data);  // Never balanced, as for the TCP streams.
}

DNSResolverCore::~DNSResolverCore() {
  while (GetRunningThreadCount() != 0) {
    ::Sleep(kShutdownPollMilliseconds);
  }
  std::vector<std::unique_ptr<ResolverThread>> threads;
  {
    CXScopedLock hold(&m_lock);
    threads.swap(m_threads);
    m_queue.clear();
  }
  threads.clear();  // Joins each thread, which has left its Proc already.
  ::DeleteCriticalSection(&m_lock);
}

void DNSResolverCore::Resolve(CXStringArgument name, CXString& address) {
  address.Clear();
  if (name.IsEmpty()) {
    return;
  }
  if (IsCanonicalDottedQuad(name)) {
    address.AssignArgument(name);
    return;
  }
  if (EqualsNoCase(name, "localhost")) {
    address = "127.0.0.1";
    return;
  }
  const std::string text(name.AsStringView());
  const hostent* entry = ::gethostbyname(text.c_str());
  if (entry == nullptr || entry->h_addrtype != AF_INET || entry->h_length != 4 ||
      entry->h_addr_list == nullptr || entry->h_addr_list[0] == nullptr) {
    return;
  }
  address = DottedText(reinterpret_cast<const uint8_t*>(entry->h_addr_list[0]));
}

void DNSResolverCore::Submit(std::unique_ptr<DNSResolverRequest> request) {
  // Finished threads are joined after the lock is left, when this vector goes.
  std::vector<std::unique_ptr<ResolverThread>> finished;
  CXScopedLock hold(&m_lock);
  m_queue.push_back(std::move(request));
  auto done = std::stable_partition(m_threads.begin(), m_threads.end(),
                                    [](const auto& thread) { return !thread->m_finished; });
  std::move(done, m_threads.end(), std::back_inserter(finished));
  m_threads.erase(done, m_threads.end());
  if (m_runningCount < kMaxThreads) {
    m_threads.push_back(std::make_unique<ResolverThread>(this));
    ++m_runningCount;
    // Started under the lock, so the destructor cannot miss the thread.
    m_threads.back()->Start();
  }
}

int32_t DNSResolverCore::GetRunningThreadCount() {
  CXScopedLock hold(&m_lock);
  return m_runningCount;
}

std::unique_ptr<DNSResolverRequest> DNSResolverCore::TakeRequest(ResolverThread* thread) {
  CXScopedLock hold(&m_lock);
  if (m_queue.empty()) {
    thread->m_finished = true;
    --m_runningCount;
    return nullptr;
  }
  std::unique_ptr<DNSResolverRequest> request = std::move(m_queue.front());
  m_queue.pop_front();
  return request;
}
