// CXTimeNatural.cpp - a CXTime broken into local calendar fields, and its texts.
// Also CXTime::GetStartOfDay, which shares the out-of-range flag.
#include "foundation/CXTimeNatural.h"

#include "foundation/CXCriticalSection.h"
#include "foundation/CXLog.h"
#include "foundation/CXStringEdit.h"

#include <algorithm>
#include <atomic>
#include <ctime>
#include <map>
#include <tuple>

namespace {

// 2999-12-31 23:59:58 UTC, the last second the run-time library converts.
constexpr int64_t kLastConvertibleSecond = 32503679998;
// When the day cache reaches this many entries it is emptied whole before the next insert, so it
// never holds more.
constexpr size_t kDayCacheLimit = 4096;
constexpr int64_t kSecondsToNoon = 12 * 3600;

using DayKey = std::tuple<int32_t, int32_t, int32_t>;  // Year, month, day.

// One instance per process, built on first use by GetTimeState; its critical section is
// initialised here and never deleted.
struct TimeState {
  TimeState() { CXInitialiseCriticalSection(&lock); }

  // Guards the run-time library's local-time functions and zone globals, and
  // the fields below.
  CRITICAL_SECTION lock;
  bool zoneSetUp = false;
  // Local noon minus 12 hours of each converted day, in milliseconds.
  std::map<DayKey, int64_t> dayCache;
};

TimeState& GetTimeState() {
  // Leaked on purpose: log lines written during static destruction still
  // convert time.
  static TimeState* const state = new TimeState();
  return *state;
}

// One flag for both out-of-range messages: one line per process is enough.
std::atomic<bool> g_outOfRangeLogged{false};

// exchange returns the earlier value, so only the first caller in the process writes a line,
// whichever of the two messages it carries.
void LogOutOfRangeOnce(CXStringArgument line) {
  if (!g_outOfRangeLogged.exchange(true)) {
    WriteLogLine(line);
  }
}

int32_t Clamp(int value, int32_t low, int32_t high) {
  return static_cast<int32_t>(std::clamp<int>(value, low, high));
}

CXString FormatToString(const CXStringEdit& edit) {
  return CXString(edit.AsArgument());
}

const char* MonthAbbreviation(int32_t month) {
  static const char* const kMonths[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                          "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  return month >= 1 && month <= 12 ? kMonths[month - 1] : "err";
}

}  // namespace

// Only the zone name is set; all eight numeric fields stay 0, so a new object is the empty state.
CXTimeNatural::CXTimeNatural() : m_zoneName("GMT") {}

CXTimeNatural CXTimeNatural::FromTime(CXTime t) {
  __time64_t seconds = t.GetMilliseconds() / 1000;
  // The unsigned comparison catches both ends at once: t = -5000 ms gives seconds = -5, which as
  // uint64_t is huge, so it is clamped to 0; a time past the limit is clamped to
  // kLastConvertibleSecond.
  if (static_cast<uint64_t>(seconds) > static_cast<uint64_t>(kLastConvertibleSecond)) {
    LogOutOfRangeOnce("CXTimeNatural> input timestamp out of range for this platform");
    seconds = seconds < 0 ? 0 : kLastConvertibleSecond;
  }

  CXTimeNatural result;
  TimeState& state = GetTimeState();
  CXScopedLock lock(&state.lock);
  // _tzset runs once per process; zoneSetUp is never cleared, so later zone changes are not read
  // again here.
  if (!state.zoneSetUp) {
    _tzset();
    state.zoneSetUp = true;
  }
  // The returned struct belongs to the run-time library and is reused by later calls, so all
  // fields are read while the lock is held.
  const struct tm* local = _localtime64(&seconds);
  if (local == nullptr) {
    return result;
  }
  result.m_second = Clamp(local->tm_sec, 0, 59);
  result.m_minute = Clamp(local->tm_min, 0, 59);
  result.m_hour = Clamp(local->tm_hour, 0, 23);
  result.m_day = Clamp(local->tm_mday, 1, 31);
  result.m_month = Clamp(local->tm_mon + 1, 1, 12);
  result.m_year = local->tm_year + 1900;
  result.m_dayOfWeek = Clamp(local->tm_wday, 0, 6);
  result.m_dayOfYear = Clamp(local->tm_yday, 0, 366);
  // _daylight is nonzero when the zone has daylight-saving rules at all, so the name is chosen by
  // zone, not by whether t falls in summer.
  result.m_zoneName = _tzname[_daylight != 0 ? 1 : 0];
  // _timezone counts seconds west of UTC, so negating it gives seconds east: -3600 for UTC+1
  // becomes 3600.
  result.m_zoneOffset = static_cast<int32_t>(-_timezone);
  return result;
}

void CXTimeNatural::SetToNow() {
  *this = FromTime(CXTime::Now());
}

CXTime CXTimeNatural::ToTime() const {
  if (!IsSet()) {
    return CXTime(0);
  }
  int64_t base = 0;
  {
    TimeState& state = GetTimeState();
    CXScopedLock lock(&state.lock);
    // Keyed by the date fields as given; the stored value is local noon of that date in
    // milliseconds, or 0 when _mktime64 fails.
    const DayKey key(m_year, m_month, m_day);
    const auto found = state.dayCache.find(key);
    if (found != state.dayCache.end()) {
      base = found->second;
    } else {
      struct tm noon = {};
      noon.tm_hour = 12;
      noon.tm_mday = m_day;
      noon.tm_mon = m_month - 1;
      noon.tm_year = m_year - 1900;
      // -1 lets _mktime64 decide whether daylight saving is in force at that noon.
      noon.tm_isdst = -1;
      const __time64_t seconds = _mktime64(&noon);
      base = seconds == -1 ? 0 : seconds * 1000;
      if (state.dayCache.size() >= kDayCacheLimit) {
        state.dayCache.clear();
      }
      state.dayCache.emplace(key, base);
    }
  }
  const int64_t secondsOfDay = int64_t{m_hour} * 3600 + int64_t{m_minute} * 60 + m_second;
  // Offsets from noon: 14:07:09 is 50829 seconds of day, 7629 seconds after noon, so the result is
  // base + 7629000 ms.
  return CXTime(base + (secondsOfDay - kSecondsToNoon) * 1000);
}

// The zone fields are not looked at; only the eight numeric fields decide.
bool CXTimeNatural::IsSet() const {
  return m_second != 0 || m_minute != 0 || m_hour != 0 || m_day != 0 || m_month != 0 ||
         m_year != 0 || m_dayOfWeek != 0 || m_dayOfYear != 0;
}

CXString CXTimeNatural::GetTimeString() const {
  if (!IsSet()) {
    return CXString("nil");
  }
  CXStringEdit edit;
  edit.AppendFormat("%02d:%02d:%02d", m_hour, m_minute, m_second);
  return FormatToString(edit);
}

CXString CXTimeNatural::GetDateString() const {
  if (!IsSet()) {
    return CXString("nil");
  }
  CXStringEdit edit;
  edit.AppendFormat("%02d-%s-%04d", m_day, MonthAbbreviation(m_month), m_year);
  return FormatToString(edit);
}

CXString CXTimeNatural::GetDateTimeString() const {
  if (!IsSet()) {
    return CXString("nil");
  }
  const CXString date = GetDateString();
  const CXString time = GetTimeString();
  CXStringEdit edit;
  edit.AppendFormat("%s %s", date, time);
  return FormatToString(edit);
}

CXTime CXTime::GetStartOfDay(CXTime t) {
  // Keeps the local date of t and zeroes the time of day, so ToTime gives that day's noon minus 12
  // hours.
  CXTimeNatural day = CXTimeNatural::FromTime(t);
  day.m_second = 0;
  day.m_minute = 0;
  day.m_hour = 0;
  const CXTime start = day.ToTime();
  if (start > t) {
    // Only a clamped time can start after itself.
    LogOutOfRangeOnce("CXTime::GetStartOfDay> timestamp out of range for this platform");
    return CXTime(0);
  }
  return start;
}
