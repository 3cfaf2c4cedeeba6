/*
 * Tests percent encoding and decoding on byte strings. Encoding keeps unreserved characters and
 * bytes listed in `allowed`, and writes every other byte as a lowercase escape; for example,
 * "100%" becomes "100%25". Decoding turns '+' into a space and passes any malformed escape through
 * unchanged. Both directions stop at a literal zero byte.
 */
#include "io/CXPercentCoding.h"

#include "foundation/support/TestText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CXPercentCoding, PercentEncode) {
  const struct {
    const char* name;
    std::string text;
    const char* allowed;
    const char* expected;
  } cases[] = {
      {"SpaceSlashUmlaut", "a b/\xc3\xbc", "/", "a%20b/%c3%bc"},
      {"Unreserved", "AZaz09-._~", "", "AZaz09-._~"},
      {"SlashNotAllowed", "a/b", "", "a%2fb"},
      {"PercentItself", "100%", "", "100%25"},
      {"AllowedSet", "a:b/c?d", ":/", "a:b/c%3fd"},
      {"HighAndControlBytes", "\x7f\xff\x01", "", "%7f%ff%01"},
      {"StopsAtZeroByte", std::string("a\0b", 3), "", "a"},
      {"Empty", "", "/", ""},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Text(PercentEncode(CXStringArgument(row.text), row.allowed)), row.expected);
  }
}

TEST(CXPercentCoding, PercentDecode) {
  const struct {
    const char* name;
    std::string text;
    std::string expected;
  } cases[] = {
      {"PlusAndShortEscape", "a+b%2", "a b%2"},
      {"BothCases", "%41%4a%4A", "AJJ"},
      {"NotHex", "%zz%g1", "%zz%g1"},
      {"LonePercent", "%", "%"},
      {"PercentAndOneDigit", "%4", "%4"},
      {"DecodedOnce", "%2541", "%41"},
      {"Utf8", "%c3%bc", "\xc3\xbc"},
      {"EncodedPlusStays", "a%2bb", "a+b"},
      {"EncodedZeroByte", "a%00b", std::string("a\0b", 3)},
      {"StopsAtZeroByte", std::string("a\0%20", 5), "a"},
      {"Empty", "", ""},
  };
  // Decoding runs in a single pass, so "%2541" decodes to "%41" and not further to "A". An escaped
  // "%00" still yields a zero byte, while a literal zero byte ends the input.
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Text(PercentDecode(CXStringArgument(row.text))), row.expected);
  }
}

}  // namespace
