// DorvaneEndToEndTest.cpp - the real program driven through whole runs the way a user drives
// it: the sample product (sample/data/, copied beside the tests) installed offline into a
// folder of the test and uninstalled again, and patches of an installed host against the fake
// stream service, which serves the sample's installation data as the patch.
//
// The wizard may hand its work to elevated copies of itself; those write to the same test
// log, and the runs follow them through the program paths their "relaunch" lines name.
#include "DorvaneProgramCopy.h"
#include "FakeStreamService.h"
#include "NetTestServer.h"
#include "WizardProgramRig.h"
#include "driver/UIDriver.h"

#include "window/CXUIWindow.h"
#include "window/support/NamedTestLock.h"
#include "patch/DorvanePatchSettings.h"
#include "patch/DorvaneUninstallRecord.h"
#include "io/CXPath.h"
#include "foundation/CXMD5.h"
#include "foundation/support/ChildProcessRun.h"
#include "foundation/support/TestFolder.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr DWORD kWaitMilliseconds = 60000;
constexpr DWORD kPollMilliseconds = 20;

// Polls until the condition holds, for at most kWaitMilliseconds of real time. A turn may take
// a while itself (asking the windows of a busy program), so the time is read from the clock
// rather than summed from the sleeps, which would stretch the bound without end.
bool PollFor(const std::function<bool()>& condition) {
  const ULONGLONG deadline = ::GetTickCount64() + kWaitMilliseconds;
  for (;;) {
    if (condition()) {
      return true;
    }
    if (::GetTickCount64() >= deadline) {
      return false;
    }
    ::Sleep(kPollMilliseconds);
  }
}
constexpr int kProgressMaximum = 16384;
constexpr char kSampleBundleLine[] = "application-bundle-id \"com.example.dorvane-sample\"";
constexpr wchar_t kUninstallKeys[] =
    L"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// The sample product copied beside the test executable.
std::string SampleDataFolder() {
  return ExecutableFolder() + "\\sample\\data";
}

// The created files of a control file with their checksums, in its order.
std::vector<std::pair<std::string, std::string>> CreatedFiles(const std::string& controlText) {
  std::vector<std::pair<std::string, std::string>> files;
  std::string path;
  for (const std::string& line : SplitLines(controlText)) {
    const auto valueOf = [&line](const char* key) -> std::string {
      const size_t at = line.find(key);
      if (at == std::string::npos) {
        return std::string();
      }
      const size_t open = line.find('"', at);
      return line.substr(open + 1, line.rfind('"') - open - 1);
    };
    if (const std::string value = valueOf("destination-filepath \""); !value.empty()) {
      path = value;
    } else if (const std::string checksum = valueOf("destination-checksum \""); !checksum.empty()) {
      files.emplace_back(path, checksum);
    }
  }
  return files;
}

std::string Md5HexOfFile(const std::string& path) {
  const std::string bytes = ReadWholeFile(path);
  return ComputeMD5Hex(CXStringArgument(bytes.data(), static_cast<int64_t>(bytes.size())))
      .GetData();
}

std::string WithBackslashes(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

// The uninstall entries (names of keys below kUninstallKeys) whose "InstallLocation" names
// the folder, ASCII case ignored.
std::vector<std::wstring> UninstallEntriesFor(const std::string& folder) {
  std::vector<std::wstring> names;
  HKEY keys = nullptr;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUninstallKeys, 0,
                      KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | KEY_WOW64_64KEY,
                      &keys) != ERROR_SUCCESS) {
    return names;
  }
  const std::wstring wanted = Widen(folder);
  wchar_t name[256];
  for (DWORD index = 0;; ++index) {
    DWORD nameLength = 256;
    if (::RegEnumKeyExW(keys, index, name, &nameLength, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      break;
    }
    wchar_t location[1024] = {};
    DWORD size = sizeof(location) - sizeof(wchar_t);
    if (::RegGetValueW(keys, name, L"InstallLocation", RRF_RT_REG_SZ, nullptr, location, &size) ==
            ERROR_SUCCESS &&
        ::lstrcmpiW(location, wanted.c_str()) == 0) {
      names.emplace_back(name);
    }
  }
  ::RegCloseKey(keys);
  return names;
}

std::wstring ReadEntryValue(const std::wstring& entry, const wchar_t* value) {
  wchar_t text[1024] = {};
  DWORD size = sizeof(text) - sizeof(wchar_t);
  const std::wstring key = std::wstring(kUninstallKeys) + L"\\" + entry;
  if (::RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), value, RRF_RT_REG_SZ, nullptr, text, &size) !=
      ERROR_SUCCESS) {
    return std::wstring();
  }
  return text;
}

// What an installation may leave outside its folder when a run fails half-way: removed at
// the end of the test, so the prefix keeps no entry or shortcut of it.
class InstallationLeftovers {
 public:
  explicit InstallationLeftovers(std::string target) : m_target(std::move(target)) {}
  ~InstallationLeftovers() {
    for (const std::wstring& entry : UninstallEntriesFor(m_target)) {
      const std::wstring key = std::wstring(kUninstallKeys) + L"\\" + entry;
      ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, key.c_str());
    }
    for (const std::string& file : m_files) {
      ::DeleteFileW(Widen(file).c_str());
    }
    for (const std::string& folder : m_folders) {
      ::RemoveDirectoryW(Widen(folder).c_str());
    }
  }
  void AddFile(const std::string& path) { m_files.push_back(path); }
  // Removed after the files, when it is empty by then.
  void AddFolder(const std::string& path) { m_folders.push_back(path); }

 private:
  std::string m_target;
  std::vector<std::string> m_files;
  std::vector<std::string> m_folders;
};

// Environment variables of a started program (inherited by what it starts in turn).
using ChildEnvironment = std::vector<std::pair<std::wstring, std::string>>;

// Starts the program with the variables set for it alone; the process handle, closed by the
// caller, is null when it did not start.
PROCESS_INFORMATION StartWithEnvironment(const std::string& program,
                                         const std::vector<std::string>& arguments,
                                         const ChildEnvironment& environment) {
  std::string commandLine = QuoteArgument(program);
  for (const std::string& argument : arguments) {
    commandLine += " " + QuoteArgument(argument);
  }
  std::wstring wide = Widen(commandLine);
  // Set, start, then put this process's own values back.
  std::vector<std::pair<std::wstring, std::wstring>> previous;
  for (const auto& [name, value] : environment) {
    wchar_t old[MAX_PATH * 2] = {};
    const DWORD length = ::GetEnvironmentVariableW(name.c_str(), old, MAX_PATH * 2);
    previous.emplace_back(name, length > 0 ? std::wstring(old) : std::wstring());
    ::SetEnvironmentVariableW(name.c_str(), Widen(value).c_str());
  }
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  const std::string folder = program.substr(0, program.find_last_of('\\'));
  if (!::CreateProcessW(Widen(program).c_str(), wide.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        Widen(folder).c_str(), &startup, &process)) {
    process = PROCESS_INFORMATION{};
  } else {
    ::CloseHandle(process.hThread);
  }
  for (const auto& [name, value] : previous) {
    ::SetEnvironmentVariableW(name.c_str(), value.empty() ? nullptr : value.c_str());
  }
  return process;
}

// One run of the wizard: a program copy with the sample's data (a settings folder of its own,
// removed afterwards), its log, and every process of it and of the copies it relaunched.
class SampleRun {
 public:
  // productConfig: the product keys of another patch-config.txt, each line ending with CR,
  // without its bundle id and without locale texts (every text is then its key); empty: the
  // sample's own configuration.
  explicit SampleRun(const std::string& productConfig = std::string()) {
    m_bundleId = "DorvaneEndToEnd-" + std::to_string(::GetCurrentProcessId()) + "-" +
                 std::to_string(::GetTickCount64());
    std::error_code error;
    std::filesystem::copy(Widen(SampleDataFolder()), Widen(m_program.Folder() + "\\data"),
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing,
                          error);
    const std::string bundleLine = "application-bundle-id \"" + m_bundleId + "\"";
    std::string config = ReadWholeFile(m_program.Folder() + "\\data\\patch-config.txt");
    const size_t line = config.find(kSampleBundleLine);
    m_ready = m_program.IsReady() && !error && line != std::string::npos;
    if (!productConfig.empty()) {
      config = bundleLine + "\r" + productConfig;
    } else if (m_ready) {
      config.replace(line, sizeof(kSampleBundleLine) - 1, bundleLine);
    }
    m_program.WriteDataFile("patch-config.txt", config);
    m_watched.insert(m_program.ProgramPath());
  }
  ~SampleRun() {
    for (HANDLE process : m_processes) {
      if (::WaitForSingleObject(process, 0) != WAIT_OBJECT_0) {
        ::TerminateProcess(process, 255);
        ::WaitForSingleObject(process, kWaitMilliseconds);
      }
      ::CloseHandle(process);
    }
    const CXString settingsFile = DorvanePatchSettings::GetSettingsFilePath(m_bundleId);
    RemoveFolderTree(CXFileSystem::ToWindowsPath(GetParentPath(settingsFile)).GetData());
  }

  bool IsReady() const { return m_ready; }
  const DorvaneProgramCopy& Program() const { return m_program; }
  const std::string& BundleId() const { return m_bundleId; }
  std::string LogPath() const { return m_logs.PathOf("log.txt"); }
  std::vector<std::string> LogLines() const { return SplitLines(ReadWholeFile(LogPath())); }

  // The temporary folder (TMP and TEMP) of the programs started from now on; by default one
  // of the run's own, where the tasks write their details log "dorvane-log.txt" and the
  // elevated stages their copies of the program (which delete themselves only at the next
  // restart), so the test's folders take them away.
  void SetTemporaryFolder(const std::string& folder) { m_temporaryFolder = folder; }
  const std::string& TemporaryFolder() const { return m_temporaryFolder; }

  // Counts the processes of the program as the run's own: a copy that another program starts.
  void Watch(const std::string& program) { m_watched.insert(program); }

  // Starts the program (the copy, or another path holding a copy of it).
  bool Start(const std::vector<std::string>& arguments, const std::string& program = "") {
    const std::string path = program.empty() ? m_program.ProgramPath() : program;
    m_watched.insert(path);
    const ChildEnvironment environment = {{L"DORVANE_TEST_LOG", LogPath()},
                                          {L"TMP", m_temporaryFolder},
                                          {L"TEMP", m_temporaryFolder}};
    const PROCESS_INFORMATION started = StartWithEnvironment(path, arguments, environment);
    if (started.hProcess != nullptr) {
      m_processes.push_back(started.hProcess);
    }
    return started.hProcess != nullptr;
  }

  // Waits until the log holds the line; false after 60 s.
  bool WaitForLogLine(const std::string& wanted) const { return WaitForLog(wanted, false); }
  // Waits until a line of the log starts with the prefix; false after 60 s.
  bool WaitForLogPrefix(const std::string& prefix) const { return WaitForLog(prefix, true); }
  // Waits until the log holds the line count times; false after 60 s.
  bool WaitForLogLineCount(const std::string& wanted, size_t count) const {
    return PollFor([&] {
      const std::vector<std::string> lines = LogLines();
      return static_cast<size_t>(std::count(lines.begin(), lines.end(), wanted)) >= count;
    });
  }

  // The windows of every process of the run.
  std::vector<UIDriverWindow> Windows() {
    WatchRelaunches();
    std::vector<UIDriverWindow> windows;
    for (const std::string& program : m_watched) {
      for (const DWORD id : FindProcessesByPath(program)) {
        Adopt(id);
        const std::vector<UIDriverWindow> more = ListProcessWindows(id);
        windows.insert(windows.end(), more.begin(), more.end());
      }
    }
    return windows;
  }

  // A visible, enabled native child of the class with the text (its "&" marks dropped);
  // waits up to 60 s. Every progress bar seen meanwhile goes into m_progress.
  HWND WaitForControl(const char* className, const std::string& text) {
    HWND found = nullptr;
    PollFor([&] {
      for (const UIDriverWindow& window : Windows()) {
        if (window.isProgressBar && window.visible) {
          m_progress.push_back(window.progress);
        }
        std::string shown = window.text;
        shown.erase(std::remove(shown.begin(), shown.end(), '&'), shown.end());
        if (window.parent != nullptr && window.visible && window.enabled &&
            ::lstrcmpiA(window.className.c_str(), className) == 0 && shown == text) {
          found = window.hwnd;
          return true;
        }
      }
      return false;
    });
    return found;
  }
  HWND WaitForButton(const std::string& text) { return WaitForControl("Button", text); }
  // Waits up to 60 s until a progress bar of the run shows, and records it in m_progress.
  bool WaitForProgressBar() {
    return PollFor([&] {
      for (const UIDriverWindow& window : Windows()) {
        if (window.isProgressBar && window.visible) {
          m_progress.push_back(window.progress);
          return true;
        }
      }
      return false;
    });
  }
  // A visible top-level window of the run (the wizard while no sheet is open); null when none.
  HWND TopWindow() {
    for (const UIDriverWindow& window : Windows()) {
      if (window.parent == nullptr && window.visible) {
        return window.hwnd;
      }
    }
    return nullptr;
  }

  // Clicks the button once it is there; false when it did not come.
  bool Click(const std::string& text) {
    HWND button = WaitForButton(text);
    return button != nullptr && ClickButton(button);
  }

  // Waits until every process of the run has ended; the exit codes, in start order.
  std::vector<int> WaitForAllToEnd() {
    std::vector<int> codes;
    Windows();  // Adopts the processes still running.
    for (HANDLE process : m_processes) {
      DWORD code = 259;
      if (::WaitForSingleObject(process, kWaitMilliseconds) == WAIT_OBJECT_0) {
        ::GetExitCodeProcess(process, &code);
      }
      codes.push_back(static_cast<int>(code));
    }
    return codes;
  }

  const std::vector<UIDriverProgress>& ProgressSeen() const { return m_progress; }

  // The windows and the log, for failure messages.
  std::string Describe() {
    return DescribeWindows(Windows()) + "log:\n" + ReadWholeFile(LogPath());
  }

 private:
  bool WaitForLog(const std::string& wanted, bool prefix) const {
    if (!prefix) {
      return WaitForLogLineCount(wanted, 1);
    }
    return PollFor([&] {
      for (const std::string& line : LogLines()) {
        if (line.rfind(wanted, 0) == 0) {
          return true;
        }
      }
      return false;
    });
  }
  // The programs that "relaunch" lines name ("relaunch <parameters> | <program>").
  void WatchRelaunches() {
    for (const std::string& line : LogLines()) {
      const size_t bar = line.rfind(" | ");
      if (line.rfind("relaunch ", 0) == 0 && bar != std::string::npos) {
        m_watched.insert(line.substr(bar + 3));
      }
    }
  }
  // Keeps a handle to the process, so its exit code stays readable.
  void Adopt(DWORD id) {
    if (m_adopted.insert(id).second) {
      if (HANDLE process =
              ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id)) {
        m_processes.push_back(process);
      }
    }
  }

  DorvaneProgramCopy m_program;
  TestFolder m_logs;
  std::string m_bundleId;
  bool m_ready = false;
  std::set<std::string> m_watched;  // Program paths whose processes belong to the run.
  TestFolder m_temporary;
  std::string m_temporaryFolder = m_temporary.Path();
  std::set<DWORD> m_adopted;
  std::vector<HANDLE> m_processes;  // Owned.
  std::vector<UIDriverProgress> m_progress;
};

// The index of the first log line at or after from that starts with the prefix; -1 when none.
int FindLine(const std::vector<std::string>& lines, const std::string& prefix, int from = 0) {
  for (size_t i = static_cast<size_t>(std::max(from, 0)); i < lines.size(); ++i) {
    if (lines[i].rfind(prefix, 0) == 0) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// The program a "relaunch" line names.
std::string RelaunchedProgram(const std::string& line) {
  const size_t bar = line.rfind(" | ");
  return bar == std::string::npos ? std::string() : line.substr(bar + 3);
}

// Replaces the text of a rich edit field of another process with the text, typed.
void ReplaceFieldText(HWND field, const std::string& text) {
  ::SendMessageW(field, EM_SETSEL, 0, -1);
  TypeText(field, text);
}

// The visible text fields of the run, top to bottom, once there are at least count of them;
// fewer after 60 s.
std::vector<HWND> WaitForFields(SampleRun& run, size_t count) {
  std::vector<HWND> fields;
  PollFor([&] {
    fields = VisibleFieldsTopDown(run.Windows());
    return fields.size() >= count;
  });
  return fields;
}

// Every file the control file creates holds the bytes its checksum names.
void ExpectPayloadIn(const std::string& target) {
  const std::vector<std::pair<std::string, std::string>> files =
      CreatedFiles(ReadWholeFile(SampleDataFolder() + "\\sample-control.txt"));
  ASSERT_FALSE(files.empty());
  for (const auto& [path, checksum] : files) {
    SCOPED_TRACE(path);
    EXPECT_EQ(Md5HexOfFile(target + "\\" + WithBackslashes(path)), checksum);
  }
}

void ExpectProgressInRange(const SampleRun& run) {
  for (const UIDriverProgress& progress : run.ProgressSeen()) {
    EXPECT_GE(progress.position, 0);
    EXPECT_LE(progress.position, kProgressMaximum);
    EXPECT_EQ(progress.low, 0);
    EXPECT_EQ(progress.high, kProgressMaximum);
  }
}

// The files and folders below the folder, by name, each with its bytes ("<folder>" for a
// folder).
std::vector<std::pair<std::string, std::string>> TreeOf(const std::string& folder) {
  std::vector<std::pair<std::string, std::string>> tree;
  std::error_code error;
  for (std::filesystem::recursive_directory_iterator entry(Widen(folder), error), end;
       !error && entry != end; entry.increment(error)) {
    tree.emplace_back(entry->path().lexically_relative(Widen(folder)).string(),
                      entry->is_directory() ? "<folder>" : ReadWholeFile(entry->path().string()));
  }
  std::sort(tree.begin(), tree.end());
  return tree;
}

// Installs the sample into target through every page, unticking the desktop shortcut and
// launching the game at the end, and closes the wizard.
void InstallSample(SampleRun& run, const std::string& target) {
  ASSERT_TRUE(run.Start({}));
  ASSERT_TRUE(run.WaitForLogLine("page 0"));
  ASSERT_TRUE(run.Click("Next"));
  ASSERT_TRUE(run.Click("Agree")) << "the agreement did not open";
  ASSERT_TRUE(run.WaitForLogLine("page 1"));

  const std::vector<HWND> fields = WaitForFields(run, 1);
  ASSERT_EQ(fields.size(), 1u);
  ReplaceFieldText(fields[0], target);
  HWND desktopShortcut = run.WaitForButton("Put a shortcut on the desktop");
  ASSERT_NE(desktopShortcut, nullptr);
  EXPECT_EQ(::SendMessageW(desktopShortcut, BM_GETCHECK, 0, 0), BST_CHECKED);
  ClickButton(desktopShortcut);  // No shortcut on the desktop of the machine running the tests.
  ASSERT_TRUE(run.Click("Next"));

  // Offline installation: no account or stream page; the check is ready at once.
  ASSERT_TRUE(run.WaitForLogLine("page 4"));
  ASSERT_TRUE(run.Click("Install"));
  ASSERT_TRUE(run.WaitForLogLine("page 5"));
  HWND launch = run.WaitForButton("Start Sample Game now");
  ASSERT_NE(launch, nullptr) << "the installation did not succeed";
  EXPECT_EQ(::SendMessageW(launch, BM_GETCHECK, 0, 0), BST_CHECKED);
  ClickButton(launch);  // The game would show a message box and stay.
  ExpectProgressInRange(run);
  ASSERT_TRUE(run.Click("Exit"));
  for (const int code : run.WaitForAllToEnd()) {
    EXPECT_EQ(code, 0);
  }
}

// Wine's list of installed programs ("Add/Remove Programs"), which the README's uninstall
// steps use.
std::string WineUninstaller() {
  char folder[MAX_PATH] = {};
  const UINT length = ::GetSystemDirectoryA(folder, MAX_PATH);  // "C:\windows\system32"
  return std::string(folder, length) + "\\uninstaller.exe";
}

// What "uninstaller --list" prints: one line "<key>|||<display name>" an entry.
std::vector<std::string> ListedPrograms() {
  const ChildProcessRun listed =
      RunChildProcess(WineUninstaller(), "--list", {}, kWaitMilliseconds);
  EXPECT_TRUE(listed.finished);
  EXPECT_EQ(listed.exitCode, 0u);
  return SplitLines(listed.output);
}

bool UninstallKeyExists(const std::wstring& entry) {
  const std::wstring path = std::wstring(kUninstallKeys) + L"\\" + entry;
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY,
                      &key) != ERROR_SUCCESS) {
    return false;
  }
  ::RegCloseKey(key);
  return true;
}

// The names directly inside the folder, sorted.
std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (std::filesystem::directory_iterator entry(Widen(folder), error), end; !error && entry != end;
       entry.increment(error)) {
    names.push_back(entry->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The README's way: the sample installed with the wizard into a folder that the installation
// creates, then removed through Wine's list of installed programs, which starts the
// installation's own copy of the program; what stays afterwards is what the README names.
TEST(DorvaneEndToEnd, SampleInstallsOfflineAndUninstallsThroughItsEntry) {
  SampleRun install;
  ASSERT_TRUE(install.IsReady());
  // A Start-menu folder of this test's own, so that it can be seen left empty.
  const std::string startMenuFolder = "Sample Game " + install.BundleId();
  std::string config = ReadWholeFile(install.Program().Folder() + "\\data\\patch-config.txt");
  constexpr char kStartMenuLine[] = "start-menu-shortcut-folder \"Sample Game\"";
  const size_t line = config.find(kStartMenuLine);
  ASSERT_NE(line, std::string::npos);
  config.replace(line, sizeof(kStartMenuLine) - 1,
                 "start-menu-shortcut-folder \"" + startMenuFolder + "\"");
  install.Program().WriteDataFile("patch-config.txt", config);
  TestFolder folders;
  const std::string games = folders.PathOf("Games");
  const std::string target = games + "\\Sample Game";
  InstallationLeftovers leftovers(target);
  InstallSample(install, target);
  if (HasFatalFailure()) {
    return;
  }
  // The wizard started itself again for the rights to change the folder, and that stage
  // ran the installation to its end (a step as short as installing three small files may
  // pass between two turns of the page, so its own status is not looked for).
  const std::string frameworkTarget = CXFileSystem::FromWindowsPath(target.c_str()).GetData();
  const std::vector<std::string> installLog = install.LogLines();
  const int stage1 = FindLine(installLog, "relaunch --target \"" + frameworkTarget +
                                              "\" --escalationstage 1 --start   "
                                              "--no-desktop-shortcut --launchtargetonexit | ");
  EXPECT_GE(stage1, 0);
  EXPECT_GT(FindLine(installLog, "status All done.", stage1), stage1);

  ExpectPayloadIn(target);
  // The installation carries the program with its data, which its uninstall entry starts.
  const std::string installedProgram = target + "\\dorvane.exe";
  EXPECT_EQ(ReadWholeFile(installedProgram), ReadWholeFile(install.Program().ProgramPath()));
  EXPECT_EQ(ReadWholeFile(target + "\\data\\patch-config.txt"), config);
  // The records outside the folder: the uninstall entry and the Start-menu shortcut.
  ASSERT_TRUE(FileExists(target + "\\uninstall.dat"));
  const std::vector<std::wstring> entries = UninstallEntriesFor(target);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(ReadEntryValue(entries[0], L"DisplayName"), L"Sample Game");
  EXPECT_EQ(ReadEntryValue(entries[0], L"UninstallString"),
            Widen("\"" + target + "\\dorvane.exe\" --uninstall"));
  DorvaneUninstallRecord record;
  record.Read(CXFileSystem::FromWindowsPath(target.c_str()));
  ASSERT_EQ(record.installedPaths.size(), 1u) << "one Start-menu shortcut, none on the desktop";
  const std::string shortcut = CXFileSystem::ToWindowsPath(record.installedPaths[0]).GetData();
  const std::string shortcutFolder = shortcut.substr(0, shortcut.find_last_of('\\'));
  leftovers.AddFile(shortcut);
  leftovers.AddFolder(shortcutFolder);
  EXPECT_TRUE(FileExists(shortcut)) << shortcut;
  EXPECT_EQ(shortcutFolder.substr(shortcutFolder.find_last_of('\\') + 1), startMenuFolder);
  EXPECT_EQ(shortcut.substr(shortcutFolder.size()), "\\Sample Game.lnk");

  // Wine's list of installed programs names the entry by its key.
  const std::wstring& key = entries[0];
  const std::string keyText(key.begin(), key.end());  // "dorvane-sample-<md5>": ASCII.
  const std::vector<std::string> listed = ListedPrograms();
  EXPECT_NE(std::find(listed.begin(), listed.end(), keyText + "|||Sample Game"), listed.end());

  // Removing it starts the installation's copy with "--uninstall"; its pages are clicked
  // through. A temporary folder of the run's own already holds a folder of the copy's first
  // name.
  SampleRun uninstall;
  ASSERT_TRUE(uninstall.IsReady());
  TestFolder temporary;
  const std::string taken = temporary.PathOf("dorvane");
  ASSERT_TRUE(::CreateDirectoryW(Widen(taken).c_str(), nullptr));
  std::ofstream(Widen(taken + "\\marker.txt").c_str(), std::ios::binary) << "someone else's";
  uninstall.SetTemporaryFolder(temporary.Path());
  uninstall.Watch(installedProgram);
  ASSERT_TRUE(uninstall.Start({"--remove", keyText}, WineUninstaller()));
  ASSERT_TRUE(uninstall.WaitForLogLine("page 0")) << uninstall.Describe();
  // The greeting names the installation by its entry's display name.
  EXPECT_TRUE(uninstall.WaitForLogLine("status $dorvane_welcome_uninstall | Sample Game"));
  ASSERT_TRUE(uninstall.Click("Next"));
  ASSERT_TRUE(uninstall.WaitForLogLine("page 1"));
  ASSERT_TRUE(uninstall.Click("Next"));
  ASSERT_TRUE(uninstall.WaitForLogLine("page 5"));
  ASSERT_TRUE(uninstall.Click("Exit")) << "the uninstall did not end";
  for (const int code : uninstall.WaitForAllToEnd()) {
    EXPECT_EQ(code, 0);
  }

  // Stage 1 ran from inside the installation, so it copied the program with its data out of
  // it, past the folder of that name already there, and left the work to that copy: the
  // copy's texts come from the copied data, and on exit it removes its data at once and
  // itself at the next restart.
  const std::vector<std::string> uninstallLog = uninstall.LogLines();
  const std::string relaunch = "relaunch --target \"" + frameworkTarget + "\" --escalationstage ";
  const int uninstallStage1 = FindLine(uninstallLog, relaunch + "1 --start  --uninstall ");
  const int uninstallStage2 =
      FindLine(uninstallLog, relaunch + "2 --start --selfdeleteonexit --uninstall ");
  ASSERT_GE(uninstallStage1, 0);
  ASSERT_GT(uninstallStage2, uninstallStage1);
  EXPECT_GT(FindLine(uninstallLog, "status All done.", uninstallStage2), uninstallStage2);
  const std::string copy = RelaunchedProgram(uninstallLog[static_cast<size_t>(uninstallStage2)]);
  const std::string copyFolder = copy.substr(0, copy.find_last_of('\\'));
  const std::string copyName = copyFolder.substr(copyFolder.find_last_of('\\') + 1);
  EXPECT_EQ(copyFolder.substr(0, copyFolder.size() - copyName.size()), temporary.Path() + "\\");
  ASSERT_EQ(copyName.size(), 16u) << copy;  // <8 lower-case hexadecimal digits>_dorvane
  EXPECT_EQ(copyName.find_first_not_of("0123456789abcdef"), 8u) << copy;
  EXPECT_EQ(copyName.substr(8), "_dorvane") << copy;
  EXPECT_EQ(NamesIn(copyFolder), std::vector<std::string>{"dorvane.exe"}) << copy;
  std::vector<std::string> temporaryNames = {copyName, "dorvane"};
  std::sort(temporaryNames.begin(), temporaryNames.end());  // NamesIn sorts.
  EXPECT_EQ(NamesIn(temporary.Path()), temporaryNames);
  EXPECT_EQ(TreeOf(taken),
            (std::vector<std::pair<std::string, std::string>>{{"marker.txt", "someone else's"}}));

  // Gone: the installation folder with everything in it, the shortcut and the whole entry.
  // Left, as the README says: the empty Start-menu folder, the empty folder the installation
  // made above its own, the saved settings, and the installation's details log.
  EXPECT_EQ(TreeOf(folders.Path()),
            (std::vector<std::pair<std::string, std::string>>{{"Games", "<folder>"}}));
  EXPECT_FALSE(FileExists(shortcut)) << shortcut;
  EXPECT_TRUE(NamesIn(shortcutFolder).empty()) << shortcutFolder;
  EXPECT_TRUE(FileExists(shortcutFolder)) << shortcutFolder;
  EXPECT_FALSE(UninstallKeyExists(key));
  const std::vector<std::string> listedAfter = ListedPrograms();
  EXPECT_EQ(std::find_if(
                listedAfter.begin(), listedAfter.end(),
                [&keyText](const std::string& program) { return program.rfind(keyText, 0) == 0; }),
            listedAfter.end());
  const CXString settings = DorvanePatchSettings::GetSettingsFilePath(install.BundleId());
  EXPECT_TRUE(FileExists(CXFileSystem::ToWindowsPath(settings).GetData()));
  EXPECT_EQ(NamesIn(install.TemporaryFolder()), std::vector<std::string>{"dorvane-log.txt"});
}

// MD5 of kAnchorBytes, computed with python3's hashlib.
constexpr char kAnchorBytes[] = "host build 7\n";
constexpr char kAnchorBuild[] = "224382a7160dd7a2025338c34d88c9a0";
constexpr char kPassword[] = "x&y~";
// base64 of: username "a b" CR password "x&y~" CR
constexpr char kAccountSettings[] = "dXNlcm5hbWUgImEgYiINcGFzc3dvcmQgIngmeX4iDQ==";
constexpr char kDataPath[] = "/files/data.bin";

// A patch of an installed host against the fake stream service: the sample's installation
// data served as the patch, which adds its files beside the host's program "host.bin".
class OnlinePatchRig {
 public:
  OnlinePatchRig()
      : m_run(
            "product-name \"Foo\"\rinstallation-id \"inst 42\"\r"
            "patch-anchor-file \"host.bin\"\rstream-service-address \"" +
            m_service.Address() + "\"\r"),
        m_target(m_folders.PathOf("host")) {
    m_service.ServeFile("/files/control.txt", SampleDataFolder() + "\\sample-control.txt");
    m_service.ServeFile(kDataPath, SampleDataFolder() + "\\sample-data.bin");
    m_service.SetAnswers(StreamCheckAnswer(), StreamFileAnswer());
    m_ready = m_service.IsReady() && m_run.IsReady() &&
              m_run.Program().CopyDataFile("openssl.crt", m_service.TrustedCaPath()) &&
              ::CreateDirectoryW(Widen(m_target).c_str(), nullptr);
    std::ofstream(Widen(m_target + "\\host.bin").c_str(), std::ios::binary) << kAnchorBytes;
  }

  bool IsReady() const { return m_ready; }
  // Streams "b" and "a", with a default that is not among them.
  static FakeStreamAnswer StreamCheckAnswer() {
    return {200, "good 1\rstream \"b B\"\rstream \"a A\"\rdefault-stream \"x\"\r"};
  }
  // The patch: the served control file and data.
  FakeStreamAnswer StreamFileAnswer() const {
    return {200, "good 1\rpatch-control-file \"" + m_service.Url("/files/control.txt") +
                     "\"\rpatch-data-file \"" + m_service.Url(kDataPath) +
                     "\"\rdescription \"Three new levels\"\r"};
  }
  FakeStreamService& Service() { return m_service; }
  SampleRun& Run() { return m_run; }
  const std::string& Target() const { return m_target; }
  std::string FrameworkTarget() const {
    return CXFileSystem::FromWindowsPath(m_target.c_str()).GetData();
  }

  // Target, Account (user "a b", password kPassword), Stream and CheckPatch, up to the Patch
  // page. settings: a "--settings" value that fills in the account instead of typing it.
  void GoToPatchPage(const std::string& settings = std::string()) {
    std::vector<std::string> arguments = {"--target", m_target};
    if (!settings.empty()) {
      arguments.insert(arguments.end(), {"--settings", settings});
    }
    ASSERT_TRUE(m_run.Start(arguments));
    ASSERT_TRUE(m_run.WaitForLogLine("page 1"));
    ASSERT_TRUE(m_run.Click("$dorvane_target_next"));
    ASSERT_TRUE(m_run.WaitForLogLine("page 2"));
    const std::vector<HWND> fields = WaitForFields(m_run, 2);
    ASSERT_EQ(fields.size(), 2u);
    if (settings.empty()) {
      TypeText(fields[0], "a b");
      TypeText(fields[1], kPassword);
    }
    ASSERT_TRUE(m_run.Click("$dorvane_account_next")) << m_run.Describe();
    ASSERT_TRUE(m_run.WaitForLogLine("page 3"));
    ASSERT_TRUE(m_run.Click("$dorvane_stream_next"));
    ASSERT_TRUE(m_run.WaitForLogLine("page 4"));
    ASSERT_TRUE(m_run.Click("$dorvane_check_apply_patch"));
    ASSERT_TRUE(m_run.WaitForLogLine("page 5"));
  }

 private:
  FakeStreamService m_service;
  SampleRun m_run;
  TestFolder m_folders;
  std::string m_target;
  bool m_ready = false;
};

TEST(DorvaneEndToEnd, OnlinePatchSignsInChoosesStreamAndAppliesServedPatch) {
  OnlinePatchRig rig;
  ASSERT_TRUE(rig.IsReady()) << rig.Service().Log();
  SampleRun& run = rig.Run();
  FakeStreamService& service = rig.Service();
  const std::string& target = rig.Target();
  // The host application hands the account over; the page shows it filled in.
  rig.GoToPatchPage(kAccountSettings);
  if (HasFatalFailure()) {
    return;
  }
  // Of "b" and "a", with a default the list does not hold, the first id was chosen.
  EXPECT_TRUE(run.WaitForLogLine("status $dorvane_stream_name | A"));
  ASSERT_TRUE(run.WaitForLogLine("status $dorvane_operation_complete"));
  ExpectProgressInRange(run);
  const std::string windowsAtPatchPage = DescribeWindows(run.Windows());
  ASSERT_TRUE(run.Click("$dorvane_exit"));
  for (const int code : run.WaitForAllToEnd()) {
    EXPECT_EQ(code, 0);
  }

  // Exactly these two questions reached the service, the password in the query only.
  std::vector<std::string> questions;
  for (const std::string& request : service.Requests()) {
    if (request.rfind("/streams/", 0) == 0) {
      questions.push_back(request);
    }
  }
  const std::string account = "u=a%20b&p=x%26y~";
  EXPECT_EQ(questions, (std::vector<std::string>{
                           "/streams/ulmarqstreamcheck.php?" + account +
                               "&loc=US&id=" + run.BundleId() + "&i=0&iid=inst%2042",
                           "/streams/getstreamfile.php?" + account +
                               "&stream=a&build=" + kAnchorBuild + "&loc=US",
                       }));
  // Stage 0 handed the work to stage 1, which applied the patch.
  const std::string frameworkTarget = rig.FrameworkTarget();
  const std::vector<std::string> log = run.LogLines();
  const int stage1 = FindLine(
      log, "relaunch --target \"" + frameworkTarget + "\" --escalationstage 1 --start    | ");
  EXPECT_GE(stage1, 0);
  EXPECT_GT(FindLine(log, "status $dorvane_operation_complete", stage1), stage1);
  ExpectPayloadIn(target);
  EXPECT_EQ(ReadWholeFile(target + "\\host.bin"), kAnchorBytes);
  // The saved entry of the target holds the account, the stream and the answer's URLs.
  DorvanePatchSettings saved;
  saved.Load(run.BundleId().c_str(), frameworkTarget.c_str());
  EXPECT_STREQ(saved.userName.GetData(), "a b");
  EXPECT_STREQ(saved.streamId.GetData(), "a");
  EXPECT_EQ(std::string(saved.patchControlFileUrl.GetData()), service.Url("/files/control.txt"));
  EXPECT_EQ(std::string(saved.patchDataFileUrl.GetData()), service.Url("/files/data.bin"));
  // Neither the password, the query that carries it nor the settings value is in the test
  // log, the task's details log or a window's text.
  const std::string detailsLog = ReadWholeFile(run.TemporaryFolder() + "\\dorvane-log.txt");
  EXPECT_FALSE(detailsLog.empty());
  for (const std::string& text : {ReadWholeFile(run.LogPath()), detailsLog, windowsAtPatchPage}) {
    EXPECT_EQ(text.find(kPassword), std::string::npos) << text;
    EXPECT_EQ(text.find("x%26y~"), std::string::npos) << text;
    EXPECT_EQ(text.find(kAccountSettings), std::string::npos) << text;
  }
}

// Each page of a patch puts the focus on its first field, else its default button, once that
// is usable, and Tab goes through its controls in reading order.
TEST(DorvaneEndToEnd, PatchPagesStartOnTheirDefaultButtonAndTabInReadingOrder) {
  DesktopTestLock desktop;
  ASSERT_TRUE(desktop.IsHeld());
  OnlinePatchRig rig;
  ASSERT_TRUE(rig.IsReady()) << rig.Service().Log();
  SampleRun& run = rig.Run();
  ASSERT_TRUE(run.Start({"--target", rig.Target()}));
  ASSERT_TRUE(run.WaitForLogLine("page 1"));
  HWND next = run.WaitForButton("$dorvane_target_next");
  ASSERT_NE(next, nullptr);
  HWND wizard = ::GetAncestor(next, GA_ROOT);
  EXPECT_EQ(ActivateAndReadFocus(wizard, "$dorvane_target_next"), "$dorvane_target_next");
  EXPECT_EQ(PressTabAndReadFocus(wizard, "$dorvane_target_next"),
            (std::vector<std::string>{"field:" + rig.Target(), "$dorvane_target_change_targets",
                                      "$dorvane_target_next"}));
  ASSERT_TRUE(run.Click("$dorvane_target_next"));
  ASSERT_TRUE(run.WaitForLogLine("page 2"));
  const std::vector<HWND> fields = WaitForFields(run, 2);
  ASSERT_EQ(fields.size(), 2u);
  TypeText(fields[0], "a b");
  TypeText(fields[1], kPassword);
  ASSERT_TRUE(run.Click("$dorvane_account_next"));

  ASSERT_TRUE(run.WaitForLogLine("page 3"));
  EXPECT_EQ(ActivateAndReadFocus(wizard, "$dorvane_stream_next"), "$dorvane_stream_next");
  EXPECT_EQ(PressTabAndReadFocus(wizard, "$dorvane_stream_next"),
            (std::vector<std::string>{"$dorvane_stream_change_stream", "$dorvane_stream_back",
                                      "$dorvane_stream_next"}));
  ASSERT_TRUE(run.Click("$dorvane_stream_next"));

  // Back holds the focus while the check runs; the patch found, apply has it.
  ASSERT_TRUE(run.WaitForLogLine("page 4"));
  ASSERT_TRUE(run.WaitForLogLine("status Three new levels"));
  EXPECT_EQ(ActivateAndReadFocus(wizard, "$dorvane_check_apply_patch"),
            "$dorvane_check_apply_patch");
  EXPECT_EQ(PressTabAndReadFocus(wizard, "$dorvane_check_apply_patch"),
            (std::vector<std::string>{"$dorvane_check_back", "$dorvane_check_apply_patch"}));
  ASSERT_TRUE(run.Click("$dorvane_check_apply_patch"));

  // The patch runs in a relaunched copy, whose one button ends it.
  ASSERT_TRUE(run.WaitForLogLine("status $dorvane_operation_complete"));
  HWND exit = run.WaitForButton("$dorvane_exit");
  ASSERT_NE(exit, nullptr);
  EXPECT_EQ(ActivateAndReadFocus(::GetAncestor(exit, GA_ROOT), "$dorvane_exit"), "$dorvane_exit");
  ClickButton(exit);
  for (const int code : run.WaitForAllToEnd()) {
    EXPECT_EQ(code, 0);
  }
}

// A patch that edits the host's program as if it were another build: its source checksum
// names other bytes. The data ("x") is never read: the target check comes first.
constexpr char kMismatchedControlFile[] =
    "dorvane-version 1\r\n"
    "datafilesize 1\r\n"
    "datafilechecksum \"9dd4e461268c8034f5c8564e155c67a6\"\r\n"  // MD5 of "x" (hashlib).
    "patch-operations\r\n"
    "{\r\n"
    "  op\r\n"
    "  {\r\n"
    "    command \"edit-file\"\r\n"
    "    source-filepath \"host.bin\"\r\n"
    "    source-checksum \"0123456789abcdef0123456789abcdef\"\r\n"
    "    destination-filepath \"host.bin\"\r\n"
    "    destination-checksum \"fedcba9876543210fedcba9876543210\"\r\n"
    "    estimated-effort 1\r\n"
    "  }\r\n"
    "}\r\n";

TEST(DorvaneEndToEnd, SourceChecksumMismatchReportsAndGoesBack) {
  OnlinePatchRig rig;
  ASSERT_TRUE(rig.IsReady()) << rig.Service().Log();
  TestFolder patch;
  std::ofstream(Widen(patch.PathOf("control.txt")).c_str(), std::ios::binary)
      << kMismatchedControlFile;
  std::ofstream(Widen(patch.PathOf("data.bin")).c_str(), std::ios::binary) << "x";
  rig.Service().ServeFile("/files/control.txt", patch.PathOf("control.txt"));
  rig.Service().ServeFile(kDataPath, patch.PathOf("data.bin"));
  // The check asked again after going back finds nothing to apply any more.
  rig.Service().SetAnswerSequences(
      {OnlinePatchRig::StreamCheckAnswer()},
      {rig.StreamFileAnswer(), {200, "error \"no-patches-available\"\r"}});
  SampleRun& run = rig.Run();
  rig.GoToPatchPage();
  if (HasFatalFailure()) {
    return;
  }
  ASSERT_TRUE(run.WaitForLogLine("status $dorvane_operation_failed"));
  // The report: the refusal, then under the heading the reason naming the file.
  ASSERT_TRUE(
      run.WaitForLogPrefix("sheet $dorvane_task_patch_not_viable\n\n"
                           "$dorvane_details_heading\n$dorvane_task_checksum_mismatch"))
      << run.Describe();
  ASSERT_TRUE(run.Click("OK")) << run.Describe();
  ASSERT_TRUE(run.Click("$dorvane_back")) << run.Describe();
  EXPECT_TRUE(run.WaitForLogLineCount("page 4", 2)) << run.Describe();
  EXPECT_EQ(ReadWholeFile(rig.Target() + "\\host.bin"), kAnchorBytes);
  // Back on the check, which asks again; once it has answered the wizard closes at once.
  ASSERT_TRUE(run.WaitForLogLine("status $dorvane_check_no_patch")) << run.Describe();
  HWND wizard = run.TopWindow();
  ASSERT_NE(wizard, nullptr);
  ::PostMessageW(wizard, WM_CLOSE, 0, 0);
  for (const int code : run.WaitForAllToEnd()) {
    EXPECT_EQ(code, 0);
  }
}

enum class TransferEnd { Retry, Cancel, CloseThenContinue };

// The installation data's transfer breaks off, or hangs, and the user decides: retrying
// resumes it, cancelling the question closes the wizard and leaves the folder as it was,
// closing the wizard meanwhile asks first and "Continue Patching" lets the work go on.
TEST(DorvaneEndToEnd, InterruptedTransferEndsAsTheUserChooses) {
  const struct {
    const char* name;
    FakeStreamTrouble trouble;
    TransferEnd end;
  } cases[] = {
      // Each attempt gets 64 bytes more, the task tries three times, then asks.
      {"RetryResumesAfterDrops", {"", 0, 64, "data"}, TransferEnd::Retry},
      {"CancelAtQuestionRestoresFolder", {"", 0, 64, "data"}, TransferEnd::Cancel},
      {"CloseWhileHeldAsksAndContinues", {"data", 0, -1, ""}, TransferEnd::CloseThenContinue},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    OnlinePatchRig rig;
    ASSERT_TRUE(rig.IsReady()) << rig.Service().Log();
    rig.Service().SetTrouble(kDataPath, row.trouble);
    const auto before = TreeOf(rig.Target());
    SampleRun& run = rig.Run();
    rig.GoToPatchPage();
    if (HasFatalFailure()) {
      return;
    }
    switch (row.end) {
      case TransferEnd::Retry:
      case TransferEnd::Cancel:
        ASSERT_TRUE(
            run.WaitForLogPrefix("status $dorvane_task_failed_to_download_installation_data"));
        if (row.end == TransferEnd::Cancel) {
          ASSERT_TRUE(run.Click("$dorvane_cancel"));
          for (const int code : run.WaitForAllToEnd()) {
            EXPECT_EQ(code, 0);
          }
          EXPECT_EQ(TreeOf(rig.Target()), before);
          continue;
        }
        rig.Service().Release("data");
        ASSERT_TRUE(run.Click("$dorvane_retry"));
        break;
      case TransferEnd::CloseThenContinue: {
        ASSERT_TRUE(run.WaitForLogPrefix("status $dorvane_task_downloading_installation_data"));
        // The held transfer shows its determinate bar.
        EXPECT_TRUE(run.WaitForProgressBar());
        HWND wizard = run.TopWindow();
        ASSERT_NE(wizard, nullptr);
        // A second start meanwhile is taken without being applied, and the work goes on.
        EXPECT_EQ(SendCopyData(wizard, kCommandLineHandOffTag, std::string("--start\0", 8)), 1);
        ASSERT_TRUE(run.WaitForLogLine("hand-off-not-applied  | --start"));
        // So is a real second start of the program, which then ends with 0 (checked below).
        ASSERT_TRUE(run.Start({"--launchtargetonexit"}));
        ASSERT_TRUE(run.WaitForLogLine("hand-off-not-applied  | --launchtargetonexit"));
        ::PostMessageW(wizard, WM_CLOSE, 0, 0);
        ASSERT_TRUE(run.WaitForLogLine("sheet Cancel patch attempt and revert changes?"));
        ASSERT_TRUE(run.Click("Continue Patching"));
        rig.Service().Release("data");
        break;
      }
    }
    ASSERT_TRUE(run.WaitForLogLine("status $dorvane_operation_complete"));
    ExpectPayloadIn(rig.Target());
    ExpectProgressInRange(run);
    if (row.end == TransferEnd::Retry) {
      // Three cut attempts, then the retry, which asked only for the rest.
      std::vector<size_t> transfers;
      const std::vector<std::string> requests = rig.Service().Requests();
      for (size_t i = 0; i < requests.size(); ++i) {
        if (requests[i] == kDataPath) {
          transfers.push_back(i);
        }
      }
      ASSERT_GE(transfers.size(), 4u);
      EXPECT_NE(rig.Service().RequestHead(transfers.back()).find("bytes="), std::string::npos);
    }
    ASSERT_TRUE(run.Click("$dorvane_exit"));
    for (const int code : run.WaitForAllToEnd()) {
      EXPECT_EQ(code, 0);
    }
  }
}

}  // namespace
