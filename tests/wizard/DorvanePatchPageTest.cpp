// DorvanePatchPageTest.cpp - the Patch page in a wizard window of this process: the start
// step, the state table driven by a scripted task, the buttons and the launch checkbox, and
// closing before and during a run.
#include "wizard/DorvaneWindowPatchPage.h"

#include "wizard/DorvaneApp.h"

#include "DorvanePatchPagesTestSupport.h"
#include "controls/UICheckbox.h"
#include "controls/UIProgressBar.h"
#include "controls/UIPushButton.h"
#include "controls/UIZarnStaticText.h"
#include "io/CXApplicationFolder.h"
#include "patch/PatchRunSupport.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <map>

#include <memory>
#include <string>
#include <utility>
#include <vector>

// What a scripted task was asked, kept beyond the task's deletion.
struct ScriptedTaskRecord {
  // Each poll of the page copies this whole status, so a test changes what the page sees by
  // writing here and then calling Poll.
  DorvaneTaskStatus status;  // What GetStatus reports; the test changes it.
  // One entry per Start call, holding the target path as given, in call order.
  std::vector<std::string> started;
  int proceeds = 0;
  // Each AnswerQuestion in order: Retry appends true, and Cancel with a question pending appends
  // false.
  std::vector<bool> answers;
  // Set by the task's destructor, so a test can tell that the page has released and deleted its
  // task.
  bool deleted = false;
  int cancels = 0;
  HWND watched = nullptr;  // A window whose visibility each Cancel notes.
  // One entry per Cancel: true if `watched` was visible at that moment.
  std::vector<bool> shownAtCancel;
};

// A task whose status the test writes; it does no work and has no thread.
class ScriptedTask : public DorvaneTask {
 public:
  // The record is shared with the test, so it outlives the task, which the page owns and deletes.
  explicit ScriptedTask(std::shared_ptr<ScriptedTaskRecord> record) : m_record(std::move(record)) {}
  ~ScriptedTask() override { m_record->deleted = true; }
  // Records the path and always reports success, so the page goes on to call Proceed.
  bool Start(const CXString& targetPath) override {
    m_record->started.push_back(Text(targetPath));
    return true;
  }
  void Proceed() override { ++m_record->proceeds; }
  void GetStatus(DorvaneTaskStatus& status) override { status = m_record->status; }
  void AnswerQuestion(bool yes) override { m_record->answers.push_back(yes); }
  // Counts the call and notes whether the watched window still showed, which tells whether the
  // page cancelled before or after hiding the window.
  void Cancel() override {
    ++m_record->cancels;
    m_record->shownAtCancel.push_back(::IsWindowVisible(m_record->watched) != FALSE);
  }

 private:
  std::shared_ptr<ScriptedTaskRecord> m_record;
};

// Reaches the page's own members directly, so tests can read its controls and whether it holds a
// task without going through its interface.
class DorvaneWindowPatchPageTestApi {
 public:
  // Puts a relaunch call and a task maker in force for the pages made meanwhile.
  class Hooks {
   public:
    // std::exchange stores the new relaunch call and task maker through the page's static
    // accessors and keeps the previous ones for the destructor.
    Hooks(DorvaneWindowPatchPage::RelaunchCall relaunch, DorvaneWindowPatchPage::TaskMaker maker)
        : m_relaunch(std::exchange(DorvaneWindowPatchPage::Relaunch(), std::move(relaunch))),
          m_maker(std::exchange(DorvaneWindowPatchPage::MakeTask(), std::move(maker))) {}
    // Puts the saved call and maker back, so hooks made inside one another are undone in reverse
    // order.
    ~Hooks() {
      DorvaneWindowPatchPage::Relaunch() = std::move(m_relaunch);
      DorvaneWindowPatchPage::MakeTask() = std::move(m_maker);
    }
    // Not copyable, so the saved originals are put back exactly once.
    Hooks(const Hooks&) = delete;
    Hooks& operator=(const Hooks&) = delete;

   private:
    DorvaneWindowPatchPage::RelaunchCall m_relaunch;
    DorvaneWindowPatchPage::TaskMaker m_maker;
  };

  // The cast is not checked: the page passed in must be the Patch page, as it is after
  // OpenPatchPage.
  explicit DorvaneWindowPatchPageTestApi(DorvaneWindowPage* page)
      : m_page(static_cast<DorvaneWindowPatchPage*>(page)) {}
  DorvaneWindowPatchPage* Page() const { return m_page; }
  std::string Status() const { return Text(m_page->m_statusText->GetText()); }
  UIProgressBar* Progress() const { return m_page->m_progressBar; }
  UICheckbox* Launch() const { return m_page->m_launchCheckbox; }
  UIPushButton* StartButton() const { return m_page->m_startButton; }
  UIPushButton* Cancel() const { return m_page->m_cancelButton; }
  UIPushButton* Retry() const { return m_page->m_retryButton; }
  UIPushButton* Back() const { return m_page->m_backButton; }
  // False once the page has let go of its task, whether after success, failure or a return to
  // idle.
  bool HoldsTask() const { return m_page->m_task != nullptr; }
  // Which of cancel, start, back and retry are shown, as "CSBR" with '-' for hidden.
  std::string Buttons() const {
    // For example "C--R" means cancel and retry are shown and start and back are hidden.
    std::string shown;
    shown += m_page->m_cancelButton->IsVisible() ? 'C' : '-';
    shown += m_page->m_startButton->IsVisible() ? 'S' : '-';
    shown += m_page->m_backButton->IsVisible() ? 'B' : '-';
    shown += m_page->m_retryButton->IsVisible() ? 'R' : '-';
    return shown;
  }

 private:
  DorvaneWindowPatchPage* m_page;
};

namespace {

using PageApi = DorvaneWindowPatchPageTestApi;

// A scripted task for every page, and a relaunch that answers `relaunched` and notes its
// arguments.
struct ScriptedRun {
  // The lambdas capture `this`, so a ScriptedRun must stay where it was made; its non-copyable
  // `hooks` member already prevents copies.
  explicit ScriptedRun(bool relaunched = false)
      : hooks(
            [this, relaunched](UIElement* owner, CXStringArgument target, bool located) {
              // Notes the target with its mode, for example "C:/x/here located", and the owner
              // element the page passed.
              relaunchCalls.push_back(Text(target) + (located ? " located" : " local"));
              relaunchOwner = owner;
              // Returning true means the relaunch has taken over the run, and the page then makes
              // no task of its own.
              return relaunched;
            },
            [this](DorvaneWindow&) {
              ++tasksMade;
              return std::make_unique<ScriptedTask>(record);
            }) {}

  std::shared_ptr<ScriptedTaskRecord> record = std::make_shared<ScriptedTaskRecord>();
  std::vector<std::string> relaunchCalls;
  UIElement* relaunchOwner = nullptr;
  int tasksMade = 0;
  // Declared last, so the record and counters the lambdas use are built before it; being destroyed
  // first, it puts the original hooks back before they go.
  DorvaneWindowPatchPageTestApi::Hooks hooks;
};

// Patch mode, offline with local data: the window opens straight on the Patch page when
// the run options carry a target and the start flag.
constexpr char kOfflinePatch[] =
    "patch-anchor-file \"Host.exe\"\rpatch-control-file \"control.txt\"\r"
    "patch-data-file \"patch.bin\"\rinstallation-folder-name \"Sample Game\"\r";
// Installation mode with no control or data file named, unlike kOfflinePatch.
constexpr char kOnlineInstallation[] =
    "patch-is-installation true\rpatch-anchor-file \"Host.exe\"\r"
    "installation-folder-name \"Sample Game\"\r";

// Sets the global start flag before opening, so the wizard goes straight to the Patch page; false
// if the wizard does not open there.
bool OpenPatchPage(PatchPagesRig& rig, const char* config, const std::string& target) {
  GetRunOptions().startImmediately = true;
  return rig.OpenWizard(config, target, DorvaneWindowPage::kPatchPage);
}

// One turn of the loop's tasks: the page polls its task once.
void Poll() {
  // One call runs the current host's queued tasks once, which is one poll of the page's task.
  CXTaskHost::GetCurrent()->RunTasks();
}

TEST(DorvaneWindowPatchPage, StartStepSavesSettingsThenRunsTaskUnlessRelaunched) {
  PatchPagesRig rig;
  for (const bool relaunched : {false, true}) {
    SCOPED_TRACE(relaunched ? "Relaunched" : "RunsHere");
    // Each pass begins from a closed wizard, so the second pass opens a new page under its own
    // hooks.
    rig.CloseWizard();
    ScriptedRun run(relaunched);
    const std::string target = FrameworkPath(rig.folder.PathOf(relaunched ? "relaunched" : "here"));
    ASSERT_TRUE(OpenPatchPage(rig, kOfflinePatch, target));
    PageApi page(rig.wizard->GetPage());
    // Built, not started: the start step waits for a later turn of the loop.
    EXPECT_EQ(page.Status(), "$dorvane_ready_to_begin");
    EXPECT_EQ(page.Buttons(), "C---");
    EXPECT_TRUE(run.relaunchCalls.empty());
    // Set before the start step runs, so finding it in the saved settings shows that the step
    // saves them at that point.
    rig.wizard->GetSettings().userName = "saved user";
    ASSERT_TRUE(TurnLoopUntil([&] { return !run.relaunchCalls.empty(); }));
    // kOfflinePatch names both a control file and a data file, so the relaunch is told the data is
    // located.
    EXPECT_EQ(run.relaunchCalls, std::vector<std::string>{target + " located"});
    EXPECT_EQ(run.relaunchOwner, page.Page());
    DorvanePatchSettings saved;
    saved.Load(rig.bundleId.c_str(), target.c_str());
    EXPECT_EQ(Text(saved.userName), "saved user");
    // When the relaunch takes over, the page stays idle with no task and looks as it did before
    // the start step.
    if (relaunched) {
      EXPECT_EQ(run.tasksMade, 0);
      EXPECT_FALSE(page.Page()->IsBusy());
      EXPECT_EQ(page.Status(), "$dorvane_ready_to_begin");
      EXPECT_EQ(page.Buttons(), "C---");
      continue;
    }
    // When run here: one task, started on the target, told to Proceed once, and the page is busy.
    EXPECT_EQ(run.tasksMade, 1);
    EXPECT_EQ(run.record->started, std::vector<std::string>{target});
    EXPECT_EQ(run.record->proceeds, 1);
    EXPECT_TRUE(page.Page()->IsBusy());
  }
}

TEST(DorvaneWindowPatchPage, LocalDataWithoutDataFileIsNotLocated) {
  PatchPagesRig rig;
  ScriptedRun run(true);
  const std::string target = FrameworkPath(rig.folder.PathOf("game"));
  ASSERT_TRUE(OpenPatchPage(rig, "patch-control-file \"control.txt\"\r", target));
  ASSERT_TRUE(TurnLoopUntil([&] { return !run.relaunchCalls.empty(); }));
  // Naming a control file but no data file makes the relaunch's flag false, shown as " local".
  EXPECT_EQ(run.relaunchCalls, std::vector<std::string>{target + " local"});
}

TEST(DorvaneWindowPatchPage, StatesSetButtonsProgressAndTexts) {
  PatchPagesRig rig;
  ScriptedRun run;
  // Only this key gets a text; every other key in this test shows as it is.
  LoadTexts({{"$dorvane_details_heading", "Details:"}});
  const std::string targetWindows = rig.folder.PathOf("game");
  // The folder must exist; success writes uninstall.dat into it.
  ASSERT_TRUE(::CreateDirectoryA(targetWindows.c_str(), nullptr));
  ASSERT_TRUE(OpenPatchPage(rig, kOnlineInstallation, FrameworkPath(targetWindows)));
  PageApi page(rig.wizard->GetPage());
  ASSERT_TRUE(TurnLoopUntil([&] { return run.tasksMade == 1; }));
  // A reference into the shared record, so every later write here reaches the task's GetStatus.
  DorvaneTaskStatus& status = run.record->status;

  // Idle first: the last state starts at 0, so no row applies; only the text follows.
  status.statusText = "Loading";
  Poll();
  EXPECT_EQ(page.Status(), "Loading");
  EXPECT_EQ(page.Buttons(), "C---");

  // Each row writes a full status, polls once and checks the page's look.
  const struct {
    const char* name;
    DorvaneTaskState state;
    float progress;
    const char* statusText;
    const char* details;
    const char* third;
    // In the "CSBR" form that Buttons returns.
    std::string buttons;
    bool progressShown;
    bool determinate;
    int32_t value;  // Checked while transferring.
    std::string shownText;
  } steps[] = {
      {"Ready", DorvaneTaskState::Ready, 0, "Waiting for data", "", "", "-S--", false, false, 0,
       "Waiting for data"},
      {"Working", DorvaneTaskState::Working, 0, "Checking", "", "", "C---", true, false, 0,
       "Checking"},
      {"TransferHalf", DorvaneTaskState::Transferring, 0.5f, "Downloading", "", "", "C---", true,
       true, 8192, "Downloading"},
      {"TransferWhole", DorvaneTaskState::Transferring, 1.0f, "Downloading", "", "", "C---", true,
       true, 16384, "Downloading"},
      {"TransferBeyond", DorvaneTaskState::Transferring, 1.75f, "Downloading", "", "", "C---", true,
       true, 16384, "Downloading"},
      {"TransferNegative", DorvaneTaskState::Transferring, -0.25f, "Downloading", "", "", "C---",
       true, true, 0, "Downloading"},
      {"QuestionOnlyDetails", DorvaneTaskState::Question, 0, "ignored", "A", "", "C--R", false,
       true, 0, "A"},
      {"AnsweredYes", DorvaneTaskState::AnsweredYes, 0, "Retrying", "", "", "C---", false, true, 0,
       "Retrying"},
      {"QuestionWithThird", DorvaneTaskState::Question, 0, "ignored", "A", "B", "C--R", false, true,
       0, "A\n\nDetails:\nB"},
      {"UnknownStateKeepsRow", static_cast<DorvaneTaskState>(9), 0, "Odd", "", "", "C--R", false,
       true, 0, "Odd"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    status.state = step.state;
    status.progress = step.progress;
    status.statusText = step.statusText;
    status.detailsText = step.details;
    status.thirdText = step.third;
    Poll();
    EXPECT_EQ(page.Buttons(), step.buttons);
    EXPECT_EQ(page.Progress()->IsVisible(), step.progressShown);
    if (step.progressShown) {
      EXPECT_EQ(page.Progress()->IsDeterminate(), step.determinate);
    }
    if (step.state == DorvaneTaskState::Transferring) {
      EXPECT_EQ(page.Progress()->GetMinimum(), 0);
      EXPECT_EQ(page.Progress()->GetMaximum(), 16384);
      EXPECT_EQ(page.Progress()->GetValue(), step.value);
    }
    EXPECT_EQ(page.Status(), step.shownText);
    // No row in the table releases the task.
    EXPECT_TRUE(page.HoldsTask());
  }
  // Installation mode titles the start button for installing.
  EXPECT_EQ(Text(page.StartButton()->GetTitle()), "$dorvane_install");
  EXPECT_EQ(Text(page.Cancel()->GetTitle()), "$dorvane_cancel");

  // Retry answers yes; the start button does nothing.
  status.state = DorvaneTaskState::Question;
  Poll();
  // Click returns 0 here; Retry answers the pending question yes.
  EXPECT_EQ(Click(page.Retry()), 0);
  EXPECT_EQ(run.record->answers, std::vector<bool>{true});
  // The start button is hidden in the Question state, and clicking it adds no answer.
  static_cast<void>(Click(page.StartButton()));
  EXPECT_EQ(run.record->answers, std::vector<bool>{true});

  // Success: the records are written, the task released, exit and the launch checkbox shown.
  const size_t before = rig.LogLines().size();
  status.state = DorvaneTaskState::Succeeded;
  status.statusText = "ignored";
  Poll();
  EXPECT_FALSE(page.HoldsTask());
  EXPECT_TRUE(run.record->deleted);
  EXPECT_FALSE(page.Page()->IsBusy());
  EXPECT_EQ(page.Buttons(), "C---");
  // After success the cancel button becomes the exit button.
  EXPECT_EQ(Text(page.Cancel()->GetTitle()), "$dorvane_exit");
  EXPECT_FALSE(page.Progress()->IsVisible());
  EXPECT_TRUE(page.Launch()->IsVisible());
  EXPECT_EQ(page.Status(), "$dorvane_operation_complete");
  // The page writes uninstall.dat into the target on success even though the scripted task wrote
  // nothing.
  EXPECT_EQ(
      ::GetFileAttributesA((targetWindows + "\\uninstall.dat").c_str()) != INVALID_FILE_ATTRIBUTES,
      true);
  // Success logs exactly one status line and shows no sheet.
  EXPECT_EQ(rig.LogLinesOf("status", before),
            std::vector<std::string>{"$dorvane_operation_complete"});
  EXPECT_TRUE(rig.LogLinesOf("sheet", before).empty());
  // Released: the page is polled no more and keeps the last row's look.
  status.state = DorvaneTaskState::Failed;
  Poll();
  EXPECT_EQ(page.Status(), "$dorvane_operation_complete");

  // Retry with no task held does nothing.
  EXPECT_EQ(Click(page.Retry()), 0);
  EXPECT_EQ(run.record->answers, std::vector<bool>{true});
}

// On failure a report sheet appears only when the details text is not empty, and its text is the
// details, a blank line, the details heading key and the third text.
TEST(DorvaneWindowPatchPage, FailureShowsReportOnlyWithDetails) {
  const struct {
    const char* name;
    const char* details;
    const char* third;
    std::vector<std::string> sheets;
  } cases[] = {
      {"NoDetails", "", "third only", {}},
      {"DetailsAndThird", "Source file differs", "old.txt", {"Source file differs"}},
  };
  PatchPagesRig rig;
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    rig.CloseWizard();
    // Sheets left over from the previous pass would otherwise be counted below.
    DismissSheets();
    const size_t before = rig.LogLines().size();
    ScriptedRun run;
    ASSERT_TRUE(OpenPatchPage(rig, kOfflinePatch, FrameworkPath(rig.folder.PathOf(row.name))));
    PageApi page(rig.wizard->GetPage());
    ASSERT_TRUE(TurnLoopUntil([&] { return run.tasksMade == 1; }));
    // The task goes through Working first, so the failure comes from a running state.
    run.record->status.state = DorvaneTaskState::Working;
    Poll();
    run.record->status.state = DorvaneTaskState::Failed;
    run.record->status.detailsText = row.details;
    run.record->status.thirdText = row.third;
    Poll();
    EXPECT_FALSE(page.HoldsTask());
    // On failure the cancel button, now titled exit, and back are shown.
    EXPECT_EQ(page.Buttons(), "C-B-");
    EXPECT_EQ(Text(page.Cancel()->GetTitle()), "$dorvane_exit");
    EXPECT_FALSE(page.Progress()->IsVisible());
    EXPECT_EQ(page.Status(), "$dorvane_operation_failed");
    std::vector<std::string> expected;
    for (const std::string& sheet : row.sheets) {
      expected.push_back(sheet + "\n\n$dorvane_details_heading\n" + row.third);
    }
    // A sheet's text may hold line feeds: compare the whole log from the first sheet on.
    std::string log;
    const std::vector<std::string> lines = rig.LogLines();
    for (size_t i = before; i < lines.size(); ++i) {
      log += lines[i] + "\n";
    }
    // Six characters skip the "sheet " prefix; for the second row the rest is "Source file
    // differs\n\n$dorvane_details_heading\nold.txt\n".
    const size_t sheetAt = log.find("sheet ");
    EXPECT_EQ(sheetAt == std::string::npos ? std::string() : log.substr(sheetAt + 6),
              expected.empty() ? std::string() : expected[0] + "\n");
    EXPECT_EQ(OpenSheets().size(), expected.size());
    DismissSheets();
    // Back leads to the previous page.
    EXPECT_EQ(Click(page.Back()), 0);
    EXPECT_TRUE(TurnLoopUntil([&] { return rig.wizard->GetPageIndex() != 5; }));
    EXPECT_EQ(rig.wizard->GetPageIndex(), DorvaneWindowPage::kCheckPatchPage);
  }
}

// Cancel during a question answers it no, deletes the task and closes the wizard without asking
// first.
TEST(DorvaneWindowPatchPage, CancelAnswersPendingQuestionNoAndClosesWindow) {
  PatchPagesRig rig;
  ScriptedRun run;
  ASSERT_TRUE(OpenPatchPage(rig, kOfflinePatch, FrameworkPath(rig.folder.PathOf("game"))));
  PageApi page(rig.wizard->GetPage());
  ASSERT_TRUE(TurnLoopUntil([&] { return run.tasksMade == 1; }));
  run.record->status.state = DorvaneTaskState::Question;
  run.record->status.detailsText = "Retry the download?";
  Poll();
  const size_t before = rig.LogLines().size();
  // The cast drops Click's result, which this test does not check.
  static_cast<void>(Click(page.Cancel()));
  EXPECT_EQ(run.record->answers, std::vector<bool>{false});
  EXPECT_TRUE(run.record->deleted);
  EXPECT_FALSE(rig.IsWizardOpen());
  EXPECT_TRUE(rig.LogLinesOf("sheet", before).empty());  // The cancel button does not ask.
}

// However the wizard is made to go while its task works (the cancel button, "Quit" in the
// close question, the application shutting down), the task is told to stop while the window
// still shows, not once hiding it (which takes its time) is over.
TEST(DorvaneWindowPatchPage, ClosingWhileTaskWorksCancelsItBeforeTheWindowGoes) {
  enum class Way { CancelButton, QuitAnswer, ShutDown };
  const struct {
    const char* name;
    Way way;
  } cases[] = {
      {"CancelButton", Way::CancelButton},
      {"QuitAnswer", Way::QuitAnswer},
      {"ShutDown", Way::ShutDown},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    PatchPagesRig rig;
    ScriptedRun run;
    ASSERT_TRUE(OpenPatchPage(rig, kOfflinePatch, FrameworkPath(rig.folder.PathOf("game"))));
    PageApi page(rig.wizard->GetPage());
    ASSERT_TRUE(TurnLoopUntil([&] { return run.tasksMade == 1; }));
    run.record->status.state = DorvaneTaskState::Transferring;
    Poll();
    // Set only now, so any Cancel before this point would have noted false.
    run.record->watched = rig.window->GetHWND();
    // The window must show before closing begins, so a recorded true proves the task was cancelled
    // before the window was hidden.
    ASSERT_TRUE(::IsWindowVisible(run.record->watched));
    switch (row.way) {
      case Way::CancelButton:
        ::SendMessageW(page.Cancel()->GetHWND(), BM_CLICK, 0, 0);  // As a user presses it.
        break;
      case Way::QuitAnswer: {
        CXMessage close("Close", rig.wizard);
        // Cancelled means the close is held back while the close question is shown.
        ASSERT_EQ(rig.wizard->HandleMessage(close), static_cast<int32_t>(CXResult::Cancelled));
        ASSERT_EQ(OpenSheets().size(), 1u);
        EXPECT_EQ(run.record->cancels, 0);  // Asking stops nothing.
        // The OK button of the question is the answer that quits.
        OpenSheets().front()->Finish(TextPromptSheet::kOkButton);
        break;
      }
      case Way::ShutDown:
        ForceCloseAllWindows();
        break;
    }
    ASSERT_TRUE(TurnLoopUntil([&] { return !rig.IsWizardOpen(); }));
    EXPECT_TRUE(run.record->deleted);
    // Exactly one Cancel, whichever way the wizard went.
    EXPECT_EQ(run.record->cancels, 1);
    EXPECT_EQ(run.record->shownAtCancel, std::vector<bool>{true});
  }
}

TEST(DorvaneWindowPatchPage, CloseRequestWhileTaskWorksAsksFirst) {
  PatchPagesRig rig;
  ScriptedRun run;
  ASSERT_TRUE(OpenPatchPage(rig, kOfflinePatch, FrameworkPath(rig.folder.PathOf("game"))));
  ASSERT_TRUE(TurnLoopUntil([&] { return run.tasksMade == 1; }));
  run.record->status.state = DorvaneTaskState::Working;
  Poll();
  CXMessage close("Close", rig.wizard);
  // A close while working is held back, and the question asks whether to cancel and revert.
  EXPECT_EQ(rig.wizard->HandleMessage(close), static_cast<int32_t>(CXResult::Cancelled));
  EXPECT_EQ(rig.LogLinesOf("sheet"),
            std::vector<std::string>{"Cancel patch attempt and revert changes?"});
  // Asking leaves the task held and running.
  EXPECT_FALSE(run.record->deleted);
}

TEST(DorvaneWindowPatchPage, ClosingBeforeStartStepStartsNothing) {
  PatchPagesRig rig;
  ScriptedRun run;
  ASSERT_TRUE(OpenPatchPage(rig, kOfflinePatch, FrameworkPath(rig.folder.PathOf("game"))));
  rig.CloseWizard();  // Its wait runs the queued start step, which must do nothing now.
  EXPECT_TRUE(run.relaunchCalls.empty());
  EXPECT_EQ(run.tasksMade, 0);
}

TEST(DorvaneWindowPatchPage, LaunchCheckboxFollowsModeAndWritesFlag) {
  const struct {
    const char* name;
    const char* config;
    bool uninstall;
    bool shown;
  } cases[] = {
      {"Installation", kOnlineInstallation, false, true},
      {"Patch", kOfflinePatch, false, false},
      {"Uninstall", kOfflinePatch, true, false},
  };
  PatchPagesRig rig;
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    rig.CloseWizard();
    // Run options are reset each pass so that one row's flags do not carry into the next.
    GetRunOptions() = DorvaneRunOptions();
    ScriptedRun run;
    // Set before opening, since the page reads the mode when it is built.
    GetRunOptions().uninstallMode = row.uninstall;
    ASSERT_TRUE(OpenPatchPage(rig, row.config, FrameworkPath(rig.folder.PathOf(row.name))));
    PageApi page(rig.wizard->GetPage());
    EXPECT_EQ(Text(page.Launch()->GetTitle()), "$dorvane_launch_now");
    // Installation mode turned the flag on, and the checkbox starts ticked then.
    EXPECT_EQ(page.Launch()->IsChecked(), GetRunOptions().launchTargetOnExit);
    ASSERT_TRUE(TurnLoopUntil([&] { return run.tasksMade == 1; }));
    run.record->status.state = DorvaneTaskState::Succeeded;
    Poll();
    EXPECT_EQ(page.Launch()->IsVisible(), row.shown);
    // The flag follows whatever checked state the box has when it is clicked, both for off and for
    // on.
    for (const bool ticked : {false, true}) {
      page.Launch()->SetChecked(ticked);
      static_cast<void>(Click(page.Launch()));
      EXPECT_EQ(GetRunOptions().launchTargetOnExit, ticked);
    }
    GetRunOptions().launchTargetOnExit = false;  // Nothing to start when the wizard closes.
  }
}

// The sample product's installation (sample/data beside the tests) run by the real task.
TEST(DorvaneWindowPatchPage, RealTaskInstallsSampleOrLeavesTargetAsItWas) {
  const struct {
    const char* name;
    bool contentIsFile;  // A plain file stands where the installation makes a folder.
    bool succeeds;
  } cases[] = {
      {"EmptyTarget", false, true},
      {"OccupiedTarget", true, false},
  };
  PatchPagesRig rig;
  // The sample's own files, which the real task reads through file URLs.
  const std::string sampleFolder = Text(GetApplicationFolder()) + "/sample/data/";
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    rig.CloseWizard();
    DismissSheets();
    GetRunOptions() = DorvaneRunOptions();
    const size_t before = rig.LogLines().size();
    // No relaunch; the task is the one the page makes.
    DorvaneWindowPatchPageTestApi::Hooks real(
        [](UIElement*, CXStringArgument, bool) { return false; }, MakePatchPageTask);
    const std::string targetWindows = rig.folder.PathOf(row.name);
    if (row.contentIsFile) {
      ASSERT_TRUE(::CreateDirectoryA(targetWindows.c_str(), nullptr));
      // A plain file named "content" takes the place of the folder that the installation creates,
      // which makes the installation fail.
      WriteTestFile(targetWindows + "\\content", "not a folder");
    }
    // Compared with the tree after a failed run, which must be unchanged.
    const std::map<std::string, std::string> treeBefore = TreeOf(targetWindows);
    ASSERT_TRUE(OpenPatchPage(rig,
                              "patch-is-installation true\rpatch-anchor-file \"SampleGame.exe\"\r"
                              "patch-control-file \"sample-control.txt\"\r"
                              "patch-data-file \"sample-data.bin\"\r",
                              FrameworkPath(targetWindows)));
    // Installation mode asks for the installed program on exit; closing must start nothing.
    GetRunOptions().launchTargetOnExit = false;
    // The start step has not run yet: point the record at the sample's files.
    rig.wizard->GetSettings().patchControlFileUrl =
        PathToFileURL(CXString((sampleFolder + "sample-control.txt").c_str()));
    rig.wizard->GetSettings().patchDataFileUrl =
        PathToFileURL(CXString((sampleFolder + "sample-data.bin").c_str()));
    PageApi page(rig.wizard->GetPage());
    // Both start at 0 and follow the progress value on every turn of the loop.
    int32_t lowest = 0;
    int32_t highest = 0;
    ASSERT_TRUE(TurnLoopUntil(
        [&] {
          lowest = std::min(lowest, page.Progress()->GetValue());
          highest = std::max(highest, page.Progress()->GetValue());
          // Success and failure both end with the page idle and the cancel button shown as exit.
          return page.Page()->IsBusy() == false && page.Cancel()->IsVisible() &&
                 Text(page.Cancel()->GetTitle()) == "$dorvane_exit";
        },
        std::chrono::milliseconds(60000)));
    // The progress value never leaves the range 0 to 16384 during a real run.
    EXPECT_GE(lowest, 0);
    EXPECT_LE(highest, 16384);
    const std::vector<std::string> sheets = rig.LogLinesOf("sheet", before);
    if (row.succeeds) {
      EXPECT_EQ(page.Status(), "$dorvane_operation_complete");
      EXPECT_EQ(page.Buttons(), "C---");
      EXPECT_TRUE(sheets.empty());
      const std::map<std::string, std::string> tree = TreeOf(targetWindows);
      EXPECT_EQ(tree.count("SampleGame.exe"), 1u);
      EXPECT_EQ(tree.count("content/levels.txt"), 1u);
      EXPECT_EQ(tree.count("uninstall.dat"), 1u);
      continue;
    }
    EXPECT_EQ(page.Status(), "$dorvane_operation_failed");
    EXPECT_EQ(page.Buttons(), "C-B-");
    EXPECT_EQ(Text(page.Back()->GetTitle()), "$dorvane_back");
    EXPECT_EQ(sheets.size(), 1u);
    // A failed installation leaves the target exactly as it was before the run.
    EXPECT_EQ(TreeOf(targetWindows), treeBefore);
  }
}

TEST(DorvaneWindowPatchPage, ReturnToIdleReleasesTask) {
  PatchPagesRig rig;
  ScriptedRun run;
  ASSERT_TRUE(OpenPatchPage(rig, kOfflinePatch, FrameworkPath(rig.folder.PathOf("game"))));
  PageApi page(rig.wizard->GetPage());
  ASSERT_TRUE(TurnLoopUntil([&] { return run.tasksMade == 1; }));
  run.record->status.state = DorvaneTaskState::Working;
  Poll();
  // Going back to NotStarted after working counts as a return to idle.
  run.record->status.state = DorvaneTaskState::NotStarted;
  run.record->status.statusText = "Stopped";
  Poll();
  // A return to idle releases the task and shows the start button disabled and titled as waiting,
  // with the status text still shown.
  EXPECT_FALSE(page.HoldsTask());
  EXPECT_TRUE(run.record->deleted);
  EXPECT_EQ(page.Buttons(), "-S--");
  EXPECT_EQ(Text(page.StartButton()->GetTitle()), "$dorvane_waiting");
  EXPECT_FALSE(page.StartButton()->IsEnabled());
  EXPECT_FALSE(page.Progress()->IsVisible());
  EXPECT_EQ(page.Status(), "Stopped");
}

}  // namespace
