// CXLog.cpp - log lines and assertion lines of the framework.
#include "foundation/CXLog.h"

#include "foundation/CXCriticalSection.h"
#include "foundation/CXMouseWheelHookState.h"
#include "foundation/CXStringEdit.h"
#include "foundation/CXTimeNatural.h"

#include <windows.h>

#include <io.h>

#include <atomic>
#include <cstdio>
#include <string>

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

// The line and a line feed in one write, at once. Through the stream, an unbuffered standard
// output (as the tests make it) takes each character as a write of its own, and under Wine
// each such write is a call to its server; a buffered one (a redirected standard output
// otherwise is) would hold the line until exit without a flush. What the stream still holds
// goes first, and the stream lock keeps lines of several threads whole and in order.
void WriteToStandardOutput(const char* zeroTerminated) {
  std::string bytes(zeroTerminated);
  bytes.push_back('\n');
  _lock_file(stdout);
  std::fflush(stdout);
  const int descriptor = _fileno(stdout);
  size_t written = 0;
  while (descriptor >= 0 && written < bytes.size()) {
    const int count =
        _write(descriptor, bytes.data() + written, static_cast<unsigned>(bytes.size() - written));
    if (count <= 0) {
      break;  // No standard output (a program without a console): the line goes nowhere.
    }
    written += static_cast<size_t>(count);
  }
  _unlock_file(stdout);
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
  WriteToStandardOutput(zeroTerminated);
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
