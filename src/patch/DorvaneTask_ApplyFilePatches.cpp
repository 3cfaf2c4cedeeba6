// DorvaneTask_ApplyFilePatches.cpp - the patch run's frame: configuration, start, questions,
// status, the details log and the body up to the start signal.
#include "patch/DorvaneTask_ApplyFilePatches.h"

#include "patch/DorvaneTargetClaim.h"
#include "patch/DorvaneTaskTexts.h"
#include "io/CXLocalisation.h"
#include "io/CXPath.h"
#include "io/CXStreamFile.h"
#include "io/CXStreamProcessorWrapper.h"
#include "io/StreamProcessor.h"
#include "foundation/CXStringFormat.h"

#include <windows.h>

namespace {

constexpr DWORD kAnswerPollMilliseconds = 100;

}  // namespace

DorvaneTask_ApplyFilePatches::DorvaneTask_ApplyFilePatches()
    : CXThread("DorvaneTask_ApplyFilePatches"),
      m_inflater(std::make_unique<StreamProcessorZLibDecompress>()) {}

DorvaneTask_ApplyFilePatches::~DorvaneTask_ApplyFilePatches() {
  // The body may wait for Proceed: the cancel wakes it, and it rolls back before it ends.
  Cancel();
  Stop();
  CloseInstallationData();
  WriteLogFile();
}

void DorvaneTask_ApplyFilePatches::Configure(const CXURI& controlFileUri,
                                             const CXURI& dataFileUri) {
  // Stop alone would wait for ever on a body that waits for Proceed.
  Cancel();
  Stop();
  m_controlFileUri = controlFileUri;
  m_dataFileUri = dataFileUri;
  const CXString text = LookupLocalisedString("$dorvane_task_loading_installation_data");
  CXRecursiveMutexLocker locker(&m_lock);
  m_status.state = DorvaneTaskState::Ready;
  m_status.statusText = text;
}

bool DorvaneTask_ApplyFilePatches::Start(const CXString& targetPath) {
  Cancel();
  Stop();
  m_startEvent.Reset();
  // A restart begins from nothing, as a new task would: what an earlier run recorded for
  // its rollback, and the reader and inflater positioned inside its data, are not this
  // run's.
  m_cleanupOperations.clear();
  m_createdFolders.clear();
  m_temporaryNameCount = 0;
  m_temporarySubfolderCount = 0;
  m_madeTemporarySubfolder = -1;
  m_lastTemporaryPath.Clear();
  m_replacedPermissions.clear();
  CloseInstallationData();
  m_inflater = std::make_unique<StreamProcessorZLibDecompress>();

  if (targetPath.IsEmpty()) {
    const CXString status = LookupLocalisedString("$dorvane_task_invalid_target");
    const CXString details = Localise1Path("$dorvane_task_invalid_input_filepath", targetPath);
    {
      CXRecursiveMutexLocker locker(&m_lock);
      m_status.state = DorvaneTaskState::Failed;
      m_status.progress = 1.0f;
      m_status.statusText = status;
      m_status.detailsText = details;
      m_status.thirdText.Clear();
    }
    AppendFailureRecord();
    return false;
  }
  // A target given in Windows form ('\' separators, a long-path prefix) is kept in the
  // framework's form, so that the folders beside and inside it are found the same way.
  m_targetPath = CXFileSystem::FromWindowsPath(targetPath);
  int64_t length = m_targetPath.GetLength();
  while (length > 0 && m_targetPath.GetData()[length - 1] == '/') {
    --length;
  }
  m_targetPath.Truncate(length);
  CXThread::Start();
  return true;
}

void DorvaneTask_ApplyFilePatches::Proceed() {
  m_startEvent.Set();
}

void DorvaneTask_ApplyFilePatches::Cancel() {
  RequestStop();
  m_startEvent.Set();
}

void DorvaneTask_ApplyFilePatches::GetStatus(DorvaneTaskStatus& status) {
  CXRecursiveMutexLocker locker(&m_lock);
  status = m_status;
}

void DorvaneTask_ApplyFilePatches::AnswerQuestion(bool yes) {
  CXRecursiveMutexLocker locker(&m_lock);
  if (m_status.state == DorvaneTaskState::Question) {
    m_status.state = yes ? DorvaneTaskState::AnsweredYes : DorvaneTaskState::Failed;
  }
}

bool DorvaneTask_ApplyFilePatches::AskUser(const PatchOperation& operation,
                                           CXStringArgument question,
                                           CXStringArgument detail) {
  if (IsStopRequested() || (operation.flags & PatchOperation::kFlagIgnoreFailure) != 0) {
    return false;
  }
  m_lock.Lock();
  const DorvaneTaskState stepState = m_status.state;
  m_status.state = DorvaneTaskState::Question;
  if (question.GetLength() > 0) {
    m_status.detailsText = CXString(question);
    m_status.thirdText = CXString(detail);
  }
  while (!IsStopRequested() && m_status.state == DorvaneTaskState::Question) {
    // The lock is left while sleeping, so GetStatus and AnswerQuestion get through.
    m_lock.Unlock();
    ::Sleep(kAnswerPollMilliseconds);
    m_lock.Lock();
  }
  const bool yes = m_status.state == DorvaneTaskState::AnsweredYes && !IsStopRequested();
  m_status.state = stepState;
  m_lock.Unlock();
  return yes;
}

void DorvaneTask_ApplyFilePatches::AppendDetailsLog(CXStringArgument text) {
  CXRecursiveMutexLocker locker(&m_lock);
  m_detailsLog.AppendArgument(text);
  m_detailsLog.AppendByte('\n');
}

CXString DorvaneTask_ApplyFilePatches::GetDetailsLog() {
  CXRecursiveMutexLocker locker(&m_lock);
  return FromEdit(m_detailsLog);
}

void DorvaneTask_ApplyFilePatches::SetState(DorvaneTaskState state,
                                            float progress,
                                            const CXString& statusText) {
  CXRecursiveMutexLocker locker(&m_lock);
  m_status.state = state;
  m_status.progress = progress;
  m_status.statusText = statusText;
}

void DorvaneTask_ApplyFilePatches::SetFailureTexts(const CXString& details, const CXString& third) {
  CXRecursiveMutexLocker locker(&m_lock);
  m_status.detailsText = details;
  m_status.thirdText = third;
}

void DorvaneTask_ApplyFilePatches::AppendFailureRecord() {
  CXRecursiveMutexLocker locker(&m_lock);
  AppendDetailsLog(FormatStrStrStr("STATE_FAILED - %s - %s - %s", m_status.statusText,
                                   m_status.detailsText, m_status.thirdText));
}

void DorvaneTask_ApplyFilePatches::CloseInstallationData() {
  m_reader.reset();  // Before the file it reads.
  m_dataFile.reset();
}

void DorvaneTask_ApplyFilePatches::WriteLogFile() {
  wchar_t folder[MAX_PATH + 1];
  const DWORD length = ::GetTempPathW(MAX_PATH, folder);
  if (length == 0 || length > MAX_PATH) {
    return;
  }
  CXString path = CXFileSystem::FromNativePath(folder);
  AppendPathComponent(path, "dorvane-log.txt");
  CXStreamFile file;
  if (!file.Open(path, CXStreamFileMode::CreateOrEmpty)) {
    return;  // The log is a help, never a reason to fail.
  }
  const CXString log = GetDetailsLog();  // A copy: no lock across the file's writes.
  file.Write(log.GetData(), static_cast<uint64_t>(log.GetLength()));
  file.Close();
}

void DorvaneTask_ApplyFilePatches::Proc() {
  for (;;) {
    SetState(DorvaneTaskState::Working, 0.0f,
             LookupLocalisedString("$dorvane_task_reading_configuration"));
    const CXResult result = ReadControlFile();
    if (result == CXResult::OK) {
      break;
    }
    if (result == CXResult::WrongKind) {
      SetFailureTexts(CXString(), CXString());
      SetState(DorvaneTaskState::Failed, 1.0f,
               LookupLocalisedString("$dorvane_task_newer_patcher_required"));
      AppendFailureRecord();
      return;
    }
    const CXString question = LocaliseWithArguments("$dorvane_task_failed_read_source_data",
                                                    {RedactedUriText(m_controlFileUri)});
    if (!AskUser(PatchOperation(), question, CXStringArgument())) {
      SetState(DorvaneTaskState::Failed, 1.0f, CXString());
      AppendFailureRecord();
      return;
    }
  }

  // A control file that names a path outside the target (or inside the run's own
  // temporary folder) is refused whole, before the target is touched. Nothing changes the
  // target meanwhile, so each entry on the paths' way is asked about once.
  PathPrefixLookups resolved;
  for (size_t index = 0; index < m_operations.size(); ++index) {
    CXString badPath;
    if (!PathsStayInTarget(m_operations[index], badPath) ||
        !PathsResolveInsideTarget(m_operations[index], badPath, &resolved)) {
      RefuseUnconfinedPath(index, badPath);
      SetState(DorvaneTaskState::Failed, 1.0f, CXString());
      AppendFailureRecord();
      return;
    }
  }

  SetState(DorvaneTaskState::Ready, 0.0f, LookupLocalisedString("$dorvane_task_ready_to_install"));
  m_startEvent.Wait();
  if (IsStopRequested()) {
    SetFailureTexts(LookupLocalisedString("$dorvane_task_patch_cancelled"), CXString());
    SetState(DorvaneTaskState::Failed, 1.0f, CXString());
    AppendFailureRecord();
    return;
  }
  // Nothing is changed before the folder is this run's alone; the claim lasts until the run
  // has ended, a rollback included.
  DorvaneTargetClaim claim;
  const CXResult claimed = claim.Claim(m_targetPath);
  if (claimed != CXResult::OK) {
    SetFailureTexts(DorvaneTargetClaim::DescribeFailure(claimed, m_targetPath), CXString());
    SetState(DorvaneTaskState::Failed, 1.0f, CXString());
    AppendFailureRecord();
    return;
  }
  RunInstallation();
}
