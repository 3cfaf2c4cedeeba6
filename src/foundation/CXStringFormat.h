// CXStringFormat.h - printf-style text delivered as a string, a log line or an assertion line.
//
// Each function formats into a CXStringEdit on its own stack (no allocation up to 510
// bytes) through CXStringEdit::AppendFormat. A format the engine rejects delivers the
// empty text. Text arguments print their bytes; "%s" also takes a CXString or CXStringEdit.
#pragma once

#include "foundation/CXString.h"
#include "foundation/CXStringArgument.h"
#include "foundation/CXStringEdit.h"

#include <cstdint>

// Any argument list the engine knows.
template <class... Args>
CXString FormatString(CXStringArgument format, const Args&... args) {
  CXStringEdit edit;
  static_cast<void>(edit.AppendFormat(format, args...));  // A failure leaves the edit empty.
  return FromEdit(edit);
}

CXString Format0(CXStringArgument format);
CXString FormatInt(CXStringArgument format, int32_t value);
CXString FormatIntInt(CXStringArgument format, int32_t first, int32_t second);
CXString FormatIntStr(CXStringArgument format, int32_t value, CXStringArgument text);
CXString FormatIntStrStr(CXStringArgument format,
                         int32_t value,
                         CXStringArgument first,
                         CXStringArgument second);
CXString FormatStrStr(CXStringArgument format, CXStringArgument first, CXStringArgument second);
CXString FormatStrStrStr(CXStringArgument format,
                         CXStringArgument first,
                         CXStringArgument second,
                         CXStringArgument third);
CXString FormatDouble(CXStringArgument format, double value);

// Formatted text moved into an existing string, which other threads may copy meanwhile.
// "%d.%d.%d.%d" gives a dotted IPv4 address.
void AssignFormattedBytes4(CXString& target,
                           CXStringArgument format,
                           uint8_t first,
                           uint8_t second,
                           uint8_t third,
                           uint8_t fourth);
void AssignFormattedInt(CXString& target, CXStringArgument format, int32_t value);
void AssignFormattedInt64(CXString& target, CXStringArgument format, int64_t value);
void AssignFormattedUInt(CXString& target, CXStringArgument format, uint32_t value);
void AssignFormattedUInt64(CXString& target, CXStringArgument format, uint64_t value);
void AssignFormattedString(CXString& target, CXStringArgument format, CXStringArgument text);
void AssignFormattedStringInt(CXString& target,
                              CXStringArgument format,
                              CXStringArgument text,
                              int32_t value);
// The decimal text of a value ("%d", "%lld").
void AssignInt(CXString& target, int32_t value);
void AssignInt64(CXString& target, int64_t value);

// Written with WriteLogLine.
void LogFormatted0(CXStringArgument format);
void LogFormatted1Str(CXStringArgument format, CXStringArgument text);
void LogFormatted1Int(CXStringArgument format, int32_t value);
void LogFormatted2Int(CXStringArgument format, int32_t first, int32_t second);
// Written with WriteAssertLine.
void AssertFormatted0(CXStringArgument format);
