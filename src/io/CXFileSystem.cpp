// CXFileSystem.cpp - file-system operations over Win32, the run-time library and the shell.
#include "io/CXFileSystem.h"

#include "io/CXDirectoryIterator.h"
#include "io/CXStreamCopy.h"
#include "io/CXStreamFile.h"
#include "foundation/CXLog.h"
#include "foundation/CXRandom.h"
#include "foundation/CXStringEdit.h"
#include "foundation/CXStringFormat.h"
#include "foundation/CXStringUTF16.h"

#include <windows.h>
#include <aclapi.h>
#include <objbase.h>
#include <sddl.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <winioctl.h>

#include <cerrno>
#include <cstdio>
#include <cwchar>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr DWORD kAllSecurityParts = OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION |
                                    DACL_SECURITY_INFORMATION | SACL_SECURITY_INFORMATION |
                                    ATTRIBUTE_SECURITY_INFORMATION;  // 0x2F
constexpr int kUniqueNameAttempts = 1000;  // Retries after the wanted name.
constexpr int kLastNumberedAttempt = 499;  // Then random "temp-" names.
constexpr DWORD kInitialModuleNameLength = MAX_PATH;

struct CXVolumeFindTraits {
  // FindFirstVolumeW signals failure with INVALID_HANDLE_VALUE; null is also treated as no search.
  static bool IsValid(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
  static void Close(HANDLE handle) { ::FindVolumeClose(handle); }
};
using CXScopedVolumeFind = CXScoped<HANDLE, CXVolumeFindTraits>;

// Releases a COM interface.
struct ComRelease {
  void operator()(IUnknown* object) const { object->Release(); }
};
template <class Interface>
using ComPointer = std::unique_ptr<Interface, ComRelease>;

// Frees memory the security functions allocated with LocalAlloc.
struct LocalFreeDeleter {
  void operator()(void* memory) const { ::LocalFree(memory); }
};

// Appends kBackupSuffix to the whole path, extension included.
CXString BackupPathOf(CXStringArgument path) {
  return CXString::Concatenate(path, CXFileSystem::kBackupSuffix);
}

bool StartsWith(CXStringArgument text, const char* prefix) {
  return text.AsStringView().starts_with(prefix);
}

// A new empty file; false when the name is taken or the file cannot be made.
bool CreateNewFile(CXStringArgument path) {
  const CXStringUTF16 nativePath = CXFileSystem::ToNativePath(path);
  // CREATE_NEW fails when the name exists, so success both tests and claims the name in one step.
  CXScopedHandle file(::CreateFileW(nativePath.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  return file.IsValid();
}

// "C:/a/b/" gives "c:/a/b": the form in which volume roots and paths are compared.
CXString ComparableForm(CXString path) {
  path.MakeLower();
  StripTrailingSlashes(path);
  return path;
}

// The hot-plug answer of the volume's device; false when it cannot be asked.
bool IsVolumeHotPluggable(const wchar_t* volumeName) {
  // The volume name ends in a backslash, which would name the volume's root folder. Removing it
  // opens the volume device. Access 0 lets the device be queried without read rights.
  std::wstring device(volumeName);
  if (!device.empty() && device.back() == L'\\') {
    device.pop_back();
  }
  CXScopedHandle handle(::CreateFileW(device.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr));
  if (!handle.IsValid()) {
    return false;
  }
  STORAGE_HOTPLUG_INFO info = {};
  DWORD returned = 0;
  if (!::DeviceIoControl(handle.Get(), IOCTL_STORAGE_GET_HOTPLUG_INFO, nullptr, 0, &info,
                         sizeof(info), &returned, nullptr)) {
    return false;
  }
  return info.DeviceHotplug != 0;
}

void AppendVolumeRecord(const wchar_t* mountPath,
                        bool hotPluggable,
                        std::vector<CXVolumeInfo>& volumes) {
  CXVolumeInfo info;
  info.root = CXFileSystem::FromNativePath(mountPath);
  info.hotPluggable = hotPluggable;
  wchar_t label[MAX_PATH + 1] = {};
  wchar_t fileSystemName[MAX_PATH + 1] = {};
  DWORD flags = 0;
  // If the query fails, flags stays 0, so the volume is reported writable and its label and
  // file-system name stay empty.
  if (::GetVolumeInformationW(mountPath, label, MAX_PATH, nullptr, nullptr, &flags, fileSystemName,
                              MAX_PATH)) {
    info.label = CXStringUTF16::FromWideText(label).ToUTF8();
    info.fileSystemName = CXStringUTF16::FromWideText(fileSystemName).ToUTF8();
    info.fileSystemName.MakeLower();
  }
  info.writable = (flags & FILE_READ_ONLY_VOLUME) == 0;
  const UINT driveType = ::GetDriveTypeW(mountPath);
  info.removable = driveType == DRIVE_REMOVABLE || driveType == DRIVE_CDROM;
  ULARGE_INTEGER total = {};
  ULARGE_INTEGER totalFree = {};
  if (::GetDiskFreeSpaceExW(mountPath, nullptr, &total, &totalFree)) {
    info.totalBytes = total.QuadPart;
    info.freeBytes = totalFree.QuadPart;
  }
  if (info.removable && info.totalBytes == 0) {
    return;  // No medium in the drive.
  }
  volumes.push_back(std::move(info));
}

}  // namespace

namespace CXFileSystem {

// Only the listed "not there" errors answer false. Any other error, such as a denied or shared
// file, is logged and answers true, because something occupies the path.
bool Exists(CXStringArgument path) {
  const CXStringUTF16 nativePath = ToNativePath(path);
  if (::GetFileAttributesW(nativePath.c_str()) != INVALID_FILE_ATTRIBUTES) {
    return true;
  }
  const DWORD error = ::GetLastError();
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_NOT_READY:
    case ERROR_BAD_NETPATH:
    case ERROR_INVALID_PARAMETER:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
      return false;
    default:
      WriteLogLine(
          FormatIntStr("CXFileSystem::Exists> error %d for %s", static_cast<int32_t>(error), path));
      return true;
  }
}

bool IsFolder(CXStringArgument path) {
  const CXStringUTF16 nativePath = ToNativePath(path);
  const DWORD attributes = ::GetFileAttributesW(nativePath.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

DWORD GetAttributes(CXStringArgument path) {
  const CXStringUTF16 nativePath = ToNativePath(path);
  return ::GetFileAttributesW(nativePath.c_str());
}

// The buffer starts at the input's length plus its zero and grows to the size the call reports.
// For example, a 12-unit short path gets 13 units. If the long form has 40 units, the call returns
// 41, the buffer grows to 41, and the second call returns 40.
CXResult GetLongPath(CXStringArgument path, CXString& longPath) {
  longPath.Clear();
  const CXStringUTF16 nativePath = ToNativePath(path);
  std::vector<wchar_t> buffer(static_cast<size_t>(nativePath.GetUnitCount()) + 1);
  for (;;) {
    // The answer is the length with its zero when the buffer is too short, else without.
    const DWORD length =
        ::GetLongPathNameW(nativePath.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) {
      const DWORD error = ::GetLastError();
      return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                 ? CXResult::NotFound
                 : ResultFromWin32Error(error);
    }
    if (length < buffer.size()) {
      longPath = FromNativePath(buffer.data());
      return CXResult::OK;
    }
    buffer.resize(length);
  }
}

// Errors other than the three named ones are all reported as AccessDenied.
CXResult CreateFolder(CXStringArgument path) {
  const CXStringUTF16 nativePath = ToNativePath(path);
  if (::CreateDirectoryW(nativePath.c_str(), nullptr)) {
    return CXResult::OK;
  }
  switch (::GetLastError()) {
    case ERROR_ALREADY_EXISTS:
      return CXResult::AlreadyExists;
    case ERROR_FILENAME_EXCED_RANGE:
      return CXResult::InvalidArgument;
    case ERROR_DISK_FULL:
      return CXResult::OutOfResources;
    default:
      return CXResult::AccessDenied;
  }
}

CXResult DeleteFile(CXStringArgument path) {
  const CXStringUTF16 nativePath = ToNativePath(path);
  if (::_wremove(nativePath.c_str()) == 0) {
    return CXResult::OK;
  }
  CXResult result = CXResult::Failed;
  static_cast<void>(MapErrnoToResult(errno, result));  // The value is in result.
  return result;
}

// When the attributes can't be read but Exists still answers true, the path is left to _wremove,
// whose errno is mapped.
CXResult Delete(CXStringArgument path) {
  const CXStringUTF16 nativePath = ToNativePath(path);
  // One question of the file system answers both whether the path is there and what it is.
  const DWORD attributes = ::GetFileAttributesW(nativePath.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES && !Exists(path)) {
    return CXResult::NotFound;
  }
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return ::RemoveDirectoryW(nativePath.c_str()) ? CXResult::OK : CXResult::AccessDenied;
  }
  if (::_wremove(nativePath.c_str()) == 0) {
    return CXResult::OK;
  }
  const int error = errno;
  // EBADF from _wremove is reported as Busy; other values go through MapErrnoToResult.
  if (error == EBADF) {
    return CXResult::Busy;
  }
  CXResult result = CXResult::Failed;
  static_cast<void>(MapErrnoToResult(error, result));  // The value is in result.
  return result;
}

CXResult DeleteRecursive(CXStringArgument path) {
  CXStringEdit normalised(path);
  static_cast<void>(NormalisePathEdit(normalised));  // A path left with ".." still goes.
  return DeleteTree(FromEdit(normalised));
}

// An empty path or a root is refused outright. Entries are deleted depth-first and every entry is
// tried even after a failure. The first failure is returned unless the final removal of the path
// itself succeeds.
CXResult DeleteTree(CXStringArgument path) {
  if (path.IsEmpty() || IsRootPath(path)) {
    return CXResult::AccessDenied;
  }
  CXResult firstFailure = CXResult::OK;
  const CXStringUTF16 nativePath = ToNativePath(path);
  const DWORD attributes = ::GetFileAttributesW(nativePath.c_str());
  // A junction or symbolic link is only ever removed as itself: its target lies outside
  // the tree.
  const bool walk = attributes != INVALID_FILE_ATTRIBUTES &&
                    (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                    (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
  CXDirectoryIterator entries;
  if (walk && entries.Begin(path) == CXResult::OK) {
    for (; entries.IsValid(); entries.Next()) {
      const CXString entry = entries.GetPath();
      CXResult result = CXResult::OK;
      if (entries.IsFolder()) {
        // A folder entry that is a reparse point is removed with Delete, so its target's contents
        // are never walked.
        result = entries.IsReparsePoint() ? Delete(entry) : DeleteTree(entry);
      } else {
        result = DeleteFile(entry);
      }
      if (result != CXResult::OK && firstFailure == CXResult::OK) {
        firstFailure = result;
      }
    }
  }
  // Also covers a path that is a file or a reparse point, and a folder whose listing could not
  // begin.
  const CXResult result = Delete(path);
  if (result == CXResult::OK) {
    return CXResult::OK;
  }
  return firstFailure != CXResult::OK ? firstFailure : result;
}

CXResult Move(CXStringArgument destination, CXStringArgument source) {
  const CXStringUTF16 nativeSource = ToNativePath(source);
  const CXStringUTF16 nativeDestination = ToNativePath(destination);
  if (!::MoveFileExW(nativeSource.c_str(), nativeDestination.c_str(), 0)) {
    return ResultFromLastError();
  }
  return CXResult::OK;
}

// The source is opened first, so a missing source reports its own error. An existing destination
// is never overwritten. A failed copy deletes the partly written destination.
CXResult CopyFile(CXStringArgument destination, CXStringArgument source, bool copyPermissions) {
  CXStreamFile sourceFile;
  if (!sourceFile.Open(source, CXStreamFileMode::ReadExisting)) {
    return sourceFile.GetResult();
  }
  if (Exists(destination)) {
    return CXResult::AlreadyExists;
  }
  CXStreamFile destinationFile;
  if (!destinationFile.Open(destination, CXStreamFileMode::CreateOrEmpty)) {
    return destinationFile.GetResult();
  }
  CXResult result = CopyStreamToEnd(&destinationFile, &sourceFile, CXStreamProgressCallback());
  destinationFile.Close();
  if (result == CXResult::OK) {
    result = destinationFile.GetResult();  // The write-back of the last bytes at Close.
  }
  if (result != CXResult::OK) {
    static_cast<void>(Delete(destination));  // The copy's failure is what counts.
    return result;
  }
  if (copyPermissions) {
    CXString permissions;
    if (GetFilePermissions(source, permissions) == CXResult::OK) {
      // The copy stands without them.
      static_cast<void>(SetFilePermissions(destination, permissions));
    }
  }
  return CXResult::OK;
}

// Stops at the first failing entry and leaves what was copied so far in place. A file already at
// the destination counts as a failure (AlreadyExists).
CXResult CopyFolder(CXStringArgument destination, CXStringArgument source) {
  CXDirectoryIterator entries;
  if (const CXResult result = entries.Begin(source); result != CXResult::OK) {
    return result;
  }
  static_cast<void>(CreateFolder(destination));  // It may exist already.
  for (; entries.IsValid(); entries.Next()) {
    const CXString entry = entries.GetPath();
    CXString target(destination);
    AppendPathComponent(target, GetLastPathComponent(entry));
    CXResult result = CXResult::OK;
    if (entries.IsFolder()) {
      result = CopyFolder(target, entry);
    } else if (Exists(target)) {
      result = CXResult::AlreadyExists;
    } else {
      result = CopyFile(target, entry, false);
    }
    if (result != CXResult::OK) {
      return result;
    }
  }
  return CXResult::OK;
}

// Three steps: the target becomes the backup, the replacement becomes the target, and the backup
// is deleted. On any failure the replacement file is deleted. If the second move fails, the backup
// is moved back to the target.
CXResult ReplaceFile(CXStringArgument target, CXStringArgument replacement) {
  const CXString backup = BackupPathOf(target);
  if (Exists(target)) {
    static_cast<void>(Delete(backup));  // Usually there is none.
    if (const CXResult result = Move(backup, target); result != CXResult::OK) {
      static_cast<void>(Delete(replacement));  // The move's failure is what counts.
      return result;
    }
  }
  const CXResult result = Move(target, replacement);
  if (result == CXResult::OK) {
    static_cast<void>(Delete(backup));  // A stale backup is harmless; RestoreBackup skips it.
    return CXResult::OK;
  }
  if (const CXResult undo = Move(target, backup); undo != CXResult::OK) {
    LogFormatted1Str("CXFileSystem::ReplaceFile> cannot put the backup back at %s", target);
  }
  static_cast<void>(Delete(replacement));  // The failed move is what counts.
  return result;
}

// Recovers a replacement that stopped between its two moves: no file at the path but a backup
// beside it. When the path exists, any backup is left alone.
CXResult RestoreBackup(CXStringArgument path) {
  if (Exists(path)) {
    return CXResult::OK;
  }
  const CXString backup = BackupPathOf(path);
  if (!Exists(backup)) {
    return CXResult::OK;
  }
  return Move(path, backup);
}

// Tries the wanted name, then "base-1.ext" up to "base-499.ext", then "temp-" names from two
// random numbers and the attempt number, all in the folder. That is 1001 tries in all before an
// empty answer. For example, "report.txt" in "C:/out" tries "C:/out/report.txt" and then
// "C:/out/report-1.txt". The winning file is created empty.
CXString CreateUniqueFileName(CXStringArgument folder, CXStringArgument wantedName) {
  if (folder.IsEmpty()) {
    LogFormatted0("CXFileSystem::CreateUniqueFileName> null parent folder path");
    return CXString();
  }
  CXString candidate(folder);
  AppendPathComponent(candidate, MakeValidFileName(wantedName));
  CXString base = candidate;
  SetPathExtension(base, nullptr);
  const CXString extension = GetPathExtension(candidate);
  CXRandom& random = CXRandom::GetGlobal();
  for (int attempt = 0;; ++attempt) {
    // Created with CREATE_NEW: a name another caller took meanwhile is simply retried.
    if (!Exists(candidate) && CreateNewFile(candidate)) {
      return candidate;
    }
    if (attempt + 1 > kUniqueNameAttempts) {
      LogFormatted1Str(
          "CXFileSystem::CreateUniqueFileName> unable to create a unique file path at '%s'",
          folder);
      return CXString();
    }
    const uint32_t number = static_cast<uint32_t>(attempt + 1);
    CXStringEdit name;
    if (number <= kLastNumberedAttempt) {
      name.AppendArgument(base);
      static_cast<void>(name.AppendFormat("-%u", number));  // Cannot fail.
    } else {
      const uint32_t first = random.Next();
      const uint32_t second = random.Next();
      CXString randomPath(folder);
      AppendPathComponent(randomPath, FormatString("temp-%x%x%x", first, number, second));
      name.AssignString(randomPath);
    }
    if (extension.IsNotEmpty()) {
      name.AppendByte('.');
      name.AppendArgument(extension);
    }
    candidate = FromEdit(name);
  }
}

// Enables the security privilege on the process token, which ACCESS_SYSTEM_SECURITY needs to read
// or write a SACL. AdjustTokenPrivileges succeeds even when it grants nothing, so
// ERROR_NOT_ALL_ASSIGNED is checked separately.
CXResult OpenWithSecurityPrivilege(CXStringArgument path, DWORD access, CXScopedHandle& handle) {
  TOKEN_PRIVILEGES privileges = {};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  if (!::LookupPrivilegeValueW(nullptr, SE_SECURITY_NAME, &privileges.Privileges[0].Luid)) {
    return ResultFromLastError();
  }
  HANDLE tokenHandle = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY,
                          &tokenHandle)) {
    return ResultFromLastError();
  }
  const CXScopedHandle token(tokenHandle);
  if (!::AdjustTokenPrivileges(token.Get(), FALSE, &privileges, 0, nullptr, nullptr)) {
    return ResultFromLastError();
  }
  if (::GetLastError() == ERROR_NOT_ALL_ASSIGNED) {
    return CXResult::AccessDenied;  // The process must run elevated.
  }
  // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS.
  const DWORD flags = IsFolder(path) ? FILE_FLAG_BACKUP_SEMANTICS : FILE_ATTRIBUTE_NORMAL;
  const CXStringUTF16 nativePath = ToNativePath(path);
  CXScopedHandle file(::CreateFileW(nativePath.c_str(), access | ACCESS_SYSTEM_SECURITY,
                                    FILE_SHARE_READ, nullptr, OPEN_EXISTING, flags, nullptr));
  if (!file.IsValid()) {
    return ResultFromLastError();
  }
  handle = std::move(file);
  return CXResult::OK;
}

CXResult GetFilePermissions(CXStringArgument path, CXString& text) {
  text.Clear();
  CXScopedHandle file;
  if (const CXResult result = OpenWithSecurityPrivilege(path, GENERIC_READ, file);
      result != CXResult::OK) {
    return result;
  }
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD error = ::GetSecurityInfo(file.Get(), SE_FILE_OBJECT, kAllSecurityParts, nullptr,
                                        nullptr, nullptr, nullptr, &descriptor);
  // The handle is closed straight away; the descriptor returned no longer needs it.
  file.Reset(nullptr);
  if (error != ERROR_SUCCESS) {
    return ResultFromWin32Error(error);
  }
  const std::unique_ptr<void, LocalFreeDeleter> descriptorOwner(descriptor);
  LPWSTR sddl = nullptr;
  if (!::ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1,
                                                              kAllSecurityParts, &sddl, nullptr)) {
    return ResultFromLastError();
  }
  const std::unique_ptr<void, LocalFreeDeleter> sddlOwner(sddl);
  // The text is kPermissionPrefix followed by the SDDL form of owner, group, DACL, SACL and
  // attributes; SetFilePermissions reads back the same form.
  text = CXString::Concatenate(kPermissionPrefix, CXStringUTF16::FromWideText(sddl).ToUTF8());
  return CXResult::OK;
}

CXResult SetFilePermissions(CXStringArgument path, CXStringArgument text) {
  // Empty text and text in the legacy form are accepted without changing anything.
  if (text.IsEmpty() || StartsWith(text, kLegacyPermissionPrefix)) {
    return CXResult::OK;
  }
  if (!StartsWith(text, kPermissionPrefix)) {
    return CXResult::InvalidArgument;
  }
  const CXStringUTF16 sddl(text.AsStringView().substr(std::string_view(kPermissionPrefix).size()));
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr)) {
    return ResultFromLastError();
  }
  const std::unique_ptr<void, LocalFreeDeleter> descriptorOwner(descriptor);
  PSID owner = nullptr;
  PSID group = nullptr;
  PACL dacl = nullptr;
  PACL sacl = nullptr;
  BOOL ownerDefaulted = FALSE;
  BOOL groupDefaulted = FALSE;
  BOOL daclPresent = FALSE;
  BOOL daclDefaulted = FALSE;
  BOOL saclPresent = FALSE;
  BOOL saclDefaulted = FALSE;
  // The getters fail only for a malformed descriptor, which the conversion never gives;
  // a part they could not read stays null and absent.
  static_cast<void>(::GetSecurityDescriptorOwner(descriptor, &owner, &ownerDefaulted));
  static_cast<void>(::GetSecurityDescriptorGroup(descriptor, &group, &groupDefaulted));
  static_cast<void>(::GetSecurityDescriptorDacl(descriptor, &daclPresent, &dacl, &daclDefaulted));
  static_cast<void>(::GetSecurityDescriptorSacl(descriptor, &saclPresent, &sacl, &saclDefaulted));
  // Only the parts the descriptor actually states are applied, so a part it leaves out or marks as
  // defaulted keeps the file's current value.
  SECURITY_INFORMATION parts = ATTRIBUTE_SECURITY_INFORMATION;
  if (owner != nullptr && !ownerDefaulted) {
    parts |= OWNER_SECURITY_INFORMATION;
  }
  if (group != nullptr && !groupDefaulted) {
    parts |= GROUP_SECURITY_INFORMATION;
  }
  if (daclPresent && !daclDefaulted) {
    parts |= DACL_SECURITY_INFORMATION;
  }
  if (saclPresent && sacl != nullptr && !saclDefaulted) {
    parts |= SACL_SECURITY_INFORMATION;
  }
  CXScopedHandle file;
  if (const CXResult result = OpenWithSecurityPrivilege(
          path, GENERIC_WRITE | WRITE_OWNER | WRITE_DAC | READ_CONTROL, file);
      result != CXResult::OK) {
    return result;
  }
  const DWORD error =
      ::SetSecurityInfo(file.Get(), SE_FILE_OBJECT, parts, owner, group, dacl, sacl);
  file.Reset(nullptr);
  return error == ERROR_SUCCESS ? CXResult::OK : ResultFromWin32Error(error);
}

// A path without ".lnk" gets that extension before loading. Any COM failure gives an empty string.
// SLGP_RAWPATH returns the stored path without expanding environment variables.
CXString GetShortcutTarget(CXStringArgument linkPath) {
  static_cast<void>(::CoInitialize(nullptr));  // Already initialised is fine too.
  IShellLinkW* linkPointer = nullptr;
  if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&linkPointer)))) {
    return CXString();
  }
  const ComPointer<IShellLinkW> link(linkPointer);
  IPersistFile* filePointer = nullptr;
  if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&filePointer)))) {
    return CXString();
  }
  const ComPointer<IPersistFile> file(filePointer);
  CXString path(linkPath);
  if (!PathHasExtension(path, "lnk")) {
    SetPathExtension(path, "lnk");
  }
  const CXStringUTF16 nativePath = ToNativePath(path);
  if (FAILED(file->Load(nativePath.c_str(), STGM_READ))) {
    return CXString();
  }
  wchar_t target[MAX_PATH + 1] = {};
  if (FAILED(link->GetPath(target, MAX_PATH, nullptr, SLGP_UNCPRIORITY | SLGP_RAWPATH))) {
    return CXString();
  }
  return FromNativePath(target);
}

// The link file gets ".lnk" when missing. The target's own first icon is used as the icon. Only
// creation, the query for IPersistFile and Save can fail the call.
CXResult CreateShortcut(CXStringArgument linkPath, CXStringArgument targetPath) {
  CXString path(linkPath);
  if (!PathHasExtension(path, "lnk")) {
    SetPathExtension(path, "lnk");
  }
  static_cast<void>(::CoInitialize(nullptr));  // Already initialised is fine too.
  IShellLinkW* linkPointer = nullptr;
  if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&linkPointer)))) {
    return CXResult::Failed;
  }
  const ComPointer<IShellLinkW> link(linkPointer);
  const CXStringUTF16 nativeTarget = ToNativePath(targetPath);
  // A link that keeps no icon location still works; its path is what counts.
  static_cast<void>(link->SetPath(nativeTarget.c_str()));
  static_cast<void>(link->SetIconLocation(nativeTarget.c_str(), 0));
  IPersistFile* filePointer = nullptr;
  if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&filePointer)))) {
    return CXResult::Failed;
  }
  const ComPointer<IPersistFile> file(filePointer);
  const CXStringUTF16 nativePath = ToNativePath(path);
  if (FAILED(file->Save(nativePath.c_str(), FALSE))) {
    return CXResult::Failed;
  }
  return CXResult::OK;
}

CXResult SetCurrentFolder(CXStringArgument path) {
  const CXStringUTF16 nativePath = ToNativePath(path);
  if (!::SetCurrentDirectoryW(nativePath.c_str())) {
    return ResultFromLastError();
  }
  return CXResult::OK;
}

// The buffer starts at MAX_PATH (260) units. An answer equal to the buffer size means the name was
// cut short, so the buffer doubles to 520 and the call is repeated.
CXString GetExecutablePath() {
  std::vector<wchar_t> buffer(kInitialModuleNameLength);
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) {
      return CXString();
    }
    if (length < buffer.size()) {
      return FromNativePath(buffer.data());
    }
    buffer.resize(buffer.size() * 2);  // Cut short: the name filled the buffer.
  }
}

// CSIDL_FLAG_CREATE creates the local application data folder if it is missing. CreateFolder then
// makes only the last component of subPath.
CXString GetLocalAppDataFolder(CXStringArgument subPath) {
  wchar_t folderText[MAX_PATH + 1] = {};
  if (FAILED(::SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr,
                                SHGFP_TYPE_CURRENT, folderText))) {
    return CXString();
  }
  CXString folder = FromNativePath(folderText);
  AppendPathComponent(folder, subPath);
  static_cast<void>(CreateFolder(folder));  // Usually it exists already.
  return folder;
}

CXString GetTemporaryFolder() {
  wchar_t folder[MAX_PATH] = {};
  // GetTempPathW returns the needed size when the buffer is too small, so any answer of MAX_PATH
  // or more is treated as failure.
  const DWORD length = ::GetTempPathW(MAX_PATH, folder);
  if (length == 0 || length >= MAX_PATH) {  // Failed, or did not fit.
    return CXString();
  }
  folder[MAX_PATH - 1] = 0;
  return FromNativePath(folder);
}

// Appends, without clearing, one record per mount path of each volume; a volume mounted at two
// paths gives two records. A continue jumps to FindNextVolumeW, so the error mode is always
// restored.
void EnumerateVolumes(std::vector<CXVolumeInfo>& volumes) {
  wchar_t volumeName[MAX_PATH + 1] = {};
  CXScopedVolumeFind search(::FindFirstVolumeW(volumeName, MAX_PATH));
  if (!search.IsValid()) {
    return;
  }
  // Empty drives must not raise a dialog; the caller's mode comes back afterwards.
  const UINT previousErrorMode = ::SetErrorMode(SEM_FAILCRITICALERRORS);
  do {
    DWORD needed = 0;
    // The first call only asks for the size of the list of mount paths; needed stays 0 for a
    // volume with no mount path.
    static_cast<void>(::GetVolumePathNamesForVolumeNameW(volumeName, nullptr, 0, &needed));
    if (needed == 0) {
      continue;
    }
    std::vector<wchar_t> mountPaths(needed + 1, L'\0');
    if (!::GetVolumePathNamesForVolumeNameW(volumeName, mountPaths.data(), needed, &needed)) {
      continue;
    }
    const bool hotPluggable = IsVolumeHotPluggable(volumeName);
    // A list of zero-terminated paths that ends with an empty one.
    for (const wchar_t* mountPath = mountPaths.data(); *mountPath != L'\0';
         mountPath += std::wcslen(mountPath) + 1) {
      AppendVolumeRecord(mountPath, hotPluggable, volumes);
    }
  } while (::FindNextVolumeW(search.Get(), volumeName, MAX_PATH));
  ::SetErrorMode(previousErrorMode);
}

// Lists every volume on each call; FindVolumeRoot with a saved list avoids repeating that.
CXString GetVolumeRoot(CXStringArgument path) {
  if (!IsAbsolutePath(path)) {
    return CXString();
  }
  std::vector<CXVolumeInfo> volumes;
  EnumerateVolumes(volumes);
  return FindVolumeRoot(path, volumes);
}

// Compares in lower case without trailing slashes and keeps the longest root that is a
// whole-component prefix of the path. An exact match returns at once. For example,
// "D:/Mnt/Data/photos" picks a root "D:/mnt/data/" over "D:/mnt/" and gives that root as stored.
CXString FindVolumeRoot(CXStringArgument path, const std::vector<CXVolumeInfo>& volumes) {
  if (!IsAbsolutePath(path)) {
    return CXString();
  }
  CXString normalised(path);
  static_cast<void>(NormalisePath(normalised));  // A ".." above the root simply stays.
  const CXString wanted = ComparableForm(std::move(normalised));
  const std::string_view wantedView = wanted.AsArgument().AsStringView();
  CXString best;
  for (const CXVolumeInfo& volume : volumes) {
    if (volume.root.IsEmpty() || volume.root.GetLength() < best.GetLength()) {
      continue;
    }
    const CXString root = ComparableForm(volume.root);
    const std::string_view rootView = root.AsArgument().AsStringView();
    if (wantedView == rootView) {
      return volume.root;
    }
    // The '/' test stops "d:/mnt/data2" from matching root "d:/mnt/data". The size test needs at
    // least one character after that '/'.
    if (wantedView.size() > rootView.size() + 1 && wantedView[rootView.size()] == '/' &&
        wantedView.substr(0, rootView.size()) == rootView) {
      best = volume.root;
    }
  }
  return best;
}

}  // namespace CXFileSystem
