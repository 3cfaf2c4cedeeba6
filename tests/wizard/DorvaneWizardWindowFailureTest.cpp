// DorvaneWizardWindowFailureTest.cpp - a wizard window that cannot be opened ends the run:
// the user is told, the exit code is not 0 and the application quits, instead of running on
// with no window.
#include "wizard/DorvaneApp.h"

#include "wizard/DorvaneTestLog.h"
#include "wizard/DorvaneWindow.h"
#include "wizard/LoadPatchConfigAndLocale.h"
#include "window/CXMenu.h"
#include "window/CXUIWindow.h"
#include "window/CXUIWindowServices.h"
#include "patch/DorvaneRunOptions.h"
#include "io/TextConfig.h"
#include "concurrency/CXFramework.h"
#include "foundation/support/TestFolder.h"
#include "foundation/support/TestText.h"
#include "foundation/support/TestWide.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Reads the test log line by line and drops a trailing CR, so lines written with CR LF compare
// equal to plain strings; a file that cannot be opened gives an empty list.
std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream file(Widen(path).c_str(), std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) {
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    lines.push_back(line);
  }
  return lines;
}

// The window steps of a case in force, the old ones back at the end.
class StepsInForce {
 public:
  // std::exchange installs the case's steps and keeps the ones in force, which the destructor
  // moves back when the block closes.
  explicit StepsInForce(DorvaneWizardWindowSteps steps)
      : m_saved(std::exchange(WizardWindowSteps(), std::move(steps))) {}
  ~StepsInForce() { WizardWindowSteps() = std::move(m_saved); }
  StepsInForce(const StepsInForce&) = delete;
  StepsInForce& operator=(const StepsInForce&) = delete;

 private:
  DorvaneWizardWindowSteps m_saved;
};

// Each row makes the window step fail in a different way: it returns null, or it returns a window
// object whose native window was never created.
TEST(DorvaneApp, WizardWindowThatCannotOpenEndsTheRunWithAMessage) {
  const struct {
    const char* name;
    bool makeWindow;  // A window object without its native window, else none at all.
  } cases[] = {
      {"NoWindow", false},
      {"NoNativeWindow", true},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    TestFolder logs;
    InitialiseFramework();
    CXUIWindowServices::Register();
    GetRunOptions() = DorvaneRunOptions();
    // Set here so the last checks can see that the failed run clears it again.
    GetRunOptions().launchTargetOnExit = true;
    ::SetEnvironmentVariableW(L"DORVANE_TEST_LOG", Widen(logs.PathOf("log.txt")).c_str());
    OpenTestLogFromEnvironment();
    SetGlobalPatchConfig(TextConfig::ReadFromString(
        CXString("application-bundle-id \"DorvaneWizardWindowFailure\"\rproduct-name \"Foo\"\r")));

    std::vector<std::string> reported;
    CXUIWindow* unopened = nullptr;
    {
      // The first step stands in for opening the wizard's window, and the second takes each
      // message meant for the user, collecting it in reported.
      StepsInForce steps({[&](CXUIWindowable*) -> CXUIWindow* {
                            if (!row.makeWindow) {
                              return nullptr;
                            }
                            unopened = new CXUIWindow();  // Never created: no native window.
                            return unopened;
                          },
                          [&](const CXString& text) { reported.push_back(Text(text)); }});
      // Building and destroying the app is the whole run under test.
      auto app = std::make_unique<DorvaneApp>(MakeProgramAppActions());
      app.reset();
    }
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_FALSE(reported[0].empty());
    EXPECT_EQ(GetRunOptions().exitCode, kNoWizardWindowExitCode);
    EXPECT_TRUE(CXUIWindow::IsQuitRequested());
    EXPECT_FALSE(GetRunOptions().launchTargetOnExit);
    // A window may still be listed, but none of them may hold the wizard.
    for (CXUIWindow* window : CXUIWindow::GetWindowList()) {
      EXPECT_EQ(dynamic_cast<DorvaneWindow*>(window->GetFirstChild()), nullptr);
    }
    const std::vector<std::string> lines = ReadLines(logs.PathOf("log.txt"));
    // The message shown must also reach the test log, under the "message " prefix.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "message " + reported[0]), lines.end());

    // Removes each WM_QUIT left in this thread's queue, so it does not reach the next row or a
    // later test.
    MSG quit;
    while (::PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    // Teardown undoes each step of the setup, so the next row starts from a fresh framework.
    CXUIWindow::ResetQuitState();
    CXMenu::ReleaseMenuBarMenus();
    CloseTestLog();
    ::SetEnvironmentVariableW(L"DORVANE_TEST_LOG", nullptr);
    SetGlobalPatchConfig(TextConfig::ReadFromString(CXString("")));
    GetRunOptions() = DorvaneRunOptions();
    CXUIWindowServices::Unregister();
    ShutDownFramework();
  }
}

}  // namespace
