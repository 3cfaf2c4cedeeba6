// DorvaneTask_Uninstall.h - the task that removes an installation: takes back its recorded
// registry edits, deletes its recorded shortcuts and then its whole folder.
//
// Ownership: the patch page creates it and deletes it; deletion waits for the body, which
// ends on its own (a pending question is ended by the deletion's stop request).
#pragma once

#include "patch/DorvaneTask.h"
#include "concurrency/CXThread.h"
#include "foundation/CXMutex.h"
#include "foundation/CXResult.h"
#include "foundation/CXString.h"
#include "foundation/CXStringArgument.h"

#include <cstdint>

// Why a folder may or may not be removed as an installation.
enum class UninstallTargetVerdict : int32_t {
  Accepted = 0,
  NotAbsolute = 1,     // Empty, relative, or climbing above its start with "..".
  DriveRoot = 2,       // A drive or network share root.
  SystemFolder = 3,    // A well-known system or profile folder, or a folder holding one.
  NoInstallation = 4,  // Neither "uninstall.dat" nor the anchor file is in it.
};

// Whether the folder is one the uninstall may delete with everything in it. The anchor file
// is relative to the folder; an empty one counts as missing.
UninstallTargetVerdict CheckUninstallTarget(CXStringArgument targetPath,
                                            CXStringArgument anchorFile);

// Threads: the GUI thread calls the DorvaneTask operations and the destructor; the body runs
// on the task's own thread. m_lock guards the status record; it is never held across a
// file operation or a wait. The thread's stop request is looked at only while a question
// is pending.
class DorvaneTask_Uninstall : public DorvaneTask, public CXThread {
 public:
  // The retry after the first failed deletion of the folder.
  static constexpr uint32_t kRetryDelayMilliseconds = 2000;

  // anchorFile: the configuration's "patch-anchor-file", relative to the target; the same
  // file the installation's registry edits were applied with, so that their variables
  // expand as they did then.
  explicit DorvaneTask_Uninstall(CXString anchorFile);
  // Blocks: until the body has ended.
  ~DorvaneTask_Uninstall() override;

  // Stores the target (trailing '/' removed, as the patch run does) without starting; false,
  // changing nothing, while the body runs.
  bool Start(const CXString& targetPath) override;
  // Starts the body once; ignored while it runs.
  void Proceed() override;
  // Sets the stop request of a running body; it ends a pending question as "no".
  void Cancel() override;
  void GetStatus(DorvaneTaskStatus& status) override;
  // In state 6 only: yes gives state 7, no gives state 5 until the body takes the answer.
  void AnswerQuestion(bool yes) override;

 private:
  using CXThread::Start;  // Proceed starts the body.

  // State 2, then the target check: a refused folder ends in state 5 with nothing changed.
  // Otherwise the record's edits are taken back, its shortcuts and the folder deleted, and
  // the body ends in state 4 (also when the user gave up on a folder that would not go).
  void Proc() override;
  // Deletes the folder: a silent retry after kRetryDelayMilliseconds, then a question per
  // further failure until it goes or the answer is no.
  void DeleteTargetFolder();
  // State 6 with the texts of a failed deletion; polls every 100 ms. True for yes (state 2
  // again, texts cleared). Blocks: until answered or stopped.
  bool AskToRetry(CXResult result);
  void SetStatus(DorvaneTaskState state, float progress, const CXString& statusText);

  const CXString m_anchorFile;
  CXString m_targetPath;  // Set by Start while no body runs; read by the body.
  CXRecursiveMutex m_lock;
  DorvaneTaskStatus m_status;  // Guarded by m_lock.
};
