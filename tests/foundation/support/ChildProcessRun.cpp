// ChildProcessRun.cpp - runs a program to its end for a test or benchmark and keeps its output.
#include "foundation/support/ChildProcessRun.h"
#include "foundation/support/TestWide.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The name part of an environment entry; hidden entries such as "=C:=C:\dir" keep their
// leading '='.
std::wstring EntryName(const std::wstring& entry) {
  // Searching from index 1 skips a leading '=', so "=C:=C:\dir" gives "=C:" and "PATH=x" gives
  // "PATH"; an entry with no later '=' is its own name.
  return entry.substr(0, entry.find(L'=', 1));
}

// Names match by ordinal comparison ignoring case, so a change to "tmp" replaces an inherited
// "TMP".
bool SameName(const std::wstring& a, const std::wstring& b) {
  return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// The caller's environment with the changes applied, as a block for CreateProcessW: entries
// sorted by name without regard to case, each ended by a NUL, and one more NUL at the end.
std::wstring EnvironmentBlock(const ChildEnvironment& changes) {
  std::vector<std::wstring> entries;
  wchar_t* const own = ::GetEnvironmentStringsW();
  for (const wchar_t* entry = own; entry != nullptr && *entry != L'\0';
       entry += wcslen(entry) + 1) {
    const std::wstring text(entry);
    // An inherited entry is dropped when any change has its name, and the change is appended after
    // the loop, so the inherited value never sits beside the new one.
    const bool changed = std::any_of(changes.begin(), changes.end(), [&](const auto& change) {
      return SameName(EntryName(text), change.first);
    });
    if (!changed) {
      entries.push_back(text);
    }
  }
  if (own != nullptr) {
    ::FreeEnvironmentStringsW(own);
  }
  for (const auto& [name, value] : changes) {
    entries.push_back(name + L"=" + value);
  }
  std::sort(entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
    const std::wstring nameA = EntryName(a);
    const std::wstring nameB = EntryName(b);
    return ::CompareStringOrdinal(nameA.c_str(), static_cast<int>(nameA.size()), nameB.c_str(),
                                  static_cast<int>(nameB.size()), TRUE) == CSTR_LESS_THAN;
  });
  std::wstring block;
  for (const std::wstring& entry : entries) {
    block += entry;
    block += L'\0';
  }
  // The extra NUL ends the block: for the entries "A=1" and "B=2" the block is A=1\0B=2\0\0.
  block += L'\0';
  return block;
}

// Appends whatever the pipe holds to output without blocking.
void Drain(HANDLE pipe, std::string& output) {
  DWORD available = 0;
  char buffer[4096];
  DWORD read = 0;
  // ReadFile runs only after PeekNamedPipe reports bytes, so it never waits for more; the loop
  // stops when the pipe is empty or either call fails.
  while (::PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) && available > 0 &&
         ::ReadFile(pipe, buffer, sizeof(buffer), &read, nullptr) && read > 0) {
    output.append(buffer, read);
  }
}

}  // namespace

ChildProcessRun RunChildProcess(const std::string& program,
                                const std::string& arguments,
                                const ChildEnvironment& environment,
                                DWORD timeoutMilliseconds) {
  ChildProcessRun run;
  // Both pipe ends are created inheritable, and the SetHandleInformation call below then clears
  // inheritance on the read end, so the child gets only the write end.
  SECURITY_ATTRIBUTES inheritable = {sizeof(inheritable), nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!::CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) {
    return run;
  }
  ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  std::wstring commandLine = L"\"" + Widen(program) + L"\" " + Widen(arguments);
  // With no changes the block stays empty and a null environment is passed, so the child inherits
  // the caller's environment unchanged.
  std::wstring block = environment.empty() ? std::wstring() : EnvironmentBlock(environment);
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = writeEnd;
  startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process = {};
  // Inheritance must be on for the child to receive writeEnd, and CREATE_UNICODE_ENVIRONMENT
  // matches the wide block; commandLine goes in as a writable buffer.
  run.started = ::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                                 CREATE_UNICODE_ENVIRONMENT, block.empty() ? nullptr : block.data(),
                                 nullptr, &startup, &process) != FALSE;
  // Only the child may hold the write end, or the pipe never reports its end.
  ::CloseHandle(writeEnd);
  if (!run.started) {
    ::CloseHandle(readEnd);
    return run;
  }
  const ULONGLONG begin = ::GetTickCount64();
  // Draining on every round, not only at the end, keeps the pipe from filling while the child
  // still writes, which would stall the child.
  for (;;) {
    Drain(readEnd, run.output);
    if (::WaitForSingleObject(process.hProcess, 20) == WAIT_OBJECT_0) {
      Drain(readEnd, run.output);
      run.finished = true;
      ::GetExitCodeProcess(process.hProcess, &run.exitCode);
      break;
    }
    // The limit is checked only after a 20 ms wait, so even a zero time-out lets the child run
    // that long; a terminated child leaves finished false and exitCode at 99.
    if (timeoutMilliseconds != INFINITE && ::GetTickCount64() - begin > timeoutMilliseconds) {
      ::TerminateProcess(process.hProcess, 98);
      break;
    }
  }
  ::CloseHandle(readEnd);
  ::CloseHandle(process.hProcess);
  ::CloseHandle(process.hThread);
  return run;
}

std::string CurrentProgramPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // GetModuleFileNameW fills the whole buffer when the path is cut short, so a length below the
    // size means the path is complete; otherwise the buffer doubles, 260 to 520 and so on.
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  // The first call only measures the UTF-8 size; the second converts into a string of exactly that
  // size.
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, path.data(), static_cast<int>(path.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), text.data(), size,
                        nullptr, nullptr);
  return text;
}
