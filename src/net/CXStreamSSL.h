// CXStreamSSL.h - a TLS client connection over another stream, through two memory buffers.
//
// Network bytes go through the inner stream's ordinary reads and writes. Ownership: borrows
// the context and the inner stream (the pool owns both). Threads: any number; calls into the
// library are serialised, and one thread may wait for input while another sends.
#pragma once

#include "io/CXStream.h"
#include "concurrency/CXReadWriteLock.h"
#include "foundation/CXMutex.h"
#include "foundation/CXString.h"
#include "foundation/CXStringArgument.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <vector>

class CXSSLContext;
struct ssl_st;
struct bio_st;

class CXStreamSSL : public CXStream {
 public:
  static constexpr uint64_t kWritePieceSize = 0x4000;  // Output bytes per inner write.
  // Input asked of the inner stream at once, in partial mode: it gives what has arrived.
  // Large, because each socket read costs far more than the bytes it moves.
  static constexpr uint64_t kReadPieceSize = 0x100000;
  static constexpr uint64_t kFlushThreshold = 0x10000;  // Unflushed output sent at once.

  CXStreamSSL();
  // Detaches (no close-notify); the inner stream stays open.
  ~CXStreamSSL() override;

  // The name the server's certificate must carry; empty skips the name check and the
  // verification result check. Set before Open.
  void SetExpectedHost(CXStringArgument host) { m_expectedHost.AssignArgument(host); }
  // The host name sent in the client hello (server name indication); not sent when empty
  // or a dotted IPv4 address. Set before Open.
  void SetServerName(CXStringArgument host) { m_serverName.AssignArgument(host); }

  // Puts the inner stream into partial-read mode, shakes hands and checks the peer. False
  // with AccessDenied and the stream (and the inner stream) closed when the handshake or
  // the check fails; false with InvalidArgument without an inner stream.
  // Blocks: for the handshake's round trips.
  bool Open(CXSSLContext* context, CXStream* inner);
  // The handshake loop alone; true once it completed.
  bool Handshake();
  // Ends the TLS state without closing the inner stream, whose partial-read mode is
  // cleared again.
  void Detach();

  // Sends pending output, closes the inner stream, then detaches.
  void Close() override;
  void Flush(const uint32_t& mode) override;
  uint64_t BufferedWrite(const void* data, uint64_t n) override;
  // Waits for n bytes, or with PartialReads for the first that arrive. A closed TLS
  // connection gives EndOfData; an inner failure is copied.
  uint64_t BufferedRead(void* data, uint64_t n) override;
  // Only PartialReads can change.
  void SetFlags(const uint32_t& values, const uint32_t& mask) override;

 private:
  // Moves pending output to the inner stream, then, when allowRead and the library asked
  // for input, one piece of input from it. True when input arrived. The caller holds
  // m_operationLock exactly once; it is given up around the inner calls.
  bool Pump(bool allowRead);
  bool VerifyPeer();
  // The body of Detach; the caller holds m_lifetimeLock exclusively and m_operationLock.
  void DetachHeld();
  // The library's failure: logged, EndOfData with the EndOfData flag.
  void FailConnection();

  CXSSLContext* m_context = nullptr;  // Borrowed; kept alive by the connection's owner.
  CXStream* m_inner = nullptr;        // Borrowed; the connection pool owns it.
  ssl_st* m_ssl = nullptr;            // Owns both buffers once attached.
  bio_st* m_readBuffer = nullptr;     // Network input for the library.
  bio_st* m_writeBuffer = nullptr;    // The library's network output.
  // Written under m_operationLock; Pump also tests it holding only the read-side lock.
  std::atomic<bool> m_wantRead{false};
  CXString m_expectedHost;
  CXString m_serverName;
  uint64_t m_unflushed = 0;  // Output bytes since the write buffer was last emptied.
  // Shared for every operation, exclusive for Open and Detach. Lock order: m_lifetimeLock,
  // m_operationLock, then (with m_operationLock given up) one side lock, then
  // m_operationLock again.
  CXReadWriteLock m_lifetimeLock;
  CXRecursiveMutex m_operationLock;  // Every call into the library.
  CRITICAL_SECTION m_writeSideLock;  // One writer to the inner stream at a time.
  CRITICAL_SECTION m_readSideLock;   // One reader from the inner stream at a time.
  std::vector<uint8_t> m_readPiece;  // Guarded by m_readSideLock; made on the first read.
};
