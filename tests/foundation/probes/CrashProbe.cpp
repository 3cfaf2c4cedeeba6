// CrashProbe.cpp - a child process for the crash-dump, crash-report and log tests.
//
// Usage: foundation_crash_probe <mode>
//   fault              faults without the crash filter: the system ends the process
//   fault-two-threads  installs the crash filter, then faults on two threads at once
//   name-threads       installs the crash filter, names three threads, prints "named"
//   log-then-wait      writes one log line, then sleeps before exiting
//   log-from-threads   four threads write long log lines at once
#include "foundation/CXCrashDump.h"
#include "foundation/CXLog.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Exit codes of modes that end normally; a fault ends the process with the
// fault's own code.
constexpr int kExitOK = 0;
constexpr int kExitUsage = 2;
constexpr int kExitSurvivedFaults = 3;

constexpr DWORD kThreadNamingException = 0x406D1388;

HANDLE g_go = nullptr;  // Manual-reset: releases the faulting threads together.

void Fault() {
  // Both volatile: the compiler can neither see the null nor drop the store.
  volatile int* volatile target = nullptr;
  *target = 1;
}

DWORD WINAPI FaultingThread(void*) {
  ::WaitForSingleObject(g_go, 10000);
  Fault();
  return 0;
}

int FaultOnTwoThreads() {
  InstallCrashDumpFilter();
  g_go = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE threads[2];
  for (HANDLE& thread : threads) {
    thread = ::CreateThread(nullptr, 0, FaultingThread, nullptr, 0, nullptr);
  }
  ::SetEvent(g_go);
  // The first fault ends the process long before this; writing the dump can
  // take seconds under load.
  ::WaitForMultipleObjects(2, threads, TRUE, 240000);
  return kExitSurvivedFaults;
}

// The layout a debugger expects with the thread-naming exception.
struct ThreadNameInfo {
  DWORD type;  // 0x1000
  const char* name;
  DWORD threadId;
  DWORD flags;
};

void NameThread(const char* name) {
  ThreadNameInfo info = {0x1000, name, ::GetCurrentThreadId(), 0};
  ::RaiseException(kThreadNamingException, 0, sizeof(info) / sizeof(ULONG_PTR),
                   reinterpret_cast<const ULONG_PTR*>(&info));
}

DWORD WINAPI NamedThread(void* name) {
  NameThread(static_cast<const char*>(name));
  return 0;
}

int NameThreads() {
  InstallCrashDumpFilter();
  NameThread("main");
  const char* const names[] = {"first", "second"};
  HANDLE threads[2];
  for (int i = 0; i < 2; ++i) {
    threads[i] = ::CreateThread(nullptr, 0, NamedThread, const_cast<char*>(names[i]), 0, nullptr);
  }
  if (::WaitForMultipleObjects(2, threads, TRUE, 20000) != WAIT_OBJECT_0) {
    return kExitUsage;
  }
  std::fputs("named\n", stdout);
  std::fflush(stdout);
  return kExitOK;
}

int LogThenWait() {
  WriteLogLine("CrashProbe::LogThenWait> waiting");
  // The test reads the line while this process still runs, then ends it.
  ::Sleep(20000);
  return kExitOK;
}

constexpr int kLogThreads = 4;
constexpr int kLinesPerThread = 50;
constexpr int kLogTextLength = 700;

DWORD WINAPI LoggingThread(void* parameter) {
  const char letter = static_cast<char>('a' + reinterpret_cast<intptr_t>(parameter));
  std::string text = "CrashProbe::LoggingThread> ";
  text.append(kLogTextLength - text.size(), letter);
  for (int i = 0; i < kLinesPerThread; ++i) {
    WriteLogLine(text);
  }
  return 0;
}

int LogFromThreads() {
  HANDLE threads[kLogThreads];
  for (intptr_t i = 0; i < kLogThreads; ++i) {
    threads[i] = ::CreateThread(nullptr, 0, LoggingThread, reinterpret_cast<void*>(i), 0, nullptr);
  }
  ::WaitForMultipleObjects(kLogThreads, threads, TRUE, 20000);
  return kExitOK;
}

}  // namespace

int main() {
  int count = 0;
  wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (arguments == nullptr || count != 2) {
    return kExitUsage;
  }
  const std::wstring mode = arguments[1];
  ::LocalFree(arguments);
  if (mode == L"fault") {
    Fault();
    return kExitSurvivedFaults;
  }
  if (mode == L"fault-two-threads") {
    return FaultOnTwoThreads();
  }
  if (mode == L"name-threads") {
    return NameThreads();
  }
  if (mode == L"log-then-wait") {
    return LogThenWait();
  }
  if (mode == L"log-from-threads") {
    return LogFromThreads();
  }
  return kExitUsage;
}
