// FolderOperations.cpp - folder size and folder-path creation.
#include "patch/FolderOperations.h"

#include "io/CXDirectoryIterator.h"
#include "io/CXFileSystem.h"
#include "io/CXPath.h"
#include "foundation/CXString.h"

#include <windows.h>
#include <shlobj.h>

#include <vector>

namespace {

uint64_t FileSize(const CXString& path) {
  const CXStringUTF16 nativePath = CXFileSystem::ToNativePath(path);
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(nativePath.c_str(), GetFileExInfoStandard, &data)) {
    return 0;
  }
  return (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
}

}  // namespace

uint64_t CalculateFolderSize(CXStringArgument folder) {
  uint64_t total = 0;
  std::vector<CXString> pending{CXString(folder)};
  while (!pending.empty()) {
    const CXString current = std::move(pending.back());
    pending.pop_back();
    CXDirectoryIterator entries;
    if (entries.Begin(current) != CXResult::OK) {
      continue;  // Gone or unreadable: it adds nothing.
    }
    for (; entries.IsValid(); entries.Next()) {
      if (entries.IsReparsePoint()) {
        continue;
      }
      if (entries.IsFolder()) {
        pending.push_back(entries.GetPath());
      } else {
        total += FileSize(entries.GetPath());
      }
    }
  }
  return total;
}

bool CreateFolderPath(CXStringArgument path) {
  CXString existing(path);
  std::vector<CXString> missing;  // Innermost first.
  while (!existing.IsEmpty() && !CXFileSystem::IsFolder(existing)) {
    missing.push_back(existing);
    const CXString parent = GetParentPath(existing);
    if (parent == existing) {
      break;
    }
    existing = parent;
  }
  for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder) {
    const CXResult result = CXFileSystem::CreateFolder(*folder);
    if (result != CXResult::OK && result != CXResult::AlreadyExists) {
      return false;
    }
  }
  return CXFileSystem::IsFolder(path);
}

CXString NormaliseTargetPath(CXStringArgument path) {
  int64_t length = path.GetLength();
  while (length > 0 && path.GetData()[length - 1] == '/') {
    --length;
  }
  return CXString::FromBytes(path.GetData(), length);
}

CXString GetKnownFolderPath(const GUID& folderId) {
  PWSTR text = nullptr;
  CXString path;
  if (SUCCEEDED(::SHGetKnownFolderPath(folderId, KF_FLAG_DONT_VERIFY, nullptr, &text))) {
    path = CXFileSystem::FromNativePath(text);
  }
  ::CoTaskMemFree(text);  // Also after a failure, which may leave a block.
  return path;
}
