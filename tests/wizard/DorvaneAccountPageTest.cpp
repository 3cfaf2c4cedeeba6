// DorvaneAccountPageTest.cpp - the sign-in page: reading the stream service's answers, and
// the page in a live wizard window (its fields and buttons, the sign-in on a worker, the
// messages it shows, moving on, closing while a sign-in runs).
#include "wizard/DorvaneWindowAccountPage.h"

#include "wizard/DorvaneTestLog.h"
#include "wizard/DorvaneWindow.h"
#include "controls/TextPromptSheet.h"
#include "controls/UIEditTextControl.h"
#include "controls/UIProgressSpinner.h"
#include "controls/UIPushButton.h"
#include "window/support/WindowTestSupport.h"
#include "patch/DorvaneRunOptions.h"
#include "io/CXLocalisation.h"
#include "io/TextConfig.h"
#include "concurrency/CXFramework.h"
#include "concurrency/CXTaskHost.h"
#include "foundation/support/TestFolder.h"
#include "foundation/support/TestLogCapture.h"
#include "foundation/support/TestText.h"
#include "foundation/support/TestWide.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

// Reads the Account page's controls and request builder straight from its members, so the tests
// can press, type into and inspect the live page. It is only as current as the page pointer it was
// made from: after a ShowPage the tests make a new one.
class DorvaneWindowAccountPageTestApi {
 public:
  // The cast is unchecked, so only the page shown as kAccountPage may be passed; the rig's Show
  // passes GetPage() right after ShowPage(kAccountPage).
  explicit DorvaneWindowAccountPageTestApi(DorvaneWindowPage* page)
      : m_page(static_cast<DorvaneWindowAccountPage*>(page)) {}
  UIEditTextControl* UserName() const { return m_page->m_userNameField; }
  UIEditTextControl* Password() const { return m_page->m_passwordField; }
  UIPushButton* Next() const { return m_page->m_next; }
  UIPushButton* Back() const { return m_page->m_back; }
  UIProgressSpinner* Spinner() const { return m_page->m_spinner; }
  // Builds the request from the given user and password and the wizard's settings without sending
  // it, so a test can check each field of it.
  DorvaneWindowAccountPage::StreamCheckRequest Request(const char* user, const char* password) {
    return m_page->MakeRequest(CXString(user), CXString(password));
  }

  // Requests go to the address while it lives.
  class ScopedServiceAddress {
   public:
    // Sets the page's static override, so every page made while the scope lives sends to this
    // address, including pages made after the scope opens.
    explicit ScopedServiceAddress(const char* address) {
      DorvaneWindowAccountPage::s_serviceAddressOverride = address;
    }
    // Puts back an empty override, not whatever was set before the scope.
    ~ScopedServiceAddress() { DorvaneWindowAccountPage::s_serviceAddressOverride = CXString(); }
  };

 private:
  DorvaneWindowAccountPage* m_page;
};

namespace {

using PageApi = DorvaneWindowAccountPageTestApi;

// Nothing listens on port 1: a sign-in there fails at once, like a stopped service.
constexpr char kStoppedService[] = "https://127.0.0.1:1";

// Writes each entry as "[id=name]" in the list's own order, so the expected strings below also
// check that order: answers that list b before a still give "[a=A][b=B]".
std::string Streams(const DorvaneStreamList& streams) {
  std::string text;
  for (const auto& [id, name] : streams) {
    text += "[" + Text(id) + "=" + Text(name) + "]";
  }
  return text;
}

// The framework for one test: reading the answer's numbers needs its data-node conversions.
struct FrameworkScope {
  // Starts the framework for the test and shuts it down at the end, in that order.
  FrameworkScope() { InitialiseFramework(); }
  ~FrameworkScope() { ShutDownFramework(); }
};

// Each row feeds one answer, whose lines are separated by \r, together with the request's result
// and the saved stream id. For a refusal it checks the message key and error text; for a good
// answer it checks the stream list and the chosen id. In UnlistedDefaultTakesSmallestId the
// default x is not listed, so the smallest id, a, is taken. In SavedIdWins the saved b beats the
// default a. In UnlistedSavedIdIgnored the saved "gone" is not listed, so the default b is used.
TEST(DorvaneWindowAccountPage, ReadsStreamCheckAnswer) {
  FrameworkScope framework;
  const struct {
    const char* name;
    CXResult result;
    const char* body;
    // The stream id saved from an earlier run, empty for none.
    const char* saved;
    const char* messageKey;
    // The service's own error code, expected only when it is not one of the known codes; the codes
    // match only in their exact case, as KnownCodeInOtherCase shows.
    const char* errorText;
    // Expected true only for a good answer with no stream line, which also gives the uptodate key.
    bool ownerless;
    const char* streams;
    const char* streamId;
  } cases[] = {
      {"RequestFailed", CXResult::Failed, "good 1\rstream \"a A\"\r", "", "$dorvane_account_failed",
       "", false, "", ""},
      {"NotTrusted", CXResult::AccessDenied, "", "", "$dorvane_account_failed", "", false, "", ""},
      {"DetailsMissing", CXResult::OK, "error \"login_details_not_received\"\r", "",
       "$dorvane_account_missing", "", false, "", ""},
      {"DetailsWrong", CXResult::OK, "error \"invalid-myulmarq-details\"\r", "",
       "$dorvane_account_incorrect", "", false, "", ""},
      {"NoStreams", CXResult::OK, "error \"no-patch-streams\"\r", "", "$dorvane_account_products",
       "", false, "", ""},
      {"NoProducts", CXResult::OK, "error \"no-products-owned\"\r", "", "$dorvane_account_products",
       "", false, "", ""},
      {"KnownCodeInOtherCase", CXResult::OK, "error \"No-Products-Owned\"\r", "",
       "$dorvane_account_error", "No-Products-Owned", false, "", ""},
      {"ErrorWinsOverGood", CXResult::OK, "error \"maintenance\"\rgood 1\rstream \"a A\"\r", "",
       "$dorvane_account_error", "maintenance", false, "", ""},
      {"NotGood", CXResult::OK, "good 0\rstream \"a A\"\r", "", "$dorvane_account_malformed", "",
       false, "", ""},
      {"Garbage", CXResult::OK, "<html>busy</html>", "", "$dorvane_account_malformed", "", false,
       "", ""},
      {"Empty", CXResult::OK, "", "", "$dorvane_account_malformed", "", false, "", ""},
      {"GoodWithoutStreams", CXResult::OK, "good 1\rdefault-stream \"a\"\r", "",
       "$dorvane_account_uptodate", "", true, "", ""},
      {"UnlistedDefaultTakesSmallestId", CXResult::OK,
       "good 1\rstream \"b B\"\rstream \"a A\"\rdefault-stream \"x\"\r", "", "", "", false,
       "[a=A][b=B]", "a"},
      {"ListedDefault", CXResult::OK,
       "good 1\rstream \"a A\"\rstream \"b B\"\rdefault-stream \"b\"\r", "", "", "", false,
       "[a=A][b=B]", "b"},
      {"SavedIdWins", CXResult::OK,
       "good 1\rstream \"b B\"\rstream \"a A\"\rdefault-stream \"a\"\r", "b", "", "", false,
       "[a=A][b=B]", "b"},
      {"UnlistedSavedIdIgnored", CXResult::OK, "good 1\rstream \"b B\"\rdefault-stream \"b\"\r",
       "gone", "", "", false, "[b=B]", "b"},
      {"NamesSplitAtFirstSpace", CXResult::OK,
       "good 1\rstream \"beta Beta stream\"\rstream \"solo\"\rstream \"a b c\"\r", "", "", "",
       false, "[a=b c][beta=Beta stream][solo=]", "a"},
      {"UpperCaseSortsFirst", CXResult::OK, "good 1\rstream \"a low\"\rstream \"B up\"\r", "", "",
       "", false, "[B=up][a=low]", "B"},
      {"LaterEntryReplacesName", CXResult::OK, "good 1\rstream \"a One\"\rstream \"a Two\"\r", "",
       "", "", false, "[a=Two]", "a"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const DorvaneStreamCheckOutcome outcome =
        ReadStreamCheckAnswer(row.result, CXString(row.body), CXString(row.saved));
    EXPECT_EQ(Text(outcome.messageKey), row.messageKey);
    EXPECT_EQ(Text(outcome.errorText), row.errorText);
    EXPECT_EQ(outcome.ownerless, row.ownerless);
    EXPECT_EQ(Streams(outcome.streams), row.streams);
    EXPECT_EQ(Text(outcome.streamId), row.streamId);
  }
}

// The service's error text fills the $1 marker as it stands: markers, references and keys inside
// it are not expanded again. For example "$dorvane_other" stays as it is and does not become
// "other".
TEST(DorvaneWindowAccountPage, RefusalTextIsShownAsItIs) {
  // The table gives the error key a text with one $1 marker, plus a second key that a refusal
  // could name.
  LoadLocalisationTable(TextConfig::ReadFromString(
      CXString("\"$dorvane_account_error\" \"Refused ($1).\"\r\"$dorvane_other\" \"other\"\r")));
  const struct {
    const char* name;
    const char* error;
    const char* shown;
  } cases[] = {
      {"Plain", "maintenance", "Refused (maintenance)."},
      {"Markers", "$1 $2", "Refused ($1 $2)."},
      {"Reference", "$(dorvane_other)", "Refused ($(dorvane_other))."},
      {"Key", "$dorvane_other", "Refused ($dorvane_other)."},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // The body is built the way the service sends a refusal: one error line ending in \r.
    const std::string body = std::string("error \"") + row.error + "\"\r";
    const DorvaneStreamCheckOutcome outcome =
        ReadStreamCheckAnswer(CXResult::OK, CXString(body.c_str()), CXString());
    EXPECT_EQ(Text(StreamCheckMessageText(outcome)), row.shown);
  }
}

// The window layer for one test.
struct WindowLayerScope : WindowTest {
  WindowLayerScope() { SetUp(); }
  ~WindowLayerScope() override { TearDown(); }
  void TestBody() override {}
};

// The test log written to a file of the test's own; its lines read back.
class CapturedTestLog {
 public:
  // The variable must be set before OpenTestLogFromEnvironment, which takes the log path from it.
  CapturedTestLog() {
    ::SetEnvironmentVariableW(L"DORVANE_TEST_LOG", Widen(m_folder.PathOf("log.txt")).c_str());
    OpenTestLogFromEnvironment();
  }
  // The log is closed before the variable is cleared, so the next test opens a file of its own.
  ~CapturedTestLog() {
    CloseTestLog();
    ::SetEnvironmentVariableW(L"DORVANE_TEST_LOG", nullptr);
  }
  // The lines of that kind ("sheet": "sheet <text>[ | <argument>...]").
  std::vector<std::string> Lines(const std::string& kind) const {
    std::ifstream file(Widen(m_folder.PathOf("log.txt")).c_str(), std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(file, line)) {
      // The file is opened in binary mode, so the \r of each CRLF is stripped here.
      if (!line.empty() && line.back() == '\r') {
        line.pop_back();
      }
      // A prefix test: rfind from position 0 can only match at the start. The space after the kind
      // keeps "sheet" from matching longer words.
      if (line.rfind(kind + " ", 0) == 0) {
        lines.push_back(line);
      }
    }
    return lines;
  }

 private:
  // Holds the log file; it is constructed before the constructor body that names its path.
  TestFolder m_folder;
};

// Runs the loop, with the GUI thread's tasks (posted messages, work items), until the
// condition holds; false after the time-out, which only bounds a failing test.
bool RunLoopUntil(const std::function<bool()>& condition) {
  // Runs the GUI thread's tasks before each test of the condition, so answers posted by the
  // sign-in worker are handled; PumpUntil's default five-second time-out applies.
  return PumpUntil([&condition] {
    CXTaskHost::GetCurrent()->RunTasks();
    return condition();
  });
}

// The message sheets open now, each with whether it is modal over its owner.
std::vector<std::pair<TextPromptSheet*, bool>> OpenSheets() {
  std::vector<std::pair<TextPromptSheet*, bool>> sheets;
  for (CXUIWindow* window : OpenWindows()) {
    // A top-level window counts as a sheet when its first child is a TextPromptSheet. IsModal
    // tells a sheet over its owner from one standing alone.
    if (auto* sheet = dynamic_cast<TextPromptSheet*>(window->GetFirstChild())) {
      sheets.emplace_back(sheet, window->IsModal());
    }
  }
  return sheets;
}

void CloseSheets() {
  for (const auto& [sheet, modal] : OpenSheets()) {
    // Answers each sheet with OK.
    sheet->Finish(TextPromptSheet::kOkButton);
  }
  // Dispatches what closing the sheets posted and takes any WM_QUIT off the queue, so a later pump
  // does not see it.
  DrainQueueForQuit();
}

void Type(UIEditTextControl* field, const std::string& text) {
  // One synchronous WM_CHAR per byte of the text, so the field and the Next button have caught up
  // when the call returns; the tests only type ASCII.
  for (const char c : text) {
    ::SendMessageW(field->GetHWND(), WM_CHAR, static_cast<WPARAM>(c), 0);
  }
}

// How many of the fields and buttons are enabled.
int EnabledInputs(const PageApi& page) {
  // Counts the user name, password, next and back controls: 0 while a sign-in runs, 4 when the
  // page is idle.
  int enabled = 0;
  for (const CXUIControl* control :
       {static_cast<CXUIControl*>(page.UserName()), static_cast<CXUIControl*>(page.Password()),
        static_cast<CXUIControl*>(page.Next()), static_cast<CXUIControl*>(page.Back())}) {
    enabled += control->IsEnabled() ? 1 : 0;
  }
  return enabled;
}

// A live wizard window showing the Account page; its settings are prepared first. Inside a
// FrameworkScope and a WindowLayerScope, made once per test: the framework starts once per
// process.
class AccountPageRig {
 public:
  AccountPageRig() {
    // GetRunOptions hands out shared options; they are reset so that options a previous test set
    // do not carry over.
    GetRunOptions() = DorvaneRunOptions();
    m_wizard = new DorvaneWindow();
    m_wizard->Create();
    // Gives the wizard the bundle and installation ids a request needs; the result is dropped
    // because the config is fixed.
    static_cast<void>(m_wizard->ApplyPatchConfigFrom(TextConfig::ReadFromString(
        CXString("application-bundle-id \"bundle\"\rinstallation-id \"inst\"\r"))));
    // Makes the top-level window with the wizard as its content.
    m_window = CXUIWindow::OpenForWindowable(m_wizard, nullptr);
    m_window->SetVisible(true);
  }
  ~AccountPageRig() {
    // Sheets are closed first, so no sheet is still open when the window is destroyed.
    CloseSheets();
    if (m_window != nullptr) {
      // Null after CloseWindow, which has already destroyed the window.
      m_window->Destroy();
    }
    // Puts the options back, so the locale code set in one test does not reach the next.
    GetRunOptions() = DorvaneRunOptions();
  }

  DorvaneWindow* Wizard() const { return m_wizard; }
  PageApi Show() {
    // Showing the page makes a new page object, and the API is made from that one.
    m_wizard->ShowPage(DorvaneWindowPage::kAccountPage);
    return PageApi(m_wizard->GetPage());
  }
  DorvaneWindowAccountPage* Page() const {
    return static_cast<DorvaneWindowAccountPage*>(m_wizard->GetPage());
  }
  // Shows the page with an account filled in, and presses next.
  PageApi SignIn() {
    // The settings are filled before Show because the page fills its fields from them when shown,
    // as NextFollowsBothFields checks; the click then finds Next enabled.
    m_wizard->GetSettings().userName = "signing user";
    m_wizard->GetSettings().password = "secret pw";
    PageApi page = Show();
    ::SendMessageW(page.Next()->GetHWND(), BM_CLICK, 0, 0);
    return page;
  }
  // Activates the top-level window: without a window manager nothing else does.
  void Activate() const {
    ::SetForegroundWindow(m_window->GetHWND());
    ::SetActiveWindow(m_window->GetHWND());
  }
  // Closes the window as a forced close does.
  void CloseWindow() {
    m_window->Destroy();
    // Nulled so the destructor does not destroy the window a second time.
    m_window = nullptr;
  }

 private:
  DorvaneWindow* m_wizard = nullptr;  // The window's content; the window destroys it.
  CXUIWindow* m_window = nullptr;
};

TEST(DorvaneWindowAccountPage, NextFollowsBothFields) {
  FrameworkScope framework;
  WindowLayerScope windows;
  AccountPageRig rig;
  PageApi page = rig.Show();
  EXPECT_TRUE(page.Password()->IsPasswordMode());
  EXPECT_FALSE(page.Next()->IsEnabled());
  // Typing only the user name, even one with a space, leaves Next disabled until the password has
  // text too.
  Type(page.UserName(), "a b");
  EXPECT_FALSE(page.Next()->IsEnabled());
  Type(page.Password(), "p");
  EXPECT_TRUE(page.Next()->IsEnabled());
  // Three backspaces remove the three characters of "a b"; an lParam of 1 is a repeat count of
  // one.
  for (int i = 0; i < 3; ++i) {
    ::SendMessageW(page.UserName()->GetHWND(), WM_KEYDOWN, VK_BACK, 1);
  }
  EXPECT_EQ(Text(page.UserName()->GetText()), "");
  EXPECT_FALSE(page.Next()->IsEnabled());
  EXPECT_TRUE(page.Back()->IsEnabled());

  // Saved account details fill both fields, and the focus goes to the user name.
  rig.Wizard()->ShowPage(DorvaneWindowPage::kTargetPage);
  rig.Wizard()->GetSettings().userName = "saved";
  rig.Wizard()->GetSettings().password = "secret";
  // The focus can only reach the field once the window is active.
  rig.Activate();
  page = rig.Show();
  EXPECT_EQ(Text(page.UserName()->GetText()), "saved");
  EXPECT_EQ(Text(page.Password()->GetText()), "secret");
  EXPECT_TRUE(page.Next()->IsEnabled());
  const HWND field = page.UserName()->GetHWND();
  // The focus arrives through queued messages, so the loop is run until it gets there.
  EXPECT_TRUE(RunLoopUntil([field] { return ::GetFocus() == field; }));
}

TEST(DorvaneWindowAccountPage, RequestCarriesWindowValues) {
  FrameworkScope framework;
  WindowLayerScope windows;
  // Any address works here because the request is only built, never sent.
  PageApi::ScopedServiceAddress address("https://service.test:8443");
  const struct {
    const char* name;
    const char* config;
    int32_t installationMode;
  } cases[] = {
      {"Patch", "application-bundle-id \"b 1\"\rinstallation-id \"i&2\"\r", 0},
      {"Installation",
       "application-bundle-id \"b 1\"\rinstallation-id \"i&2\"\rpatch-is-installation true\r", 1},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // A fresh rig for each row, so one row's config cannot carry into the next.
    AccountPageRig rig;
    ASSERT_TRUE(
        rig.Wizard()->ApplyPatchConfigFrom(TextConfig::ReadFromString(CXString(row.config))));
    // Set after the rig is made, because the rig's constructor resets the run options.
    GetRunOptions().localeCode = "DE";
    const DorvaneWindowAccountPage::StreamCheckRequest request =
        rig.Show().Request("typed user", "typed pw");
    EXPECT_EQ(Text(request.serviceAddress), "https://service.test:8443");
    EXPECT_EQ(Text(request.userName), "typed user");
    EXPECT_EQ(Text(request.password), "typed pw");
    EXPECT_EQ(Text(request.localeCode), "DE");
    EXPECT_EQ(Text(request.bundleId), "b 1");
    // patch-is-installation true gives mode 1; without it the mode is 0. The space in "b 1" and
    // the & in "i&2" pass through unchanged.
    EXPECT_EQ(request.installationMode, row.installationMode);
    EXPECT_EQ(Text(request.installationId), "i&2");
  }
}

TEST(DorvaneWindowAccountPage, FailedSignInLeavesPageUsable) {
  FrameworkScope framework;
  WindowLayerScope windows;
  // The test log records the sheets shown; TestLogCapture collects the program's own log lines,
  // which are checked for secrets at the end.
  CapturedTestLog log;
  const TestLogCapture logged;
  PageApi::ScopedServiceAddress address(kStoppedService);
  AccountPageRig rig;
  PageApi page = rig.SignIn();

  // Busy until the answer is in: spinner shown, nothing to edit or press.
  EXPECT_TRUE(rig.Page()->IsBusy());
  EXPECT_TRUE(page.Spinner()->IsVisible());
  EXPECT_EQ(EnabledInputs(page), 0);
  ASSERT_TRUE(RunLoopUntil([&rig] { return !rig.Page()->IsBusy(); }));

  EXPECT_FALSE(page.Spinner()->IsVisible());
  EXPECT_EQ(EnabledInputs(page), 4);
  EXPECT_EQ(log.Lines("sheet"), std::vector<std::string>{"sheet $dorvane_account_failed"});
  // The sheet is checked in the test log before it is waited for among the open windows.
  ASSERT_TRUE(RunLoopUntil([] { return OpenSheets().size() == 1; }));
  EXPECT_TRUE(OpenSheets()[0].second);  // Over the page.
  EXPECT_EQ(rig.Wizard()->GetPageIndex(), DorvaneWindowPage::kAccountPage);
  // Neither the request nor the account shows in the program's log.
  for (const std::string& line : logged.Lines()) {
    // The checked words come from the request and from SignIn's "signing user" and "secret pw".
    for (const char* secret : {"streamcheck", "secret", "signing"}) {
      EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
  }
}

TEST(DorvaneWindowAccountPage, RefusalsKeepPageThenStreamsMoveOn) {
  FrameworkScope framework;
  WindowLayerScope windows;
  CapturedTestLog log;
  AccountPageRig rig;
  // Old values, which every refusal below must leave untouched.
  DorvanePatchSettings& settings = rig.Wizard()->GetSettings();
  settings.userName = "old user";
  settings.streams = {{"old", "Old"}};
  settings.streamId = "old";
  // The answers are handed to HandleStreamCheckAnswer directly, so no request is sent and the rows
  // need no service.
  rig.Show();
  // One page answers them all in turn, as a user trying again would see them.
  const struct {
    const char* name;
    CXResult result;
    const char* body;
    const char* sheet;  // As noted in the test log.
    bool overPage;      // Modal over the page, or standing alone.
  } refusals[] = {
      {"StoppedService", CXResult::Failed, "", "sheet $dorvane_account_failed", true},
      {"Refused", CXResult::OK, "error \"invalid-myulmarq-details\"\r",
       "sheet $dorvane_account_incorrect", true},
      {"UnknownRefusal", CXResult::OK, "error \"$1 closed\"\r",
       "sheet $dorvane_account_error | $1 closed", true},
      {"Garbage", CXResult::OK, "\x01\x02 {{", "sheet $dorvane_account_malformed", true},
      {"NoStreams", CXResult::OK, "good 1\r", "sheet $dorvane_account_uptodate", false},
  };
  for (const auto& row : refusals) {
    SCOPED_TRACE(row.name);
    // The sheet count before this row, so exactly one new sheet line can be checked.
    const size_t before = log.Lines("sheet").size();
    rig.Page()->HandleStreamCheckAnswer("new user", "new pw", row.body, row.result);
    ASSERT_TRUE(RunLoopUntil([] { return OpenSheets().size() == 1; }));
    const std::vector<std::string> sheets = log.Lines("sheet");
    ASSERT_EQ(sheets.size(), before + 1);
    EXPECT_EQ(sheets.back(), row.sheet);
    EXPECT_EQ(OpenSheets()[0].second, row.overPage);
    // Nothing of the record changes, and the page stays, usable.
    EXPECT_EQ(Text(settings.userName), "old user");
    EXPECT_EQ(Text(settings.streamId), "old");
    EXPECT_EQ(rig.Wizard()->GetPageIndex(), DorvaneWindowPage::kAccountPage);
    EXPECT_TRUE(PageApi(rig.Page()).Next()->IsEnabled());
    // Closing the sheet before the next row keeps the one-sheet wait true for each row.
    CloseSheets();
  }

  const size_t before = log.Lines("sheet").size();
  // Streams b and a with an unlisted default x: the smallest id, a, is chosen. The page moves on
  // with no sheet, and the user name and password are stored.
  rig.Page()->HandleStreamCheckAnswer(
      "new user", "new pw", "good 1\rstream \"b B\"\rstream \"a A\"\rdefault-stream \"x\"\r",
      CXResult::OK);
  ASSERT_TRUE(RunLoopUntil(
      [&rig] { return rig.Wizard()->GetPageIndex() == DorvaneWindowPage::kStreamPage; }));
  EXPECT_EQ(log.Lines("sheet").size(), before);
  EXPECT_EQ(Text(settings.userName), "new user");
  EXPECT_EQ(Text(settings.password), "new pw");
  EXPECT_EQ(Streams(settings.streams), "[a=A][b=B]");
  EXPECT_EQ(Text(settings.streamId), "a");
  EXPECT_EQ(Text(settings.streamName), "A");
}

TEST(DorvaneWindowAccountPage, ClosingDuringSignInDropsAnswer) {
  FrameworkScope framework;
  WindowLayerScope windows;
  CapturedTestLog log;
  PageApi::ScopedServiceAddress address(kStoppedService);
  AccountPageRig rig;
  // The page API is not needed here.
  static_cast<void>(rig.SignIn());
  ASSERT_TRUE(rig.Page()->IsBusy());
  // The page waits for its sign-in before it goes; the answer finds it closing.
  rig.CloseWindow();
  DrainQueueForQuit();
  // Runs whatever the worker's answer posted, which must show no sheet and log none, since the
  // page is closing.
  CXTaskHost::GetCurrent()->RunTasks();
  EXPECT_TRUE(OpenSheets().empty());
  EXPECT_TRUE(log.Lines("sheet").empty());
}

TEST(DorvaneWindowAccountPage, BackPostsPreviousPage) {
  FrameworkScope framework;
  WindowLayerScope windows;
  AccountPageRig rig;
  PageApi page = rig.Show();
  ::SendMessageW(page.Back()->GetHWND(), BM_CLICK, 0, 0);
  EXPECT_TRUE(RunLoopUntil(
      [&rig] { return rig.Wizard()->GetPageIndex() == DorvaneWindowPage::kTargetPage; }));
}

}  // namespace
