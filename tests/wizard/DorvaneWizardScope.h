// DorvaneWizardScope.h - a wizard window of this process for in-process page tests: the
// product configuration, run options and target of a case, the window services, the test log
// in a folder of its own, and helpers that press native buttons, deliver what the GUI thread
// posted and answer prompt sheets.
#pragma once

#include "wizard/DorvaneTestLog.h"
#include "wizard/DorvaneWindow.h"
#include "wizard/DorvaneWindowPage.h"
#include "wizard/LoadPatchConfigAndLocale.h"

#include "controls/TextPromptSheet.h"
#include "controls/UIPushButton.h"
#include "window/support/WindowTestSupport.h"
#include "patch/DorvanePatchSettings.h"
#include "patch/DorvaneRunOptions.h"
#include "io/CXLocalisation.h"
#include "io/CXPath.h"
#include "io/TextConfig.h"
#include "concurrency/CXFramework.h"
#include "concurrency/CXMessagePost.h"
#include "foundation/support/TestFolder.h"
#include "foundation/support/TestWide.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

inline DNValueRef WizardTestConfig(const std::string& text) {
  return TextConfig::ReadFromString(CXString(text.c_str()));
}

// A press of the native button, as its parent window hears of it.
inline void PressNativeButton(UIPushButton* button) {
  const HWND window = button->GetHWND();
  ASSERT_NE(window, nullptr);
  ::SendMessageW(::GetParent(window), WM_COMMAND, MAKEWPARAM(0, BN_CLICKED),
                 reinterpret_cast<LPARAM>(window));
}

inline std::vector<std::string> ReadTestLogLines(const std::string& path) {
  std::ifstream file(Widen(path).c_str(), std::ios::binary);
  std::stringstream all;
  all << file.rdbuf();
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(all, line)) {
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    lines.push_back(line);
  }
  return lines;
}

// The open windows whose content is of the kind.
template <class T>
std::vector<T*> OpenContentsOfKind() {
  std::vector<T*> found;
  for (CXUIWindow* window : OpenWindows()) {
    if (auto* content = dynamic_cast<T*>(window->GetFirstChild())) {
      found.push_back(content);
    }
  }
  return found;
}

// Answers the one open prompt sheet with the button.
inline void AnswerOnlyPrompt(int32_t button) {
  const std::vector<TextPromptSheet*> sheets = OpenContentsOfKind<TextPromptSheet>();
  ASSERT_EQ(sheets.size(), 1u);
  sheets[0]->Finish(button);
}

// What a case sets up before the wizard is built.
struct WizardCase {
  std::string config;  // Lines of patch-config.txt after the bundle id and product name.
  std::string target;  // Framework form; empty leaves the window to choose.
  std::string locale;  // Lines of the localisation table.
  // Run options beyond a fresh record; applied before the window is built.
  std::function<void(DorvaneRunOptions&)> options;
  DorvaneWizardPageMaker pageMaker = nullptr;  // Null: the real pages.
};

// The wizard of a case in a window of its own. At the end no window, run option, page maker,
// global configuration, localisation table or saved settings are left behind.
class WizardScope {
 public:
  explicit WizardScope(const WizardCase& setup) {
    InitialiseFramework();
    CXUIWindowServices::Register();
    GetRunOptions() = DorvaneRunOptions();
    if (setup.options) {
      setup.options(GetRunOptions());
    }
    m_previousMaker = ExchangeWizardPageMaker(setup.pageMaker);
    m_bundleId = "DorvaneWizardScope-" + std::to_string(::GetCurrentProcessId());
    ::SetEnvironmentVariableW(L"DORVANE_TEST_LOG", Widen(m_logs.PathOf("log.txt")).c_str());
    OpenTestLogFromEnvironment();
    LoadLocalisationTable(WizardTestConfig(setup.locale));
    SetGlobalPatchConfig(WizardTestConfig("application-bundle-id \"" + m_bundleId +
                                          "\"\rproduct-name \"Foo\"\r" + setup.config));
    wizard = new DorvaneWindow();
    if (!setup.target.empty()) {
      wizard->SetTarget(CXString(setup.target.c_str()));
    }
    wizard->Create();
    window = CXUIWindow::OpenForWindowable(wizard, nullptr);
    EXPECT_NE(window, nullptr);
    if (window != nullptr) {
      window->SetVisible(true);
    }
    m_instance = wizard->GetAppearance(nullptr).GetInstance();  // Outlives the window.
  }
  ~WizardScope() {
    while (!CXUIWindow::GetWindowList().empty()) {
      CXUIWindow::GetWindowList().front()->Destroy();
    }
    DrainQueueForQuit();
    CXUIWindow::ResetQuitState();
    CXUIWindowServices::Unregister();
    CloseTestLog();
    ::SetEnvironmentVariableW(L"DORVANE_TEST_LOG", nullptr);
    LoadLocalisationTable(WizardTestConfig(""));
    SetGlobalPatchConfig(WizardTestConfig(""));
    static_cast<void>(ExchangeWizardPageMaker(m_previousMaker));
    GetRunOptions() = DorvaneRunOptions();
    const CXString settingsFile = DorvanePatchSettings::GetSettingsFilePath(m_bundleId.c_str());
    RemoveFolderTree(CXFileSystem::ToWindowsPath(GetParentPath(settingsFile)).GetData());
    ShutDownFramework();
  }
  WizardScope(const WizardScope&) = delete;
  WizardScope& operator=(const WizardScope&) = delete;

  DorvaneWindowPage* Page() const { return wizard->GetPage(); }
  // Whether the wizard's window is still open.
  bool IsOpen() const { return !OpenContentsOfKind<DorvaneWindow>().empty(); }
  // Delivers what the GUI thread has posted so far (the pages' "next-page", the agreement's
  // "eula-agree"), as the next turns of the loop would.
  void Deliver() const {
    CXMessagePost* post = CXMessagePostTask::GetMainThreadSingleton();
    UIAppearanceInstance* instance = m_instance;
    if (instance != nullptr && instance->GetMessagePost() != nullptr) {
      post = instance->GetMessagePost();
    }
    ASSERT_NE(post, nullptr);
    while (post->DeliverOne()) {
    }
  }
  std::vector<std::string> Log() const { return ReadTestLogLines(m_logs.PathOf("log.txt")); }
  // The log lines of the kind, without it.
  std::vector<std::string> LogOf(const std::string& kind) const {
    std::vector<std::string> found;
    for (const std::string& line : Log()) {
      if (line.rfind(kind + " ", 0) == 0) {
        found.push_back(line.substr(kind.size() + 1));
      }
    }
    return found;
  }
  // Builds the Target page afresh for the window's target as it now stands.
  void ShowTargetPage() {
    if (wizard->GetPageIndex() == DorvaneWindowPage::kTargetPage) {
      wizard->ShowPage(DorvaneWindowPage::kWelcomePage);
    }
    wizard->ShowPage(DorvaneWindowPage::kTargetPage);
  }

  DorvaneWindow* wizard = nullptr;  // Destroyed with its window.
  CXUIWindow* window = nullptr;

 private:
  TestFolder m_logs;
  std::string m_bundleId;
  DorvaneWizardPageMaker m_previousMaker = nullptr;
  UIAppearanceInstance* m_instance = nullptr;
};
