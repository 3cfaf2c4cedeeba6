// TestFolder.cpp - a uniquely named temporary folder for one test case.
#include "foundation/support/TestFolder.h"
#include "foundation/support/TestWide.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace {

std::string Narrow(const std::wstring& wide) {
  if (wide.empty())
    return std::string();
  const int count = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                          nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<size_t>(count), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), count,
                        nullptr, nullptr);
  return text;
}

void RemoveTreeWide(const std::wstring& path) {
  WIN32_FIND_DATAW entry;
  // Children go first because RemoveDirectoryW needs an empty folder, and attributes are reset so
  // read-only entries can be deleted; a missing folder just makes each call fail, with no error
  // reported.
  HANDLE search = ::FindFirstFileW((path + L"\\*").c_str(), &entry);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = entry.cFileName;
      if (name == L"." || name == L"..")
        continue;
      const std::wstring child = path + L"\\" + name;
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTreeWide(child);
      } else {
        ::SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileW(child.c_str());
      }
    } while (::FindNextFileW(search, &entry));
    ::FindClose(search);
  }
  ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  ::RemoveDirectoryW(path.c_str());
}

}  // namespace

TestFolder::TestFolder() {
  // The counter is shared by every instance in the process, so two folders made within the same
  // tick still get different names.
  static std::atomic<int> serial{0};
  wchar_t temp[MAX_PATH + 1];
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, temp);
  std::wstring base(temp, length);
  // Trailing separators are stripped because each generated name begins with its own backslash.
  while (!base.empty() && (base.back() == L'\\' || base.back() == L'/'))
    base.pop_back();
  // CreateDirectoryW fails when the name already exists, so a clash moves on to the next serial;
  // after 1000 failures the constructor throws.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    wchar_t name[96];
    std::swprintf(name, 96, L"\\cxtest-%lu-%lu-%d", ::GetCurrentProcessId(), ::GetTickCount(),
                  serial.fetch_add(1));
    const std::wstring candidate = base + name;
    if (::CreateDirectoryW(candidate.c_str(), nullptr)) {
      m_path = Narrow(candidate);
      return;
    }
  }
  throw std::runtime_error("TestFolder: cannot create a temporary folder");
}

TestFolder::~TestFolder() {
  RemoveFolderTree(m_path);
}

std::string TestFolder::PathOf(const std::string& name) const {
  return m_path + "\\" + name;
}

void RemoveFolderTree(const std::string& path) {
  // An empty path is skipped, because the search pattern would otherwise become "\*", the root of
  // the current drive.
  if (!path.empty())
    RemoveTreeWide(Widen(path));
}
