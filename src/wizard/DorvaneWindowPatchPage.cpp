// DorvaneWindowPatchPage.cpp - starting the task, following its states and answering the
// user's buttons.
#include "wizard/DorvaneWindowPatchPage.h"

#include "wizard/DorvaneElevation.h"
#include "wizard/DorvaneWindow.h"
#include "wizard/DorvaneShownTexts.h"
#include "controls/NativeControlSupport.h"
#include "controls/UICheckbox.h"
#include "controls/UIProgressBar.h"
#include "controls/UIPushButton.h"
#include "controls/UIZarnStaticText.h"
#include "patch/DorvaneRunOptions.h"
#include "patch/DorvaneTask_ApplyFilePatches.h"
#include "patch/DorvaneTask_Uninstall.h"
#include "patch/PostInstallTasks.h"
#include "net/CXURI.h"
#include "io/CXLocalisation.h"
#include "concurrency/CXMessage.h"
#include "concurrency/CXTaskHost.h"
#include "concurrency/CXWorkerHost.h"
#include "foundation/CXStringEdit.h"

#include <cmath>
#include <utility>

namespace {

// The records a successful run writes, from the window's copy of the configuration.
void RunPostInstallTasksFor(const DorvaneWindow& window) {
  // Each field is copied from the window's getters at the moment the Succeeded row runs, so the
  // records describe the configuration the window holds then.
  DorvaneInstallConfig config;
  config.anchorFile = window.GetAnchorFile();
  config.anchorFileNew = window.GetNewAnchorFile();
  config.installationId = window.GetInstallationId();
  config.registryEdits = window.GetRegistryEdits();
  if (config.registryEdits.Get() == nullptr) {
    config.registryEdits = DNValue::GetEmpty();  // A window that never read a configuration.
  }
  config.startMenuShortcutFolder = window.GetStartMenuShortcutFolder();
  config.shortcutFileName = window.GetShortcutFileName();
  // Skipped in uninstall mode, where only the records below are written.
  if (!GetRunOptions().uninstallMode) {
    // Before the registry edits, so that the installation's size counts the copy. Logged; the
    // installation stands without it.
    static_cast<void>(
        InstallProgramCopy(window.GetTargetPath(), window.GetInstalledPatcherFileName()));
  }
  // Runs on the GUI thread inside the Succeeded row, so that thread handles nothing else until it
  // returns.
  RunPostInstallTasks(config, window.GetTargetPath(), DorvanePostInstallOptions::FromRunOptions());
}

}  // namespace

std::unique_ptr<DorvaneTask> MakePatchPageTask(DorvaneWindow& window) {
  // The mode is read from the run option at each call rather than stored, so the task follows
  // whatever mode is in force when the start step runs.
  if (GetRunOptions().uninstallMode) {
    return std::make_unique<DorvaneTask_Uninstall>(window.GetAnchorFile());
  }
  auto task = std::make_unique<DorvaneTask_ApplyFilePatches>();
  const DorvanePatchSettings& settings = window.GetSettings();
  task->Configure(CXURI::Parse(settings.patchControlFileUrl),
                  CXURI::Parse(settings.patchDataFileUrl));
  return task;
}

DorvaneWindowPatchPage::RelaunchCall& DorvaneWindowPatchPage::Relaunch() {
  // Initialised on the first call only. The returned reference lets the test API replace the
  // callable, and a replacement stays in force for every later page in the process.
  static RelaunchCall call = RelaunchElevatedIfNeeded;
  return call;
}

DorvaneWindowPatchPage::TaskMaker& DorvaneWindowPatchPage::MakeTask() {
  static TaskMaker maker = MakePatchPageTask;
  return maker;
}

DorvaneWindowPatchPage::DorvaneWindowPatchPage(DorvaneWindow* window)
    : DorvaneWindowPage(window), CXTask("DorvaneWindowPatchPage") {}

DorvaneWindowPatchPage::~DorvaneWindowPatchPage() = default;

void DorvaneWindowPatchPage::Create() {
  DorvaneWindowPage::Create();
  DorvaneWindow* window = GetWizard();

  m_statusText = new UIZarnStaticText();
  static_cast<UIElement*>(m_statusText)->Create();
  UIElement::AddChild(m_statusText, GetFirstChild());
  m_statusText->SetWordWrap(true);
  SetStatus(Localised("$dorvane_ready_to_begin"));
  m_statusText->SetVisible(true);

  m_progressBar = new UIProgressBar();
  static_cast<UIElement*>(m_progressBar)->Create();
  UIElement::AddChild(m_progressBar, GetFirstChild());
  m_progressBar->SetVisible(false);

  m_launchCheckbox = new UICheckbox();
  static_cast<UIElement*>(m_launchCheckbox)->Create();
  UIElement::AddChild(m_launchCheckbox, GetFirstChild());
  m_launchCheckbox->SetTitle(
      Localise1Str(CXString("$dorvane_launch_now"), window->GetInstallationFolderName()));
  // Starts from the run option; a click on the checkbox writes the choice back to the same option.
  m_launchCheckbox->SetChecked(GetRunOptions().launchTargetOnExit);
  m_launchCheckbox->SetVisible(false);

  // The left buttons first: Tab follows the order of making, which is reading order.
  m_backButton = AddPageButton("$dorvane_back");
  m_backButton->SetVisible(false);

  m_retryButton = AddPageButton("$dorvane_retry");
  m_retryButton->SetVisible(false);

  // A placeholder title: the NotStarted and Ready rows retitle the button before they show it.
  m_startButton = AddPageButton("$dorvane_not_configured");
  m_startButton->SetButtonKind(1);
  m_startButton->SetVisible(false);

  m_cancelButton = AddPageButton("$dorvane_cancel");
  m_cancelButton->SetVisible(true);

  // The page is the group and Destroy waits for it, so the job may use this.
  CXWorkerHost* host = CXWorkerHost::GetGlobal();
  // Queued on the GUI thread with the page as its group, so StartOperation runs on a later turn,
  // after Create has returned. The result of the queue call is not checked.
  static_cast<void>(host->QueueWork(
      host->GetMainThreadId(), this, [this] { StartOperation(); }, CXWorkerHost::kInheritPriority,
      true));
  FocusFirstUsableLater(this, {m_startButton, m_cancelButton});
}

void DorvaneWindowPatchPage::Destroy() {
  // A start step still queued runs during the wait: it must not start work for a page that
  // is going, let alone relaunch the program.
  m_destroying = true;
  CXWorkerHost::GetGlobal()->WaitForGroup(this);
  // After the wait no start step is pending, so this is the last task released. Releasing it also
  // detaches the page from the task host before the base Destroy tears the page down.
  SetTask(nullptr);
  DorvaneWindowPage::Destroy();
}

void DorvaneWindowPatchPage::StopWork() {
  // Only flags the task. It stays held, and IsBusy stays true, until a NotStarted, Succeeded or
  // Failed row or Destroy releases it.
  if (m_task != nullptr) {
    m_task->Cancel();
  }
}

void DorvaneWindowPatchPage::LayoutChildren() {
  DorvaneWindowPage::LayoutChildren();
  const int32_t w = GetWidth();
  const int32_t h = GetHeight();
  // The status text stretches down to the button row unless the bar or the checkbox needs the line
  // at y 79. With h = 300 its bottom is 246; otherwise it is 66.
  const bool lineBelow = m_progressBar->IsVisible() || m_launchCheckbox->IsVisible();
  m_statusText->SetFrame(24, 15, w - 24, lineBelow ? 66 : h - 54, kAnchorNear, kAnchorNear);
  m_progressBar->SetFrame(24, 79, w - 24, 99, kAnchorNear, kAnchorNear);
  // The checkbox takes the bar's place; Succeeded, the only row that shows the checkbox, hides the
  // bar.
  m_launchCheckbox->SetFrame(24, 79, w - 24, 97, kAnchorNear, kAnchorNear);
  // Start and cancel share one frame, as do back and retry; each ShowButtons call shows at most
  // one of each pair. With w = 500 the right slot spans x 376 to 476 and the left slot 256 to 356.
  m_startButton->SetFrame(w - 124, h - 44, w - 24, h - 20, kAnchorNear, kAnchorNear);
  m_cancelButton->SetFrame(w - 124, h - 44, w - 24, h - 20, kAnchorNear, kAnchorNear);
  m_backButton->SetFrame(w - 244, h - 44, w - 144, h - 20, kAnchorNear, kAnchorNear);
  m_retryButton->SetFrame(w - 244, h - 44, w - 144, h - 20, kAnchorNear, kAnchorNear);
}

int32_t DorvaneWindowPatchPage::HandleMessage(CXMessage& message) {
  const CXString& name = message.GetName();
  if (name == "click") {
    const void* sender = message.GetSender();
    if (sender == m_launchCheckbox) {
      GetRunOptions().launchTargetOnExit = m_launchCheckbox->IsChecked();
      // Not answered here: the base handling sees it too.
    } else if (sender == m_cancelButton) {
      if (m_task != nullptr) {
        m_task->AnswerQuestion(false);  // Acts only while a question is pending.
      }
      // Reaches the window, which closes without asking; closing destroys this page.
      CXMessage forceClose("ForceClose", this);
      // The forwarded message is neither click nor action-event, so this call goes straight to the
      // base handling and does not recurse further.
      return HandleMessage(forceClose);
    } else if (sender == m_backButton) {
      PostPreviousPage();
      return 0;
    } else if (sender == m_retryButton) {
      if (m_task != nullptr) {
        m_task->AnswerQuestion(true);
      }
      return 0;
    }
  }
  if (name == "action-event") {
    return 0;
  }
  return DorvaneWindowPage::HandleMessage(message);
}

void DorvaneWindowPatchPage::StartOperation() {
  if (m_destroying) {
    return;
  }
  DorvaneWindow* window = GetWizard();
  // Saved before the relaunch decision, so the settings are written whether or not this instance
  // goes on to run the task.
  window->SaveTargetSettings();
  if (Relaunch()(this, window->GetTargetPath(), window->UsesLocatedInstallationData())) {
    return;  // Relaunched, or told the user why not: this instance does not run the task.
  }
  // A maker may yield null. SetTask then holds nothing, nothing is polled, and IsBusy stays false.
  SetTask(MakeTask()(*window));
  if (m_task != nullptr) {
    m_task->Proceed();
  }
}

void DorvaneWindowPatchPage::SetTask(std::unique_ptr<DorvaneTask> task) {
  if (m_task != nullptr) {
    if (CXTaskHost* host = CXTask::GetHost()) {
      host->DetachTask(this);
    }
    m_task.reset();  // Stops the task and joins its thread, a rollback included.
  }
  m_task = std::move(task);
  if (m_task != nullptr) {
    // A patch task refusing the target reports state 5 by itself; Run shows it.
    static_cast<void>(m_task->Start(GetWizard()->GetTargetPath()));
    CXTaskHost::GetCurrent()->AttachTask(this);
  }
}

void DorvaneWindowPatchPage::Run() {
  if (m_task == nullptr) {
    return;
  }
  DorvaneTaskStatus status;
  m_task->GetStatus(status);
  const auto state = status.state;
  // A row applies once per change of state, so the buttons and titles it sets are not reset on
  // every poll.
  if (static_cast<int32_t>(state) != m_lastState) {
    m_lastState = static_cast<int32_t>(state);
    ApplyStateRow(status);  // May release the task; status stays this turn's copy.
    // Laid out after the row, because the row may show or hide the bar or the checkbox, and the
    // status text's height depends on them.
    LayoutChildren();
  }
  // The rows for these three states set the status text themselves. Skipping them here keeps the
  // task's own text from replacing that text on this poll or any later one.
  if (state != DorvaneTaskState::Succeeded && state != DorvaneTaskState::Failed &&
      state != DorvaneTaskState::Question) {
    SetStatus(status.statusText);
  }
  if (state == DorvaneTaskState::Transferring) {
    m_progressBar->SetValue(ProgressValue(status.progress));
  }
}

void DorvaneWindowPatchPage::ShowButtons(bool cancel, bool start, bool back, bool retry) {
  m_cancelButton->SetVisible(cancel);
  m_startButton->SetVisible(start);
  m_backButton->SetVisible(back);
  m_retryButton->SetVisible(retry);
  // The focus follows: it may have been on a button hidden now.
  FocusFirstUsableLater(this, {m_startButton, m_retryButton, m_cancelButton});
}

void DorvaneWindowPatchPage::ApplyStateRow(const DorvaneTaskStatus& status) {
  switch (status.state) {
    case DorvaneTaskState::NotStarted:
      // NotStarted shows a disabled waiting button and releases the task, so polling stops with
      // the page in that state.
      ShowButtons(false, true, false, false);
      m_startButton->SetTitle(Localised("$dorvane_waiting"));
      m_startButton->SetEnabled(false);
      m_progressBar->SetVisible(false);
      SetTask(nullptr);
      return;
    case DorvaneTaskState::Ready:
      ShowButtons(false, true, false, false);
      m_startButton->SetTitle(Localised("$dorvane_install"));
      m_startButton->SetButtonKind(1);
      m_startButton->SetEnabled(true);
      m_progressBar->SetVisible(false);
      return;
    case DorvaneTaskState::Working:
      ShowButtons(true, false, false, false);
      m_progressBar->SetVisible(true);
      m_progressBar->SetDeterminate(false);
      return;
    case DorvaneTaskState::Transferring:
      ShowButtons(true, false, false, false);
      m_progressBar->SetVisible(true);
      m_progressBar->SetDeterminate(true);
      m_progressBar->SetMinimum(0);
      m_progressBar->SetMaximum(kProgressMaximum);
      return;
    case DorvaneTaskState::Succeeded: {
      DorvaneWindow* window = GetWizard();
      // The records are written before the task is released, while the page still reports itself
      // busy.
      RunPostInstallTasksFor(*window);
      m_cancelButton->SetTitle(Localised("$dorvane_exit"));
      ShowButtons(true, false, false, false);
      m_progressBar->SetPosition(0);  // Fills the bar.
      m_progressBar->SetVisible(false);
      m_launchCheckbox->SetVisible(window->IsInstallationMode() && !GetRunOptions().uninstallMode);
      SetStatus(Localised("$dorvane_operation_complete"));
      SetTask(nullptr);
      return;
    }
    case DorvaneTaskState::Failed: {
      m_cancelButton->SetTitle(Localised("$dorvane_exit"));
      m_progressBar->SetVisible(false);
      SetStatus(Localised("$dorvane_operation_failed"));
      // Back stays available so the user can return to an earlier page; cancel, now titled Exit,
      // closes the window.
      ShowButtons(true, false, true, false);
      // A report sheet appears only when the task gave details; otherwise the status line alone
      // says that the run failed.
      if (!status.detailsText.IsEmpty()) {
        static_cast<void>(ShowNotedMessage(this, ComposeReport(status)));
      }
      SetTask(nullptr);
      return;
    }
    case DorvaneTaskState::Question:
      m_cancelButton->SetTitle(Localised("$dorvane_cancel"));
      // Retry answers yes and cancel answers no through HandleMessage; the report becomes the
      // status text.
      ShowButtons(true, false, false, true);
      m_progressBar->SetVisible(false);
      SetStatus(ComposeReport(status));
      return;
    case DorvaneTaskState::AnsweredYes:
      ShowButtons(true, false, false, false);
      return;
    default:
      return;  // An unknown state changes nothing but the layout.
  }
}

void DorvaneWindowPatchPage::SetStatus(CXStringArgument text) {
  if (m_statusText->GetText() == CXString(text)) {
    return;  // Polled every turn: only a change is shown and noted.
  }
  SetPageStatus(m_statusText, text);
}

CXString DorvaneWindowPatchPage::ComposeReport(const DorvaneTaskStatus& status) {
  // Example: details "Disk full" and third text "code 112" give "Disk full", a blank line, the
  // heading, a line break and "code 112". An empty third text gives the details alone.
  CXStringEdit text = CXStringEdit::FromString(status.detailsText);
  if (!status.thirdText.IsEmpty()) {
    text.AppendArgument("\n\n");
    text.AppendArgument(Localised("$dorvane_details_heading"));
    text.AppendArgument("\n");
    text.AppendArgument(status.thirdText);
  }
  return FromEdit(text);
}

int32_t DorvaneWindowPatchPage::ProgressValue(float progress) {
  if (!(progress > 0.0f)) {
    return 0;  // NaN too.
  }
  if (progress >= 1.0f) {
    return kProgressMaximum;
  }
  // Truncates toward zero: 0.25 gives 4096, and 0.99999 gives 16383 rather than 16384, which only
  // 1.0 or more reaches. A negative value gives 0.
  return static_cast<int32_t>(progress * static_cast<float>(kProgressMaximum));
}
