// DorvaneWindowPatchPage.h - the wizard's last page: it runs the patch, installation or
// uninstall task for the target and follows it, showing its texts and progress, answering its
// questions, reporting a failure and writing the installation records after a success.
#pragma once

#include "wizard/DorvaneWindowPage.h"
#include "patch/DorvaneTask.h"
#include "concurrency/CXTask.h"
#include "foundation/CXString.h"
#include "foundation/CXStringArgument.h"

#include <cstdint>
#include <functional>
#include <memory>

class UICheckbox;
class UIProgressBar;
class UIPushButton;
class UIZarnStaticText;

// While it holds a task the page is also a task of the GUI thread's task host, so Run polls
// the task's status once per turn of the loop.
// Ownership: made by the window, ended through Destroy, which stops a held task (a patch
// rolls back) before the page goes; the page owns its task.
// Threads: the GUI thread; the task works on a thread of its own and is reached only
// through its operations.
class DorvaneWindowPatchPage : public DorvaneWindowPage, public CXTask {
 public:
  // The progress bar's range while transferring.
  static constexpr int32_t kProgressMaximum = 16384;

  explicit DorvaneWindowPatchPage(DorvaneWindow* window);

  // ---- UIElement ----
  // Builds the controls and queues the start step for a later turn of the loop.
  void Create() override;
  // Waits for the page's queued work (a start step not run yet then does nothing), stops and
  // deletes a held task, then destroys the page. Blocks: for the task's rollback.
  void Destroy() override;
  void LayoutChildren() override;
  // The cancel, back and retry buttons and the launch checkbox.
  int32_t HandleMessage(CXMessage& message) override;

  // ---- DorvaneWindowPage ----
  bool IsBusy() override { return m_task != nullptr; }
  // Sets a held task's cancel flag.
  void StopWork() override;

  // ---- CXTask ----
  // One poll of the held task: a changed state applies its row, the status text follows the
  // task's, and a transfer moves the progress bar.
  void Run() override;

  // Saves the settings, relaunches with administrator rights when needed, else makes the
  // task, starts it and lets it proceed.
  void StartOperation();
  // Replaces the held task; a task replaced is stopped and deleted (Blocks: until its thread
  // has ended). A new task is started for the target and polled from the next pass on.
  void SetTask(std::unique_ptr<DorvaneTask> task);

  // The question or failure report of a status: the details text, then, when there is a third
  // text, a blank line, the localised details heading and the third text.
  static CXString ComposeReport(const DorvaneTaskStatus& status);
  // The progress bar's value for a task's progress: truncated, and kept within the bar's
  // range whatever the task reports.
  static int32_t ProgressValue(float progress);

 protected:
  ~DorvaneWindowPatchPage() override;

 private:
  friend class DorvaneWindowPatchPageTestApi;

  using RelaunchCall = std::function<bool(UIElement* owner, CXStringArgument target, bool located)>;
  using TaskMaker = std::function<std::unique_ptr<DorvaneTask>(DorvaneWindow& window)>;
  // What StartOperation calls; tests put their own in force through the test API.
  static RelaunchCall& Relaunch();
  static TaskMaker& MakeTask();

  // The row of the state table for a state just reached; rows 0, 4 and 5 release the task.
  void ApplyStateRow(const DorvaneTaskStatus& status);
  // Shows those buttons, and the focus moves to the first usable of start, retry, cancel.
  void ShowButtons(bool cancel, bool start, bool back, bool retry);
  void SetStatus(CXStringArgument text);

  UIZarnStaticText* m_statusText = nullptr;  // Children: the element tree destroys them.
  UIProgressBar* m_progressBar = nullptr;
  UICheckbox* m_launchCheckbox = nullptr;
  UIPushButton* m_startButton = nullptr;
  UIPushButton* m_cancelButton = nullptr;
  UIPushButton* m_retryButton = nullptr;
  UIPushButton* m_backButton = nullptr;
  std::unique_ptr<DorvaneTask> m_task;
  int32_t m_lastState = 0;    // The DorvaneTaskState the previous Run saw.
  bool m_destroying = false;  // Set by Destroy before it waits for the page's work.
};

// The task the page runs for the window: the uninstall task in uninstall mode, else the
// patch task configured with the settings' control-file and data-file URLs.
std::unique_ptr<DorvaneTask> MakePatchPageTask(DorvaneWindow& window);
