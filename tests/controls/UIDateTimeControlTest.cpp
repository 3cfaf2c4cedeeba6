// UIDateTimeControlTest.cpp - the date picker's shown date and its change message.
#include "controls/UIDateTimeControl.h"

#include "controls/support/ControlTestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

namespace {

TEST(UIDateTimeControl, ShowsTheTimeInTheLocalZone) {
  ControlHost fixture;  // The test runs with TZ=UTC.
  UIDateTimeControl* picker = fixture.Add(new UIDateTimeControl(), 10, 10, 200, 34);
  ASSERT_NE(picker->GetHWND(), nullptr);
  struct Case {
    const char* name;
    int64_t time;
    WORD year, month, day;
  };
  const Case cases[] = {
      {"Epoch", 0, 1970, 1, 1},
      {"LeapDay", 951782400000, 2000, 2, 29},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_NE(picker->SetDateTime(row.time), 0);
    SYSTEMTIME shown = {};
    EXPECT_EQ(
        ::SendMessageW(picker->GetHWND(), DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&shown)),
        GDT_VALID);
    EXPECT_EQ(shown.wYear, row.year);
    EXPECT_EQ(shown.wMonth, row.month);
    EXPECT_EQ(shown.wDay, row.day);
  }
}

TEST(UIDateTimeControl, UserChangeIsReportedUnlessTheProgramIsChangingIt) {
  ControlHost fixture;
  UIDateTimeControl* picker = fixture.Add(new UIDateTimeControl(), 10, 10, 200, 34);
  MessageRecorder recorder(picker);
  NMDATETIMECHANGE change = {};
  change.nmhdr.hwndFrom = picker->GetHWND();
  change.nmhdr.code = DTN_DATETIMECHANGE;
  auto notify = [&] {
    ::SendMessageW(fixture.host->GetHWND(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&change));
  };
  notify();
  EXPECT_EQ(recorder.names, std::vector<std::string>{"UIDateTimeControl::value-changed"});
  recorder.names.clear();
  picker->HoldNotifications(1);
  notify();
  EXPECT_TRUE(recorder.names.empty());
  picker->HoldNotifications(-1);
}

}  // namespace
