// CXHTTPCookie.cpp - Set-Cookie parsing and the sending rule.
#include "net/CXHTTPCookie.h"

#include "foundation/CXUnicode.h"

#include <string_view>

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && IsBlank(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

CXString StringOf(std::string_view text) {
  return CXString(CXStringArgument(text));
}

// Splits one piece at its first '='; without one the name is empty and the piece is the
// value.
void SplitPiece(std::string_view piece, std::string_view& name, std::string_view& value) {
  const size_t equals = piece.find('=');
  if (equals == std::string_view::npos) {
    name = std::string_view();
    value = Trim(piece);
    return;
  }
  name = Trim(piece.substr(0, equals));
  value = Trim(piece.substr(equals + 1));
}

}  // namespace

// The first piece gives name and value; only Path and Domain are kept from the rest, matched
// without case, and other attributes are ignored. For example, "id=7; Path=/a; HttpOnly" gives
// name "id", value "7" and path "/a".
CXHTTPCookie ParseSetCookie(CXStringArgument text) {
  CXHTTPCookie cookie;
  std::string_view rest = text.AsStringView();
  bool first = true;
  for (;;) {
    const size_t semicolon = rest.find(';');
    const std::string_view piece = rest.substr(0, semicolon);
    std::string_view name;
    std::string_view value;
    SplitPiece(piece, name, value);
    // A first piece without '=' leaves the name empty, and its whole text becomes the value.
    if (first) {
      cookie.name = StringOf(name);
      cookie.value = StringOf(value);
      first = false;
    } else if (CompareNoCase(CXStringArgument(name), "path") == 0) {
      cookie.path = StringOf(value);
    } else if (CompareNoCase(CXStringArgument(name), "domain") == 0) {
      cookie.domain = StringOf(value);
    }
    // The last piece has no semicolon after it, which ends the loop.
    if (semicolon == std::string_view::npos) {
      return cookie;
    }
    rest.remove_prefix(semicolon + 1);
  }
}

bool MaySendCookie(const CXHTTPCookie& cookie, CXStringArgument host, bool secure) {
  // Cookies go only to their exact origin host, compared without case; domain and path are not
  // consulted, and a cookie with no origin host is never sent.
  if (cookie.originSecure && !secure) {
    return false;
  }
  return cookie.originHost.IsNotEmpty() && EqualsNoCase(cookie.originHost, host);
}
