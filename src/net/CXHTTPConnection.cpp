// CXHTTPConnection.cpp - requests: attempts, redirects, authorisation, cookies, resumption.
#include "net/CXHTTPConnection.h"

#include "io/CXPercentCoding.h"
#include "net/CXSSLContext.h"
#include "net/CXStreamSSL.h"
#include "net/CXStreamTCP.h"
#include "foundation/CXBase64.h"
#include "foundation/CXLog.h"
#include "foundation/CXStringFormat.h"
#include "foundation/CXTime.h"
#include "foundation/CXUnicode.h"

#include <absl/cleanup/cleanup.h>

#include <algorithm>
#include <string_view>

namespace {

constexpr uint16_t kHTTPPort = 80;
constexpr uint16_t kHTTPSPort = 443;

// Only these statuses are followed. Any other 3xx status, 303 and 304 included, ends the request
// through ResultOfStatus as InvalidArgument.
bool IsRedirect(int32_t status) {
  switch (status) {
    case 300:
    case 301:
    case 302:
    case 307:
    case 308:
      return true;
    default:
      return false;
  }
}

// Control characters and spaces would let a URI (possibly a server's redirect) add
// header lines or split the request line.
bool HasUnsafeBytes(const CXString& text) {
  // Bytes 0x00 to 0x20 and 0x7F count as unsafe. Bytes above 0x7F pass.
  const std::string_view view = text.AsArgument().AsStringView();
  return std::any_of(view.begin(), view.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7F;
  });
}

bool IsSafeToSend(const CXURI& uri) {
  return !HasUnsafeBytes(uri.GetScheme()) && !HasUnsafeBytes(uri.GetHost()) &&
         !HasUnsafeBytes(uri.GetUser()) && !HasUnsafeBytes(uri.GetPassword()) &&
         !HasUnsafeBytes(uri.GetPath()) && !HasUnsafeBytes(uri.GetQuery());
}

// 206 counts as success because a resumed download answers with it. Every other status, including
// redirects that are not followed and server errors, becomes InvalidArgument, except 404.
CXResult ResultOfStatus(int32_t status) {
  if (status == 200 || status == 206) {
    return CXResult::OK;
  }
  return status == 404 ? CXResult::NotFound : CXResult::InvalidArgument;
}

}  // namespace

CXHTTPConnection::CXHTTPConnection() = default;

CXHTTPConnection::~CXHTTPConnection() {
  CloseAllConnections();
}

int64_t CXHTTPConnection::Now() const {
  return m_clock ? m_clock() : CXTime::Now().GetMilliseconds();
}

// Appends without looking for an existing entry, so one name can appear twice. Callers that want a
// single value remove the name first, as PerformAttempt does with Connection.
void CXHTTPConnection::AddDefaultHeader(CXStringArgument name, CXStringArgument value) {
  m_defaultHeaders.push_back({CXString(name), CXString(value)});
}

// Removes every entry of that name, not just the first.
void CXHTTPConnection::RemoveDefaultHeader(CXStringArgument name) {
  std::erase_if(m_defaultHeaders,
                [&name](const CXHTTPHeader& header) { return EqualsNoCase(header.name, name); });
}

CXString CXHTTPConnection::GetDefaultHeader(CXStringArgument name) const {
  for (const CXHTTPHeader& header : m_defaultHeaders) {
    if (EqualsNoCase(header.name, name)) {
      return header.value;
    }
  }
  return CXString();
}

// Compares bytes exactly, so the name must be given in lower case: "Location" finds nothing,
// "location" finds the header.
CXString CXHTTPConnection::GetResponseHeader(CXStringArgument name) const {
  for (const CXHTTPHeader& header : m_lastResponseHeaders) {
    if (header.name.EqualsArgument(name)) {
      return header.value;
    }
  }
  return CXString();
}

CXResult CXHTTPConnection::RequestToString(const CXURI& uri,
                                           CXString& text,
                                           const CXStreamProgressCallback& progress) {
  // Into the memory body rather than a growable stream: a server's Content-Length then
  // cannot make the client reserve more than kMemoryBodyLimit.
  const CXResult result = PerformRequest(uri, nullptr, progress);
  // The body is copied even after a failure. Only the last attempt's body remains, since each
  // exchange overwrites m_lastBody.
  text = FromEdit(m_lastBody);
  return result;
}

CXResult CXHTTPConnection::PerformRequest(const CXURI& requested,
                                          CXStream* output,
                                          const CXStreamProgressCallback& progress) {
  CXURI uri = requested;
  // The output's position and size at entry; every retry rewinds the output to them.
  int64_t startPosition = 0;
  uint64_t startSize = 0;
  if (output != nullptr) {
    startPosition = output->GetPosition();
    startSize = output->GetSize();
  }
  for (int attempt = 0;; ++attempt) {
    // Undoes whatever the previous attempt wrote, so a redirect's answer leaves nothing behind in
    // output.
    if (attempt > 0 && output != nullptr) {
      // Only touched when an attempt changed it, so streams without sizes keep no failure.
      if (output->GetSize() != startSize) {
        output->SetSize(startSize);
      }
      if (output->GetPosition() != startPosition) {
        output->Seek(startPosition, CXStreamSeekOrigin::Absolute);
      }
    }
    // This comes after the rewind so the output is restored even when the request gives up.
    // Attempt index 8 means the first request and seven redirects have already run.
    if (attempt == kMaxAttempts) {
      LogFormatted1Str("CXHTTPConnection::PerformRequest> too many redirects for %s",
                       requested.ToLogStringWithoutQuery());
      return CXResult::BadData;
    }
    PurgeIdleConnections();

    // A relative redirect location parses with an empty scheme. It fails here on the next pass
    // with WrongKind.
    const CXString& scheme = uri.GetScheme();
    bool secure = false;
    if (EqualsNoCase(scheme, "https")) {
      secure = true;
    } else if (!EqualsNoCase(scheme, "http")) {
      LogFormatted1Str("CXHTTPConnection::PerformRequest> unsupported scheme in %s",
                       uri.ToLogStringWithoutQuery());
      return CXResult::WrongKind;
    }
    // Checked on every pass, so a server's redirect location is screened the same way as the
    // caller's URI.
    if (!IsSafeToSend(uri)) {
      LogFormatted1Str("CXHTTPConnection::PerformRequest> refused URI with control characters: %s",
                       uri.ToLogStringWithoutQuery());
      return CXResult::InvalidArgument;
    }

    const CXResult result = PerformAttempt(uri, secure, output, progress);
    if (result != CXResult::OK) {
      return result;
    }
    if (!IsRedirect(m_lastStatus)) {
      return ResultOfStatus(m_lastStatus);
    }

    // Looked up in lower case because the stored response header names are lower case.
    CXURI next = CXURI::Parse(GetResponseHeader("location"));
    if (next.IsEmpty()) {
      LogFormatted1Str("CXHTTPConnection::PerformRequest> redirect without location from %s",
                       uri.ToLogStringWithoutQuery());
      return CXResult::BadData;
    }
    if (secure && EqualsNoCase(next.GetScheme(), "http")) {
      LogFormatted1Str("CXHTTPConnection::PerformRequest> refused redirect from https to %s",
                       next.ToLogStringWithoutQuery());
      return CXResult::AccessDenied;
    }
    // Credentials carry over only when the new URI has no user of its own and keeps the scheme,
    // host and port. A redirect to another host loses them.
    if (next.GetUser().IsEmpty() && uri.GetUser().IsNotEmpty() &&
        EqualsNoCase(next.GetScheme(), uri.GetScheme()) &&
        EqualsNoCase(next.GetHost(), uri.GetHost()) && next.GetPort() == uri.GetPort()) {
      next.SetUser(uri.GetUser());
      next.SetPassword(uri.GetPassword());
    }
    uri.MoveAssign(next);
  }
}

CXResult CXHTTPConnection::PerformAttempt(const CXURI& uri,
                                          bool secure,
                                          CXStream* output,
                                          const CXStreamProgressCallback& progress) {
  // Snapshot of the caller's headers. The cleanup puts it back on every return, so the Connection
  // and Authorization headers added below never outlive this attempt.
  const CXHTTPHeaderList savedHeaders = m_defaultHeaders;
  absl::Cleanup restoreHeaders = [this, &savedHeaders] { m_defaultHeaders = savedHeaders; };

  // Runs on every attempt. With no proxy configured it returns OK.
  const CXResult proxyResult = SetUpProxy();
  if (proxyResult != CXResult::OK) {
    return proxyResult;
  }
  // Port 0 means the URI gave none, so 443 or 80 is chosen by security.
  const int32_t port = uri.GetPort() != 0 ? uri.GetPort() : (secure ? kHTTPSPort : kHTTPPort);
  CXStream* stream = nullptr;
  const CXResult connected = GetConnection(uri.GetHost(), port, secure, stream);
  if (connected != CXResult::OK) {
    return connected;
  }
  if (stream == nullptr) {
    return CXResult::Failed;
  }

  // Removing before adding keeps exactly one Connection header.
  RemoveDefaultHeader("Connection");
  AddDefaultHeader("Connection", "Keep-Alive");
  // A caller's own Authorization header wins. Otherwise user and password are percent-decoded and
  // joined: user "a%40b" with password "x" is encoded from "a@b:x".
  if ((uri.GetUser().IsNotEmpty() || uri.GetPassword().IsNotEmpty()) &&
      GetDefaultHeader("Authorization").IsEmpty()) {
    const CXString credentials =
        FormatString("%s:%s", PercentDecode(uri.GetUser()), PercentDecode(uri.GetPassword()));
    AddDefaultHeader("Authorization",
                     FormatString("Basic %s", Base64Encode(credentials, CXStringArgument())));
    // Requests that carry credentials ask the server to close the connection afterwards.
    RemoveDefaultHeader("Connection");
    AddDefaultHeader("Connection", "Close");
  }

  // Only the jar's cookies that MaySendCookie allows for this host and security are sent.
  m_workingCookies.clear();
  for (const CXHTTPCookie& cookie : m_cookieJar) {
    if (MaySendCookie(cookie, uri.GetHost(), secure)) {
      m_workingCookies.push_back(cookie);
    }
  }
  m_currentOutput = output;
  CXResult result = PerformExchange(stream, uri.GetHost(), uri.GetPathAndQuery(), progress);
  // A stream failure replaces an OK exchange result.
  if (result == CXResult::OK && stream->GetResult() != CXResult::OK) {
    result = stream->GetResult();
  }
  // At this point the working list holds the cookies this response set. Each is stamped with the
  // attempt's host and security before it replaces the whole jar.
  for (CXHTTPCookie& cookie : m_workingCookies) {
    cookie.originHost = uri.GetHost();
    cookie.originSecure = secure;
  }
  m_cookieJar = m_workingCookies;
  m_currentOutput = nullptr;

  // The connection stays pooled only after a successful exchange whose answer said keep-alive. Any
  // other answer, including none, closes and forgets it.
  if (result != CXResult::OK || !EqualsNoCase(GetResponseHeader("connection"), "keep-alive")) {
    ReleaseConnection(stream);
  }
  return result;
}

CXResult CXHTTPConnection::PerformExchange(CXStream* connection,
                                           CXStringArgument host,
                                           CXStringArgument pathAndQuery,
                                           const CXStreamProgressCallback& progress) {
  CXHTTPRequest request;
  request.target = CXURI::Parse(pathAndQuery);
  request.method = "GET";
  // The host header goes first, then the default headers in their order.
  request.headers.Add("host", CXString(host));
  for (const CXHTTPHeader& header : m_defaultHeaders) {
    request.headers.Add(header.name, header.value);
  }
  if (!m_workingCookies.empty()) {
    // All working cookies are joined into one header as "name=value; name=value".
    CXStringEdit cookies;
    for (const CXHTTPCookie& cookie : m_workingCookies) {
      if (!cookies.IsEmpty()) {
        cookies.AppendArgument("; ");
      }
      static_cast<void>(cookies.AppendFormat("%s=%s", cookie.name, cookie.value));
    }
    request.headers.Add("cookie", FromEdit(cookies));
  }
  // Resumption needs an output that knows its size and can seek. An output already holding 1000
  // bytes asks for "bytes=1000-". An empty output asks for the whole resource.
  if (m_currentOutput != nullptr &&
      m_currentOutput->HasFlags(CXStreamFlags::SizeKnown | CXStreamFlags::RandomAccess)) {
    const uint64_t size = m_currentOutput->GetSize();
    if (size >= 1) {
      request.headers.Add("range", FormatString("bytes=%lld-", static_cast<long long>(size)));
    }
  }

  CXHTTPResponse response;
  response.output = m_currentOutput;
  const CXResult result = PerformTransaction(connection, request, response, progress);

  // Status, body, cookies and headers are recorded whatever the transaction's result, so callers
  // can inspect a failed answer.
  m_lastStatus = response.status;
  m_lastBody = response.memoryBody;
  m_workingCookies.clear();
  for (const CXString& value : response.headers.GetAll("set-cookie")) {
    m_workingCookies.push_back(ParseSetCookie(value));
  }
  m_lastResponseHeaders.clear();
  for (const auto& [name, value] : response.headers.GetEntries()) {
    m_lastResponseHeaders.push_back({name, value});
  }
  // Closing here is separate from the pool decision. PerformAttempt still releases the entry,
  // because "close" is not keep-alive.
  if (EqualsNoCase(response.headers.Get("connection"), "close")) {
    connection->Close();
  }
  return result;
}
