// DorvaneTask_ApplyFilePatches.h - the patch run: reads the control file and the
// installation data and changes the target folder on a thread of its own.
//
// Ownership: the patch page creates it and deletes it; deletion cancels a running body and
// waits for it (a rollback included), then writes the details log to "dorvane-log.txt" in
// the user's temporary folder.
#pragma once

#include "patch/CleanupOperation.h"
#include "patch/DorvaneTask.h"
#include "patch/PatchChecksums.h"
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
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class CXStream;
class CXStreamFile;
class CXStreamProcessorWrapper;
class StreamProcessorZLibDecompress;

// One move of a finalisation, kept so that it can be taken back: the file now at src goes
// back to dst (an empty dst: the file at src is deleted).
struct UndoRename {
  CXString src;
  CXString dst;
};

// The permissions that a path the run found (it was there before the run) had before the
// run changed them, kept so that a rollback can put them back.
struct ReplacedPermissions {
  CXString path;
  CXString permissions;  // As CXFileSystem::GetFilePermissions read them.
};

// What one pass over the operations found of the entries on their paths' way, by the text
// of the path up to each entry: true for one that is there (neither a link nor another name
// of the temporary folder), false for one that is not.
using PathPrefixLookups = std::unordered_map<std::string, bool>;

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
  // list, created folders, replaced permissions, installation data reader and file), then
  // starts the body for the target, given with '/' or '\' separators. An empty path fails:
  // false, with state 5 and the texts set. Blocks: until an earlier body has ended.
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

  // Test seam: hook(index) runs on the body's thread as operation index (from 0) starts,
  // before the body looks at the cancel flag, so a Cancel made in it takes effect at that
  // operation. Set it before Start; the body reads it without a lock. Empty: no hook.
  void SetOperationStartHook(std::function<void(int)> hook);
  // Test seam: hook(path) runs on the body's thread each time a temporary path is handed out,
  // before anything is written to it. Set it before Start. Empty: no hook.
  void SetTemporaryPathHook(std::function<void(const CXString&)> hook);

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
  // "dorvane-version" of 2 or more, and for nothing else; BadData (-12) without
  // "patch-operations" (also what a missing or unreadable local file gives) or for a text
  // that does not parse to its end (cut short: never applied in part); InvalidArgument (-5)
  // for another scheme; NotSupported (-2) when the client refuses the answer (a redirect to
  // another scheme, an unknown transfer coding); the request's result when an HTTP request
  // fails otherwise. A failed read may leave the list emptied.
  [[nodiscard]] CXResult ReadControlFile();

  // The opened installation data becomes the task's data file, read from its position
  // through a new inflating reader. Deletes an earlier reader and file first.
  void AdoptInstallationData(std::unique_ptr<CXStreamFile> file);
  // Consumes the next payload record of the installation data and writes its data into the
  // target (an open, writable file stream), then checks the target's MD5 against the
  // record's checksum. False with a localised errorText when the record cannot be read,
  // copied or verified; the reader then stands where the failure left it (at the end of the
  // record's data when the copy had begun). False with errorText empty when the operation
  // was stopped (OperationStopped) during the copy: the reader then stands inside the
  // record, which the run reads no further.
  bool CopyPayload(CXStream* target, CXString& errorText);

  // ---- Download ----

  // Downloads the data-file URI into the file at outputPath with up to three attempts,
  // each continuing what the file holds (a range request). resume keeps what an earlier
  // call left in the file (a file gone meanwhile is made again); otherwise the file is
  // emptied first. True with both texts emptied; false with question (localised) and
  // detail (result, path and the URI without its password) ready for AskUser. The file is
  // closed, complete on disk, on every return. Blocks: for the transfer; a cancel reaches
  // it through progress answering false (the detail then carries -16).
  bool DownloadPatchData(const CXURI& dataFileUri,
                         CXStringArgument outputPath,
                         const CXStreamProgressCallback& progress,
                         CXStringEdit& question,
                         CXStringEdit& detail,
                         bool resume);

  const std::vector<PatchOperation>& GetOperations() const { return m_operations; }
  int64_t GetDataFileSize() const { return m_dataFileSize; }
  const CXString& GetDataFileChecksum() const { return m_dataFileChecksum; }

 private:
  friend class TransferProgressCallback;

  using CXThread::Start;  // Starts the body; callers use Start(targetPath).

  // How far the current operation has read its payload record; what an ignored failure
  // leaves unread is consumed before the next operation.
  enum class PayloadRecordStage {
    Untouched,  // Nothing of the record read.
    Begun,      // Size read; its data is consumed, its checksum is not.
    Complete,   // Checksum read too.
  };

  void Proc() override;
  // The installation steps that follow the start signal.
  void RunInstallation();
  // Ends a run that failed before the operation loop: the failure record is written, the
  // folders the run made are removed again, and the state becomes 5.
  void FailBeforeOperations();
  // Joins the part files when dataPath does not exist (dataPath then names the joined file
  // and deleteData is set), opens the data, tests its size and checksum and makes it the
  // task's reader. False with the failure texts set and recorded.
  // dataChecksum, when given, is the hash of a data file started earlier; it is used only
  // for the same path at the same size, and the file is hashed here otherwise. With
  // m_deferSourceChecks it is not waited for: the run takes it over, the operations read
  // the data meanwhile, and FinishDeferredChecks compares it.
  bool PrepareInstallationData(CXString& dataPath,
                               bool& deleteData,
                               std::unique_ptr<FileChecksumBatch>& dataChecksum);
  // The hash of the installation data, started when the file is local and has a checksum
  // to meet; null otherwise.
  std::unique_ptr<FileChecksumBatch> StartDataFileChecksum() const;
  // The operation loop; false when an operation failed (failures ignored by flags bit 0
  // apart) or the run was cancelled, with the failure texts set and recorded.
  bool ApplyOperations();
  // Rolls back when asked (the files the run wrote go, then the replaced permissions are put
  // back), removes "patcher-temp" and the data file the run made, and sets the final state.
  void EndRun(bool rollback, const CXString& dataPath, bool deleteData);

  // ---- Operations ----

  // Whether the paths of an operation stay inside the target: false, with the path, for
  // one that is absolute or in drive or network form, holds ':', '\' or a control
  // character, has an empty, "." or ".." component or one that ends in '.' or ' ' (Windows
  // drops those), has a component that Windows takes for a device ("AUX", "con.txt"), lies
  // in "patcher-temp", or is missing where the command needs it.
  static bool PathsStayInTarget(const PatchOperation& operation, CXString& badPath);
  // Whether what the operation's paths name on disk stays inside the target: false, with
  // the path, for one that is longer than the system takes (as a whole or in a component),
  // that passes through or ends at a junction, symbolic link or other reparse point, or
  // whose first component is another name (a short 8.3 one) of "patcher-temp". The disk is
  // asked at each call, and a first component is compared with "patcher-temp" by what it
  // names then, so an answer never outlives a change made by the run or by anyone else.
  // Only a pass in which nothing changes the target passes known: what that pass found of
  // each entry on the paths' way, which is not asked about again.
  bool PathsResolveInsideTarget(const PatchOperation& operation,
                                CXString& badPath,
                                PathPrefixLookups* known = nullptr);
  // Sets the failure texts of a path that leaves the target and records them.
  void RefuseUnconfinedPath(size_t index, const CXString& badPath);

  // The MD5 of the whole file as lower-case hexadecimal; false when it cannot be read whole
  // (a missing file included) or the operation was stopped meanwhile (OperationStopped).
  bool ComputeFileChecksum(const CXString& path, CXString& checksum);
  // Whether the cancel flag is set, for the loops of an operation that copy, apply a diff,
  // read or skip a payload record or hash a file: they ask every piece of a few MiB at most,
  // so that a cancel stops even one operation of gigabytes at once. Once true, it stays
  // true for the operation (m_operationStopped): the operation then returns false without
  // failure texts, and the loop ends the run as cancelled.
  bool OperationStopped();
  // OperationStopped in the shape of a progress callback (false: stop), for CopyStream.
  CXStreamProgressCallback StopWhenOperationStopped();

  // Carries out one operation; false with the failure texts set and recorded.
  bool PerformOperation(const PatchOperation& operation,
                        const CXString& sourcePath,
                        const CXString& destinationPath);
  bool CreateFileOperation(const PatchOperation& operation, const CXString& destination);
  bool EditOrMoveOperation(const PatchOperation& operation,
                           const CXString& source,
                           const CXString& destination);
  // What the permission step is given: a file the run wrote (new, or in "patcher-temp"),
  // which a rollback removes; a file that was there before the run; or a folder, made first
  // (with the folders above it) when missing.
  enum class PermissionPath { Written, Existing, Folder };
  // Applies destination-permissions to path, asking to retry when that fails; a folder is
  // made at every try. Before the first change of a path that was there before the run (an
  // existing file, or a folder that is not in m_createdFolders) its present permissions are
  // read into m_replacedPermissions, for a rollback to put back; a path whose permissions
  // cannot be read is not changed, and that fails as a failed change does, so the run never
  // makes a change that a rollback could not take back. Nothing is read when
  // destination-permissions is empty. False after a "no" (the question and its detail stay
  // as the failure texts).
  bool ApplyPermissions(const PatchOperation& operation, const CXString& path, PermissionPath kind);
  // Sets the failure texts to the localised key with the path and an empty third text,
  // and records them; nothing for an operation that was stopped, which ends as cancelled.
  // Always false, for the caller to return.
  bool FailOperation(const char* key, const CXString& path);
  // Whether the file an operation wrote (written, whose MD5 is writtenChecksum) is what its
  // destination-checksum names; true when it names none. A payload record's own checksum
  // only shows that the record is intact, not that it is this operation's. False with the
  // failure texts set and recorded: the localised failureKey with failurePath, and the
  // mismatch as third text.
  bool HasDestinationChecksum(const PatchOperation& operation,
                              const CXString& written,
                              const CXString& writtenChecksum,
                              const char* failureKey,
                              const CXString& failurePath);
  // After a failure that flags bit 0 ignores: reads what is left of the operation's payload
  // record, deletes what the operation wrote and drops the cleanup entries and folders it
  // recorded (from the given counts on). Permissions it recorded stay recorded: a later
  // rollback puts them back.
  void TidyIgnoredFailure(const PatchOperation& operation, size_t cleanupCount, size_t folderCount);

  // A free path in a subfolder of "patcher-temp" (both made when missing) for a file that
  // stands in for path; nothing is created there. Empty when a folder cannot be made or 16
  // names are taken.
  CXString CreateTemporaryFilepathFor(const CXString& path);
  // The subfolder of "patcher-temp" that takes the temporary names of the given group.
  CXString TemporarySubfolderPath(int32_t index) const;
  // Creates the missing folders above path, recording each in m_createdFolders (outer
  // first). Two or more are made as one chain beside the nearest existing folder and moved
  // into place, so a deep path costs one short call per level; a chain that cannot be made
  // whole is not made at all. Nothing is reported: the open that follows fails instead.
  void CreateParentFolders(const CXString& path);
  // Removes, inner first, the folders of m_createdFolders from index first on that are
  // empty, and drops them from the list; with log, each is logged as the rollback does.
  void RemoveCreatedFolders(size_t first, bool log);
  // Consumes one edit record: applies its diff from source to target and checks the
  // result against the record's checksum. False (logged) when it cannot, and false (not
  // logged, the rest of the record unread) when the operation was stopped inside it.
  bool PerformBinaryDiff(CXStream* source, CXStream* target);
  // Consumes one edit record without using it. False (logged) when it cannot be read, and
  // false (not logged) when the operation was stopped (OperationStopped) inside it.
  bool SkipBinaryDiff();
  bool SkipPayloadRecord(const char* logName);

  // ---- Finalisation, rollback and clean-up ----

  // Puts every prepared file in place, keeping backups of what it replaces or deletes, and
  // deletes the backups once every move has worked. False after a move that could not be
  // made (the user answered no); the moves made so far are then undone.
  bool FinalisePatchOperations();
  bool FinaliseRename(const CXString& destinationFilepath,
                      const CXString& sourceFilepath,
                      std::vector<UndoRename>& undo,
                      std::vector<CXString>& backups);
  // Takes the moves back, last first, and empties the list. Failures are only logged.
  void UndoCleanupOperations(std::vector<UndoRename>& undo);
  // Deletes, last first, every file the operation loop wrote, and empties the list; the
  // paths named by deletions stay. Failures are only logged.
  void CancelCleanupOperations(std::vector<CleanupOperation>& cleanup);
  // Puts back the permissions of m_replacedPermissions, last recorded first (a path changed
  // twice ends with what it had before the run), and empties the list. Failures are only
  // logged.
  void RestoreReplacedPermissions();
  // Removes the subfolders of "patcher-temp" that this run used, then the folder itself,
  // each when it is empty.
  void DeleteTemporaryPatchFilesDirectory();
  // Removes, inner first, the folders the run made that are empty, and empties the list.
  void DeleteDirectoriesCreatedDuringPatchAttempt();
  // Deletes a file or an empty folder, trying a busy one ten times a second apart.
  // NotFound when missing; Busy after the tenth busy try; else CXFileSystem::Delete's code.
  [[nodiscard]] CXResult DeleteWithAutoRetry(CXStringArgument path);

  // ---- Target checks ----

  // Whether the operation list can be applied to the target as it stands: room on its
  // volume, files and folders where the operations expect them, sources of the expected
  // version, destinations free or already holding the result. Changes nothing on disk.
  // False with a localised reason: the first failing operation's, in list order. With
  // m_deferSourceChecks, the comparison of a source that is a file may be left pending (true
  // then means "so far"): its hash goes on being taken while the run goes on, and
  // FinishSourceChecks decides.
  bool CheckTarget(CXString& reason);
  // Makes the source comparisons CheckTarget left pending, in list order, waiting for their
  // hashes; false when one failed, with its reason in m_sourceCheckFailure (which stays
  // until the next run), or when the run was cancelled before they were all made
  // (m_cancelBeforeChecks). Every path of the run passes here before it asks the user,
  // changes permissions, reports a failure or puts anything in place, so a source of another
  // version ends the run as the target check would have, with what the run wrote taken
  // back. Blocks: for the hashes, or until the cancel flag is seen (within
  // FileChecksumBatch::kStopPollMilliseconds).
  bool FinishSourceChecks();
  // FinishSourceChecks, then the installation data's comparison left pending by
  // PrepareInstallationData: false when either failed, with the failure texts set as the
  // check that failed sets them before the operations, or when the run was cancelled
  // before they were made, with the cancelled texts (a cancel wins over a mismatch that no
  // comparison had found before it). The texts are not recorded. Blocks: as
  // FinishSourceChecks.
  bool FinishDeferredChecks();
  // FinishDeferredChecks for a step that may ask the user and changes more than the files the
  // operations write (a permission change, a part-file join, the finalisation), which a
  // cancel must also stop when no comparison is pending: false with the cancelled texts once
  // the cancel flag is set. Blocks: as FinishSourceChecks.
  bool MayMakeLastingChange();
  // Stops the comparisons still pending without making them (a cancelled run).
  void DropDeferredChecks();
  // Notes that the run was cancelled before the comparisons (or a lasting change) were
  // made, so that every later FinishDeferredChecks of the run ends it as cancelled.
  void CancelDeferredChecks();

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
  // Temporary names handed out by this run, kTemporaryNamesPerSubfolder to a subfolder of
  // "patcher-temp", and the subfolders asked for.
  static constexpr int32_t kTemporaryNamesPerSubfolder = 64;
  int32_t m_temporaryNameCount = 0;
  int32_t m_temporarySubfolderCount = 0;
  // The subfolder this run made itself (-1: none), while only this run's names are in it.
  int32_t m_madeTemporarySubfolder = -1;
  CXString m_lastTemporaryPath;  // The last temporary path handed out.
  // What the paths that were there before the run had, recorded before the permission step
  // first changed each (only when it had permissions to set), in that order. A rollback puts
  // them back after the files are taken back; a successful run keeps the new ones. Paths the
  // run made need none: the rollback removes them.
  std::vector<ReplacedPermissions> m_replacedPermissions;
  // Source comparisons the target check left for later. Set by the run before the check:
  // whether it may leave them (only when nothing before the operation loop could ask or
  // fetch anything: the installation data is one local file that is there).
  struct PendingSourceCheck {
    size_t operation;  // Index in m_operations.
    size_t slot;       // Its source's index in m_sourceChecksums.
  };
  bool m_deferSourceChecks = false;
  std::unique_ptr<FileChecksumBatch> m_sourceChecksums;
  std::vector<PendingSourceCheck> m_pendingSourceChecks;
  CXString m_sourceCheckFailure;  // Empty while no pending comparison has failed.
  // The installation data's hash, still being taken while the operations run (a local
  // file, with m_deferSourceChecks), and the size the file had when it was opened.
  std::unique_ptr<FileChecksumBatch> m_pendingDataChecksum;
  uint64_t m_pendingDataSize = 0;
  bool m_dataCheckFailed = false;
  // Set once a cancel came before the pending comparisons or a lasting change were made.
  bool m_cancelBeforeChecks = false;
  // The MD5s of existing destinations the operation loop compared, emptied as the loop
  // starts; the loop forgets each file it writes, deletes or gives permissions, under
  // whatever spelling of its path.
  FileChecksumMemo m_destinationChecksums;
  PayloadRecordStage m_recordStage = PayloadRecordStage::Untouched;
  // Set once a loop of the current operation saw the cancel flag (OperationStopped).
  bool m_operationStopped = false;
  // OperationStopped as a predicate, for the loops that take one.
  const std::function<bool()> m_operationStopCheck = [this] { return OperationStopped(); };
  // The MD5 of the file the last payload record wrote, set once it matched the record's
  // checksum (CopyPayload, PerformBinaryDiff); empty otherwise.
  CXString m_resultChecksum;
  // The progress of the installing steps in effort units; total is never 0.
  uint64_t m_effortDone = 0;
  uint64_t m_effortTotal = 1;
  std::function<void(int)> m_operationStartHook;             // Set before Start; see the setter.
  std::function<void(const CXString&)> m_temporaryPathHook;  // Likewise.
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
