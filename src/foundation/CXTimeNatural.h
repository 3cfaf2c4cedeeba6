// CXTimeNatural.h - a CXTime broken into local calendar fields, and its texts.
//
// Conversions use the run-time library's local time under the process-wide
// time lock. Threads: any thread; one object belongs to one thread at a time.
#pragma once

#include "foundation/CXString.h"
#include "foundation/CXTime.h"

#include <cstdint>

// All eight numeric fields 0 is the empty state: no time at all.
class CXTimeNatural {
 public:
  CXTimeNatural();

  // Local calendar fields of t. Times outside 1970-01-01 to 2999-12-31 23:59:58
  // UTC are clamped to those ends (logged once per process); a failed
  // conversion gives the empty state.
  static CXTimeNatural FromTime(CXTime t);
  void SetToNow();

  // The CXTime of the fields, 0 for the empty state. Uses the zone offset
  // that holds at noon of the day, so on a day when daylight saving changes the
  // hours before the change are one hour off.
  CXTime ToTime() const;
  bool IsSet() const;

  // "nil" for the empty state; else "14:07:09".
  CXString GetTimeString() const;
  // "nil" for the empty state; else "05-MAR-2022" ("err" for a month outside 1-12).
  CXString GetDateString() const;
  // "nil" for the empty state; else "05-MAR-2022 14:07:09".
  CXString GetDateTimeString() const;

  int32_t m_second = 0;      // 0-59
  int32_t m_minute = 0;      // 0-59
  int32_t m_hour = 0;        // 0-23
  int32_t m_day = 0;         // 1-31
  int32_t m_month = 0;       // 1-12
  int32_t m_year = 0;        // The full year, e.g. 2024.
  int32_t m_dayOfWeek = 0;   // 0-6, 0 = Sunday.
  int32_t m_dayOfYear = 0;   // 0-366
  CXString m_zoneName;       // The local zone's name, its daylight-saving name if it has one.
  int32_t m_zoneOffset = 0;  // Seconds east of UTC, standard time.
};
