/*
 * Tests CXLoggedTransactionScope. Scopes are counted by sequence and register only while a
 * watchdog is set. Nested time adds an open inner period. With a fake clock, the watchdog pass
 * writes a report to "watchdog.txt" in the current folder. CurrentFolder points that file at a
 * temporary folder for the test's length. The clock and watchdog are static state, so the test
 * resets both at its end.
 */
#include "net/CXLoggedTransactionScope.h"

#include "NetTestServer.h"
#include "concurrency/CXGenericEventSource.h"
#include "foundation/CXThreadLocal.h"
#include "foundation/CXTime.h"
#include "foundation/support/TestFolder.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace {

// Read through FakeNow once SetClock installs it, so the test moves time just by assigning to it.
int64_t g_now = 0;

int64_t FakeNow() {
  return g_now;
}

// Makes a folder current for a scope; the one before comes back, so the folder can go.
class CurrentFolder {
 public:
  // The previous folder is saved before the change, and the destructor restores it even when the
  // change failed; m_set records whether the change took.
  explicit CurrentFolder(const std::string& path) {
    char previous[MAX_PATH] = {};
    ::GetCurrentDirectoryA(MAX_PATH, previous);
    m_previous = previous;
    m_set = ::SetCurrentDirectoryA(path.c_str()) != FALSE;
  }
  ~CurrentFolder() { ::SetCurrentDirectoryA(m_previous.c_str()); }
  CurrentFolder(const CurrentFolder&) = delete;
  CurrentFolder& operator=(const CurrentFolder&) = delete;
  bool IsSet() const { return m_set; }

 private:
  std::string m_previous;
  bool m_set = false;
};

TEST(CXLoggedTransactionScope, WithoutWatchdogRegistersNothing) {
  uint64_t first = 0;
  {
    const CXLoggedTransactionScope scope("first");
    EXPECT_FALSE(scope.IsRegistered());
    EXPECT_EQ(scope.GetRecord().end, 0);
    EXPECT_EQ(scope.GetRecord().thread, CXCurrentThreadId());
    first = scope.GetRecord().sequence;
  }
  const CXLoggedTransactionScope second("second");
  // Consecutive scopes on one thread get consecutive sequence numbers, even though neither
  // registers.
  EXPECT_EQ(second.GetRecord().sequence, first + 1);
  EXPECT_EQ(CXLoggedTransactionScope::GetRegisteredCount(), 0);
}

TEST(CXLoggedTransactionScope, NestedTimeCountsOpenInnerPeriod) {
  CXLoggedTransactionRecord record;
  record.nestedTime = 500;
  // With nestedStart at 0 no inner period is open, so only the stored 500 counts. From 8000 to
  // 9000 adds 1000, giving 1500. A "now" before the start adds nothing.
  EXPECT_EQ(CXLoggedTransactionScope::GetNestedTime(record, 9000), 500);
  record.nestedStart = 8000;
  EXPECT_EQ(CXLoggedTransactionScope::GetNestedTime(record, 9000), 1500);
  EXPECT_EQ(CXLoggedTransactionScope::GetNestedTime(record, 7000), 500);
}

TEST(CXLoggedTransactionScope, WatchdogReportsTransactionsOpenTooLong) {
  TestFolder folder;
  const CurrentFolder current(folder.Path());  // "watchdog.txt" goes there.
  ASSERT_TRUE(current.IsSet());
  CXGenericEventSource watchdog;  // Its events are always set: no wait after a report.
  const int64_t start = CXTime::Now().GetMilliseconds();
  g_now = start;
  CXLoggedTransactionScope::SetClock(&FakeNow);
  CXLoggedTransactionScope::SetWatchdog(&watchdog);
  {
    const CXLoggedTransactionScope outer("outer");
    // Outer opens at 0 s. Inner runs from 4 s to 7 s, which is 3 s of nested time charged to
    // outer.
    g_now = start + 4000;
    {
      const CXLoggedTransactionScope inner("inner");
      g_now = start + 7000;
    }
    EXPECT_EQ(CXLoggedTransactionScope::GetRegisteredCount(), 2);

    // The report fires only for a duration strictly over 20 s, so this pass writes nothing.
    g_now = start + 20000;  // Exactly 20 s: not yet reported.
    CXLoggedTransactionScope::PerformRegularWatchdogCheck();
    EXPECT_EQ(ReadWholeFile(folder.PathOf("watchdog.txt")), "");

    g_now = start + 21000;
    CXLoggedTransactionScope::PerformRegularWatchdogCheck();
    const std::string report = ReadWholeFile(folder.PathOf("watchdog.txt"));
    const std::string thread = "thread" + std::to_string(CXCurrentThreadId());
    EXPECT_NE(report.find("CXLoggedTransactionScope::PerformRegularWatchdogCheck> excessive "
                          "transaction duration detected (21.0s).\n"),
              std::string::npos)
        << report;
    // At 21 s the outer scope's work is 21 − 3 = 18 s, since its inner scope's time is subtracted.
    // The inner scope has ended, yet it is still listed with its 3 s.
    const size_t outerLine = report.find(thread + " (wall 21.0s, work 18.0s) outer\n");
    const size_t innerLine = report.find(thread + " (wall 3.0s, work 3.0s) inner\n");
    EXPECT_NE(outerLine, std::string::npos) << report;
    EXPECT_NE(innerLine, std::string::npos) << report;
    EXPECT_LT(outerLine, innerLine);  // In the order the scopes opened.
    EXPECT_EQ(report.substr(report.size() - 3), "\n\n\n");
  }
  // Once nothing is open, ended records go at the next pass.
  CXLoggedTransactionScope::PerformRegularWatchdogCheck();
  EXPECT_EQ(CXLoggedTransactionScope::GetRegisteredCount(), 0);
  // Both are static, so they are cleared to keep the fake clock and this watchdog out of other
  // tests.
  CXLoggedTransactionScope::SetWatchdog(nullptr);
  CXLoggedTransactionScope::SetClock(nullptr);
}

}  // namespace
