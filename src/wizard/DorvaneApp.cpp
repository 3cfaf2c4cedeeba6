// DorvaneApp.cpp - the application object's menus and commands, opening the wizard window,
// and closing every window at shut-down.
#include "wizard/DorvaneApp.h"

#include "wizard/DorvaneHandOff.h"
#include "wizard/DorvaneShownTexts.h"
#include "wizard/DorvaneTestLog.h"
#include "wizard/DorvaneWindow.h"
#include "wizard/DorvaneWindowPage.h"
#include "richtext/TextPromptRichTextView.h"
#include "window/CXMenu.h"
#include "window/CXUIWindow.h"
#include "window/CXUIWindowServices.h"
#include "window/RunMessageLoop.h"
#include "ui/UIWindowServices.h"
#include "patch/DorvaneRunOptions.h"
#include "patch/SelfDeleteOnExit.h"
#include "io/CXPercentCoding.h"
#include "io/CXShellExecute.h"
#include "concurrency/CXMessage.h"
#include "foundation/CXLog.h"
#include "foundation/CXStringUTF16.h"

#include <windows.h>
#include <shellapi.h>

#include <vector>

namespace {

// Or-ed into a row's hotkey letter to add Shift. For example, redo is 'Z' | kHotkeyShift = 0x5A |
// 0x10000 = 0x1005A.
constexpr int32_t kHotkeyShift = 0x10000;
constexpr int32_t kAnswerHandled = 0;
// In answer to "update-command-status", this marks a command as disabled; kAnswerHandled marks it
// as enabled.
constexpr int32_t kAnswerDisabled = -11;

struct MenuItemRow {
  const char* titleKey;
  const char* command;
  int32_t flags;
};

// A row with an empty command is a separator; its title "-" is used as it stands, not looked up.
const MenuItemRow kEditItems[] = {
    {"$dorvane_menu_undo", "edit-undo", 'Z'},
    {"$dorvane_menu_redo", "edit-redo", 'Z' | kHotkeyShift},
    {"-", "", 0},
    {"$dorvane_menu_cut", "edit-cut", 'X'},
    {"$dorvane_menu_copy", "edit-copy", 'C'},
    {"$dorvane_menu_paste", "edit-paste", 'V'},
    {"$dorvane_menu_clear", "edit-clear", 0},
    {"$dorvane_menu_select_all", "edit-select-all", 'A'},
};

const MenuItemRow kHelpItems[] = {
    {"$dorvane_menu_patch_help", "show-help", 0},
    {"$dorvane_menu_about", "about-app", 0},
};

template <size_t N>
CXRefPtr<CXMenu> BuildMenu(CXMessageTarget* owner,
                           const CXString& title,
                           const MenuItemRow (&items)[N]) {
  CXRefPtr<CXMenu> menu = CXRefPtr<CXMenu>::Adopt(new CXMenu(owner));
  menu->SetTitle(title);
  for (const MenuItemRow& item : items) {
    const CXString itemTitle =
        item.command[0] == '\0' ? CXString(item.titleKey) : Localised(item.titleKey);
    static_cast<void>(menu->AddItem(itemTitle, item.command, item.flags));
  }
  // Each menu joins the menu bar as it is built, in build order: File, Edit, Help.
  menu->AddToMenuBar();
  return menu;
}

// The wizards in the open windows.
std::vector<DorvaneWindow*> OpenWizards() {
  std::vector<DorvaneWindow*> wizards;
  // Only the direct children of each window are checked, so a wizard nested deeper in a window is
  // not found.
  for (CXUIWindow* window : CXUIWindow::GetWindowList()) {
    for (UIElement* child = window->GetFirstChild(); child != nullptr;
         child = child->GetNextSibling()) {
      if (auto* wizard = dynamic_cast<DorvaneWindow*>(child)) {
        wizards.push_back(wizard);
      }
    }
  }
  return wizards;
}

// Whether one of the open wizards passes the test.
bool AnyWizard(bool (*test)(const DorvaneWindow& wizard)) {
  for (DorvaneWindow* wizard : OpenWizards()) {
    if (test(*wizard)) {
      return true;
    }
  }
  return false;
}

// The wizard (and its window, when one was made without a native window) goes, the user is
// told, and the application quits with a failure exit code.
void EndWithoutWizardWindow(DorvaneWindow* wizard, CXUIWindow* window) {
  static constexpr char kMessage[] =
      "The window of this program could not be opened. Restart the computer and try again.";
  WriteLogLine("OpenWizardWindow> the wizard window could not be opened");
  DorvaneRunOptions& options = GetRunOptions();
  options.launchTargetOnExit = false;  // Nothing was installed or checked: nothing to start.
  options.exitCode = kNoWizardWindowExitCode;
  NoteTestLog("message", kMessage);
  WizardWindowSteps().reportFailure(CXString(kMessage));
  // Only after the message: the quit that follows (the wizard's own, when no window is left,
  // included) would end the message box's loop at once.
  if (window == nullptr || wizard->GetParent() == nullptr) {
    // The wizard is destroyed on its own only when no window holds it. Otherwise the window's
    // Destroy below takes it, and destroying it here as well would destroy it twice.
    wizard->Destroy();
  }
  if (window != nullptr) {
    window->Destroy();  // With the wizard, when it holds it.
  }
  CXUIWindow::PostQuit();
}

}  // namespace

DorvaneApp::DorvaneApp(DorvaneAppActions actions) : m_actions(std::move(actions)) {
  // The menus are built before the wizard window opens, so they are already in the menu bar when
  // it appears. An empty openWizardWindow, as a test may give, opens no window.
  const MenuItemRow fileItems[] = {{"$dorvane_menu_close", "close-front-window", 'W'}};
  m_fileMenu = BuildMenu(this, CXString("File"), fileItems);
  m_editMenu = BuildMenu(this, Localised("$dorvane_menu_edit"), kEditItems);
  m_helpMenu = BuildMenu(this, Localised("$dorvane_menu_help"), kHelpItems);
  if (m_actions.openWizardWindow) {
    m_actions.openWizardWindow();
  }
}

DorvaneApp::~DorvaneApp() {
  m_fileMenu = nullptr;
  m_editMenu = nullptr;
  m_helpMenu = nullptr;
}

int32_t DorvaneApp::HandleMessage(CXMessage& message) {
  // The focused element of the frontmost visible window, or else that window, sees each message
  // first. Only kMessageNotHandled falls through to the application's own commands below, so a
  // window can take over a command such as "close-front-window".
  CXUIWindow* front = CXUIWindow::GetFirstVisibleWindow();
  if (front != nullptr) {
    UIElement* focused = UIWindowServices::Get().GetFocusedElementWithin(front);
    const int32_t answer =
        focused != nullptr ? focused->HandleMessage(message) : front->HandleMessage(message);
    if (answer != kMessageNotHandled) {
      return answer;
    }
  }
  const CXString& name = message.GetName();
  if (name == "CXMenuManager::QuitApplication") {
    CXUIWindow::PostQuit();
    return kAnswerHandled;
  }
  if (name == "close-front-window") {
    // A window without a close box ignores the command, but the command still counts as handled.
    if (front != nullptr && front->HasCloseBox()) {
      static_cast<void>(CXUIWindow::RequestClose(front));  // A refusal keeps the window open.
    }
    return kAnswerHandled;
  }
  if (name == "about-app") {
    if (m_actions.showMessage) {
      m_actions.showMessage(front, Localised("$dorvane_about"));
    }
    return kAnswerHandled;
  }
  if (name == "show-help") {
    const CXString address = Localised("$dorvane_help_url");
    // An empty localised address opens nothing.
    if (!address.IsEmpty() && m_actions.openAddress) {
      m_actions.openAddress(PercentDecode(address));
    }
    return kAnswerHandled;
  }
  if (name == "bring-all-windows-to-front") {
    return kMessageNotHandled;
  }
  if (name == "bring-window-to-front" && message.GetSender() != nullptr) {
    if (auto* window = dynamic_cast<CXUIWindow*>(message.GetSender())) {
      CXUIWindow::BringToFront(window);
    }
    return kAnswerHandled;
  }
  if (name == "prepareclick") {
    return kAnswerHandled;
  }
  if (name == "update-command-status") {
    // A query that carries no string parameter yields an empty command, which falls through to
    // kAnswerDisabled. For example, "close-front-window" with no visible window answers -11.
    auto* query = dynamic_cast<CXMessageStringParam*>(&message);
    const CXString command = query != nullptr ? query->GetString() : CXString();
    if (command == "show-help" || command == "about-app") {
      return kAnswerHandled;
    }
    if (command == "close-front-window" || command == "bring-all-windows-to-front") {
      return front != nullptr ? kAnswerHandled : kAnswerDisabled;
    }
    if (command == "bring-window-to-front") {
      return message.GetSender() != nullptr ? kAnswerHandled : kAnswerDisabled;
    }
    return kAnswerDisabled;
  }
  return CXMessageTarget::HandleMessage(message);
}

DorvaneWizardWindowSteps& WizardWindowSteps() {
  // Built once, on first call. Because callers get a reference, a test may replace either step
  // before OpenWizardWindow runs.
  static DorvaneWizardWindowSteps steps = {
      [](CXUIWindowable* wizard) { return CXUIWindow::OpenForWindowable(wizard, nullptr); },
      [](const CXString& text) {
        const CXStringUTF16 wide(text);
        static_cast<void>(
            ::MessageBoxW(nullptr, wide.c_str(), nullptr, MB_OK | MB_ICONERROR | MB_SETFOREGROUND));
      }};
  return steps;
}

void OpenWizardWindow() {
  auto* wizard = new DorvaneWindow();
  // The wizard is created before it is handed to the window. A window without an HWND is treated
  // the same as no window at all.
  wizard->Create();
  CXUIWindow* window = WizardWindowSteps().open(wizard);
  if (window == nullptr || window->GetHWND() == nullptr) {
    EndWithoutWizardWindow(wizard, window);
    return;
  }
  window->SetVisible(true);
  CXUIWindow::CenterOver(window, nullptr);
  if (GetRunOptions().escalationStage > 0) {
    CXUIWindow::BringToFront(window);
  }
  // The damaged-installation report comes only after the window is shown and placed.
  if (!wizard->HasUsableConfig()) {
    wizard->ReportDamagedInstallation();
  }
}

DorvaneAppActions MakeProgramAppActions() {
  DorvaneAppActions actions;
  actions.openWizardWindow = OpenWizardWindow;
  actions.showMessage = [](CXUIWindow* owner, const CXString& text) {
    static_cast<void>(ShowNotedMessage(owner, text));
  };
  actions.openAddress = [](const CXString& address) {
    const CXStringUTF16 wide(address);
    // The shell's answer is of no use here: there is nothing to retry or report.
    static_cast<void>(
        ::ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  };
  return actions;
}

void ForceCloseAllWindows() {
  // Every wizard's work stops first, not one window's hiding after another.
  for (DorvaneWindow* wizard : OpenWizards()) {
    wizard->StopPageWork();
  }
  while (CXUIWindow* window = CXUIWindow::GetFrontWindow(true)) {
    CXMessage forceClose("ForceClose", window);
    static_cast<void>(window->HandleMessage(forceClose));
    // ForceClose may leave the window in the list. Destroying it then guarantees that each turn
    // removes one window and that the loop ends.
    if (CXUIWindow::GetFrontWindow(true) == window) {
      // A window that stays in the list would keep this loop turning for ever.
      WriteLogLine("ForceCloseAllWindows> a window ignored ForceClose; destroying it");
      window->Destroy();
    }
  }
  CXUIWindow::DestroyHoldingWindow();
}

void RunWizardApplication() {
  // The window services are registered before the application object's constructor opens the
  // wizard window. The first hand-off test asks whether any wizard is busy; the second asks
  // whether one is busy on the patch page.
  CXUIWindowServices::Register();
  TextPromptRichTextView::Install();  // Sheets show longer texts as rich text.
  InstallWizardHandOffHook(
      [] { return AnyWizard([](const DorvaneWindow& wizard) { return wizard.IsBusy(); }); },
      [] {
        return AnyWizard([](const DorvaneWindow& wizard) {
          return wizard.GetPageIndex() == DorvaneWindowPage::kPatchPage && wizard.IsBusy();
        });
      });
  auto* application = new DorvaneApp(MakeProgramAppActions());
  SetApplicationObject(application);
  // The loop's application pointer is cleared before the object is deleted, so it never points at
  // a freed object.
  SetApplicationObjectRelease([application] {
    SetApplicationObject(nullptr);
    delete application;
  });
  NoteTestLog("ready", "");
  static_cast<void>(RunMessageLoop());  // Its answer is no exit code: the run options hold that.
  // Runs after the loop has returned, whether the loop ended by quitting or by failure.
  ForceCloseAllWindows();
}
