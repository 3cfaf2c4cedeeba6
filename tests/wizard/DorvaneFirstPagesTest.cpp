// DorvaneFirstPagesTest.cpp - the agreement sheet, the Welcome page and the Target page in a
// real wizard window of this process: what each mode shows, the way through the agreement,
// the checks of a typed folder, the choose dialogs (through fakes of the system dialogs),
// and the sheets each refusal opens, read back from the test log.
#include "wizard/DorvaneEULASheet.h"
#include "wizard/DorvaneWindowTargetPage.h"
#include "wizard/DorvaneWindowWelcomePage.h"
#include "DorvaneWizardScope.h"

#include "richtext/GTextData.h"
#include "richtext/UITextView.h"
#include "controls/TextPromptSheet.h"
#include "controls/UICheckbox.h"
#include "controls/UIEditTextControl.h"
#include "controls/UIPushButton.h"
#include "controls/UIScrollBar.h"
#include "controls/UIScrollFrame.h"
#include "controls/UIZarnStaticText.h"
#include "window/CXFileDialog.h"
#include "patch/DorvanePatchConfig.h"
#include "io/CXApplicationFolder.h"
#include "io/CXFileSystem.h"
#include "io/CXPath.h"
#include "concurrency/CXMessage.h"
#include "foundation/CXMD5.h"
#include "foundation/CXSafePointer.h"
#include "graphics/support/TestDib.h"
#include "foundation/support/TestFolder.h"
#include "foundation/support/TestText.h"
#include "foundation/support/TestWide.h"

#include <absl/cleanup/cleanup.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

// Drives the agreement sheet and the first two wizard pages through their own controls, then
// checks frames, titles, posted messages and the target path they leave behind. Three test-API
// classes read the sheet's and pages' member pointers so tests can press native buttons and
// measure frames. Each table row builds a fresh WizardScope through MakeScope, so no row sees
// another's config, mode, target or locale. Posted messages count only after scope.Deliver(), and
// refusals are read from scope.LogOf("sheet") before AnswerOnlyPrompt closes the prompt. The
// dialog tests swap the system file and folder calls for fakes driven by globals;
// ScopedFakeDialogs puts the previous calls back when it ends.
class DorvaneEULASheetTestApi {
 public:
  // Holds the sheet's pointer without owning it; the accessors read its member pointers live, so
  // they must not be used once an answer has destroyed the sheet.
  explicit DorvaneEULASheetTestApi(DorvaneEULASheet* sheet) : m_sheet(sheet) {}
  UIScrollFrame* Frame() const { return m_sheet->m_scrollFrame; }
  UIScrollBar* Bar() const { return m_sheet->m_scrollBar; }
  UITextView* View() const { return m_sheet->m_textView; }
  UIPushButton* Agree() const { return m_sheet->m_agreeButton; }
  UIPushButton* Decline() const { return m_sheet->m_declineButton; }

 private:
  DorvaneEULASheet* m_sheet;
};

class DorvaneWindowWelcomePageTestApi {
 public:
  // The dynamic_cast yields null when the wizard's current page is not the Welcome page; check
  // IsWelcome before Text or Next, which dereference the page.
  explicit DorvaneWindowWelcomePageTestApi(DorvaneWindowPage* page)
      : m_page(dynamic_cast<DorvaneWindowWelcomePage*>(page)) {}
  bool IsWelcome() const { return m_page != nullptr; }
  UIZarnStaticText* Text() const { return m_page->m_welcomeText; }
  UIPushButton* Next() const { return m_page->m_nextButton; }

 private:
  DorvaneWindowWelcomePage* m_page;
};

class DorvaneWindowTargetPageTestApi {
 public:
  // Null unless the current page is the Target page, so IsTarget must be checked before any other
  // accessor.
  explicit DorvaneWindowTargetPageTestApi(DorvaneWindowPage* page)
      : m_page(dynamic_cast<DorvaneWindowTargetPage*>(page)) {}
  bool IsTarget() const { return m_page != nullptr; }
  DorvaneWindowTargetPage* Page() const { return m_page; }
  UIZarnStaticText* Prompt() const { return m_page->m_prompt; }
  UIEditTextControl* Field() const { return m_page->m_folderField; }
  UICheckbox* Shortcut() const { return m_page->m_desktopShortcut; }
  UIPushButton* Next() const { return m_page->m_nextButton; }
  UIPushButton* Choose() const { return m_page->m_chooseButton; }

 private:
  DorvaneWindowTargetPage* m_page;
};

namespace {

// Fills a WizardCase for one row; the uninstall flag is captured by value into the options
// callback, which sets uninstallMode, and an empty locale adds no locale lines.
WizardScope MakeScope(const std::string& config,
                      bool uninstall,
                      const std::string& target,
                      const std::string& locale = std::string()) {
  WizardCase setup;
  setup.config = config;
  setup.target = target;
  setup.locale = locale;
  setup.options = [uninstall](DorvaneRunOptions& options) { options.uninstallMode = uninstall; };
  return WizardScope(setup);
}

// Counts the "next-page" messages the page posts and keeps them from the window, so that no
// later page is built.
class NextPageCounter {
 public:
  // The handler captures this, so the counter must stay alive while the page can still deliver
  // messages. Returning 0 marks "next-page" as handled so it stops here; every other message gets
  // kMessageNotHandled and goes on as usual.
  explicit NextPageCounter(UIElement* page) {
    page->AddMessageHandler([this](CXMessage& message) {
      if (message.GetName() == "next-page") {
        ++count;
        return 0;
      }
      return kMessageNotHandled;
    });
  }
  // One per "next-page" message delivered; rows expect 0 when a check refuses the folder and 1
  // when it passes.
  int count = 0;
};

// Builds the box from the element's left, top, right and bottom metrics, in that order, passing
// null as the second argument of each query.
Box2i FrameOf(UIElement* element) {
  return Box2i(element->GetMetric(UIElementMetric::Left, nullptr),
               element->GetMetric(UIElementMetric::Top, nullptr),
               element->GetMetric(UIElementMetric::Right, nullptr),
               element->GetMetric(UIElementMetric::Bottom, nullptr));
}

// Gives "x0,y0,x1,y1", for example "0,0,550,500", so a failed frame check prints all four edges in
// one string.
std::string Describe(const Box2i& box) {
  return std::to_string(box.m_x0) + "," + std::to_string(box.m_y0) + "," +
         std::to_string(box.m_x1) + "," + std::to_string(box.m_y1);
}

// An agreement file of this process in the data folder beside the test, named through the
// locale text "$dorvane_eula_filename"; removed at the end.
class AgreementFile {
 public:
  // Creating the data folder may fail because it already exists, which is harmless. The process id
  // in the name keeps test processes from sharing a file. Writing in binary keeps "\r\n" byte for
  // byte, and the sheet's text is compared against exactly those bytes.
  explicit AgreementFile(const std::string& bytes) {
    const CXString data = GetDataFilePath("");
    ::CreateDirectoryW(Widen(CXFileSystem::ToWindowsPath(data).GetData()).c_str(), nullptr);
    m_name = "first-pages-eula-" + std::to_string(::GetCurrentProcessId()) + ".txt";
    m_path = CXFileSystem::ToWindowsPath(GetDataFilePath(m_name.c_str())).GetData();
    std::ofstream(Widen(m_path).c_str(), std::ios::binary) << bytes;
  }
  // Deletes the file when the row ends, including when an ASSERT returns early.
  ~AgreementFile() { ::DeleteFileW(Widen(m_path).c_str()); }
  AgreementFile(const AgreementFile&) = delete;
  AgreementFile& operator=(const AgreementFile&) = delete;

  // The locale line that names the file.
  std::string LocaleLine() const { return "\"$dorvane_eula_filename\" \"" + m_name + "\"\r"; }

 private:
  std::string m_name;
  std::string m_path;
};

// Installation mode with folder name "Bar"; that name comes back as the Welcome text's folder and
// in targets such as "D:/Apps/Bar".
constexpr char kInstallation[] = "patch-is-installation true\rinstallation-folder-name \"Bar\"\r";

// The long text is a UTF-8 first line plus 200 numbered lines, 201 lines in all, enough to
// overflow the 500-high view, so only that row should scroll.
TEST(DorvaneEULASheet, ShowsTheLocaleNamedFileAboveButtonsAtBottomRight) {
  std::string longText = "Licence \xc3\xa9t\xc3\xa9\r\n";
  for (int i = 0; i < 200; ++i) {
    longText += "Line " + std::to_string(i) + " of the agreement.\r\n";
  }
  const struct {
    const char* name;
    std::string bytes;
    bool named;  // The locale names the file; otherwise a file that is not there.
    bool scrolls;
  } cases[] = {
      {"LongAgreement", longText, true, true},
      {"ShortAgreement", "Be nice.", true, false},
      {"MissingFile", "", false, false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // A file is written for every row, but the MissingFile row's locale names a file that does not
    // exist, so its sheet must show empty text.
    AgreementFile file(row.bytes);
    WizardScope scope = MakeScope(
        kInstallation, false, "C:/DorvaneFirstPagesTest/a",
        row.named ? file.LocaleLine() : "\"$dorvane_eula_filename\" \"no-such-eula.txt\"\r");
    // A sheet with no owner, shown in its own window; it is only measured here, never answered.
    auto* sheet = new DorvaneEULASheet(nullptr);
    sheet->Create();
    CXUIWindow* window = CXUIWindow::OpenForWindowable(sheet, nullptr);
    ASSERT_NE(window, nullptr);
    window->SetVisible(true);
    DorvaneEULASheetTestApi api(sheet);
    EXPECT_EQ(Text(api.View()->GetText()), row.named ? row.bytes : "");
    GTextData::TextPosition start = -1;
    GTextData::TextPosition end = -1;
    api.View()->GetDocument()->GetSelection(start, end);
    EXPECT_EQ(end - start, 0);  // Nothing selected.
    EXPECT_EQ(sheet->GetWidth(), 550);
    EXPECT_EQ(sheet->GetHeight(), 550);
    // The frame ends at 500, leaving a 50-pixel strip for the buttons: 500 + 13 = 513 and 513 + 24
    // = 537 = 550 - 13.
    EXPECT_EQ(Describe(FrameOf(api.Frame())), "0,0,550,500");
    // 69 x 24, 13 from the right and bottom edges; decline 12 to the left of agree.
    EXPECT_EQ(Describe(FrameOf(api.Agree())), "468,513,537,537");
    // Decline ends at 468 - 12 = 456 and starts at 456 - 69 = 387.
    EXPECT_EQ(Describe(FrameOf(api.Decline())), "387,513,456,537");
    EXPECT_EQ(Text(api.Agree()->GetTitle()), "$dorvane_eula_agree");
    EXPECT_EQ(Text(api.Decline()->GetTitle()), "$dorvane_eula_decline");
    EXPECT_EQ(api.Frame()->GetVerticalBar(), api.Bar());
    EXPECT_EQ(api.Frame()->GetHorizontalBar(), nullptr);
    // The bar's ring has room to move only for a text taller than the view, and the bar
    // shows only then.
    const ScrollableLink& ring = api.Bar()->GetScrollLink();
    // The ring can move only when upper exceeds lower by more than one. On failure the message
    // prints the range and page size.
    EXPECT_EQ(ring.GetUpper() > ring.GetLower() + 1, row.scrolls)
        << ring.GetLower() << ".." << ring.GetUpper() << " page " << ring.GetPage();
    EXPECT_EQ(api.Bar()->IsVisible(), row.scrolls);
  }
}

// Counts the sheet's "eula-agree" message through a handler on the wizard, which is the sheet's
// owner here.
TEST(DorvaneEULASheet, OnlyAgreeTellsTheOwnerAndEveryAnswerCloses) {
  const struct {
    const char* name;
    int answer;  // 0 agree, 1 decline, 2 the close box.
    int agreements;
  } cases[] = {
      {"Agree", 0, 1},
      {"Decline", 1, 0},
      {"CloseBox", 2, 0},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    WizardScope scope = MakeScope(kInstallation, false, "C:/DorvaneFirstPagesTest/a");
    int agreements = 0;
    // Returning 0 consumes the agreement message so the wizard does not act on it during Deliver.
    scope.wizard->AddMessageHandler([&agreements](CXMessage& message) {
      if (message.GetName() == "eula-agree") {
        ++agreements;
        return 0;
      }
      return kMessageNotHandled;
    });
    // The wizard as owner is where an agree answer posts its message.
    auto* sheet = new DorvaneEULASheet(scope.wizard);
    sheet->Create();
    CXSafePointer<UIElement> alive(sheet);
    CXUIWindow* window = CXUIWindow::OpenForWindowable(sheet, nullptr);
    ASSERT_NE(window, nullptr);
    window->SetVisible(true);
    DorvaneEULASheetTestApi api(sheet);
    if (row.answer == 0) {
      PressNativeButton(api.Agree());
    } else if (row.answer == 1) {
      PressNativeButton(api.Decline());
    } else {
      ::SendMessageW(window->GetHWND(), WM_CLOSE, 0, 0);
    }
    EXPECT_EQ(alive.Get(), nullptr);
    EXPECT_EQ(agreements, 0);  // Posted, not sent.
    // Only now does the posted agreement reach the handler.
    scope.Deliver();
    EXPECT_EQ(agreements, row.agreements);
  }
}

// In install mode each press of next opens exactly one agreement sheet. A decline leaves the page
// at index 0, so the next press opens a new sheet; agree moves to page 1 once delivered. Uninstall
// skips the agreement.
TEST(DorvaneWindowWelcomePage, NextOpensAgreementUntilAgreedOrGoesOnWhenUninstalling) {
  const struct {
    const char* name;
    bool uninstall;
    std::vector<int> answers;  // Per press of next: 0 agree, 1 decline.
  } cases[] = {
      {"AgreeAtOnce", false, {0}},
      {"DeclineThenAgree", false, {1, 1, 0}},
      {"Uninstall", true, {}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    WizardScope scope = MakeScope(kInstallation, row.uninstall, "C:/DorvaneFirstPagesTest/a");
    ASSERT_EQ(scope.wizard->GetPageIndex(), 0);
    DorvaneWindowWelcomePageTestApi welcome(scope.Page());
    ASSERT_TRUE(welcome.IsWelcome());
    EXPECT_EQ(Text(welcome.Next()->GetTitle()), "$dorvane_welcome_next");
    EXPECT_EQ(welcome.Next()->GetButtonKind(), 1);
    EXPECT_EQ(Describe(FrameOf(welcome.Next())), "349,216,449,240");
    EXPECT_EQ(Describe(FrameOf(welcome.Text())), "24,15,449,100");
    if (row.uninstall) {
      PressNativeButton(welcome.Next());
      EXPECT_TRUE(OpenContentsOfKind<DorvaneEULASheet>().empty());
      scope.Deliver();
      EXPECT_EQ(scope.wizard->GetPageIndex(), 1);
      continue;
    }
    for (size_t i = 0; i < row.answers.size(); ++i) {
      SCOPED_TRACE(i);
      // The Next button is read from the page that is current at each press, not from the first
      // wrapper.
      PressNativeButton(DorvaneWindowWelcomePageTestApi(scope.Page()).Next());
      const std::vector<DorvaneEULASheet*> sheets = OpenContentsOfKind<DorvaneEULASheet>();
      ASSERT_EQ(sheets.size(), 1u);
      DorvaneEULASheetTestApi api(sheets[0]);
      PressNativeButton(row.answers[i] == 0 ? api.Agree() : api.Decline());
      EXPECT_TRUE(OpenContentsOfKind<DorvaneEULASheet>().empty());
      scope.Deliver();
      // Declines keep index 0 until the final agree; for {1, 1, 0} that reads 0, 0, 1.
      EXPECT_EQ(scope.wizard->GetPageIndex(), row.answers[i] == 0 ? 1 : 0);
    }
  }
}

// $1 and $2 come from the locale lines below. Installing fills them with the install window name
// "Foo Setup" and the folder name "Bar". Uninstalling fills $1 with the registered DisplayName
// when an entry exists and with "Bar" otherwise.
TEST(DorvaneWindowWelcomePage, TextNamesProductFolderOrRegisteredInstallation) {
  const std::string locale =
      "\"$dorvane_welcome_install\" \"Install $1 into $2\"\r"
      "\"$dorvane_welcome_uninstall\" \"Remove $1\"\r"
      "\"$dorvane_window_name_install\" \"Foo Setup\"\r"
      "\"$dorvane_window_name_install_offline\" \"Foo Removal\"\r";
  // The process id makes the target, and so the registry key derived from it, unique to this
  // process.
  const std::string target = "C:/DorvaneFirstPagesTest/" + std::to_string(::GetCurrentProcessId());
  const std::string config = std::string(kInstallation) + "installation-id \"first-pages\"\r";

  // The entry as the installation's registry edits name it (a trailing '/' of the target
  // does not count); the test prefix lets this process write HKEY_LOCAL_MACHINE.
  const CXString key = MakeUninstallEntryKey("first-pages", (target + "/").c_str());
  // Expects the 32-bit Uninstall path whose key name is the id, a dash and the MD5 hex of the
  // target made into a valid file name.
  EXPECT_EQ(Text(key),
            "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
            "first-pages-" +
                Text(ComputeMD5Hex(MakeValidFileName(target.c_str()))));
  const std::wstring wideKey = Widen(Text(key));
  HKEY entry = nullptr;
  bool registered = false;
  // Deletes the key on every way out of the test, ASSERT failures included.
  absl::Cleanup removeEntry = [&wideKey] { ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, wideKey.c_str()); };
  if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, wideKey.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        &entry, nullptr) == ERROR_SUCCESS) {
    // sizeof counts the closing NUL, and RegSetValueExW takes a REG_SZ size in bytes that includes
    // it.
    const wchar_t name[] = L"Foo \u00e9dition";
    registered =
        ::RegSetValueExW(entry, L"DisplayName", 0, REG_SZ, reinterpret_cast<const BYTE*>(name),
                         sizeof(name)) == ERROR_SUCCESS;
    ::RegCloseKey(entry);
  }
  // The UninstallRegistered row can only pass if the DisplayName was written.
  ASSERT_TRUE(registered);

  const struct {
    const char* name;
    bool uninstall;
    std::string target;
    const char* text;
    const char* note;
  } cases[] = {
      {"Install", false, target, "Install Foo Setup into Bar",
       "status $dorvane_welcome_install | Foo Setup | Bar"},
      {"UninstallWithoutEntry", true, target + "-none", "Remove Bar",
       "status $dorvane_welcome_uninstall | Bar"},
      {"UninstallRegistered", true, target,
       "Remove Foo \xc3\xa9"
       "dition",
       "status $dorvane_welcome_uninstall | Foo \xc3\xa9"
       "dition"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    WizardScope scope = MakeScope(config, row.uninstall, row.target, locale);
    DorvaneWindowWelcomePageTestApi welcome(scope.Page());
    ASSERT_TRUE(welcome.IsWelcome());
    // The third row expects the DisplayName converted from UTF-16 to UTF-8, as the escaped bytes
    // show.
    EXPECT_EQ(Text(welcome.Text()->GetText()), row.text);
    const std::vector<std::string> log = scope.Log();
    // The log keeps a status line naming the text key, then each substitution after " | "; the
    // row's line must be somewhere in it.
    EXPECT_NE(std::find(log.begin(), log.end(), row.note), log.end());
  }
}

// Reads the native edit window's style bits rather than any flag kept by the control.
bool IsReadOnly(UIEditTextControl* field) {
  return (::GetWindowLongW(field->GetHWND(), GWL_STYLE) & ES_READONLY) != 0;
}

// Rows cover patch mode (empty config) with and without a target, installation and uninstall. Only
// installation leaves the folder editable, narrows it to 337 to make room for Browse at 349, and
// shows the shortcut box. Uninstall hides the choose button, and patch mode disables Next only
// when there is no target.
TEST(DorvaneWindowTargetPage, ControlsFollowTheMode) {
  const struct {
    const char* name;
    const char* config;
    bool uninstall;
    const char* target;
    const char* prompt;
    const char* field;
    bool readOnly;
    bool shortcut;
    const char* choose;  // Title; null when hidden.
    const char* chooseFrame;
    const char* fieldFrame;
    bool nextEnabled;
  } cases[] = {
      {"Patch", "", false, "C:/Games/Host", "$dorvane_target_will_target_1", "C:\\Games\\Host",
       true, false, "$dorvane_target_change_targets", "189,216,329,240", "24,79,449,100", true},
      {"PatchWithoutTarget", "", false, "", "$dorvane_target_will_target_1",
       "$dorvane_target_no_target", true, false, "$dorvane_target_change_targets",
       "189,216,329,240", "24,79,449,100", false},
      {"Installation", kInstallation, false, "C:/Program Files/Bar",
       "$dorvane_target_will_install_1", "C:\\Program Files\\Bar", false, true,
       "$dorvane_target_browse", "349,79,449,103", "24,79,337,100", true},
      {"Uninstall", kInstallation, true, "C:/Games/Bar", "$dorvane_target_will_delete_1",
       "C:\\Games\\Bar", true, false, nullptr, nullptr, "24,79,449,100", true},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    WizardScope scope = MakeScope(row.config, row.uninstall, row.target);
    // Without a target the window may have found the host's association, which another
    // test can be writing meanwhile: no target means none here.
    scope.wizard->SetTarget(row.target);
    scope.ShowTargetPage();
    DorvaneWindowTargetPageTestApi target(scope.Page());
    ASSERT_TRUE(target.IsTarget());
    EXPECT_EQ(Text(target.Prompt()->GetText()), row.prompt);
    EXPECT_EQ(Describe(FrameOf(target.Prompt())), "24,15,449,66");
    EXPECT_EQ(Text(target.Field()->GetText()), row.field);
    EXPECT_EQ(Describe(FrameOf(target.Field())), row.fieldFrame);
    EXPECT_EQ(IsReadOnly(target.Field()), row.readOnly);
    // A read-only folder looks it: the face colour behind its end, not a field's.
    RECT client = {};
    ::GetClientRect(target.Field()->GetHWND(), &client);
    // Samples one pixel 4 in from the right edge, 10 down, of the field's printed client area, and
    // compares it loosely with the system face or window colour.
    EXPECT_TRUE(NearRgb(PrintedClientPixel(target.Field()->GetHWND(), client.right - 4, 10),
                        RgbOf(::GetSysColor(row.readOnly ? COLOR_3DFACE : COLOR_WINDOW))));
    EXPECT_EQ(target.Shortcut()->IsVisible(), row.shortcut);
    // The shortcut frame is the same in every mode, even when the box is hidden.
    EXPECT_EQ(Describe(FrameOf(target.Shortcut())), "24,110,449,128");
    EXPECT_EQ(target.Choose()->IsVisible(), row.choose != nullptr);
    if (row.choose != nullptr) {
      EXPECT_EQ(Text(target.Choose()->GetTitle()), row.choose);
      EXPECT_EQ(Describe(FrameOf(target.Choose())), row.chooseFrame);
    }
    EXPECT_EQ(Describe(FrameOf(target.Next())), "349,216,449,240");
    EXPECT_EQ(target.Next()->GetButtonKind(), 1);
    // IsWindowEnabled returns a nonzero BOOL that may not be 1, hence the comparison with FALSE.
    EXPECT_EQ(::IsWindowEnabled(target.Next()->GetHWND()) != FALSE, row.nextEnabled);
  }
}

TEST(DorvaneWindowTargetPage, NextChecksTheTypedFolder) {
  // The existing folder is the TestFolder itself; "new folder" is only a path inside it and is
  // never created.
  TestFolder folders;
  const std::string existing = folders.Path();
  const std::string fresh = folders.PathOf("new folder");
  const struct {
    const char* name;
    bool uninstall;
    std::string typed;
    const char* sheet;  // The sheet's text; null for none.
    int answer;         // For the question: the button pressed.
    bool movesOn;
  } cases[] = {
      {"Empty", false, "", "$dorvane_target_please_select", 0, false},
      {"Relative", false, "rel\\dir", "$dorvane_target_please_select", 0, false},
      {"DriveRelative", false, "C:", "$dorvane_target_please_select", 0, false},
      {"DriveRoot", false, "C:\\", "$dorvane_target_root", 0, false},
      {"ShareRoot", false, "\\\\server\\share\\", "$dorvane_target_root", 0, false},
      {"NewFolder", false, fresh, nullptr, 0, true},
      {"ExistingFolderYes", false, existing, "$dorvane_target_exists", 0, true},
      {"ExistingFolderCancel", false, existing, "$dorvane_target_exists", 1, false},
      {"UninstallExistingFolder", true, existing, nullptr, 0, true},
      {"UninstallRoot", true, "C:\\", "$dorvane_target_root", 0, false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    WizardScope scope = MakeScope(kInstallation, row.uninstall, "C:/DorvaneFirstPagesTest/start");
    scope.ShowTargetPage();
    DorvaneWindowTargetPageTestApi target(scope.Page());
    ASSERT_TRUE(target.IsTarget());
    NextPageCounter nextPages(target.Page());
    target.Field()->SetText(row.typed.c_str());
    target.Shortcut()->SetChecked(false);
    PressNativeButton(target.Next());
    // The sheet texts are read while the prompt is still open.
    const std::vector<std::string> sheets = scope.LogOf("sheet");
    if (row.sheet != nullptr) {
      EXPECT_EQ(sheets, std::vector<std::string>{row.sheet});
      // Presses the row's button on the one open prompt, closing it.
      AnswerOnlyPrompt(row.answer);
    } else {
      EXPECT_TRUE(sheets.empty());
    }
    EXPECT_TRUE(OpenContentsOfKind<TextPromptSheet>().empty());
    scope.Deliver();
    EXPECT_EQ(nextPages.count, row.movesOn ? 1 : 0);
    // The index stays 1 even when the page moves on, because the counter consumed "next-page".
    EXPECT_EQ(scope.wizard->GetPageIndex(), 1);
    // A folder that passed the checks is the target, and the shortcut choice is kept.
    const bool accepted =
        row.sheet == nullptr || std::string(row.sheet) == "$dorvane_target_exists";
    // An accepted folder becomes the target in forward-slash form; a refused one leaves the target
    // from MakeScope.
    EXPECT_EQ(Text(scope.wizard->GetTargetPath()),
              accepted ? Text(CXFileSystem::FromWindowsPath(row.typed.c_str()))
                       : "C:/DorvaneFirstPagesTest/start");
    EXPECT_EQ(GetRunOptions().desktopShortcutWanted, !accepted);
  }
}

// Patch mode takes even "C:/", a drive root that the installation rows refuse, without any sheet.
TEST(DorvaneWindowTargetPage, PatchModeNextMovesOnWithoutChecks) {
  WizardScope scope = MakeScope("", false, "C:/");
  DorvaneWindowTargetPageTestApi target(scope.Page());
  ASSERT_TRUE(target.IsTarget());
  NextPageCounter nextPages(target.Page());
  PressNativeButton(target.Next());
  scope.Deliver();
  EXPECT_TRUE(scope.LogOf("sheet").empty());
  EXPECT_TRUE(OpenContentsOfKind<TextPromptSheet>().empty());
  EXPECT_EQ(nextPages.count, 1);
}

// The folder is the chosen path with the anchor's parts stripped from its end, matched without
// regard to case. For example, "C:/Games/Host/bin/ORVE.exe" less "bin/ORVE.exe" gives
// "C:/Games/Host". A leading slash on the anchor is ignored, and on a miss the out folder keeps
// its old value.
TEST(DorvaneWindowTargetPage, ChosenProgramFileNamesTheHostFolder) {
  const struct {
    const char* name;
    const char* chosen;
    const char* anchor;
    bool found;
    const char* folder;
  } cases[] = {
      {"InSubfolder", "C:/Games/Host/bin/ORVE.exe", "bin/ORVE.exe", true, "C:/Games/Host"},
      {"CaseIgnored", "C:/Games/Host/BIN/orve.EXE", "bin/ORVE.exe", true, "C:/Games/Host"},
      {"AtTop", "C:/Games/Host/ORVE.exe", "ORVE.exe", true, "C:/Games/Host"},
      {"NotInSuchSubfolder", "C:/Games/Host/ORVE.exe", "bin/ORVE.exe", false, ""},
      {"OtherName", "C:/Games/Host/bin/Other.exe", "bin/ORVE.exe", false, ""},
      {"ChosenRunsOut", "C:/ORVE.exe", "a/b/ORVE.exe", false, ""},
      {"AnchorWithLeadingSlash", "C:/Games/ORVE.exe", "/ORVE.exe", true, "C:/Games"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    CXString folder("untouched");
    EXPECT_EQ(FindFolderOfChosenAnchor(row.chosen, row.anchor, folder), row.found);
    EXPECT_EQ(Text(folder), row.found ? row.folder : "untouched");
  }
}

// What the faked system dialogs answer: a path, or nothing (cancelled).
std::wstring g_dialogAnswer;
// Set only by the folder picker, so it stays empty when the file dialog was used.
std::wstring g_dialogTitle;
// Set only by the file dialog, so it stays empty when the folder picker was used.
std::wstring g_dialogFilter;

// An empty answer, or one that does not fit, returns FALSE. Fitting takes the answer plus two
// NULs, so a 10-character answer needs nMaxFile of at least 12. nFileOffset points just past the
// last backslash, or to 0 when there is none.
BOOL WINAPI FakeGetOpenFileName(OPENFILENAMEW* request) {
  // The description, its NUL, then the patterns.
  const wchar_t* patterns = request->lpstrFilter + wcslen(request->lpstrFilter) + 1;
  // Only the patterns are kept, so a test compares against "ORVE.exe" alone.
  g_dialogFilter = patterns;
  if (g_dialogAnswer.empty() || g_dialogAnswer.size() + 2 > request->nMaxFile) {
    return FALSE;
  }
  std::copy(g_dialogAnswer.begin(), g_dialogAnswer.end(), request->lpstrFile);
  request->lpstrFile[g_dialogAnswer.size()] = L'\0';
  request->lpstrFile[g_dialogAnswer.size() + 1] = L'\0';
  request->nFileOffset = static_cast<WORD>(g_dialogAnswer.rfind(L'\\') + 1);
  return TRUE;
}

// A zero extended error makes a FALSE return read as a cancel rather than a failure.
DWORD WINAPI FakeExtendedError() {
  return 0;
}

// Records the title and hands back the answer, returning 1 when it is empty; the cancelled rows
// expect the target unchanged in that case.
int FakeFolderPicker(HWND /*owner*/,
                     CXStringArgument title,
                     CXStringArgument /*initialFolder*/,
                     std::wstring& path) {
  g_dialogTitle = Widen(Text(title));
  path = g_dialogAnswer;
  return g_dialogAnswer.empty() ? 1 : 0;
}

// The fakes in force for the scope.
class ScopedFakeDialogs {
 public:
  // Installs the fakes and keeps the calls they replaced. It must be built before the wizard opens
  // any dialog, and the destructor restores the kept calls.
  ScopedFakeDialogs() {
    CXFileDialogCalls calls;
    calls.getOpenFileName = &FakeGetOpenFileName;
    calls.extendedError = &FakeExtendedError;
    calls.runFolderPicker = &FakeFolderPicker;
    m_previous = ExchangeCXFileDialogCalls(calls);
  }
  ~ScopedFakeDialogs() { static_cast<void>(ExchangeCXFileDialogCalls(m_previous)); }
  ScopedFakeDialogs(const ScopedFakeDialogs&) = delete;
  ScopedFakeDialogs& operator=(const ScopedFakeDialogs&) = delete;

 private:
  CXFileDialogCalls m_previous;
};

// Creates or overwrites the file in binary mode.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(Widen(path).c_str(), std::ios::binary) << bytes;
}

TEST(DorvaneWindowTargetPage, ChooseButtonTakesTheDialogsAnswer) {
  TestFolder folders;
  ::CreateDirectoryW(Widen(folders.PathOf("host")).c_str(), nullptr);
  ::CreateDirectoryW(Widen(folders.PathOf("host\\bin")).c_str(), nullptr);
  // Only host\bin\ORVE.exe matches the anchor "bin/ORVE.exe". The top-level ORVE.exe has no bin
  // folder above it, so choosing it is refused as not valid.
  WriteFile(folders.PathOf("host\\bin\\ORVE.exe"), "host");
  WriteFile(folders.PathOf("ORVE.exe"), "elsewhere");
  const std::string host = Text(CXFileSystem::FromWindowsPath(folders.PathOf("host").c_str()));
  const std::string start = "C:/DorvaneFirstPagesTest/start";
  const char* notValid = "$dorvane_target_not_valid";
  const struct {
    const char* name;
    bool installation;
    std::string answer;
    std::string target;  // Afterwards.
    const char* sheet;
  } cases[] = {
      {"ProgramInSubfolder", false, folders.PathOf("host\\bin\\ORVE.exe"), host, nullptr},
      {"ProgramNotInSubfolder", false, folders.PathOf("ORVE.exe"), start, notValid},
      {"ProgramCancelled", false, "", start, nullptr},
      {"ParentFolder", true, "D:\\Apps", "D:/Apps/Bar", nullptr},
      {"ParentFolderCancelled", true, "", start, nullptr},
      {"RelativeFolder", true, "Apps", start, notValid},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // Built before the scope and destroyed after it, so the page only ever sees the fakes.
    ScopedFakeDialogs fakes;
    // The globals are reset every row so one row's captured title or filter cannot satisfy the
    // next.
    g_dialogAnswer = Widen(row.answer);
    g_dialogTitle.clear();
    g_dialogFilter.clear();
    WizardScope scope =
        MakeScope(row.installation ? std::string(kInstallation)
                                   : std::string("patch-anchor-file \"bin/ORVE.exe\"\r"),
                  false, start);
    scope.ShowTargetPage();
    DorvaneWindowTargetPageTestApi target(scope.Page());
    ASSERT_TRUE(target.IsTarget());
    PressNativeButton(target.Choose());
    EXPECT_EQ(Text(scope.wizard->GetTargetPath()), row.target);
    // The field shows the Windows form of whatever target is now held.
    EXPECT_EQ(Text(target.Field()->GetText()),
              Text(CXFileSystem::ToWindowsPath(row.target.c_str())));
    const std::vector<std::string> sheets = scope.LogOf("sheet");
    if (row.sheet != nullptr) {
      ASSERT_EQ(sheets.size(), 1u);
      EXPECT_EQ(sheets[0], row.sheet);
      // Dismisses the refusal with OK so no prompt is left open when the row ends.
      AnswerOnlyPrompt(TextPromptSheet::kOkButton);
    } else {
      EXPECT_TRUE(sheets.empty());
    }
    // The file dialog offers only the anchor's name; the folder dialog names the folder.
    EXPECT_EQ(g_dialogFilter, row.installation ? L"" : L"ORVE.exe");
    EXPECT_EQ(g_dialogTitle, row.installation ? L"$dorvane_target_select_1" : L"");
  }
}

}  // namespace
