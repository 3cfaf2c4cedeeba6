// CXStringFormatTest.cpp - the formatting wrappers and where they deliver their text.
#include "foundation/CXStringFormat.h"

#include "foundation/CXLog.h"

#include "foundation/support/TestText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_lines;
// The log sink collects each line it is given so that the tests can inspect it.
void CaptureLine(const char* line) {
  g_lines.emplace_back(line);
}

bool g_hookSawLine = false;
std::string g_assertLine;
bool ConsumeAssertion(const char* line, const char*) {
  // The hook records the assertion line and reports that it consumed it.
  g_assertLine = line;
  g_hookSawLine = true;
  return true;
}

// Whether a captured line ends in the text (after its time-stamp prefix).
bool EndsWith(const std::string& line, const std::string& text) {
  return line.size() >= text.size() &&
         line.compare(line.size() - text.size(), text.size(), text) == 0;
}

TEST(CXStringFormat, WrappersDeliverFormattedStrings) {
  const struct {
    const char* name;
    CXString made;
    const char* expected;
  } cases[] = {
      {"Format0", Format0("100%% done"), "100% done"},
      {"FormatInt", FormatInt("<%5d>", -42), "<  -42>"},
      {"FormatIntInt", FormatIntInt("%dx%d", 640, 480), "640x480"},
      {"FormatIntStr", FormatIntStr("%03d %s", 7, "items"), "007 items"},
      {"FormatStrStr", FormatStrStr("%s=%s", "key", "a longer value"), "key=a longer value"},
      {"FormatStrStrStr", FormatStrStrStr("%s/%s/%s", "a", "b", "c"), "a/b/c"},
      {"FormatDouble", FormatDouble("%.3f", 3.14159), "3.142"},
      {"Generic", FormatString("%s %u %lld", CXString("seven b"), 5u, -1ll), "seven b 5 -1"},
      {"RejectedGivesEmpty", FormatIntStr("%s %d", 7, "items"), ""},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Text(row.made), row.expected);
  }
}

TEST(CXStringFormat, FormatStrStrStrIntReplacesTheEditsText) {
  CXStringEdit edit("old text", 8);
  // The formatted text replaces "old text" rather than being appended to it.
  EXPECT_TRUE(edit.FormatStrStrStrInt("%s %s %s #%d", "a", "b", "c", 9));
  EXPECT_EQ(std::string(edit.AsArgument().AsStringView()), "a b c #9");
  // A failed format here empties the edit, unlike AppendFormat, which keeps the text.
  EXPECT_FALSE(edit.FormatStrStrStrInt("%d", "a", "b", "c", 9));
  EXPECT_EQ(edit.GetLength(), 0);
}

TEST(CXStringFormat, AssignsFormattedTextToExistingStrings) {
  CXString address("old text, long enough for a block");
  // The result is much shorter than the old text, so no leftover bytes may remain.
  AssignFormattedBytes4(address, "%d.%d.%d.%d", 192, 168, 0, 255);
  EXPECT_EQ(Text(address), "192.168.0.255");

  const struct {
    const char* name;
    void (*assign)(CXString&);
    const char* expected;
  } cases[] = {
      {"Int", [](CXString& s) { AssignFormattedInt(s, "%d", -7); }, "-7"},
      {"Int64",
       [](CXString& s) { AssignFormattedInt64(s, "%lld", std::numeric_limits<int64_t>::min()); },
       "-9223372036854775808"},
      {"UInt", [](CXString& s) { AssignFormattedUInt(s, "%u", 4294967295u); }, "4294967295"},
      {"UInt64", [](CXString& s) { AssignFormattedUInt64(s, "%llu", 18446744073709551615ull); },
       "18446744073709551615"},
      {"String", [](CXString& s) { AssignFormattedString(s, "[%s]", "x"); }, "[x]"},
      {"StringInt", [](CXString& s) { AssignFormattedStringInt(s, "%s:%d", "port", 443); },
       "port:443"},
      {"AssignInt", [](CXString& s) { AssignInt(s, -2147483647 - 1); }, "-2147483648"},
      {"AssignInt64", [](CXString& s) { AssignInt64(s, 9223372036854775807); },
       "9223372036854775807"},
      {"RejectedClears", [](CXString& s) { AssignFormattedInt(s, "%s", 1); }, ""},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // Each row starts from "previous", so an assignment that fails to replace the text shows up.
    CXString target("previous");
    row.assign(target);
    EXPECT_EQ(Text(target), row.expected);
  }
}

TEST(CXStringFormat, LogWrappersWriteLogLines) {
  g_lines.clear();
  // The sink is installed only around these calls and then removed, so no other test's lines reach
  // g_lines.
  SetLogSink(CaptureLine);
  // %% in the format becomes a single % in the logged line.
  LogFormatted0("CXStringFormatTest> plain 100%%");
  LogFormatted1Str("CXStringFormatTest> file %s", "C:/a b");
  LogFormatted1Int("CXStringFormatTest> code %d", -10);
  LogFormatted2Int("CXStringFormatTest> %d of %d", 3, 4);
  SetLogSink(nullptr);

  const char* expected[] = {
      "CXStringFormatTest> plain 100%",
      "CXStringFormatTest> file C:/a b",
      "CXStringFormatTest> code -10",
      "CXStringFormatTest> 3 of 4",
  };
  ASSERT_EQ(g_lines.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(EndsWith(g_lines[i], expected[i])) << g_lines[i];
  }
}

TEST(CXStringFormat, AssertFormattedWritesAnAssertionLine) {
  g_lines.clear();
  g_hookSawLine = false;
  SetLogSink(CaptureLine);
  SetAssertionHook(ConsumeAssertion);
  // %%d must reach the hook as the literal text %d.
  AssertFormatted0("CXStringFormatTest> broken %%d");
  SetAssertionHook(nullptr);
  SetLogSink(nullptr);

  ASSERT_TRUE(g_hookSawLine);
  EXPECT_TRUE(EndsWith(g_assertLine, "CXStringFormatTest> broken %d")) << g_assertLine;
}

}  // namespace
