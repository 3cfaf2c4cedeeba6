// PathIdentity.cpp - identities and normalised long forms of paths.
#include "patch/PathIdentity.h"

#include "io/CXPath.h"
#include "foundation/CXScopedHandle.h"
#include "foundation/CXStringUTF16.h"

#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

namespace {

constexpr wchar_t kLongPathPrefix[] = L"\\\\?\\";
constexpr wchar_t kLongUncPrefix[] = L"\\\\?\\UNC\\";
// Below MAX_PATH with room for the file name the calls may append.
constexpr size_t kPrefixFromLength = 200;

bool StartsWith(const std::wstring& text, const wchar_t* prefix) {
  return text.compare(0, std::wcslen(prefix), prefix) == 0;
}

// The path without a long-path prefix ("\\?\UNC\server" gives "\\server").
std::wstring WithoutLongPrefix(std::wstring path) {
  if (StartsWith(path, kLongUncPrefix)) {
    return L"\\\\" + path.substr(std::wcslen(kLongUncPrefix));
  }
  if (StartsWith(path, kLongPathPrefix)) {
    return path.substr(std::wcslen(kLongPathPrefix));
  }
  return path;
}

// A long path goes to the calls below with the prefix that lifts their MAX_PATH limit.
std::wstring ForCall(const std::wstring& path) {
  if (path.size() < kPrefixFromLength) {
    return path;
  }
  if (StartsWith(path, L"\\\\")) {
    return kLongUncPrefix + path.substr(2);
  }
  return kLongPathPrefix + path;
}

std::wstring FullPath(const std::wstring& path) {
  const std::wstring call = ForCall(path);
  const DWORD size = ::GetFullPathNameW(call.c_str(), 0, nullptr, nullptr);
  if (size == 0) {
    return path;
  }
  std::wstring full(size, L'\0');
  const DWORD length = ::GetFullPathNameW(call.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) {
    return path;
  }
  full.resize(length);
  return WithoutLongPrefix(full);
}

// The long form of an existing path; false when it does not exist (or cannot be read).
bool LongPath(const std::wstring& path, std::wstring& longPath) {
  const std::wstring call = ForCall(path);
  const DWORD size = ::GetLongPathNameW(call.c_str(), nullptr, 0);
  if (size == 0) {
    return false;
  }
  std::wstring result(size, L'\0');
  const DWORD length = ::GetLongPathNameW(call.c_str(), result.data(), size);
  if (length == 0 || length >= size) {
    return false;
  }
  result.resize(length);
  longPath = WithoutLongPrefix(result);
  return true;
}

// The long form of the part of the full path that exists, followed by the rest as given:
// a folder still to be made is named the way it will be.
std::wstring LongFormOfExistingPart(const std::wstring& full) {
  std::wstring existing = full;
  std::vector<std::wstring> missing;  // Innermost first.
  std::wstring longExisting;
  while (!LongPath(existing, longExisting)) {
    const size_t separator = existing.find_last_of(L'\\');
    if (separator == std::wstring::npos || separator + 1 >= existing.size()) {
      return full;  // Not even the root answers: the full path is the best there is.
    }
    missing.push_back(existing.substr(separator + 1));
    existing.resize(separator);
    if (!existing.empty() && existing.back() == L':') {
      existing.push_back(L'\\');  // "C:" alone would mean that drive's current folder.
    }
  }
  std::wstring result = longExisting;
  for (auto component = missing.rbegin(); component != missing.rend(); ++component) {
    if (!result.empty() && result.back() != L'\\') {
      result.push_back(L'\\');
    }
    result += *component;
  }
  return result;
}

// The long form of the full path: only a component with a '~' can be a short name (the
// system makes every short name with one), so the file system is asked about the path up to
// the last such component, and a path without any costs no call at all.
std::wstring LongForm(const std::wstring& full) {
  const size_t tilde = full.rfind(L'~');
  if (tilde == std::wstring::npos) {
    return full;
  }
  const size_t split = std::min(full.find(L'\\', tilde), full.size());
  return LongFormOfExistingPart(full.substr(0, split)) + full.substr(split);
}

// Upper case as the file system compares names: by the invariant locale.
std::wstring UpperCase(const std::wstring& text) {
  if (text.empty()) {
    return text;
  }
  const int size = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.c_str(),
                                   static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr, 0);
  if (size <= 0) {
    return text;
  }
  std::wstring upper(static_cast<size_t>(size), L'\0');
  ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.c_str(),
                  static_cast<int>(text.size()), upper.data(), size, nullptr, nullptr, 0);
  return upper;
}

}  // namespace

CXResult ReadFileIdentity(CXStringArgument path, FileIdentity& identity) {
  identity = FileIdentity();
  const CXStringUTF16 nativePath = CXFileSystem::ToNativePath(path);
  // Backup semantics open a folder too; attribute access shares with every other opener.
  CXScopedHandle handle(
      ::CreateFileW(nativePath.c_str(), FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle.IsValid()) {
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
               ? CXResult::NotFound
               : ResultFromWin32Error(error);
  }
  BY_HANDLE_FILE_INFORMATION information = {};
  if (!::GetFileInformationByHandle(handle.Get(), &information)) {
    return ResultFromLastError();
  }
  identity.volumeSerial = information.dwVolumeSerialNumber;
  identity.fileIndex =
      (uint64_t{information.nFileIndexHigh} << 32) | uint64_t{information.nFileIndexLow};
  return CXResult::OK;
}

CXString NormalisedLongPath(CXStringArgument path) {
  if (path.GetLength() == 0) {
    return CXString();
  }
  const CXStringUTF16 native = CXFileSystem::ToNativePath(path);
  std::wstring result = LongForm(FullPath(WithoutLongPrefix(native.c_str())));
  // "C:\" keeps its separator; any other path is named without one.
  while (result.size() > 1 && result.back() == L'\\' && result[result.size() - 2] != L':') {
    result.pop_back();
  }
  return CXStringUTF16::FromWideText(UpperCase(result).c_str()).ToUTF8();
}
