// DorvaneTask_ApplyFilePatches.h - the patch run: reads the control file and the
// installation data and changes the target folder on a thread of its own.
//
// Ownership: the patch page creates it and deletes it; deletion cancels a running body and
// waits for it (a rollback included), then writes the details log to "dorvane-log.txt" in
// the user's temporary folder.
#pragma once

#include "patch/CleanupOperation.h"
#include "patch/DorvaneTask.h"
#include "patch/PatchOperation.h"
#include "net/CXURI.h"
#include "io/CXStreamCopy.h"
#include "concurrency/CXThread.h"
#include "foundation/CXEvent.h"
#include "foundation/CXMutex.h"
#include "foundation/CXString.h"
#include "foundation/CXStringArgument.h"
#include "foundation/CXStringEdit.h"

#include <cstdint>
#include <memory>
#include <vector>

class CXStream;
class CXStreamFile;
class CXStreamProcessorWrapper;
class StreamProcessorZLibDecompress;

// Threads: the GUI thread calls Configure, Start, Proceed, Cancel, GetStatus, AnswerQuestion
// and the destructor; the task's own thread runs the body and everything it calls
// (ReadControlFile, AskUser, CopyPayload, the transfer's progress callback). The status
// record and the details log are guarded by m_lock, which is never held across a wait, a
// transfer or a file operation; the other fields belong to the body while it runs and to
// the GUI thread while it does not. The thread's stop request is the cancel flag.
class DorvaneTask_ApplyFilePatches : public DorvaneTask, public CXThread {
 public:
  DorvaneTask_ApplyFilePatches();
  // Blocks: cancels the body, wakes it and waits until it has ended (a rollback included).
  ~DorvaneTask_ApplyFilePatches() override;

  // Ends a run that is still going (cancelled and woken, then joined), takes both URIs and
  // becomes ready. Blocks: until an earlier body has ended.
  void Configure(const CXURI& controlFileUri, const CXURI& dataFileUri);

  // Cancels and joins an earlier body, forgets what an earlier run left behind (cleanup
  // list, created folders, installation data reader and file), then starts the body for
  // the target. An empty path fails: false, with state 5 and the texts set. Blocks: until
  // an earlier body has ended.
  bool Start(const CXString& targetPath) override;
  // Lets a body waiting in state 1 go on. Any thread.
  void Proceed() override;
  // Sets the cancel flag of a running body and wakes it if it waits for Proceed. Any thread.
  void Cancel() override;
  // A copy of the status record. Any thread.
  void GetStatus(DorvaneTaskStatus& status) override;
  // In state 6 only: yes gives state 7, no gives state 5 until the body takes the answer.
  // Any thread.
  void AnswerQuestion(bool yes) override;

  // ---- For the body ----

  // Puts the question to the user (state 6, details text = question, third text = detail
  // when the question is not empty) and polls for the answer every 100 ms. False at once
  // when cancelled or when the operation's failures are ignored. The state of the step is
  // put back afterwards; the texts keep the question. Blocks: until answered or cancelled.
  bool AskUser(const PatchOperation& operation, CXStringArgument question, CXStringArgument detail);

  // Appends the text and a line feed to the details log. Any thread.
  void AppendDetailsLog(CXStringArgument text);
  // A copy of the details log. Any thread.
  CXString GetDetailsLog();

  // Reads the control file from the control-file URI ("file", "http" or "https") and on
  // success replaces the operation list, data file size and checksum. WrongKind (-15) for a
  // "dorvane-version" of 2 or more; BadData (-12) without "patch-operations" (also what a
  // missing or unreadable local file gives); InvalidArgument (-5) for another scheme; the
  // request's result when an HTTP request fails. A failed read may leave the list emptied.
  [[nodiscard]] CXResult ReadControlFile();

  // The opened installation data becomes the task's data file, read from its position
  // through a new inflating reader. Deletes an earlier reader and file first.
  void AdoptInstallationData(std::unique_ptr<CXStreamFile> file);
  // Consumes the next payload record of the installation data and writes its data into the
  // target (an open, writable file stream), then checks the target's MD5 against the
  // record's checksum. False with a localised errorText when the record cannot be read,
  // copied or verified; the reader then stands where the failure left it (at the end of the
  // record's data when the copy had begun).
  bool CopyPayload(CXStream* target, CXString& errorText);

  const std::vector<PatchOperation>& GetOperations() const { return m_operations; }
  int64_t GetDataFileSize() const { return m_dataFileSize; }
  const CXString& GetDataFileChecksum() const { return m_dataFileChecksum; }

 private:
  friend class TransferProgressCallback;

  using CXThread::Start;  // Starts the body; callers use Start(targetPath).

  void Proc() override;
  // The installation steps that follow the start signal.
  void RunInstallation();

  void SetState(DorvaneTaskState state, float progress, const CXString& statusText);
  void SetFailureTexts(const CXString& details, const CXString& third);
  // Appends "STATE_FAILED - status - details - third" as the texts stand now.
  void AppendFailureRecord();
  // Deletes the installation data reader and file.
  void CloseInstallationData();
  // Replaces "dorvane-log.txt" in the user's temporary folder with the details log;
  // nothing happens when the file cannot be opened.
  void WriteLogFile();

  CXRecursiveMutex m_lock;
  DorvaneTaskStatus m_status;  // Guarded by m_lock.
  CXStringEdit m_detailsLog;   // Guarded by m_lock. Each entry ends with a line feed.
  CXURI m_controlFileUri;
  CXURI m_dataFileUri;
  int64_t m_dataFileSize = 0;   // From the control file; 0 or less: no size test.
  CXString m_dataFileChecksum;  // From the control file; empty: no checksum test.
  CXEvent m_startEvent;         // Manual reset: Proceed and Cancel set it, Start resets it.
  CXString m_targetPath;        // Without a trailing '/'.
  std::unique_ptr<StreamProcessorZLibDecompress> m_inflater;  // Lent to m_reader.
  std::unique_ptr<CXStreamFile> m_dataFile;
  std::unique_ptr<CXStreamProcessorWrapper> m_reader;  // Reads m_dataFile through m_inflater.
  std::vector<PatchOperation> m_operations;
  std::vector<CleanupOperation> m_cleanupOperations;
  std::vector<CXString> m_createdFolders;  // In creation order, outer folders first.
};

// The progress callback of a download: sets the task's progress to the fraction done and
// its status text to the prefix followed by the rate and the time left, and answers false
// once the task is cancelled, which stops the transfer. Runs on the task's thread.
class TransferProgressCallback {
 public:
  // The task must outlive the transfer.
  TransferProgressCallback(DorvaneTask_ApplyFilePatches* task, CXString prefix);

  bool operator()(const CXStreamProgressCallbackData& data) const;

  // The status text at the time now (milliseconds since 1970): the prefix alone for the
  // first 5 seconds; then the rate, and the time left when the total is known.
  static CXString BuildText(const CXString& prefix,
                            const CXStreamProgressCallbackData& data,
                            int64_t now);

 private:
  DorvaneTask_ApplyFilePatches* m_task;  // Borrowed; see the constructor.
  CXString m_prefix;
};
