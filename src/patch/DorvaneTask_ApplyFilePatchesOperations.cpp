// DorvaneTask_ApplyFilePatchesOperations.cpp - the operations of a patch run: new and
// changed files are written where nothing was or into "patcher-temp", deletions are only
// recorded, and every step is recorded for finalisation or rollback.
#include "patch/DorvaneTask_ApplyFilePatches.h"

#include "patch/ApplyDiffFromStream.h"
#include "patch/DorvaneTaskTexts.h"
#include "patch/FolderOperations.h"
#include "patch/PatchChecksums.h"
#include "patch/PathIdentity.h"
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
#include "foundation/CXUnicode.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr char kTemporaryFolderName[] = "patcher-temp";
constexpr int kTemporaryNameAttempts = 16;
// Read, write, create when missing; an existing file is not emptied.
constexpr uint32_t kWriteTargetMode = CXStreamFileMode::Read | CXStreamFileMode::OpenOrCreate;
// A payload record is skipped in pieces of this size, with a look at the cancel flag before
// each.
constexpr uint64_t kSkipPieceBytes = uint64_t{4} << 20;

// Only one patch task runs at a time; the counter only makes names differ within one
// monotonic tick.
std::atomic<int32_t> g_temporaryNameCounter{0};

// Opens the file an operation writes. A temporary one (any target but the destination
// itself) always starts empty: whatever another program left under its name must not trail
// the bytes written. Its size is asked rather than every one emptied on opening, which
// would cost each a further call to the file system.
bool OpenWriteTarget(CXStreamFile& file, const CXString& target, const CXString& destination) {
  if (!file.Open(target, kWriteTargetMode)) {
    return false;
  }
  if (target.Equals(destination)) {
    return true;
  }
  if (file.GetSize() != 0) {
    file.SetSize(0);
  }
  if (file.GetResult() != CXResult::OK) {
    file.Close();
    return false;
  }
  return true;
}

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

// Whether Windows takes the component for a device (CON, PRN, AUX, NUL, COM1 to COM9, LPT1
// to LPT9, the digits also as superscripts 1 to 3) whatever follows a '.': it drops blanks
// before that '.', and the letters' case does not matter.
bool IsDeviceNameComponent(std::string_view component) {
  std::string_view base = component.substr(0, component.find('.'));
  while (!base.empty() && base.back() == ' ') {
    base.remove_suffix(1);
  }
  // "\xc2\xb9", "\xc2\xb2", "\xc2\xb3": the superscript digits one to three in UTF-8.
  if (base.size() == 5 && base[3] == '\xc2' &&
      (base[4] == '\xb9' || base[4] == '\xb2' || base[4] == '\xb3')) {
    return EqualsAsciiNoCase(base.substr(0, 3), "com") ||
           EqualsAsciiNoCase(base.substr(0, 3), "lpt");
  }
  return IsReservedDeviceName(CXStringArgument(base.data(), static_cast<int64_t>(base.size())));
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
    if (component.empty() || component.back() == '.' || component.back() == ' ' ||
        IsDeviceNameComponent(component)) {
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

// The longest path the system takes, in UTF-16 units with its terminating zero, and the
// longest component (NTFS and FAT long names).
constexpr int64_t kMaxNativePathUnits = 32767;
constexpr int64_t kMaxComponentUnits = 255;

int64_t Utf16Units(std::string_view text) {
  int64_t units = 0;
  for (const char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) != 0x80) {
      units += byte >= 0xF0 ? 2 : 1;  // A four-byte character takes a surrogate pair.
    }
  }
  return units;
}

// Whether the existing first component of an operation's path (component, at path) names the
// temporary folder of target under another name. The folder's own name is refused by its text
// already; the other names a folder can have are short 8.3 ones, which the system makes with
// a '~', so no other component costs a call. What such a name names is asked now, for each
// operation, by identity: a product folder of that very name may have gone since the last
// operation, and the name then reaches the temporary folder.
bool NamesTemporaryFolder(const CXString& target,
                          const CXString& path,
                          std::string_view component) {
  if (component.find('~') == std::string_view::npos) {
    return false;
  }
  CXString temporary = target;
  AppendPathComponent(temporary, kTemporaryFolderName);
  FileIdentity temporaryIdentity;
  const CXResult temporaryRead = ReadFileIdentity(temporary, temporaryIdentity);
  if (temporaryRead == CXResult::NotFound) {
    return false;  // Nothing to reach.
  }
  FileIdentity named;
  const CXResult namedRead = ReadFileIdentity(path, named);
  if (namedRead == CXResult::NotFound) {
    return false;
  }
  if (temporaryRead == CXResult::OK && namedRead == CXResult::OK) {
    return named == temporaryIdentity;
  }
  // Without identities, by the long forms both names have now.
  return NormalisedLongPath(path).Equals(NormalisedLongPath(temporary));
}

// Whether the entry named by prefix (a path of target's, its last component component,
// which is the path's first when first) may be on a path's way: false for a reparse point
// and for another name of the temporary folder, true otherwise, with whether it is there in
// exists. With known, an entry found before in the same pass is not asked about again, and
// one asked about now is added.
bool MayPassEntry(const CXString& target,
                  const CXStringEdit& prefix,
                  std::string_view component,
                  bool first,
                  PathPrefixLookups* known,
                  bool& exists) {
  std::string key;
  if (known != nullptr) {
    key.assign(prefix.AsArgument().AsStringView());
    const auto seen = known->find(key);
    if (seen != known->end()) {
      exists = seen->second;
      return true;
    }
  }
  const CXString path = FromEdit(prefix);
  const DWORD found = CXFileSystem::GetAttributes(path);
  exists = found != INVALID_FILE_ATTRIBUTES;
  if (exists && ((found & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
                 (first && NamesTemporaryFolder(target, path, component)))) {
    return false;
  }
  if (known != nullptr) {
    known->emplace(std::move(key), exists);
  }
  return true;
}

// Whether the relative path (confined by its text already) stays inside target on disk: it
// fits the system's limits, no existing entry on its way is a reparse point (a junction or
// symbolic link would take the writes, deletions and permission changes elsewhere), and its
// first component does not name the temporary folder. known: see MayPassEntry.
bool ResolvesInsideTarget(const CXString& target,
                          const CXString& relative,
                          PathPrefixLookups* known) {
  CXString full = target;
  AppendPathComponent(full, relative);
  if (CXFileSystem::ToNativePath(full).GetUnitCount() + 1 > kMaxNativePathUnits) {
    return false;
  }
  const std::string_view view = relative.AsArgument().AsStringView();
  CXStringEdit prefix;
  prefix.AppendArgument(target.AsArgument());
  bool existing = true;  // Below the first missing entry nothing exists.
  size_t start = 0;
  while (start <= view.size()) {
    size_t end = view.find('/', start);
    if (end == std::string_view::npos) {
      end = view.size();
    }
    const std::string_view component = view.substr(start, end - start);
    if (Utf16Units(component) > kMaxComponentUnits) {
      return false;
    }
    if (existing) {
      prefix.AppendByte('/');
      prefix.AppendArgument(
          CXStringArgument(component.data(), static_cast<int64_t>(component.size())));
      if (!MayPassEntry(target, prefix, component, start == 0, known, existing)) {
        return false;
      }
    }
    start = end + 1;
  }
  return true;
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

// Whether paths holds path in any letter case, as the file system compares names.
bool HoldsPath(const std::vector<CXString>& paths, const CXString& path) {
  return std::any_of(paths.begin(), paths.end(), [&path](const CXString& held) {
    return EqualsNoCaseFolded(held.AsArgument(), path.AsArgument());
  });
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

bool DorvaneTask_ApplyFilePatches::PathsResolveInsideTarget(const PatchOperation& operation,
                                                            CXString& badPath,
                                                            PathPrefixLookups* known) {
  // An edit in place names one path twice; it is asked about once.
  const bool sameTwice = operation.destinationFilepath.Equals(operation.sourceFilepath);
  for (const CXString* path : {&operation.sourceFilepath, &operation.destinationFilepath}) {
    if (path == &operation.destinationFilepath && sameTwice) {
      break;
    }
    if (path->IsEmpty()) {
      continue;
    }
    if (!ResolvesInsideTarget(m_targetPath, *path, known)) {
      badPath = *path;
      return false;
    }
  }
  badPath.Clear();
  return true;
}

void DorvaneTask_ApplyFilePatches::RefuseUnconfinedPath(size_t index, const CXString& badPath) {
  AppendDetailsLog(FormatString(
      "DorvaneTask_ApplyFilePatches::Proc> operation %d: path outside the target: '%s'",
      static_cast<int32_t>(index), badPath));
  SetFailureTexts(LookupLocalisedString("$dorvane_task_patch_not_viable"),
                  Localise1Path("$dorvane_task_invalid_input_filepath", badPath));
}

bool DorvaneTask_ApplyFilePatches::ComputeFileChecksum(const CXString& path, CXString& checksum) {
  uint64_t size = 0;
  return ComputeFileMD5Hex(path, m_operationStopCheck, checksum, size);
}

bool DorvaneTask_ApplyFilePatches::OperationStopped() {
  if (IsStopRequested()) {
    m_operationStopped = true;
  }
  return m_operationStopped;
}

CXStreamProgressCallback DorvaneTask_ApplyFilePatches::StopWhenOperationStopped() {
  return [this](const CXStreamProgressCallbackData&) { return !OperationStopped(); };
}

CXString DorvaneTask_ApplyFilePatches::TemporarySubfolderPath(int32_t index) const {
  CXString folder = m_targetPath;
  AppendPathComponent(folder, kTemporaryFolderName);
  AppendPathComponent(folder, FormatInt("%d", index));
  return folder;
}

CXString DorvaneTask_ApplyFilePatches::CreateTemporaryFilepathFor(const CXString& path) {
  // The names go into subfolders of a few dozen each: a file system that compares names
  // without regard to case by reading the whole folder (as Wine does for every name it does
  // not find) would otherwise spend time on each new name that grows with the run.
  const int32_t index = m_temporaryNameCount / kTemporaryNamesPerSubfolder;
  m_temporarySubfolderCount = std::max(m_temporarySubfolderCount, index + 1);
  const CXString folder = TemporarySubfolderPath(index);
  CXResult made = CXFileSystem::CreateFolder(folder);
  if (made != CXResult::OK && made != CXResult::AlreadyExists) {
    // "patcher-temp" itself is missing: it is made (again) only then, and the subfolder in it.
    static_cast<void>(CXFileSystem::CreateFolder(GetParentPath(folder)));  // The next tells.
    made = CXFileSystem::CreateFolder(folder);
  }
  if (made != CXResult::OK && made != CXResult::AlreadyExists) {
    AppendDetailsLog(FormatIntStr(
        "DorvaneTask_ApplyFilePatches::CreateTemporaryFilepathFor> cannot create folder "
        "(result %d): %s",
        static_cast<int32_t>(made), folder));
    return CXString();
  }
  // A subfolder this run made holds only names this run gave, and those never repeat (the
  // counter only grows): a new one cannot be taken, so the file system is not asked. Asking
  // costs a read of the whole folder where names are compared regardless of case. Once it
  // is there already, it is still this run's only while the last name given in it is there
  // (asking about a name that is there costs no such read): another program may have
  // removed it and made it again, and then its names are asked about.
  if (made == CXResult::OK) {
    m_madeTemporarySubfolder = index;
    m_lastTemporaryPath.Clear();
  } else if (m_madeTemporarySubfolder == index &&
             (m_lastTemporaryPath.IsEmpty() || !CXFileSystem::Exists(m_lastTemporaryPath))) {
    m_madeTemporarySubfolder = -1;
  }
  const bool onlyOurNames = m_madeTemporarySubfolder == index;
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    const int64_t now = static_cast<int64_t>(CXTime::GetMonotonicTime(1000000000));
    const int32_t number = ++g_temporaryNameCounter;
    CXString candidate = folder;
    AppendPathComponent(candidate, FormatString("temp-%lld-%d.tmp", now, number));
    if (onlyOurNames || !CXFileSystem::Exists(candidate)) {
      ++m_temporaryNameCount;
      m_lastTemporaryPath = candidate;
      AppendDetailsLog(
          FormatStrStr("DorvaneTask_ApplyFilePatches::CreateTemporaryFilepathFor> '%s' -> '%s'",
                       path, candidate));
      if (m_temporaryPathHook) {
        m_temporaryPathHook(candidate);
      }
      return candidate;
    }
  }
  AppendDetailsLog("DorvaneTask_ApplyFilePatches::CreateTemporaryFilepathFor> failed");
  return CXString();
}

void DorvaneTask_ApplyFilePatches::CreateParentFolders(const CXString& path) {
  // Up to the nearest folder that exists, then the missing ones below it in one chain: a
  // deep path costs one call per level, each on a short path.
  std::vector<CXString> missing;  // Innermost first.
  CXString parent = GetParentPath(path);
  while (!parent.IsEmpty() && !CXFileSystem::Exists(parent)) {
    missing.push_back(GetLastPathComponent(parent));
    parent = GetParentPath(parent);
  }
  if (missing.empty()) {
    return;
  }
  if (parent.IsEmpty() || missing.size() == 1) {
    // Nothing to build beside (a relative path), or a single folder: made in place.
    for (auto name = missing.rbegin(); name != missing.rend(); ++name) {
      AppendPathComponent(parent, *name);
      if (CXFileSystem::CreateFolder(parent) == CXResult::OK) {
        m_createdFolders.push_back(parent);
      }
    }
    return;
  }
  std::reverse(missing.begin(), missing.end());
  std::vector<CXString> created;
  if (CreateFolderChain(parent, missing, created)) {
    m_createdFolders.insert(m_createdFolders.end(), created.begin(), created.end());
  }
}

void DorvaneTask_ApplyFilePatches::RemoveCreatedFolders(size_t first, bool log) {
  const FolderChainRemover remove = [this, log](const CXString& folder, const CXString& shown) {
    if (log) {
      AppendDetailsLog(FormatString(
          "DorvaneTask_ApplyFilePatches::DeleteDirectoriesCreatedDuringPatchAttempt> %s", shown));
    }
    const CXResult deleted = DeleteWithAutoRetry(folder);
    if (log && deleted != CXResult::OK) {
      AppendDetailsLog(FormatInt(
          "DorvaneTask_ApplyFilePatches::DeleteDirectoriesCreatedDuringPatchAttempt> failed to "
          "delete (result %d)",
          static_cast<int32_t>(deleted)));
    }
    return deleted;
  };
  // Runs of folders each made inside the one before go as a chain, the last run first.
  size_t end = m_createdFolders.size();
  while (end > first) {
    size_t start = end - 1;
    while (start > first && GetParentPath(m_createdFolders[start]) == m_createdFolders[start - 1]) {
      --start;
    }
    const std::vector<CXString> chain(m_createdFolders.begin() + static_cast<ptrdiff_t>(start),
                                      m_createdFolders.begin() + static_cast<ptrdiff_t>(end));
    if (chain.size() < 2 || !RemoveFolderChain(chain, remove)) {
      for (auto folder = chain.rbegin(); folder != chain.rend(); ++folder) {
        static_cast<void>(remove(*folder, *folder));
      }
    }
    end = start;
  }
  m_createdFolders.resize(first);
}

bool DorvaneTask_ApplyFilePatches::FailOperation(const char* key, const CXString& path) {
  if (m_operationStopped) {
    return false;  // Not a failure: the run ends as cancelled.
  }
  SetFailureTexts(Localise1Path(key, path), CXString());
  AppendFailureRecord();
  return false;
}

bool DorvaneTask_ApplyFilePatches::HasDestinationChecksum(const PatchOperation& operation,
                                                          const CXString& written,
                                                          const CXString& writtenChecksum,
                                                          const char* failureKey,
                                                          const CXString& failurePath) {
  if (operation.destinationChecksum.IsEmpty() ||
      writtenChecksum.Equals(operation.destinationChecksum)) {
    return true;
  }
  AppendDetailsLog(FormatStrStrStr(
      "DorvaneTask_ApplyFilePatches::Proc> result does not match destination-checksum: %s [%s, "
      "%s]",
      written, operation.destinationChecksum, writtenChecksum));
  SetFailureTexts(Localise1Path(failureKey, failurePath),
                  LocaliseWithArguments("$dorvane_task_result_checksum_mismatch",
                                        {operation.destinationChecksum, writtenChecksum}));
  AppendFailureRecord();
  return false;
}

bool DorvaneTask_ApplyFilePatches::ApplyPermissions(const PatchOperation& operation,
                                                    const CXString& path,
                                                    PermissionPath kind) {
  const bool folder = kind == PermissionPath::Folder;
  bool recorded = false;  // Whether m_replacedPermissions holds what path had before this step.
  for (;;) {
    if (folder) {
      CreateParentFolders(path);
      // An existing folder is fine; one made here goes again on rollback.
      if (CXFileSystem::CreateFolder(path) == CXResult::OK) {
        m_createdFolders.push_back(path);
      }
    }
    AppendDetailsLog(folder ? "CXFileSystem::SetFilePermissions (folder)"
                            : "CXFileSystem::SetFilePermissions");
    CXResult result = CXResult::OK;
    if (!operation.destinationPermissions.IsEmpty()) {
      // A failed change asks, and a rollback puts the permissions back only as far as the
      // system lets it: a source of another version or wrong data must end the run first, as
      // their checks would have, and a cancel must end it before the change.
      if (!MayMakeLastingChange()) {
        AppendFailureRecord();
        return false;
      }
      m_destinationChecksums.Forget(path);  // It may read differently, or not at all, now.
      const bool madeByRun =
          kind == PermissionPath::Written || (folder && HoldsPath(m_createdFolders, path));
      // Read at the first try only: a later one would read what a failed try left.
      if (!recorded && !madeByRun) {
        CXString present;
        result = CXFileSystem::GetFilePermissions(path, present);
        if (result == CXResult::OK) {
          m_replacedPermissions.push_back({path, present});
          recorded = true;
        } else {
          // Changed now, they could not be put back: the change is not made.
          AppendDetailsLog(FormatIntStr(
              "DorvaneTask_ApplyFilePatches::ApplyPermissions> cannot read the present "
              "permissions (result %d): %s",
              static_cast<int32_t>(result), path));
        }
      }
    }
    if (result == CXResult::OK) {
      result = CXFileSystem::SetFilePermissions(path, operation.destinationPermissions);
    }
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
      return ApplyPermissions(operation, destinationPath, PermissionPath::Folder);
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
      if (!operation.destinationChecksum.IsEmpty() &&
          m_destinationChecksums.Get(destination, present, m_operationStopCheck) &&
          present.Equals(operation.destinationChecksum)) {
        AppendDetailsLog(FormatString(
            "DorvaneTask_ApplyFilePatches::Proc> COMMAND_CREATE_FILE - matching file already "
            "exists: %s",
            destination));
        if (!SkipPayloadRecord("DorvaneTask_ApplyFilePatches::Proc")) {
          return FailOperation("$dorvane_task_failed_unable_skip_file", destination);
        }
        return ApplyPermissions(operation, destination, PermissionPath::Existing);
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

  if (target.Equals(destination)) {
    CreateParentFolders(target);  // A temporary path's folder was made with its name.
  }
  m_destinationChecksums.Forget(target);
  CXStreamFile file;
  file.Control(CXStreamControlCode::WriteBufferSize, kPatchFileBufferSize);
  if (!OpenWriteTarget(file, target, destination)) {
    AppendDetailsLog(FormatString(
        "DorvaneTask_ApplyFilePatches::Proc> COMMAND_CREATE_FILE - file creation failed: %s",
        target));
    return FailOperation("$dorvane_task_failed_unable_create_new_file", target);
  }
  CXString errorText;
  if (!CopyPayload(&file, errorText)) {
    if (m_operationStopped) {
      return false;
    }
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
  if (!HasDestinationChecksum(operation, target, m_resultChecksum,
                              "$dorvane_task_failed_unable_write_new_file", target)) {
    return false;
  }
  return ApplyPermissions(operation, target, PermissionPath::Written);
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
      if (!operation.destinationChecksum.IsEmpty() &&
          m_destinationChecksums.Get(destination, present, m_operationStopCheck) &&
          present.Equals(operation.destinationChecksum)) {
        if (move) {
          AppendDetailsLog(FormatString(
              "DorvaneTask_ApplyFilePatches::Proc> COMMAND_MOVE_FILE - matching file already "
              "exists: %s",
              destination));
          return ApplyPermissions(operation, destination, PermissionPath::Existing);
        }
        AppendDetailsLog(FormatString(
            "DorvaneTask_ApplyFilePatches::Proc> COMMAND_EDIT_FILE - matching file already "
            "exists: %s",
            destination));
        if (!SkipBinaryDiff()) {
          return FailOperation("$dorvane_task_failed_unable_skip_file", destination);
        }
        return ApplyPermissions(operation, destination, PermissionPath::Existing);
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
  sourceFile.Control(CXStreamControlCode::ReadBufferSize, kPatchFileBufferSize);
  if (!sourceFile.Open(source, CXStreamFileMode::ReadExisting)) {
    AppendDetailsLog(FormatString(
        "DorvaneTask_ApplyFilePatches::Proc> COMMAND_EDIT_FILE - unable to open sourceFilepath: "
        "%s",
        source));
    return FailOperation("$dorvane_task_failed_read_file", source);
  }
  if (target.Equals(destination)) {
    CreateParentFolders(target);  // A temporary path's folder was made with its name.
  }
  m_destinationChecksums.Forget(target);
  CXStreamFile targetFile;
  targetFile.Control(CXStreamControlCode::WriteBufferSize, kPatchFileBufferSize);
  if (!OpenWriteTarget(targetFile, target, destination)) {
    AppendDetailsLog(FormatString(
        "DorvaneTask_ApplyFilePatches::Proc> COMMAND_EDIT_FILE - unable to create targetFilepath: "
        "%s",
        target));
    return FailOperation("$dorvane_task_failed_create_file", target);
  }
  if (move) {
    const CXResult copied = CopyStreamToEnd(&targetFile, &sourceFile, StopWhenOperationStopped());
    if (copied == CXResult::Cancelled) {
      return false;
    }
    if (copied != CXResult::OK) {
      AppendDetailsLog("DorvaneTask_ApplyFilePatches::Proc> COMMAND_MOVE_FILE - copy failed");
      return FailOperation("$dorvane_task_failed_copy_existing_file", source);
    }
  } else if (!PerformBinaryDiff(&sourceFile, &targetFile)) {
    if (m_operationStopped) {
      return false;
    }
    AppendDetailsLog(
        "DorvaneTask_ApplyFilePatches::Proc> COMMAND_EDIT_FILE - binary diff application failed");
    return FailOperation("$dorvane_task_failed_apply_patches_file", source);
  }
  sourceFile.Close();
  targetFile.Close();
  if (targetFile.GetResult() != CXResult::OK) {
    return FailOperation("$dorvane_task_failed_create_file", target);
  }
  // A move has no record whose check read the result already.
  CXString written = m_resultChecksum;
  // An unreadable result leaves written empty, which matches nothing.
  if (move && !operation.destinationChecksum.IsEmpty() && !ComputeFileChecksum(target, written) &&
      m_operationStopped) {
    return false;
  }
  if (!HasDestinationChecksum(operation, target, written,
                              move ? "$dorvane_task_failed_copy_existing_file"
                                   : "$dorvane_task_failed_apply_patches_file",
                              source)) {
    return false;
  }
  return ApplyPermissions(operation, target, PermissionPath::Written);
}

bool DorvaneTask_ApplyFilePatches::PerformBinaryDiff(CXStream* source, CXStream* target) {
  m_resultChecksum.Clear();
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
  CXString hashed;
  bool hashedWhileWriting = false;
  {
    // Closing the range leaves the reader at the end of the diff, also after a failure.
    CXStreamSubfile diff;
    diff.Open(data, static_cast<uint64_t>(size));
    DigestingWriteStream hashing(target);
    applied = ApplyDiffFromStream(source, &hashing, &diff, errorText, {}, m_operationStopCheck);
    if (applied == CXResult::Cancelled) {
      diff.Abandon();  // The run ends: the rest of the diff is not read.
      return false;
    }
    if (applied == CXResult::OK) {
      applied = hashing.FinishWriting();
      if (applied != CXResult::OK) {
        errorText =
            FormatInt("DorvaneTask_ApplyFilePatches::PerformBinaryDiff> write failed. result %d",
                      static_cast<int32_t>(applied));
      }
    }
    hashedWhileWriting = applied == CXResult::OK && hashing.TakeHex(hashed);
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
  const CXString computed = hashedWhileWriting ? hashed : ReadBackMD5Hex(target, target->GetSize());
  if (!computed.Equals(checksum)) {
    AppendDetailsLog(FormatStrStr(
        "DorvaneTask_ApplyFilePatches::PerformBinaryDiff> result file checksum mismatch [%s, %s]",
        checksum, computed));
    return false;
  }
  m_resultChecksum = computed;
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
  // In pieces, so that a cancel is seen inside a record of gigabytes.
  for (uint64_t left = static_cast<uint64_t>(size); left > 0;) {
    if (OperationStopped()) {
      return false;
    }
    const uint64_t piece = std::min(left, kSkipPieceBytes);
    if (data->Skip(piece) < piece) {
      AppendDetailsLog(FormatString("%s> failed to skip. result %d", logName,
                                    static_cast<int32_t>(data->GetResult())));
      return false;
    }
    left -= piece;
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
    m_destinationChecksums.Forget(entry.sourceFilepath);
    const CXResult deleted = DeleteWithAutoRetry(entry.sourceFilepath);
    if (deleted != CXResult::OK) {
      AppendDetailsLog(FormatInt("DorvaneTask_ApplyFilePatches::Proc> delete failed (%d)",
                                 static_cast<int32_t>(deleted)));
    }
  }
  // Only an empty folder goes; one that still holds something stays.
  RemoveCreatedFolders(folderCount, /*log=*/false);
}
