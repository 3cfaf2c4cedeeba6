// CXLog.h - log lines and assertion lines of the framework.
//
// Every line carries the local date and time to the millisecond and goes to
// standard output (or the log sink) and to the debugger's output. Any thread
// may write, also before framework start-up and after shut-down.
#pragma once

#include "foundation/CXStringArgument.h"
#include "foundation/CXTime.h"

class CXStringEdit;

// Receives each whole, zero-terminated line (without line feed) instead of
// standard output. Called on the writing thread, with no lock held.
using CXLogSink = void (*)(const char* line);

// Sees each assertion line (twice the same pointer) before the debugger does;
// returns true when it has consumed the line. Called under the hook's lock.
using CXAssertionHook = bool (*)(const char* line, const char* sameLine);

// Appends "YYMMDD.hh:mm:ss.mmm| " for the current local time, or for `time`.
void AppendLogLinePrefix(CXStringEdit& edit);
void AppendLogLinePrefix(CXStringEdit& edit, CXTime time);

// Writes the prefix and `text` as one line, flushed at once. Never fails
// visibly. A text containing a zero byte is cut there on standard output and
// in the debugger's output.
void WriteLogLine(CXStringArgument text);

// As WriteLogLine, then offers the line to the assertion hook; an unconsumed
// line also goes to the debugger's output and stops an attached debugger
// (unless breaks are suppressed).
void WriteAssertLine(CXStringArgument text);

// The debugger-break step of WriteAssertLine alone: takes down the mouse-wheel
// hook and breaks, but only with an attached debugger and breaks not suppressed.
void BreakIntoDebugger();

// Null restores standard output. Takes effect for lines started afterwards.
void SetLogSink(CXLogSink sink);

// Null removes the hook; framework shut-down clears it.
void SetAssertionHook(CXAssertionHook hook);

void SetDebuggerBreakSuppressed(bool suppressed);
