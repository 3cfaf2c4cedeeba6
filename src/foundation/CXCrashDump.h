// CXCrashDump.h - the unhandled-exception filter that writes one crash dump.
//
// The first fault of the process writes "crashdump.dmp" into the per-user
// temporary folder (the dump holds the whole memory, passwords included, so it
// never goes to a folder other users can read); later faults wait for the
// process to end. Needs dbghelp at link time.
#pragma once

#include <windows.h>

// Makes CrashDumpExceptionFilter the process's unhandled-exception filter.
void InstallCrashDumpFilter();

// Writes the dump on the first call and returns EXCEPTION_EXECUTE_HANDLER, so
// the process ends; a later fault on another thread blocks here until it
// has. The debugger's thread-naming exception is no fault: it continues
// execution and writes nothing.
LONG WINAPI CrashDumpExceptionFilter(EXCEPTION_POINTERS* exception);
