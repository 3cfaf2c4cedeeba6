// DorvaneHandOff.cpp - finding the running copy, sending it the command line, and the
// wizard's side of receiving one.
#include "wizard/DorvaneHandOff.h"

#include "wizard/DorvaneTestLog.h"
#include "window/CXUIWindow.h"
#include "patch/ProcessCommandLine.h"
#include "foundation/CXLog.h"

#include <windows.h>
#include <psapi.h>
#include <shellapi.h>

#include <algorithm>
#include <cwchar>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr DWORD kImageNameCapacity = 260;

bool g_relaunchStarted = false;

// The image file name of the process; empty when it cannot be read.
std::wstring ReadImageName(HANDLE process) {
  wchar_t name[kImageNameCapacity] = {};
  const DWORD length = ::GetProcessImageFileNameW(process, name, kImageNameCapacity);
  return std::wstring(name, length);
}

struct InstanceSearch {
  std::wstring ownImage;
  DWORD ownProcess = 0;
  HWND found = nullptr;
};

// Whether the window is one of the wizard's own, which take a hand-off; the running copy also
// owns windows of other classes (an input-method window, a drop-down list's pop-up), which
// answer it with 0.
bool IsWizardWindowClass(HWND window) {
  wchar_t className[64] = {};
  const int length = ::GetClassNameW(window, className, 64);
  return length > 0 && std::wcscmp(className, CXUIWindow::GetWindowClassName()) == 0;
}

BOOL CALLBACK VisitTopLevelWindow(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<InstanceSearch*>(context);
  if (!IsWizardWindowClass(window)) {
    return TRUE;
  }
  DWORD processId = 0;
  ::GetWindowThreadProcessId(window, &processId);
  // Windows of this process are skipped: they are never a copy to hand over to.
  if (processId == 0 || processId == search->ownProcess) {
    return TRUE;
  }
  HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
  if (process == nullptr) {
    return TRUE;
  }
  const std::wstring image = ReadImageName(process);
  ::CloseHandle(process);
  if (image.empty()) {
    return TRUE;
  }
  const size_t shorter = std::min(image.size(), search->ownImage.size());
  if (image.compare(0, shorter, search->ownImage, 0, shorter) != 0) {
    return TRUE;
  }
  search->found = window;
  return FALSE;
}

}  // namespace

std::string GetCommandLineTail(const wchar_t* commandLine) {
  if (commandLine == nullptr) {
    return std::string();
  }
  const wchar_t* cursor = commandLine;
  if (*cursor == L'"') {
    ++cursor;
    while (*cursor != L'\0' && *cursor != L'"') {
      ++cursor;
    }
    if (*cursor == L'"') {
      ++cursor;
    }
  } else {
    while (*cursor != L'\0' && *cursor != L' ' && *cursor != L'\t') {
      ++cursor;
    }
  }
  while (*cursor == L' ' || *cursor == L'\t') {
    ++cursor;
  }
  const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, cursor, -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 1) {
    return std::string();
  }
  std::string text(static_cast<size_t>(bytes), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, cursor, -1, text.data(), bytes, nullptr, nullptr);
  text.pop_back();  // The terminator the conversion wrote.
  return text;
}

bool CommandLineNamesEscalationStage(const wchar_t* commandLine) {
  int count = 0;
  wchar_t** arguments = ::CommandLineToArgvW(commandLine, &count);
  if (arguments == nullptr) {
    return false;
  }
  bool names = false;
  for (int i = 1; i < count; ++i) {
    names = names || std::wcscmp(arguments[i], L"--escalationstage") == 0;
  }
  ::LocalFree(arguments);
  return names;
}

HWND FindRunningInstanceWindow() {
  InstanceSearch search;
  search.ownImage = ReadImageName(::GetCurrentProcess());
  if (search.ownImage.empty()) {
    return nullptr;
  }
  search.ownProcess = ::GetCurrentProcessId();
  ::EnumWindows(VisitTopLevelWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

bool SendHandOffMessage(HWND window, const std::string& text) {
  // The block ends with the zero byte the receiver looks for.
  const uint64_t size = static_cast<uint64_t>(text.size()) + 1;
  COPYDATASTRUCT data = {};
  data.dwData = kCommandLineHandOffTag;
  data.cbData = static_cast<DWORD>(std::min<uint64_t>(size, std::numeric_limits<DWORD>::max()));
  data.lpData = const_cast<char*>(text.c_str());
  const LRESULT answer = ::SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
  return answer == 1;
}

bool HandOffToRunningInstance(const std::string& text) {
  HWND window = FindRunningInstanceWindow();
  if (window == nullptr || !SendHandOffMessage(window, text)) {
    return false;
  }
  ::BringWindowToTop(window);
  return true;
}

bool HandOffProcessCommandLine() {
  const wchar_t* commandLine = ::GetCommandLineW();
  if (CommandLineNamesEscalationStage(commandLine)) {
    return false;
  }
  return HandOffToRunningInstance(GetCommandLineTail(commandLine));
}

CXUIWindow* AcceptHandedOverCommandLine(CXUIWindow* receiver,
                                        const DorvaneHandOffBlockers& blockers,
                                        int argc,
                                        const char* const* argv) {
  if (blockers.relaunchStarted || blockers.quitRequested) {
    WriteLogLine("AcceptHandedOverCommandLine> refused: the wizard is ending");
    return nullptr;
  }
  const std::vector<CXString> arguments(argv + 1, argv + argc);
  if (blockers.taskRunning) {
    // A refusal would make the second start open a wizard of its own beside the running task,
    // so the line is taken; applying it could change what the task works on, so it is not.
    // The silent check still goes back to the second start, which runs it without a window.
    if (CommandLineAsksForSilentCheck(argc, argv)) {
      WriteLogLine("AcceptHandedOverCommandLine> refused the silent check: a task is running");
      return nullptr;
    }
    WriteLogLine(
        "AcceptHandedOverCommandLine> a task is running: the command line is taken "
        "and not applied");
    NoteTestLog("hand-off-not-applied", "", arguments);
  } else if (blockers.pageBusy) {
    WriteLogLine("AcceptHandedOverCommandLine> refused: a page of the wizard is busy");
    return nullptr;
  } else {
    if (!ProcessHandedOverCommandLine(argc, argv)) {
      return nullptr;
    }
    NoteTestLog("hand-off", "", arguments);
  }
  CXUIWindow* visible = CXUIWindow::GetFirstVisibleWindow();
  return visible != nullptr ? visible : receiver;
}

void InstallWizardHandOffHook(std::function<bool()> busy, std::function<bool()> taskRunning) {
  CXUIWindow::SetHandOffHook([busy = std::move(busy), taskRunning = std::move(taskRunning)](
                                 CXUIWindow* receiver, int argc, const char* const* argv) {
    DorvaneHandOffBlockers blockers;
    blockers.pageBusy = busy && busy();
    blockers.taskRunning = taskRunning && taskRunning();
    blockers.relaunchStarted = IsRelaunchStarted();
    blockers.quitRequested = CXUIWindow::IsQuitRequested();
    return AcceptHandedOverCommandLine(receiver, blockers, argc, argv);
  });
}

void NoteRelaunchStarted() {
  g_relaunchStarted = true;
}

bool IsRelaunchStarted() {
  return g_relaunchStarted;
}
