/*
 * Checks two text helpers of the patch task. RedactedUriText hides the password in a URI's user
 * information and in its "p" query parameter, and leaves the CXURI itself unchanged.
 * LocaliseWithIntArgument fills the first marker of a loaded text with an integer.
 */
#include "patch/DorvaneTaskTexts.h"

#include "net/CXURI.h"

#include "PatchTestSupport.h"
#include "foundation/support/TestText.h"

#include <gtest/gtest.h>

namespace {

TEST(DorvaneTaskTexts, RedactedUriTextMasksPasswords) {
  const struct {
    const char* name;
    const char* uri;
    const char* expected;
  } cases[] = {
      {"Plain", "https://example.com/patch/control.txt", "https://example.com/patch/control.txt"},
      {"UserPassword", "https://reader!secret@example.com:8443/c.txt",
       "https://reader@example.com:8443/c.txt"},
      {"PasswordParameter", "https://example.com/c.txt?u=reader&p=secret&x=1",
       "https://example.com/c.txt?u=reader&p=***&x=1"},
      {"PasswordParameterFirst", "https://example.com/c.txt?p=secret",
       "https://example.com/c.txt?p=***"},
      {"OnlyTheParameterNamedP", "https://example.com/c.txt?pw=1&xp=2",
       "https://example.com/c.txt?pw=1&xp=2"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const CXURI uri(row.uri);
    EXPECT_EQ(Text(RedactedUriText(uri)), row.expected);
    // After redaction the URI's own text holds the password exactly when the input did, so
    // RedactedUriText leaves the URI it is given as it was.
    EXPECT_EQ(Text(uri.ToString()).find("secret") == std::string::npos,
              std::string(row.uri).find("secret") == std::string::npos);  // Kept in the URI.
  }
}

TEST(DorvaneTaskTexts, LocaliseWithIntArgumentFillsTheFirstMarker) {
  LoadTestTexts("\"$dorvane_task_copy_failed\" \"Copy failed ($1)\"\n");
  EXPECT_EQ(Text(LocaliseWithIntArgument("$dorvane_task_copy_failed", -17)), "Copy failed (-17)");
  // A key that is not in the table comes back as the key itself, "$" included, and no argument is
  // filled in.
  EXPECT_EQ(Text(LocaliseWithIntArgument("$not_in_the_table", 3)), "$not_in_the_table");
}

}  // namespace
