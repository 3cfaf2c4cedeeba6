// UIDateTimeControlTest.cpp - the date picker's shown date and its change message.
#include "controls/UIDateTimeControl.h"

#include "controls/support/ControlTestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// The date the picker shows; the answer of DTM_GETSYSTEMTIME in valid.
SYSTEMTIME ShownDate(UIDateTimeControl* picker, LRESULT* valid = nullptr) {
  // Zeroed first, so the fields read as zero if the picker writes nothing.
  SYSTEMTIME shown = {};
  const LRESULT answer =
      ::SendMessageW(picker->GetHWND(), DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&shown));
  // The answer is optional; callers that only want the date pass nothing.
  if (valid != nullptr) {
    *valid = answer;
  }
  return shown;
}

TEST(UIDateTimeControl, ShowsTheTimeInTheLocalZone) {
  ControlHost fixture;  // The test runs with TZ=UTC.
  UIDateTimeControl* picker = fixture.Add(new UIDateTimeControl(), 10, 10, 200, 34);
  ASSERT_NE(picker->GetHWND(), nullptr);
  struct Case {
    const char* name;
    int64_t time;
    WORD year, month, day;
  };
  // Times are milliseconds since 1970. With the zone at UTC, 951782400000 ms (951782400 s) lands
  // on 29 February 2000, so the row also checks that the leap day converts.
  const Case cases[] = {
      {"Epoch", 0, 1970, 1, 1},
      {"LeapDay", 951782400000, 2000, 2, 29},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    // A nonzero answer means the picker took the time.
    EXPECT_NE(picker->SetDateTime(row.time), 0);
    // DTM_GETSYSTEMTIME answers GDT_VALID when the picker holds a date and GDT_NONE when it holds
    // none. Starting at GDT_NONE keeps a valid answer from being assumed.
    LRESULT valid = GDT_NONE;
    const SYSTEMTIME shown = ShownDate(picker, &valid);
    EXPECT_EQ(valid, GDT_VALID);
    EXPECT_EQ(shown.wYear, row.year);
    EXPECT_EQ(shown.wMonth, row.month);
    EXPECT_EQ(shown.wDay, row.day);
  }
}

TEST(UIDateTimeControl, TimeOutsideThePickersRangeIsRefused) {
  ControlHost fixture;  // The test runs with TZ=UTC.
  UIDateTimeControl* picker = fixture.Add(new UIDateTimeControl(), 10, 10, 200, 34);
  // The refused rows would wrap in the FILETIME product and show a wrong year.
  const struct {
    const char* name;
    int64_t time;
    bool shown;
    WORD year;
  } cases[] = {
      {"Year9000", 221859648000000, true, 9000},
      {"Year1800", -5350406400000, true, 1800},
      {"OnePastTheLast", 253402300800000, false, 0},
      {"OneBeforeTheFirst", -11644473600001, false, 0},
      {"WrapsTo1969", 1844674407370955, false, 0},
      {"WrapsTo7879", 999999999999999999, false, 0},
      {"Largest", INT64_MAX, false, 0},
      {"Smallest", INT64_MIN, false, 0},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // Resetting to a known date before each row means a refused row can be seen by the year
    // staying at 2000.
    ASSERT_NE(picker->SetDateTime(951782400000), 0);  // 29 February 2000 before each row.
    EXPECT_EQ(picker->SetDateTime(row.time) != 0, row.shown);
    // A refused time must leave the earlier date in place, not a wrapped one.
    EXPECT_EQ(ShownDate(picker).wYear, row.shown ? row.year : 2000);
  }
}

TEST(UIDateTimeControl, UserChangeIsReportedUnlessTheProgramIsChangingIt) {
  ControlHost fixture;
  UIDateTimeControl* picker = fixture.Add(new UIDateTimeControl(), 10, 10, 200, 34);
  MessageRecorder recorder(picker);
  // Only the header is filled. The routing under test needs just the sender window and the code.
  NMDATETIMECHANGE change = {};
  change.nmhdr.hwndFrom = picker->GetHWND();
  change.nmhdr.code = DTN_DATETIMECHANGE;
  // The host's window gets WM_NOTIFY, as a picker's parent would. The picker's recorder then shows
  // the host passed it on by hwndFrom.
  auto notify = [&] {
    ::SendMessageW(fixture.host->GetHWND(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&change));
  };
  notify();
  EXPECT_EQ(recorder.names, std::vector<std::string>{"UIDateTimeControl::value-changed"});
  recorder.names.clear();
  picker->HoldNotifications(1);
  notify();
  EXPECT_TRUE(recorder.names.empty());
  // Paired with the hold of 1 above, this leaves the picker as it was found.
  picker->HoldNotifications(-1);
}

}  // namespace
