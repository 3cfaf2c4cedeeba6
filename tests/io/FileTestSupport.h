// FileTestSupport.h - files written and read with plain Win32 calls, independent of the
// streams and file-system operations under test, and paths in the framework's form.
#pragma once

#include "foundation/support/TestFolder.h"

#include <windows.h>

#include <algorithm>
#include <string>

// TestFolder paths use '\'; the framework's form uses '/'.
inline std::string FrameworkPath(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

inline std::string PathIn(const TestFolder& folder, const std::string& name) {
  return FrameworkPath(folder.PathOf(name));
}

inline std::wstring WidePath(const std::string& path) {
  std::wstring wide;
  const int count =
      ::MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
  wide.resize(static_cast<size_t>(count));
  ::MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), wide.data(), count);
  std::replace(wide.begin(), wide.end(), L'/', L'\\');
  return wide;
}

// Creates or empties the file and writes the bytes; false on any failure.
inline bool WriteFileBytes(const std::string& path, const std::string& bytes) {
  HANDLE file = ::CreateFileW(WidePath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return false;
  }
  DWORD written = 0;
  const BOOL ok = bytes.empty() || ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()),
                                               &written, nullptr);
  ::CloseHandle(file);
  return ok && written == bytes.size();
}

// The whole file; "<missing>" when it cannot be opened.
inline std::string ReadFileBytes(const std::string& path) {
  HANDLE file = ::CreateFileW(WidePath(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return "<missing>";
  }
  std::string bytes;
  char buffer[65536];
  DWORD count = 0;
  while (::ReadFile(file, buffer, sizeof(buffer), &count, nullptr) && count > 0) {
    bytes.append(buffer, count);
  }
  ::CloseHandle(file);
  return bytes;
}

inline bool PathExists(const std::string& path) {
  return ::GetFileAttributesW(WidePath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

inline bool MakeFolder(const std::string& path) {
  return ::CreateDirectoryW(WidePath(path).c_str(), nullptr) != 0;
}
