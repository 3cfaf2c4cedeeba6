// DorvaneElevationTest.cpp - the elevated relaunch: the stage decision and the relaunch
// parameters, where the program's copy goes and what it takes along, the copy folder's
// access, and the messages whose answer ends the application. The shell call is exchanged,
// except in one case that really starts a copied program.
#include "wizard/DorvaneElevation.h"

#include "wizard/DorvaneHandOff.h"
#include "wizard/DorvaneTestLog.h"
#include "controls/TextPromptSheet.h"
#include "window/CXUIWindowable.h"
#include "window/support/WindowTestSupport.h"
#include "patch/DorvaneRunOptions.h"
#include "io/CXFileSystem.h"
#include "concurrency/CXProcAddress.h"
#include "foundation/CXGlobal.h"
#include "foundation/CXRandom.h"
#include "foundation/CXStringUTF16.h"
#include "foundation/support/TestFolder.h"
#include "foundation/support/TestText.h"
#include "foundation/support/TestWide.h"
#include "NetTestServer.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <sddl.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// What one call of the shell seam was given.
struct StartRecord {
  // Copies of the SHELLEXECUTEINFOW fields the seam received; the strings are held as UTF-8, with
  // null becoming empty.
  DWORD size = 0;
  ULONG mask = 0;
  HWND owner = nullptr;
  std::string verb;
  std::string file;
  std::string parameters;
  std::string directory;
  int show = 0;
};

std::string Utf8(const wchar_t* text) {
  // Null gives an empty string, so unset fields such as lpParameters compare equal to "".
  return text != nullptr ? Text(CXStringUTF16::FromWideText(text).ToUTF8()) : std::string();
}

// Framework form uses forward slashes; the tests build paths this way and convert them to Windows
// form only to compare with the shell's arguments.
std::string Slashed(std::string path) {
  for (char& c : path) {
    if (c == '\\') {
      c = '/';
    }
  }
  return path;
}

std::string Backslashed(std::string path) {
  for (char& c : path) {
    if (c == '/') {
      c = '\\';
    }
  }
  return path;
}

// Changes ASCII letters only, which is enough for the test's own paths.
std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return text;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  // Binary mode keeps the bytes unchanged; if the file cannot be opened, nothing is written and
  // nothing is reported.
  std::ofstream out(Widen(path).c_str(), std::ios::binary);
  out << bytes;
}

bool Exists(const std::string& path) {
  // True for folders as well as files.
  return ::GetFileAttributesW(Widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void MakeFolder(const std::string& path) {
  ::CreateDirectoryW(Widen(path).c_str(), nullptr);
}

// The names inside a folder, sorted.
std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW entry;
  // A missing folder makes the search fail and yields an empty list.
  HANDLE search = ::FindFirstFileW(Widen(Backslashed(folder) + "\\*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) {
    return names;
  }
  do {
    const std::string name = Utf8(entry.cFileName);
    if (name != "." && name != "..") {
      names.push_back(name);
    }
  } while (::FindNextFileW(search, &entry));
  ::FindClose(search);
  // Sorting makes comparisons independent of the order the file system lists entries in.
  std::sort(names.begin(), names.end());
  return names;
}

// The eight hexadecimal digits the next random draw gives, the generator being set to a
// known state first.
std::string NextRandomName(const std::string& stem) {
  // The global generator and a local copy start from the same state, so the copy's first draw
  // equals the routine's first draw. The result is eight zero-padded hex digits, "_" and the stem.
  const CXRandom::State state = {11, 22, 33, 44};
  CXRandom::GetGlobal().SetState(state);
  CXRandom copy;
  copy.SetState(state);
  char digits[16];
  std::snprintf(digits, sizeof(digits), "%08x", copy.Next());
  return std::string(digits) + "_" + stem;
}

// A program folder as the build leaves it: the program, its data folder, a library list that
// names a library which is there, one which is not and one of the fixed three, and that one.
struct FakeProgram {
  explicit FakeProgram(const std::string& path) : folder(Slashed(path)) {
    MakeFolder(folder);
    MakeFolder(folder + "/data");
    WriteFile(program(), "program bytes");
    WriteFile(folder + "/data/patch-config.txt", "config bytes");
    WriteFile(folder + "/libshipped.dll", "shipped");
    WriteFile(folder + "/libssl-1_1-x64.dll", "ssl");
    // The list mixes a CRLF line with LF lines and Unix with Windows paths. libgone.dll does not
    // exist, and libssl-1_1-x64.dll is one of the names the routine always adds.
    WriteFile(folder + "/" + kShippedLibrariesFile,
              "/build/deps/bin/libshipped.dll\r\n/build/deps/bin/libgone.dll\n"
              "C:\\deps\\libssl-1_1-x64.dll\n");
  }
  std::string program() const { return folder + "/Prog.exe"; }
  std::string folder;
};

// The wizard's surroundings for one case: the window layer with an owner window for sheets,
// a test log, clean run options, and the elevation routines looking at a fake program and a
// temporary folder of the test, starting programs through a recorder.
class DorvaneElevation : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    CXGlobalBase::InitAll();
    GetRunOptions() = DorvaneRunOptions();
    // The log path must be in the environment before OpenTestLogFromEnvironment reads it.
    logPath = test.PathOf("log.txt");
    ::SetEnvironmentVariableW(L"DORVANE_TEST_LOG", Widen(logPath).c_str());
    // Recorded before the case runs, so ExpectEndingMessage can check that a failure left this
    // flag as it was.
    relaunchBefore = IsRelaunchStarted();
    OpenTestLogFromEnvironment();
    owner = new CXUIWindowable();
    owner->SetFrame(0, 0, 400, 300, 0, 0);
    owner->Create();
    ASSERT_NE(CXUIWindow::OpenForWindowable(owner, nullptr), nullptr);
    DorvaneElevationSystem system;
    system.programPath = CXString(fake.program().c_str());
    // Records each call and answers with startSucceeds, which is read at call time so a case can
    // turn it off.
    system.shellExecute = [this](SHELLEXECUTEINFOW& info) {
      StartRecord record;
      record.size = info.cbSize;
      record.mask = info.fMask;
      record.owner = info.hwnd;
      record.verb = Utf8(info.lpVerb);
      record.file = Utf8(info.lpFile);
      record.parameters = Utf8(info.lpParameters);
      record.directory = Utf8(info.lpDirectory);
      record.show = info.nShow;
      starts.push_back(record);
      return startSucceeds;
    };
    // The routines' earlier system is kept for TearDown; UseTemporaryFolder runs after it because
    // it exchanges the system again.
    previous = ExchangeElevationSystem(system);
    UseTemporaryFolder(test.PathOf("temp"));
  }

  void TearDown() override {
    // Restores in reverse order of SetUp.
    static_cast<void>(ExchangeElevationSystem(previous));
    CloseTestLog();
    ::SetEnvironmentVariableW(L"DORVANE_TEST_LOG", nullptr);
    GetRunOptions() = DorvaneRunOptions();
    CXGlobalBase::DeinitAll();
    WindowTest::TearDown();
  }

  // A new temporary folder for the routines (created), framework form.
  void UseTemporaryFolder(const std::string& path) {
    temporary = Slashed(path);
    MakeFolder(temporary);
    // Takes the current system out, changes only the temporary folder and puts the rest back; the
    // folder is given with a trailing slash.
    DorvaneElevationSystem system = ExchangeElevationSystem(DorvaneElevationSystem());
    system.temporaryFolder = CXString((temporary + "/").c_str());
    static_cast<void>(ExchangeElevationSystem(system));
  }

  void UseProgram(const std::string& path) {
    // The same exchange as above, changing only the program path.
    DorvaneElevationSystem system = ExchangeElevationSystem(DorvaneElevationSystem());
    system.programPath = CXString(path.c_str());
    static_cast<void>(ExchangeElevationSystem(system));
  }

  // The lines of the test log of the given kind, less the kind.
  std::vector<std::string> LogLines(const std::string& kind) {
    std::vector<std::string> lines;
    // The whole file is read again on every call, so the result includes everything logged so far.
    std::istringstream log(ReadWholeFile(logPath));
    std::string line;
    while (std::getline(log, line)) {
      if (!line.empty() && line.back() == '\r') {
        line.pop_back();
      }
      // The prefix test keeps only lines that begin with the kind and a space; the rest of the
      // line is returned.
      if (line.rfind(kind + " ", 0) == 0) {
        lines.push_back(line.substr(kind.size() + 1));
      }
    }
    return lines;
  }

  // The message sheet that is open, or null.
  static TextPromptSheet* OpenSheet() {
    for (CXUIWindow* window : OpenWindows()) {
      // The first open window whose first child is a message sheet.
      if (auto* sheet = dynamic_cast<TextPromptSheet*>(window->GetFirstChild())) {
        return sheet;
      }
    }
    return nullptr;
  }

  // Runs the routine at stage 1 on a target in the test folder with data that is not
  // located, so the program is copied.
  bool RelaunchCopying() {
    GetRunOptions().escalationStage = 1;
    return RelaunchElevatedIfNeeded(owner, target.c_str(), /*usesLocatedData=*/false);
  }

  // Expects the message as the one sheet, noted in the log, and that answering it ends the
  // application and nothing was started.
  void ExpectEndingMessage(const std::string& message) {
    EXPECT_TRUE(starts.empty());
    EXPECT_EQ(LogLines("sheet"), std::vector<std::string>{message});
    TextPromptSheet* sheet = OpenSheet();
    ASSERT_NE(sheet, nullptr);
    // The application must not be ending until the sheet is answered.
    EXPECT_FALSE(CXUIWindow::IsQuitRequested());
    sheet->Finish(TextPromptSheet::kOkButton);
    EXPECT_TRUE(CXUIWindow::IsQuitRequested());
    EXPECT_EQ(IsRelaunchStarted(), relaunchBefore);
  }

  // Starts the test log again, empty.
  void RestartLog() {
    // The file is deleted between closing and reopening, so LogLines sees only the next case.
    CloseTestLog();
    ::DeleteFileW(Widen(logPath).c_str());
    OpenTestLogFromEnvironment();
  }

  TestFolder test;
  // Declared after test so that the test folder exists before the program folder is built inside
  // it.
  FakeProgram fake{test.PathOf("app")};
  // The target folder is never created; the routines receive only its path.
  std::string target = Slashed(test.PathOf("games")) + "/Target";
  std::string temporary;
  std::string logPath;
  CXUIWindowable* owner = nullptr;  // Content of its window, which the fixture destroys.
  std::vector<StartRecord> starts;
  bool startSucceeds = true;
  bool relaunchBefore = false;
  DorvaneElevationSystem previous;
};

TEST_F(DorvaneElevation, StageDecidesRelaunchAndParameters) {
  constexpr bool kCopied = true;
  const struct {
    const char* name;
    int32_t stage;
    bool located;
    bool uninstall;
    bool shortcut;
    bool launch;
    bool insideTarget;
    bool relaunched;  // false: the task runs here and nothing starts.
    bool copied;
    std::string parameters;
  } cases[] = {
      {"Stage0", 0, true, false, true, false, false, true, !kCopied,
       "--target \"" + target + "\" --escalationstage 1 --start   "},
      {"Stage0BelowZeroUninstallNoShortcutLaunch", -3, false, true, false, true, true, true,
       !kCopied,
       "--target \"" + target +
           "\" --escalationstage 1 --start  --uninstall --no-desktop-shortcut "
           "--launchtargetonexit"},
      {"Stage1OnlineOutsideTarget", 1, true, false, true, true, false, false, !kCopied, ""},
      {"Stage1NotLocatedCopies", 1, false, false, true, false, false, true, kCopied,
       "--target \"" + target + "\" --escalationstage 2 --start --selfdeleteonexit  "},
      {"Stage1UninstallShortcutWantedLaunch", 1, true, true, true, true, false, true, kCopied,
       "--target \"" + target +
           "\" --escalationstage 2 --start --selfdeleteonexit --uninstall  "
           "--launchtargetonexit"},
      {"Stage1ProgramInsideTarget", 1, true, false, false, false, true, true, kCopied,
       "--target \"" + target +
           "\" --escalationstage 2 --start --selfdeleteonexit  --no-desktop-shortcut"},
      {"Stage2", 2, false, true, true, true, true, false, !kCopied, ""},
      {"Stage7", 7, false, false, true, false, false, false, !kCopied, ""},
  };
  int row = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh temporary folder per row lets the check that nothing was copied look at this row
    // alone.
    UseTemporaryFolder(test.PathOf("temp" + std::to_string(++row)));
    // The shell receives the copy in the temporary folder or the program itself, in Windows form.
    const std::string file = Backslashed(c.copied ? temporary + "/Prog/Prog.exe" : fake.program());
    // Inside the target: the target is the program's folder, spelt in another case.
    const std::string rowTarget = c.insideTarget ? Upper(fake.folder) : target;
    std::string parameters = c.parameters;
    if (c.insideTarget && !parameters.empty()) {
      // The parameters carry the target as it was spelt, here the upper-cased program folder.
      parameters.replace(parameters.find(target), target.size(), rowTarget);
    }
    starts.clear();
    GetRunOptions() = DorvaneRunOptions();
    GetRunOptions().escalationStage = c.stage;
    GetRunOptions().uninstallMode = c.uninstall;
    GetRunOptions().desktopShortcutWanted = c.shortcut;
    GetRunOptions().launchTargetOnExit = c.launch;

    EXPECT_EQ(RelaunchElevatedIfNeeded(owner, rowTarget.c_str(), c.located), c.relaunched);

    EXPECT_TRUE(LogLines("sheet").empty());
    // A relaunch requests the quit, and DrainQueueForQuit reports it; the state is reset for the
    // next row.
    EXPECT_EQ(CXUIWindow::IsQuitRequested(), c.relaunched);
    EXPECT_EQ(DrainQueueForQuit(), c.relaunched);
    CXUIWindow::ResetQuitState();
    if (!c.relaunched) {
      EXPECT_TRUE(starts.empty());
      EXPECT_EQ(GetRunOptions().launchTargetOnExit, c.launch);
      EXPECT_TRUE(Entries(temporary).empty());
      continue;
    }
    ASSERT_EQ(starts.size(), 1u);
    const StartRecord& start = starts[0];
    EXPECT_EQ(start.size, 112u);
    // No error dialogs, no owner window, the runas verb, and the file's own folder as working
    // directory.
    EXPECT_EQ(start.mask, static_cast<ULONG>(SEE_MASK_FLAG_NO_UI));
    EXPECT_EQ(start.owner, nullptr);
    EXPECT_EQ(start.verb, "runas");
    EXPECT_EQ(start.file, file);
    EXPECT_EQ(start.directory, file.substr(0, file.rfind('\\')));
    EXPECT_EQ(start.parameters, parameters);
    EXPECT_EQ(start.show, SW_SHOWNORMAL);
    EXPECT_EQ(Exists(file), true);
    EXPECT_TRUE(IsRelaunchStarted());
    // Launching the target on exit is handed to the relaunched run by clearing it here; without a
    // relaunch it is kept.
    EXPECT_FALSE(GetRunOptions().launchTargetOnExit);  // Only the relaunched run launches.
    // The last relaunch line joins the parameters and the started file.
    EXPECT_EQ(LogLines("relaunch").back(), parameters + " | " + file);
  }
}

TEST_F(DorvaneElevation, CopyTakesProgramDataAndShippedLibraries) {
  ASSERT_TRUE(RelaunchCopying());
  const std::string folder = temporary + "/Prog";
  // The missing libgone.dll is passed over without failing the copy, and the list file itself is
  // not copied.
  EXPECT_EQ(Entries(folder),
            (std::vector<std::string>{"Prog.exe", "data", "libshipped.dll", "libssl-1_1-x64.dll"}));
  EXPECT_EQ(ReadWholeFile(folder + "/Prog.exe"), "program bytes");
  EXPECT_EQ(ReadWholeFile(folder + "/data/patch-config.txt"), "config bytes");
  EXPECT_EQ(ReadWholeFile(folder + "/libshipped.dll"), "shipped");
  EXPECT_EQ(ReadWholeFile(folder + "/libssl-1_1-x64.dll"), "ssl");
}

// The copy an installation carries: under the configured name directly in the target, with
// the data folder and libraries beside it; the product's own files are never mixed with it.
TEST_F(DorvaneElevation, InstallProgramCopyPutsProgramWithDataIntoTarget) {
  const auto productFile = [](const std::string& folder) {
    WriteFile(folder + "/Copy.exe", "product's");
  };
  const auto productData = [](const std::string& folder) {
    MakeFolder(folder + "/data");
    WriteFile(folder + "/data/level.txt", "product's");
  };
  const struct {
    const char* name;
    std::string fileName;
    std::function<void(const std::string& folder)> arrange;
    CXResult expected;
    std::vector<std::string> entries;  // Of the target afterwards.
    std::string kept;                  // A product file, relative: still "product's".
  } cases[] = {
      {"NoNameNoCopy", "", nullptr, CXResult::OK, {}, ""},
      {"Copied",
       "Copy.exe",
       nullptr,
       CXResult::OK,
       {"Copy.exe", "data", "libshipped.dll", "libssl-1_1-x64.dll"},
       ""},
      {"NameWithFolder", "sub/Copy.exe", nullptr, CXResult::InvalidArgument, {}, ""},
      {"NameWithBackslash", "sub\\Copy.exe", nullptr, CXResult::InvalidArgument, {}, ""},
      {"NameClimbing", "..", nullptr, CXResult::InvalidArgument, {}, ""},
      {"NameWithDrive", "C:Copy.exe", nullptr, CXResult::InvalidArgument, {}, ""},
      {"ProductFileOfThatName",
       "Copy.exe",
       productFile,
       CXResult::AlreadyExists,
       {"Copy.exe"},
       "Copy.exe"},
      {"ProductDataFolder",
       "Copy.exe",
       productData,
       CXResult::AlreadyExists,
       {"data"},
       "data/level.txt"},
      // An installation run from its own copy: the program is that file already.
      {"RunFromTheCopy",
       "copy.EXE",
       [this](const std::string& folder) {
         WriteFile(folder + "/Copy.exe", "program bytes");
         UseProgram(folder + "/Copy.exe");
       },
       CXResult::OK,
       {"Copy.exe"},
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = Slashed(test.PathOf(c.name));
    MakeFolder(folder);
    // Reset each row because RunFromTheCopy points the routines at its own file.
    UseProgram(fake.program());
    if (c.arrange) {
      c.arrange(folder);
    }

    EXPECT_EQ(InstallProgramCopy(folder.c_str(), c.fileName.c_str()), c.expected);

    EXPECT_EQ(Entries(folder), c.entries);
    if (!c.kept.empty()) {
      EXPECT_EQ(ReadWholeFile(folder + "/" + c.kept), "product's");
    }
    // File contents are checked only where a full copy was made.
    if (c.expected == CXResult::OK && c.entries.size() > 1) {
      EXPECT_EQ(ReadWholeFile(folder + "/Copy.exe"), "program bytes");
      EXPECT_EQ(ReadWholeFile(folder + "/data/patch-config.txt"), "config bytes");
      EXPECT_EQ(ReadWholeFile(folder + "/libshipped.dll"), "shipped");
    }
  }
  // Installing the copy never starts a program.
  EXPECT_TRUE(starts.empty());
}

TEST_F(DorvaneElevation, CopyFolderAdmitsOnlyAdministratorsAndSystem) {
  // Wine answers a folder's access from the Unix permissions rather than keeping the one it
  // was created with, so the creation call is watched instead of reading the access back.
  std::vector<std::pair<std::string, std::string>> created;  // Path, access in SDDL.
  DorvaneElevationSystem system = ExchangeElevationSystem(DorvaneElevationSystem());
  system.createDirectory = [&created](const wchar_t* path, SECURITY_ATTRIBUTES* attributes) {
    std::string access = "none";
    LPWSTR text = nullptr;
    if (attributes != nullptr && attributes->lpSecurityDescriptor != nullptr &&
        ::ConvertSecurityDescriptorToStringSecurityDescriptorW(
            attributes->lpSecurityDescriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text,
            nullptr)) {
      access = Utf8(text);
      ::LocalFree(text);
    }
    created.emplace_back(Utf8(path), access);
    return ::CreateDirectoryW(path, attributes);
  };
  static_cast<void>(ExchangeElevationSystem(system));
  // With the plain name taken, the routine must fall back to the name of its first random draw.
  MakeFolder(temporary + "/Prog");  // Taken: the random name is made the same way.
  const std::string second = Backslashed(temporary + "/" + NextRandomName("Prog"));

  ASSERT_TRUE(RelaunchCopying());

  // A protected access list giving full, inherited access to the built-in administrators and to
  // the system account only.
  const std::string access = "D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)";
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].file, second + "\\Prog.exe");
  // Both attempts are made with the same access, the one on the taken name as well.
  EXPECT_EQ(created, (std::vector<std::pair<std::string, std::string>>{
                         {Backslashed(temporary + "/Prog"), access}, {second, access}}));
}

TEST_F(DorvaneElevation, CopyFolderLiesInTemporaryFolderOnTargetVolumeElseBesideTarget) {
  // The test folder seen through the drive that maps the whole Unix file system: another
  // volume than the temporary folder's.
  using UnixName = char*(CDECL*)(const wchar_t*);
  // The function exists only under Wine; elsewhere the test is skipped.
  const auto unixName =
      CXGetProcAddress<UnixName>(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name");
  if (unixName == nullptr) {
    GTEST_SKIP() << "needs Wine's drive Z:";
  }
  const std::string games = test.PathOf("games");
  MakeFolder(games);
  char* unix = unixName(Widen(games).c_str());
  ASSERT_NE(unix, nullptr);
  const std::string otherVolumeGames = "Z:" + std::string(unix);
  ::HeapFree(::GetProcessHeap(), 0, unix);
  // The case is meaningful only if the two paths really lie on different volumes.
  ASSERT_NE(Text(CXFileSystem::GetVolumeRoot(otherVolumeGames.c_str())),
            Text(CXFileSystem::GetVolumeRoot(temporary.c_str())));

  const struct {
    const char* name;
    std::string target;
    std::string folder;
  } cases[] = {
      {"SameVolume", Slashed(games) + "/Target/", temporary + "/Prog"},
      {"OtherVolume", otherVolumeGames + "/new/Target", otherVolumeGames + "/new/Prog"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    starts.clear();
    GetRunOptions().escalationStage = 1;
    EXPECT_TRUE(RelaunchElevatedIfNeeded(owner, c.target.c_str(), false));
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].file, Backslashed(c.folder + "/Prog.exe"));
    EXPECT_TRUE(Exists(c.folder + "/data/patch-config.txt"));
    // Each row's relaunch requests a quit, which is cleared before the next row.
    DrainQueueForQuit();
    CXUIWindow::ResetQuitState();
  }
}

TEST_F(DorvaneElevation, ExistingCopyFolderIsNeverReused) {
  const std::string first = temporary + "/Prog";
  MakeFolder(first);
  WriteFile(first + "/earlier.txt", "earlier");
  const std::string second = temporary + "/" + NextRandomName("Prog");

  ASSERT_TRUE(RelaunchCopying());

  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].file, Backslashed(second + "/Prog.exe"));
  // The earlier folder keeps only its own file; nothing is copied into it.
  EXPECT_EQ(Entries(first), std::vector<std::string>{"earlier.txt"});
  EXPECT_EQ(ReadWholeFile(second + "/Prog.exe"), "program bytes");
}

TEST_F(DorvaneElevation, FailuresShowMessageThatEndsApplication) {
  const struct {
    const char* name;
    std::function<void()> arrange;
    std::function<std::string()> message;
  } cases[] = {
      {"PathInUse",
       [&] {
         MakeFolder(temporary + "/Prog");
         MakeFolder(temporary + "/" + NextRandomName("Prog"));
       },
       [] {
         return std::string("Unable to copy installation data to target disk (path in use.)");
       }},
      {"FolderCannotBeCreated",
       [&] {
         // The temporary folder is a file: no folder can be made in it.
         const std::string file = test.PathOf("plainfile");
         WriteFile(file, "x");
         UseTemporaryFolder(file);
       },
       [&] {
         return "Unable to create installation data temp folder. (result: -7, dst: '" +
                Backslashed(test.PathOf("plainfile") + "/Prog") + "')";
       }},
      {"ProgramMissing", [&] { UseProgram(fake.folder + "/Gone.exe"); },
       [&] {
         return "Unable to copy installation data to target disk. (result: -7, src: '" +
                Backslashed(fake.folder + "/Gone.exe") + "', dst: '" +
                Backslashed(temporary + "/Gone/Gone.exe") + "')";
       }},
      {"RelaunchRefused", [&] { startSucceeds = false; },
       [&] {
         return "Unable to relaunch '" + Backslashed(temporary + "/Prog") +
                "' with necessary permissions";
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh log, temporary folder and program for each case.
    RestartLog();
    UseTemporaryFolder(test.PathOf(std::string("temp-") + c.name));
    UseProgram(fake.program());
    startSucceeds = true;
    starts.clear();
    c.arrange();
    // Built after arrange, because the message lambdas read the temporary folder and paths that
    // arrange may change.
    const std::string message = c.message();

    // The routine reports the relaunch as handled even on failure, since the application is
    // ending.
    EXPECT_TRUE(RelaunchCopying());

    // The refused start was attempted once; it is cleared so that ExpectEndingMessage's check that
    // nothing started holds.
    if (std::string(c.name) == "RelaunchRefused") {
      EXPECT_EQ(starts.size(), 1u);
      starts.clear();
    }
    ExpectEndingMessage(message);
    DrainQueueForQuit();
    CXUIWindow::ResetQuitState();
  }
}

TEST_F(DorvaneElevation, LockedLibraryOrDataFileStopsCopy) {
  const struct {
    const char* name;
    std::string locked;  // Relative to the program's folder.
    std::string copied;  // What the message names, relative to either folder.
  } cases[] = {
      {"Library", "libshipped.dll", "libshipped.dll"},
      {"DataFile", "data/patch-config.txt", "data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RestartLog();
    UseTemporaryFolder(test.PathOf(std::string("temp-") + c.name));
    starts.clear();
    const std::string lockedPath = Backslashed(fake.folder + "/" + c.locked);
    // Opening with no sharing keeps the routine from reading the file while the handle is open.
    HANDLE lock = ::CreateFileW(Widen(lockedPath).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);

    EXPECT_TRUE(RelaunchCopying());
    ::CloseHandle(lock);

    // A locked data file fails with -10, and the message names the data folder, not the file.
    ExpectEndingMessage("Unable to copy installation data to target disk. (result: -10, src: '" +
                        Backslashed(fake.folder + "/" + c.copied) + "', dst: '" +
                        Backslashed(temporary + "/Prog/" + c.copied) + "')");
    DrainQueueForQuit();
    CXUIWindow::ResetQuitState();
  }
}

TEST_F(DorvaneElevation, CopiedProgramStartsFromItsFolder) {
  // The stand-in host program, copied and started for real: it writes a marker beside itself.
  wchar_t self[MAX_PATH] = {};
  const DWORD length = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::string anchor = Slashed(Utf8(std::wstring(self, length).c_str()));
  // The marker program is expected beside the test executable.
  anchor = anchor.substr(0, anchor.rfind('/')) + "/dorvane_marker_anchor.exe";
  ASSERT_TRUE(Exists(anchor));
  const std::string program = fake.folder + "/Anchor.exe";
  // Copying fails if Anchor.exe is already there.
  ASSERT_TRUE(::CopyFileW(Widen(anchor).c_str(), Widen(program).c_str(), TRUE));
  UseProgram(program);
  DorvaneElevationSystem system = ExchangeElevationSystem(DorvaneElevationSystem());
  // Starts at 99 so that a program that never ran or never ended leaves a non-zero code.
  DWORD exitCode = 99;
  system.shellExecute = [&exitCode](SHELLEXECUTEINFOW& info) {
    info.fMask |= SEE_MASK_NOCLOSEPROCESS;  // To wait for the started program's end.
    if (!::ShellExecuteExW(&info) || info.hProcess == nullptr) {
      return false;
    }
    ::WaitForSingleObject(info.hProcess, 30000);
    ::GetExitCodeProcess(info.hProcess, &exitCode);
    ::CloseHandle(info.hProcess);
    return true;
  };
  static_cast<void>(ExchangeElevationSystem(system));

  ASSERT_TRUE(RelaunchCopying());

  EXPECT_EQ(exitCode, 0u);
  // The marker inside the copy folder shows the program ran from its copy.
  EXPECT_TRUE(Exists(temporary + "/Anchor/launched.txt"));
  EXPECT_TRUE(IsRelaunchStarted());
}

TEST_F(DorvaneElevation, NeedsCopyWhenDataNotLocatedProgramInsideTargetOrUninstalling) {
  UseProgram("C:/Games/Host/Tools/Patcher.exe");
  const struct {
    const char* name;
    const char* target;
    bool located;
    bool uninstall;
    bool expected;
  } cases[] = {
      {"LocatedOutside", "C:/Games/Other", true, false, false},
      {"NotLocated", "C:/Games/Other", false, false, true},
      {"Uninstall", "C:/Games/Other", true, true, true},
      {"Inside", "C:/Games/Host", true, false, true},
      {"InsideTrailingSlash", "C:/Games/Host/", true, false, true},
      {"InsideOtherCase", "c:/games/HOST", true, false, true},
      {"SiblingWithSamePrefix", "C:/Games/Ho", true, false, false},
      {"ProgramItself", "C:/Games/Host/Tools/Patcher.exe", true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GetRunOptions().uninstallMode = c.uninstall;
    EXPECT_EQ(NeedsCopyBeforeElevation(c.target, c.located), c.expected);
  }
}

TEST_F(DorvaneElevation, LibraryListTakesFileNamesOnceThenFixedNames) {
  const struct {
    const char* name;
    const char* list;
    std::vector<std::string> expected;
  } cases[] = {
      {"Empty", "", {"libcrypto-1_1-x64.dll", "libssl-1_1-x64.dll", "vcruntime140.dll"}},
      {"PathsAndDuplicates",
       "/build/bin/libz.dll\r\nC:\\deps\\LIBSSL-1_1-X64.DLL\n\n  \nlibz.dll\nlibb.dll",
       {"libz.dll", "LIBSSL-1_1-X64.DLL", "libb.dll", "libcrypto-1_1-x64.dll", "vcruntime140.dll"}},
      {"NoFileNames",
       "..\n/build/bin/\nC:\nC:\\..\n",
       {"libcrypto-1_1-x64.dll", "libssl-1_1-x64.dll", "vcruntime140.dll"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> names;
    for (const CXString& name : ListLibrariesToCopy(c.list)) {
      names.push_back(Text(name));
    }
    EXPECT_EQ(names, c.expected);
  }
}

TEST_F(DorvaneElevation, CreateFolderRecursiveMakesMissingAncestors) {
  const std::string base = Slashed(test.PathOf("tree"));
  MakeFolder(base);
  WriteFile(base + "/file", "x");
  MakeFolder(base + "/kept");
  WriteFile(base + "/kept/inside.txt", "kept");
  // A trailing slash is accepted, and every missing ancestor is made.
  CreateFolderRecursive((base + "/a/b/c/").c_str());
  // An existing folder and its contents are left as they are.
  CreateFolderRecursive((base + "/kept").c_str());
  CreateFolderRecursive((base + "/file/x/y").c_str());  // Cannot be made; nothing happens.
  // Nothing was created under the file, and no other entry appeared.
  EXPECT_EQ(Entries(base), (std::vector<std::string>{"a", "file", "kept"}));
  EXPECT_EQ(Entries(base + "/a/b"), std::vector<std::string>{"c"});
  EXPECT_EQ(Entries(base + "/kept"), std::vector<std::string>{"inside.txt"});
  EXPECT_EQ(ReadWholeFile(base + "/file"), "x");
}

}  // namespace
