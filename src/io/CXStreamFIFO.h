// CXStreamFIFO.h - a thread-safe first-in first-out byte stream: writers never wait, a reader
// waits until data arrives or the FIFO is closed.
//
// Threads: any number of writers and readers. Writers take only the writer lock; readers are
// served one at a time under the reader lock. Lock order: the reader lock, then the writer lock.
#pragma once

#include "io/CXStream.h"
#include "foundation/CXEvent.h"

#include <windows.h>

#include <atomic>
#include <cstdint>

class CXStreamFIFO : public CXStream {
 public:
  CXStreamFIFO();
  ~CXStreamFIFO() override;

  // Queues a copy of the bytes and wakes a waiting reader. Never fails, never waits.
  uint64_t BufferedWrite(const void* data, uint64_t n) override;
  // Up to n bytes, oldest first. A closed FIFO gives what is left, then EndOfData; with
  // PartialReads, what is there now; otherwise it waits for all n.
  // Blocks: until n bytes have arrived or the FIFO is closed (without PartialReads).
  uint64_t BufferedRead(void* data, uint64_t n) override;
  // The bytes that can be read now.
  uint64_t GetSize() override { return m_available.load(std::memory_order_acquire); }
  // Honours PartialReads only.
  void SetFlags(const uint32_t& values, const uint32_t& mask) override;
  // No more data will come: readers get what is left, then EndOfData.
  void Close() override;

  // Moves the write queue over to the (empty) read queue. The data event is set when
  // something was taken or the FIFO is closed, cleared otherwise.
  void TakeWriteQueue();
  // Appends a copy of the bytes without locking or waking a reader: for the FIFO's only
  // user while nobody else can reach it. n = 0 appends nothing.
  void AppendNode(const void* data, uint64_t n);
  // Copies what is queued now into `data` (advanced), up to `limit` bytes in `count`
  // (raised). Takes no reader lock and never waits: for a reader that serialises itself.
  void ReadAvailable(void*& data, uint64_t limit, uint64_t& count);

 private:
  // One write's bytes follow the header in the same block.
  struct Node {
    Node* next;
    uint64_t count;
  };
  static Node* MakeNode(const void* data, uint64_t n);
  // Appends the node to the write queue and counts its bytes. Writer lock held, or no
  // other user.
  void LinkNode(Node* node);
  static void FreeQueue(Node* head);
  static uint8_t* NodeBytes(Node* node) { return reinterpret_cast<uint8_t*>(node + 1); }
  // The data event's changes. Writer lock held.
  void SetDataEvent();
  void ResetDataEvent();

  CRITICAL_SECTION m_writerLock;
  Node* m_writeHead = nullptr;  // Guarded by m_writerLock, as are the two below.
  Node* m_writeTail = nullptr;
  bool m_open = true;
  CXEvent m_dataEvent;  // Set when data may be there or the FIFO was closed.
  // Mirrors m_dataEvent, so that only real changes reach the system. Guarded by m_writerLock.
  bool m_dataEventSet = false;
  CRITICAL_SECTION m_readerLock;
  Node* m_readHead = nullptr;  // Guarded by m_readerLock, as are the two below.
  Node* m_readTail = nullptr;
  uint32_t m_headOffset = 0;             // Bytes of m_readHead already read.
  std::atomic<uint64_t> m_available{0};  // Written and not yet read.
};
