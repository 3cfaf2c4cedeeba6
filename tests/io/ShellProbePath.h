// ShellProbePath.h - where the shell tests find their child process, and waiting for its
// traces.
#pragma once

#include <windows.h>

#include <string>

// The probe beside the test executable, as a UTF-8 path with '\' separators.
inline std::string ShellProbePath() {
  wchar_t path[MAX_PATH * 4];
  const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
  std::wstring folder(path, length);
  folder.resize(folder.find_last_of(L"\\/") + 1);
  const std::wstring probe = folder + L"io_shell_probe.exe";
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, probe.c_str(), static_cast<int>(probe.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, probe.c_str(), static_cast<int>(probe.size()), text.data(),
                        size, nullptr, nullptr);
  return text;
}

// Waits up to `timeoutMilliseconds` for a file the probe writes and returns its bytes; false
// when it never became readable. The probe writes it exclusively, so a read succeeds only
// once the probe has closed it.
inline bool WaitForProbeFile(const std::string& path,
                             DWORD timeoutMilliseconds,
                             std::string& contents) {
  const int size =
      ::MultiByteToWideChar(CP_UTF8, 0, path.c_str(), static_cast<int>(path.size()), nullptr, 0);
  std::wstring widePath(static_cast<size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, path.c_str(), static_cast<int>(path.size()), widePath.data(),
                        size);
  const ULONGLONG deadline = ::GetTickCount64() + timeoutMilliseconds;
  do {
    HANDLE file = ::CreateFileW(widePath.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      char buffer[1024];
      DWORD count = 0;
      const BOOL ok = ::ReadFile(file, buffer, sizeof(buffer), &count, nullptr);
      ::CloseHandle(file);
      if (ok) {
        contents.assign(buffer, count);
        return true;
      }
    }
    ::Sleep(20);
  } while (::GetTickCount64() < deadline);
  return false;
}
