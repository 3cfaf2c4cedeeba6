// DorvaneTask_Uninstall.cpp - the uninstall task and the check of what it may delete.
#include "patch/DorvaneTask_Uninstall.h"

#include "patch/ApplyRegistryEdits.h"
#include "patch/DorvaneTargetClaim.h"
#include "patch/DorvaneUninstallRecord.h"
#include "patch/FolderOperations.h"
#include "io/CXFileSystem.h"
#include "io/CXPath.h"
#include "foundation/CXStringFormat.h"
#include "foundation/CXUnicode.h"

#include <windows.h>
#include <knownfolders.h>

#include <vector>

namespace {

// AskToRetry sleeps this long without the lock between looks at the answer and the stop request,
// so an answer or a Cancel is taken up within about this time.
constexpr DWORD kQuestionPollMilliseconds = 100;

// Folders whose removal would damage the system or a user's profile. A target equal to one
// of them, or holding one, is refused.
const GUID* const kProtectedFolders[] = {
    &FOLDERID_Windows,
    &FOLDERID_System,
    &FOLDERID_SystemX86,
    &FOLDERID_ProgramFiles,
    &FOLDERID_ProgramFilesX86,
    &FOLDERID_ProgramFilesX64,
    &FOLDERID_ProgramFilesCommon,
    &FOLDERID_ProgramFilesCommonX86,
    &FOLDERID_ProgramData,
    &FOLDERID_UserProfiles,
    &FOLDERID_Profile,
    &FOLDERID_Public,
    &FOLDERID_Desktop,
    &FOLDERID_PublicDesktop,
    &FOLDERID_Documents,
    &FOLDERID_PublicDocuments,
    &FOLDERID_Downloads,
    &FOLDERID_Pictures,
    &FOLDERID_Music,
    &FOLDERID_Videos,
    &FOLDERID_Favorites,
    &FOLDERID_SavedGames,
    &FOLDERID_RoamingAppData,
    &FOLDERID_LocalAppData,
    &FOLDERID_LocalAppDataLow,
    &FOLDERID_StartMenu,
    &FOLDERID_CommonStartMenu,
    &FOLDERID_Programs,
    &FOLDERID_CommonPrograms,
    &FOLDERID_Startup,
    &FOLDERID_CommonStartup,
    &FOLDERID_Templates,
    &FOLDERID_Fonts,
};

// Fully normalised, without trailing '/'; false when a ".." climbs above the start.
bool NormaliseForComparison(CXString& path) {
  // The trailing '/' is stripped even when normalising fails, but the failure is still returned;
  // IsProtectedFolder then skips the folder and CheckUninstallTarget refuses the target.
  const bool normalised = NormalisePath(path);
  StripTrailingSlashes(path);
  return normalised;
}

// The same folder, or one inside folder; letters compared without case.
bool IsSameOrInside(const CXString& path, const CXString& folder) {
  // Only the first folder.GetLength() bytes of path are compared, and the byte after them must be
  // '/' or the end: with folder "C:/Games", "C:/Games/x" matches while "C:/GamesX" does not. An
  // empty folder never matches.
  const int64_t length = folder.GetLength();
  if (length == 0 || path.GetLength() < length) {
    return false;
  }
  if (path.GetLength() > length && path.GetData()[length] != '/') {
    return false;
  }
  return CompareNoCase(CXStringArgument(path.GetData(), length), folder) == 0;
}

// Each call asks the shell afresh for every known folder and the temporary folder. The target is
// refused when one of them is the target or lies inside it, while a target inside a protected
// folder, such as a game under Program Files, passes. Folders the shell does not give, or that do
// not normalise, are skipped.
bool IsProtectedFolder(const CXString& target) {
  std::vector<CXString> folders;
  for (const GUID* id : kProtectedFolders) {
    folders.push_back(GetKnownFolderPath(*id));
  }
  folders.push_back(CXFileSystem::GetTemporaryFolder());
  for (CXString& folder : folders) {
    if (folder.IsEmpty() || !NormaliseForComparison(folder)) {
      continue;
    }
    // The known folder goes in as the path and the target as the folder, so a target "C:/Users"
    // holds "C:/Users/ann/Documents" and is refused.
    if (IsSameOrInside(folder, target)) {
      return true;
    }
  }
  return false;
}

// True only for an existing entry that is not a folder. An empty name counts as missing, so with
// an empty anchor only the record file can make a folder an installation.
bool HoldsFile(const CXString& folder, CXStringArgument name) {
  if (name.GetLength() == 0) {
    return false;
  }
  CXString path = folder;
  AppendPathComponent(path, name);
  return CXFileSystem::Exists(path) && !CXFileSystem::IsFolder(path);
}

// Accepted falls to the empty default; Proc asks for a text only for a refused verdict.
CXString VerdictText(UninstallTargetVerdict verdict) {
  switch (verdict) {
    case UninstallTargetVerdict::NotAbsolute:
      return "The uninstall folder is not a complete folder path. Nothing was deleted.";
    case UninstallTargetVerdict::DriveRoot:
      return "The uninstall folder is the root of a drive. Nothing was deleted.";
    case UninstallTargetVerdict::SystemFolder:
      return "The uninstall folder is a system or user profile folder. Nothing was deleted.";
    case UninstallTargetVerdict::NoInstallation:
      return "The uninstall folder holds no installation. Nothing was deleted.";
    default:
      return CXString();
  }
}

// Only shortcut files are taken from the record: it lies in the user-writable target, so a
// changed record must not be able to name any other file or folder for deletion.
bool IsRecordedShortcut(const CXString& path) {
  return IsAbsolutePath(path) && PathHasExtension(path, "lnk") && !CXFileSystem::IsFolder(path);
}

}  // namespace

// The root and protected-folder tests come before the installation test, so a drive root or
// profile folder is refused even when it holds the record or anchor file.
UninstallTargetVerdict CheckUninstallTarget(CXStringArgument targetPath,
                                            CXStringArgument anchorFile) {
  CXString target(targetPath);
  if (!NormaliseForComparison(target) || !IsAbsolutePath(target)) {
    // "C:" is a drive root without its '/', which IsAbsolutePath does not take.
    CXString withSlash = target;
    withSlash.Append("/");
    // "C:" fails IsAbsolutePath, but "C:/" is a root, so the verdict is DriveRoot. A relative path
    // such as "games/x" gives NotAbsolute.
    return IsRootPath(withSlash) ? UninstallTargetVerdict::DriveRoot
                                 : UninstallTargetVerdict::NotAbsolute;
  }
  CXString withSlash = target;
  withSlash.Append("/");
  // A root is caught in either spelling, with or without the trailing '/' that
  // NormaliseForComparison removed.
  if (IsRootPath(target) || IsRootPath(withSlash)) {
    return UninstallTargetVerdict::DriveRoot;
  }
  if (IsProtectedFolder(target)) {
    return UninstallTargetVerdict::SystemFolder;
  }
  // Either file is enough: an installation without a record is still recognised by its anchor
  // file.
  if (!HoldsFile(target, DorvaneUninstallRecord::kFileName) && !HoldsFile(target, anchorFile)) {
    return UninstallTargetVerdict::NoInstallation;
  }
  return UninstallTargetVerdict::Accepted;
}

DorvaneTask_Uninstall::DorvaneTask_Uninstall(CXString anchorFile)
    : CXThread("DorvaneTask_Uninstall"), m_anchorFile(std::move(anchorFile)) {}

DorvaneTask_Uninstall::~DorvaneTask_Uninstall() {
  Stop();  // Before the fields the body uses go.
}

// Refused while the body runs, since the body reads m_targetPath without the lock.
bool DorvaneTask_Uninstall::Start(const CXString& targetPath) {
  if (IsRunning()) {
    return false;
  }
  m_targetPath = NormaliseTargetPath(targetPath);
  return true;
}

void DorvaneTask_Uninstall::Proceed() {
  CXThread::Start();
}

void DorvaneTask_Uninstall::Cancel() {
  RequestStop();
}

// A copy taken under m_lock, so the state and texts come from one moment and never from half-way
// through an update by the body.
void DorvaneTask_Uninstall::GetStatus(DorvaneTaskStatus& status) {
  CXRecursiveMutexLocker locker(&m_lock);
  status = m_status;
}

// A second answer, or one given when no question is pending, finds another state and is ignored. A
// "no" becomes Failed, which ends AskToRetry's wait just as a stop request does.
void DorvaneTask_Uninstall::AnswerQuestion(bool yes) {
  CXRecursiveMutexLocker locker(&m_lock);
  if (m_status.state == DorvaneTaskState::Question) {
    m_status.state = yes ? DorvaneTaskState::AnsweredYes : DorvaneTaskState::Failed;
  }
}

void DorvaneTask_Uninstall::SetStatus(DorvaneTaskState state,
                                      float progress,
                                      const CXString& statusText) {
  CXRecursiveMutexLocker locker(&m_lock);
  m_status.state = state;
  m_status.progress = progress;
  m_status.statusText = statusText;
}

void DorvaneTask_Uninstall::Proc() {
  SetStatus(DorvaneTaskState::Working, 0.0f, "Uninstalling\xE2\x80\xA6");

  // Checked here, on the body's own thread, just before anything is changed.
  const UninstallTargetVerdict verdict = CheckUninstallTarget(m_targetPath, m_anchorFile);
  if (verdict != UninstallTargetVerdict::Accepted) {
    LogFormatted1Str("DorvaneTask_Uninstall::Proc> refusing to delete %s", m_targetPath);
    CXRecursiveMutexLocker locker(&m_lock);
    m_status.state = DorvaneTaskState::Failed;
    m_status.progress = 1.0f;
    m_status.statusText = "Uninstall refused.";
    m_status.detailsText = VerdictText(verdict);
    m_status.thirdText = CXFileSystem::ToWindowsPath(m_targetPath);
    return;
  }
  // No installation or other uninstall may work on the folder while it is taken away.
  DorvaneTargetClaim claim;
  const CXResult claimed = claim.Claim(m_targetPath);
  // Nothing has been changed yet. thirdText is cleared so no text from an earlier status stays
  // beside the claim failure.
  if (claimed != CXResult::OK) {
    const CXString details = DorvaneTargetClaim::DescribeFailure(claimed, m_targetPath);
    CXRecursiveMutexLocker locker(&m_lock);
    m_status.state = DorvaneTaskState::Failed;
    m_status.progress = 1.0f;
    m_status.statusText = "Uninstall refused.";
    m_status.detailsText = details;
    m_status.thirdText.Clear();
    return;
  }

  // The record must be read before the folder goes, since it lies inside it. A missing or damaged
  // record gives fewer edits and shortcuts, and the folder is still deleted.
  DorvaneUninstallRecord record;
  record.Read(m_targetPath);
  // Its outcome is not looked at: edits that cannot be taken back do not stop the deletion.
  ApplyRegistryEdits(record.registryEdits, m_targetPath, m_anchorFile, record.installationId,
                     RegistryEditMode::Undo);
  for (const CXString& path : record.installedPaths) {
    if (IsRecordedShortcut(path)) {
      static_cast<void>(CXFileSystem::Delete(path));  // One the user removed is fine.
    }
  }
  // Succeeded follows even when the user answered no to a retry and part of the folder stays.
  DeleteTargetFolder();
  SetStatus(DorvaneTaskState::Succeeded, 1.0f, "Done.");
}

void DorvaneTask_Uninstall::DeleteTargetFolder() {
  if (CXFileSystem::DeleteRecursive(m_targetPath) == CXResult::OK) {
    return;
  }
  ::Sleep(kRetryDelayMilliseconds);  // A program that held a file may have let go.
  // Each pass is one more attempt after the silent retry. A no, or a Cancel during the question,
  // makes AskToRetry false and ends the loop.
  for (;;) {
    const CXResult result = CXFileSystem::DeleteRecursive(m_targetPath);
    if (result == CXResult::OK) {
      return;
    }
    LogFormatted1Str("DorvaneTask_Uninstall::DeleteTargetFolder> cannot delete all of %s",
                     m_targetPath);
    if (!AskToRetry(result)) {
      return;
    }
  }
}

// The locker holds m_lock for the whole method. The loop gives it up only around the sleep, so
// AnswerQuestion and GetStatus can get in, and takes it back before looking at the state again.
bool DorvaneTask_Uninstall::AskToRetry(CXResult result) {
  CXRecursiveMutexLocker locker(&m_lock);
  m_status.state = DorvaneTaskState::Question;
  m_status.detailsText = "Failed to delete some files.";
  // Shows the numeric CXResult of the deletion that just failed.
  m_status.thirdText = FormatInt("Result %d.", static_cast<int32_t>(result));
  while (m_status.state == DorvaneTaskState::Question && !IsStopRequested()) {
    m_lock.Unlock();
    ::Sleep(kQuestionPollMilliseconds);
    m_lock.Lock();
  }
  // Anything but AnsweredYes ends here: Failed after a "no", or still Question when a stop request
  // ended the wait. That state stays until Proc sets Succeeded.
  if (m_status.state != DorvaneTaskState::AnsweredYes) {
    return false;
  }
  m_status.state = DorvaneTaskState::Working;
  m_status.detailsText.Clear();
  m_status.thirdText.Clear();
  return true;
}
