// CXStreamPipe.cpp - the ends of an in-process pipe.
#include "io/CXStreamPipe.h"

#include "foundation/CXCriticalSection.h"

#include <functional>
#include <utility>

namespace {

// Both ends' locks, always in address order, so that two closing ends cannot wait for each
// other.
class PairLock {
 public:
  PairLock(CRITICAL_SECTION* first, CRITICAL_SECTION* second) {
    if (second != nullptr && std::less<CRITICAL_SECTION*>()(second, first)) {
      std::swap(first, second);
    }
    m_first = first;
    m_second = second != first ? second : nullptr;
    ::EnterCriticalSection(m_first);
    if (m_second != nullptr) {
      ::EnterCriticalSection(m_second);
    }
  }
  ~PairLock() {
    if (m_second != nullptr) {
      ::LeaveCriticalSection(m_second);
    }
    ::LeaveCriticalSection(m_first);
  }
  PairLock(const PairLock&) = delete;
  PairLock& operator=(const PairLock&) = delete;

 private:
  CRITICAL_SECTION* m_first;
  CRITICAL_SECTION* m_second;
};

// Serialises linking and unlinking of all pipes, so that a closing end never locks a peer
// that is being destroyed. Lock order: this, then the ends' locks. Never freed: ends may
// close during static destruction.
CRITICAL_SECTION* LinkLock() {
  static CRITICAL_SECTION* const section = [] {
    auto* made = new CRITICAL_SECTION;
    CXInitialiseCriticalSection(made);
    return made;
  }();
  return section;
}

}  // namespace

CXStreamPipe::CXStreamPipe()
    : CXStream(CXStreamFlags::Readable | CXStreamFlags::Writable | CXStreamFlags::SizeKnown |
               CXStreamFlags::SizeIsAvailable | CXStreamFlags::Open) {
  CXInitialiseCriticalSection(&m_lock);
}

CXStreamPipe::~CXStreamPipe() {
  Close();
  DeleteEvents();  // Their tests read the incoming bytes.
  ::DeleteCriticalSection(&m_lock);
}

void CXStreamPipe::Connect(CXStreamPipe& first, CXStreamPipe& second) {
  CXScopedLock linkLock(LinkLock());
  PairLock lock(&first.m_lock, &second.m_lock);
  first.m_peer = &second;
  second.m_peer = &first;
}

void CXStreamPipe::SetDataCallback(std::function<void()> callback) {
  CXScopedLock lock(&m_lock);
  m_dataCallback = std::move(callback);
}

uint64_t CXStreamPipe::BufferedWrite(const void* data, uint64_t n) {
  CXScopedLock lock(&m_lock);
  if (m_peer == nullptr || n == 0) {
    return 0;
  }
  const uint64_t count = m_peer->m_incoming.Write(data, n);
  if (m_peer->m_dataCallback) {
    m_peer->m_dataCallback();
  }
  return count;
}

uint64_t CXStreamPipe::BufferedRead(void* data, uint64_t n) {
  const uint64_t count = m_incoming.Read(data, n);
  if (count < n) {
    SetEndOfData();
  }
  return count;
}

void CXStreamPipe::SetFlags(const uint32_t& values, const uint32_t& mask) {
  if (ApplyPartialReadsFlag(values, mask)) {
    m_incoming.SetFlags(values, mask);
  }
}

void CXStreamPipe::Close() {
  CXScopedLock linkLock(LinkLock());  // The peer cannot unlink (or die) meanwhile.
  CXStreamPipe* peer = m_peer;
  // The peer's lock too: it may be writing to this end right now.
  PairLock lock(&m_lock, peer != nullptr ? &peer->m_lock : nullptr);
  if (peer != nullptr) {
    peer->m_peer = nullptr;
    peer->m_incoming.Close();
  }
  m_peer = nullptr;
  m_incoming.Close();
  RemoveFlags(CXStreamFlags::Open);
}
