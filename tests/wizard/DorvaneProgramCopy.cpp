// DorvaneProgramCopy.cpp - copying and running the program.
#include "DorvaneProgramCopy.h"

#include "NetTestServer.h"

#include <windows.h>

#include <fstream>

namespace {

constexpr DWORD kRunTimeoutMilliseconds = 60000;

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
  const std::string program = Folder() + "\\dorvane.exe";
  std::string commandLine = QuoteArgument(program);
  for (const std::string& argument : arguments) {
    commandLine += " " + QuoteArgument(argument);
  }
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
