// DeepPathBench.cpp - patch runs that make one folder 250, 500, 1,000 and 2,000 levels below
// the target, run to the end and stopped after that operation (the rollback then removes the
// chain again).
//
// Prints the seconds of each run (best of two, wall clock) and the seconds per level. Goal:
// the time grows with the depth alone, so the seconds per level stay about the same from
// 250 to 2,000 levels rather than growing with the depth.
#include "BenchTiming.h"
#include "patch/DorvaneTask_ApplyFilePatches.h"
#include "patch/FolderOperations.h"
#include "io/CXFileSystem.h"
#include "io/CXPath.h"
#include "concurrency/CXFramework.h"
#include "foundation/CXString.h"

#include "foundation/support/TestFolder.h"
#include "foundation/support/TestText.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kDepths[] = {250, 500, 1000, 2000};
constexpr int kRounds = 2;

std::string FrameworkPathOf(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

std::string ControlText(int depth) {
  std::string deep = "deep";
  for (int level = 1; level < depth; ++level) {
    deep += "/level";
  }
  return "dorvane-version 1\r\npatch-operations\r\n{\r\n"
         "  op\r\n  {\r\n    command \"create-folder\"\r\n    destination-filepath \"" +
         deep +
         "\"\r\n  }\r\n"
         "  op\r\n  {\r\n    command \"create-folder\"\r\n    destination-filepath \"later\"\r\n"
         "  }\r\n}\r\n";
}

// The folders of the chain below target, outer first.
std::vector<CXString> ChainOf(const std::string& target, int depth) {
  std::vector<CXString> chain;
  std::string path = FrameworkPathOf(target) + "/deep";
  chain.emplace_back(path.c_str());
  for (int level = 1; level < depth; ++level) {
    path += "/level";
    chain.emplace_back(path.c_str());
  }
  return chain;
}

// One run on a fresh target; stop cancels it as the second operation starts. The seconds
// from Start to the end of the body, or a negative number when the run ended in the wrong
// state. A chain left by a completed run is taken down afterwards, outside the timing.
double RunOnce(const TestFolder& folder, const std::string& target, int depth, bool stop) {
  ::CreateDirectoryA(target.c_str(), nullptr);
  DorvaneTaskStatus status;
  LARGE_INTEGER start;
  LARGE_INTEGER end;
  {
    DorvaneTask_ApplyFilePatches task;
    task.Configure(CXURI(PathToFileURL(FrameworkPathOf(folder.PathOf("control.txt")))),
                   CXURI(PathToFileURL(FrameworkPathOf(folder.PathOf("patch.bin")))));
    task.SetOperationStartHook([&task, stop](int operation) {
      if (stop && operation == 1) {
        task.Cancel();
      }
    });
    ::QueryPerformanceCounter(&start);
    if (task.Start(CXString(FrameworkPathOf(target).c_str()))) {
      task.Proceed();
      while (task.IsRunning()) {
        ::Sleep(5);
      }
    }
    ::QueryPerformanceCounter(&end);
    task.GetStatus(status);
  }
  if (!stop) {
    static_cast<void>(RemoveFolderChain(
        ChainOf(target, depth),
        [](const CXString& path, const CXString&) { return CXFileSystem::Delete(path); }));
  }
  const DorvaneTaskState wanted = stop ? DorvaneTaskState::Failed : DorvaneTaskState::Succeeded;
  return status.state == wanted ? Seconds(start, end) : -1.0;
}

}  // namespace

int main() {
  InitialiseFramework();
  TestFolder folder;
  std::ofstream(folder.PathOf("patch.bin"), std::ios::binary).flush();  // No payload is read.
  std::printf("%8s %12s %14s %12s %14s\n", "depth", "made s", "made ms/level", "stopped s",
              "stopped ms/level");
  int round = 0;
  for (const int depth : kDepths) {
    std::ofstream(folder.PathOf("control.txt"), std::ios::binary) << ControlText(depth);
    double seconds[2] = {1e30, 1e30};
    bool ok = true;
    for (const bool stop : {false, true}) {
      for (int attempt = 0; attempt < kRounds; ++attempt) {
        const std::string target = folder.PathOf("target-" + std::to_string(++round));
        const double taken = RunOnce(folder, target, depth, stop);
        ok = ok && taken >= 0;
        seconds[stop] = std::min(seconds[stop], taken < 0 ? 1e30 : taken);
      }
    }
    std::printf("%8d %12.2f %14.2f %12.2f %14.2f%s\n", depth, seconds[0],
                1000.0 * seconds[0] / depth, seconds[1], 1000.0 * seconds[1] / depth,
                ok ? "" : "  (a run ended in the wrong state)");
    std::fflush(stdout);
  }
  ShutDownFramework();
  return 0;
}
