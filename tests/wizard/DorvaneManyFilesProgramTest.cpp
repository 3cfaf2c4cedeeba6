// DorvaneManyFilesProgramTest.cpp - the real program installing many files: Cancel on the
// Patch page half-way stops the writing at once, not when the window has gone, and the
// rollback leaves no trace; a second installing stage on the same folder meanwhile ends
// without touching it.
#include "DorvaneProgramCopy.h"
#include "WizardProgramRig.h"
#include "NetTestServer.h"
#include "driver/UIDriver.h"
#include "window/support/NamedTestLock.h"

#include "patch/DorvanePatchSettings.h"
#include "io/CXPath.h"
#include "foundation/support/TestFolder.h"
#include "foundation/support/TestWide.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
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

// A product with the many-files installation as its data, under a bundle id of its own (its
// settings folder removed afterwards): the sample's configuration and texts, or, given
// product keys (lines ending with CR), those alone, without texts (every text is its key).
class ManyFilesProduct {
 public:
  explicit ManyFilesProduct(const std::string& productConfig = std::string()) {
    m_bundleId = "DorvaneManyFiles-" + std::to_string(::GetCurrentProcessId());
    const std::string bundleLine = "application-bundle-id \"" + m_bundleId + "\"";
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
    if (!m_ready) {
      return;
    }
    if (productConfig.empty()) {
      config.replace(line, sizeof(kSampleBundleLine) - 1, bundleLine);
    } else {
      config = bundleLine + "\r" + productConfig;
    }
    m_program.WriteDataFile("patch-config.txt", config);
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
// (the bound: what the run wrote in 100 ms before it, three times over for a busy machine,
// and a few files for the one operation under way); before, the run went on for as long as hiding
// the window took. The process then rolls back, ends with 0, and the folder it made is gone.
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

  // Three times the pace allows for a loaded machine; the fault wrote twenty times as much.
  EXPECT_LE(most.load(), atClick + 3 * inHundredMilliseconds + 10)
      << "at the click " << atClick << ", at most " << most.load() << ", pace "
      << inHundredMilliseconds << " files in 100 ms";
  EXPECT_EQ(program.WaitForExit(), 0);
  EXPECT_FALSE(FileExists(target)) << CountFiles(target) << " files left";
}

// Holds every thread of a process still while it lives, so that what it holds (its claim on
// a folder) is held for as long as a test needs, however loaded the machine is.
class ProcessHeld {
 public:
  explicit ProcessHeld(DWORD processId) {
    // Again until a pass finds no thread left running: a thread may start meanwhile.
    for (bool found = true; found;) {
      found = false;
      const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
      if (snapshot == INVALID_HANDLE_VALUE) {
        return;
      }
      THREADENTRY32 entry = {};
      entry.dwSize = sizeof(entry);
      for (BOOL more = ::Thread32First(snapshot, &entry); more;
           more = ::Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != processId || m_ids.count(entry.th32ThreadID) != 0) {
          continue;
        }
        const HANDLE thread = ::OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID);
        if (thread != nullptr && ::SuspendThread(thread) != static_cast<DWORD>(-1)) {
          m_threads.push_back(thread);
          m_ids.insert(entry.th32ThreadID);
          found = true;
        } else if (thread != nullptr) {
          ::CloseHandle(thread);
        }
      }
      ::CloseHandle(snapshot);
    }
  }
  ~ProcessHeld() {
    for (const HANDLE thread : m_threads) {
      ::ResumeThread(thread);
      ::CloseHandle(thread);
    }
  }
  ProcessHeld(const ProcessHeld&) = delete;
  ProcessHeld& operator=(const ProcessHeld&) = delete;
  bool IsHeld() const { return !m_threads.empty(); }

 private:
  std::vector<HANDLE> m_threads;
  std::set<DWORD> m_ids;
};

// The files of the finished installation, by path with '/', each with its bytes.
std::map<std::string, std::string> TreeOf(const std::string& folder) {
  std::map<std::string, std::string> tree;
  std::error_code error;
  for (std::filesystem::recursive_directory_iterator entry(Widen(folder), error), end;
       !error && entry != end; entry.increment(error)) {
    if (entry->is_regular_file(error)) {
      tree[entry->path().lexically_relative(Widen(folder)).generic_string()] =
          ReadWholeFile(entry->path().string());
    }
  }
  return tree;
}

// Two installing stages (as two wizards' elevated relaunches start them) on one folder: the
// second, started while the first writes, ends at once with the folder's message and writes
// nothing; the first goes on, and the folder ends exactly as the installation makes it.
TEST(DorvaneTargetClaim, SecondInstallingStageOnTheFolderLeavesItToTheFirst) {
  DesktopTestLock desktop;  // The first stage's window is held still below.
  ASSERT_TRUE(desktop.IsHeld());
  ManyFilesProduct product(
      "product-name \"Many\"\rinstallation-id \"many\"\rpatch-anchor-file \"d00/f0000.dat\"\r"
      "patch-is-installation true\rpatch-control-file \"sample-control.txt\"\r"
      "patch-data-file \"sample-data.bin\"\r");
  ASSERT_TRUE(product.IsReady());
  TestFolder folders;
  const std::string target = folders.PathOf("Many");
  const std::vector<std::string> stage = {"--escalationstage", "1", "--start",
                                          "--no-desktop-shortcut"};
  std::vector<std::string> firstArguments = {"--target", target};
  firstArguments.insert(firstArguments.end(), stage.begin(), stage.end());
  RunningProgram first = product.Program().Start(firstArguments, folders.PathOf("first.txt"));
  ASSERT_TRUE(first.IsStarted());
  size_t written = 0;
  for (DWORD waited = 0; waited < kWaitMilliseconds && written < 300; waited += 10) {
    ::Sleep(10);
    written = CountFiles(target);
  }
  ASSERT_GE(written, 300u) << "the first installation did not get under way";
  // Held still, the first is sure to be working on the folder while the second starts.
  auto held = std::make_unique<ProcessHeld>(first.ProcessId());
  ASSERT_TRUE(held->IsHeld());
  written = CountFiles(target);

  // The same folder, spelt in other letter case.
  std::string upper = target;
  std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) {
    return static_cast<char>(::toupper(static_cast<unsigned char>(c)));
  });
  std::vector<std::string> secondArguments = {"--target", upper};
  secondArguments.insert(secondArguments.end(), stage.begin(), stage.end());
  RunningProgram second = product.Program().Start(secondArguments, folders.PathOf("second.txt"));
  ASSERT_TRUE(second.IsStarted());
  const std::string refusal = "sheet $dorvane_task_target_in_use";
  bool refused = false;
  for (DWORD waited = 0; waited < kWaitMilliseconds && !refused; waited += 20) {
    ::Sleep(20);
    for (const std::string& line : SplitLines(ReadWholeFile(folders.PathOf("second.txt")))) {
      refused = refused || line == refusal;
    }
  }
  EXPECT_TRUE(refused) << ReadWholeFile(folders.PathOf("second.txt"));
  EXPECT_EQ(CountFiles(target), written) << "the second wrote into the folder";
  held.reset();

  bool complete = false;
  for (DWORD waited = 0; waited < kWaitMilliseconds && !complete; waited += 20) {
    ::Sleep(20);
    for (const std::string& line : SplitLines(ReadWholeFile(folders.PathOf("first.txt")))) {
      complete = complete || line == "status $dorvane_operation_complete";
    }
  }
  ASSERT_TRUE(complete) << ReadWholeFile(folders.PathOf("first.txt"));
  std::map<std::string, std::string> installed = TreeOf(target);
  EXPECT_EQ(installed.erase("uninstall.dat"), 1u);
  EXPECT_TRUE(installed == TreeOf(ExecutableFolder() + "\\many-files\\after"))
      << installed.size() << " files";
}

}  // namespace
