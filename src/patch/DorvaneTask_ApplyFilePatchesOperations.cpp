// DorvaneTask_ApplyFilePatchesOperations.cpp - the operations of a patch run: new and
// changed files are written where nothing was or into "patcher-temp", deletions are only
// recorded, and every step is recorded for finalisation or rollback.
#include "patch/DorvaneTask_ApplyFilePatches.h"

#include "patch/ApplyDiffFromStream.h"
#include "patch/DorvaneTaskTexts.h"
#include "io/CXFileSystem.h"
#include "io/CXLocalisation.h"
#include "io/CXPath.h"
#include "io/CXStreamCopy.h"
#include "io/CXStreamDigest.h"
#include "io/CXStreamFile.h"
#include "io/CXStreamProcessorWrapper.h"
#include "io/CXStreamSubfile.h"
#include "foundation/CXStringFormat.h"
#include "foundation/CXTime.h"

#include <atomic>
#include <string_view>

namespace {

constexpr char kTemporaryFolderName[] = "patcher-temp";
constexpr int kTemporaryNameAttempts = 16;
// Read, write, create when missing; an existing file is not emptied.
constexpr uint32_t kWriteTargetMode = CXStreamFileMode::Read | CXStreamFileMode::OpenOrCreate;

// Only one patch task runs at a time; the counter only makes names differ within one
// monotonic tick.
std::atomic<int32_t> g_temporaryNameCounter{0};

bool EqualsAsciiNoCase(std::string_view text, std::string_view lowerCase) {
  if (text.size() != lowerCase.size()) {
    return false;
  }
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] + 32) : text[i];
    if (c != lowerCase[i]) {
      return false;
    }
  }
  return true;
}

// A relative path, '/' separated, whose every component names an entry inside the folder
// it is joined to, and which does not reach into the run's own temporary folder.
bool IsConfinedPath(const CXString& path) {
  const std::string_view view = path.AsArgument().AsStringView();
  if (view.empty()) {
    return false;
  }
  for (const char c : view) {
    if (c == ':' || c == '\\' || static_cast<unsigned char>(c) < 0x20) {
      return false;
    }
  }
  size_t start = 0;
  for (;;) {
    size_t end = view.find('/', start);
    if (end == std::string_view::npos) {
      end = view.size();
    }
    const std::string_view component = view.substr(start, end - start);
    // Empty: absolute ("/a"), network ("//srv") or doubled separators. Windows drops a
    // trailing '.' or ' ', which turns "..", ". ." or "patcher-temp." into other names.
    if (component.empty() || component.back() == '.' || component.back() == ' ') {
      return false;
    }
    if (start == 0 && EqualsAsciiNoCase(component, kTemporaryFolderName)) {
      return false;
    }
    if (end == view.size()) {
      return true;
    }
    start = end + 1;
  }
}

const char* CommandWord(PatchOperation::Command command) {
  switch (command) {
    case PatchOperation::COMMAND_CREATE_FILE:
      return "COMMAND_CREATE_FILE";
    case PatchOperation::COMMAND_CREATE_FOLDER:
      return "COMMAND_CREATE_FOLDER";
    default:
      return "COMMAND_EDIT_FILE";  // Edit and move share their texts.
  }
}

const char* PermissionQuestionKey(PatchOperation::Command command) {
  switch (command) {
    case PatchOperation::COMMAND_CREATE_FILE:
      return "$dorvane_task_failed_unable_perm_new_file";
    case PatchOperation::COMMAND_CREATE_FOLDER:
      return "$dorvane_task_failed_unable_perm_folder";
    default:
      return "$dorvane_task_failed_unable_perm_file";
  }
}

bool HasPayload(PatchOperation::Command command) {
  return command == PatchOperation::COMMAND_CREATE_FILE ||
         command == PatchOperation::COMMAND_EDIT_FILE;
}

}  // namespace

bool DorvaneTask_ApplyFilePatches::PathsStayInTarget(const PatchOperation& operation,
                                                     CXString& badPath) {
  const bool needsSource = operation.command == PatchOperation::COMMAND_EDIT_FILE ||
                           operation.command == PatchOperation::COMMAND_MOVE_FILE;
  // A path the command does not use is still refused when it is unsafe: the target checks
  // read sources they are given.
  for (const CXString* path : {&operation.sourceFilepath, &operation.destinationFilepath}) {
    const bool needed = path == &operation.destinationFilepath || needsSource;
    if ((needed || !path->IsEmpty()) && !IsConfinedPath(*path)) {
      badPath = *path;
      return false;
    }
  }
  badPath.Clear();
  return true;
}

bool DorvaneTask_ApplyFilePatches::ComputeFileChecksum(const CXString& path, CXString& checksum) {
  checksum.Clear();
  CXStreamFile file;
  if (!file.Open(path, CXStreamFileMode::ReadExisting)) {
    return false;
  }
  checksum = ComputeStreamMD5Hex(&file, file.GetSize());
  return file.GetResult() == CXResult::OK && !checksum.IsEmpty();
}

CXString DorvaneTask_ApplyFilePatches::CreateTemporaryFilepathFor(const CXString& path) {
  CXString folder = m_targetPath;
  AppendPathComponent(folder, kTemporaryFolderName);
  const CXResult made = CXFileSystem::CreateFolder(folder);
  if (made != CXResult::OK && made != CXResult::AlreadyExists) {
    AppendDetailsLog(FormatIntStr(
        "DorvaneTask_ApplyFilePatches::CreateTemporaryFilepathFor> cannot create folder "
        "(result %d): %s",
        static_cast<int32_t>(made), folder));
    return CXString();
  }
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    const int64_t now = static_cast<int64_t>(CXTime::GetMonotonicTime(1000000000));
    const int32_t number = ++g_temporaryNameCounter;
    CXString candidate = folder;
    AppendPathComponent(candidate, FormatString("temp-%lld-%d.tmp", now, number));
    if (!CXFileSystem::Exists(candidate)) {
      AppendDetailsLog(
          FormatStrStr("DorvaneTask_ApplyFilePatches::CreateTemporaryFilepathFor> '%s' -> '%s'",
                       path, candidate));
      return candidate;
    }
  }
  AppendDetailsLog("DorvaneTask_ApplyFilePatches::CreateTemporaryFilepathFor> failed");
  return CXString();
}

void DorvaneTask_ApplyFilePatches::CreateParentFolders(const CXString& path) {
  const CXString parent = GetParentPath(path);
  if (parent.IsEmpty() || CXFileSystem::Exists(parent)) {
    return;
  }
  CreateParentFolders(parent);
  if (CXFileSystem::CreateFolder(parent) == CXResult::OK) {
    m_createdFolders.push_back(parent);
  }
}

bool DorvaneTask_ApplyFilePatches::FailOperation(const char* key, const CXString& path) {
  SetFailureTexts(Localise1Path(key, path), CXString());
  AppendFailureRecord();
  return false;
}

bool DorvaneTask_ApplyFilePatches::ApplyPermissions(const PatchOperation& operation,
                                                    const CXString& path,
                                                    bool makeFolder) {
  for (;;) {
    if (makeFolder) {
      CreateParentFolders(path);
      // An existing folder is fine; one made here goes again on rollback.
      if (CXFileSystem::CreateFolder(path) == CXResult::OK) {
        m_createdFolders.push_back(path);
      }
    }
    AppendDetailsLog(makeFolder ? "CXFileSystem::SetFilePermissions (folder)"
                                : "CXFileSystem::SetFilePermissions");
    const CXResult result =
        CXFileSystem::SetFilePermissions(path, operation.destinationPermissions);
    if (result == CXResult::OK) {
      return true;
    }
    AppendDetailsLog("CXFileSystem::GetFilePermissions");
    CXString present;
    if (CXFileSystem::GetFilePermissions(path, present) != CXResult::OK) {
      present = CXString("<unknown>");
    }
    const CXString question = Localise1Path(PermissionQuestionKey(operation.command), path);
    const CXString detail = FormatString(
        "DorvaneTask_ApplyFilePatches::Proc> %s - permissions change failed for '%s' (%s, from "
        "%s, result %d)",
        CommandWord(operation.command), path, operation.destinationPermissions, present,
        static_cast<int32_t>(result));
    AppendDetailsLog(FormatStrStr("%s - %s", question, detail));
    if (!AskUser(operation, question, detail)) {
      // AskUser sets the texts only when it asks; an ignored or cancelled operation did not.
      SetFailureTexts(question, detail);
      AppendFailureRecord();
      return false;
    }
  }
}

bool DorvaneTask_ApplyFilePatches::PerformOperation(const PatchOperation& operation,
                                                    const CXString& sourcePath,
                                                    const CXString& destinationPath) {
  switch (operation.command) {
    case PatchOperation::COMMAND_CREATE_FILE:
      return CreateFileOperation(operation, destinationPath);
    case PatchOperation::COMMAND_DELETE_FILE:
    case PatchOperation::COMMAND_DELETE_FOLDER:
      // Nothing is deleted before finalisation, and a rollback leaves the path alone.
      m_cleanupOperations.push_back({destinationPath, CXString(), true});
      return true;
    case PatchOperation::COMMAND_EDIT_FILE:
    case PatchOperation::COMMAND_MOVE_FILE:
      return EditOrMoveOperation(operation, sourcePath, destinationPath);
    case PatchOperation::COMMAND_CREATE_FOLDER:
      return ApplyPermissions(operation, destinationPath, /*makeFolder=*/true);
    default:
      return false;  // The loop refuses unknown commands before they get here.
  }
}

bool DorvaneTask_ApplyFilePatches::CreateFileOperation(const PatchOperation& operation,
                                                       const CXString& destination) {
  CXString target = destination;
  if (CXFileSystem::Exists(destination)) {
    AppendDetailsLog(
        FormatString("PatchOperation::COMMAND_CREATE_FILE> already exists: %s", destination));
    if ((operation.flags & PatchOperation::kFlagReplaceExisting) == 0) {
      // A destination that already holds the result (a patch run again after an
      // interruption) is kept; its record is read past so the next one is found.
      CXString present;
      if (!operation.destinationChecksum.IsEmpty() && ComputeFileChecksum(destination, present) &&
          present.Equals(operation.destinationChecksum)) {
        AppendDetailsLog(FormatString(
            "DorvaneTask_ApplyFilePatches::Proc> COMMAND_CREATE_FILE - matching file already "
            "exists: %s",
            destination));
        if (!SkipPayloadRecord("DorvaneTask_ApplyFilePatches::Proc")) {
          return FailOperation("$dorvane_task_failed_unable_skip_file", destination);
        }
        return ApplyPermissions(operation, destination, /*makeFolder=*/false);
      }
      AppendDetailsLog(FormatString(
          "DorvaneTask_ApplyFilePatches::Proc> COMMAND_CREATE_FILE - file already exists: %s",
          destination));
      return FailOperation("$dorvane_task_failed_unexpected_file", destination);
    }
    target = CreateTemporaryFilepathFor(destination);
    if (target.IsEmpty()) {
      AppendDetailsLog("DorvaneTask_ApplyFilePatches::Proc> COMMAND_CREATE_FILE - !targetFilepath");
      return FailOperation("$dorvane_task_failed_to_create_temp_for", destination);
    }
    m_cleanupOperations.push_back({target, destination, false});
  } else {
    m_cleanupOperations.push_back({destination, destination, false});
  }

  CreateParentFolders(target);
  CXStreamFile file;
  if (!file.Open(target, kWriteTargetMode)) {
    AppendDetailsLog(FormatString(
        "DorvaneTask_ApplyFilePatches::Proc> COMMAND_CREATE_FILE - file creation failed: %s",
        target));
    return FailOperation("$dorvane_task_failed_unable_create_new_file", target);
  }
  CXString errorText;
  if (!CopyPayload(&file, errorText)) {
    const CXString details = Localise1Path("$dorvane_task_failed_unable_write_new_file", target);
    AppendDetailsLog(FormatStrStr(
        "DorvaneTask_ApplyFilePatches::Proc> COMMAND_CREATE_FILE - file write failed '%s' (%s)",
        target, details));
    SetFailureTexts(details, errorText);
    AppendFailureRecord();
    return false;
  }
  file.Close();
  // The last buffered bytes reach the file only now.
  if (file.GetResult() != CXResult::OK) {
    return FailOperation("$dorvane_task_failed_unable_write_new_file", target);
  }
  return ApplyPermissions(operation, target, /*makeFolder=*/false);
}

bool DorvaneTask_ApplyFilePatches::EditOrMoveOperation(const PatchOperation& operation,
                                                       const CXString& source,
                                                       const CXString& destination) {
  const bool move = operation.command == PatchOperation::COMMAND_MOVE_FILE;
  CXString target = destination;
  if (destination.Equals(source)) {
    target = CreateTemporaryFilepathFor(destination);
    if (target.IsEmpty()) {
      AppendDetailsLog("DorvaneTask_ApplyFilePatches::Proc> COMMAND_EDIT_FILE - !targetFilepath");
      return FailOperation("$dorvane_task_failed_to_create_temp_for", destination);
    }
    m_cleanupOperations.push_back({target, destination, false});
  } else if (CXFileSystem::Exists(destination)) {
    if ((operation.flags & PatchOperation::kFlagReplaceExisting) == 0) {
      CXString present;
      if (!operation.destinationChecksum.IsEmpty() && ComputeFileChecksum(destination, present) &&
          present.Equals(operation.destinationChecksum)) {
        if (move) {
          AppendDetailsLog(FormatString(
              "DorvaneTask_ApplyFilePatches::Proc> COMMAND_MOVE_FILE - matching file already "
              "exists: %s",
              destination));
          return ApplyPermissions(operation, destination, /*makeFolder=*/false);
        }
        AppendDetailsLog(FormatString(
            "DorvaneTask_ApplyFilePatches::Proc> COMMAND_EDIT_FILE - matching file already "
            "exists: %s",
            destination));
        if (!SkipBinaryDiff()) {
          return FailOperation("$dorvane_task_failed_unable_skip_file", destination);
        }
        return ApplyPermissions(operation, destination, /*makeFolder=*/false);
      }
      AppendDetailsLog(FormatString(
          "DorvaneTask_ApplyFilePatches::Proc> COMMAND_EDIT_FILE - file already exists: %s",
          destination));
      return FailOperation("$dorvane_task_failed_unexpected_file", destination);
    }
    target = CreateTemporaryFilepathFor(destination);
    if (target.IsEmpty()) {
      return FailOperation("$dorvane_task_failed_unable_create_file", destination);
    }
    m_cleanupOperations.push_back({target, destination, false});
  } else {
    // Recorded as a new file, so that a rollback removes it again.
    m_cleanupOperations.push_back({destination, destination, false});
  }

  CXStreamFile sourceFile;
  if (!sourceFile.Open(source, CXStreamFileMode::ReadExisting)) {
    AppendDetailsLog(FormatString(
        "DorvaneTask_ApplyFilePatches::Proc> COMMAND_EDIT_FILE - unable to open sourceFilepath: "
        "%s",
        source));
    return FailOperation("$dorvane_task_failed_read_file", source);
  }
  CreateParentFolders(target);
  CXStreamFile targetFile;
  if (!targetFile.Open(target, kWriteTargetMode)) {
    AppendDetailsLog(FormatString(
        "DorvaneTask_ApplyFilePatches::Proc> COMMAND_EDIT_FILE - unable to create targetFilepath: "
        "%s",
        target));
    return FailOperation("$dorvane_task_failed_create_file", target);
  }
  if (move) {
    if (CopyStreamToEnd(&targetFile, &sourceFile, {}) != CXResult::OK) {
      AppendDetailsLog("DorvaneTask_ApplyFilePatches::Proc> COMMAND_MOVE_FILE - copy failed");
      return FailOperation("$dorvane_task_failed_copy_existing_file", source);
    }
  } else if (!PerformBinaryDiff(&sourceFile, &targetFile)) {
    AppendDetailsLog(
        "DorvaneTask_ApplyFilePatches::Proc> COMMAND_EDIT_FILE - binary diff application failed");
    return FailOperation("$dorvane_task_failed_apply_patches_file", source);
  }
  sourceFile.Close();
  targetFile.Close();
  if (targetFile.GetResult() != CXResult::OK) {
    return FailOperation("$dorvane_task_failed_create_file", target);
  }
  return ApplyPermissions(operation, target, /*makeFolder=*/false);
}

bool DorvaneTask_ApplyFilePatches::PerformBinaryDiff(CXStream* source, CXStream* target) {
  CXStream* data = m_reader.get();
  if (data == nullptr) {
    AppendDetailsLog("DorvaneTask_ApplyFilePatches::PerformBinaryDiff> no installation data");
    return false;
  }
  int64_t size = 0;
  StreamReadInt64BE(data, size);
  if (data->GetResult() != CXResult::OK) {
    AppendDetailsLog(
        FormatInt("DorvaneTask_ApplyFilePatches::PerformBinaryDiff> failed to read "
                  "dataStreamSize. result %d",
                  static_cast<int32_t>(data->GetResult())));
    return false;
  }
  m_recordStage = PayloadRecordStage::Begun;
  CXString errorText;
  CXResult applied = CXResult::OK;
  {
    // Closing the range leaves the reader at the end of the diff, also after a failure.
    CXStreamSubfile diff;
    diff.Open(data, static_cast<uint64_t>(size));
    applied = ApplyDiffFromStream(source, target, &diff, errorText);
  }
  if (applied != CXResult::OK) {
    AppendDetailsLog(errorText);
    AppendDetailsLog(FormatInt(
        "DorvaneTask_ApplyFilePatches::PerformBinaryDiff> failed to apply diff. result %d",
        static_cast<int32_t>(applied)));
    return false;
  }
  CXString checksum;
  StreamReadSizedString(data, checksum);
  if (data->GetResult() != CXResult::OK) {
    AppendDetailsLog(FormatInt(
        "DorvaneTask_ApplyFilePatches::PerformBinaryDiff> failed to read checksum. result %d",
        static_cast<int32_t>(data->GetResult())));
    return false;
  }
  m_recordStage = PayloadRecordStage::Complete;
  target->Seek(0, CXStreamSeekOrigin::Absolute);
  const CXString computed = ComputeStreamMD5Hex(target, target->GetSize());
  if (!computed.Equals(checksum)) {
    AppendDetailsLog(FormatStrStr(
        "DorvaneTask_ApplyFilePatches::PerformBinaryDiff> result file checksum mismatch [%s, %s]",
        checksum, computed));
    return false;
  }
  return true;
}

bool DorvaneTask_ApplyFilePatches::SkipBinaryDiff() {
  return SkipPayloadRecord("DorvaneTask_ApplyFilePatches::SkipBinaryDiff");
}

bool DorvaneTask_ApplyFilePatches::SkipPayloadRecord(const char* logName) {
  CXStream* data = m_reader.get();
  if (data == nullptr) {
    AppendDetailsLog(FormatString("%s> no installation data", logName));
    return false;
  }
  int64_t size = 0;
  StreamReadInt64BE(data, size);
  if (data->GetResult() != CXResult::OK) {
    AppendDetailsLog(FormatString("%s> failed to read dataStreamSize. result %d", logName,
                                  static_cast<int32_t>(data->GetResult())));
    return false;
  }
  m_recordStage = PayloadRecordStage::Begun;
  if (data->Skip(static_cast<uint64_t>(size)) < static_cast<uint64_t>(size)) {
    AppendDetailsLog(FormatString("%s> failed to skip. result %d", logName,
                                  static_cast<int32_t>(data->GetResult())));
    return false;
  }
  CXString checksum;
  StreamReadSizedString(data, checksum);
  if (data->GetResult() != CXResult::OK) {
    AppendDetailsLog(FormatString("%s> failed to read checksum. result %d", logName,
                                  static_cast<int32_t>(data->GetResult())));
    return false;
  }
  m_recordStage = PayloadRecordStage::Complete;
  return true;
}

void DorvaneTask_ApplyFilePatches::TidyIgnoredFailure(const PatchOperation& operation,
                                                      size_t cleanupCount,
                                                      size_t folderCount) {
  CXStream* data = m_reader.get();
  if (HasPayload(operation.command) && data != nullptr && data->GetResult() == CXResult::OK) {
    if (m_recordStage == PayloadRecordStage::Untouched) {
      static_cast<void>(SkipPayloadRecord("DorvaneTask_ApplyFilePatches::Proc"));  // Logged.
    } else if (m_recordStage == PayloadRecordStage::Begun) {
      CXString checksum;
      StreamReadSizedString(data, checksum);
      if (data->GetResult() != CXResult::OK) {
        AppendDetailsLog(
            FormatInt("DorvaneTask_ApplyFilePatches::Proc> failed to read checksum. result %d",
                      static_cast<int32_t>(data->GetResult())));
      }
    }
    m_recordStage = PayloadRecordStage::Complete;
  }
  // What the operation wrote goes now, so that finalisation never moves a broken file into
  // place and the run leaves nothing of it behind.
  while (m_cleanupOperations.size() > cleanupCount) {
    const CleanupOperation entry = m_cleanupOperations.back();
    m_cleanupOperations.pop_back();
    if (entry.keepOnCancel || entry.sourceFilepath.IsEmpty() ||
        !CXFileSystem::Exists(entry.sourceFilepath)) {
      continue;
    }
    AppendDetailsLog(
        FormatString("DorvaneTask_ApplyFilePatches::Proc> deleting: %s", entry.sourceFilepath));
    const CXResult deleted = DeleteWithAutoRetry(entry.sourceFilepath);
    if (deleted != CXResult::OK) {
      AppendDetailsLog(FormatInt("DorvaneTask_ApplyFilePatches::Proc> delete failed (%d)",
                                 static_cast<int32_t>(deleted)));
    }
  }
  while (m_createdFolders.size() > folderCount) {
    // Only an empty folder goes; one that still holds something stays.
    static_cast<void>(DeleteWithAutoRetry(m_createdFolders.back()));
    m_createdFolders.pop_back();
  }
}
