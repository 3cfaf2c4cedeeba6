// CXStreamTCP.cpp - TCP connections over Windows Sockets.
#include "net/CXStreamTCP.h"

#include "net/CXReadWriteLockHolder.h"
#include "foundation/CXCriticalSection.h"
#include "foundation/CXLog.h"
#include "foundation/CXStringFormat.h"
#include "foundation/CXTime.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>

namespace {

// _WSAIOW(IOC_VENDOR, 16); the mingw headers do not define it.
constexpr DWORD kLoopbackFastPathControl = 0x98000010;
// Such counts do not fit the int length of send and recv.
constexpr uint64_t kLargestTransfer = 0x80000000;  // Counts at or above fail.
constexpr uint64_t kReceivePieceSize = 0x100000;   // 1 MiB per recv.
constexpr uint32_t kClosingConnectTimeout = 1000;  // Ms, to wake one blocked Accept.

// Hold modes passed to CXReadWriteLockHolder for m_ioLock.
constexpr int32_t kShared = CXReadWriteLock::kShared;
constexpr int32_t kExclusive = CXReadWriteLock::kWrite;

// Handles are kept as uint64_t so they fit the atomic m_socket, with all bits set as kNoSocket.
SOCKET AsSocket(uint64_t socket) {
  return static_cast<SOCKET>(socket);
}

// On failure the Winsock error is left in error for the caller to classify.
bool ApplyLoopbackFastPath(SOCKET socket, bool enabled, int& error) {
  uint32_t value = enabled ? 1 : 0;
  DWORD returned = 0;
  if (::WSAIoctl(socket, kLoopbackFastPathControl, &value, sizeof(value), nullptr, 0, &returned,
                 nullptr, nullptr) == SOCKET_ERROR) {
    error = ::WSAGetLastError();
    return false;
  }
  return true;
}

// Send and receive time-outs share kSocketTimeoutMilliseconds, 45 s.
void ApplyTimeout(SOCKET socket, int option) {
  const DWORD milliseconds = CXStreamTCP::kSocketTimeoutMilliseconds;
  // The option's own failure is not reported: the connection works without it.
  ::setsockopt(socket, SOL_SOCKET, option, reinterpret_cast<const char*>(&milliseconds),
               sizeof(milliseconds));
}

}  // namespace

CXStreamTCP::CXStreamTCP() : CXStream(CXStreamFlags::Readable | CXStreamFlags::Writable) {
  CXInitialiseCriticalSection(&m_socketLock);
  WSADATA data;
  // Never balanced by WSACleanup: other streams of the process may still use sockets.
  ::WSAStartup(MAKEWORD(2, 2), &data);
}

CXStreamTCP::~CXStreamTCP() {
  DeleteEvents();  // The data-available test reads the socket.
  Close();
  ::DeleteCriticalSection(&m_socketLock);
}

void CXStreamTCP::Open(const CXIPv4Address& remote, uint32_t timeoutMilliseconds) {
  uint64_t socket = kNoSocket;
  bool alreadyOpen = false;
  {
    // Created and published under m_socketLock, so a concurrent Open sees the handle and a
    // concurrent Close can take it.
    CXScopedLock hold(&m_socketLock);
    if (m_socket.load() != kNoSocket) {
      alreadyOpen = true;
    } else {
      ClearResult();
      // Recorded before creation, so it stays set even when the connection fails.
      m_remoteAddress = remote;
      const SOCKET created = ::socket(AF_INET, SOCK_STREAM, 0);
      if (created == INVALID_SOCKET) {
        // Nothing was published, so there is nothing to close.
        SetResult(CXResult::EndOfData);
        return;
      }
      socket = static_cast<uint64_t>(created);
      m_socket.store(socket);
    }
  }
  // The connection that was already open is closed too, as the header states for WrongState.
  if (alreadyOpen) {
    AssertFormatted0("CXStreamTCP::Open> Already open");
    SetResult(CXResult::WrongState);
    Close();
    return;
  }

  // Exclusive for the whole connect phase; Close can still exchange m_socket meanwhile, since that
  // needs only m_socketLock.
  CXReadWriteLockHolder hold(m_ioLock, kExclusive);
  if (m_socket.load() != socket) {
    return;  // Closed meanwhile by another thread.
  }
  const SOCKET s = AsSocket(socket);
  int ignoredError = 0;
  // Refused on most systems; the connection works without it.
  static_cast<void>(ApplyLoopbackFastPath(s, m_loopbackFastPath.load(), ignoredError));

  // Any address with port 0 lets the system choose; getsockname stores the real address at the
  // end.
  m_localAddress = CXIPv4Address::Any();
  if (::bind(s, static_cast<const sockaddr*>(m_localAddress.GetSocketAddress()),
             CXIPv4Address::kSocketAddressSize) == SOCKET_ERROR) {
    SetResult(CXResult::EndOfData);
    // Released first, because Close takes m_ioLock exclusively.
    hold.Unlock();
    Close();
    return;
  }
  // Non-blocking, so connect returns at once and select applies the time-out.
  u_long nonBlocking = 1;
  if (::ioctlsocket(s, FIONBIO, &nonBlocking) == SOCKET_ERROR) {
    LogFormatted1Int("CXStreamTCP::Open> ioctlsocket(localSocket, FIONBIO, 1) returned %d",
                     ::WSAGetLastError());
  }

  bool connected = ::connect(s, static_cast<const sockaddr*>(remote.GetSocketAddress()),
                             CXIPv4Address::kSocketAddressSize) != SOCKET_ERROR;
  if (!connected) {
    // WSAEWOULDBLOCK means the connect is under way; any other error fails at once.
    if (::WSAGetLastError() != WSAEWOULDBLOCK) {
      SetResult(CXResult::EndOfData);
      hold.Unlock();
      Close();
      return;
    }
    fd_set writable;
    fd_set failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(s, &writable);
    FD_SET(s, &failed);
    timeval timeout;
    // Splits milliseconds into a timeval: 2500 ms gives 2 s and 500000 µs.
    timeout.tv_sec = static_cast<long>(timeoutMilliseconds / 1000);
    timeout.tv_usec = static_cast<long>((timeoutMilliseconds % 1000) * 1000);
    // Writable means connected, exceptional means the connect failed; the first argument is
    // ignored on Windows.
    const int ready = ::select(0, nullptr, &writable, &failed, &timeout);
    if (ready == SOCKET_ERROR) {
      LogFormatted1Int("CXStreamTCP::Open> select returned error %d", ::WSAGetLastError());
    } else if (ready == 0) {
      LogFormatted0("CXStreamTCP::Open> timeout");
    } else if (FD_ISSET(s, &writable)) {
      connected = true;
    } else if (FD_ISSET(s, &failed)) {
      // Only a failing getsockopt is logged; connected stays false and the stream is closed below.
      int error = 0;
      int length = sizeof(error);
      if (::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) ==
          SOCKET_ERROR) {
        LogFormatted1Int("CXStreamTCP::Open> getsockopt failed with err=%d", ::WSAGetLastError());
      }
    }
    if (!connected) {
      SetResult(CXResult::EndOfData);
      hold.Unlock();
      Close();
      return;
    }
  }

  // Blocking again, so recv and send wait, bounded by any time-outs set later.
  u_long blocking = 0;
  if (::ioctlsocket(s, FIONBIO, &blocking) == SOCKET_ERROR) {
    LogFormatted1Int("CXStreamTCP::Open> ioctlsocket(localSocket, FIONBIO, 0) returned %d",
                     ::WSAGetLastError());
  }
  // Fills in the local address and the port the system chose.
  int length = CXIPv4Address::kSocketAddressSize;
  ::getsockname(s, static_cast<sockaddr*>(m_localAddress.GetSocketAddress()), &length);
  // A new connection starts in full-read mode.
  RemoveFlags(CXStreamFlags::PartialReads);
  AddFlags(CXStreamFlags::Open);
}

CXResult CXStreamTCP::Listen(const CXIPv4Address& local, int backlog) {
  uint64_t socket = kNoSocket;
  {
    CXScopedLock hold(&m_socketLock);
    if (m_socket.load() != kNoSocket) {
      SetResult(CXResult::WrongState);
      return CXResult::WrongState;
    }
    ClearResult();
    const SOCKET created = ::socket(AF_INET, SOCK_STREAM, 0);
    if (created == INVALID_SOCKET) {
      SetResult(CXResult::EndOfData);
      return CXResult::EndOfData;
    }
    socket = static_cast<uint64_t>(created);
    m_socket.store(socket);
  }
  CXReadWriteLockHolder hold(m_ioLock, kExclusive);
  // Closed by another thread between the two holds.
  if (m_socket.load() != socket) {
    return CXResult::NotOpen;
  }
  const SOCKET s = AsSocket(socket);
  m_localAddress = local;
  int length = CXIPv4Address::kSocketAddressSize;
  // Short-circuits at the first failing call; with port 0, getsockname stores the assigned port,
  // which Close's wake-up connections need.
  if (::bind(s, static_cast<const sockaddr*>(m_localAddress.GetSocketAddress()),
             CXIPv4Address::kSocketAddressSize) == SOCKET_ERROR ||
      ::listen(s, backlog) == SOCKET_ERROR ||
      ::getsockname(s, static_cast<sockaddr*>(m_localAddress.GetSocketAddress()), &length) ==
          SOCKET_ERROR) {
    LogFormatted1Int("CXStreamTCP::Listen> failed with err=%d", ::WSAGetLastError());
    SetResult(CXResult::EndOfData);
    hold.Unlock();
    Close();
    return CXResult::EndOfData;
  }
  AddFlags(CXStreamFlags::Open);
  return CXResult::OK;
}

std::unique_ptr<CXStreamTCP> CXStreamTCP::Accept() {
  // Counted before the hold so Close, which loops until the count is zero, keeps waking this
  // thread.
  ++m_acceptWaiters;
  CXReadWriteLockHolder hold(m_ioLock, kShared);
  const uint64_t socket = m_socket.load();
  if (socket == kNoSocket) {
    --m_acceptWaiters;
    return nullptr;
  }
  CXIPv4Address peer;
  int length = CXIPv4Address::kSocketAddressSize;
  const SOCKET accepted =
      ::accept(AsSocket(socket), static_cast<sockaddr*>(peer.GetSocketAddress()), &length);
  // Counted down as soon as accept returns, so Close's loop can end before this thread has
  // finished.
  --m_acceptWaiters;
  if (accepted == INVALID_SOCKET) {
    return nullptr;
  }
  // The handle changed while accept blocked, so Close has taken it.
  if (m_socket.load() != socket) {
    ::closesocket(accepted);  // The wake-up connection of a Close.
    return nullptr;
  }
  // The listening stream keeps the latest peer as its own remote address.
  m_remoteAddress = peer;
  // The accepted handle goes straight into a fresh stream without Open; its local address is the
  // listener's.
  auto stream = std::make_unique<CXStreamTCP>();
  stream->m_socket.store(static_cast<uint64_t>(accepted));
  stream->m_localAddress = m_localAddress;
  stream->m_remoteAddress = peer;
  stream->AddFlags(CXStreamFlags::Open);
  return stream;
}

void CXStreamTCP::Close() {
  uint64_t socket = kNoSocket;
  {
    CXScopedLock hold(&m_socketLock);
    // The exchange hands the handle to exactly one caller; every later Close returns here.
    socket = m_socket.exchange(kNoSocket);
  }
  if (socket == kNoSocket) {
    return;
  }
  // Each connection to ourselves wakes one thread blocked in Accept, which then sees the
  // replaced handle and drops it.
  while (m_acceptWaiters.load() != 0) {
    // Each pass makes a throwaway connection to this stream's own address, closed when waker is
    // destroyed; a failed attempt waits 10 ms before the next.
    CXStreamTCP waker;
    waker.Open(GetLocalAddress(), kClosingConnectTimeout);
    if (!waker.IsOpen()) {
      ::Sleep(10);
    }
  }
  // Makes blocked recv and send calls of other threads return before the exclusive hold.
  ::shutdown(AsSocket(socket), SD_BOTH);
  // Waits for all shared holders (reads, writes, Accept) to leave before the handle is released.
  CXReadWriteLockHolder hold(m_ioLock, kExclusive);
  ::closesocket(AsSocket(socket));
  RemoveFlags(CXStreamFlags::Open | CXStreamFlags::PartialReads);
  CXRecursiveMutexLocker optionsHold(&m_optionsLock);
  // The next connection starts with no-delay off, so Flush toggles it again.
  m_noDelay = false;
}

void CXStreamTCP::Flush(const uint32_t& /*mode*/) {
  CXReadWriteLockHolder hold(m_ioLock, kShared);
  const uint64_t socket = m_socket.load();
  if (socket == kNoSocket) {
    return;
  }
  CXRecursiveMutexLocker optionsHold(&m_optionsLock);
  // Turning no-delay on pushes out data held back by Nagle and turning it off restores the
  // setting; with no-delay on there is nothing to push.
  if (!m_noDelay) {
    ApplyNoDelay(socket, true);
    ApplyNoDelay(socket, false);
  }
}

bool CXStreamTCP::CanTransfer(uint64_t socket, uint64_t n) {
  if (socket == kNoSocket) {
    SetResult(CXResult::NotOpen);
    return false;
  }
  // The limit is 2^31: n = 0x7FFFFFFF passes, 0x80000000 is refused.
  if (n >= kLargestTransfer) {
    SetResult(CXResult::OutOfResources);
    return false;
  }
  // A result left by an earlier failure blocks transfers until Open or Listen clears it.
  return GetResult() == CXResult::OK;
}

uint64_t CXStreamTCP::BufferedWrite(const void* data, uint64_t n) {
  CXReadWriteLockHolder hold(m_ioLock, kShared);
  const uint64_t socket = m_socket.load();
  if (!CanTransfer(socket, n)) {
    return 0;
  }
  const char* bytes = static_cast<const char*>(data);
  uint64_t sent = 0;
  while (sent < n) {
    // The int cast keeps its value because CanTransfer refused n of 2^31 or more.
    const int count = ::send(AsSocket(socket), bytes + sent, static_cast<int>(n - sent), 0);
    // Zero and SOCKET_ERROR both end the write with the bytes sent so far.
    if (count <= 0) {
      LogFormatted1Int("CXStreamTCP::BufferedWrite> send returned err %d", ::WSAGetLastError());
      SetResult(CXResult::EndOfData);
      break;
    }
    sent += static_cast<uint64_t>(count);
  }
  return sent;
}

uint64_t CXStreamTCP::BufferedRead(void* data, uint64_t n) {
  CXReadWriteLockHolder hold(m_ioLock, kShared);
  const uint64_t socket = m_socket.load();
  if (!CanTransfer(socket, n)) {
    return 0;
  }
  char* bytes = static_cast<char*>(data);
  uint64_t received = 0;
  while (received < n) {
    // Each recv asks for at most 1 MiB: a 3.5 MiB read takes at least four calls, more when recv
    // returns less.
    const int piece = static_cast<int>(std::min(n - received, kReceivePieceSize));
    const int count = ::recv(AsSocket(socket), bytes + received, piece, 0);
    if (count <= 0) {
      // A count of 0 is the peer's orderly close, with error 0, so nothing is logged.
      const int error = count < 0 ? ::WSAGetLastError() : 0;
      if (error != 0) {
        WriteLogLine(
            FormatString("CXStreamTCP::BufferedRead> recv returned err %d (at "
                         "timestamp %lld)",
                         error, static_cast<long long>(CXTime::Now().GetMilliseconds())));
      }
      SetResult(CXResult::EndOfData);  // A peer that closed the connection is not logged.
      return received;
    }
    received += static_cast<uint64_t>(count);
    // Partial mode returns after the first recv that brings bytes.
    if (HasFlags(CXStreamFlags::PartialReads)) {
      return received;
    }
  }
  return received;
}

void CXStreamTCP::SetFlags(const uint32_t& values, const uint32_t& mask) {
  ApplyPartialReadsFlag(values, mask);
}

bool CXStreamTCP::HasData() {
  bool exceptional = false;
  {
    CXReadWriteLockHolder hold(m_ioLock, kShared);
    const uint64_t socket = m_socket.load();
    if (socket == kNoSocket) {
      return false;
    }
    const SOCKET s = AsSocket(socket);
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(s, &readable);
    timeval zero = {0, 0};
    // A zero time-out makes select a poll; a peer that closed also shows as readable, because recv
    // would return at once.
    const int ready = ::select(0, &readable, nullptr, nullptr, &zero);
    if (ready == SOCKET_ERROR) {
      LogFormatted1Int("CXStreamTCP::HasData> select returned error %d", ::WSAGetLastError());
      return false;
    }
    if (ready > 0) {
      return true;
    }
    // Tested only when nothing is readable; an exceptional socket is closed below.
    fd_set failed;
    FD_ZERO(&failed);
    FD_SET(s, &failed);
    const int raised = ::select(0, nullptr, nullptr, &failed, &zero);
    if (raised == SOCKET_ERROR) {
      LogFormatted1Int("CXStreamTCP::HasData> select(exceptfds) returned error %d",
                       ::WSAGetLastError());
      return false;
    }
    exceptional = raised > 0;
  }
  if (exceptional) {
    Close();  // Only after the shared hold has ended: Close takes the lock exclusively.
  }
  return false;
}

// The option call's result is ignored.
void CXStreamTCP::ApplyNoDelay(uint64_t socket, bool enabled) {
  const DWORD value = enabled ? 1 : 0;
  ::setsockopt(AsSocket(socket), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&value),
               sizeof(value));
}

CXResult CXStreamTCP::SetNoDelay(bool enabled) {
  CXReadWriteLockHolder hold(m_ioLock, kShared);
  const uint64_t socket = m_socket.load();
  if (socket == kNoSocket) {
    return CXResult::NotOpen;
  }
  CXRecursiveMutexLocker optionsHold(&m_optionsLock);
  // Stored under m_optionsLock so Flush knows whether to toggle.
  m_noDelay = enabled;
  ApplyNoDelay(socket, enabled);
  return CXResult::OK;
}

CXResult CXStreamTCP::SetLoopbackFastPath(bool enabled) {
  CXReadWriteLockHolder hold(m_ioLock, kShared);
  // Stored before the socket test, so a closed stream keeps the choice for the next Open.
  m_loopbackFastPath.store(enabled);
  const uint64_t socket = m_socket.load();
  if (socket == kNoSocket) {
    return CXResult::OK;  // Applied by the next Open.
  }
  int error = 0;
  if (ApplyLoopbackFastPath(AsSocket(socket), enabled, error)) {
    return CXResult::OK;
  }
  // WSAEOPNOTSUPP alone maps to NotSupported.
  return error == WSAEOPNOTSUPP ? CXResult::NotSupported : CXResult::Failed;
}

CXResult CXStreamTCP::SetSendTimeout() {
  CXReadWriteLockHolder hold(m_ioLock, kShared);
  const uint64_t socket = m_socket.load();
  if (socket == kNoSocket) {
    return CXResult::NotOpen;
  }
  ApplyTimeout(AsSocket(socket), SO_SNDTIMEO);
  return CXResult::OK;
}

CXResult CXStreamTCP::SetReceiveTimeout() {
  CXReadWriteLockHolder hold(m_ioLock, kShared);
  const uint64_t socket = m_socket.load();
  if (socket == kNoSocket) {
    return CXResult::NotOpen;
  }
  ApplyTimeout(AsSocket(socket), SO_RCVTIMEO);
  return CXResult::OK;
}

CXIPv4Address CXStreamTCP::GetLocalAddress() const {
  CXIPv4Address address = m_localAddress;
  if (address.IsUnspecifiedAddress()) {
    // htonl gives the network byte order that socket addresses hold.
    address.SetAddressValue(htonl(INADDR_LOOPBACK));
  }
  return address;
}
