// PatchRunSupport.h - running whole patch tasks in tests: in this process as the patch page
// does, or as patchrun.exe in a process of its own, and comparing folder trees.
#pragma once

#include "patch/DorvaneTask_ApplyFilePatches.h"
#include "foundation/CXString.h"

#include "PatchTestSupport.h"
#include "foundation/support/ChildProcessRun.h"

#include <windows.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

// Every file and folder under root, by relative path with '/'; folders map to "<folder>".
// Empty for a missing root.
inline std::map<std::string, std::string> TreeOf(const std::string& root) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> tree;
  std::error_code error;
  for (fs::recursive_directory_iterator entry(root, error), end; !error && entry != end;
       entry.increment(error)) {
    const std::string relative = entry->path().lexically_relative(root).generic_string();
    tree[relative] = entry->is_directory() ? "<folder>" : ReadFileBytes(entry->path().string());
  }
  return tree;
}

// The relative paths where two trees differ, for failure messages.
inline std::string TreeDifferences(const std::map<std::string, std::string>& actual,
                                   const std::map<std::string, std::string>& expected) {
  std::string text;
  for (const auto& [path, bytes] : actual) {
    const auto other = expected.find(path);
    if (other == expected.end()) {
      text += "unexpected: " + path + "\n";
    } else if (other->second != bytes) {
      text += "different: " + path + "\n";
    }
  }
  for (const auto& [path, bytes] : expected) {
    if (actual.find(path) == actual.end()) {
      text += "missing: " + path + "\n";
    }
  }
  return text;
}

// Copies a folder tree (empty folders included) to a new folder.
inline void CopyTree(const std::string& from, const std::string& to) {
  std::filesystem::copy(from, to, std::filesystem::copy_options::recursive);
}

// What one in-process run showed.
struct TaskRun {
  bool ended = false;  // False when the body did not end within 60 s.
  DorvaneTaskStatus status;
  std::vector<std::string> questions;  // The details text of every question, in order.
};

// Plays the patch page for a started task: answers every question with answer until the
// body has ended (a "no" shows state 5 for a moment: only the ended body makes a state
// final), and cancels the task once cancelWhen (when given) answers true for the status
// seen. Gives up after 60 s.
inline TaskRun FinishTask(DorvaneTask_ApplyFilePatches& task,
                          bool answer,
                          const std::function<bool(const DorvaneTaskStatus&)>& cancelWhen = {}) {
  TaskRun run;
  bool cancelled = false;
  for (int waited = 0; waited < 60000; waited += 5) {
    task.GetStatus(run.status);
    if (cancelWhen && !cancelled && cancelWhen(run.status)) {
      task.Cancel();
      cancelled = true;
    }
    if (run.status.state == DorvaneTaskState::Question) {
      run.questions.emplace_back(
          run.status.detailsText.GetData() != nullptr ? run.status.detailsText.GetData() : "",
          static_cast<size_t>(run.status.detailsText.GetLength()));
      task.AnswerQuestion(answer);
    }
    if (!task.IsRunning()) {
      task.GetStatus(run.status);
      run.ended = true;
      return run;
    }
    ::Sleep(5);
  }
  return run;
}

// Runs a configured task as the patch page does: Start, Proceed, then FinishTask.
inline TaskRun RunTaskToEnd(DorvaneTask_ApplyFilePatches& task,
                            const std::string& target,
                            bool answer,
                            const std::function<bool(const DorvaneTaskStatus&)>& cancelWhen = {}) {
  if (!task.Start(CXString(CXStringArgument(target)))) {
    TaskRun run;
    run.ended = true;
    task.GetStatus(run.status);
    return run;
  }
  task.Proceed();
  return FinishTask(task, answer, cancelWhen);
}

// What patchrun.exe printed and how it ended.
struct PatchRunResult {
  bool finished = false;  // False when it did not end within two minutes.
  DWORD exitCode = 99;
  std::map<std::string, std::string> values;  // "state" -> "4", ...
  std::string output;
};

// Runs program (patchrun.exe beside the tests unless told otherwise) with the arguments, its
// temporary folder set to tempFolder (where the task leaves "dorvane-log.txt"), and reads its
// output until it ends. Only the child gets that temporary folder; this process keeps its own
// (where its test folders are made).
inline PatchRunResult RunPatchRunProcess(const std::string& arguments,
                                         const std::string& tempFolder,
                                         const std::string& program = TestExecutableFolder() +
                                                                      "/patchrun.exe") {
  constexpr DWORD kTimeoutMilliseconds = 120000;
  const std::wstring wideTemp(tempFolder.begin(), tempFolder.end());  // Test paths are ASCII.
  const ChildProcessRun child = RunChildProcess(
      program, arguments, {{L"TMP", wideTemp}, {L"TEMP", wideTemp}}, kTimeoutMilliseconds);
  PatchRunResult result;
  result.finished = child.finished;
  result.exitCode = child.exitCode;
  result.output = child.output;
  size_t start = 0;
  while (start < result.output.size()) {
    size_t end = result.output.find('\n', start);
    if (end == std::string::npos) {
      end = result.output.size();
    }
    std::string line = result.output.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    const size_t equals = line.find('=');
    if (equals != std::string::npos) {
      result.values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    start = end + 1;
  }
  return result;
}
