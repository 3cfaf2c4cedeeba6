// CXStreamSSL.cpp - TLS client streams over memory buffers.
#include "net/CXStreamSSL.h"

#include "net/CXCertificateName.h"
#include "net/CXIPv4Address.h"
#include "net/CXReadWriteLockHolder.h"
#include "net/CXSSLContext.h"
#include "foundation/CXCriticalSection.h"
#include "foundation/CXLog.h"
#include "foundation/CXStringFormat.h"

#include <openssl/bio.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <climits>
#include <string>

namespace {

// Hold modes passed to CXReadWriteLockHolder for m_lifetimeLock.
constexpr int32_t kShared = CXReadWriteLock::kShared;
constexpr int32_t kExclusive = CXReadWriteLock::kWrite;
// The two verification codes that get their own log line in VerifyPeer; any other failing code is
// logged with its number.
constexpr long kVerifySelfSignedLeaf = X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT;   // 18
constexpr long kVerifySelfSignedInChain = X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN;  // 19

// SSL_read and SSL_write take an int length, so larger requests go in pieces: n = 5 GiB gives
// INT_MAX now, and the calling loop asks again for the rest.
int ClampToInt(uint64_t n) {
  return static_cast<int>(std::min<uint64_t>(n, INT_MAX));
}

}  // namespace

// The side locks must exist before the first Pump; the destructor deletes them only after Detach
// has finished using them.
CXStreamSSL::CXStreamSSL()
    : CXStream(CXStreamFlags::Readable | CXStreamFlags::Writable | CXStreamFlags::SizeIsAvailable) {
  CXInitialiseCriticalSection(&m_writeSideLock);
  CXInitialiseCriticalSection(&m_readSideLock);
}

CXStreamSSL::~CXStreamSSL() {
  // Takes both locks, so it waits for running operations; pending output still goes to an open
  // inner stream, which stays open.
  Detach();
  ::DeleteCriticalSection(&m_writeSideLock);
  ::DeleteCriticalSection(&m_readSideLock);
}

void CXStreamSSL::FailConnection() {
  LogOpenSSLError();
  SetEndOfData();
}

bool CXStreamSSL::Pump(bool allowRead) {
  // Output leaves in pieces of at most kWritePieceSize: 40 KiB pending goes out as writes of 16,
  // 16 and 8 KiB.
  uint8_t scratch[kWritePieceSize];
  while (BIO_ctrl_pending(m_writeBuffer) > 0) {
    const int count = BIO_read(m_writeBuffer, scratch, static_cast<int>(sizeof(scratch)));
    if (count <= 0) {
      break;
    }
    // The side lock is taken before the operation lock goes, so pieces leave in the order
    // they were taken from the buffer.
    ::EnterCriticalSection(&m_writeSideLock);
    // Other threads may call the library while this one blocks in the inner write; Unlock drops
    // one level of the recursive mutex.
    m_operationLock.Unlock();
    const uint64_t written = m_inner->Write(scratch, static_cast<uint64_t>(count));
    ::LeaveCriticalSection(&m_writeSideLock);
    // Retaken before the next BIO_ctrl_pending, which touches the library's buffer.
    m_operationLock.Lock();
    // A short write stops pumping; the inner failure is copied, or EndOfData when the inner stream
    // still reports OK.
    if (written < static_cast<uint64_t>(count)) {
      const CXResult innerResult = m_inner->GetResult();
      SetResult(innerResult != CXResult::OK ? innerResult : CXResult::EndOfData);
      return false;
    }
  }
  // The write buffer was drained, so BufferedWrite's threshold count starts over.
  m_unflushed = 0;
  if (!m_wantRead || !allowRead) {
    return false;
  }
  // The operation lock goes before the read-side lock is taken, keeping the lock order of the
  // header.
  m_operationLock.Unlock();
  ::EnterCriticalSection(&m_readSideLock);
  uint64_t count = 0;
  if (m_wantRead) {  // Another reader may have fed the library meanwhile.
    if (m_readPiece.empty()) {
      // Made once at kReadPieceSize and reused; the inner stream is in partial mode, so the read
      // returns what has arrived instead of waiting for a full MiB.
      m_readPiece.resize(kReadPieceSize);
    }
    count = m_inner->Read(m_readPiece.data(), m_readPiece.size());
  }
  // Retaken while still holding the read-side lock, so the bytes enter the library before another
  // reader can test m_wantRead.
  m_operationLock.Lock();
  // Cleared even when another reader did the feeding; the library sets the need again through
  // WANT_READ if it still lacks input.
  m_wantRead = false;
  if (count > 0) {
    // count is at most kReadPieceSize, so the int cast keeps it whole.
    BIO_write(m_readBuffer, m_readPiece.data(), static_cast<int>(count));
  }
  ::LeaveCriticalSection(&m_readSideLock);
  if (count > 0) {
    return true;
  }
  // No bytes: an inner failure is recorded; with OK nothing is set and the caller's loop calls the
  // library again.
  const CXResult innerResult = m_inner->GetResult();
  if (innerResult != CXResult::OK) {
    SetResult(innerResult);
  }
  return false;
}

bool CXStreamSSL::Open(CXSSLContext* context, CXStream* inner) {
  // Exclusive, so Open waits until every running operation has left.
  CXReadWriteLockHolder lifetime(m_lifetimeLock, kExclusive);
  CXRecursiveMutexLocker operation(&m_operationLock);
  if (m_inner != nullptr) {
    // Reopening drops the old TLS state without closing the old inner stream.
    DetachHeld();
  }
  if (inner == nullptr || context == nullptr || context->Get() == nullptr) {
    SetResult(CXResult::InvalidArgument);
    return false;
  }
  ClearResult();
  m_context = context;
  m_inner = inner;
  m_ssl = SSL_new(context->Get());
  m_readBuffer = BIO_new(BIO_s_mem());
  m_writeBuffer = BIO_new(BIO_s_mem());
  // From here m_ssl owns both memory buffers; DetachHeld frees them through SSL_free alone.
  SSL_set_bio(m_ssl, m_readBuffer, m_writeBuffer);
  SSL_set_connect_state(m_ssl);
  if (m_serverName.IsNotEmpty() && !CXIPv4Address::FromText(m_serverName, 0).IsSet()) {
    // Copied into a std::string for a NUL-terminated C string.
    const std::string name(m_serverName.AsArgument().AsStringView());
    SSL_set_tlsext_host_name(m_ssl, name.c_str());
  }
  // Pump relies on partial reads to get back whatever has arrived.
  m_inner->SetFlags(CXStreamFlags::PartialReads, CXStreamFlags::PartialReads);
  // Clears EndOfData left by an earlier connection.
  RemoveFlags(CXStreamFlags::EndOfData);
  AddFlags(CXStreamFlags::Open);

  bool passed = Handshake();
  // An empty expected host skips VerifyPeer entirely.
  if (passed && m_expectedHost.IsNotEmpty()) {
    passed = VerifyPeer();
  }
  if (passed) {
    return true;
  }
  // Close takes both locks again; both are recursive for this thread.
  Close();
  // Set after Close, so a handshake or verification failure always ends as AccessDenied whatever
  // Close recorded.
  SetResult(CXResult::AccessDenied);
  return false;
}

bool CXStreamSSL::Handshake() {
  CXRecursiveMutexLocker operation(&m_operationLock);
  // A Pump that records an inner failure ends the loop, and the function returns false.
  while (GetResult() == CXResult::OK) {
    const int answer = SSL_do_handshake(m_ssl);
    const int error = SSL_get_error(m_ssl, answer);
    if (answer > 0 || error == SSL_ERROR_NONE) {
      return true;
    }
    switch (error) {
      case SSL_ERROR_WANT_READ:
        // Tells Pump that the library waits for network input.
        m_wantRead = true;
        Pump(true);
        break;
      case SSL_ERROR_WANT_WRITE:
        // Only output is sent; no input is read.
        Pump(false);
        break;
      default:
        FailConnection();
        return false;
    }
  }
  return false;
}

bool CXStreamSSL::VerifyPeer() {
  if (m_inner == nullptr) {
    SetResult(CXResult::WrongState);
    return false;
  }
  // Sends output left by the handshake; reads only while the library has asked for input and stops
  // at the first Pump bringing none.
  while (Pump(true)) {
  }
  // The get1 form takes a reference, hence the X509_free below.
  X509* certificate = SSL_get1_peer_certificate(m_ssl);
  if (certificate == nullptr) {
    WriteLogLine("OpenSSL certificate missing.");
    return false;
  }
  const bool matched = CertificateMatchesHost(m_expectedHost, certificate);
  X509_free(certificate);
  if (!matched) {
    WriteLogLine("OpenSSL certificate does not match domain.");
    return false;
  }
  // The chain result is read after the handshake, so a handshake that completed with an unverified
  // chain is rejected here.
  const long verification = SSL_get_verify_result(m_ssl);
  if (verification == X509_V_OK) {
    return true;
  }
  if (verification == kVerifySelfSignedLeaf || verification == kVerifySelfSignedInChain) {
    WriteLogLine("OpenSSL rejected self-signed certificate.");
    return false;
  }
  WriteLogLine(FormatString("OpenSSL failed to verify certificate: %ld", verification));
  return false;
}

uint64_t CXStreamSSL::BufferedRead(void* data, uint64_t n) {
  CXReadWriteLockHolder lifetime(m_lifetimeLock, kShared);
  CXRecursiveMutexLocker operation(&m_operationLock);
  if (m_inner == nullptr) {
    SetResult(CXResult::WrongState);
    return 0;
  }
  // Read once; a change during this call does not apply until the next read.
  const bool partial = HasFlags(CXStreamFlags::PartialReads);
  auto* bytes = static_cast<uint8_t*>(data);
  uint64_t done = 0;
  while (done < n && GetResult() == CXResult::OK) {
    const int answer = SSL_read(m_ssl, bytes + done, ClampToInt(n - done));
    switch (SSL_get_error(m_ssl, answer)) {
      case SSL_ERROR_NONE:
        done += static_cast<uint64_t>(answer);
        break;
      case SSL_ERROR_WANT_READ:
        m_wantRead = true;
        // With PartialReads, bytes in hand end the call instead of waiting: n = 100 with 40
        // decrypted returns 40; without it, reading continues until 100.
        if (partial && done > 0) {
          return done;
        }
        Pump(true);
        break;
      case SSL_ERROR_WANT_WRITE:
        Pump(false);
        break;
      case SSL_ERROR_ZERO_RETURN:  // The peer closed the TLS connection.
        SetEndOfData();
        return done;
      default:
        FailConnection();
        return done;
    }
  }
  return done;
}

uint64_t CXStreamSSL::BufferedWrite(const void* data, uint64_t n) {
  CXReadWriteLockHolder lifetime(m_lifetimeLock, kShared);
  CXRecursiveMutexLocker operation(&m_operationLock);
  if (m_inner == nullptr) {
    SetResult(CXResult::WrongState);
    return 0;
  }
  const auto* bytes = static_cast<const uint8_t*>(data);
  uint64_t done = 0;
  while (done < n && GetResult() == CXResult::OK) {
    const int answer = SSL_write(m_ssl, bytes + done, ClampToInt(n - done));
    switch (SSL_get_error(m_ssl, answer)) {
      case SSL_ERROR_NONE:
        done += static_cast<uint64_t>(answer);
        // Counts plaintext accepted by the library, whose records wait in the write buffer until a
        // Pump.
        m_unflushed += static_cast<uint64_t>(answer);
        break;
      case SSL_ERROR_WANT_READ:
        m_wantRead = true;
        Pump(true);
        break;
      case SSL_ERROR_WANT_WRITE:
        Pump(false);
        break;
      default:
        // Unlike FailConnection, only the result is set, without the EndOfData flag.
        LogOpenSSLError();
        SetResult(CXResult::EndOfData);
        break;
    }
  }
  // Records are held back until more than kFlushThreshold bytes have been accepted since the last
  // drain: three 30 KiB writes send at the third, with 90 KiB counted.
  if (m_unflushed > kFlushThreshold) {
    Pump(false);
  }
  return done;
}

void CXStreamSSL::Flush(const uint32_t& /*mode*/) {
  CXReadWriteLockHolder lifetime(m_lifetimeLock, kShared);
  CXRecursiveMutexLocker operation(&m_operationLock);
  if (m_inner == nullptr) {
    SetResult(CXResult::WrongState);
    return;
  }
  // Sends everything the library has produced; the mode is not used.
  Pump(false);
}

void CXStreamSSL::Close() {
  {
    // The shared hold ends with this block, before Detach asks for the exclusive one.
    CXReadWriteLockHolder lifetime(m_lifetimeLock, kShared);
    CXRecursiveMutexLocker operation(&m_operationLock);
    if (m_inner != nullptr) {
      Pump(false);
      m_inner->Close();
    }
  }
  Detach();
}

void CXStreamSSL::Detach() {
  CXReadWriteLockHolder lifetime(m_lifetimeLock, kExclusive);
  CXRecursiveMutexLocker operation(&m_operationLock);
  DetachHeld();
}

void CXStreamSSL::DetachHeld() {
  if (m_inner == nullptr) {
    return;
  }
  // Output is pushed only to an inner stream that is still open.
  if (m_inner->IsOpen()) {
    Pump(false);
  }
  RemoveFlags(CXStreamFlags::Open);
  SSL_free(m_ssl);  // Frees both buffers.
  m_inner->SetFlags(0, CXStreamFlags::PartialReads);
  m_context = nullptr;
  m_inner = nullptr;
  m_ssl = nullptr;
  m_readBuffer = nullptr;
  m_writeBuffer = nullptr;
  // A later Open starts without a stale request for input.
  m_wantRead = false;
}

void CXStreamSSL::SetFlags(const uint32_t& values, const uint32_t& mask) {
  ApplyPartialReadsFlag(values, mask);
}
