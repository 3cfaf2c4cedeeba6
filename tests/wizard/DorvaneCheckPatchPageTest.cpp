// DorvaneCheckPatchPageTest.cpp - the CheckPatch page in a wizard window of this process: the
// offline check of the anchor file, each answer of the stream service and what it leaves on
// the page, and the stream-file request against the fake service.
#include "wizard/DorvaneWindowCheckPatchPage.h"

#include "DorvanePatchPagesTestSupport.h"
#include "FakeStreamService.h"
#include "wizard/LoadPatchConfigAndLocale.h"
#include "controls/UIProgressSpinner.h"
#include "controls/UIPushButton.h"
#include "controls/UIZarnStaticText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class DorvaneWindowCheckPatchPageTestApi {
 public:
  // The cast is unchecked, so the wrapper may only be made from the wizard's current page while
  // that page is the CheckPatch page; any other page gives undefined behaviour on first use.
  explicit DorvaneWindowCheckPatchPageTestApi(DorvaneWindowPage* page)
      : m_page(static_cast<DorvaneWindowCheckPatchPage*>(page)) {}
  DorvaneWindowCheckPatchPage* Page() const { return m_page; }
  // Reads the page's status text control directly and converts it with Text, so rows compare what
  // the page actually shows.
  std::string Status() const { return Text(m_page->m_statusText->GetText()); }
  bool NextEnabled() const { return m_page->m_nextButton->IsEnabled(); }
  bool BackEnabled() const { return m_page->m_backButton->IsEnabled(); }
  bool SpinnerVisible() const { return m_page->m_spinner->IsVisible(); }
  void SetStatus(const char* text) { m_page->SetStatus(text); }
  UIPushButton* Back() const { return m_page->m_backButton; }
  UIPushButton* Next() const { return m_page->m_nextButton; }

 private:
  // The wrapper does not keep the page alive, which is why each test builds a new PageApi from the
  // wizard after every page change.
  DorvaneWindowCheckPatchPage* m_page;
};

namespace {

using PageApi = DorvaneWindowCheckPatchPageTestApi;

// MD5 ("abc"), RFC 1321's test suite.
constexpr char kAbcMd5[] = "900150983cd24fb0d6963f7d28e17f72";
// Used only by the static_assert below; the table spells its checksums inline.
constexpr char kAbcMd5Upper[] = "900150983CD24FB0D6963F7D28E17F72";

// Opens the wizard on the CheckPatch page and waits until its check has ended.
bool OpenCheckedPage(PatchPagesRig& rig, const std::string& config, const std::string& target) {
  // A failed open returns false so that the caller's ASSERT_TRUE stops the row.
  if (!rig.OpenWizard(config, target, DorvaneWindowPage::kCheckPatchPage)) {
    return false;
  }
  PageApi page(rig.wizard->GetPage());
  // Before the loop has turned, the check is still running: busy, spinner shown and Next disabled.
  EXPECT_TRUE(page.Page()->IsBusy());
  EXPECT_TRUE(page.SpinnerVisible());
  EXPECT_FALSE(page.NextEnabled());
  // The result is whether the page left its busy state within TurnLoopUntil's limit.
  return TurnLoopUntil([&] { return !page.Page()->IsBusy(); });
}

// After a refusal the back button leads to the previous page.
void ExpectBackLeadsOn(PatchPagesRig& rig, int32_t previous = DorvaneWindowPage::kTargetPage) {
  PageApi page(rig.wizard->GetPage());
  EXPECT_TRUE(page.BackEnabled());
  EXPECT_FALSE(page.NextEnabled());
  // The refusal's sheet is dismissed before the back button is clicked.
  DismissSheets();
  EXPECT_EQ(Click(page.Back()), 0);
  // Waits for the page change the click starts, then checks below that it landed on the expected
  // page.
  EXPECT_TRUE(TurnLoopUntil([&] { return rig.wizard->GetPageIndex() != 4; }));
  EXPECT_EQ(rig.wizard->GetPageIndex(), previous);
}

TEST(DorvaneWindowCheckPatchPage, OfflineCheckComparesAnchorChecksum) {
  const struct {
    const char* name;
    const char* config;  // Offline in every row.
    bool anchorPresent;
    bool targetPresent;
    bool ready;
    std::string sheet;  // As noted in the test log; empty: none.
    std::string status;
  } cases[] = {
      {"Match", "patch-anchor-checksum \"900150983cd24fb0d6963f7d28e17f72\"\r", true, true, true,
       "", "Ready offline"},
      {"UpperCaseNeverMatches", "patch-anchor-checksum \"900150983CD24FB0D6963F7D28E17F72\"\r",
       true, true, false, "$dorvane_check_invalid_target_2", "$dorvane_check_invalid_target_3"},
      {"NoChecksumNeverMatches", "", true, true, false, "$dorvane_check_invalid_target_2",
       "$dorvane_check_invalid_target_3"},
      {"AnchorMissing", "patch-anchor-checksum \"900150983cd24fb0d6963f7d28e17f72\"\r", false, true,
       false, "$dorvane_check_invalid_target_1", "$dorvane_check_invalid_target_3"},
      {"TargetMissing", "patch-anchor-checksum \"900150983cd24fb0d6963f7d28e17f72\"\r", false,
       false, false, "$dorvane_check_invalid_target_1", "$dorvane_check_invalid_target_3"},
      {"InstallationReadsNoFile", "patch-is-installation true\r", false, false, true, "",
       "Ready offline"},
  };
  // Both sums are 32 digits plus the terminating NUL.
  static_assert(sizeof(kAbcMd5) == 33 && sizeof(kAbcMd5Upper) == 33);
  PatchPagesRig rig;
  // Only the offline description is translated; the other keys appear below as their raw $ names,
  // which is what the rows expect.
  LoadTexts({{"$dorvane_offline_description", "Ready offline"}});
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // Each row starts from a closed wizard with no sheets open, so the log slice and the open
    // sheets belong to that row alone.
    rig.CloseWizard();
    DismissSheets();
    // LogLinesOf reads only the lines written after this count.
    const size_t before = rig.LogLines().size();
    // The row name is part of the folder name, so rows never share a target.
    const std::string targetWindows = rig.folder.PathOf(std::string("Game ") + row.name);
    if (row.targetPresent) {
      ASSERT_TRUE(::CreateDirectoryA(targetWindows.c_str(), nullptr));
    }
    if (row.anchorPresent) {
      WriteTestFile(targetWindows + "\\Host.exe", "abc");
    }
    // Each setting is ended by a carriage return; the row's own lines follow the anchor and
    // control file.
    const std::string config =
        std::string("patch-anchor-file \"Host.exe\"\rpatch-control-file \"control.txt\"\r") +
        row.config;
    // The target is passed in framework form, while the sheet below reports the joined path in
    // Windows form.
    ASSERT_TRUE(OpenCheckedPage(rig, config, FrameworkPath(targetWindows)));
    PageApi page(rig.wizard->GetPage());
    EXPECT_FALSE(page.SpinnerVisible());
    EXPECT_EQ(page.NextEnabled(), row.ready);
    EXPECT_EQ(page.Status(), row.status);
    const std::vector<std::string> sheets = rig.LogLinesOf("sheet", before);
    if (row.sheet.empty()) {
      EXPECT_TRUE(sheets.empty());
      EXPECT_TRUE(OpenSheets().empty());
      continue;
    }
    // Exactly one sheet is expected for every refused row.
    ASSERT_EQ(sheets.size(), 1u);
    if (row.sheet == "$dorvane_check_invalid_target_1") {
      // The joined path in Windows form, and the open's result (NotFound).
      EXPECT_EQ(sheets[0], row.sheet + " | " + targetWindows + "\\Host.exe | -7");
    } else {
      EXPECT_EQ(sheets[0], row.sheet);
    }
    EXPECT_EQ(OpenSheets().size(), 1u);
    // Every refused row also checks that Back is on, Next is off and Back returns to the target
    // page.
    ExpectBackLeadsOn(rig);
  }
}

TEST(DorvaneWindowCheckPatchPage, StreamFileAnswerDecidesNextAndSavedLocations) {
  PatchPagesRig rig;
  // Holds placeholders of both kinds, so the row below proves that the service's text is shown
  // literally rather than expanded.
  const std::string literalError = "Account $1 locked $(dorvane_exit) $2";
  LoadTexts({{"$dorvane_check_error", "The service said: $1"},
             {"$dorvane_exit", "Exit"},
             {"$dorvane_check_malformed", "Malformed"}});
  // Offline without an anchor: the page's own check ends at once, then each answer is handed
  // to it as the request would.
  ASSERT_TRUE(OpenCheckedPage(rig, "patch-control-file \"c.txt\"\r",
                              FrameworkPath(rig.folder.PathOf("missing"))));
  // Clears whatever the opening check left, so the first row starts with no sheet open.
  DismissSheets();
  PageApi page(rig.wizard->GetPage());
  // The fixed text a failed request shows; the test only compares against it.
  const std::string failure = DorvaneWindowCheckPatchPage::kServerFailureMessage;
  const struct {
    const char* name;
    std::string body;
    CXResult result;
    std::string sheet;  // Empty: none.
    std::string status;
    bool next;
    const char* controlUrl;  // What the record holds afterwards.
    const char* dataUrl;
  } cases[] = {
      {"Good",
       "good 1\rpatch-control-file \"https://cdn.example/c.txt\"\r"
       "patch-data-file \"https://cdn.example/d.bin\"\rdescription \"Patch 1.2\"\r",
       CXResult::OK, "", "Patch 1.2", true, "https://cdn.example/c.txt",
       "https://cdn.example/d.bin"},
      {"GoodWithoutDataFile", "good 1\rpatch-control-file \"https://cdn.example/c.txt\"\r",
       CXResult::OK, "", "", true, "https://cdn.example/c.txt", ""},
      {"NoPatches", "error \"no-patches-available\"\rgood 1\r", CXResult::OK, "",
       "$dorvane_check_no_patch", false, "preset-control", "preset-data"},
      {"NoPatchesOtherCase", "error \"No-Patches-Available\"\r", CXResult::OK,
       "The service said: No-Patches-Available | No-Patches-Available", "", false, "preset-control",
       "preset-data"},
      {"ErrorTextLiteral", "error \"" + literalError + "\"\rgood 1\r", CXResult::OK,
       "The service said: " + literalError + " | " + literalError, "", false, "preset-control",
       "preset-data"},
      {"Garbage", "\x01}}}{ not a document", CXResult::OK, "Malformed", "", false, "preset-control",
       "preset-data"},
      {"GoodZero", "good 0\rpatch-control-file \"https://cdn.example/c.txt\"\r", CXResult::OK,
       "Malformed", "", false, "preset-control", "preset-data"},
      {"PlainHttpControlFile", "good 1\rpatch-control-file \"http://cdn.example/c.txt\"\r",
       CXResult::OK, "Malformed", "", false, "preset-control", "preset-data"},
      {"LocalDataFile",
       "good 1\rpatch-control-file \"https://cdn.example/c.txt\"\r"
       "patch-data-file \"file:///C:/Windows/win.ini\"\r",
       CXResult::OK, "Malformed", "", false, "preset-control", "preset-data"},
      {"RequestFailed", "good 1\rpatch-control-file \"https://cdn.example/c.txt\"\r",
       CXResult::NotFound, failure, "", false, "preset-control", "preset-data"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    DorvanePatchSettings& settings = rig.wizard->GetSettings();
    // Presets make it visible whether a row left the saved locations alone.
    settings.patchControlFileUrl = "preset-control";
    settings.patchDataFileUrl = "preset-data";
    page.SetStatus("before");  // So that a status the row leaves alone shows.
    const size_t before = rig.LogLines().size();
    // The answer is handed straight to the page's handler without any request.
    page.Page()->HandleStreamFileAnswer(CXString(row.body.c_str()), row.result);
    EXPECT_EQ(page.NextEnabled(), row.next);
    EXPECT_TRUE(page.BackEnabled());
    // A row that enables Next always sets the status, even to empty as in GoodWithoutDataFile; a
    // row that names no status and leaves Next off must leave "before" in place.
    EXPECT_EQ(page.Status(), row.status.empty() && !row.next ? "before" : row.status);
    EXPECT_EQ(Text(settings.patchControlFileUrl), row.controlUrl);
    EXPECT_EQ(Text(settings.patchDataFileUrl), row.dataUrl);
    const std::vector<std::string> sheets = rig.LogLinesOf("sheet", before);
    EXPECT_EQ(sheets,
              row.sheet.empty() ? std::vector<std::string>{} : std::vector<std::string>{row.sheet});
    EXPECT_EQ(OpenSheets().size(), row.sheet.empty() ? 0u : 1u);
    // Dismissing here keeps one row's sheet from counting in the next row.
    DismissSheets();
  }
  // The last row leaves Next off, so Back must lead to the target page.
  ExpectBackLeadsOn(rig);
}

TEST(DorvaneWindowCheckPatchPage, FailedRequestShowsFixedSheetWithoutAddress) {
  PatchPagesRig rig;
  const std::string failure = DorvaneWindowCheckPatchPage::kServerFailureMessage;
  // Nothing listens on port 1: the request fails at once, as with a stopped service.
  const struct {
    const char* name;
    const char* config;
    bool anchorPresent;
  } cases[] = {
      {"Patch", "stream-service-address \"https://localhost:1\"\r", true},
      {"InstallationReadsNoFile",
       "stream-service-address \"https://localhost:1\"\rpatch-is-installation true\r"
       "installation-id \"iid-7\"\r",
       false},
      {"RefusedAddress", "stream-service-address \"http://localhost:1\"\r", true},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    rig.CloseWizard();
    DismissSheets();
    // Options that an earlier row's run may have changed are reset.
    GetRunOptions() = DorvaneRunOptions();
    const size_t before = rig.LogLines().size();
    const std::string targetWindows = rig.folder.PathOf(row.name);
    if (row.anchorPresent) {
      ASSERT_TRUE(::CreateDirectoryA(targetWindows.c_str(), nullptr));
      WriteTestFile(targetWindows + "\\Host.exe", "abc");
    }
    // The wizard opens on the target page, so the credentials set below are in place before the
    // check starts at ShowPage.
    ASSERT_TRUE(rig.OpenWizard(std::string("patch-anchor-file \"Host.exe\"\r") + row.config,
                               FrameworkPath(targetWindows), DorvaneWindowPage::kTargetPage));
    rig.wizard->GetSettings().userName = "user";
    // The space and the ampersand let the log be searched for the password both raw and
    // percent-encoded.
    rig.wizard->GetSettings().password = "pa ss&word";
    rig.wizard->ShowPage(DorvaneWindowPage::kCheckPatchPage);
    PageApi page(rig.wizard->GetPage());
    ASSERT_TRUE(TurnLoopUntil([&] { return !page.Page()->IsBusy(); }));
    // Exactly one sheet, and it is the fixed text, whatever the row's cause.
    EXPECT_EQ(rig.LogLinesOf("sheet", before), std::vector<std::string>{failure});
    EXPECT_FALSE(page.NextEnabled());
    EXPECT_TRUE(page.BackEnabled());
    // No log line may carry the host, the request's name or the password in either form.
    for (const std::string& line : rig.LogLines()) {
      EXPECT_EQ(line.find("localhost"), std::string::npos) << line;
      EXPECT_EQ(line.find("getstreamfile"), std::string::npos) << line;
      EXPECT_EQ(line.find("ss&word"), std::string::npos) << line;
      EXPECT_EQ(line.find("ss%26word"), std::string::npos) << line;
    }
  }
  // With a service address configured, Back leads to the stream page rather than the target page.
  ExpectBackLeadsOn(rig, DorvaneWindowPage::kStreamPage);
}

TEST(DorvaneWindowCheckPatchPage, ClosingDuringCheckShowsNothing) {
  PatchPagesRig rig;
  // Offline with the anchor missing: the outcome would be a sheet. The window closes before
  // the loop turns, so the outcome arrives while the page is being destroyed.
  ASSERT_TRUE(rig.OpenWizard("patch-anchor-file \"Host.exe\"\rpatch-control-file \"c.txt\"\r",
                             FrameworkPath(rig.folder.PathOf("missing")),
                             DorvaneWindowPage::kCheckPatchPage));
  // Nothing has been logged for the check yet, because the loop has not turned since the open.
  const size_t before = rig.LogLines().size();
  rig.CloseWizard();
  // Neither a sheet nor a status line may appear once the page is being destroyed.
  EXPECT_TRUE(rig.LogLinesOf("sheet", before).empty());
  EXPECT_TRUE(rig.LogLinesOf("status", before).empty());
  EXPECT_TRUE(OpenSheets().empty());
}

}  // namespace
