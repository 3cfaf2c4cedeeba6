// ProbeProcess.h - runs a probe executable as a child process for a test.
//
// The probe lies beside the test executable. The child gets its own temporary folder (TMP and
// TEMP), so crash dumps of parallel test cases never collide, and its own current folder; its
// standard output is read through a pipe. A child still running when the object dies is terminated.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

class ProbeProcess {
 public:
  // Starts `executable` (a file name beside the test executable) with `mode`
  // as its argument. Both folders are UTF-8 paths of existing folders.
  ProbeProcess(const wchar_t* executable,
               const wchar_t* mode,
               const std::string& tempFolder,
               const std::string& currentFolder);
  ~ProbeProcess();
  ProbeProcess(const ProbeProcess&) = delete;
  ProbeProcess& operator=(const ProbeProcess&) = delete;

  bool IsStarted() const { return m_process != nullptr; }

  // Reads standard output until its first line is complete; that line,
  // without its line end (the child's text-mode output ends lines with CR LF). False when none is
  // complete within the time-out.
  bool ReadFirstLine(std::string& line, DWORD timeoutMilliseconds);

  // Reads standard output until the child ends. False when it is still
  // running after the time-out.
  bool WaitForExit(DWORD timeoutMilliseconds, DWORD& exitCode);

  // Everything read from standard output so far, line ends as written.
  const std::string& GetOutput() const { return m_output; }

  // The lines of GetOutput without their line ends.
  std::vector<std::string> GetOutputLines() const;

 private:
  // Moves whatever the pipe holds into m_output without blocking; false once
  // the child has closed its end.
  bool Drain();

  HANDLE m_process = nullptr;
  HANDLE m_outputPipe = nullptr;  // Our read end.
  std::string m_output;
};
