// DorvaneTask_ApplyFilePatchesRun.cpp - the installation steps of a patch run, after the
// start signal: target checks, the installation data, the operations, finalisation, and the
// rollback or clean-up that ends every run from the installation data on.
#include "patch/DorvaneTask_ApplyFilePatches.h"

#include "patch/DorvaneTaskTexts.h"
#include "patch/PatchChecksums.h"
#include "patch/PatchDataParts.h"
#include "io/CXApplicationFolder.h"
#include "io/CXFileSystem.h"
#include "io/CXLocalisation.h"
#include "io/CXPath.h"
#include "io/CXStreamDigest.h"
#include "io/CXStreamFile.h"
#include "foundation/CXStringFormat.h"
#include "foundation/CXUnicode.h"

namespace {

constexpr int64_t kMiB = 1048576;
constexpr int64_t kGiB = 1073741824;

bool IsEmptyUri(const CXURI& uri) {
  return uri.GetScheme().IsEmpty() && uri.GetHost().IsEmpty() && uri.GetPort() == 0 &&
         uri.GetUser().IsEmpty() && uri.GetPassword().IsEmpty() && uri.GetPath().IsEmpty() &&
         uri.GetQuery().IsEmpty();
}

// The program at X/Y/program.exe looks for X/Resources/patch.bin.
CXString BuiltInDataPath() {
  CXString path = CXFileSystem::GetExecutablePath();
  static_cast<void>(PopLastPathComponent(path));
  static_cast<void>(PopLastPathComponent(path));
  AppendPathComponent(path, "Resources");
  AppendPathComponent(path, "patch.bin");
  return path;
}

// Where the installation data is when it is a local file (built in, or a "file" URI),
// whether or not it is there; empty for a download.
CXString LocalDataPathOf(const CXURI& uri) {
  if (IsEmptyUri(uri)) {
    return BuiltInDataPath();
  }
  return EqualsNoCase(uri.GetScheme(), "file") ? uri.GetFilePath() : CXString();
}

CXString DownloadingText(int64_t size) {
  if (size < kGiB) {
    return LocaliseWithIntArgument("$dorvane_task_downloading_installation_data_mib",
                                   static_cast<int32_t>((size + kMiB - 1) / kMiB));
  }
  return LocaliseWithArguments(
      "$dorvane_task_downloading_installation_data_gib",
      {FormatDouble("%0.1f", static_cast<double>(size) / static_cast<double>(kGiB))});
}

}  // namespace

void DorvaneTask_ApplyFilePatches::SetOperationStartHook(std::function<void(int)> hook) {
  m_operationStartHook = std::move(hook);
}

void DorvaneTask_ApplyFilePatches::SetTemporaryPathHook(std::function<void(const CXString&)> hook) {
  m_temporaryPathHook = std::move(hook);
}

void DorvaneTask_ApplyFilePatches::FailBeforeOperations() {
  // A source of another version is what the user would have been told first.
  static_cast<void>(FinishDeferredChecks());
  // The folders made for the target go again: a failed run leaves the disk as it found it.
  DeleteDirectoriesCreatedDuringPatchAttempt();
  SetState(DorvaneTaskState::Failed, 1.0f, CXString());
  AppendFailureRecord();
}

std::unique_ptr<FileChecksumBatch> DorvaneTask_ApplyFilePatches::StartDataFileChecksum() const {
  if (m_dataFileChecksum.IsEmpty()) {
    return nullptr;
  }
  const CXString path = LocalDataPathOf(m_dataFileUri);
  if (path.IsEmpty() || !CXFileSystem::Exists(path)) {
    return nullptr;  // Downloaded or joined later: hashed when it is there.
  }
  return std::make_unique<FileChecksumBatch>(std::vector<CXString>{path}, 1);
}

void DorvaneTask_ApplyFilePatches::RunInstallation() {
  // A local installation data file is hashed while the target is checked; its step only
  // waits for the result.
  std::unique_ptr<FileChecksumBatch> dataChecksum = StartDataFileChecksum();
  // With the data in one local file, nothing between the target check and the operation
  // loop asks the user or fetches anything, and nothing the loop writes outlives a
  // rollback: the sources may then be compared while the operations already run.
  const CXString localData = LocalDataPathOf(m_dataFileUri);
  m_deferSourceChecks = !localData.IsEmpty() && CXFileSystem::Exists(localData);
  m_pendingSourceChecks.clear();
  m_sourceChecksums.reset();
  m_sourceCheckFailure.Clear();
  m_pendingDataChecksum.reset();
  m_dataCheckFailed = false;
  m_cancelBeforeChecks = false;

  // 1. The target as it stands must take the operations.
  SetState(DorvaneTaskState::Working, 0.0f, LookupLocalisedString("$dorvane_task_checking_target"));
  CXString reason;
  if (!CheckTarget(reason)) {
    dataChecksum.reset();  // Stopped, and the data file closed, before the run ends.
    SetFailureTexts(LookupLocalisedString("$dorvane_task_patch_not_viable"), reason);
    FailBeforeOperations();
    return;
  }

  // 2. The target folder itself (CreateParentFolders of a file in it; the file is never made).
  CXString inTarget = m_targetPath;
  AppendPathComponent(inTarget, "dummy.txt");
  CreateParentFolders(inTarget);

  // 3. Where the installation data is: built in, a local file, or downloaded beside the
  // target (in its parent folder, so never inside what is being patched).
  const CXString targetParent = GetParentPath(m_targetPath);
  CXString dataPath = BuiltInDataPath();
  bool deleteData = false;
  if (!IsEmptyUri(m_dataFileUri)) {
    if (EqualsNoCase(m_dataFileUri.GetScheme(), "file")) {
      dataPath = m_dataFileUri.GetFilePath();
      if (!CXFileSystem::Exists(dataPath)) {
        SetFailureTexts(Localise1Str("$dorvane_task_missing_data", RedactedUriText(m_dataFileUri)),
                        CXString());
        FailBeforeOperations();
        return;
      }
    } else {
      const CXString prefix = DownloadingText(m_dataFileSize);
      SetState(DorvaneTaskState::Transferring, 0.0f, prefix);
      // A target at a drive root has no parent folder to download into.
      dataPath = targetParent.IsEmpty()
                     ? CXString()
                     : CXFileSystem::CreateUniqueFileName(targetParent, "patch.bin");
      if (dataPath.IsEmpty()) {
        SetFailureTexts(Localise1Path("$dorvane_task_failed_to_create_temp_under", targetParent),
                        CXString());
        FailBeforeOperations();
        return;
      }
      deleteData = true;
      bool resume = false;
      for (;;) {
        CXStringEdit question;
        CXStringEdit detail;
        if (DownloadPatchData(m_dataFileUri, dataPath, TransferProgressCallback(this, prefix),
                              question, detail, resume)) {
          break;
        }
        const CXString questionText = FromEdit(question);
        const CXString detailText = FromEdit(detail);
        if (!AskUser(PatchOperation(), questionText, detailText)) {
          // A cancel answers "no" without asking: the texts are set here in every case.
          SetFailureTexts(questionText, detailText);
          AppendDetailsLog("Deleting downloaded installation data file.");
          static_cast<void>(DeleteWithAutoRetry(dataPath));
          FailBeforeOperations();
          return;
        }
        resume = true;
      }
    }
  }

  // From here on every outcome goes through the end of the run, with rollback on failure.
  bool rollback = !PrepareInstallationData(dataPath, deleteData, dataChecksum);
  dataChecksum.reset();
  if (!rollback) {
    SetState(DorvaneTaskState::Transferring, 0.0f,
             LookupLocalisedString("$dorvane_task_installing"));
    rollback = !ApplyOperations();
  }
  if (rollback && IsStopRequested()) {
    // A cancelled run that puts nothing in place ends now, as cancelled, rather than after
    // the rest of the sources and the data has been read.
    DropDeferredChecks();
  }
  // Nothing is put in place after a cancel, even one that came after the last operation.
  if (!(rollback ? FinishDeferredChecks() : MayMakeLastingChange())) {
    // The target check or the data's check fails after all, or the run was cancelled while
    // they were pending: the run ends as that check (or the cancel) ends one, with what the
    // operations wrote taken back.
    EndRun(/*rollback=*/true, dataPath, deleteData);
    AppendFailureRecord();
    return;
  }
  if (!rollback) {
    SetState(DorvaneTaskState::Working, 1.0f,
             LookupLocalisedString("$dorvane_task_finalising_installation"));
    if (!FinalisePatchOperations()) {
      AppendDetailsLog("DorvaneTask_ApplyFilePatches::Proc> failed to finalise patch");
      SetFailureTexts(LookupLocalisedString("$dorvane_task_failed_unable_move_final"), CXString());
      AppendFailureRecord();
      rollback = true;
    }
  }
  EndRun(rollback, dataPath, deleteData);
}

bool DorvaneTask_ApplyFilePatches::PrepareInstallationData(
    CXString& dataPath,
    bool& deleteData,
    std::unique_ptr<FileChecksumBatch>& dataChecksum) {
  SetState(DorvaneTaskState::Transferring, 0.0f,
           LookupLocalisedString("$dorvane_task_checking_payload_data"));
  m_effortTotal = 0;
  for (const PatchOperation& operation : m_operations) {
    m_effortTotal += static_cast<uint64_t>(operation.estimatedEffort);
  }
  if (m_effortTotal == 0) {
    m_effortTotal = 1;
  }
  m_effortDone = 0;

  if (!CXFileSystem::Exists(dataPath)) {
    if (!MayMakeLastingChange()) {
      return false;  // The join may ask for a part; a failed check or a cancel is told instead.
    }
    // No single file: the part files are joined beside the target.
    SetState(DorvaneTaskState::Transferring, 0.0f,
             LookupLocalisedString("$dorvane_task_copying_payload_data"));
    const CXString targetParent = GetParentPath(m_targetPath);
    dataPath = targetParent.IsEmpty()
                   ? CXString()
                   : CXFileSystem::CreateUniqueFileName(targetParent, "patch.bin");
    deleteData = !dataPath.IsEmpty();
    // The join fills the first third of the bar.
    m_effortDone = m_effortTotal / 2;
    m_effortTotal += m_effortTotal / 2;
    const float joinShare = static_cast<float>(m_effortDone);
    const float total = static_cast<float>(m_effortTotal);
    // The parts are looked for first beside the data folder, that is in the program's folder.
    CXString partsFolder = GetApplicationFolder();
    const bool joined = !dataPath.IsEmpty() && JoinPatchDataParts(
                                                   dataPath, partsFolder, CXStringArgument(),
                                                   [this, joinShare, total](float fraction) {
                                                     CXRecursiveMutexLocker locker(&m_lock);
                                                     m_status.progress =
                                                         joinShare * fraction / total;
                                                   },
                                                   [this] { return IsStopRequested(); });
    if (!joined) {
      SetFailureTexts(Localise1Path("$dorvane_task_failed_copying_payload_data", dataPath),
                      CXString());
      AppendFailureRecord();
      return false;
    }
  }

  CloseInstallationData();
  auto file = std::make_unique<CXStreamFile>();
  if (!file->Open(dataPath, CXStreamFileMode::ReadExisting)) {
    SetFailureTexts(Localise1Path("$dorvane_task_install_failed_read_src_data", dataPath),
                    CXString());
    AppendFailureRecord();
    return false;
  }
  const int64_t size = static_cast<int64_t>(file->GetSize());
  if (m_dataFileSize > 0 && size != m_dataFileSize) {
    CXLocalisationArguments arguments;
    PushLocalisationInt64Int64Arguments(arguments, m_dataFileSize, size);
    SetFailureTexts(LocaliseWithArguments("$dorvane_task_install_failed_wrong_size", arguments),
                    CXString());
    AppendFailureRecord();
    return false;
  }
  const bool hashingThisFile = dataChecksum != nullptr && dataChecksum->GetPath(0).Equals(dataPath);
  if (!m_dataFileChecksum.IsEmpty() && hashingThisFile && m_deferSourceChecks) {
    // Nothing the operations write outlives a rollback, and the data's comparison comes
    // before anything that does: they need not wait for the hash.
    m_pendingDataChecksum = std::move(dataChecksum);
    m_pendingDataSize = static_cast<uint64_t>(size);
  } else if (!m_dataFileChecksum.IsEmpty()) {
    SetState(DorvaneTaskState::Working, 0.0f,
             LookupLocalisedString("$dorvane_task_checking_payload_data"));
    CXString computed;
    uint64_t hashedSize = 0;
    // The hash taken meanwhile counts only for this file at the size found now.
    if (!hashingThisFile || !dataChecksum->Get(0, computed, hashedSize) ||
        hashedSize != static_cast<uint64_t>(size)) {
      computed = ComputeStreamMD5Hex(file.get(), static_cast<uint64_t>(size));
    }
    if (!computed.Equals(m_dataFileChecksum)) {
      SetFailureTexts(LookupLocalisedString("$dorvane_task_installation_data_checksum"),
                      CXString());
      AppendFailureRecord();
      return false;
    }
    file->Seek(0, CXStreamSeekOrigin::Absolute);
  }
  AdoptInstallationData(std::move(file));
  return true;
}

bool DorvaneTask_ApplyFilePatches::ApplyOperations() {
  // Made now, so that every other name of it (a short 8.3 one) is seen before each
  // operation; the end of the run removes it again.
  CXString temporaryFolder = m_targetPath;
  AppendPathComponent(temporaryFolder, "patcher-temp");
  static_cast<void>(CXFileSystem::CreateFolder(temporaryFolder));  // Else made when needed.
  m_destinationChecksums.Clear();
  // Seen as an operation starts or inside it: nothing of the operation is recorded as a
  // failure, and the run ends as cancelled.
  const auto endCancelled = [this] {
    AppendDetailsLog("DorvaneTask_ApplyFilePatches::Proc> patch cancelled by user");
    SetFailureTexts(LookupLocalisedString("$dorvane_task_patch_cancelled"), CXString());
    AppendFailureRecord();
    return false;
  };
  for (size_t index = 0; index < m_operations.size(); ++index) {
    const PatchOperation& operation = m_operations[index];
    if (m_operationStartHook) {
      m_operationStartHook(static_cast<int>(index));
    }
    if (IsStopRequested()) {
      return endCancelled();
    }
    CXString source;
    if (!operation.sourceFilepath.IsEmpty()) {
      source = m_targetPath;
      AppendPathComponent(source, operation.sourceFilepath);
    }
    CXString destination;
    if (!operation.destinationFilepath.IsEmpty()) {
      destination = m_targetPath;
      AppendPathComponent(destination, operation.destinationFilepath);
    }
    AppendDetailsLog(
        FormatIntStr("cmd:%d %s", static_cast<int32_t>(operation.command), destination));
    // What the paths name on disk may have changed since the control file was read (the
    // run's own folders among it); a path that now leaves the target fails the run.
    CXString badPath;
    if (!PathsResolveInsideTarget(operation, badPath)) {
      RefuseUnconfinedPath(index, badPath);
      AppendFailureRecord();
      return false;
    }
    if (operation.command < PatchOperation::COMMAND_CREATE_FILE ||
        operation.command > PatchOperation::COMMAND_DELETE_FOLDER) {
      AppendDetailsLog(FormatInt("DorvaneTask_ApplyFilePatches::Proc> unknown command %d",
                                 static_cast<int32_t>(operation.command)));
      SetFailureTexts(LookupLocalisedString("$dorvane_task_failed_unable_read_installation_data"),
                      CXString());
      AppendFailureRecord();
      return false;
    }
    m_recordStage = PayloadRecordStage::Untouched;
    m_operationStopped = false;
    const size_t cleanupCount = m_cleanupOperations.size();
    const size_t folderCount = m_createdFolders.size();
    if (!PerformOperation(operation, source, destination)) {
      if (m_operationStopped) {
        return endCancelled();  // Also for an operation whose failures are ignored.
      }
      if ((operation.flags & PatchOperation::kFlagIgnoreFailure) == 0) {
        AppendDetailsLog("DorvaneTask_ApplyFilePatches::Proc> (patch failed)");
        return false;
      }
      AppendDetailsLog("DorvaneTask_ApplyFilePatches::Proc> (failure ignored)");
      TidyIgnoredFailure(operation, cleanupCount, folderCount);
    }
    m_effortDone += static_cast<uint64_t>(operation.estimatedEffort);
    CXRecursiveMutexLocker locker(&m_lock);
    m_status.progress = static_cast<float>(m_effortDone) / static_cast<float>(m_effortTotal);
  }
  return true;
}

void DorvaneTask_ApplyFilePatches::EndRun(bool rollback,
                                          const CXString& dataPath,
                                          bool deleteData) {
  SetState(
      DorvaneTaskState::Working, 1.0f,
      LookupLocalisedString(rollback ? "$dorvane_task_rolling_back" : "$dorvane_task_cleaning_up"));
  if (rollback) {
    AppendDetailsLog(FormatInt("DorvaneTask_ApplyFilePatches::Proc> rolling back %d changes",
                               static_cast<int32_t>(m_cleanupOperations.size())));
    CancelCleanupOperations(m_cleanupOperations);
    // After the files, so that each path holds again what was there before the run.
    RestoreReplacedPermissions();
  }
  DeleteTemporaryPatchFilesDirectory();
  // Closed first, so the deletion takes effect now rather than when the task goes.
  CloseInstallationData();
  if (deleteData) {
    AppendDetailsLog(FormatString("Deleting downloaded installation data file: %s", dataPath));
    const CXResult deleted = DeleteWithAutoRetry(dataPath);
    if (deleted != CXResult::OK) {
      AppendDetailsLog(FormatInt("Failed to delete patch installation file (result %d.)",
                                 static_cast<int32_t>(deleted)));
    }
  }
  if (rollback) {
    DeleteDirectoriesCreatedDuringPatchAttempt();
  }
  SetState(rollback ? DorvaneTaskState::Failed : DorvaneTaskState::Succeeded, 1.0f, CXString());
}
