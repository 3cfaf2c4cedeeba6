/*
 * Checks the text a transfer progress callback builds from the start time, the bytes done and the
 * fraction done, and that the callback feeds progress and a label into an apply-file-patches task.
 * BuildText takes the current time as an argument, so each row sets its elapsed time against one
 * shared start. The second test drives a real task through Start, WaitForState and Cancel and
 * reads the callback's return before and after.
 */
#include "patch/DorvaneTask_ApplyFilePatches.h"

#include "io/CXPath.h"
#include "foundation/CXTime.h"

#include "PatchTestSupport.h"
#include "foundation/support/TestFolder.h"
#include "foundation/support/TestText.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Each text wraps its piece in brackets, so an expected string shows which rate and time-left
// pieces were chosen, with $1 replaced by the number.
constexpr char kTexts[] =
    "\"$dorvane_task_rate_mib\" \"[$1 MiB/s]\"\n"
    "\"$dorvane_task_rate_kib\" \"[$1 KiB/s]\"\n"
    "\"$dorvane_task_hour_remain\" \"[1 hour]\"\n"
    "\"$dorvane_task_hours_remain\" \"[$1 hours]\"\n"
    "\"$dorvane_task_minute_remain\" \"[1 minute]\"\n"
    "\"$dorvane_task_minutes_remain\" \"[$1 minutes]\"\n"
    "\"$dorvane_task_seconds_remain\" \"[seconds]\"\n";

constexpr int64_t kStart = 1700000000000;  // Milliseconds since 1970.
constexpr uint64_t kMiB = 1048576;

// Every row shares kStart, so the elapsed time comes only from the now value given to BuildText.
CXStreamProgressCallbackData Progress(uint64_t bytesDone, float fraction, bool totalUnknown) {
  CXStreamProgressCallbackData data;
  data.startTime = kStart;
  data.bytesDone = bytesDone;
  data.fraction = fraction;
  data.totalUnknown = totalUnknown;
  return data;
}

// With half the transfer done the time left equals the time spent, so each row's elapsed
// time is the remaining time it tests.
TEST(TransferProgressCallback, ShowsRateAndTimeLeft) {
  LoadTestTexts(kTexts);
  // Worked rows: 8 MiB in 10 s is 0.8 MiB/s, shown in MiB; 5 MiB in 10 s is exactly 512 KiB/s,
  // still shown in KiB; 1000000 bytes in 10 s is about 97.7 KiB/s, shown as 97. Time left rounds
  // halves up: 89 s gives 1 minute, 90 s gives 2, 59 min 1 s gives 1 hour, 90 min gives 2 hours.
  // No rate shows at 5 s, and a zero fraction or an unknown total shows no time left.
  const struct {
    const char* name;
    int64_t elapsed;  // Milliseconds.
    CXStreamProgressCallbackData data;
    const char* expected;
  } cases[] = {
      {"QuietAtFirst", 4000, Progress(3 * kMiB, 0.5f, false), "Downloading"},
      {"StillQuietAtFiveSeconds", 5000, Progress(3 * kMiB, 0.5f, false), "Downloading"},
      {"MiBAbove512KiB", 10000, Progress(8 * kMiB, 0.0f, true), "Downloading[0.8 MiB/s]"},
      {"KiBAt512", 10000, Progress(5 * kMiB, 0.0f, true), "Downloading[512 KiB/s]"},
      {"KiBTruncated", 10000, Progress(1000000, 0.0f, true), "Downloading[97 KiB/s]"},
      {"NoTimeLeftWithoutFraction", 10000, Progress(0, 0.0f, false), "Downloading[0 KiB/s]"},
      {"OneHour", 3541000, Progress(0, 0.5f, false), "Downloading[0 KiB/s][1 hour]"},
      {"Hours", 5400000, Progress(0, 0.5f, false), "Downloading[0 KiB/s][2 hours]"},
      {"MinutesBelowTheHourMark", 3540000, Progress(0, 0.5f, false),
       "Downloading[0 KiB/s][59 minutes]"},
      {"Minutes", 90000, Progress(0, 0.5f, false), "Downloading[0 KiB/s][2 minutes]"},
      {"OneMinute", 89000, Progress(0, 0.5f, false), "Downloading[0 KiB/s][1 minute]"},
      {"Seconds", 59000, Progress(0, 0.5f, false), "Downloading[0 KiB/s][seconds]"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(
        Text(TransferProgressCallback::BuildText("Downloading", row.data, kStart + row.elapsed)),
        row.expected);
  }
}

// Before Start, the callback writes its fraction and label into the task's status and returns
// true. Once the started task is cancelled, it returns false.
TEST(TransferProgressCallback, UpdatesTheTaskAndStopsWhenCancelled) {
  TestFolder folder;
  DorvaneTask_ApplyFilePatches task;
  task.Configure(CXURI(PathToFileURL(PatchFixturePath("basic/control.txt"))), CXURI());
  const TransferProgressCallback callback(&task, CXString("Downloading"));
  CXStreamProgressCallbackData data;
  data.startTime = CXTime::Now().GetMilliseconds();
  data.fraction = 0.25f;
  EXPECT_TRUE(callback(data));
  DorvaneTaskStatus status;
  task.GetStatus(status);
  EXPECT_EQ(status.progress, 0.25f);
  EXPECT_EQ(Text(status.statusText), "Downloading");

  ASSERT_TRUE(task.Start(CXString(FrameworkPath(folder.Path()))));
  ASSERT_TRUE(WaitForState(task, DorvaneTaskState::Ready, status));
  task.Cancel();
  EXPECT_FALSE(callback(data));
}

}  // namespace
