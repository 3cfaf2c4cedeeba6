// WizardProgramRig.h - a program copy configured for wizard runs: a product configuration
// with a bundle id of its own (its settings folder removed afterwards), no locale texts, and
// a test log per start.
#pragma once

#include "DorvaneProgramCopy.h"

#include <functional>
#include <string>
#include <vector>

class WizardProgramRig {
 public:
  // extraConfig: more lines of patch-config.txt, each ending with CR.
  explicit WizardProgramRig(const std::string& extraConfig = std::string());
  ~WizardProgramRig();

  bool IsReady() const { return m_program.IsReady(); }
  const DorvaneProgramCopy& Program() const { return m_program; }
  const std::string& BundleId() const { return m_bundleId; }
  // Starts the copy with its test log in logName inside the rig's folder.
  RunningProgram Start(const std::vector<std::string>& arguments,
                       const std::string& logName = "log.txt") const;
  // The lines of that log so far.
  std::vector<std::string> LogLines(const std::string& logName = "log.txt") const;
  std::string LogPath(const std::string& logName) const { return m_logs.PathOf(logName); }

 private:
  DorvaneProgramCopy m_program;
  TestFolder m_logs;
  std::string m_bundleId;
};

// The CR LF ended lines of a text; an unended last line is left out (still being written).
std::vector<std::string> SplitLines(const std::string& text);

// Polls the condition until it holds, at most 30 s and no longer than the program runs.
bool WaitWhileRunning(const RunningProgram& program, const std::function<bool()>& condition);
