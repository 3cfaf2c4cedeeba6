// ChildProcessRun.h - runs a program to its end for a test or benchmark and keeps its output.
//
// Standard output comes through a pipe; environment changes go to the child only, so the
// caller's own variables (TMP, TEMP: where its test folders are made) never change.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

// What a child printed on standard output and how it ended.
struct ChildProcessRun {
  bool started = false;
  bool finished = false;  // False when it did not start, or was still running at the time-out.
  DWORD exitCode = 99;
  std::string output;
};

// Environment variables (name, value) the child gets on top of the caller's environment.
using ChildEnvironment = std::vector<std::pair<std::wstring, std::wstring>>;

// Runs program (a UTF-8 path) with the arguments (UTF-8, appended to the quoted program) and
// reads its standard output until it ends; a child still running after timeoutMilliseconds
// (INFINITE: no limit) is terminated. Its standard error is the caller's.
// Blocks: until the child ends or the time-out.
ChildProcessRun RunChildProcess(const std::string& program,
                                const std::string& arguments,
                                const ChildEnvironment& environment,
                                DWORD timeoutMilliseconds);

// The path of this process's own executable, in UTF-8.
std::string CurrentProgramPath();
