// DorvaneHandOffWindowClassTest.cpp - the search for a running copy looks only at the
// wizard's own windows: a window of another class that the running copy's program owns (an
// input-method window, a drop-down list's pop-up), even in front of all others, does not
// take the hand-off away from the wizard.
#include "WizardProgramRig.h"
#include "driver/UIDriver.h"

#include "NetTestServer.h"
#include "foundation/support/TestWide.h"
#include "window/support/NamedTestLock.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A program started with a command line, ended when this goes.
class StartedProgram {
 public:
  StartedProgram(const std::string& program, const std::string& arguments) {
    std::wstring commandLine = Widen("\"" + program + "\" " + arguments);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    if (::CreateProcessW(Widen(program).c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                         nullptr, nullptr, &startup, &m_process)) {
      ::CloseHandle(m_process.hThread);
    } else {
      m_process = PROCESS_INFORMATION{};
    }
  }
  ~StartedProgram() {
    if (m_process.hProcess != nullptr) {
      ::TerminateProcess(m_process.hProcess, 0);
      ::WaitForSingleObject(m_process.hProcess, 30000);
      ::CloseHandle(m_process.hProcess);
    }
  }
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;

  DWORD ProcessId() const { return m_process.dwProcessId; }

 private:
  PROCESS_INFORMATION m_process = {};
};

// The process's top-level window of the class, waiting up to 30 s.
HWND WaitForTopLevelOfClass(DWORD processId, const std::string& className) {
  for (int waited = 0; waited < 30000; waited += 20) {
    for (const UIDriverWindow& window : ListProcessWindows(processId)) {
      if (window.parent == nullptr && window.className == className) {
        return window.hwnd;
      }
    }
    ::Sleep(20);
  }
  return nullptr;
}

BOOL CALLBACK CollectTopLevel(HWND window, LPARAM list) {
  reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
  return TRUE;
}

// Whether the search, which takes the top-level windows in this order, meets first before
// second.
bool ComesBefore(HWND first, HWND second) {
  std::vector<HWND> order;
  ::EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&order));
  const auto a = std::find(order.begin(), order.end(), first);
  const auto b = std::find(order.begin(), order.end(), second);
  return a != order.end() && b != order.end() && a < b;
}

TEST(DorvaneHandOff, OtherWindowsOfTheRunningProgramDoNotTakeTheHandOff) {
  DesktopTestLock desktop;
  ASSERT_TRUE(desktop.IsHeld());
  WizardProgramRig rig;
  ASSERT_TRUE(rig.IsReady());
  RunningProgram wizard = rig.Start({});
  HWND window = wizard.WaitForWindow();
  ASSERT_NE(window, nullptr);

  const struct {
    const char* name;
    const char* className;
    const char* option;
  } cases[] = {
      {"InputMethodWindow", "IME", "--launchtargetonexit"},
      {"OtherClass", "DorvaneDecoyPopup", "--no-desktop-shortcut"},
  };
  int index = 0;
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // A program whose image name the search takes for the wizard's: the wizard's own name is
    // the start of it.
    const std::string decoyPath =
        rig.Program().ProgramPath() + ".decoy" + std::to_string(index++) + ".exe";
    ASSERT_TRUE(::CopyFileW(Widen(ExecutableFolder() + "\\dorvane_ui_driver.exe").c_str(),
                            Widen(decoyPath).c_str(), FALSE));
    StartedProgram decoy(decoyPath, std::string("window ") + row.className);
    HWND decoyWindow = WaitForTopLevelOfClass(decoy.ProcessId(), row.className);
    ASSERT_NE(decoyWindow, nullptr);
    ASSERT_TRUE(ComesBefore(decoyWindow, window)) << "the decoy is not met first";

    std::string output;
    EXPECT_EQ(rig.Program().Run({row.option}, output), 0) << output;
    const std::vector<std::string> lines = rig.LogLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), std::string("hand-off  | ") + row.option),
              lines.end());
  }
  EXPECT_EQ(wizard.CloseAndWaitForExit(window), 0);
}

}  // namespace
