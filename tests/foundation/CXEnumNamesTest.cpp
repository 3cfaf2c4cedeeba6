// CXEnumNamesTest.cpp - enumeration values to and from their names.
#include "foundation/CXEnumNames.h"

#include "foundation/CXLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The first entry names the enumeration for log lines and the rest name values 0 to 3 in order.
// The empty string ends the table, so the count is 4.
const CXString kMetricNames[] = {
    "UIAlignmentMethod::ElementMetricEnum", "top", "bottom", "baseline", "left", "",
};

std::vector<std::string> g_lines;
void CaptureLine(const char* line) {
  g_lines.emplace_back(line);
}

TEST(CXEnumNames, ParsesNamesIgnoringAsciiCase) {
  const struct {
    const char* text;
    int32_t value;
  } cases[] = {
      {"Top", 0}, {"bottom", 1}, {"BASELINE", 2}, {"left", 3}, {"", 4},
  };
  // The sink is set so the test can show that no parse here logs; the empty text gives the count,
  // 4, silently.
  g_lines.clear();
  SetLogSink(CaptureLine);
  for (const auto& row : cases) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(ParseEnumValue(kMetricNames, CXString(row.text)), row.value);
  }
  SetLogSink(nullptr);
  EXPECT_TRUE(g_lines.empty());
  EXPECT_EQ(EnumValueCount(kMetricNames), 4);
}

TEST(CXEnumNames, UnknownNameIsLoggedAndGivesTheCount) {
  g_lines.clear();
  SetLogSink(CaptureLine);
  // An unknown name returns the count, 4, and is logged lowercased. Only the line's tail is
  // compared because the sink receives more text before it.
  EXPECT_EQ(ParseEnumValue(kMetricNames, CXString("Middle")), 4);
  SetLogSink(nullptr);
  ASSERT_EQ(g_lines.size(), 1u);
  const std::string expected =
      "ParseEnumValue> unknown 'UIAlignmentMethod::ElementMetricEnum' enum value 'middle'";
  const std::string& line = g_lines[0];
  ASSERT_GE(line.size(), expected.size());
  EXPECT_EQ(line.substr(line.size() - expected.size()), expected);
}

TEST(CXEnumNames, NamesValuesInsideTheTableOnly) {
  EXPECT_EQ(EnumValueName(kMetricNames, 0), "top");
  EXPECT_EQ(EnumValueName(kMetricNames, 3), "left");
  // 4 is the count, not a value, so it has no name; neither does -1.
  EXPECT_TRUE(EnumValueName(kMetricNames, 4).IsEmpty());
  EXPECT_TRUE(EnumValueName(kMetricNames, -1).IsEmpty());
}

}  // namespace
