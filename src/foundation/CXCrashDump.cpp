// CXCrashDump.cpp - the unhandled-exception filter that writes one crash dump.
#include "foundation/CXCrashDump.h"

#include "foundation/CXCriticalSection.h"
#include "foundation/CXScopedHandle.h"

#include <windows.h>
#include <dbghelp.h>

#include <cwchar>

namespace {

// Raised to name a thread for a debugger; without one attached it reaches
// the filter and must be passed on.
constexpr DWORD kThreadNamingException = 0x406D1388;

constexpr wchar_t kDumpFileName[] = L"crashdump.dmp";

struct CrashState {
  CrashState() { CXInitialiseCriticalSection(&lock); }

  // Entered by the first faulting thread and never left: the process ends
  // when the filter returns.
  CRITICAL_SECTION lock;
  bool dumped = false;  // Guarded by lock.
};

// Made by static initialisation and, being trivially destructible, never torn
// down: a fault during static destruction still finds it.
CrashState g_crashState;

// The dump's path in the per-user temporary folder; false when there is
// none or it is too long, and then no dump is written anywhere.
bool GetDumpPath(wchar_t (&path)[MAX_PATH + 1 + sizeof(kDumpFileName) / sizeof(wchar_t)]) {
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, path);
  if (length == 0 || length > MAX_PATH) {
    return false;
  }
  std::wcscpy(path + length, kDumpFileName);
  return true;
}

}  // namespace

void InstallCrashDumpFilter() {
  ::SetUnhandledExceptionFilter(CrashDumpExceptionFilter);
}

LONG WINAPI CrashDumpExceptionFilter(EXCEPTION_POINTERS* exception) {
  if (exception != nullptr && exception->ExceptionRecord != nullptr &&
      exception->ExceptionRecord->ExceptionCode == kThreadNamingException) {
    return EXCEPTION_CONTINUE_EXECUTION;
  }
  // A second fault on the dumping thread enters again at once (recursive).
  ::EnterCriticalSection(&g_crashState.lock);
  if (g_crashState.dumped) {
    return EXCEPTION_EXECUTE_HANDLER;
  }
  g_crashState.dumped = true;

  wchar_t path[MAX_PATH + 1 + sizeof(kDumpFileName) / sizeof(wchar_t)];
  if (!GetDumpPath(path)) {
    return EXCEPTION_EXECUTE_HANDLER;
  }
  // Every failure is ignored: the process is ending either way.
  CXScopedHandle file(::CreateFileW(path, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsValid()) {
    return EXCEPTION_EXECUTE_HANDLER;
  }
  MINIDUMP_EXCEPTION_INFORMATION information;
  information.ThreadId = ::GetCurrentThreadId();
  information.ExceptionPointers = exception;
  information.ClientPointers = FALSE;
  ::MiniDumpWriteDump(::GetCurrentProcess(), ::GetCurrentProcessId(), file.Get(),
                      MiniDumpWithIndirectlyReferencedMemory,
                      exception != nullptr ? &information : nullptr, nullptr, nullptr);
  return EXCEPTION_EXECUTE_HANDLER;
}
