// CXCrashDumpTest.cpp - the crash filter, run in a child process whose
// temporary and current folders belong to the test.
#include "foundation/CXCrashDump.h"

#include "foundation/support/ProbeProcess.h"
#include "support/TestFolder.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr const wchar_t* kCrashProbe = L"foundation_crash_probe.exe";

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE search = ::FindFirstFileA((folder + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    return names;
  }
  do {
    const std::string name = found.cFileName;
    if (name != "." && name != "..") {
      names.push_back(name);
    }
  } while (::FindNextFileA(search, &found));
  ::FindClose(search);
  return names;
}

// A temporary folder and a separate current folder for the child, so a dump
// written to the current folder would show.
struct ProbeFolders {
  ProbeFolders() : temp(folder.PathOf("temp")), current(folder.PathOf("current")) {
    ::CreateDirectoryA(temp.c_str(), nullptr);
    ::CreateDirectoryA(current.c_str(), nullptr);
  }
  TestFolder folder;
  std::string temp;
  std::string current;
};

// Two threads fault at once: the first writes the dump into the temporary
// folder (the dump holds passwords, so never the program's folder), the second
// waits in the filter until the process has ended.
TEST(CXCrashDump, FaultsOnTwoThreadsLeaveOneDump) {
  ProbeFolders folders;
  ProbeProcess probe(kCrashProbe, L"fault-two-threads", folders.temp, folders.current);
  ASSERT_TRUE(probe.IsStarted());
  DWORD exitCode = 0;
  ASSERT_TRUE(probe.WaitForExit(270000, exitCode));
  EXPECT_EQ(exitCode, static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION));

  EXPECT_TRUE(FilesIn(folders.current).empty());
  const std::vector<std::string> files = FilesIn(folders.temp);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0], "crashdump.dmp");
  std::ifstream dump(folders.temp + "\\crashdump.dmp", std::ios::binary);
  char signature[4] = {};
  dump.read(signature, sizeof(signature));
  EXPECT_EQ(std::string(signature, sizeof(signature)), "MDMP");
}

// Naming a thread raises an exception that only a debugger handles; without
// one it reaches the filter, which must let the program go on.
TEST(CXCrashDump, ThreadNamingExceptionIsPassedOn) {
  ProbeFolders folders;
  ProbeProcess probe(kCrashProbe, L"name-threads", folders.temp, folders.current);
  ASSERT_TRUE(probe.IsStarted());
  DWORD exitCode = 1;
  ASSERT_TRUE(probe.WaitForExit(30000, exitCode));
  EXPECT_EQ(exitCode, 0u);
  EXPECT_EQ(probe.GetOutputLines(), std::vector<std::string>{"named"});
  EXPECT_TRUE(FilesIn(folders.temp).empty());
  EXPECT_TRUE(FilesIn(folders.current).empty());
}

}  // namespace
