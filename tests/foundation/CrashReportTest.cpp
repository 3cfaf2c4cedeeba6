// CrashReportTest.cpp - a test process that crashes ends at once, with its exception code in
// its output, rather than being held by a debugger until the test's time limit.
#include "foundation/support/ProbeProcess.h"
#include "support/TestFolder.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace {

// The probe faults without a filter of its own, as a test executable does when a test crashes.
// The system would start its debugger for such a fault unless the tests' environment
// (tools/env.sh) keeps it from starting.
TEST(CrashReport, CrashedProcessEndsWithItsExceptionCodeInItsOutput) {
  TestFolder folder;
  ProbeProcess probe(L"foundation_crash_probe.exe", L"fault", folder.Path(), folder.Path());
  ASSERT_TRUE(probe.IsStarted());
  DWORD exitCode = 0;
  // Generous: only a debugger holding the crashed process takes anywhere near this long.
  ASSERT_TRUE(probe.WaitForExit(120000, exitCode)) << "still held after its crash";
  EXPECT_EQ(exitCode, static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION));
  EXPECT_NE(probe.GetOutput().find("Crashed: unhandled exception 0xc0000005 at 0x"),
            std::string::npos)
      << probe.GetOutput();
}

}  // namespace
