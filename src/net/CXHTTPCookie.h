// CXHTTPCookie.h - cookies as a response sets them and the next request returns them.
//
// Threads: values; one thread at a time.
#pragma once

#include "foundation/CXString.h"
#include "foundation/CXStringArgument.h"

#include <vector>

struct CXHTTPCookie {
  CXString name;
  CXString value;
  CXString path;
  CXString domain;
  // Where the response that set the cookie came from; a cookie goes back only there.
  CXString originHost;
  bool originSecure = false;
};

using CXHTTPCookieList = std::vector<CXHTTPCookie>;

// One Set-Cookie value: name=value, then attributes separated by ';', of which path and
// domain are kept. A first piece without '=' is a value with an empty name. Names and
// values are cut free of surrounding blanks, tabs, CR and LF. The origin stays empty.
CXHTTPCookie ParseSetCookie(CXStringArgument text);

// Whether a cookie may go with a request to host: only to the host that set it (ASCII case
// ignored), and a cookie set over TLS never over a plain connection.
bool MaySendCookie(const CXHTTPCookie& cookie, CXStringArgument host, bool secure);
