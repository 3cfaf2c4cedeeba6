// FrameworkProbe.cpp - the child process of the framework tests: starts the
// framework, hands work to the worker pool and shuts the framework down.
//
// Usage: concurrency_framework_probe <mode>
//   start-stop  queues three slow ungrouped jobs whose replies go to the main
//               thread, shuts down, and prints one line per step.
#include "concurrency/CXFramework.h"
#include "concurrency/CXThread.h"
#include "concurrency/CXThreadRegistry.h"
#include "concurrency/CXWorkerHost.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <mutex>
#include <string>

namespace {

std::mutex g_outputMutex;

void Print(const std::string& line) {
  std::lock_guard<std::mutex> lock(g_outputMutex);
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

std::string CurrentThreadName() {
  CXThread* thread = CXThread::GetCurrent();
  return thread != nullptr ? thread->GetName().GetData() : "<none>";
}

int StartStop() {
  InitialiseFramework();
  Print("started on " + CurrentThreadName());
  CXWorkerHost* host = CXWorkerHost::GetGlobal();
  for (int i = 0; i < 3; ++i) {
    host->QueueAny(nullptr, [host, i] {
      ::Sleep(50);
      Print("job " + std::to_string(i) + " on " + CurrentThreadName());
      host->QueueMain(nullptr,
                      [i] { Print("reply " + std::to_string(i) + " on " + CurrentThreadName()); });
    });
  }
  ShutDownFramework();
  Print(std::string("shut down, registry ") +
        (CXThreadRegistry::IsInitialised() ? "kept" : "removed") + ", pool " +
        (CXWorkerHost::IsAvailable() ? "kept" : "removed"));
  return 0;
}

}  // namespace

int main() {
  int count = 0;
  wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (arguments == nullptr || count != 2) {
    return 2;
  }
  const std::wstring mode = arguments[1];
  ::LocalFree(arguments);
  if (mode == L"start-stop") {
    return StartStop();
  }
  return 2;
}
