// DorvaneApp.h - the application object: owner of the menu bar's File, Edit and Help menus,
// the target of the application's commands, and the opener of the wizard window.
//
// Made once by the entry point and released through the exit hook. Threads: the GUI
// thread only.
#pragma once

#include "concurrency/CXMessageTarget.h"
#include "foundation/CXRefPtr.h"
#include "foundation/CXString.h"

#include <functional>

class CXMenu;
class CXUIWindow;
class CXUIWindowable;

// What the application object leaves to others: opening the wizard window, and showing a
// message sheet (the about text) owned by a window or by none.
struct DorvaneAppActions {
  std::function<void()> openWizardWindow;
  std::function<void(CXUIWindow* owner, const CXString& text)> showMessage;
  // Opens a help address (percent-decoded UTF-8).
  std::function<void(const CXString& address)> openAddress;
};

class DorvaneApp : public CXMessageTarget {
 public:
  // Builds the three menus and puts them in the menu bar, then opens the wizard window.
  explicit DorvaneApp(DorvaneAppActions actions);
  ~DorvaneApp() override;

  int32_t HandleMessage(CXMessage& message) override;

  CXMenu* GetFileMenu() const { return m_fileMenu.Get(); }
  CXMenu* GetEditMenu() const { return m_editMenu.Get(); }
  CXMenu* GetHelpMenu() const { return m_helpMenu.Get(); }

 private:
  DorvaneAppActions m_actions;
  CXRefPtr<CXMenu> m_fileMenu;
  CXRefPtr<CXMenu> m_editMenu;
  CXRefPtr<CXMenu> m_helpMenu;
};

// The program's actions: a DorvaneWindow in a new top-level window, centred, raised in a
// relaunched run; the about text noted in the test log until the message sheet exists; help
// addresses through the shell.
DorvaneAppActions MakeProgramAppActions();

// The steps OpenWizardWindow takes that a test may replace: opening the native window
// (CXUIWindow::OpenForWindowable), and telling the user when it could not be opened (a
// system message box, since there is no window of the program to show a sheet over).
struct DorvaneWizardWindowSteps {
  std::function<CXUIWindow*(CXUIWindowable* wizard)> open;
  std::function<void(const CXString& text)> reportFailure;
};
DorvaneWizardWindowSteps& WizardWindowSteps();

// The exit code of a run whose wizard window could not be opened.
inline constexpr int32_t kNoWizardWindowExitCode = 1;

// Opens the wizard window for the program. When it cannot be opened, the run ends: the user
// is told why, the exit code becomes kNoWizardWindowExitCode and the application quits,
// rather than running on with no window and nothing to end it.
void OpenWizardWindow();

// Shut-down: delivers "ForceClose" to the front window, visible or not, until only the
// holding window is left, then destroys that one.
void ForceCloseAllWindows();

// The wizard's run between start-up and shut-down: registers the window layer and the
// hand-off decision, creates the application object (released by the exit hook), runs the
// message loop until the application quits, then closes every window.
void RunWizardApplication();
