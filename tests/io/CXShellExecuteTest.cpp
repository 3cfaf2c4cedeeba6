// CXShellExecuteTest.cpp - launching through the desktop shell (or its fallback) and
// opening percent-encoded texts.
#include "io/CXShellExecute.h"

#include "ShellProbePath.h"
#include "foundation/support/TestFolder.h"
#include "foundation/support/TestThreads.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <objbase.h>

#include <string>

namespace {

// COM for the calling thread, as the program's GUI thread has it.
class ComApartment {
 public:
  ComApartment() : m_result(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ComApartment() {
    if (SUCCEEDED(m_result)) {
      ::CoUninitialize();
    }
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  HRESULT m_result;
};

std::wstring Widen(const std::string& text) {
  const int size =
      ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

// A running copy locks its executable: retry until the copy has ended and can go.
bool DeleteWhenReleased(const std::string& path, DWORD timeoutMilliseconds) {
  const std::wstring widePath = Widen(path);
  const ULONGLONG deadline = ::GetTickCount64() + timeoutMilliseconds;
  while (!::DeleteFileW(widePath.c_str())) {
    if (::GetTickCount64() >= deadline) {
      return false;
    }
    ::Sleep(20);
  }
  return true;
}

// Framework paths use '/'; the launch turns them into Windows paths.
std::string FrameworkPath(std::string path) {
  for (char& c : path) {
    c = c == '\\' ? '/' : c;
  }
  return path;
}

// Launches the probe into `folder` and returns what it wrote:
// "<text>|<its parent's image>|admin=<whether it holds the Administrators group>".
std::string LaunchProbeInto(const TestFolder& folder, CXResult& result) {
  result = ShellExecuteViaDesktop(FrameworkPath(ShellProbePath()), "cwd-marker launched-here",
                                  FrameworkPath(folder.Path()));
  std::string contents = "(nothing written)";
  if (result == CXResult::OK) {
    EXPECT_TRUE(WaitForProbeFile(folder.PathOf("probe-ran.txt"), 20000, contents));
  }
  return contents;
}

// Under Wine the desktop's objects come and go with its explorer process: the program runs
// either way, started by the desktop or by the fallback.
TEST(ShellExecuteViaDesktop, StartsProgramWithArgumentsInFolder) {
  ComApartment apartment;
  TestFolder folder;
  CXResult result = CXResult::Failed;
  const std::string contents = LaunchProbeInto(folder, result);
  ASSERT_EQ(result, CXResult::OK);
  const std::string text = contents.substr(0, contents.find('|'));
  const std::string parent =
      contents.substr(text.size() + 1, contents.rfind('|') - text.size() - 1);
  EXPECT_EQ(text, "launched-here");
  EXPECT_TRUE(parent == "explorer.exe" || parent == "io_tests.exe") << parent;
}

// Whether this process is the full half of a split administrator token (as Wine's are).
bool IsFullyElevated() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
    return false;
  }
  TOKEN_ELEVATION_TYPE type = TokenElevationTypeDefault;
  DWORD size = 0;
  const BOOL ok = ::GetTokenInformation(token, TokenElevationType, &type, sizeof(type), &size);
  ::CloseHandle(token);
  return ok && type == TokenElevationTypeFull;
}

// Without COM on the calling thread the desktop's objects cannot be reached: the fallback
// starts the program from this process, without administrator rights when this process has
// more than the desktop.
TEST(ShellExecuteViaDesktop, FallbackStartsProgramWithoutDesktopObjects) {
  TestFolder folder;
  CXResult result = CXResult::Failed;
  std::string contents;
  ASSERT_TRUE(RunOnThread([&] { contents = LaunchProbeInto(folder, result); }));
  ASSERT_EQ(result, CXResult::OK);
  EXPECT_EQ(contents.substr(0, contents.rfind('|')), "launched-here|io_tests.exe");
  if (IsFullyElevated()) {
    EXPECT_EQ(contents.substr(contents.rfind('|') + 1), "admin=0");
  }
}

TEST(ShellExecuteViaDesktop, MissingProgramFails) {
  TestFolder folder;
  const std::string missing = FrameworkPath(folder.PathOf("no-such-program.exe"));
  {
    SCOPED_TRACE("Desktop");
    ComApartment apartment;
    // The desktop's answer for a missing file varies by shell; it is never success.
    EXPECT_NE(ShellExecuteViaDesktop(missing, "", FrameworkPath(folder.Path())), CXResult::OK);
  }
  SCOPED_TRACE("Fallback");
  CXResult result = CXResult::OK;
  ASSERT_TRUE(RunOnThread(
      [&] { result = ShellExecuteViaDesktop(missing, "", FrameworkPath(folder.Path())); }));
  EXPECT_EQ(result, CXResult::NotFound);
}

TEST(ShellOpen, EmptyTextIsInvalid) {
  EXPECT_EQ(ShellOpen(""), CXResult::InvalidArgument);
}

TEST(ShellOpen, DecodesPercentEscapesBeforeOpening) {
  ComApartment apartment;
  TestFolder folder;
  const std::string spaced = folder.PathOf("a b");
  ASSERT_TRUE(::CreateDirectoryW(Widen(spaced).c_str(), nullptr));
  const std::string copy = spaced + "\\probe.exe";
  ASSERT_TRUE(::CopyFileW(Widen(ShellProbePath()).c_str(), Widen(copy).c_str(), TRUE));

  // Only the decoded text names the copy: "a%20b" is not a folder, "a b" is.
  ASSERT_EQ(ShellOpen(folder.PathOf("a%20b\\probe.exe")), CXResult::OK);

  std::string contents;
  ASSERT_TRUE(WaitForProbeFile(spaced + "\\probe-ran.txt", 20000, contents));
  EXPECT_EQ(contents, "ran");
  EXPECT_TRUE(DeleteWhenReleased(copy, 20000));
}

TEST(ResultFromShellExecuteCode, MapsTheShellsCodes) {
  static const struct {
    const char* name;
    int64_t code;
    CXResult expected;
  } kCases[] = {
      {"Success", 0, CXResult::OK},
      {"FileNotFound", 2, CXResult::NotFound},
      {"PathNotFound", 3, CXResult::NotFound},
      {"AccessDenied", 5, CXResult::AccessDenied},
      {"BadFormat", 11, CXResult::BadData},
      {"OutOfMemory", 8, CXResult::Failed},
      {"AboveThirtyTwo", 42, CXResult::Failed},
      {"Win32FileNotFound", static_cast<int32_t>(0x80070002), CXResult::NotFound},
      {"Win32AccessDenied", static_cast<int32_t>(0x80070005), CXResult::AccessDenied},
      {"GenericFailure", static_cast<int32_t>(0x80004005), CXResult::Failed},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ResultFromShellExecuteCode(row.code), row.expected);
  }
}

}  // namespace
