// CXHTTPConnection.h - the HTTP/1.1 client: GET requests into a stream or a string.
//
// Redirects, Basic authorisation, cookies, resumption, TLS, a proxy tunnel and a pool of
// kept-alive connections. Ownership: owns its connections and TLS context; borrows a
// request's output for that request. Threads: one at a time (worker or task); calls block.
#pragma once

#include "io/CXStream.h"
#include "io/CXStreamCopy.h"
#include "net/CXHTTPCookie.h"
#include "net/CXHTTPHeaderMap.h"
#include "net/CXHTTPRequest.h"
#include "net/CXIPv4Address.h"
#include "net/CXURI.h"
#include "foundation/CXResult.h"
#include "foundation/CXString.h"
#include "foundation/CXStringArgument.h"
#include "foundation/CXStringEdit.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CXSSLContext;
class CXStreamReadAhead;
class CXStreamSSL;
class CXStreamTCP;

class CXHTTPConnection {
 public:
  static constexpr int kMaxAttempts = 8;                    // The first request and 7 redirects.
  static constexpr int64_t kIdleLimitMilliseconds = 20000;  // Pooled connections older go.
  static constexpr uint32_t kConnectTimeoutMilliseconds = 10000;
  static constexpr uint16_t kDefaultProxyPort = 8080;
  // Bodies collected in memory stop here with OutOfResources.
  static constexpr int64_t kMemoryBodyLimit = 0x4000000;  // 64 MiB.
  // A response head (status line and header lines, each line end counted as one
  // character) longer than this is BadData.
  static constexpr int64_t kHeadLimit = 0x100000;

  // Fills address with the dotted IPv4 text of host, or empties it.
  using Resolver = std::function<void(CXStringArgument host, CXString& address)>;
  // Ms since 1970.
  using Clock = std::function<int64_t()>;

  CXHTTPConnection();
  // Closes every pooled connection.
  ~CXHTTPConnection();
  CXHTTPConnection(const CXHTTPConnection&) = delete;
  CXHTTPConnection& operator=(const CXHTTPConnection&) = delete;

  // GET of uri into output, which may already hold the start of the resource: a range
  // from its size is asked for, and a 206 answer is written at the range's start. Only
  // 200 and 206 bodies reach output; others stay in the last body. Without output the
  // body goes to the last body (at most kMemoryBodyLimit bytes).
  // OK for 200 and 206. NotFound for 404 or a host that does not resolve; InvalidArgument
  // for other statuses, a bad host or port, or a URI with control characters or spaces;
  // BadData for more than kMaxAttempts attempts, an empty redirect location or a
  // malformed answer; WrongKind for a scheme other than http and https (a relative
  // redirect included); AccessDenied for a failed TLS check or a redirect from https to
  // http; Cancelled when progress answered false; Failed without a connection. Other
  // codes come from the streams. output keeps what the last attempt wrote.
  // Blocks: for the whole transfer.
  [[nodiscard]] CXResult PerformRequest(const CXURI& uri,
                                        CXStream* output,
                                        const CXStreamProgressCallback& progress);
  // PerformRequest into memory; text receives the body (also after a failure).
  [[nodiscard]] CXResult RequestToString(const CXURI& uri,
                                         CXString& text,
                                         const CXStreamProgressCallback& progress);
  // One GET of pathAndQuery on an open connection, with the default headers, the working
  // cookies and a range from the current output's size.
  [[nodiscard]] CXResult PerformExchange(CXStream* connection,
                                         CXStringArgument host,
                                         CXStringArgument pathAndQuery,
                                         const CXStreamProgressCallback& progress);

  // Writes the request and reads the response on an open connection. The result is the
  // connection's result at the end: WrongState without a connection, BadData for a
  // malformed head, framing or range, WrongKind for a transfer coding other than chunked,
  // OutOfResources for a memory body above kMemoryBodyLimit, Cancelled by progress. A
  // failed transaction leaves the connection at an undefined position. A successful one
  // leaves it right behind the response. The head is read a character at a time: give a
  // connection with a window of its own (CXStreamReadAhead), as the pool's are.
  [[nodiscard]] static CXResult PerformTransaction(CXStream* connection,
                                                   const CXHTTPRequest& request,
                                                   CXHTTPResponse& response,
                                                   const CXStreamProgressCallback& progress);
  // A chunked body from stream into output, or into memoryBody without one. expected (-1
  // when unknown) sizes the pieces and the progress fraction; rangeStart is where the body
  // starts in the resource. The stream's partial-read mode is restored afterwards. Reads
  // stop at the body's end, so the stream stands right behind it; the framing between
  // chunks is read a byte at a time (cheap on a stream with a window).
  [[nodiscard]] static CXResult ReadChunkedData(CXStream* stream,
                                                int64_t expected,
                                                int64_t rangeStart,
                                                CXStream* output,
                                                CXStringEdit& memoryBody,
                                                const CXStreamProgressCallback& progress);

  // Headers sent with every request; names compare without ASCII case.
  void AddDefaultHeader(CXStringArgument name, CXStringArgument value);
  void RemoveDefaultHeader(CXStringArgument name);
  CXString GetDefaultHeader(CXStringArgument name) const;
  void SetDefaultHeaders(const CXHTTPHeaderList& headers) { m_defaultHeaders = headers; }
  const CXHTTPHeaderList& GetDefaultHeaders() const { return m_defaultHeaders; }

  // The last response: its headers (names in lower case, compared byte for byte), status
  // and memory body.
  CXString GetResponseHeader(CXStringArgument name) const;
  int32_t GetStatus() const { return m_lastStatus; }
  const CXStringEdit& GetLastBody() const { return m_lastBody; }
  const CXHTTPHeaderList& GetResponseHeaders() const { return m_lastResponseHeaders; }
  void SetCookies(const CXHTTPCookieList& cookies) { m_workingCookies = cookies; }
  const CXHTTPCookieList& GetCookies() const { return m_workingCookies; }

  // host:port of an HTTP proxy (port 8080 when missing); empty for none.
  void SetProxy(CXStringArgument proxy);
  // Resolves the proxy text once. OK without a proxy; InvalidArgument for a text without a
  // host, a port outside 1..65535 or a host that does not resolve.
  [[nodiscard]] CXResult SetUpProxy();
  const CXIPv4Address& GetProxyAddress() const { return m_proxyAddress; }

  // Replaces the built-in resolver; an empty function restores it.
  void SetResolver(Resolver resolver) { m_resolver = std::move(resolver); }
  // Whether TLS connections check the certificate's names against the host (default on).
  void SetVerifyHost(bool verify) { m_verifyHost = verify; }
  // The trusted authorities; empty (the default) is "data/openssl.crt" in the application
  // folder.
  void SetCertificateFile(CXStringArgument path) { m_certificateFile.AssignArgument(path); }
  // Replaces the wall clock of the pool's idle test; an empty function restores it.
  void SetClock(Clock clock) { m_clock = std::move(clock); }

  // The pool. GetConnection reuses a connection used at most kIdleLimitMilliseconds ago
  // for the same host, port and security (a plain proxy connection serves any host), else
  // opens one: InvalidArgument for an empty host or a port outside 1..65535, NotFound
  // when the host does not resolve, Failed when the authorities cannot be loaded, and the
  // codes of the TCP and TLS streams. The stream stays the pool's.
  [[nodiscard]] CXResult GetConnection(CXStringArgument host,
                                       int32_t port,
                                       bool secure,
                                       CXStream*& stream);
  [[nodiscard]] CXResult OpenConnection(CXStringArgument host,
                                        int32_t port,
                                        bool secure,
                                        CXStream*& stream);
  // Closes and forgets the connection of that stream; other streams change nothing.
  void ReleaseConnection(CXStream* stream);
  void PurgeIdleConnections();
  void CloseAllConnections();
  int64_t GetPooledConnectionCount() const { return static_cast<int64_t>(m_pool.size()); }

 private:
  struct PoolEntry {
    PoolEntry();
    PoolEntry(PoolEntry&&) noexcept;
    PoolEntry& operator=(PoolEntry&&) noexcept;
    ~PoolEntry();
    // The stream handed out: the receive window over the TLS stream when there is one,
    // else over the transport.
    CXStream* GetStream() const;

    CXString host;  // Empty for a plain proxy connection, which serves any host.
    int32_t port = 0;
    bool secure = false;
    int64_t lastUse = 0;
    std::unique_ptr<CXStreamTCP> transport;
    std::unique_ptr<CXStreamSSL> tls;  // Destroyed before the transport.
    // Keeps what arrived beyond one response for the next; destroyed first.
    std::unique_ptr<CXStreamReadAhead> window;
  };

  // One attempt of PerformRequest on the current URI: connection, headers, exchange and
  // the pool decision. The default headers are the caller's again afterwards.
  [[nodiscard]] CXResult PerformAttempt(const CXURI& uri,
                                        bool secure,
                                        CXStream* output,
                                        const CXStreamProgressCallback& progress);
  int64_t Now() const;
  // The TLS context with its authorities loaded; null (logged) when they cannot be.
  CXSSLContext* GetSSLContext();

  CXStringEdit m_lastBody;
  CXStream* m_currentOutput = nullptr;  // Borrowed during an exchange only.
  int32_t m_lastStatus = 0;
  CXHTTPCookieList m_workingCookies;
  CXHTTPHeaderList m_lastResponseHeaders;
  CXHTTPHeaderList m_defaultHeaders;
  std::unique_ptr<CXSSLContext> m_sslContext;
  CXString m_certificateFile;
  CXString m_proxy;
  CXIPv4Address m_proxyAddress;  // Unset until SetUpProxy resolved m_proxy.
  Resolver m_resolver;
  Clock m_clock;
  bool m_verifyHost = true;
  CXHTTPCookieList m_cookieJar;
  std::vector<PoolEntry> m_pool;  // In order of opening.
};
