// DorvaneHandOffDuringTaskTest.cpp - a command line handed over while the wizard runs a task:
// taken (so the second start ends instead of opening a wizard beside the task), noted, and
// not applied; the silent check alone still goes back to the second start.
#include "wizard/DorvaneHandOff.h"

#include "DorvaneWizardScope.h"

#include "patch/DorvaneRunOptions.h"
#include "foundation/support/TestFolder.h"
#include "foundation/support/TestWide.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

TEST(DorvaneHandOff, WizardRunningATaskTakesTheLineWithoutApplyingIt) {
  TestFolder logs;
  ::SetEnvironmentVariableW(L"DORVANE_TEST_LOG", Widen(logs.PathOf("log.txt")).c_str());
  OpenTestLogFromEnvironment();
  GetRunOptions() = DorvaneRunOptions();
  GetRunOptions().targetPath = "C:/first";

  const struct {
    const char* name;
    std::vector<const char*> argv;
    bool taken;
    const char* logLine;  // Noted when taken.
  } cases[] = {
      {"Uninstall", {"", "--uninstall"}, true, "hand-off-not-applied  | --uninstall"},
      {"TargetAndStart",
       {"", "--target", "C:\\other", "--start"},
       true,
       "hand-off-not-applied  | --target | C:\\other | --start"},
      {"LaunchOnExit",
       {"", "--launchtargetonexit"},
       true,
       "hand-off-not-applied  | --launchtargetonexit"},
      {"Settings", {"", "--settings", "eA=="}, true, "hand-off-not-applied  | --settings | eA=="},
      {"SilentCheck", {"", "--checkforpatch", "--target", "C:\\x"}, false, nullptr},
  };
  DorvaneHandOffBlockers busy;
  busy.pageBusy = true;
  busy.taskRunning = true;
  auto* receiver = reinterpret_cast<CXUIWindow*>(0x10);  // Only compared, never used.
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    CXUIWindow* raised = AcceptHandedOverCommandLine(
        receiver, busy, static_cast<int>(row.argv.size()), row.argv.data());
    EXPECT_EQ(raised, row.taken ? receiver : nullptr);
    const DorvaneRunOptions& options = GetRunOptions();
    EXPECT_FALSE(options.uninstallMode);
    EXPECT_FALSE(options.startImmediately);
    EXPECT_FALSE(options.launchTargetOnExit);
    EXPECT_EQ(std::string(options.targetPath.GetData()), "C:/first");
    const std::vector<std::string> lines = ReadTestLogLines(logs.PathOf("log.txt"));
    if (row.logLine != nullptr) {
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines.back(), row.logLine);
    }
  }
  // A wizard that is ending still refuses, busy or not.
  busy.relaunchStarted = true;
  const char* const uninstall[] = {"", "--uninstall"};
  EXPECT_EQ(AcceptHandedOverCommandLine(receiver, busy, 2, uninstall), nullptr);

  CloseTestLog();
  ::SetEnvironmentVariableW(L"DORVANE_TEST_LOG", nullptr);
  GetRunOptions() = DorvaneRunOptions();
}

}  // namespace
