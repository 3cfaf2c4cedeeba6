/*
 * Tests CXHTTPHeaderMap and RecaseHeaderName. Entries are ordered by name compared without case.
 * Equal names keep the order they were added in. Get matches without case, GetAll matches byte for
 * byte, Set collapses all case variants into one entry, and Remove reports how many entries went.
 */
#include "net/CXHTTPHeaderMap.h"

#include "foundation/support/TestText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Flattens the map's entries, in iteration order, into "name=value" strings so a whole ordering
// can be compared in one check.
std::vector<std::string> Names(const CXHTTPHeaderMap& map) {
  std::vector<std::string> names;
  for (const auto& [name, value] : map.GetEntries()) {
    names.push_back(Text(name) + "=" + Text(value));
  }
  return names;
}

TEST(CXHTTPHeaderMap, OrdersNamesWithoutCaseAndKeepsInsertionOrder) {
  CXHTTPHeaderMap map;
  map.Add("x-b", "1");
  map.Add("Accept", "2");
  map.Add("X-B", "3");
  map.Add("host", "4");
  EXPECT_EQ(Names(map), (std::vector<std::string>{"Accept=2", "host=4", "x-b=1", "X-B=3"}));
  EXPECT_EQ(Text(map.Get("X-b")), "1");
  EXPECT_EQ(Text(map.Get("missing")), "");
  // GetAll matches names byte for byte, from the first of the equal names.
  ASSERT_EQ(map.GetAll("x-b").size(), 1u);
  EXPECT_TRUE(map.GetAll("X-B").empty());

  // "x-b" and "X-B" both go, replaced by one entry spelled as passed to Set. Remove then returns 1
  // for the single match and 0 once it is gone.
  map.Set("X-B", "5");
  EXPECT_EQ(Names(map), (std::vector<std::string>{"Accept=2", "host=4", "X-B=5"}));
  EXPECT_EQ(map.Remove("x-b"), 1);
  EXPECT_EQ(map.Remove("x-b"), 0);
}

TEST(RecaseHeaderName, UpperCasesWordStarts) {
  const struct {
    const char* name;
    const char* expected;
  } rows[] = {
      {"content-type", "Content-Type"},
      {"x-my-header", "X-My-Header"},
      {"eTag", "ETag"},
      {"-a", "-A"},
      {"", ""},
      {"1-b", "1-B"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Text(RecaseHeaderName(row.name)), row.expected);
  }
  // The argument is five bytes with a NUL in the middle, yet the recased result reads as "Ab".
  EXPECT_EQ(Text(RecaseHeaderName(CXStringArgument("ab\0cd", 5))), "Ab");
}

}  // namespace
