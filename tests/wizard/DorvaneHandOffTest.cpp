// DorvaneHandOffTest.cpp - the single-instance hand-off: the sender's command-line tail and
// its refusal to hand over a relaunched stage, the wizard's decision on a received command
// line, and the real program started twice.
#include "wizard/DorvaneHandOff.h"

#include "DorvaneProgramCopy.h"
#include "NetTestServer.h"
#include "WizardProgramRig.h"
#include "driver/UIDriver.h"

#include "window/CXUIWindow.h"
#include "patch/DorvaneRunOptions.h"
#include "foundation/support/ChildProcessRun.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// The tail is what follows the program name and the blanks after it. A quoted program name ends
// only at its closing quote, so an unclosed quote leaves no tail. The expected bytes in the last
// row are the UTF-8 encoding of the two wide characters.
TEST(DorvaneHandOff, CommandLineTailFollowsProgramName) {
  const struct {
    const char* name;
    const wchar_t* commandLine;
    std::string expected;
  } cases[] = {
      {"QuotedProgram", L"\"C:\\a b\\dorvane.exe\" --target \"C:\\dir with space\" --start",
       "--target \"C:\\dir with space\" --start"},
      {"PlainProgram", L"dorvane.exe\t --uninstall", "--uninstall"},
      {"NoArguments", L"\"C:\\a b\\dorvane.exe\"", ""},
      {"OnlyBlanks", L"dorvane.exe   ", ""},
      {"UnclosedQuote", L"\"C:\\a b\\dorvane.exe --start", ""},
      {"OutsideAnsiCodePage", L"d.exe --target C:\\\x65e5\x03a9",
       "--target C:\\\xe6\x97\xa5\xce\xa9"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(GetCommandLineTail(row.commandLine), row.expected);
  }
}

// The option counts only as a whole argument after the program name, quoted or not. The same word
// as another option's value, or in the program name's place, does not count.
TEST(DorvaneHandOff, EscalationStageIsNeverHandedOver) {
  const struct {
    const char* name;
    const wchar_t* commandLine;
    bool expected;
  } cases[] = {
      {"Stage", L"d.exe --target C:\\x --escalationstage 1 --start", true},
      {"StageLast", L"d.exe --escalationstage", true},
      {"QuotedStage", L"d.exe \"--escalationstage\" 2", true},
      {"OtherOptions", L"d.exe --target C:\\x --start", false},
      {"StageAsValue", L"d.exe --target escalationstage", false},
      {"ProgramNamedLikeIt", L"--escalationstage --start", false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(CommandLineNamesEscalationStage(row.commandLine), row.expected);
  }
}

TEST(DorvaneHandOff, BusyRelaunchedOrQuittingWizardRefusesAndAppliesNothing) {
  const char* const argv[] = {"", "--uninstall"};
  const struct {
    const char* name;
    DorvaneHandOffBlockers blockers;
  } refusals[] = {
      {"PageBusy", {true, false, false}},
      {"RelaunchStarted", {false, true, false}},
      {"Quitting", {false, false, true}},
  };
  // Each row sets one blocker. The options are checked after each refusal, so a call that applied
  // the line and then returned null would still fail here.
  for (const auto& row : refusals) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(AcceptHandedOverCommandLine(nullptr, row.blockers, 2, argv), nullptr);
    EXPECT_FALSE(GetRunOptions().uninstallMode);
  }
  // Without a visible window the receiver is raised.
  auto* receiver = reinterpret_cast<CXUIWindow*>(0x10);  // Only compared, never used.
  // With no blocker set the line is applied, which sets uninstallMode, and the same pointer comes
  // back. Because the pointer is only compared, a dummy address is enough.
  EXPECT_EQ(AcceptHandedOverCommandLine(receiver, {}, 2, argv), receiver);
  EXPECT_TRUE(GetRunOptions().uninstallMode);
  // The silent check is refused by the options' own rule, still with nothing applied.
  const char* const check[] = {"", "--checkforpatch", "--target", "C:\\x"};
  // The run options are not reset here, so uninstallMode stays set from the call above. Only the
  // empty target shows that the refused check was not applied.
  EXPECT_EQ(AcceptHandedOverCommandLine(receiver, {}, 4, check), nullptr);
  EXPECT_TRUE(GetRunOptions().targetPath.IsEmpty());
}

// A wizard started from the rig, its window found.
struct RunningWizard {
  RunningProgram program;
  HWND window = nullptr;
};

// Only visible windows with no parent are counted. The tests expect exactly one, so a second start
// that opened another wizard inside the first process would count as two.
size_t CountVisibleTopLevel(DWORD processId) {
  const std::vector<UIDriverWindow> windows = ListProcessWindows(processId);
  return static_cast<size_t>(std::count_if(windows.begin(), windows.end(), [](const auto& w) {
    return w.parent == nullptr && w.visible;
  }));
}

bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(DorvaneHandOff, SecondStartHandsItsOptionsToRunningWizard) {
  WizardProgramRig rig;
  ASSERT_TRUE(rig.IsReady());
  RunningProgram first = rig.Start({});
  HWND window = first.WaitForWindow();
  ASSERT_NE(window, nullptr);

  std::string output;
  // The second start exits with 0 once it has handed over. The log shows its arguments joined by "
  // | ", with the spaced folder kept as one argument.
  EXPECT_EQ(rig.Program().Run({"--target", "C:\\dir with space", "--start"}, output), 0) << output;
  EXPECT_TRUE(HasLine(rig.LogLines(), "hand-off  | --target | C:\\dir with space | --start"));
  EXPECT_EQ(CountVisibleTopLevel(first.ProcessId()), 1u);
  EXPECT_TRUE(::IsWindowVisible(window));
  EXPECT_EQ(first.CloseAndWaitForExit(window), 0);
}

// Each second start here must open and close its own window rather than hand over. The first
// wizard still has exactly one visible window afterwards.
TEST(DorvaneHandOff, StartThatCannotBeHandedOverOpensItsOwnWizard) {
  WizardProgramRig rig;
  ASSERT_TRUE(rig.IsReady());
  WizardProgramRig elsewhere;
  ASSERT_TRUE(elsewhere.IsReady());
  RunningProgram first = rig.Start({});
  HWND window = first.WaitForWindow();
  ASSERT_NE(window, nullptr);

  const struct {
    const char* name;
    const WizardProgramRig* copy;
    std::vector<std::string> arguments;
  } cases[] = {
      {"NoArguments", &rig, {}},
      {"CopyInOtherFolder", &elsewhere, {"--start"}},
      {"EscalationStage", &rig, {"--escalationstage", "1"}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // The second copy logs to its own file, so the first wizard's log holds only what was handed
    // to it.
    RunningProgram second = row.copy->Start(row.arguments, "second.txt");
    HWND own = second.WaitForWindow();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(second.CloseAndWaitForExit(own), 0);
  }
  // A relaunched stage must never reach the running wizard, even though the first wizard is idle.
  EXPECT_FALSE(HasLine(rig.LogLines(), "hand-off  | --escalationstage | 1"));
  EXPECT_EQ(CountVisibleTopLevel(first.ProcessId()), 1u);
  EXPECT_EQ(first.CloseAndWaitForExit(window), 0);
}

TEST(DorvaneHandOff, RawCopyDataIsTakenOnlyAsHandOffWithOptions) {
  WizardProgramRig rig;
  ASSERT_TRUE(rig.IsReady());
  RunningProgram wizard = rig.Start({});
  HWND window = wizard.WaitForWindow();
  ASSERT_NE(window, nullptr);

  const struct {
    const char* name;
    ULONG_PTR tag;
    std::string block;
    LRESULT expected;
  } cases[] = {
      {"OtherTag", 0x41726774, "--start\0"s, 0},
      {"EmptyText", kCommandLineHandOffTag, "\0"s, 0},
      {"NoData", kCommandLineHandOffTag, ""s, 0},
      {"NoNulInBlock", kCommandLineHandOffTag, std::string(200, 'x'), 0},
      {"SilentCheck", kCommandLineHandOffTag, "--checkforpatch\0"s, 0},
      {"RelaunchOption", kCommandLineHandOffTag, "--escalationstage 1\0"s, 0},
      {"Start", kCommandLineHandOffTag, "--start\0"s, 1},
  };
  // The rows are a foreign tag, an empty line, no data, a block with no terminating NUL, the
  // silent check and a relaunch option. Each of these must return 0, and only "--start" returns 1.
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(SendCopyData(window, row.tag, row.block), row.expected);
  }
  // Only the last block was applied.
  const std::vector<std::string> lines = rig.LogLines();
  // rfind at position 0 is a prefix test. Exactly one matching line means the six refused blocks
  // left no trace in the log.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) { return line.rfind("hand-off", 0) == 0; }),
            1);
  EXPECT_TRUE(HasLine(lines, "hand-off  | --start"));

  // The driver program sends the same block from its own process.
  char handle[32];
  // The window handle travels to the separate driver process as hexadecimal text, so the driver
  // can address the same window.
  std::snprintf(handle, sizeof(handle), "0x%llx",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(window)));
  // The driver is given up to 30000 ms and prints the result of its send. Here "1" means the
  // uninstall line was taken.
  const ChildProcessRun driver =
      RunChildProcess(ExecutableFolder() + "\\dorvane_ui_driver.exe",
                      std::string("copydata ") + handle + " 41726773 --uninstall", {}, 30000);
  EXPECT_EQ(driver.output, "1\r\n");  // Text-mode standard output.
  // Taking the hand-off leaves the wizard window visible and the program still running until it is
  // closed.
  EXPECT_TRUE(::IsWindowVisible(window));
  EXPECT_EQ(wizard.CloseAndWaitForExit(window), 0);
}

}  // namespace
