// CrashReport.cpp - linked into every test executable: a crash says so on standard output,
// with its exception code, before the process ends with that code.
//
// ctest sees only the low byte of a crashed process's exit code, and Wine's own line about an
// access violation names no code at all. The line goes straight to the standard output handle:
// the crash may have happened inside the C run-time, holding its locks.
#include <windows.h>

#include <cstdint>

namespace {

LPTOP_LEVEL_EXCEPTION_FILTER g_replacedFilter = nullptr;  // The C run-time's, set before ours.

// Writes value as "0x" and `digits` lower-case hexadecimal digits; returns the end.
char* AppendHex(char* out, uint64_t value, int digits) {
  *out++ = '0';
  *out++ = 'x';
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
    *out++ = "0123456789abcdef"[(value >> shift) & 0xF];
  }
  return out;
}

char* Append(char* out, const char* text) {
  while (*text != '\0') {
    *out++ = *text++;
  }
  return out;
}

void WriteCrashLine(const EXCEPTION_RECORD& record) {
  // Small and on the stack: after a stack overflow little of the stack is left.
  char line[96];
  char* end = Append(line, "Crashed: unhandled exception ");
  end = AppendHex(end, record.ExceptionCode, 8);
  end = Append(end, " at ");
  end = AppendHex(end, reinterpret_cast<uintptr_t>(record.ExceptionAddress), 16);
  end = Append(end, "\r\n");
  DWORD written = 0;
  static_cast<void>(::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), line,
                                static_cast<DWORD>(end - line), &written, nullptr));
}

LONG WINAPI ReportCrash(EXCEPTION_POINTERS* exception) {
  // The run-time's filter goes first: it may hand the fault to a signal handler, which goes on.
  const LONG action =
      g_replacedFilter != nullptr ? g_replacedFilter(exception) : EXCEPTION_CONTINUE_SEARCH;
  if (action != EXCEPTION_CONTINUE_EXECUTION && exception != nullptr &&
      exception->ExceptionRecord != nullptr) {
    WriteCrashLine(*exception->ExceptionRecord);
  }
  // The system decides what follows: under tools/env.sh no debugger, so the process ends.
  return action;
}

const bool kCrashReported = [] {
  g_replacedFilter = ::SetUnhandledExceptionFilter(ReportCrash);
  return true;
}();

}  // namespace
