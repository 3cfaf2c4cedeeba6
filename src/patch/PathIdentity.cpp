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

// The path without a long-path prefix ("\\?\UNC\server" gives "\\server"). A prefix
// before anything but a drive ("\\?\Volume{...}") stays: without it the path would be
// relative.
std::wstring WithoutLongPrefix(std::wstring path) {
  if (StartsWith(path, kLongUncPrefix)) {
    return L"\\\\" + path.substr(std::wcslen(kLongUncPrefix));
  }
  const size_t prefix = std::wcslen(kLongPathPrefix);
  if (StartsWith(path, kLongPathPrefix) && path.size() > prefix + 1 && path[prefix + 1] == L':') {
    return path.substr(prefix);
  }
  return path;
}

// Where the root of a full Windows path ends: after "X:\", or after the two components of
// "\\server\share\" and of the device forms "\\.\X:\" and "\\?\Volume{...}\".
size_t RootLength(const std::wstring& path) {
  if (path.size() >= 2 && path[1] == L':') {
    return std::min<size_t>(path.size(), 3);
  }
  if (!StartsWith(path, L"\\\\")) {
    return 0;
  }
  size_t end = 2;
  for (int component = 0; component < 2; ++component) {
    end = path.find(L'\\', end);
    if (end == std::wstring::npos) {
      return path.size();
    }
    ++end;
  }
  return end;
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

// The same as a framework string: UTF-8.
CXString UpperCaseText(const std::wstring& text) {
  return CXStringUTF16::FromWideText(UpperCase(text).c_str()).ToUTF8();
}

// Whether a link at a path's end is looked at itself or followed to what it names.
enum class LinkAtEnd { Own, Followed };

// Backup semantics open a folder too; attribute access shares with every other opener.
CXScopedHandle OpenForAttributes(const wchar_t* nativePath, LinkAtEnd link) {
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS |
                      (link == LinkAtEnd::Own ? FILE_FLAG_OPEN_REPARSE_POINT : DWORD{0});
  return CXScopedHandle(::CreateFileW(nativePath, FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, flags, nullptr));
}

CXResult OpenFailure() {
  const DWORD error = ::GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
             ? CXResult::NotFound
             : ResultFromWin32Error(error);
}

CXResult ReadIdentity(HANDLE handle, FileIdentity& identity) {
  BY_HANDLE_FILE_INFORMATION information = {};
  if (!::GetFileInformationByHandle(handle, &information)) {
    return ResultFromLastError();
  }
  identity.volumeSerial = information.dwVolumeSerialNumber;
  identity.fileIndex =
      (uint64_t{information.nFileIndexHigh} << 32) | uint64_t{information.nFileIndexLow};
  return CXResult::OK;
}

// The path by which the volume itself names what the handle reaches: links and mapped
// drives resolved, every name in its long form. Without a long-path prefix; empty when the
// system cannot tell.
std::wstring FinalPath(HANDLE handle) {
  const DWORD flags = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
  const DWORD size = ::GetFinalPathNameByHandleW(handle, nullptr, 0, flags);
  if (size == 0) {
    return std::wstring();
  }
  std::wstring path(size, L'\0');
  const DWORD length = ::GetFinalPathNameByHandleW(handle, path.data(), size, flags);
  if (length == 0 || length >= size) {
    return std::wstring();
  }
  path.resize(length);
  return WithoutLongPrefix(path);
}

// The path without its last component; a root stays whole, separator included.
std::wstring ParentOf(const std::wstring& path, size_t rootLength) {
  const size_t separator = path.find_last_of(L'\\');
  if (separator == std::wstring::npos || path.size() <= rootLength) {
    return path.substr(0, rootLength);
  }
  return path.substr(0, std::max(separator, rootLength));
}

// The last component of a path below its root.
std::wstring LastComponentOf(const std::wstring& path) {
  const size_t separator = path.find_last_of(L'\\');
  return separator == std::wstring::npos ? path : path.substr(separator + 1);
}

std::wstring Below(const std::wstring& name, const std::wstring& rest) {
  return rest.empty() ? name : name + L'\\' + rest;
}

// The full path without a long-path prefix or trailing separators (a root keeps its own).
std::wstring FullPathOf(CXStringArgument path) {
  const CXStringUTF16 native = CXFileSystem::ToNativePath(path);
  std::wstring full = FullPath(WithoutLongPrefix(native.c_str()));
  const size_t root = RootLength(full);
  while (full.size() > root && full.back() == L'\\') {
    full.pop_back();
  }
  return full;
}

}  // namespace

CXResult ReadFileIdentity(CXStringArgument path, FileIdentity& identity) {
  identity = FileIdentity();
  const CXStringUTF16 nativePath = CXFileSystem::ToNativePath(path);
  CXScopedHandle handle = OpenForAttributes(nativePath.c_str(), LinkAtEnd::Own);
  if (!handle.IsValid()) {
    return OpenFailure();
  }
  return ReadIdentity(handle.Get(), identity);
}

CXResult ReadPathAnchors(CXStringArgument path, std::vector<PathAnchor>& anchors) {
  anchors.clear();
  if (path.GetLength() == 0) {
    return CXResult::InvalidArgument;
  }
  // Up to the innermost entry that exists, the names as given: nothing of them is on disk.
  std::wstring entry = FullPathOf(path);
  std::wstring rest;
  CXScopedHandle handle;
  for (;;) {
    handle = OpenForAttributes(ForCall(entry).c_str(), LinkAtEnd::Followed);
    if (handle.IsValid()) {
      break;
    }
    const CXResult failure = OpenFailure();
    const size_t root = RootLength(entry);
    if (failure != CXResult::NotFound || entry.size() <= root) {
      return failure;  // Nothing on the way can be read: the path cannot be told apart.
    }
    rest = Below(LastComponentOf(entry), rest);
    entry = ParentOf(entry, root);
  }
  FileIdentity identity;
  if (const CXResult read = ReadIdentity(handle.Get(), identity); read != CXResult::OK) {
    return read;
  }
  anchors.push_back({identity, UpperCaseText(rest)});
  // From there up, the way the volume names it: a link, mapped drive or short name in the
  // given spelling would otherwise give other entries on the way than another spelling's.
  const std::wstring final = FinalPath(handle.Get());
  handle.Reset(nullptr);
  if (!final.empty()) {
    entry = final;
  }
  for (;;) {
    const size_t root = RootLength(entry);
    if (entry.size() <= root) {
      break;
    }
    rest = Below(LastComponentOf(entry), rest);
    entry = ParentOf(entry, root);
    handle = OpenForAttributes(ForCall(entry).c_str(), LinkAtEnd::Followed);
    // An outer folder that cannot be read ends the way: the ones below it still tell.
    if (!handle.IsValid() || ReadIdentity(handle.Get(), identity) != CXResult::OK) {
      break;
    }
    anchors.push_back({identity, UpperCaseText(rest)});
  }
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
  return UpperCaseText(result);
}
