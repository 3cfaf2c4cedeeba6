// DorvaneProgramCopy.cpp - copying and running the program.
#include "DorvaneProgramCopy.h"

#include "NetTestServer.h"
#include "driver/UIDriver.h"

#include <windows.h>

#include <cstdio>
#include <fstream>

namespace {

constexpr DWORD kRunTimeoutMilliseconds = 60000;
constexpr DWORD kRunningWaitMilliseconds = 30000;

std::string CommandLineOf(const std::string& program, const std::vector<std::string>& arguments) {
  std::string commandLine = QuoteArgument(program);
  for (const std::string& argument : arguments) {
    commandLine += " " + QuoteArgument(argument);
  }
  return commandLine;
}

}  // namespace

std::string QuoteArgument(const std::string& argument) {
  std::string quoted = "\"";
  size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count as escapes only before a quote: double them there.
    quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, '\\');  // They stand before the closing quote.
  return quoted + "\"";
}

DorvaneProgramCopy::DorvaneProgramCopy() {
  const std::string app = Folder();
  m_ready = ::CreateDirectoryW(Widen(app).c_str(), nullptr) &&
            ::CreateDirectoryW(Widen(app + "\\data").c_str(), nullptr) &&
            ::CopyFileW(Widen(ExecutableFolder() + "\\dorvane.exe").c_str(),
                        Widen(app + "\\dorvane.exe").c_str(), TRUE);
}

void DorvaneProgramCopy::WriteDataFile(const std::string& name, const std::string& bytes) const {
  std::ofstream(Widen(Folder() + "\\data\\" + name).c_str(), std::ios::binary) << bytes;
}

bool DorvaneProgramCopy::CopyDataFile(const std::string& name,
                                      const std::string& sourcePath) const {
  return ::CopyFileW(Widen(sourcePath).c_str(), Widen(Folder() + "\\data\\" + name).c_str(), FALSE);
}

int DorvaneProgramCopy::Run(const std::vector<std::string>& arguments, std::string& output) const {
  output.clear();
  const std::string program = ProgramPath();
  const std::string commandLine = CommandLineOf(program, arguments);
  const std::string outputPath = m_folder.PathOf("output.txt");
  SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
  HANDLE outputFile =
      ::CreateFileW(Widen(outputPath).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (outputFile == INVALID_HANDLE_VALUE) {
    return -1;
  }
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  startup.hStdOutput = outputFile;
  startup.hStdError = outputFile;
  PROCESS_INFORMATION process = {};
  std::wstring wideCommandLine = Widen(commandLine);
  const BOOL started =
      ::CreateProcessW(Widen(program).c_str(), wideCommandLine.data(), nullptr, nullptr, TRUE, 0,
                       nullptr, Widen(Folder()).c_str(), &startup, &process);
  ::CloseHandle(outputFile);
  if (!started) {
    return -1;
  }
  ::CloseHandle(process.hThread);
  DWORD exitCode = 0;
  if (::WaitForSingleObject(process.hProcess, kRunTimeoutMilliseconds) != WAIT_OBJECT_0) {
    ::TerminateProcess(process.hProcess, 255);
    ::WaitForSingleObject(process.hProcess, kRunTimeoutMilliseconds);
    ::CloseHandle(process.hProcess);
    output = ReadWholeFile(outputPath);
    return -1;
  }
  ::GetExitCodeProcess(process.hProcess, &exitCode);
  ::CloseHandle(process.hProcess);
  output = ReadWholeFile(outputPath);
  return static_cast<int>(exitCode);
}

RunningProgram::RunningProgram(RunningProgram&& other) noexcept
    : m_process(other.m_process), m_processId(other.m_processId) {
  other.m_process = nullptr;
}

RunningProgram::~RunningProgram() {
  if (m_process == nullptr) {
    return;
  }
  if (::WaitForSingleObject(m_process, 0) != WAIT_OBJECT_0) {
    ::TerminateProcess(m_process, 255);
    ::WaitForSingleObject(m_process, kRunningWaitMilliseconds);
  }
  ::CloseHandle(m_process);
}

bool RunningProgram::EndedBeforeOpening(const std::string& logPath) const {
  // A started program opens its log well within this; one Wine failed to start has ended.
  constexpr DWORD kStartMilliseconds = 250;
  for (DWORD waited = 0; waited < kStartMilliseconds; waited += 5) {
    if (FileExists(logPath)) {
      return false;
    }
    if (::WaitForSingleObject(m_process, 5) == WAIT_OBJECT_0) {
      DWORD exitCode = 0;
      ::GetExitCodeProcess(m_process, &exitCode);
      return exitCode != 0 && !FileExists(logPath);  // 0: it handed its line over.
    }
  }
  return false;
}

HWND RunningProgram::WaitForWindow() const {
  for (DWORD waited = 0; waited < kRunningWaitMilliseconds; waited += 20) {
    if (HWND window = FindVisibleTopLevelWindow(m_processId)) {
      return window;
    }
    // Waits on the process, so a program that ends early stops the wait at once.
    if (m_process == nullptr || ::WaitForSingleObject(m_process, 20) == WAIT_OBJECT_0) {
      return nullptr;
    }
  }
  return nullptr;
}

int RunningProgram::WaitForExit() const {
  if (m_process == nullptr ||
      ::WaitForSingleObject(m_process, kRunningWaitMilliseconds) != WAIT_OBJECT_0) {
    return -1;
  }
  DWORD exitCode = 0;
  ::GetExitCodeProcess(m_process, &exitCode);
  return static_cast<int>(exitCode);
}

int RunningProgram::CloseAndWaitForExit(HWND window) const {
  ::PostMessageW(window, WM_CLOSE, 0, 0);
  return WaitForExit();
}

RunningProgram DorvaneProgramCopy::StartOnce(const std::vector<std::string>& arguments,
                                             const std::string& logPath) const {
  const std::string program = ProgramPath();
  std::wstring wideCommandLine = Widen(CommandLineOf(program, arguments));
  // The log variable goes to the child only: set, start, then put the old state back.
  wchar_t previous[MAX_PATH] = {};
  const bool hadPrevious = ::GetEnvironmentVariableW(L"DORVANE_TEST_LOG", previous, MAX_PATH) > 0;
  ::SetEnvironmentVariableW(L"DORVANE_TEST_LOG",
                            logPath.empty() ? nullptr : Widen(logPath).c_str());
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  const BOOL started =
      ::CreateProcessW(Widen(program).c_str(), wideCommandLine.data(), nullptr, nullptr, FALSE, 0,
                       nullptr, Widen(Folder()).c_str(), &startup, &process);
  ::SetEnvironmentVariableW(L"DORVANE_TEST_LOG", hadPrevious ? previous : nullptr);
  if (!started) {
    return RunningProgram();
  }
  ::CloseHandle(process.hThread);
  return RunningProgram(process.hProcess, process.dwProcessId);
}

RunningProgram DorvaneProgramCopy::Start(const std::vector<std::string>& arguments,
                                         const std::string& logPath) const {
  // Under load Wine now and then fails to start a process at all: it ends at once, before
  // the program ran a line of its own. Only such a start is made again, and only where it
  // shows: the program opens its test log early, so one that ended with an error before the
  // log it was given existed never ran. Whatever opened its log or still runs is the answer.
  constexpr int kMaxRestarts = 2;
  const bool showsStart = !logPath.empty() && !FileExists(logPath);
  for (int restart = 0;; ++restart) {
    RunningProgram program = StartOnce(arguments, logPath);
    if (!showsStart || restart == kMaxRestarts || !program.IsStarted() ||
        !program.EndedBeforeOpening(logPath)) {
      return program;
    }
    std::fprintf(stderr, "test> Wine failed to start %s (restart %d)\n", ProgramPath().c_str(),
                 restart + 1);
  }
}
