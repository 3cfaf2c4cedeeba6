// CXStreamProxyHTTP.h - a TCP connection through an HTTP proxy's CONNECT tunnel.
//
// After Open the stream carries the target's bytes (TLS runs inside it); everything else
// is CXStreamTCP's. Threads: as CXStreamTCP.
#pragma once

#include "net/CXIPv4Address.h"
#include "net/CXStreamTCP.h"
#include "foundation/CXStringArgument.h"

#include <cstdint>

class CXStreamProxyHTTP : public CXStreamTCP {
 public:
  static constexpr uint32_t kConnectTimeoutMilliseconds = 10000;

  // Connects to the proxy and asks for a tunnel to host:port. Success shows as the Open
  // flag with result OK, the stream standing at the first byte after the proxy's reply
  // head. The reply's status is not examined: a refusal shows later, as a failed TLS
  // handshake. Failure closes the stream with the TCP result.
  // Blocks: for the connect and the proxy's reply.
  void Open(CXStringArgument host, int32_t port, const CXIPv4Address& proxy);
};
