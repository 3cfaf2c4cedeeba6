// DorvaneProgramCopy.h - a copy of dorvane.exe with a data folder of its own in a test
// folder, run as a child process the way the host application runs it.
//
// The program's application folder is its own folder, so the copy reads the test's
// data/patch-config.txt and trusts the test's data/openssl.crt.
#pragma once

#include "foundation/support/TestFolder.h"

#include <string>
#include <vector>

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

 private:
  TestFolder m_folder;
  bool m_ready = false;
};

// The text as one command-line argument, as CommandLineToArgvW reads it back.
std::string QuoteArgument(const std::string& argument);
