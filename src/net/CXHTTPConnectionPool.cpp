// CXHTTPConnectionPool.cpp - the pool of kept-alive connections, the proxy set-up.
#include "net/CXHTTPConnection.h"

#include "net/CXSSLContext.h"
#include "net/CXStreamProxyHTTP.h"
#include "net/CXStreamReadAhead.h"
#include "net/CXStreamSSL.h"
#include "net/CXStreamTCP.h"
#include "net/DNSResolverCore.h"
#include "foundation/CXStringFormat.h"
#include "foundation/CXTextUtilities.h"

#include <string_view>

namespace {

constexpr int32_t kLowestPort = 1;
constexpr int32_t kHighestPort = 65535;

}  // namespace

CXHTTPConnection::PoolEntry::PoolEntry() = default;
CXHTTPConnection::PoolEntry::PoolEntry(PoolEntry&&) noexcept = default;
// By hand: the TLS stream must go before the transport it stands on.
CXHTTPConnection::PoolEntry& CXHTTPConnection::PoolEntry::operator=(PoolEntry&& other) noexcept {
  // The window reads through the TLS stream or the transport, and the TLS stream through the
  // transport, so this entry's streams are released top down before it takes over those of other.
  if (this != &other) {
    window.reset();
    tls.reset();
    transport.reset();
    host = std::move(other.host);
    port = other.port;
    secure = other.secure;
    lastUse = other.lastUse;
    transport = std::move(other.transport);
    tls = std::move(other.tls);
    window = std::move(other.window);
  }
  return *this;
}

CXHTTPConnection::PoolEntry::~PoolEntry() {
  // The read-ahead window reads through the TLS stream or the transport, so it must be destroyed
  // before either of them.
  window.reset();
  tls.reset();  // Sends what it holds while the transport is still open.
  transport.reset();
}

// The window is the stream handed to callers and the key that ReleaseConnection matches on; it is
// null until OpenConnection builds it.
CXStream* CXHTTPConnection::PoolEntry::GetStream() const {
  return window.get();
}

void CXHTTPConnection::SetProxy(CXStringArgument proxy) {
  m_proxy.AssignArgument(proxy);
  // Clearing the cached address makes the next SetUpProxy resolve the new text instead of keeping
  // the old proxy.
  m_proxyAddress.Clear();
}

CXResult CXHTTPConnection::SetUpProxy() {
  // The resolved address is cached, so this works only once per proxy text; an empty proxy means
  // direct connections and is not an error.
  if (m_proxyAddress.IsSet() || m_proxy.IsEmpty()) {
    return CXResult::OK;
  }
  const std::string_view text = m_proxy.AsArgument().AsStringView();
  // The text is split at its first colon: "gate:3128" gives host "gate" and port 3128, while
  // "gate" alone keeps kDefaultProxyPort.
  const size_t colon = text.find(':');
  const std::string_view host = text.substr(0, colon);
  const std::string_view portText =
      colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
  if (host.empty()) {
    return CXResult::InvalidArgument;
  }
  int64_t port = kDefaultProxyPort;
  // Port text that is not an integer, or is empty, leaves the default port in place; a number
  // outside 1..65535, such as 70000, is rejected.
  if (IsIntegerText(portText, true)) {
    port = ParseInt64(portText, 0);
    if (port < kLowestPort || port > kHighestPort) {
      return CXResult::InvalidArgument;
    }
  }
  CXString address;
  // A custom m_resolver replaces the built-in lookup; either way an empty address means the name
  // did not resolve.
  if (m_resolver) {
    m_resolver(host, address);
  } else {
    DNSResolverCore resolver;
    resolver.Resolve(host, address);
  }
  if (address.IsEmpty()) {
    return CXResult::InvalidArgument;
  }
  // The range check above makes the uint16_t cast lossless; if FromText fails, m_proxyAddress
  // stays unset and the next call resolves again.
  m_proxyAddress = CXIPv4Address::FromText(address, static_cast<uint16_t>(port));
  return m_proxyAddress.IsSet() ? CXResult::OK : CXResult::InvalidArgument;
}

CXResult CXHTTPConnection::GetConnection(CXStringArgument host,
                                         int32_t port,
                                         bool secure,
                                         CXStream*& stream) {
  // Cleared first, so every failing return leaves the caller with no stream.
  stream = nullptr;
  if (host.IsEmpty() || port < kLowestPort || port > kHighestPort) {
    return CXResult::InvalidArgument;
  }
  const int64_t now = Now();
  // The first entry that is not idle past the limit, has the same secure flag and matches host and
  // port is reused; an empty host or port 0 marks a plain proxy connection that matches any
  // target.
  for (PoolEntry& entry : m_pool) {
    if (now - entry.lastUse <= kIdleLimitMilliseconds && entry.secure == secure &&
        (entry.host.IsEmpty() || entry.host.EqualsArgument(host)) &&
        (entry.port == 0 || entry.port == port)) {
      // Refreshing lastUse keeps a busy connection from being purged as idle.
      entry.lastUse = now;
      stream = entry.GetStream();
      return CXResult::OK;
    }
  }
  return OpenConnection(host, port, secure, stream);
}

CXSSLContext* CXHTTPConnection::GetSSLContext() {
  // The context is built once and cached; later secure connections share it.
  if (m_sslContext != nullptr) {
    return m_sslContext.get();
  }
  auto context = std::make_unique<CXSSLContext>();
  // Without a certificate file, the platform's default verify paths are loaded.
  const CXResult loaded = m_certificateFile.IsEmpty()
                              ? context->LoadDefaultVerifyPaths()
                              : context->LoadVerifyLocations(m_certificateFile);
  if (loaded != CXResult::OK) {
    return nullptr;  // Dropped, so the next connection tries the file again.
  }
  m_sslContext = std::move(context);
  return m_sslContext.get();
}

CXResult CXHTTPConnection::OpenConnection(CXStringArgument host,
                                          int32_t port,
                                          bool secure,
                                          CXStream*& stream) {
  stream = nullptr;
  // The entry stays local until every step succeeds, so an early return destroys whatever streams
  // were opened.
  PoolEntry entry;
  entry.secure = secure;
  entry.lastUse = Now();
  // A secure request through a proxy needs a tunnel to host and port; plain requests instead
  // connect to the proxy itself below.
  if (m_proxyAddress.IsSet() && secure) {
    auto tunnel = std::make_unique<CXStreamProxyHTTP>();
    tunnel->Open(host, port, m_proxyAddress);
    if (!tunnel->IsOpen()) {
      const CXResult result = tunnel->GetResult();
      return result != CXResult::OK ? result : CXResult::Failed;
    }
    entry.transport = std::move(tunnel);
  } else {
    // With a proxy set, this plain connection goes to the proxy and the target host is never
    // resolved here.
    CXIPv4Address address = m_proxyAddress;
    if (!address.IsSet()) {
      CXString dotted;
      if (m_resolver) {
        m_resolver(host, dotted);
      } else {
        DNSResolverCore resolver;
        resolver.Resolve(host, dotted);
      }
      if (dotted.IsEmpty()) {
        return CXResult::NotFound;
      }
      address = CXIPv4Address::FromText(dotted, static_cast<uint16_t>(port));
    }
    auto transport = std::make_unique<CXStreamTCP>();
    transport->Open(address, kConnectTimeoutMilliseconds);
    if (!transport->IsOpen()) {
      const CXResult result = transport->GetResult();
      return result != CXResult::OK ? result : CXResult::Failed;
    }
    static_cast<void>(transport->SetReceiveTimeout());  // OK: the stream is open.
    static_cast<void>(transport->SetSendTimeout());
    entry.transport = std::move(transport);
  }

  if (secure) {
    CXSSLContext* context = GetSSLContext();
    if (context == nullptr) {
      return CXResult::Failed;
    }
    auto tls = std::make_unique<CXStreamSSL>();
    // Host checking is optional, but the server name is always sent.
    if (m_verifyHost) {
      tls->SetExpectedHost(host);
    }
    tls->SetServerName(host);
    if (!tls->Open(context, entry.transport.get())) {
      const CXResult result = tls->GetResult();
      return result != CXResult::OK ? result : CXResult::Failed;
    }
    entry.tls = std::move(tls);
  }
  // A response head is read character by character: from memory, not one socket call each.
  entry.window = std::make_unique<CXStreamReadAhead>(
      entry.tls != nullptr ? static_cast<CXStream*>(entry.tls.get()) : entry.transport.get());
  // A plain connection to a proxy carries requests for any host.
  if (!(m_proxyAddress.IsSet() && !secure)) {
    entry.host = CXString(host);
    entry.port = port;
  }
  // The window is owned through a pointer, so its address stays valid after the entry is moved
  // into m_pool.
  stream = entry.GetStream();
  m_pool.push_back(std::move(entry));
  return CXResult::OK;
}

// The matching entry is erased, which closes its streams; a pointer that is not in the pool is
// ignored.
void CXHTTPConnection::ReleaseConnection(CXStream* stream) {
  for (auto it = m_pool.begin(); it != m_pool.end(); ++it) {
    if (it->GetStream() == stream) {
      m_pool.erase(it);
      return;
    }
  }
}

// Entries idle for the limit or longer are dropped and closed.
void CXHTTPConnection::PurgeIdleConnections() {
  const int64_t now = Now();
  std::erase_if(m_pool, [now](const PoolEntry& entry) {
    return now - entry.lastUse >= kIdleLimitMilliseconds;
  });
}

void CXHTTPConnection::CloseAllConnections() {
  // Every handed-out stream points at a destroyed window after this.
  m_pool.clear();
}
