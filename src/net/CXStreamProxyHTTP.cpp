// CXStreamProxyHTTP.cpp - the CONNECT tunnel.
#include "net/CXStreamProxyHTTP.h"

#include "foundation/CXStringEdit.h"

void CXStreamProxyHTTP::Open(CXStringArgument host, int32_t port, const CXIPv4Address& proxy) {
  CXStreamTCP::Open(proxy, kConnectTimeoutMilliseconds);
  if (GetResult() != CXResult::OK) {
    return;
  }
  CXStringEdit request;
  // The blank before the first line end is what proxies have always been sent here.
  static_cast<void>(request.AppendFormat("CONNECT %s:%d HTTP/1.0 \r\n\r\n", host, port));
  Write(request.GetData(), static_cast<uint64_t>(request.GetLength()));

  // The reply head ends at the first CR LF CR LF (or LF CR LF CR): equal counts of CR and LF
  // bytes in a run, at least two of one kind.
  int carriageReturns = 0;
  int lineFeeds = 0;
  for (;;) {
    char c = 0;
    if (Read(&c, 1) != 1 || GetResult() != CXResult::OK) {
      Close();
      return;
    }
    if (c == '\r') {
      ++carriageReturns;
    } else if (c == '\n') {
      ++lineFeeds;
    } else {
      carriageReturns = 0;
      lineFeeds = 0;
    }
    if (carriageReturns == lineFeeds && carriageReturns >= 2) {
      return;
    }
  }
}
