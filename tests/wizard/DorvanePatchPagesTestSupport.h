// DorvanePatchPagesTestSupport.h - the CheckPatch and Patch pages in this process: a wizard
// window opened on a page with a configuration and target of the test's own, the loop turned
// until a condition holds, the test log's lines and the message sheets on screen.
#pragma once

#include "wizard/DorvaneTestLog.h"
#include "wizard/DorvaneWindow.h"
#include "wizard/DorvaneWindowPage.h"
#include "wizard/LoadPatchConfigAndLocale.h"
#include "controls/TextPromptSheet.h"
#include "window/CXUIWindow.h"
#include "window/CXUIWindowServices.h"
#include "patch/DorvanePatchSettings.h"
#include "patch/DorvaneRunOptions.h"
#include "io/CXLocalisation.h"
#include "io/CXPath.h"
#include "io/TextConfig.h"
#include "concurrency/CXFramework.h"
#include "concurrency/CXMessage.h"
#include "concurrency/CXTaskHost.h"
#include "foundation/CXSafePointer.h"
#include "foundation/support/TestFolder.h"
#include "foundation/support/TestText.h"
#include "patch/PatchTestSupport.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

// Turns the GUI thread's loop (its tasks, then its window messages) until the condition
// holds; false when it did not within the time-out, which only bounds a failing test.
inline bool TurnLoopUntil(const std::function<bool()>& condition,
                          std::chrono::milliseconds timeout = std::chrono::milliseconds(20000)) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) {
      return false;
    }
    CXTaskHost::GetCurrent()->RunTasks();
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message != WM_QUIT) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
      }
    }
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  }
  return true;
}

// The message sheets on screen, front first.
inline std::vector<TextPromptSheet*> OpenSheets() {
  std::vector<TextPromptSheet*> sheets;
  for (CXUIWindow* window : CXUIWindow::GetWindowList()) {
    if (auto* sheet = dynamic_cast<TextPromptSheet*>(window->GetFirstChild())) {
      sheets.push_back(sheet);
    }
  }
  return sheets;
}

// Answers every sheet on screen with OK.
inline void DismissSheets() {
  while (!OpenSheets().empty()) {
    OpenSheets().front()->Finish(TextPromptSheet::kOkButton);
  }
}

// Sends "click" from a control to its own handling, as a press of it does.
inline int32_t Click(UIElement* control) {
  CXMessage click("click", control);
  return control->HandleMessage(click);
}

// The framework, window services, fresh run options and the test log for one test, with a
// product bundle id of its own (so its settings file is its own) and a folder to work in.
class PatchPagesRig {
 public:
  PatchPagesRig() {
    InitialiseFramework();
    CXUIWindowServices::Register();
    GetRunOptions() = DorvaneRunOptions();
    const std::string leaf = folder.Path().substr(folder.Path().find_last_of('\\') + 1);
    bundleId = "dorvane-tests." + leaf;
    logPath = folder.PathOf("test-log.txt");
    ::SetEnvironmentVariableA(kTestLogVariable, logPath.c_str());
    OpenTestLogFromEnvironment();
  }
  ~PatchPagesRig() {
    CloseWizard();
    while (!CXUIWindow::GetWindowList().empty()) {
      CXUIWindow::GetWindowList().front()->Destroy();
    }
    CXUIWindow::ResetQuitState();
    CloseTestLog();
    ::SetEnvironmentVariableA(kTestLogVariable, nullptr);
    const CXString settingsFile = DorvanePatchSettings::GetSettingsFilePath(bundleId.c_str());
    if (!settingsFile.IsEmpty()) {
      RemoveFolderTree(Text(CXFileSystem::ToWindowsPath(GetParentPath(settingsFile))));
    }
    GetRunOptions() = DorvaneRunOptions();
    SetGlobalPatchConfig(DNValue::GetEmpty());
    CXUIWindowServices::Unregister();
    ShutDownFramework();
  }
  PatchPagesRig(const PatchPagesRig&) = delete;
  PatchPagesRig& operator=(const PatchPagesRig&) = delete;

  // Opens the wizard on the target (framework form) with the configuration's text (the
  // bundle id is added) as the global configuration, then shows the page. False when the
  // window did not open.
  bool OpenWizard(const std::string& configText, const std::string& target, int32_t pageIndex) {
    wizard = new DorvaneWindow();
    const std::string text = "application-bundle-id \"" + bundleId + "\"\r" + configText;
    SetGlobalPatchConfig(TextConfig::ReadFromString(CXString(text.c_str())));
    GetRunOptions().targetPath = CXString(target.c_str());
    wizard->Create();  // Applies the global configuration, as at start-up.
    if (!wizard->HasUsableConfig()) {
      return false;
    }
    window = CXUIWindow::OpenForWindowable(wizard, nullptr);
    if (window == nullptr) {
      return false;
    }
    window->SetVisible(true);
    alive = CXSafePointer<UIElement>(wizard);
    if (wizard->GetPageIndex() != pageIndex) {
      wizard->ShowPage(pageIndex);
    }
    return wizard->GetPageIndex() == pageIndex;
  }

  bool IsWizardOpen() const { return alive.Get() != nullptr; }

  void CloseWizard() {
    if (IsWizardOpen()) {
      wizard->Destroy();
    }
    alive = CXSafePointer<UIElement>();
  }

  // The test log's lines so far.
  std::vector<std::string> LogLines() const {
    std::vector<std::string> lines;
    std::ifstream file(logPath);
    for (std::string line; std::getline(file, line);) {
      if (!line.empty() && line.back() == '\r') {
        line.pop_back();
      }
      lines.push_back(line);
    }
    return lines;
  }

  // The lines of a kind ("sheet", "status") noted after the first `from` lines.
  std::vector<std::string> LogLinesOf(const std::string& kind, size_t from = 0) const {
    std::vector<std::string> found;
    const std::vector<std::string> lines = LogLines();
    for (size_t i = from; i < lines.size(); ++i) {
      if (lines[i].rfind(kind + " ", 0) == 0) {
        found.push_back(lines[i].substr(kind.size() + 1));
      }
    }
    return found;
  }

  TestFolder folder;
  std::string bundleId;
  std::string logPath;
  DorvaneWindow* wizard = nullptr;  // Valid while IsWizardOpen.
  CXUIWindow* window = nullptr;
  CXSafePointer<UIElement> alive;
};

// Writes bytes to a file given in Windows form.
inline void WriteTestFile(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary);
  file << bytes;
}

// Loads "key" "text" pairs into the localisation table.
inline void LoadTexts(const std::vector<std::pair<std::string, std::string>>& texts) {
  std::string config;
  for (const auto& [key, text] : texts) {
    config += "\"" + key + "\" \"" + text + "\"\r";
  }
  LoadLocalisationTable(TextConfig::ReadFromString(CXString(config.c_str())));
}
