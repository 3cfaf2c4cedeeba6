// DorvaneProgramCopy.h - a copy of dorvane.exe with a data folder of its own in a test
// folder, run as a child process the way the host application runs it.
//
// The program's application folder is its own folder, so the copy reads the test's
// data/patch-config.txt and trusts the test's data/openssl.crt.
#pragma once

#include "foundation/support/TestFolder.h"

#include <windows.h>

#include <string>
#include <vector>

// A started copy of the program that runs on its own; the destructor ends it when it is
// still running, so a failed test leaves no wizard behind.
class RunningProgram {
 public:
  RunningProgram() = default;
  RunningProgram(HANDLE process, DWORD processId) : m_process(process), m_processId(processId) {}
  RunningProgram(RunningProgram&& other) noexcept;
  RunningProgram& operator=(RunningProgram&&) = delete;
  ~RunningProgram();

  bool IsStarted() const { return m_process != nullptr; }
  DWORD ProcessId() const { return m_processId; }
  // Its first visible top-level window, waiting up to 30 s for one; null when none came.
  HWND WaitForWindow() const;
  // Its exit code, waiting up to 30 s; -1 when it is still running then.
  int WaitForExit() const;
  // Asks the window to close (WM_CLOSE, as its close box does), then WaitForExit.
  int CloseAndWaitForExit(HWND window) const;
  // Whether it ended with an error, within a moment of its start, before the test log at
  // logPath existed: a process Wine failed to start.
  bool EndedBeforeOpening(const std::string& logPath) const;

 private:
  HANDLE m_process = nullptr;
  DWORD m_processId = 0;
};

class DorvaneProgramCopy {
 public:
  // Copies dorvane.exe from beside the test executable.
  DorvaneProgramCopy();

  bool IsReady() const { return m_ready; }
  // The folder holding the copy, '\' separators.
  std::string Folder() const { return m_folder.PathOf("app"); }
  void WriteDataFile(const std::string& name, const std::string& bytes) const;
  bool CopyDataFile(const std::string& name, const std::string& sourcePath) const;

  // Runs the copy with the arguments (UTF-8, quoted for the command line) and waits up to
  // 60 s. The exit code, or -1 when it did not start or end. output receives what it wrote
  // to standard output and standard error.
  int Run(const std::vector<std::string>& arguments, std::string& output) const;
  // Starts the copy with the arguments and returns at once; the test log goes to the file
  // named by logPath when it is not empty. Not started: IsStarted is false. A start Wine
  // failed to make is made again when it shows (a log named that did not exist yet).
  RunningProgram Start(const std::vector<std::string>& arguments,
                       const std::string& logPath = std::string()) const;
  // The program file of the copy.
  std::string ProgramPath() const { return Folder() + "\\dorvane.exe"; }

 private:
  RunningProgram StartOnce(const std::vector<std::string>& arguments,
                           const std::string& logPath) const;

  TestFolder m_folder;
  bool m_ready = false;
};

// The text as one command-line argument, as CommandLineToArgvW reads it back.
std::string QuoteArgument(const std::string& argument);
