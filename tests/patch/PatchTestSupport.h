// PatchTestSupport.h - fixture access and memory-stream helpers for the patch tests.
//
// The test patches are written at build time by tests/fixtures/make_test_patch.py into
// patches/<name>/ beside the test executable; the tests only read them.
#pragma once

#include "patch/DorvaneTask.h"
#include "io/CXLocalisation.h"
#include "io/CXStreamDynamicBuffer.h"
#include "io/CXStreamStaticBuffer.h"
#include "io/TextConfig.h"
#include "datanodes/DNTranslator.h"
#include "datanodes/DNValue.h"
#include "foundation/CXString.h"

#include <windows.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>

// The folder of the running test executable, with '/' separators.
inline std::string TestExecutableFolder() {
  wchar_t buffer[MAX_PATH];
  const DWORD length = ::GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  std::wstring path(buffer, length);
  path.resize(path.find_last_of(L"\\/"));
  std::string result;
  for (wchar_t c : path) {  // Test folders are ASCII.
    result.push_back(c == L'\\' ? '/' : static_cast<char>(c));
  }
  return result;
}

// The framework path of a file of the test patches, e.g. "basic/patch.bin".
inline std::string PatchFixturePath(const std::string& relative) {
  return TestExecutableFolder() + "/patches/" + relative;
}

// A test folder's path in the framework's form ('/' separators).
inline std::string FrameworkPath(std::string windowsPath) {
  for (char& c : windowsPath) {
    c = c == '\\' ? '/' : c;
  }
  return windowsPath;
}

// The whole content of a file; empty when it cannot be read.
inline std::string ReadFileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The whole content of a test patch file; empty when it cannot be read.
inline std::string ReadPatchFixture(const std::string& relative) {
  return ReadFileBytes(PatchFixturePath(relative));
}

// The bytes a dynamic buffer holds.
inline std::string BufferBytes(CXStreamDynamicBuffer& buffer) {
  const uint64_t size = buffer.GetSize();
  return size == 0 ? std::string()
                   : std::string(reinterpret_cast<const char*>(buffer.GetData()), size);
}

// A read-only stream over bytes that the caller keeps alive.
class ReadOnlyBytes : public CXStreamStaticBuffer {
 public:
  explicit ReadOnlyBytes(const std::string& bytes) { OpenReadOnly(bytes.data(), bytes.size()); }
};

// Fills the process's localisation table from TextConfig text ("$key" must be quoted).
inline void LoadTestTexts(const char* textConfig) {
  InitialiseDNTranslators();
  LoadLocalisationTable(TextConfig::ReadFromString(CXString(textConfig)));
}

// Polls the task every 10 ms until the status satisfies the test, for up to 30 s; the last
// status seen is left in status. False on time-out.
inline bool WaitForStatus(DorvaneTask& task,
                          DorvaneTaskStatus& status,
                          const std::function<bool(const DorvaneTaskStatus&)>& test) {
  for (int waited = 0; waited < 30000; waited += 10) {
    task.GetStatus(status);
    if (test(status)) {
      return true;
    }
    ::Sleep(10);
  }
  return false;
}

inline bool WaitForState(DorvaneTask& task, DorvaneTaskState state, DorvaneTaskStatus& status) {
  return WaitForStatus(task, status,
                       [state](const DorvaneTaskStatus& s) { return s.state == state; });
}

// Makes the process's temporary folder (where tasks write "dorvane-log.txt") the given one,
// so that parallel test processes do not share the log file.
inline void UseTemporaryFolder(const std::string& folder) {
  const std::wstring wide(folder.begin(), folder.end());  // Test folders are ASCII.
  ::SetEnvironmentVariableW(L"TMP", wide.c_str());
  ::SetEnvironmentVariableW(L"TEMP", wide.c_str());
}
