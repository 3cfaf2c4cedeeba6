// CXStreamTCP.h - a TCP connection over Windows Sockets as a stream.
//
// Opens towards an IPv4 address with a connect time-out; reads and writes go straight to
// recv and send without a buffer of its own. Threads: one thread may read while another
// writes, and any thread may Close to unblock both; Open and Close are serialised.
#pragma once

#include "io/CXStream.h"
#include "net/CXIPv4Address.h"
#include "concurrency/CXReadWriteLock.h"
#include "foundation/CXMutex.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>

class CXStreamTCP : public CXStream {
 public:
  // Receive and send time-out that HTTP connections get, in ms.
  static constexpr int kSocketTimeoutMilliseconds = 45000;

  CXStreamTCP();
  // Closes the connection as Close does.
  ~CXStreamTCP() override;

  // Connects with a time-out in ms. Success shows as the Open flag with result OK; failure
  // as EndOfData (refused, unreachable, timed out) or WrongState (already open), with the
  // stream closed. Blocks: up to the time-out.
  void Open(const CXIPv4Address& remote, uint32_t timeoutMilliseconds);

  // Binds to local (port 0: any free port) and listens; the stream is then open and
  // Accept takes its connections. EndOfData when the system refuses, WrongState when a
  // socket exists already.
  [[nodiscard]] CXResult Listen(const CXIPv4Address& local, int backlog);

  // The next incoming connection of a listening stream, open; null when the stream is
  // closed (also by a Close from another thread meanwhile) or accept fails.
  // Blocks: until a connection comes or the stream is closed.
  std::unique_ptr<CXStreamTCP> Accept();

  void Close() override;
  // Sends what the system holds back (Nagle) by turning no-delay on and off.
  void Flush(const uint32_t& mode) override;
  // Sends all n bytes; a failed send gives the count sent with EndOfData. Counts of 2^31
  // or more are refused with OutOfResources.
  uint64_t BufferedWrite(const void* data, uint64_t n) override;
  // Waits for all n bytes, or with PartialReads for the first that arrive. A closed
  // connection gives the bytes so far with EndOfData; NotOpen without a socket.
  uint64_t BufferedRead(void* data, uint64_t n) override;
  // Only PartialReads can change.
  void SetFlags(const uint32_t& values, const uint32_t& mask) override;
  bool IsDataAvailable() override { return HasData(); }

  // Whether a read would find data now. A socket in the exceptional state is closed.
  bool HasData();

  // NotOpen without a socket; otherwise OK whatever the option call answers.
  [[nodiscard]] CXResult SetNoDelay(bool enabled);
  // Stored for the next Open and applied at once to an open socket: NotSupported where the
  // system lacks it, Failed for other refusals.
  [[nodiscard]] CXResult SetLoopbackFastPath(bool enabled);
  // kSocketTimeoutMilliseconds each; NotOpen without a socket, else OK.
  [[nodiscard]] CXResult SetSendTimeout();
  [[nodiscard]] CXResult SetReceiveTimeout();

  // The local address, an unspecified address given as 127.0.0.1.
  CXIPv4Address GetLocalAddress() const;
  CXIPv4Address GetRemoteAddress() const { return m_remoteAddress; }

 private:
  static constexpr uint64_t kNoSocket = ~uint64_t{0};

  // Whether a send or receive of n bytes may start on the socket; records why not.
  bool CanTransfer(uint64_t socket, uint64_t n);

  // The option call of SetNoDelay; the caller holds the I/O lock shared.
  void ApplyNoDelay(uint64_t socket, bool enabled);

  CXIPv4Address m_localAddress;
  CXIPv4Address m_remoteAddress;
  // Read by every operation; replaced only under m_socketLock.
  std::atomic<uint64_t> m_socket{kNoSocket};
  std::atomic<bool> m_loopbackFastPath{false};
  bool m_noDelay = false;          // Guarded by m_optionsLock.
  CXRecursiveMutex m_optionsLock;  // Taken inside a shared hold of m_ioLock.
  // Guards reading and replacing m_socket in Open and Close; never held with another lock.
  CRITICAL_SECTION m_socketLock;
  // Shared for every read, write, flush, option call, HasData and Accept; exclusive for the
  // connect phase of Open and the final closesocket. Lock order: m_ioLock, then
  // m_optionsLock.
  CXReadWriteLock m_ioLock;
  std::atomic<int64_t> m_acceptWaiters{0};  // Threads blocked in Accept on this stream.
};
