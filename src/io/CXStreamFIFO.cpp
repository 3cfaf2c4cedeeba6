// CXStreamFIFO.cpp - the thread-safe byte queue stream.
#include "io/CXStreamFIFO.h"

#include "foundation/CXCriticalSection.h"

#include <algorithm>
#include <cstring>
#include <new>

// Both locks are initialised here, before any thread can write or read.
CXStreamFIFO::CXStreamFIFO()
    : CXStream(CXStreamFlags::Readable | CXStreamFlags::Writable | CXStreamFlags::SizeKnown |
               CXStreamFlags::SizeIsAvailable | CXStreamFlags::Open) {
  CXInitialiseCriticalSection(&m_writerLock);
  CXInitialiseCriticalSection(&m_readerLock);
}

CXStreamFIFO::~CXStreamFIFO() {
  DeleteEvents();  // Their tests read this stream.
  // Both queues are freed, so bytes written but never read are dropped.
  FreeQueue(m_readHead);
  FreeQueue(m_writeHead);
  ::DeleteCriticalSection(&m_readerLock);
  ::DeleteCriticalSection(&m_writerLock);
}

CXStreamFIFO::Node* CXStreamFIFO::MakeNode(const void* data, uint64_t n) {
  // One allocation holds the header followed by the n data bytes; NodeBytes points just past the
  // header. The header is trivial, so operator delete alone frees it.
  void* block = ::operator new(sizeof(Node) + n);
  Node* node = new (block) Node{nullptr, n};
  std::memcpy(NodeBytes(node), data, n);
  return node;
}

void CXStreamFIFO::FreeQueue(Node* head) {
  while (head != nullptr) {
    Node* next = head->next;
    ::operator delete(head);
    head = next;
  }
}

void CXStreamFIFO::SetDataEvent() {
  // The mirror flag keeps repeated writes from calling the system each time; only the first write
  // after a reset signals.
  if (!m_dataEventSet) {
    m_dataEventSet = true;
    m_dataEvent.Set();
  }
}

void CXStreamFIFO::ResetDataEvent() {
  if (m_dataEventSet) {
    m_dataEventSet = false;
    m_dataEvent.Reset();
  }
}

uint64_t CXStreamFIFO::BufferedWrite(const void* data, uint64_t n) {
  if (n == 0) {
    return 0;
  }
  Node* node = MakeNode(data, n);  // Outside the lock: writers hold it only to link.
  CXScopedLock lock(&m_writerLock);
  LinkNode(node);
  SetDataEvent();
  return n;
}

void CXStreamFIFO::AppendNode(const void* data, uint64_t n) {
  if (n == 0) {
    return;
  }
  LinkNode(MakeNode(data, n));
}

void CXStreamFIFO::LinkNode(Node* node) {
  if (m_writeTail != nullptr) {
    m_writeTail->next = node;
  } else {
    m_writeHead = node;
  }
  m_writeTail = node;
  // m_available is atomic, so GetSize reads it without taking either lock.
  m_available.fetch_add(node->count, std::memory_order_acq_rel);
}

void CXStreamFIFO::TakeWriteQueue() {
  CXScopedLock lock(&m_writerLock);
  // The read queue pointers are overwritten, so this is called only while the read queue is empty;
  // ReadAvailable checks m_readHead first.
  const bool taken = m_writeHead != nullptr;
  if (taken) {
    m_readHead = m_writeHead;
    m_readTail = m_writeTail;
    m_headOffset = 0;
    m_writeHead = m_writeTail = nullptr;
  }
  // Cleared only when nothing was taken and the FIFO is open, under the writer lock: a concurrent
  // write is either taken now or sets the event afterwards, so a waiting reader cannot miss it.
  if (taken || !m_open) {
    SetDataEvent();
  } else {
    ResetDataEvent();
  }
}

void CXStreamFIFO::ReadAvailable(void*& data, uint64_t limit, uint64_t& count) {
  uint64_t copied = 0;
  while (count < limit) {
    if (m_readHead == nullptr) {
      TakeWriteQueue();
      if (m_readHead == nullptr) {
        break;
      }
    }
    const uint64_t left = m_readHead->count - m_headOffset;
    const uint64_t piece = std::min(left, limit - count);
    std::memcpy(data, NodeBytes(m_readHead) + m_headOffset, piece);
    data = static_cast<uint8_t*>(data) + piece;
    count += piece;
    copied += piece;
    m_headOffset += static_cast<uint32_t>(piece);
    // A fully read node is freed at once; a partly read one stays at the head. Example: nodes of 5
    // and 10 bytes with limit 8 copy all 5, then 3 of the second, leaving m_headOffset at 3.
    if (m_headOffset == m_readHead->count) {
      Node* used = m_readHead;
      m_readHead = used->next;
      if (m_readHead == nullptr) {
        m_readTail = nullptr;
      }
      m_headOffset = 0;
      ::operator delete(used);
    }
  }
  // Subtracted once, for all bytes copied in this call.
  m_available.fetch_sub(copied, std::memory_order_acq_rel);
}

uint64_t CXStreamFIFO::BufferedRead(void* data, uint64_t n) {
  if (n == 0) {
    return 0;
  }
  CXScopedLock readerLock(&m_readerLock);  // A waiting reader keeps it: one reader at a time.
  void* cursor = data;
  uint64_t count = 0;
  for (;;) {
    // count accumulates across waits, so bytes got before a wait are kept and the next call fills
    // only the rest.
    ReadAvailable(cursor, n, count);
    if (count == n) {
      return count;
    }
    bool closed = false;
    {
      // Bytes written just before a close are still delivered: the end counts only once the
      // write queue is empty too.
      CXScopedLock writerLock(&m_writerLock);
      if (m_writeHead != nullptr) {
        // Data arrived after ReadAvailable's last take; loop to read it rather than wait.
        continue;
      }
      closed = !m_open;
    }
    if (closed) {
      SetEndOfData();
      return count;
    }
    if (HasFlags(CXStreamFlags::PartialReads)) {
      return count;
    }
    // Any write or Close sets the event, and TakeWriteQueue clears it only when it finds nothing
    // while open, so this wait returns once either happens.
    m_dataEvent.Wait();
  }
}

void CXStreamFIFO::SetFlags(const uint32_t& values, const uint32_t& mask) {
  ApplyPartialReadsFlag(values, mask);
}

void CXStreamFIFO::Close() {
  // Under the writer lock, so a reader checking m_open under the same lock sees the close together
  // with every write queued before it.
  CXScopedLock lock(&m_writerLock);
  RemoveFlags(CXStreamFlags::Open);
  m_open = false;
  SetDataEvent();
}
