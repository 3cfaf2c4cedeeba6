// CXLog.cpp - log lines and assertion lines of the framework.
#include "foundation/CXLog.h"

#include "foundation/CXCriticalSection.h"
#include "foundation/CXMouseWheelHookState.h"
#include "foundation/CXStringEdit.h"
#include "foundation/CXTimeNatural.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

std::atomic<CXLogSink> g_logSink{nullptr};
std::atomic<bool> g_breakSuppressed{false};

struct AssertionHookState {
  AssertionHookState() { CXInitialiseCriticalSection(&lock); }

  CRITICAL_SECTION lock;
  CXAssertionHook hook = nullptr;  // Guarded by lock.
};

AssertionHookState& GetAssertionHookState() {
  // Leaked on purpose: assertions may fire during static destruction.
  static AssertionHookState* const state = new AssertionHookState();
  return *state;
}

// The prefix and the text, to the sink or to standard output. Returns the
// zero-terminated line, which stays valid until the edit changes.
const char* EmitLine(CXStringEdit& line, CXStringArgument text) {
  AppendLogLinePrefix(line);
  line.AppendArgument(text);
  const char* zeroTerminated = line.GetCString();
  const CXLogSink sink = g_logSink.load();
  if (sink != nullptr) {
    sink(zeroTerminated);
    return zeroTerminated;
  }
  // Redirected standard output is fully buffered by the run-time library:
  // without the flush a line would reach a pipe or file only at exit. The
  // stream lock keeps the line, its line feed and the flush together.
  _lock_file(stdout);
  std::fwrite(zeroTerminated, 1, std::strlen(zeroTerminated), stdout);
  std::fwrite("\n", 1, 1, stdout);
  std::fflush(stdout);
  _unlock_file(stdout);
  return zeroTerminated;
}

void WriteToDebugger(CXStringEdit& line, const char* zeroTerminated) {
  const int64_t length = line.GetLength();
  line.AppendByte('\n');
  if (line.GetLength() != length + 1) {
    // The edit could not grow; its old buffer still holds the line.
    ::OutputDebugStringA(zeroTerminated);
    return;
  }
  ::OutputDebugStringA(line.GetCString());
}

}  // namespace

void AppendLogLinePrefix(CXStringEdit& edit) {
  AppendLogLinePrefix(edit, CXTime::Now());
}

void AppendLogLinePrefix(CXStringEdit& edit, CXTime time) {
  const CXTimeNatural local = CXTimeNatural::FromTime(time);
  const int64_t milliseconds = (time.GetMilliseconds() % 1000 + 1000) % 1000;
  edit.AppendFormat("%02u%02u%02u.%02u:%02u:%02u.%03u| ", static_cast<unsigned>(local.m_year % 100),
                    static_cast<unsigned>(local.m_month), static_cast<unsigned>(local.m_day),
                    static_cast<unsigned>(local.m_hour), static_cast<unsigned>(local.m_minute),
                    static_cast<unsigned>(local.m_second), static_cast<unsigned>(milliseconds));
}

void WriteLogLine(CXStringArgument text) {
  CXStringEdit line;
  const char* zeroTerminated = EmitLine(line, text);
  WriteToDebugger(line, zeroTerminated);
}

void WriteAssertLine(CXStringArgument text) {
  CXStringEdit line;
  const char* zeroTerminated = EmitLine(line, text);
  bool consumed = false;
  {
    AssertionHookState& state = GetAssertionHookState();
    CXScopedLock lock(&state.lock);
    if (state.hook != nullptr) {
      consumed = state.hook(zeroTerminated, zeroTerminated);
    }
  }
  if (consumed) {
    return;
  }
  WriteToDebugger(line, zeroTerminated);
  BreakIntoDebugger();
}

void BreakIntoDebugger() {
  if (g_breakSuppressed.load() || !::IsDebuggerPresent()) {
    return;
  }
  // A low-level mouse hook in a stopped process would freeze the mouse for
  // the whole desktop, debugger included.
  MouseWheelHook::Remove();
  ::DebugBreak();
}

void SetLogSink(CXLogSink sink) {
  g_logSink.store(sink);
}

void SetAssertionHook(CXAssertionHook hook) {
  AssertionHookState& state = GetAssertionHookState();
  CXScopedLock lock(&state.lock);
  state.hook = hook;
}

void SetDebuggerBreakSuppressed(bool suppressed) {
  g_breakSuppressed.store(suppressed);
}
