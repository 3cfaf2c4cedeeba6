// CXStringFormat.cpp - the formatting wrappers.
#include "foundation/CXStringFormat.h"

#include "foundation/CXLog.h"

namespace {

// The text is fully formatted before target is touched, and then it replaces target in a single
// move.
template <class... Args>
void AssignFormatted(CXString& target, CXStringArgument format, const Args&... args) {
  CXString value = FormatString(format, args...);
  target.MoveAssign(value);
}

template <class... Args>
void LogFormatted(CXStringArgument format, const Args&... args) {
  // The edit lives on the stack, so short lines need no allocation. The view passed to
  // WriteLogLine is only valid until this function returns.
  CXStringEdit edit;
  static_cast<void>(edit.AppendFormat(format, args...));  // A failure logs an empty line.
  WriteLogLine(edit.AsArgument());
}

}  // namespace

// Each of the fixed-signature wrappers below only forwards its arguments to FormatString, so the
// engine sees the real argument types: ints as integers, double as a floating value, and views
// through the AbslFormatConvert overload.
CXString Format0(CXStringArgument format) {
  return FormatString(format);
}

CXString FormatInt(CXStringArgument format, int32_t value) {
  return FormatString(format, value);
}

CXString FormatIntInt(CXStringArgument format, int32_t first, int32_t second) {
  return FormatString(format, first, second);
}

CXString FormatIntStr(CXStringArgument format, int32_t value, CXStringArgument text) {
  return FormatString(format, value, text);
}

CXString FormatIntStrStr(CXStringArgument format,
                         int32_t value,
                         CXStringArgument first,
                         CXStringArgument second) {
  return FormatString(format, value, first, second);
}

CXString FormatStrStr(CXStringArgument format, CXStringArgument first, CXStringArgument second) {
  return FormatString(format, first, second);
}

CXString FormatStrStrStr(CXStringArgument format,
                         CXStringArgument first,
                         CXStringArgument second,
                         CXStringArgument third) {
  return FormatString(format, first, second, third);
}

CXString FormatDouble(CXStringArgument format, double value) {
  return FormatString(format, value);
}

void AssignFormattedBytes4(CXString& target,
                           CXStringArgument format,
                           uint8_t first,
                           uint8_t second,
                           uint8_t third,
                           uint8_t fourth) {
  // As ints, so that "%d" prints numbers rather than characters.
  AssignFormatted(target, format, static_cast<int32_t>(first), static_cast<int32_t>(second),
                  static_cast<int32_t>(third), static_cast<int32_t>(fourth));
}

// These forward the value with its own width and signedness, so "%u" of a uint32_t or "%d" of an
// int64_t print the full value.
void AssignFormattedInt(CXString& target, CXStringArgument format, int32_t value) {
  AssignFormatted(target, format, value);
}

void AssignFormattedInt64(CXString& target, CXStringArgument format, int64_t value) {
  AssignFormatted(target, format, value);
}

void AssignFormattedUInt(CXString& target, CXStringArgument format, uint32_t value) {
  AssignFormatted(target, format, value);
}

void AssignFormattedUInt64(CXString& target, CXStringArgument format, uint64_t value) {
  AssignFormatted(target, format, value);
}

void AssignFormattedString(CXString& target, CXStringArgument format, CXStringArgument text) {
  AssignFormatted(target, format, text);
}

void AssignFormattedStringInt(CXString& target,
                              CXStringArgument format,
                              CXStringArgument text,
                              int32_t value) {
  AssignFormatted(target, format, text, value);
}

void AssignInt(CXString& target, int32_t value) {
  // With an empty target buffer and no width, this gives the plain decimal digits, for example
  // "-42".
  AssignFormatted(target, "%d", value);
}

void AssignInt64(CXString& target, int64_t value) {
  // The value is passed as long long to match the "ll" of the format.
  AssignFormatted(target, "%lld", static_cast<long long>(value));
}

void LogFormatted0(CXStringArgument format) {
  LogFormatted(format);
}

void LogFormatted1Str(CXStringArgument format, CXStringArgument text) {
  LogFormatted(format, text);
}

void LogFormatted1Int(CXStringArgument format, int32_t value) {
  LogFormatted(format, value);
}

void LogFormatted2Int(CXStringArgument format, int32_t first, int32_t second) {
  LogFormatted(format, first, second);
}

void AssertFormatted0(CXStringArgument format) {
  // This works like LogFormatted, but the line goes to WriteAssertLine.
  CXStringEdit edit;
  static_cast<void>(edit.AppendFormat(format));  // A failure asserts an empty line.
  WriteAssertLine(edit.AsArgument());
}
