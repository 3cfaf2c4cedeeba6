// ProcessCommandLineTest.cpp - command lines applied to the run options (the silent check,
// which ends the process, is tested through the program in tests/wizard).
#include "patch/ProcessCommandLine.h"

#include "patch/DorvaneRunOptions.h"
#include "foundation/support/TestText.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Puts a program name first as argv[0], so the options start at index 1 as they do in a real
// command line; arguments is a copy, so the caller's vector is untouched. handedOver selects the
// parser for a line passed on to an already running copy.
bool Process(std::vector<const char*> arguments, bool handedOver = false) {
  arguments.insert(arguments.begin(), "dorvane.exe");
  const int argc = static_cast<int>(arguments.size());
  return handedOver ? ProcessHandedOverCommandLine(argc, arguments.data())
                    : ProcessCommandLine(argc, arguments.data());
}

// The run options' flags, as bits of a table row.
enum RunFlag : unsigned {
  kStart = 1,
  kSelfDelete = 2,
  kSetStream = 4,
  kLaunch = 8,
  kUninstall = 16,
  kNoShortcut = 32,
};

TEST(ProcessCommandLine, AppliesOptionsToRunOptions) {
  struct Case {
    const char* name;
    std::vector<const char*> arguments;
    unsigned flags;
    const char* target;
    int32_t stage;
    const char* locale;
  };
  // The rows show that the target turns '\' into '/' and keeps a trailing separator, that a stage
  // which is not a number, or is "-1" (which is taken as an option), leaves 0, that the locale is
  // upper-cased and left empty when no value follows, and that unknown or differently cased
  // spellings are ignored while the line is still accepted.
  const Case cases[] = {
      {"Nothing", {}, 0, "", 0, "US"},
      {"WindowsTarget",
       {"--target", "C:\\Games\\Host Dir\\", "--start"},
       kStart,
       "C:/Games/Host Dir/",
       0,
       "US"},
      {"AllFlags",
       {"--selfdeleteonexit", "--setstream", "--launchtargetonexit", "--uninstall",
        "--no-desktop-shortcut"},
       kSelfDelete | kSetStream | kLaunch | kUninstall | kNoShortcut,
       "",
       0,
       "US"},
      {"Stage", {"--escalationstage", "3"}, 0, "", 3, "US"},
      {"StageNotANumber", {"--escalationstage", "two"}, 0, "", 0, "US"},
      {"NegativeStageIsAnOption", {"--escalationstage", "-1"}, 0, "", 0, "US"},
      {"LocaleUpperCased", {"--locale", "de"}, 0, "", 0, "DE"},
      {"LocaleWithoutValue", {"--locale"}, 0, "", 0, ""},
      {"RepeatedStartStillStarts", {"--start", "--start"}, kStart, "", 0, "US"},
      {"UnknownSpellingsIgnored", {"-s", "--Start"}, 0, "", 0, "US"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    // The run options are shared by the whole process and keep what earlier lines set, so each row
    // starts from defaults.
    GetRunOptions() = DorvaneRunOptions();
    EXPECT_TRUE(Process(row.arguments));
    const DorvaneRunOptions& options = GetRunOptions();
    EXPECT_EQ(Text(options.targetPath), row.target);
    EXPECT_EQ(options.escalationStage, row.stage);
    EXPECT_EQ(options.startImmediately, (row.flags & kStart) != 0);
    EXPECT_EQ(options.selfDeleteOnExit, (row.flags & kSelfDelete) != 0);
    EXPECT_EQ(options.streamSetupOnly, (row.flags & kSetStream) != 0);
    EXPECT_EQ(options.launchTargetOnExit, (row.flags & kLaunch) != 0);
    EXPECT_EQ(options.uninstallMode, (row.flags & kUninstall) != 0);
    EXPECT_EQ(options.desktopShortcutWanted, (row.flags & kNoShortcut) == 0);
    EXPECT_EQ(Text(options.localeCode), row.locale);
    EXPECT_FALSE(options.settingsOverridden);
  }
  // Reset to defaults so that later tests do not see this test's options.
  GetRunOptions() = DorvaneRunOptions();
}

// A second line keeps the target, uninstall mode and the shortcut choice from the first, while the
// locale goes back to "US".
TEST(ProcessCommandLine, LaterCommandLineKeepsWhatItDoesNotGive) {
  GetRunOptions() = DorvaneRunOptions();
  ASSERT_TRUE(Process({"--target", "D:\\Host", "--uninstall", "--no-desktop-shortcut", "--start",
                       "--locale", "fr"}));
  ASSERT_TRUE(Process({"--setstream"}));
  const DorvaneRunOptions& options = GetRunOptions();
  EXPECT_EQ(Text(options.targetPath), "D:/Host");
  EXPECT_TRUE(options.uninstallMode);
  EXPECT_FALSE(options.desktopShortcutWanted);
  EXPECT_FALSE(options.startImmediately);  // The four flags follow each command line.
  EXPECT_TRUE(options.streamSetupOnly);
  EXPECT_EQ(Text(options.localeCode), "US");
  GetRunOptions() = DorvaneRunOptions();
}

// A handed-over line asking for the silent check is refused as a whole: neither its --uninstall
// nor its --target is applied.
TEST(ProcessCommandLine, HandedOverCheckIsRefusedWithoutChanges) {
  GetRunOptions() = DorvaneRunOptions();
  // A running copy must not end itself for another start's silent check.
  EXPECT_FALSE(Process({"--checkforpatch", "--uninstall", "--target", "E:\\Other"}, true));
  EXPECT_FALSE(GetRunOptions().uninstallMode);
  EXPECT_TRUE(GetRunOptions().targetPath.IsEmpty());

  // The same line without the check is accepted and applied.
  EXPECT_TRUE(Process({"--uninstall", "--target", "E:\\Other"}, true));
  EXPECT_TRUE(GetRunOptions().uninstallMode);
  EXPECT_EQ(Text(GetRunOptions().targetPath), "E:/Other");
  GetRunOptions() = DorvaneRunOptions();
}

TEST(ProcessCommandLine, HandedOverLineKeepsStageSelfDeleteAndSettings) {
  GetRunOptions() = DorvaneRunOptions();
  // Set to values other than the defaults so the final checks can tell that they were kept.
  GetRunOptions().escalationStage = 2;
  GetRunOptions().selfDeleteOnExit = true;
  // Each of these lines is refused because it carries --escalationstage, --selfdeleteonexit or
  // --settings, and its --uninstall is not applied either.
  const std::vector<const char*> refused[] = {
      {"--escalationstage", "3", "--uninstall"},
      {"--selfdeleteonexit", "--uninstall"},
      {"--settings", "a=1", "--uninstall"},
  };
  for (const auto& arguments : refused) {
    SCOPED_TRACE(arguments[0]);
    EXPECT_FALSE(Process(arguments, true));
    EXPECT_FALSE(GetRunOptions().uninstallMode);
  }
  // An accepted line leaves the stage and the self-delete flag as they were.
  EXPECT_TRUE(Process({"--uninstall"}, true));
  EXPECT_TRUE(GetRunOptions().uninstallMode);
  EXPECT_EQ(GetRunOptions().escalationStage, 2);
  EXPECT_TRUE(GetRunOptions().selfDeleteOnExit);
  GetRunOptions() = DorvaneRunOptions();
}

}  // namespace
