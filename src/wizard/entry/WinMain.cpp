// WinMain.cpp - the program's entry point: start-up, the run, and shut-down in fixed order.
#include "wizard/DorvaneApp.h"
#include "wizard/DorvaneHandOff.h"
#include "wizard/DorvaneProgramArguments.h"
#include "wizard/DorvaneTestLog.h"
#include "wizard/LoadPatchConfigAndLocale.h"
#include "window/CXFileDialog.h"
#include "window/CXMenu.h"
#include "patch/DorvaneRunOptions.h"
#include "patch/ProcessCommandLine.h"
#include "patch/SelfDeleteOnExit.h"
#include "io/CXApplicationFolder.h"
#include "concurrency/CXFramework.h"
#include "concurrency/CXGenericEventContext.h"
#include "foundation/CXCrashDump.h"

#include <windows.h>
#include <commctrl.h>
#include <ole2.h>

#include <vector>

int WINAPI WinMain(HINSTANCE /*instance*/,
                   HINSTANCE /*previousInstance*/,
                   LPSTR /*commandLine: narrow, so the wide one is read instead*/,
                   int /*showMode*/) {
  // A running copy takes the command line over before anything of the framework starts.
  if (HandOffProcessCommandLine()) {
    return 0;
  }
  InitialiseFramework();
  INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_STANDARD_CLASSES | ICC_USEREX_CLASSES};
  static_cast<void>(::InitCommonControlsEx(&controls));  // Without them only windows suffer.
  const HRESULT ole = ::OleInitialize(nullptr);
  UseFileDialogForPatchDataPrompt();  // The patch engine asks for a missing data part with it.

  const std::vector<CXString> arguments = GetProgramArguments();
  const std::vector<const char*> argv = MakeArgumentVector(arguments);
  OpenTestLogFromEnvironment();
  RedactSettingsOptionValues(arguments);
  // The silent check ends the process inside this call.
  if (ProcessCommandLine(static_cast<int>(arguments.size()), argv.data())) {
    static_cast<void>(MakeApplicationFolderCurrent());
    InstallCrashDumpFilter();
    // A missing configuration is the wizard window's to report.
    static_cast<void>(LoadPatchConfigAndLocale());
    RunWizardApplication();
    SelfDeleteOnExit();
  }

  if (SUCCEEDED(ole)) {
    ::OleUninitialize();
  }
  CXMenu::ReleaseMenuBarMenus();
  DestroyGenericEventContexts();
  ShutDownFramework();
  return GetRunOptions().exitCode;
}
