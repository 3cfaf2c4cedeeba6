// ProbeProcess.cpp - runs a probe executable as a child process for a test.
#include "foundation/support/ProbeProcess.h"
#include "foundation/support/TestWide.h"

#include <windows.h>

#include <string>
#include <vector>

namespace {

std::wstring ProbePath(const wchar_t* executable) {
  wchar_t path[MAX_PATH];
  const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, length);
  // Cutting after the last backslash keeps that backslash, so "C:\t\app.exe" becomes "C:\t\" plus
  // the probe name; a path with no backslash gives just the name.
  folder.resize(folder.find_last_of(L'\\') + 1);
  return folder + executable;
}

// Sets an environment variable for the lifetime of the object; children
// started meanwhile inherit it.
class ScopedEnvironmentVariable {
 public:
  // The previous value is saved before it is replaced; an empty or missing variable counts as
  // absent, and the destructor then deletes the variable instead of setting a value.
  ScopedEnvironmentVariable(const wchar_t* name, const std::wstring& value) : m_name(name) {
    wchar_t old[MAX_PATH * 2];
    const DWORD length = ::GetEnvironmentVariableW(name, old, MAX_PATH * 2);
    m_hadValue = length > 0 && length < MAX_PATH * 2;
    if (m_hadValue) {
      m_oldValue.assign(old, length);
    }
    ::SetEnvironmentVariableW(name, value.c_str());
  }
  ~ScopedEnvironmentVariable() {
    ::SetEnvironmentVariableW(m_name, m_hadValue ? m_oldValue.c_str() : nullptr);
  }
  ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
  ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

 private:
  const wchar_t* m_name;
  bool m_hadValue = false;
  std::wstring m_oldValue;
};

}  // namespace

ProbeProcess::ProbeProcess(const wchar_t* executable,
                           const wchar_t* mode,
                           const std::string& tempFolder,
                           const std::string& currentFolder) {
  SECURITY_ATTRIBUTES inheritable = {sizeof(inheritable), nullptr, TRUE};
  HANDLE writeEnd = nullptr;
  // On failure the read end is reset to null and no process starts, so IsStarted is false and the
  // destructor closes nothing.
  if (!::CreatePipe(&m_outputPipe, &writeEnd, &inheritable, 0)) {
    m_outputPipe = nullptr;
    return;
  }
  ::SetHandleInformation(m_outputPipe, HANDLE_FLAG_INHERIT, 0);

  const std::wstring folder = Widen(tempFolder) + L"\\";
  // TMP and TEMP change in this process's own environment until the constructor returns; the child
  // inherits them because a null environment is passed to CreateProcessW.
  const ScopedEnvironmentVariable tmp(L"TMP", folder);
  const ScopedEnvironmentVariable temp(L"TEMP", folder);

  std::wstring commandLine = L"\"" + ProbePath(executable) + L"\" " + mode;
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  startup.hStdOutput = writeEnd;
  startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process = {};
  if (::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                       Widen(currentFolder).c_str(), &startup, &process)) {
    m_process = process.hProcess;
    ::CloseHandle(process.hThread);
  }
  // Only the child may hold the write end, or the pipe never reports its end.
  ::CloseHandle(writeEnd);
}

ProbeProcess::~ProbeProcess() {
  if (m_process != nullptr) {
    // A zero wait tells whether the child still runs; if so it is terminated and given up to 5 s
    // to end before its handle is closed.
    if (::WaitForSingleObject(m_process, 0) == WAIT_TIMEOUT) {
      ::TerminateProcess(m_process, 1);
      ::WaitForSingleObject(m_process, 5000);
    }
    ::CloseHandle(m_process);
  }
  if (m_outputPipe != nullptr) {
    ::CloseHandle(m_outputPipe);
  }
}

bool ProbeProcess::Drain() {
  for (;;) {
    DWORD available = 0;
    if (!::PeekNamedPipe(m_outputPipe, nullptr, 0, nullptr, &available, nullptr)) {
      return false;
    }
    if (available == 0) {
      return true;
    }
    char buffer[4096];
    DWORD read = 0;
    // Asking for no more than PeekNamedPipe reported keeps ReadFile from waiting; each round reads
    // 4096 bytes at most.
    if (!::ReadFile(m_outputPipe, buffer, sizeof(buffer) < available ? sizeof(buffer) : available,
                    &read, nullptr)) {
      return false;
    }
    m_output.append(buffer, read);
  }
}

bool ProbeProcess::ReadFirstLine(std::string& line, DWORD timeoutMilliseconds) {
  // One deadline covers every round; m_output is searched from its start, so a second call returns
  // the same line.
  const ULONGLONG deadline = ::GetTickCount64() + timeoutMilliseconds;
  while (m_process != nullptr) {
    const bool open = Drain();
    const size_t end = m_output.find('\n');
    if (end != std::string::npos) {
      // One CR before the LF is dropped: "ready\r\nmore" yields "ready", and a "\n" at the very
      // start yields an empty line.
      line = m_output.substr(0, end > 0 && m_output[end - 1] == '\r' ? end - 1 : end);
      return true;
    }
    // A closed pipe with no complete line fails at once, without waiting out the time-out.
    if (!open || ::GetTickCount64() >= deadline) {
      return false;
    }
    ::Sleep(10);
  }
  return false;
}

bool ProbeProcess::WaitForExit(DWORD timeoutMilliseconds, DWORD& exitCode) {
  const ULONGLONG deadline = ::GetTickCount64() + timeoutMilliseconds;
  while (m_process != nullptr) {
    Drain();
    // The 10 ms wait is the poll interval, and the drain after exit picks up output written just
    // before it.
    if (::WaitForSingleObject(m_process, 10) == WAIT_OBJECT_0) {
      Drain();
      return ::GetExitCodeProcess(m_process, &exitCode) != FALSE;
    }
    if (::GetTickCount64() >= deadline) {
      return false;
    }
  }
  return false;
}

// Splits on LF and drops one CR before it; a final LF adds no empty line. For "a\n\nb\n" the
// result is "a", "", "b", and empty output gives no lines.
std::vector<std::string> ProbeProcess::GetOutputLines() const {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < m_output.size()) {
    size_t end = m_output.find('\n', start);
    if (end == std::string::npos) {
      end = m_output.size();
    }
    const size_t cut = end > start && m_output[end - 1] == '\r' ? end - 1 : end;
    lines.push_back(m_output.substr(start, cut - start));
    start = end + 1;
  }
  return lines;
}
