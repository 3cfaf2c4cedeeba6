// DorvaneCancelProgramTest.cpp - Cancel on the Patch page of the real program, half-way
// through an installation of many files: the writing stops at once, not when the window has
// gone, and the rollback then leaves no trace of the installation.
#include "DorvaneProgramCopy.h"
#include "NetTestServer.h"
#include "driver/UIDriver.h"

#include "patch/DorvanePatchSettings.h"
#include "io/CXPath.h"
#include "foundation/support/TestFolder.h"
#include "foundation/support/TestWide.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr DWORD kWaitMilliseconds = 60000;
constexpr char kSampleBundleLine[] = "application-bundle-id \"com.example.dorvane-sample\"";

// The files below the folder; 0 for a missing folder.
size_t CountFiles(const std::string& folder) {
  size_t count = 0;
  std::error_code error;
  for (std::filesystem::recursive_directory_iterator entry(Widen(folder), error), end;
       !error && entry != end; entry.increment(error)) {
    count += entry->is_regular_file(error) ? 1 : 0;
  }
  return count;
}

// The visible push button of the process with the text; waits up to 60 s.
HWND WaitForButton(DWORD processId, const std::string& text) {
  for (DWORD waited = 0; waited < kWaitMilliseconds; waited += 20) {
    for (const UIDriverWindow& window : ListProcessWindows(processId)) {
      if (window.parent != nullptr && window.visible && window.className == "Button" &&
          window.text == text) {
        return window.hwnd;
      }
    }
    ::Sleep(20);
  }
  return nullptr;
}

// The sample product with the many-files installation as its data, under a bundle id of its
// own (its settings folder removed afterwards).
class ManyFilesProduct {
 public:
  ManyFilesProduct() {
    m_bundleId = "DorvaneCancelProgram-" + std::to_string(::GetCurrentProcessId());
    const std::string data = m_program.Folder() + "\\data";
    std::error_code error;
    std::filesystem::copy(Widen(ExecutableFolder() + "\\sample\\data"), Widen(data),
                          std::filesystem::copy_options::recursive, error);
    std::string config = ReadWholeFile(data + "\\patch-config.txt");
    const size_t line = config.find(kSampleBundleLine);
    m_ready =
        m_program.IsReady() && !error && line != std::string::npos &&
        m_program.CopyDataFile("sample-control.txt",
                               ExecutableFolder() + "\\many-files\\control.txt") &&
        m_program.CopyDataFile("sample-data.bin", ExecutableFolder() + "\\many-files\\patch.bin");
    if (m_ready) {
      config.replace(line, sizeof(kSampleBundleLine) - 1,
                     "application-bundle-id \"" + m_bundleId + "\"");
      m_program.WriteDataFile("patch-config.txt", config);
    }
  }
  ~ManyFilesProduct() {
    const CXString settingsFile = DorvanePatchSettings::GetSettingsFilePath(m_bundleId.c_str());
    RemoveFolderTree(CXFileSystem::ToWindowsPath(GetParentPath(settingsFile)).GetData());
  }

  bool IsReady() const { return m_ready; }
  const DorvaneProgramCopy& Program() const { return m_program; }

 private:
  DorvaneProgramCopy m_program;
  std::string m_bundleId;
  bool m_ready = false;
};

// The stage that installs (as an elevated relaunch starts it) is cancelled once a good part
// of the 3000 files is in place. Within about 100 ms of the click no further file is written
// (the bound: what the run wrote in 100 ms before it, and a few files for the one operation
// under way); before, the run went on for as long as hiding the window took. The process then
// rolls back, ends with 0, and the folder it made is gone.
TEST(DorvaneWindowPatchPage, CancelInTheProgramStopsWritingAtOnceAndRollsBack) {
  ManyFilesProduct product;
  ASSERT_TRUE(product.IsReady());
  TestFolder folders;
  const std::string target = folders.PathOf("Sample Game");
  RunningProgram program = product.Program().Start(
      {"--target", target, "--escalationstage", "1", "--start", "--no-desktop-shortcut"},
      folders.PathOf("log.txt"));
  ASSERT_TRUE(program.IsStarted());
  HWND cancel = WaitForButton(program.ProcessId(), "Cancel");
  ASSERT_NE(cancel, nullptr);
  size_t atClick = 0;
  for (DWORD waited = 0; waited < kWaitMilliseconds && atClick < 800; waited += 10) {
    ::Sleep(10);
    atClick = CountFiles(target);
  }
  ASSERT_GE(atClick, 800u) << "the installation did not get under way";
  // The pace of the run just before the click.
  const size_t paceStart = CountFiles(target);
  ::Sleep(500);
  atClick = CountFiles(target);
  ASSERT_LT(atClick, 3000u) << "the installation ended before it could be cancelled";
  const size_t inHundredMilliseconds = (atClick - paceStart) / 5;

  // The click is sent: it returns once the page has gone, rollback included, so the files
  // are counted meanwhile from another thread, until fewer are there.
  std::atomic<bool> clicked{false};
  std::atomic<size_t> most{atClick};
  std::thread watcher([&] {
    // Until the rollback has begun: a folder being listed here could not be removed there.
    while (!clicked.load()) {
      const size_t now = CountFiles(target);
      if (now < most.load()) {
        break;
      }
      most.store(now);
    }
  });
  ClickButton(cancel);
  clicked.store(true);
  watcher.join();

  EXPECT_LE(most.load(), atClick + inHundredMilliseconds + 5)
      << "at the click " << atClick << ", at most " << most.load() << ", pace "
      << inHundredMilliseconds << " files in 100 ms";
  EXPECT_EQ(program.WaitForExit(), 0);
  EXPECT_FALSE(FileExists(target)) << CountFiles(target) << " files left";
}

}  // namespace
