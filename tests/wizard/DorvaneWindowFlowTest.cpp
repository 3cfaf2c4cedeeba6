// DorvaneWindowFlowTest.cpp - the wizard window's page flow with stand-in pages: the first
// page of each mode, "next-page" and "prev-page" past the pages a mode skips until the window
// closes, and the close question while a page is busy.
#include "wizard/DorvaneHandOff.h"
#include "wizard/DorvaneWindow.h"
#include "wizard/DorvaneWindowPage.h"
#include "DorvaneWizardScope.h"

#include "controls/TextPromptSheet.h"
#include "concurrency/CXMessage.h"
#include "foundation/support/TestText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A page with nothing on it, whose busy answer a test decides, and which posts the page
// flow's messages on request.
class StandInPage : public DorvaneWindowPage {
 public:
  using DorvaneWindowPage::DorvaneWindowPage;
  bool IsBusy() override { return busy; }
  void Next() { PostNextPage(); }
  void Previous() { PostPreviousPage(); }
  static bool busy;
};

bool StandInPage::busy = false;

DorvaneWindowPage* MakeStandInPage(int32_t index, DorvaneWindow* window) {
  return index >= 0 && index <= DorvaneWindowPage::kPatchPage ? new StandInPage(window) : nullptr;
}

StandInPage* StandIn(const WizardScope& scope) {
  return dynamic_cast<StandInPage*>(scope.Page());
}

// The target defaults to a fixed path. FirstPageFollowsModeAndStartOption passes an empty target
// so that the path from the options is used.
WizardCase FlowCase(const std::string& config,
                    bool uninstall,
                    bool setStream,
                    const std::string& target = "C:/DorvaneWindowFlowTest/target") {
  WizardCase setup;
  setup.config = config;
  setup.target = target;
  setup.pageMaker = &MakeStandInPage;
  // Captures the flags by value, because the function object outlives this call.
  setup.options = [uninstall, setStream](DorvaneRunOptions& options) {
    options.uninstallMode = uninstall;
    options.streamSetupOnly = setStream;
  };
  return setup;
}

// Installation mode adds page 0. A control file makes the run offline, which skips pages 2 and 3.
constexpr char kInstallation[] = "patch-is-installation true\r";
constexpr char kOffline[] = "patch-control-file \"c.txt\"\r";
constexpr char kOfflineInstallation[] =
    "patch-is-installation true\rpatch-control-file \"c.txt\"\r";

// The pages shown, from the first, as the log names them.
std::string Shown(const WizardScope& scope) {
  // Joins the logged page names with single spaces: "1", "4" and "none" give "1 4 none".
  std::string shown;
  for (const std::string& page : scope.LogOf("page")) {
    shown += (shown.empty() ? "" : " ") + page;
  }
  return shown;
}

// At most 8 steps, more than any mode needs, so a flow that never closes fails on IsOpen rather
// than looping. "none" is logged when the window closes. Set-stream mode stops after page 3, and
// offline set-stream closes straight from page 1.
TEST(DorvaneWindow, NextPageWalksThePagesOfTheModeThenCloses) {
  const struct {
    const char* name;
    const char* config;
    bool uninstall;
    bool setStream;
    const char* shown;  // Every page until the window closed.
  } cases[] = {
      {"PatchOnline", "", false, false, "1 2 3 4 5 none"},
      {"PatchOffline", kOffline, false, false, "1 4 5 none"},
      {"InstallationOnline", kInstallation, false, false, "0 1 2 3 4 5 none"},
      {"InstallationOffline", kOfflineInstallation, false, false, "0 1 4 5 none"},
      {"Uninstall", "", true, false, "0 1 5 none"},
      {"SetStream", "", false, true, "1 2 3 none"},
      {"SetStreamOffline", kOffline, false, true, "1 none"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    WizardScope scope(FlowCase(row.config, row.uninstall, row.setStream));
    for (int step = 0; step < 8 && scope.IsOpen(); ++step) {
      StandInPage* page = StandIn(scope);
      ASSERT_NE(page, nullptr);
      page->Next();
      scope.Deliver();
    }
    EXPECT_FALSE(scope.IsOpen());
    EXPECT_EQ(Shown(scope), row.shown);
  }
}

// Shown starts with the mode's first page, then the from page, then where prev-page lands. Offline
// back from 4 skips 3 and 2. Uninstall back from 5 lands on 1. prev-page on a patch run's first
// page closes the window.
TEST(DorvaneWindow, PreviousPageStepsBackPastSkippedPages) {
  const struct {
    const char* name;
    const char* config;
    bool uninstall;
    int from;  // Shown first, then "prev-page".
    const char* shown;
    bool open;  // Afterwards.
  } cases[] = {
      {"OfflineCheckPatchToTarget", kOffline, false, 4, "1 4 1", true},
      {"OnlineAccountToTarget", "", false, 2, "1 2 1", true},
      {"UninstallPatchToTarget", "", true, 5, "0 5 1", true},
      {"InstallationTargetToWelcome", kInstallation, false, 1, "0 1 0", true},
      {"PatchTargetCloses", "", false, 1, "1 none", false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    WizardScope scope(FlowCase(row.config, row.uninstall, false));
    scope.wizard->ShowPage(row.from);
    StandIn(scope)->Previous();
    scope.Deliver();
    EXPECT_EQ(scope.IsOpen(), row.open);
    EXPECT_EQ(Shown(scope), row.shown);
  }
}

// At the welcome page the wizard returns kMessageNotHandled and leaves both the page and the
// window as they are.
TEST(DorvaneWindow, PreviousPageAtWelcomeIsLeftToTheWindowable) {
  WizardScope scope(FlowCase(kInstallation, false, false));
  ASSERT_EQ(scope.wizard->GetPageIndex(), 0);
  CXMessage previous("prev-page", scope.Page());
  EXPECT_EQ(scope.wizard->HandleMessage(previous), kMessageNotHandled);
  EXPECT_EQ(scope.wizard->GetPageIndex(), 0);
  EXPECT_TRUE(scope.IsOpen());
}

// With start requested, the flow opens at page 5 in either mode. The option's path is moved into
// the wizard and cleared from the global options.
TEST(DorvaneWindow, FirstPageFollowsModeAndStartOption) {
  const struct {
    const char* name;
    const char* config;
    bool uninstall;
    bool start;
    const char* first;
  } cases[] = {
      {"Patch", "", false, false, "1"},
      {"Installation", kInstallation, false, false, "0"},
      {"Uninstall", "", true, false, "0"},
      {"TargetAndStart", "", false, true, "5"},
      {"InstallationTargetAndStart", kInstallation, false, true, "5"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    WizardCase setup = FlowCase(row.config, row.uninstall, false, std::string());
    setup.options = [row](DorvaneRunOptions& options) {
      options.uninstallMode = row.uninstall;
      options.startImmediately = row.start;
      options.targetPath = "C:/DorvaneWindowFlowTest/option";
    };
    WizardScope scope(setup);
    EXPECT_EQ(Shown(scope), row.first);
    EXPECT_EQ(Text(scope.wizard->GetTargetPath()), "C:/DorvaneWindowFlowTest/option");
    EXPECT_TRUE(GetRunOptions().targetPath.IsEmpty());  // Taken over once.
  }
}

// While a page is busy, each close request returns Cancelled and puts up the question. Answering
// Cancel keeps the window open, and answering OK lets it close. The same question is logged both
// times.
TEST(DorvaneWindow, CloseWhileBusyAsksUntilQuitOrRelaunch) {
  static constexpr char kQuestion[] = "Cancel patch attempt and revert changes?";
  WizardScope scope(FlowCase("", false, false));
  StandInPage::busy = true;
  const struct {
    const char* name;
    int32_t answer;
    bool open;
  } steps[] = {
      {"ContinuePatching", TextPromptSheet::kCancelButton, true},
      {"Quit", TextPromptSheet::kOkButton, false},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    EXPECT_EQ(CXUIWindow::RequestClose(scope.window), static_cast<int32_t>(CXResult::Cancelled));
    EXPECT_TRUE(scope.IsOpen());
    AnswerOnlyPrompt(step.answer);
    scope.Deliver();
    EXPECT_EQ(scope.IsOpen(), step.open);
  }
  EXPECT_EQ(scope.LogOf("sheet"), (std::vector<std::string>{kQuestion, kQuestion}));
  StandInPage::busy = false;
}

// After NoteRelaunchStarted, a busy close asks nothing: the window is gone once the message is
// delivered, and no sheet is logged.
TEST(DorvaneWindow, CloseWhileBusyAfterRelaunchClosesAtOnce) {
  // The relaunch note lasts for the process: this case runs as its own process under ctest.
  WizardScope scope(FlowCase("", false, false));
  StandInPage::busy = true;
  NoteRelaunchStarted();
  static_cast<void>(CXUIWindow::RequestClose(scope.window));
  scope.Deliver();
  EXPECT_FALSE(scope.IsOpen());
  EXPECT_TRUE(scope.LogOf("sheet").empty());
  StandInPage::busy = false;
}

}  // namespace
