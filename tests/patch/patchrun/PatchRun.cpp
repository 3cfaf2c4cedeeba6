// PatchRun.cpp - runs one patch task from the command line, for end-to-end tests.
//
// patchrun.exe CONTROL-URI DATA-URI TARGET [--answer yes|no] [--cancel-at N]
//              [--cancel-after-ms MS [--cancel-from-operation N]] [--hold-hashing-ms MS]
// An empty DATA-URI means the built-in location. Every question gets the --answer (default
// no); --cancel-at cancels the task when operation N (from 0) starts; --cancel-after-ms
// cancels it from the polling thread MS milliseconds after the start, as the patch page
// would, or with --cancel-from-operation MS milliseconds after operation N started (so that
// the cancel comes inside a long operation N rather than before it); --hold-hashing-ms makes
// every file the run hashes on the side wait MS milliseconds (or until that hashing is
// stopped) before it is read, so that the run waits for it. The prompt for a missing part
// file gets no answer. Prints the final status, and after a cancel from the polling thread
// how many milliseconds later the run was seen ended; exits 0 when the run succeeded, 1 when
// it failed, 2 for a bad command line.
#include "patch/DorvaneTask_ApplyFilePatches.h"
#include "patch/PatchDataParts.h"
#include "net/CXURI.h"
#include "concurrency/CXFramework.h"
#include "concurrency/CXTaskHost.h"
#include "foundation/CXStringUTF16.h"

#include "HeldHashing.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr DWORD kPollMilliseconds = 50;

struct Options {
  std::string controlUri;
  std::string dataUri;
  std::string target;
  bool answerYes = false;
  int cancelAt = -1;
  int cancelAfterMilliseconds = -1;
  int cancelFromOperation = -1;
  int holdHashingMilliseconds = -1;
};

std::vector<std::string> ArgumentsUTF8() {
  int count = 0;
  wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> result;
  for (int i = 0; arguments != nullptr && i < count; ++i) {
    const CXString text = CXStringUTF16::FromWideText(arguments[i]).ToUTF8();
    result.emplace_back(text.GetData() != nullptr ? text.GetData() : "",
                        static_cast<size_t>(text.GetLength()));
  }
  ::LocalFree(arguments);
  return result;
}

// A whole number from 0 up, the whole text.
bool ParseCount(const std::string& text, int& count) {
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || end == nullptr || *end != '\0' || value < 0 || value > 1000000000) {
    return false;
  }
  count = static_cast<int>(value);
  return true;
}

bool ParseOptions(const std::vector<std::string>& arguments, Options& options) {
  std::vector<std::string> positional;
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--answer" && i + 1 < arguments.size()) {
      const std::string& value = arguments[++i];
      if (value != "yes" && value != "no") {
        return false;
      }
      options.answerYes = value == "yes";
    } else if (argument == "--cancel-at" && i + 1 < arguments.size()) {
      if (!ParseCount(arguments[++i], options.cancelAt)) {
        return false;
      }
    } else if (argument == "--cancel-after-ms" && i + 1 < arguments.size()) {
      if (!ParseCount(arguments[++i], options.cancelAfterMilliseconds)) {
        return false;
      }
    } else if (argument == "--cancel-from-operation" && i + 1 < arguments.size()) {
      if (!ParseCount(arguments[++i], options.cancelFromOperation)) {
        return false;
      }
    } else if (argument == "--hold-hashing-ms" && i + 1 < arguments.size()) {
      if (!ParseCount(arguments[++i], options.holdHashingMilliseconds)) {
        return false;
      }
    } else if (argument.rfind("--", 0) == 0) {
      return false;
    } else {
      positional.push_back(argument);
    }
  }
  if (positional.size() != 3) {
    return false;
  }
  options.controlUri = positional[0];
  options.dataUri = positional[1];
  options.target = positional[2];
  return true;
}

std::string Text(const CXString& text) {
  return text.GetLength() > 0 ? std::string(text.GetData(), static_cast<size_t>(text.GetLength()))
                              : std::string();
}

void PrintStatus(const DorvaneTaskStatus& status) {
  std::printf("state=%d\nprogress=%g\nstatus=%s\ndetails=%s\nthird=%s\n",
              static_cast<int>(status.state), static_cast<double>(status.progress),
              Text(status.statusText).c_str(), Text(status.detailsText).c_str(),
              Text(status.thirdText).c_str());
  std::fflush(stdout);
}

// Polls the task as the patch page does, turning the main thread's loop so that a queued
// prompt runs, until the body has ended; answers every question, and cancels the task
// once the --cancel-after-ms time has passed since the start, or since timedFrom became
// non-zero (a tick count) with --cancel-from-operation. cancelToEnd: the milliseconds from
// that cancel until the body was seen ended; unchanged without one.
DorvaneTaskStatus RunTask(DorvaneTask_ApplyFilePatches& task,
                          const Options& options,
                          const std::atomic<ULONGLONG>& timedFrom,
                          ULONGLONG& cancelToEnd) {
  DorvaneTaskStatus status;
  const ULONGLONG started = ::GetTickCount64();
  if (!task.Start(CXString(CXStringArgument(options.target)))) {
    task.GetStatus(status);
    return status;
  }
  task.Proceed();
  ULONGLONG cancelledAt = 0;
  for (;;) {
    CXTaskHost::GetCurrent()->RunTasks();
    task.GetStatus(status);
    if (status.state == DorvaneTaskState::Question) {
      task.AnswerQuestion(options.answerYes);
    }
    // A "no" shows state 5 for a moment: only the ended body makes a state final.
    if (!task.IsRunning()) {
      if (cancelledAt != 0) {
        cancelToEnd = ::GetTickCount64() - cancelledAt;
      }
      task.GetStatus(status);
      return status;
    }
    DWORD sleep = kPollMilliseconds;
    const ULONGLONG from = options.cancelFromOperation >= 0 ? timedFrom.load() : started;
    if (options.cancelAfterMilliseconds >= 0 && cancelledAt == 0 && from != 0) {
      const ULONGLONG due = from + static_cast<ULONGLONG>(options.cancelAfterMilliseconds);
      const ULONGLONG now = ::GetTickCount64();
      if (now >= due) {
        task.Cancel();
        cancelledAt = now;
        continue;  // Polled again at once: the body may end soon.
      }
      sleep = static_cast<DWORD>(std::min<ULONGLONG>(sleep, due - now));
    }
    ::Sleep(sleep);
  }
}

}  // namespace

int main() {
  Options options;
  if (!ParseOptions(ArgumentsUTF8(), options)) {
    std::fprintf(stderr,
                 "usage: patchrun CONTROL-URI DATA-URI TARGET [--answer yes|no] "
                 "[--cancel-at N] [--cancel-after-ms MS] [--hold-hashing-ms MS]\n");
    return 2;
  }
  InitialiseFramework();
  // Every file hashed on the side waits, until its hashing is stopped or the time has passed.
  std::unique_ptr<HeldHashing> heldHashing;
  if (options.holdHashingMilliseconds >= 0) {
    heldHashing = std::make_unique<HeldHashing>(
        std::string(), static_cast<DWORD>(options.holdHashingMilliseconds));
  }
  // No one sits at this program: a missing part gets no answer.
  SetPatchDataPartPromptHook([](const CXString&, int32_t) { return CXString(); });
  DorvaneTaskStatus status;
  std::atomic<ULONGLONG> operationStarted{0};  // Tick count; 0 until then.
  constexpr ULONGLONG kNoCancel = ~ULONGLONG{0};
  ULONGLONG cancelToEnd = kNoCancel;
  {
    DorvaneTask_ApplyFilePatches task;
    if (options.cancelAt >= 0 || options.cancelFromOperation >= 0) {
      task.SetOperationStartHook([&task, &options, &operationStarted](int operation) {
        if (operation == options.cancelFromOperation) {
          operationStarted.store(::GetTickCount64());
        }
        if (operation == options.cancelAt) {
          task.Cancel();
        }
      });
    }
    task.Configure(CXURI(options.controlUri.c_str()), CXURI(options.dataUri.c_str()));
    status = RunTask(task, options, operationStarted, cancelToEnd);
  }  // The task writes its details log on the way out.
  PrintStatus(status);
  if (cancelToEnd != kNoCancel) {
    std::printf("cancel-to-end-ms=%s\n", std::to_string(cancelToEnd).c_str());
    std::fflush(stdout);
  }
  heldHashing.reset();
  SetPatchDataPartPromptHook({});
  ShutDownFramework();
  return status.state == DorvaneTaskState::Succeeded ? 0 : 1;
}
