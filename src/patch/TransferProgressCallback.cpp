// TransferProgressCallback.cpp - the status text and progress of a download.
#include "patch/DorvaneTask_ApplyFilePatches.h"

#include "patch/DorvaneTaskTexts.h"
#include "io/CXLocalisation.h"
#include "foundation/CXStringEdit.h"
#include "foundation/CXStringFormat.h"
#include "foundation/CXTime.h"

namespace {

// Only the prefix is shown until more than five seconds have passed since the transfer began.
// Earlier rates swing too widely to mean much.
constexpr double kQuietSeconds = 5.0;    // The rate means little before this.
// Rates above 512 KiB per second are shown in MiB with one decimal: 2048 KiB/s gives "2.0".
// Anything slower is shown as whole KiB.
constexpr double kMiBRateAbove = 512.0;  // KiB per second.
// 3540 seconds is 59 minutes. A longer remaining time is shown in hours, anything above 59 seconds
// in minutes, and the rest without a number.
constexpr double kHoursAbove = 3540.0;   // Seconds left.
constexpr double kMinutesAbove = 59.0;

}  // namespace

TransferProgressCallback::TransferProgressCallback(DorvaneTask_ApplyFilePatches* task,
                                                   CXString prefix)
    : m_task(task), m_prefix(std::move(prefix)) {}

// Called by the stream as bytes move. It publishes the fraction and the text under the task's
// lock, because the status is read elsewhere. It returns false once the task has been asked to
// stop.
bool TransferProgressCallback::operator()(const CXStreamProgressCallbackData& data) const {
  const CXString text = BuildText(m_prefix, data, CXTime::Now().GetMilliseconds());
  {
    CXRecursiveMutexLocker locker(&m_task->m_lock);
    m_task->m_status.progress = data.fraction;
    m_task->m_status.statusText = text;
  }
  return !m_task->IsStopRequested();
}

CXString TransferProgressCallback::BuildText(const CXString& prefix,
                                             const CXStreamProgressCallbackData& data,
                                             int64_t now) {
  CXStringEdit text;
  text.AppendArgument(prefix);
  const double elapsed = static_cast<double>(now - data.startTime) / 1000.0;
  // Written as a negation, so an elapsed time of zero or less also returns early. This also keeps
  // the division for the rate below from dividing by zero.
  if (!(elapsed > kQuietSeconds)) {
    return FromEdit(text);
  }
  const double rate = static_cast<double>(data.bytesDone) / 1024.0 / elapsed;
  if (rate > kMiBRateAbove) {
    text.AppendArgument(
        LocaliseWithArguments("$dorvane_task_rate_mib", {FormatDouble("%0.1f", rate / 1024.0)}));
  } else {
    text.AppendArgument(
        LocaliseWithIntArgument("$dorvane_task_rate_kib", static_cast<int32_t>(rate)));
  }
  // An unknown total or a fraction of zero gives no estimate. Zero would divide by zero below.
  if (!data.totalUnknown && data.fraction > 0.0f) {
    // Total time is elapsed divided by fraction, and the remaining time is total minus elapsed.
    // For example, 20 s at 0.25 gives 80 − 20 = 60 s, which is above 59 and so shows as minutes:
    // (1 + 0.5) rounds down to 1, giving the singular text.
    const double remaining = elapsed / data.fraction - elapsed;
    if (remaining > kHoursAbove) {
      // Rounded to the nearest hour. 5400 s gives 1.5 + 0.5 = 2 hours, and anything that rounds to
      // 1 uses the singular string.
      const int32_t hours = static_cast<int32_t>(remaining / 3600.0 + 0.5);
      text.AppendArgument(hours <= 1
                              ? LookupLocalisedString("$dorvane_task_hour_remain")
                              : LocaliseWithIntArgument("$dorvane_task_hours_remain", hours));
    } else if (remaining > kMinutesAbove) {
      const int32_t minutes = static_cast<int32_t>(remaining / 60.0 + 0.5);
      text.AppendArgument(minutes <= 1
                              ? LookupLocalisedString("$dorvane_task_minute_remain")
                              : LocaliseWithIntArgument("$dorvane_task_minutes_remain", minutes));
    } else {
      // Under a minute, no count is given at all.
      text.AppendArgument(LookupLocalisedString("$dorvane_task_seconds_remain"));
    }
  }
  return FromEdit(text);
}
