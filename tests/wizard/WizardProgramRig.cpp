// WizardProgramRig.cpp - the wizard runs' program copy and its logs.
#include "WizardProgramRig.h"

#include "NetTestServer.h"

#include "patch/DorvanePatchSettings.h"
#include "io/CXPath.h"

#include <windows.h>

WizardProgramRig::WizardProgramRig(const std::string& extraConfig) {
  // The process id and tick count keep bundle ids, and so settings folders, apart across test
  // processes and across rigs made in one process.
  m_bundleId = "WizardProgramRig-" + std::to_string(::GetCurrentProcessId()) + "-" +
               std::to_string(::GetTickCount64());
  m_program.WriteDataFile("patch-config.txt", "application-bundle-id \"" + m_bundleId +
                                                  "\"\rproduct-name \"Foo\"\r" + extraConfig);
}

WizardProgramRig::~WizardProgramRig() {
  // Removes the whole folder that holds this bundle id's settings file.
  const CXString settingsFile = DorvanePatchSettings::GetSettingsFilePath(m_bundleId);
  RemoveFolderTree(CXFileSystem::ToWindowsPath(GetParentPath(settingsFile)).GetData());
}

RunningProgram WizardProgramRig::Start(const std::vector<std::string>& arguments,
                                       const std::string& logName) const {
  return m_program.Start(arguments, LogPath(logName));
}

// Only lines ended by CR LF are kept: "a\r\nb" gives {"a"}.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end = text.find("\r\n"); end != std::string::npos;
       start = end + 2, end = text.find("\r\n", start)) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

std::vector<std::string> WizardProgramRig::LogLines(const std::string& logName) const {
  return SplitLines(ReadWholeFile(LogPath(logName)));
}

bool WaitWhileRunning(const RunningProgram& program, const std::function<bool()>& condition) {
  constexpr DWORD kWaitMilliseconds = 30000;
  // When the process cannot be opened, it counts as ended: the condition is checked once more and
  // the wait stops.
  const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, program.ProcessId());
  bool holds = condition();
  for (DWORD waited = 0; !holds && waited < kWaitMilliseconds; waited += 20) {
    // The 20 ms wait on the process is also the polling interval; once the process ends, the
    // condition gets one last check before the loop stops.
    const bool ended = process == nullptr || ::WaitForSingleObject(process, 20) == WAIT_OBJECT_0;
    holds = condition();
    if (ended) {
      break;
    }
  }
  if (process != nullptr) {
    ::CloseHandle(process);
  }
  return holds;
}
