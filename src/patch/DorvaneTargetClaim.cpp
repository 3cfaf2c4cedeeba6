// DorvaneTargetClaim.cpp - the named object that marks a folder as being changed.
#include "patch/DorvaneTargetClaim.h"

#include "io/CXLocalisation.h"
#include "io/CXPath.h"
#include "foundation/CXMD5.h"
#include "foundation/CXStringFormat.h"
#include "foundation/CXStringUTF16.h"

#include <windows.h>

#include <cwchar>
#include <string>
#include <utility>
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

CXString DorvaneTargetClaim::GetTargetKey(CXStringArgument targetPath) {
  if (targetPath.GetLength() == 0) {
    return CXString();
  }
  const CXStringUTF16 native = CXFileSystem::ToNativePath(targetPath);
  std::wstring path = LongFormOfExistingPart(FullPath(WithoutLongPrefix(native.c_str())));
  // "C:\" keeps its separator; any other folder is named without one.
  while (path.size() > 1 && path.back() == L'\\' && path[path.size() - 2] != L':') {
    path.pop_back();
  }
  return CXStringUTF16::FromWideText(UpperCase(path).c_str()).ToUTF8();
}

CXString DorvaneTargetClaim::GetObjectName(CXStringArgument targetKey) {
  // A hash: the name of a named object may not hold '\', and has a length limit.
  return CXString::Concatenate("Local\\DorvaneTargetClaim-", ComputeMD5Hex(targetKey));
}

CXResult DorvaneTargetClaim::Claim(CXStringArgument targetPath) {
  Release();
  const CXString key = GetTargetKey(targetPath);
  if (key.IsEmpty()) {
    return CXResult::InvalidArgument;
  }
  const CXStringUTF16 name(GetObjectName(key));
  HANDLE mutex = ::CreateMutexW(nullptr, FALSE, name.c_str());
  const DWORD error = ::GetLastError();
  CXScopedHandle handle(mutex);
  // An object made by a process with other rights may be closed to this one: it is there all
  // the same.
  if (error == ERROR_ALREADY_EXISTS || (!handle.IsValid() && error == ERROR_ACCESS_DENIED)) {
    LogFormatted1Str("DorvaneTargetClaim::Claim> another task is working on %s", key);
    return CXResult::Busy;
  }
  if (!handle.IsValid()) {
    LogFormatted1Str("DorvaneTargetClaim::Claim> cannot claim %s", key);
    return ResultFromWin32Error(error);
  }
  m_handle = std::move(handle);
  return CXResult::OK;
}

CXString DorvaneTargetClaim::DescribeFailure(CXResult result, CXStringArgument targetPath) {
  const char* key = result == CXResult::Busy ? "$dorvane_task_target_in_use"
                                             : "$dorvane_task_invalid_input_filepath";
  return Localise1Path(CXString(key), targetPath);
}
