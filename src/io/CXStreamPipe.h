// CXStreamPipe.h - one end of an in-process pipe: what one end writes, the other reads.
//
// Ownership: each end belongs to its creator; destroying an end closes the pipe. Threads: any
// thread writes or reads an end; the peer's data callback runs on the writing thread.
#pragma once

#include "io/CXStream.h"
#include "io/CXStreamFIFO.h"

#include <windows.h>

#include <cstdint>
#include <functional>

class CXStreamPipe : public CXStream {
 public:
  CXStreamPipe();
  // Closes the pipe, so that the peer no longer points here.
  ~CXStreamPipe() override;

  // Links two unconnected ends to each other.
  static void Connect(CXStreamPipe& first, CXStreamPipe& second);

  // Called (on the writing thread, with the writer's end locked) after the peer wrote into
  // this end. Set it before the peer writes.
  void SetDataCallback(std::function<void()> callback);

  // Into the peer's incoming bytes, then the peer's data callback. 0 without a peer
  // (unconnected or closed), recording nothing.
  uint64_t BufferedWrite(const void* data, uint64_t n) override;
  // From this end's incoming bytes; a short read records EndOfData.
  // Blocks: as CXStreamFIFO::BufferedRead.
  uint64_t BufferedRead(void* data, uint64_t n) override;
  uint64_t GetSize() override { return m_incoming.GetSize(); }
  // Honours PartialReads, for this end and its incoming bytes.
  void SetFlags(const uint32_t& values, const uint32_t& mask) override;
  // Closes both ends: each reader gets what was written, then EndOfData.
  void Close() override;

 private:
  CXStreamFIFO m_incoming;  // Written by the peer.
  CRITICAL_SECTION m_lock;  // Guards m_peer.
  CXStreamPipe* m_peer = nullptr;
  std::function<void()> m_dataCallback;
};
