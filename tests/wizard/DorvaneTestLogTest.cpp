// DorvaneTestLogTest.cpp - the test log's lines and the redaction of the settings option.
#include "wizard/DorvaneTestLog.h"

#include "foundation/support/TestText.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Registers the values that follow each --settings argument as text to hide; a trailing --settings
// with no value must be accepted. Each hidden value is replaced wherever it occurs, even twice in
// one argument, while other arguments such as the target path stay. Once CloseTestLog has run,
// values are no longer hidden.
TEST(DorvaneTestLog, LinesHideEverySettingsOptionValue) {
  RedactSettingsOptionValues({"dorvane.exe", "--target", "C:\\a", "--settings", "c2VjcmV0",
                              "--settings", "b3RoZXI=", "--settings"});
  const struct {
    const char* name;
    const char* text;
    std::vector<CXString> arguments;
    const char* expected;
  } cases[] = {
      {"Plain", "page 1", {}, "status page 1"},
      {"Arguments", "Copying $1 of $2", {"3", "7"}, "status Copying $1 of $2 | 3 | 7"},
      {"SecretInText", "--settings c2VjcmV0", {}, "status --settings <redacted>"},
      {"SecretTwiceInArgument", "x", {"c2VjcmV0c2VjcmV0"}, "status x | <redacted><redacted>"},
      {"SecondSecret", "b3RoZXI=", {}, "status <redacted>"},
      {"TargetStays", "C:\\a", {}, "status C:\\a"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Text(FormatTestLogLine("status", row.text, row.arguments)), row.expected);
  }
  CloseTestLog();
  EXPECT_EQ(Text(FormatTestLogLine("status", "c2VjcmV0", {})), "status c2VjcmV0");
}

}  // namespace
