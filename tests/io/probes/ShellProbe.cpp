// ShellProbe.cpp - a child process for the shell tests.
//
// Usage: io_shell_probe [mode [argument]]
//   (none)             writes "probe-ran.txt" beside its own executable
//   cwd-marker <text>  writes "<text>|<parent's image name>|admin=<0 or 1>" to "probe-ran.txt"
//                      (admin: whether it holds the Administrators group) in the folder
//                      it was started in, after leaving that folder (so the test can delete
//                      it)
//   echo               copies standard input to standard output until input ends
//   write <n>          writes n bytes (7i + 3) mod 256 to standard output, exits with 7
//   exit-silent        writes nothing and exits with 3
//   close-and-wait     closes standard output, then waits until standard input ends
#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <cstdlib>
#include <cwctype>
#include <string>
#include <vector>

namespace {

constexpr int kExitOK = 0;
constexpr int kExitUsage = 2;
constexpr int kExitSilent = 3;
constexpr int kExitWrote = 7;

bool WriteTextFile(const std::wstring& path, const std::wstring& text) {
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return false;
  }
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), bytes.data(), size,
                        nullptr, nullptr);
  DWORD written = 0;
  const bool ok =
      ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) != 0;
  ::CloseHandle(file);
  return ok;
}

std::wstring ExecutableFolder() {
  wchar_t path[MAX_PATH * 4];
  const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
  std::wstring folder(path, length);
  folder.resize(folder.find_last_of(L"\\/") + 1);
  return folder;
}

int MarkBesideExecutable() {
  return WriteTextFile(ExecutableFolder() + L"probe-ran.txt", L"ran") ? kExitOK : kExitUsage;
}

// The image name of the process that started this one, in lower case; "" when unknown.
std::wstring ParentImageName() {
  HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) {
    return L"";
  }
  const DWORD self = ::GetCurrentProcessId();
  DWORD parent = 0;
  std::vector<PROCESSENTRY32W> entries;
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof(entry);
  for (BOOL more = ::Process32FirstW(snapshot, &entry); more;
       more = ::Process32NextW(snapshot, &entry)) {
    entries.push_back(entry);
    if (entry.th32ProcessID == self) {
      parent = entry.th32ParentProcessID;
    }
  }
  ::CloseHandle(snapshot);
  for (const PROCESSENTRY32W& candidate : entries) {
    if (candidate.th32ProcessID == parent) {
      std::wstring name = candidate.szExeFile;
      for (wchar_t& c : name) {
        c = static_cast<wchar_t>(::towlower(c));
      }
      return name;
    }
  }
  return L"";
}

bool IsAdministrator() {
  BYTE administrators[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof(administrators);
  BOOL member = FALSE;
  return ::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size) &&
         ::CheckTokenMembership(nullptr, administrators, &member) && member;
}

int MarkStartFolder(const std::wstring& text) {
  wchar_t current[MAX_PATH * 4];
  const DWORD length = ::GetCurrentDirectoryW(MAX_PATH * 4, current);
  std::wstring folder(current, length);
  if (!folder.empty() && folder.back() != L'\\') {
    folder += L'\\';
  }
  ::SetCurrentDirectoryW(ExecutableFolder().c_str());
  return WriteTextFile(folder + L"probe-ran.txt", text + L"|" + ParentImageName() + L"|admin=" +
                                                      (IsAdministrator() ? L"1" : L"0"))
             ? kExitOK
             : kExitUsage;
}

int Echo() {
  HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  char buffer[4096];
  DWORD count = 0;
  while (::ReadFile(input, buffer, sizeof(buffer), &count, nullptr) && count != 0) {
    DWORD written = 0;
    if (!::WriteFile(output, buffer, count, &written, nullptr)) {
      return kExitUsage;
    }
  }
  return kExitOK;
}

int WritePattern(size_t n) {
  std::vector<char> bytes(n);
  for (size_t i = 0; i < n; ++i) {
    bytes[i] = static_cast<char>((i * 7 + 3) & 0xff);
  }
  DWORD written = 0;
  // One write, so that the reader finds more bytes waiting than one small read takes.
  ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(n), &written,
              nullptr);
  return kExitWrote;
}

int CloseAndWait() {
  ::CloseHandle(::GetStdHandle(STD_OUTPUT_HANDLE));
  char buffer[256];
  DWORD count = 0;
  while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof(buffer), &count, nullptr) &&
         count != 0) {
  }
  return kExitOK;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  if (argc < 2) {
    return MarkBesideExecutable();
  }
  const std::wstring mode = argv[1];
  if (mode == L"cwd-marker" && argc >= 3) {
    return MarkStartFolder(argv[2]);
  }
  if (mode == L"echo") {
    return Echo();
  }
  if (mode == L"write" && argc >= 3) {
    return WritePattern(static_cast<size_t>(std::wcstoul(argv[2], nullptr, 10)));
  }
  if (mode == L"exit-silent") {
    return kExitSilent;
  }
  if (mode == L"close-and-wait") {
    return CloseAndWait();
  }
  return kExitUsage;
}
