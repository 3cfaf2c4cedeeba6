// DorvaneTask_ApplyFilePatchesFinalise.cpp - putting the prepared files in place with
// backups, taking those moves back, and removing what a run leaves behind.
#include "patch/DorvaneTask_ApplyFilePatches.h"

#include "io/CXFileSystem.h"
#include "io/CXLocalisation.h"
#include "io/CXPath.h"
#include "foundation/CXStringFormat.h"

#include <windows.h>

namespace {

// Only a Busy result is tried again: up to ten tries, with a one-second sleep after each busy one,
// so one deletion can hold the run for about ten seconds.
constexpr int kDeleteAttempts = 10;
constexpr DWORD kDeleteRetryMilliseconds = 1000;

}  // namespace

// Any result other than Busy, OK or a failure, is returned at once. After the tenth busy try it
// still sleeps once more before returning Busy.
CXResult DorvaneTask_ApplyFilePatches::DeleteWithAutoRetry(CXStringArgument path) {
  for (int attempt = 0; attempt < kDeleteAttempts; ++attempt) {
    const CXResult result = CXFileSystem::Delete(path);
    if (result != CXResult::Busy) {
      return result;
    }
    // The logged retry number counts from zero.
    AppendDetailsLog(FormatString("DeleteWithAutoRetry> node busy while deleting '%s' (retry: %d)",
                                  path, attempt));
    ::Sleep(kDeleteRetryMilliseconds);
  }
  return CXResult::Busy;
}

// Entries are finalised in list order. The first rename that fails or that the user declines to
// retry rolls back every move made so far, newest first, and the method returns false.
bool DorvaneTask_ApplyFilePatches::FinalisePatchOperations() {
  std::vector<UndoRename> undo;
  std::vector<CXString> backups;
  for (const CleanupOperation& entry : m_cleanupOperations) {
    if (!FinaliseRename(entry.destinationFilepath, entry.sourceFilepath, undo, backups)) {
      AppendDetailsLog(
          "DorvaneTask_ApplyFilePatches::FinalisePatchOperations> FinaliseRename failed; undoing "
          "cleanup");
      UndoCleanupOperations(undo);
      return false;
    }
  }
  // Backups go only once every rename has succeeded, because until then the undo records need them
  // to put the old files back.
  for (const CXString& backup : backups) {
    AppendDetailsLog(FormatString(
        "DorvaneTask_ApplyFilePatches::FinalisePatchOperations> deleting: %s", backup));
    // A backup that stays (a folder that still holds files) costs room, not correctness.
    static_cast<void>(DeleteWithAutoRetry(backup));
  }
  return true;
}

// Four cases, chosen by the paths. Equal paths mean a file already written at its final place. An
// empty dst means a deletion, and an empty src means nothing to move. Anything else is a prepared
// file replacing dst. Each successful move adds an undo record, and a refused retry returns false
// for the caller to undo.
bool DorvaneTask_ApplyFilePatches::FinaliseRename(const CXString& destinationFilepath,
                                                  const CXString& sourceFilepath,
                                                  std::vector<UndoRename>& undo,
                                                  std::vector<CXString>& backups) {
  const CXString& dst = destinationFilepath;
  const CXString& src = sourceFilepath;
  if (dst.Equals(src)) {
    AppendDetailsLog(
        FormatString("DorvaneTask_ApplyFilePatches::FinaliseRename> no rename necessary: %s", dst));
    return true;
  }

  if (dst.IsEmpty()) {  // A deletion of src: it moves to a backup.
    // A path that is already gone needs no backup and leaves no undo record.
    if (!CXFileSystem::Exists(src)) {
      AppendDetailsLog(FormatString(
          "DorvaneTask_ApplyFilePatches::FinaliseRename> file was already deleted: %s", src));
      return true;
    }
    // An empty path means no temporary name could be had. The user may retry until one comes, or
    // give up, which returns false with nothing moved.
    CXString backup = CreateTemporaryFilepathFor(src);
    while (backup.IsEmpty()) {
      const CXString detail = FormatString("DorvaneTask_ApplyFilePatches::FinaliseRename> %s", src);
      AppendDetailsLog("DorvaneTask_ApplyFilePatches::FinaliseRename> !backupLocation");
      AppendDetailsLog(detail);
      if (!AskUser(PatchOperation(), LookupLocalisedString("$dorvane_task_retry_create_temporary"),
                   detail)) {
        return false;
      }
      backup = CreateTemporaryFilepathFor(src);
    }
    for (;;) {
      const CXResult moved = CXFileSystem::Move(backup, src);
      if (moved == CXResult::OK) {
        // The backup is listed for deletion at the end. The undo record names it as where the file
        // now is, and src as where undoing returns it.
        backups.push_back(backup);
        undo.push_back({backup, src});
        return true;
      }
      const CXString question = Localise2Path("$dorvane_task_failed_move_file", src, backup);
      const CXString detail = FormatString(
          "DorvaneTask_ApplyFilePatches::FinaliseRename> rename(backupLocation='%s', "
          "sourceFilepath='%s') failed with result %d.",
          backup, src, static_cast<int32_t>(moved));
      AppendDetailsLog(FormatStrStr("%s - %s", question, detail));
      if (!AskUser(PatchOperation(), question, detail)) {
        return false;
      }
    }
  }

  if (src.IsEmpty()) {  // Written straight to its destination.
    AppendDetailsLog(FormatString(
        "DorvaneTask_ApplyFilePatches::FinaliseRename> creation? no rename necessary: %s", dst));
    return true;
  }

  // A replacement: what is at dst moves to a backup, then the prepared file to dst.
  if (CXFileSystem::Exists(dst)) {
    CXString backup = CreateTemporaryFilepathFor(dst);
    while (backup.IsEmpty()) {
      const CXString question = LookupLocalisedString("$dorvane_task_failed_generate_temp_file");
      const CXString detail = FormatString(
          "DorvaneTask_ApplyFilePatches::FinaliseRename> failed to create temporary filepath "
          "for '%s'",
          dst);
      AppendDetailsLog(FormatStrStr("%s - %s", question, detail));
      if (!AskUser(PatchOperation(), question, detail)) {
        return false;
      }
      backup = CreateTemporaryFilepathFor(dst);
    }
    for (;;) {
      const CXResult moved = CXFileSystem::Move(backup, dst);
      if (moved == CXResult::OK) {
        backups.push_back(backup);
        undo.push_back({backup, dst});
        break;
      }
      const CXString question = Localise2Path("$dorvane_task_failed_move_file", dst, backup);
      const CXString detail = FormatString(
          "DorvaneTask_ApplyFilePatches::FinaliseRename> rename(backupLocation='%s', "
          "destinationFilepath='%s') failed with result %d.",
          backup, dst, static_cast<int32_t>(moved));
      AppendDetailsLog(FormatStrStr("%s - %s", question, detail));
      if (!AskUser(PatchOperation(), question, detail)) {
        return false;
      }
    }
  }
  // Reached with the old destination already moved aside, or with none to move. A refusal here
  // returns false with the backup's undo record already listed, so the caller's undo puts the old
  // file back.
  for (;;) {
    const CXResult moved = CXFileSystem::Move(dst, src);
    if (moved == CXResult::OK) {
      break;
    }
    const CXString question = Localise2Path("$dorvane_task_failed_move_file", src, dst);
    const CXString detail = FormatString(
        "DorvaneTask_ApplyFilePatches::FinaliseRename> rename(destinationFilepath='%s', "
        "sourceFilepath='%s') failed with result %d.",
        dst, src, static_cast<int32_t>(moved));
    AppendDetailsLog(FormatStrStr("%s - %s", question, detail));
    if (!AskUser(PatchOperation(), question, detail)) {
      return false;
    }
  }
  undo.push_back({dst, src});  // Undoing puts the new file back at its temporary path.
  return true;
}

// Records are replayed newest first. For a replacement, the record that moved the new file into
// dst comes after the one that moved the old file to its backup. So the new file returns to its
// temporary path first, and only then does the backup return to dst. In list order, the new file
// at dst would be deleted and the restored old file sent to the temporary path.
void DorvaneTask_ApplyFilePatches::UndoCleanupOperations(std::vector<UndoRename>& undo) {
  for (auto record = undo.rbegin(); record != undo.rend(); ++record) {
    const CXString& src = record->src;
    const CXString& dst = record->dst;
    // A record whose file has vanished has nothing to put back. The log notes this only when the
    // record has a place to return to.
    if (!src.IsEmpty() && !CXFileSystem::Exists(src)) {
      if (!dst.IsEmpty()) {
        AppendDetailsLog(FormatString(
            "DorvaneTask_ApplyFilePatches::UndoCleanupOperations> backup file doesn't exist: %s",
            src));
      }
      continue;
    }
    // The return place is cleared first so that the move back does not meet whatever is there now.
    if (!dst.IsEmpty() && CXFileSystem::Exists(dst)) {
      AppendDetailsLog(
          FormatString("DorvaneTask_ApplyFilePatches::UndoCleanupOperations> deleting: %s", dst));
      static_cast<void>(DeleteWithAutoRetry(dst));  // The move below reports what matters.
    }
    // A record with no return place only has its file removed.
    if (dst.IsEmpty()) {
      static_cast<void>(DeleteWithAutoRetry(src));
      continue;
    }
    AppendDetailsLog(FormatStrStr(
        "DorvaneTask_ApplyFilePatches::UndoCleanupOperations> rename(dst='%s', src='%s')", dst,
        src));
    if (CXFileSystem::Move(dst, src) != CXResult::OK) {
      AppendDetailsLog(FormatStrStr(
          "DorvaneTask_ApplyFilePatches::UndoCleanupOperations> rename(dst='%s', src='%s') "
          "failed",
          dst, src));
    }
  }
  // Emptied so that a second call cannot replay the same moves.
  undo.clear();
}

// Newest entry first. Entries kept on cancel name files the patch only marked for deletion, which
// must stay. The others name files the run wrote, at a temporary path or a new destination, and
// those are removed. The emptied list leaves finalisation nothing to move.
void DorvaneTask_ApplyFilePatches::CancelCleanupOperations(std::vector<CleanupOperation>& cleanup) {
  for (auto entry = cleanup.rbegin(); entry != cleanup.rend(); ++entry) {
    if (entry->keepOnCancel || entry->sourceFilepath.IsEmpty()) {
      continue;
    }
    AppendDetailsLog(
        FormatString("DorvaneTask_ApplyFilePatches::CancelCleanupOperations> deleting: %s",
                     entry->sourceFilepath));
    const CXResult deleted = DeleteWithAutoRetry(entry->sourceFilepath);
    if (deleted != CXResult::OK) {
      AppendDetailsLog(
          FormatInt("DorvaneTask_ApplyFilePatches::CancelCleanupOperations> deleted failed (%d)",
                    static_cast<int32_t>(deleted)));
    }
  }
  cleanup.clear();
}

// Newest first: where one path was recorded more than once, the earliest recorded permissions,
// from before the run, are set last and stay. Failures are only logged, and the list is emptied.
void DorvaneTask_ApplyFilePatches::RestoreReplacedPermissions() {
  for (auto entry = m_replacedPermissions.rbegin(); entry != m_replacedPermissions.rend();
       ++entry) {
    AppendDetailsLog(
        FormatString("DorvaneTask_ApplyFilePatches::RestoreReplacedPermissions> %s", entry->path));
    const CXResult restored = CXFileSystem::SetFilePermissions(entry->path, entry->permissions);
    if (restored != CXResult::OK) {
      AppendDetailsLog(
          FormatInt("DorvaneTask_ApplyFilePatches::RestoreReplacedPermissions> failed (result %d)",
                    static_cast<int32_t>(restored)));
    }
  }
  m_replacedPermissions.clear();
}

void DorvaneTask_ApplyFilePatches::DeleteTemporaryPatchFilesDirectory() {
  // A subfolder that still holds something (a folder moved there by a deletion) stays, and
  // so does "patcher-temp" then.
  for (int32_t index = 0; index < m_temporarySubfolderCount; ++index) {
    // Every index below the count was given out, since the subfolder index grows one at a time
    // with the name count. A subfolder that was never made only fails to delete, and that result
    // is ignored.
    static_cast<void>(DeleteWithAutoRetry(TemporarySubfolderPath(index)));
  }
  CXString path = m_targetPath;
  AppendPathComponent(path, "patcher-temp");
  AppendDetailsLog(
      FormatString("DorvaneTask_ApplyFilePatches::DeleteTemporaryPatchFilesDirectory> %s", path));
  // A failure here, such as a subfolder still in place, is only logged.
  const CXResult deleted = DeleteWithAutoRetry(path);
  if (deleted != CXResult::OK) {
    AppendDetailsLog(FormatInt(
        "DorvaneTask_ApplyFilePatches::DeleteTemporaryPatchFilesDirectory> failed to delete "
        "(result %d)",
        static_cast<int32_t>(deleted)));
  }
}

// Removes every folder in m_createdFolders, the last made first, logging each one and any failed
// deletion, then empties the list.
void DorvaneTask_ApplyFilePatches::DeleteDirectoriesCreatedDuringPatchAttempt() {
  RemoveCreatedFolders(0, /*log=*/true);
}
