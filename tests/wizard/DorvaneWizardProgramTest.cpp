// DorvaneWizardProgramTest.cpp - the first pages of dorvane.exe driven as a user would: the
// first page of each mode, the agreement window and its answers, the Target page's checks
// of a typed folder, the read-only folder of the other modes, and Help > About. Pages and
// sheets are read from the program's test log, controls through the UI driver.
#include "DorvaneProgramCopy.h"
#include "ScopedHostAssociation.h"
#include "WizardProgramRig.h"
#include "driver/UIDriver.h"

#include "window/support/NamedTestLock.h"
#include "window/support/TestClipboard.h"
#include "foundation/support/TestFolder.h"
#include "foundation/support/TestWide.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <richedit.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr DWORD kWaitMilliseconds = 30000;

// Polls the condition until it holds, at most 30 s, whichever processes come and go.
bool WaitForCondition(const std::function<bool()>& condition) {
  bool holds = condition();
  for (DWORD waited = 0; !holds && waited < kWaitMilliseconds; waited += 20) {
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    holds = condition();
  }
  return holds;
}

size_t CountLines(const WizardProgramRig& rig, const std::string& line) {
  const std::vector<std::string> lines = rig.LogLines();
  return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

// The log's "page" lines, in order.
std::vector<std::string> Pages(const WizardProgramRig& rig) {
  std::vector<std::string> pages;
  for (const std::string& line : rig.LogLines()) {
    if (line.rfind("page ", 0) == 0) {
      pages.push_back(line.substr(5));
    }
  }
  return pages;
}

// Waits until the log holds the line `count` times.
bool WaitForLine(const RunningProgram& program,
                 const WizardProgramRig& rig,
                 const std::string& line,
                 size_t count = 1) {
  return WaitWhileRunning(program, [&] { return CountLines(rig, line) >= count; });
}

// The visible native window of the class (ASCII case ignored) and text; null when none.
HWND FindControl(const RunningProgram& program, const char* className, const std::string& text) {
  for (const UIDriverWindow& window : ListProcessWindows(program.ProcessId())) {
    if (window.visible && _stricmp(window.className.c_str(), className) == 0 &&
        window.text == text) {
      return window.hwnd;
    }
  }
  return nullptr;
}

HWND WaitForControl(const RunningProgram& program, const char* className, const std::string& text) {
  HWND found = nullptr;
  WaitWhileRunning(program,
                   [&] { return (found = FindControl(program, className, text)) != nullptr; });
  return found;
}

bool WaitUntilGone(const RunningProgram& program, HWND window) {
  return WaitWhileRunning(program,
                          [&] { return !::IsWindow(window) || !::IsWindowVisible(window); });
}

// The only visible edit field of the process (the Target page's folder).
HWND FindField(const RunningProgram& program) {
  for (const UIDriverWindow& window : ListProcessWindows(program.ProcessId())) {
    if (window.visible && _stricmp(window.className.c_str(), "RichEdit20W") == 0) {
      return window.hwnd;
    }
  }
  return nullptr;
}

std::string FieldText(HWND field) {
  wchar_t text[512] = {};
  ::SendMessageW(field, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text));
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<size_t>(std::max(length - 1, 0)), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow.data(), length, nullptr, nullptr);
  return narrow;
}

// Replaces the field's text by typing, so its change notices fire as for a user.
void Retype(HWND field, const std::string& text) {
  ::SendMessageW(field, EM_SETSEL, 0, -1);
  if (text.empty()) {
    ::SendMessageW(field, WM_CLEAR, 0, 0);  // Deletes the selection, as the Delete key does.
  } else {
    TypeText(field, text);
  }
}

// Clicks the sheet's button once the sheet shows, and waits until the sheet has gone.
void AnswerSheet(const RunningProgram& program, const std::string& buttonText) {
  HWND button = WaitForControl(program, "Button", buttonText);
  ASSERT_NE(button, nullptr) << DescribeWindows(ListProcessWindows(program.ProcessId()));
  ClickButton(button);
  EXPECT_TRUE(WaitUntilGone(program, button));
}

// Types the folder, presses the Target page's next button and answers the sheet it shows.
void TypeAndExpectSheet(const RunningProgram& program,
                        const WizardProgramRig& rig,
                        const std::string& folder,
                        const std::string& sheet,
                        const std::string& answer) {
  SCOPED_TRACE(folder);
  HWND field = FindField(program);
  ASSERT_NE(field, nullptr);
  Retype(field, folder);
  EXPECT_EQ(FieldText(field), folder);
  const size_t before = CountLines(rig, "sheet " + sheet);
  HWND next = FindControl(program, "Button", "$dorvane_target_next");
  ASSERT_NE(next, nullptr);
  ClickButton(next);
  EXPECT_TRUE(WaitForLine(program, rig, "sheet " + sheet, before + 1));
  AnswerSheet(program, answer);
}

// Chooses Help > About with the keyboard, as a user without a mouse would: F10 opens the
// menu bar on its first menu (File), two steps right reach Help, the second item is About.
// The program's own menu loop takes the keys in order from its queue.
bool ChooseHelpAbout(HWND window) {
  bool posted = ::PostMessageW(window, WM_SYSCOMMAND, SC_KEYMENU, 0) != FALSE;
  for (const WPARAM key : {VK_RIGHT, VK_RIGHT, VK_DOWN, VK_DOWN, VK_RETURN}) {
    posted = posted && ::PostMessageW(window, WM_KEYDOWN, key, 1) != FALSE &&
             ::PostMessageW(window, WM_KEYUP, key, 0xC0000001) != FALSE;
  }
  return posted;
}

// Ends, at the end of its scope, every process whose program file is the copy's: the
// stages a run relaunched as well, so that no wizard outlives its test.
class CopiesEnded {
 public:
  explicit CopiesEnded(const DorvaneProgramCopy& program) : m_path(program.ProgramPath()) {}
  ~CopiesEnded() {
    for (const DWORD id : FindProcessesByPath(m_path)) {
      const HANDLE process = ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id);
      if (process != nullptr) {
        ::TerminateProcess(process, 255);
        ::WaitForSingleObject(process, kWaitMilliseconds);
        ::CloseHandle(process);
      }
    }
  }
  CopiesEnded(const CopiesEnded&) = delete;
  CopiesEnded& operator=(const CopiesEnded&) = delete;

 private:
  std::string m_path;
};

constexpr char kInstallation[] = "patch-is-installation true\rinstallation-folder-name \"Bar\"\r";

// The program started in installation mode, every copy of it ended at the end of the scope.
struct InstallationWizard {
  InstallationWizard() : copiesEnded(rig.Program()), program(rig.Start({})) {
    window = program.WaitForWindow();
  }
  // Whether it started and shows its first page, Welcome.
  bool IsOnFirstPage() const {
    return rig.IsReady() && window != nullptr && WaitForLine(program, rig, "page 0");
  }

  WizardProgramRig rig{kInstallation};
  CopiesEnded copiesEnded;
  RunningProgram program;
  HWND window = nullptr;
};

TEST(DorvaneWizardProgram, FirstPageFollowsTheMode) {
  DesktopTestLock desktop;
  ASSERT_TRUE(desktop.IsHeld());
  TestFolder folders;
  const std::string fresh = folders.PathOf("fresh");
  const struct {
    const char* name;
    const char* config;
    std::vector<std::string> arguments;
    const char* firstPage;
  } cases[] = {
      {"PatchTargetFromAssociation", "", {}, "1"},
      {"InstallationAgreedIntoNewFolder", kInstallation, {}, "0"},
      {"UninstallWithoutAgreement", kInstallation, {"--uninstall"}, "0"},
      {"TargetAndStart", "", {"--target", folders.Path(), "--start"}, "5"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const std::string name = row.name;
    WizardProgramRig rig(row.config);
    ASSERT_TRUE(rig.IsReady());
    CopiesEnded copiesEnded(rig.Program());
    // The association only while the patch-mode wizard chooses its target: programs of
    // other tests started meanwhile would see it too.
    std::unique_ptr<ScopedHostAssociation> association;
    if (name == "PatchTargetFromAssociation") {
      association = std::make_unique<ScopedHostAssociation>(
          L"\"C:\\Games\\Host\\ORVE.exe\" --installcontent \"%1\"");
      ASSERT_TRUE(association->IsReady());
    }
    RunningProgram wizard = rig.Start(row.arguments);
    ASSERT_TRUE(WaitWhileRunning(wizard, [&] { return !Pages(rig).empty(); }));
    association.reset();
    EXPECT_EQ(Pages(rig).front(), row.firstPage);
    if (name == "TargetAndStart") {
      // The Patch page goes on in a relaunched copy, which notes its page in the same log;
      // the guard ends it once it runs. However often it happens, the relaunched copy opens
      // its own page beside the first one, which is still ending: it never hands over.
      EXPECT_EQ(wizard.WaitForExit(), 0);
      EXPECT_TRUE(WaitForCondition([&] { return CountLines(rig, "page 5") >= 2; }));
      for (size_t again = 2; again <= 3; ++again) {
        { const CopiesEnded relaunched(rig.Program()); }
        RunningProgram next = rig.Start(row.arguments);
        EXPECT_EQ(next.WaitForExit(), 0);
        EXPECT_TRUE(WaitForCondition([&] { return CountLines(rig, "page 5") >= 2 * again; }));
      }
      continue;
    }
    HWND window = wizard.WaitForWindow();
    ASSERT_NE(window, nullptr);
    if (name == "PatchTargetFromAssociation") {
      HWND field = FindField(wizard);
      ASSERT_NE(field, nullptr);
      EXPECT_EQ(FieldText(field), "C:\\Games\\Host");
      // A read-only folder is nothing to fill in: the focus starts on the default button.
      EXPECT_EQ(ActivateAndReadFocus(window, "$dorvane_target_next"), "$dorvane_target_next");
      EXPECT_EQ(PressTabAndReadFocus(window, "$dorvane_target_next"),
                (std::vector<std::string>{"field:C:\\Games\\Host", "$dorvane_target_change_targets",
                                          "$dorvane_target_next"}));
      TypeText(field, "x");  // Read-only: the typing changes nothing.
      EXPECT_EQ(FieldText(field), "C:\\Games\\Host");
      EXPECT_EQ(FindControl(wizard, "Button", "$dorvane_target_desktop_shortcut"), nullptr);
      EXPECT_NE(FindControl(wizard, "Button", "$dorvane_target_change_targets"), nullptr);
      // Help > About shows a sheet with OK.
      ASSERT_TRUE(ChooseHelpAbout(window));
      EXPECT_TRUE(WaitForLine(wizard, rig, "sheet $dorvane_about"));
      AnswerSheet(wizard, "OK");
      EXPECT_EQ(wizard.CloseAndWaitForExit(window), 0);
    } else if (name == "InstallationAgreedIntoNewFolder") {
      ClickButton(FindControl(wizard, "Button", "$dorvane_welcome_next"));
      AnswerSheet(wizard, "$dorvane_eula_agree");
      ASSERT_TRUE(WaitForLine(wizard, rig, "page 1"));
      HWND field = FindField(wizard);
      ASSERT_NE(field, nullptr);
      EXPECT_EQ(FieldText(field), "C:\\Program Files\\Hobrin Games\\Bar");
      EXPECT_NE(FindControl(wizard, "Button", "$dorvane_target_desktop_shortcut"), nullptr);
      EXPECT_NE(FindControl(wizard, "Button", "$dorvane_target_browse"), nullptr);
      Retype(field, fresh);
      ClickButton(FindControl(wizard, "Button", "$dorvane_target_next"));
      EXPECT_TRUE(WaitWhileRunning(wizard, [&] { return Pages(rig).size() == 3; }));
      EXPECT_EQ(Pages(rig), (std::vector<std::string>{"0", "1", "2"}));
      for (const std::string& line : rig.LogLines()) {
        EXPECT_NE(line.rfind("sheet ", 0), 0u) << line;  // A new folder needs no question.
      }
    } else if (name == "UninstallWithoutAgreement") {
      ClickButton(FindControl(wizard, "Button", "$dorvane_welcome_next"));
      ASSERT_TRUE(WaitForLine(wizard, rig, "page 1"));
      EXPECT_EQ(FindControl(wizard, "Button", "$dorvane_eula_agree"), nullptr);
      HWND field = FindField(wizard);
      ASSERT_NE(field, nullptr);
      const std::string shown = FieldText(field);
      EXPECT_EQ(shown, rig.Program().Folder());  // The program's own folder.
      TypeText(field, "x");
      EXPECT_EQ(FieldText(field), shown);
      EXPECT_EQ(FindControl(wizard, "Button", "$dorvane_target_desktop_shortcut"), nullptr);
      EXPECT_EQ(FindControl(wizard, "Button", "$dorvane_target_browse"), nullptr);
      EXPECT_EQ(FindControl(wizard, "Button", "$dorvane_target_change_targets"), nullptr);
      EXPECT_EQ(wizard.CloseAndWaitForExit(window), 0);
    }
  }
}

// The visible edit fields of the process, the top one first; waits until there are count.
std::vector<HWND> WaitForFields(const RunningProgram& program, size_t count) {
  std::vector<HWND> fields;
  WaitWhileRunning(program, [&] {
    fields = VisibleFieldsTopDown(ListProcessWindows(program.ProcessId()));
    return fields.size() >= count;
  });
  return fields;
}

// Another program reads the Account page's fields through every message that hands out a
// field's text: the user name answers each of them, the password none. Nor do copy and cut
// sent from outside put the password on the clipboard or take it out of the field.
TEST(DorvaneWizardProgram, PasswordFieldAnswersNoReaderOfAnotherProcess) {
  TestFolder target;
  WizardProgramRig rig;
  ASSERT_TRUE(rig.IsReady());
  CopiesEnded copiesEnded(rig.Program());
  RunningProgram wizard = rig.Start({"--target", target.Path()});
  ASSERT_TRUE(WaitForLine(wizard, rig, "page 1"));
  HWND targetNext = WaitForControl(wizard, "Button", "$dorvane_target_next");
  ASSERT_NE(targetNext, nullptr);
  ClickButton(targetNext);
  ASSERT_TRUE(WaitForLine(wizard, rig, "page 2"));
  const std::vector<HWND> fields = WaitForFields(wizard, 2);
  ASSERT_EQ(fields.size(), 2u);
  HWND user = fields[0];
  HWND password = fields[1];
  EXPECT_EQ(::SendMessageW(user, EM_GETPASSWORDCHAR, 0, 0), 0);
  ASSERT_EQ(::SendMessageW(password, EM_GETPASSWORDCHAR, 0, 0), '*');
  TypeText(user, "reader");
  TypeText(password, "pass\xc3\xa4word");
  HWND next = WaitForControl(wizard, "Button", "$dorvane_account_next");
  ASSERT_NE(next, nullptr);
  ASSERT_TRUE(WaitWhileRunning(wizard, [next] { return ::IsWindowEnabled(next) != FALSE; }));

  for (const char* message : {"WM_GETTEXT", "WM_GETTEXTLENGTH", "EM_GETLINE", "EM_GETSELTEXT",
                              "EM_GETTEXTRANGE", "EM_GETTEXTEX", "EM_STREAMOUT"}) {
    SCOPED_TRACE(message);
    const bool lengthOnly = std::string(message) == "WM_GETTEXTLENGTH";
    UIDriverTextRead read;
    ASSERT_TRUE(ReadFieldText(user, message, read));
    ASSERT_TRUE(read.sent);
    EXPECT_EQ(read.text.find("reader") != std::string::npos, !lengthOnly) << read.text;
    if (lengthOnly) {
      EXPECT_EQ(read.answer, 6);
    }
    ASSERT_TRUE(ReadFieldText(password, message, read));
    ASSERT_TRUE(read.sent);
    EXPECT_EQ(read.answer, 0);
    EXPECT_EQ(read.text, "");
  }

  ClipboardTestLock clipboardLock;
  ASSERT_TRUE(clipboardLock.IsHeld());
  for (const UINT message : {WM_COPY, WM_CUT}) {
    SCOPED_TRACE(message);
    PutOnClipboard(L"keep");
    ::SendMessageW(password, EM_SETSEL, 0, -1);
    ::SendMessageW(password, message, 0, 0);
    EXPECT_EQ(ClipboardText(), L"keep");
  }
  // The password is still there: the next button, enabled only while both fields hold
  // text, still is once the program has caught up with the messages above.
  ::SendMessageW(password, WM_NULL, 0, 0);
  EXPECT_NE(::IsWindowEnabled(next), FALSE);
  EXPECT_EQ(::SendMessageW(password, EM_LINELENGTH, 0, 0), 9);  // Its length shows anyway.
}

// Each window of the first pages puts the focus on its first field, else its default button,
// when it appears, and Tab then goes through its controls in reading order.
TEST(DorvaneWizardProgram, FocusStartsOnTheFirstFieldAndTabFollowsReadingOrder) {
  DesktopTestLock desktop;
  ASSERT_TRUE(desktop.IsHeld());
  TestFolder folders;
  const std::string fresh = folders.PathOf("fresh");
  InstallationWizard started;
  ASSERT_TRUE(started.IsOnFirstPage());
  const WizardProgramRig& rig = started.rig;
  const RunningProgram& wizard = started.program;
  HWND window = started.window;
  EXPECT_EQ(ActivateAndReadFocus(window, "$dorvane_welcome_next"), "$dorvane_welcome_next");

  ClickButton(FindControl(wizard, "Button", "$dorvane_welcome_next"));
  HWND agree = WaitForControl(wizard, "Button", "$dorvane_eula_agree");
  ASSERT_NE(agree, nullptr);
  HWND sheet = ::GetAncestor(agree, GA_ROOT);
  // Neither a field nor a default button: the first button, which declines.
  EXPECT_EQ(ActivateAndReadFocus(sheet, "$dorvane_eula_decline"), "$dorvane_eula_decline");
  EXPECT_EQ(PressTabAndReadFocus(sheet, "$dorvane_eula_decline", 1),
            std::vector<std::string>{"$dorvane_eula_agree"});
  // Activated again, the sheet gives the focus back where Tab put it.
  EXPECT_EQ(ActivateAndReadFocus(sheet, "$dorvane_eula_agree"), "$dorvane_eula_agree");
  // The agreement's text, clicked into, keeps no Tab: it goes on to the first button.
  RECT client = {};
  ::GetClientRect(sheet, &client);
  HWND text = DeepestChildAt(sheet, POINT{client.right / 2, client.bottom / 4});
  ASSERT_NE(text, sheet);
  EXPECT_EQ(ClickThenPressTab(sheet, text), "$dorvane_eula_decline");
  ClickButton(agree);
  ASSERT_TRUE(WaitForLine(wizard, rig, "page 1"));

  const std::string field = "field:C:\\Program Files\\Hobrin Games\\Bar";
  EXPECT_EQ(ActivateAndReadFocus(window, field), field);
  EXPECT_EQ(PressTabAndReadFocus(window, field),
            (std::vector<std::string>{"$dorvane_target_browse", "$dorvane_target_desktop_shortcut",
                                      "$dorvane_target_next", field}));

  // A refusal's message sheet: its OK button.
  HWND input = FindField(wizard);
  Retype(input, "C:\\");
  ClickButton(FindControl(wizard, "Button", "$dorvane_target_next"));
  ASSERT_TRUE(WaitForLine(wizard, rig, "sheet $dorvane_target_root"));
  HWND ok = WaitForControl(wizard, "Button", "OK");
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ActivateAndReadFocus(::GetAncestor(ok, GA_ROOT), "OK"), "OK");
  AnswerSheet(wizard, "OK");

  Retype(input, fresh);
  ClickButton(FindControl(wizard, "Button", "$dorvane_target_next"));
  ASSERT_TRUE(WaitForLine(wizard, rig, "page 2"));
  const std::vector<HWND> fields = WaitForFields(wizard, 2);
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(ActivateUntilFocused(window, fields[0]), fields[0]);
  TypeText(fields[0], "user");
  TypeText(fields[1], "pw");
  EXPECT_EQ(PressTabAndReadFocus(window, "field:user"),
            (std::vector<std::string>{"field:", "$dorvane_account_back", "$dorvane_account_next",
                                      "field:user"}));
}

TEST(DorvaneWizardProgram, AgreementAndTypedFolderChecksInInstallationMode) {
  TestFolder existing;
  InstallationWizard started;
  ASSERT_TRUE(started.IsOnFirstPage());
  const WizardProgramRig& rig = started.rig;
  const RunningProgram& wizard = started.program;
  HWND window = started.window;

  // The agreement: 550 x 550 with its buttons 69 x 24, 13 from the right and bottom edges.
  // Declining closes it and leaves Welcome, whose next opens it again.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    HWND next = FindControl(wizard, "Button", "$dorvane_welcome_next");
    ASSERT_NE(next, nullptr);
    ClickButton(next);
    HWND agree = WaitForControl(wizard, "Button", "$dorvane_eula_agree");
    HWND decline = FindControl(wizard, "Button", "$dorvane_eula_decline");
    ASSERT_NE(agree, nullptr);
    ASSERT_NE(decline, nullptr);
    HWND sheet = ::GetAncestor(agree, GA_ROOT);
    EXPECT_NE(sheet, window);
    RECT client = {};
    ::GetClientRect(sheet, &client);
    EXPECT_EQ(client.right, 550);
    EXPECT_EQ(client.bottom, 550);
    for (HWND button : {agree, decline}) {
      RECT box = {};
      ::GetWindowRect(button, &box);
      ::MapWindowPoints(nullptr, sheet, reinterpret_cast<POINT*>(&box), 2);
      EXPECT_EQ(box.right - box.left, 69);
      EXPECT_EQ(box.bottom - box.top, 24);
      EXPECT_EQ(client.bottom - box.bottom, 13);
      EXPECT_EQ(client.right - box.right, button == agree ? 13 : 94);
    }
    if (round == 0) {
      ClickButton(decline);
      EXPECT_TRUE(WaitUntilGone(wizard, agree));
      EXPECT_EQ(Pages(rig), std::vector<std::string>{"0"});
    } else {
      ClickButton(agree);
      EXPECT_TRUE(WaitUntilGone(wizard, agree));
      ASSERT_TRUE(WaitForLine(wizard, rig, "page 1"));
    }
  }

  // The Target page refuses a drive root, an empty field and a relative path; an existing
  // folder asks: cancel stays (the same page asks again), yes moves on.
  TypeAndExpectSheet(wizard, rig, "C:\\", "$dorvane_target_root", "OK");
  TypeAndExpectSheet(wizard, rig, "", "$dorvane_target_please_select", "OK");
  TypeAndExpectSheet(wizard, rig, "rel\\dir", "$dorvane_target_please_select", "OK");
  TypeAndExpectSheet(wizard, rig, existing.Path(), "$dorvane_target_exists",
                     "$dorvane_target_cancel");
  TypeAndExpectSheet(wizard, rig, existing.Path(), "$dorvane_target_exists", "$dorvane_target_yes");
  EXPECT_TRUE(WaitForLine(wizard, rig, "page 2"));
  EXPECT_EQ(Pages(rig), (std::vector<std::string>{"0", "1", "2"}));
}

}  // namespace
