// DorvaneStreamService.h - the maker's stream service: its address, its two requests and
// the addresses its answers may name.
//
// The service is asked which streams a user may follow (the stream check) and whether a
// stream has a patch for an installed build (the stream file). Every request is one GET over
// HTTPS whose answer is a TextConfig document; the password travels only in the query
// value "p", which the network layer masks in its log lines. Stateless; any thread; the
// requests block.
#pragma once

#include "net/CXURI.h"
#include "datanodes/DNValue.h"
#include "foundation/CXResult.h"
#include "foundation/CXString.h"
#include "foundation/CXStringArgument.h"

#include <cstdint>

// The configuration key of the base address, and its value when the key is absent or empty.
inline constexpr const char* kStreamServiceAddressKey = "stream-service-address";
inline constexpr const char* kDefaultStreamServiceAddress = "https://streams.dorvane.example";

// The stream check without the key "i": the form the silent check sends.
inline constexpr int32_t kSilentStreamCheck = -1;

// The base address "https://host[:port]" from the configuration's "stream-service-address",
// or the built-in default. InvalidArgument (logged without the value) for any other scheme,
// no host, user information, a path or a query: credentials go nowhere but over HTTPS to
// the one configured host.
[[nodiscard]] CXResult GetStreamServiceAddress(const DNValueRef& config, CXString& address);

// The stream check: u, p, loc, id, then i (0 or 1, installation mode; left out for
// kSilentStreamCheck) and iid. Every text value is percent-encoded.
CXURI MakeStreamCheckUri(CXStringArgument address,
                         CXStringArgument userName,
                         CXStringArgument password,
                         CXStringArgument localeCode,
                         CXStringArgument bundleId,
                         int32_t installationMode,
                         CXStringArgument installationId);
// The stream file request: u, p, stream, build, loc, each percent-encoded.
CXURI MakeStreamFileUri(CXStringArgument address,
                        CXStringArgument userName,
                        CXStringArgument password,
                        CXStringArgument streamId,
                        CXStringArgument build,
                        CXStringArgument localeCode);

// Performs the GET on a connection of its own and reads the body as a TextConfig document
// into answer. The codes of CXHTTPConnection::RequestToString (AccessDenied for a
// certificate that is not trusted, InvalidArgument for an unexpected status); answer is
// then left alone.
// Blocks: for the request.
[[nodiscard]] CXResult RequestStreamServiceAnswer(const CXURI& uri, DNValueRef& answer);

// Whether a control-file or installation-data address taken from a service answer may be
// used: https with a host. Local and plain-http addresses come only from the local
// configuration (offline data), never from the network.
bool IsAcceptedServiceFileUrl(CXStringArgument url);
