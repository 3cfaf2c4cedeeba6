// PatchRun.cpp - runs one patch task from the command line, for end-to-end tests.
//
// patchrun.exe CONTROL-URI DATA-URI TARGET [--answer yes|no] [--cancel-at N]
// An empty DATA-URI means the built-in location. Every question gets the --answer (default
// no); --cancel-at cancels the task when operation N (from 0) starts. The prompt for a
// missing part file gets no answer. Prints the final status and exits 0 when the run
// succeeded, 1 when it failed, 2 for a bad command line.
#include "patch/DorvaneTask_ApplyFilePatches.h"
#include "patch/PatchDataParts.h"
#include "net/CXURI.h"
#include "concurrency/CXFramework.h"
#include "concurrency/CXTaskHost.h"
#include "foundation/CXStringUTF16.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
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
      char* end = nullptr;
      options.cancelAt = static_cast<int>(std::strtol(arguments[++i].c_str(), &end, 10));
      if (end == nullptr || *end != '\0' || options.cancelAt < 0) {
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
// prompt runs, until the body has ended; answers every question.
DorvaneTaskStatus RunTask(DorvaneTask_ApplyFilePatches& task, const Options& options) {
  DorvaneTaskStatus status;
  if (!task.Start(CXString(CXStringArgument(options.target)))) {
    task.GetStatus(status);
    return status;
  }
  task.Proceed();
  for (;;) {
    CXTaskHost::GetCurrent()->RunTasks();
    task.GetStatus(status);
    if (status.state == DorvaneTaskState::Question) {
      task.AnswerQuestion(options.answerYes);
    }
    // A "no" shows state 5 for a moment: only the ended body makes a state final.
    if (!task.IsRunning()) {
      task.GetStatus(status);
      return status;
    }
    ::Sleep(kPollMilliseconds);
  }
}

}  // namespace

int main() {
  Options options;
  if (!ParseOptions(ArgumentsUTF8(), options)) {
    std::fprintf(stderr,
                 "usage: patchrun CONTROL-URI DATA-URI TARGET [--answer yes|no] "
                 "[--cancel-at N]\n");
    return 2;
  }
  InitialiseFramework();
  // No one sits at this program: a missing part gets no answer.
  SetPatchDataPartPromptHook([](const CXString&, int32_t) { return CXString(); });
  DorvaneTaskStatus status;
  {
    DorvaneTask_ApplyFilePatches task;
    if (options.cancelAt >= 0) {
      const int cancelAt = options.cancelAt;
      task.SetOperationStartHook([&task, cancelAt](int operation) {
        if (operation == cancelAt) {
          task.Cancel();
        }
      });
    }
    task.Configure(CXURI(options.controlUri.c_str()), CXURI(options.dataUri.c_str()));
    status = RunTask(task, options);
  }  // The task writes its details log on the way out.
  PrintStatus(status);
  SetPatchDataPartPromptHook({});
  ShutDownFramework();
  return status.state == DorvaneTaskState::Succeeded ? 0 : 1;
}
