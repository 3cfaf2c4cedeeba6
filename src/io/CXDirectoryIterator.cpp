// CXDirectoryIterator.cpp - folder listing over FindFirstFileW and FindNextFileW.
#include "io/CXDirectoryIterator.h"

#include "io/CXPath.h"
#include "foundation/CXStringUTF16.h"

#include <cwchar>
#include <utility>

namespace {

// Compares the whole name, so names such as "..a" or ".git" are kept.
bool IsDotEntry(const wchar_t* name) {
  return std::wcscmp(name, L".") == 0 || std::wcscmp(name, L"..") == 0;
}

}  // namespace

CXDirectoryIterator::CXDirectoryIterator() : m_entry() {}

CXResult CXDirectoryIterator::Begin(CXStringArgument folder) {
  Close();
  CXString pattern(folder);
  AppendPathComponent(pattern, "*");
  const CXStringUTF16 nativePattern = CXFileSystem::ToNativePath(pattern);
  CXScopedFindHandle find(::FindFirstFileW(nativePattern.c_str(), &m_entry));
  if (!find.IsValid()) {
    return CXResult::NotFound;
  }
  m_find = std::move(find);
  m_folder = CXString(folder);
  StripTrailingSlashes(m_folder);
  // A folder holding only "." and ".." is closed here, so Begin returns OK with IsValid false.
  SkipDotEntries();
  return CXResult::OK;
}

void CXDirectoryIterator::Next() {
  if (!m_find.IsValid()) {
    return;
  }
  // A false answer ends the listing whether the reason is the last entry or an error.
  if (!::FindNextFileW(m_find.Get(), &m_entry)) {
    Close();
    return;
  }
  SkipDotEntries();
}

// Loops because "." and ".." can come in either order and are not guaranteed to be first.
void CXDirectoryIterator::SkipDotEntries() {
  while (m_find.IsValid() && IsDotEntry(m_entry.cFileName)) {
    if (!::FindNextFileW(m_find.Get(), &m_entry)) {
      Close();
    }
  }
}

// Closes the handle and clears the folder; calling it on a closed iterator does nothing more.
void CXDirectoryIterator::Close() {
  m_find.Reset(nullptr);
  m_folder.Clear();
}

bool CXDirectoryIterator::IsFolder() const {
  return IsValid() && (m_entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool CXDirectoryIterator::IsReparsePoint() const {
  return IsValid() && (m_entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

CXString CXDirectoryIterator::GetPath() const {
  if (!IsValid()) {
    return CXString();
  }
  CXStringUTF16 name;
  static_cast<void>(name.AppendWideText(m_entry.cFileName));  // A lone low surrogate ends it.
  CXString path = m_folder;
  if (path.IsNotEmpty()) {  // A listing of the current folder ("") gives bare names.
    path.Append("/");
  }
  path.Append(name.ToUTF8());
  return path;
}
