/*
 * Tests two cookie functions. ParseSetCookie splits a Set-Cookie text into name, value, path and
 * domain. MaySendCookie decides whether a stored cookie goes back to a host. Per the rows,
 * ParseSetCookie trims spaces, tabs and line ends, cuts the name at the first '=' (so "a=b" stays
 * the value), matches attribute names without case, and ignores an attribute with no '='. Text
 * with no '=' becomes the value under an empty name.
 */
#include "net/CXHTTPCookie.h"

#include "foundation/support/TestText.h"

#include <gtest/gtest.h>

namespace {

TEST(CXHTTPCookie, ParsesSetCookie) {
  const struct {
    const char* text;
    const char* name;
    const char* value;
    const char* path;
    const char* domain;
  } rows[] = {
      {"id=42", "id", "42", "", ""},
      {" id = a=b ; Path=/x; DOMAIN=example.com; Secure", "id", "a=b", "/x", "example.com"},
      {"novalue", "", "novalue", "", ""},
      {"a=1;;path", "a", "1", "", ""},
      {"\tb=2\r\n; path= /p ", "b", "2", "/p", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    const CXHTTPCookie cookie = ParseSetCookie(row.text);
    EXPECT_EQ(Text(cookie.name), row.name);
    EXPECT_EQ(Text(cookie.value), row.value);
    EXPECT_EQ(Text(cookie.path), row.path);
    EXPECT_EQ(Text(cookie.domain), row.domain);
  }
}

// Hosts are compared without case but must match exactly, so a subdomain is refused. A cookie from
// a secure origin goes only over a secure connection, and a default cookie with an empty host is
// never sent.
TEST(CXHTTPCookie, GoesBackOnlyToItsOrigin) {
  CXHTTPCookie plain;
  plain.originHost = "Example.com";
  CXHTTPCookie secure;
  secure.originHost = "example.com";
  secure.originSecure = true;
  EXPECT_TRUE(MaySendCookie(plain, "example.COM", false));
  EXPECT_TRUE(MaySendCookie(plain, "example.com", true));
  EXPECT_FALSE(MaySendCookie(plain, "other.com", false));
  EXPECT_FALSE(MaySendCookie(plain, "sub.example.com", false));
  EXPECT_TRUE(MaySendCookie(secure, "example.com", true));
  EXPECT_FALSE(MaySendCookie(secure, "example.com", false));
  EXPECT_FALSE(MaySendCookie(CXHTTPCookie(), "", false));
}

}  // namespace
