// DorvaneTestLog.cpp - the opt-in test log's file and its redaction.
#include "wizard/DorvaneTestLog.h"

#include "foundation/CXScopedHandle.h"
#include "foundation/CXStringUTF16.h"

#include <windows.h>

#include <string>

namespace {

// A function-local static handle holds the log file for the whole process. It stays invalid until
// OpenTestLogFromEnvironment succeeds, and every note depends on that state.
CXScopedHandle& LogFile() {
  static CXScopedHandle file;
  return file;
}

// The registered secrets, kept as raw UTF-8 bytes. Redact goes through them in the order they were
// added.
std::vector<std::string>& Secrets() {
  static std::vector<std::string> secrets;
  return secrets;
}

void Redact(std::string& line) {
  for (const std::string& secret : Secrets()) {
    for (size_t at = line.find(secret); at != std::string::npos;
         at = line.find(secret, at + std::char_traits<char>::length(kTestLogRedacted))) {
      line.replace(at, secret.size(), kTestLogRedacted);
    }
  }
}

}  // namespace

// GetEnvironmentVariableW returns 0 when the variable is unset or empty. It returns the needed
// size, which is at least MAX_PATH, when the path does not fit. In both cases the log stays off.
void OpenTestLogFromEnvironment() {
  wchar_t path[MAX_PATH] = {};
  const DWORD length = ::GetEnvironmentVariableW(L"DORVANE_TEST_LOG", path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) {
    return;
  }
  // Shared for reading and writing: the test reads the file while the program runs.
  LogFile().Reset(::CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// The log counts as on exactly while the static handle is valid, so a failed CreateFileW leaves it
// off.
bool IsTestLogOn() {
  return LogFile().IsValid();
}

// Empty secrets are skipped because an empty string would be found at every position of each line.
void AddTestLogRedaction(CXStringArgument secret) {
  if (secret.GetLength() > 0) {
    Secrets().emplace_back(secret.GetData(), static_cast<size_t>(secret.GetLength()));
  }
}

void RedactSettingsOptionValues(const std::vector<CXString>& arguments) {
  // Stopping at i + 1 < size means a trailing "--settings" without a value registers nothing. For
  // example, {"prog", "--settings", "X"} registers X.
  for (size_t i = 0; i + 1 < arguments.size(); ++i) {
    if (arguments[i] == "--settings") {
      AddTestLogRedaction(arguments[i + 1]);
    }
  }
}

CXString FormatTestLogLine(CXStringArgument kind,
                           CXStringArgument text,
                           const std::vector<CXString>& arguments) {
  // Example: kind "status", text "Done" and arguments {"a", "b"} give "status Done | a | b" before
  // redaction.
  std::string line(kind.GetData(), static_cast<size_t>(kind.GetLength()));
  line += ' ';
  line.append(text.GetData(), static_cast<size_t>(text.GetLength()));
  for (const CXString& argument : arguments) {
    line += " | ";
    line.append(argument.GetData(), static_cast<size_t>(argument.GetLength()));
  }
  Redact(line);
  return CXString::FromRange(line.data(), line.data() + line.size());
}

void NoteTestLog(CXStringArgument kind,
                 CXStringArgument text,
                 const std::vector<CXString>& arguments) {
  if (!IsTestLogOn()) {
    return;
  }
  // The whole line, arguments included, is formatted and redacted before it reaches the file.
  const CXString line = FormatTestLogLine(kind, text, arguments);
  std::string bytes(line.GetData(), static_cast<size_t>(line.GetLength()));
  bytes += "\r\n";
  DWORD written = 0;
  static_cast<void>(::WriteFile(LogFile().Get(), bytes.data(), static_cast<DWORD>(bytes.size()),
                                &written, nullptr));  // A lost test line only fails its test.
}

// Resetting to null closes the file, so IsTestLogOn is false afterwards. Clearing the secrets
// keeps one test's redactions from affecting the next.
void CloseTestLog() {
  LogFile().Reset(nullptr);
  Secrets().clear();
}
