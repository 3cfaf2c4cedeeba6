// CXLogTest.cpp - log lines, assertion lines and standard output flushing.
// The test environment pins TZ=UTC, so local time is UTC.
#include "foundation/CXLog.h"

#include "foundation/CXStringEdit.h"
#include "foundation/CXTime.h"
#include "foundation/support/ProbeProcess.h"
#include "support/TestFolder.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <regex>
#include <string>
#include <vector>

namespace {

constexpr const wchar_t* kCrashProbe = L"foundation_crash_probe.exe";

// "YYMMDD.hh:mm:ss.mmm| " then the text.
const std::regex kLinePattern(R"(\d{6}\.\d{2}:\d{2}:\d{2}\.\d{3}\| (.*))");

std::vector<std::string> g_lines;
void CaptureLine(const char* line) {
  g_lines.emplace_back(line);
}

// Installs the capturing sink for one test.
class CapturedLines {
 public:
  CapturedLines() {
    g_lines.clear();
    SetLogSink(CaptureLine);
  }
  ~CapturedLines() { SetLogSink(nullptr); }
  CapturedLines(const CapturedLines&) = delete;
  CapturedLines& operator=(const CapturedLines&) = delete;

  const std::vector<std::string>& Get() const { return g_lines; }
};

TEST(CXLog, PrefixShowsLocalTimeToTheMillisecond) {
  const struct {
    const char* name;
    int64_t milliseconds;
    const char* prefix;
  } cases[] = {
      {"Example", 1646489229123, "220305.14:07:09.123| "},
      {"CenturyAndPaddedMilliseconds", 946684799005, "991231.23:59:59.005| "},
      {"Year2000", 946684800000, "000101.00:00:00.000| "},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    CXStringEdit edit;
    edit.AppendArgument("keep ");
    AppendLogLinePrefix(edit, CXTime(row.milliseconds));
    EXPECT_EQ(std::string(edit.AsArgument().AsStringView()), std::string("keep ") + row.prefix);
  }
}

TEST(CXLog, WritesPrefixedWholeLines) {
  CapturedLines lines;
  const std::string longText = "X> " + std::string(597, 'l');  // Beyond the inline buffer.
  const std::string veryLongText = "X> " + std::string(9000, 'v');
  WriteLogLine("X> y");
  WriteLogLine(longText);
  WriteLogLine(veryLongText);
  WriteLogLine("");

  const std::string expected[] = {"X> y", longText, veryLongText, ""};
  ASSERT_EQ(lines.Get().size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(lines.Get()[i], match, kLinePattern)) << lines.Get()[i];
    EXPECT_EQ(match[1].str(), expected[i]);
  }
}

std::vector<std::string> g_hookCalls;
bool g_hookConsumes = false;
bool RecordingHook(const char* line, const char* sameLine) {
  g_hookCalls.emplace_back(line);
  EXPECT_EQ(line, sameLine);
  return g_hookConsumes;
}

// With no debugger attached an assertion line only prints: it goes to the
// output and to the hook, whether or not the hook consumes it.
TEST(CXLog, AssertLineGoesToOutputAndHook) {
  CapturedLines lines;
  SetAssertionHook(RecordingHook);
  for (bool consumes : {true, false}) {
    SCOPED_TRACE(consumes ? "Consumed" : "NotConsumed");
    g_hookConsumes = consumes;
    g_lines.clear();
    g_hookCalls.clear();
    WriteAssertLine("CXLogTest> failed");
    ASSERT_EQ(lines.Get().size(), 1u);
    ASSERT_EQ(g_hookCalls.size(), 1u);
    EXPECT_EQ(g_hookCalls[0], lines.Get()[0]);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(g_hookCalls[0], match, kLinePattern));
    EXPECT_EQ(match[1].str(), "CXLogTest> failed");
  }

  SetAssertionHook(nullptr);
  g_hookCalls.clear();
  WriteAssertLine("CXLogTest> unhooked");
  EXPECT_TRUE(g_hookCalls.empty());
  EXPECT_EQ(lines.Get().size(), 2u);
}

// Redirected standard output is fully buffered by the run-time library: the
// line must reach the pipe while the writer still runs.
TEST(CXLog, StandardOutputIsFlushedPerLine) {
  TestFolder folder;
  ProbeProcess probe(kCrashProbe, L"log-then-wait", folder.Path(), folder.Path());
  ASSERT_TRUE(probe.IsStarted());
  std::string line;
  ASSERT_TRUE(probe.ReadFirstLine(line, 10000)) << "output so far: " << probe.GetOutput();
  std::smatch match;
  ASSERT_TRUE(std::regex_match(line, match, kLinePattern)) << line;
  EXPECT_EQ(match[1].str(), "CrashProbe::LogThenWait> waiting");
}

// Long lines written by several threads at once stay whole on standard output.
TEST(CXLog, ConcurrentLongLinesStayWhole) {
  TestFolder folder;
  ProbeProcess probe(kCrashProbe, L"log-from-threads", folder.Path(), folder.Path());
  ASSERT_TRUE(probe.IsStarted());
  DWORD exitCode = 1;
  ASSERT_TRUE(probe.WaitForExit(30000, exitCode));
  EXPECT_EQ(exitCode, 0u);

  int count = 0;
  for (const std::string& line : probe.GetOutputLines()) {
    SCOPED_TRACE(count);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(line, match, kLinePattern)) << line.substr(0, 80);
    const std::string text = match[1].str();
    const std::string head = "CrashProbe::LoggingThread> ";
    ASSERT_EQ(text.size(), 700u);
    ASSERT_EQ(text.compare(0, head.size(), head), 0);
    EXPECT_EQ(text.find_first_not_of(text.back(), head.size()), std::string::npos);
    ++count;
  }
  EXPECT_EQ(count, 4 * 50);
}

}  // namespace
