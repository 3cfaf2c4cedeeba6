// DorvaneTask_UninstallTest.cpp - the uninstall task: what it refuses, what it deletes, and
// the question when the folder will not go.
#include "patch/DorvaneTask_Uninstall.h"

#include "patch/DorvaneUninstallRecord.h"
#include "patch/FolderOperations.h"
#include "PatchTestSupport.h"
#include "RegistryTestSupport.h"
#include "io/CXFileSystem.h"
#include "foundation/support/TestFolder.h"
#include "foundation/support/TestLogCapture.h"
#include "foundation/support/TestText.h"

#include <gtest/gtest.h>
#include <knownfolders.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

bool Exists(const std::string& path) {
  return CXFileSystem::Exists(CXString(path.c_str()));
}

std::string KnownFolder(const GUID& id) {
  return Text(GetKnownFolderPath(id));
}

// A target folder that holds an installation record with the given paths.
std::string MakeInstalledTarget(const TestFolder& folder, const std::vector<std::string>& paths) {
  // The target is a Host folder inside the test folder, in the framework's path form, so the check
  // later finds the record written below.
  const std::string target = FrameworkPath(folder.Path()) + "/Host";
  ::CreateDirectoryW(WidenAscii(target).c_str(), nullptr);
  // game.dat gives the folder a file besides the record, and the question tests hold it open to
  // keep the folder from going.
  std::ofstream(target + "/game.dat", std::ios::binary) << "data";
  DorvaneUninstallRecord record;
  record.installationId = "host-live";
  for (const std::string& path : paths) {
    record.installedPaths.push_back(CXString(path.c_str()));
  }
  // EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions returning void;
  // a failed write is reported while the target is still returned.
  EXPECT_EQ(record.Write(CXString(target.c_str())), CXResult::OK);
  return target;
}

// Counts captured log lines that begin with the DeleteTargetFolder prefix; find(...) == 0 matches
// the prefix at the start only, not anywhere in the line.
int FailedDeletions(const TestLogCapture& log) {
  int count = 0;
  for (const std::string& line : log.Lines()) {
    count += line.find("DorvaneTask_Uninstall::DeleteTargetFolder> ") == 0 ? 1 : 0;
  }
  return count;
}

// Starts the task on the target and lets it run; false when it would not start or did not
// reach the state in time.
bool RunUntilState(DorvaneTask_Uninstall& task,
                   const std::string& target,
                   DorvaneTaskState state,
                   DorvaneTaskStatus& status) {
  // Start must come first: a false return means the task did not begin, and Proceed is then never
  // called.
  if (!task.Start(CXString(target.c_str()))) {
    return false;
  }
  task.Proceed();
  return WaitForState(task, state, status);
}

// Opened without delete sharing, the file keeps its folder from being deleted.
HANDLE HoldFile(const std::string& path) {
  // A share mode of 0 denies every other open, delete included, so while the handle lives neither
  // the file nor its folder can be removed; on failure INVALID_HANDLE_VALUE comes back and callers
  // assert against it.
  return ::CreateFileW(WidenAscii(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// One row of the verdict table: a name for the failure trace, the path handed to the check, and
// the verdict it must give.
struct VerdictCase {
  std::string name;
  std::string target;
  UninstallTargetVerdict expected;
};

TEST(DorvaneTask_Uninstall, CheckRefusesRootsSystemFoldersAndFoldersWithoutAnInstallation) {
  TestFolder folder;
  const std::string root = FrameworkPath(folder.Path());
  const std::string withRecord = root + "/WithRecord";
  const std::string withAnchor = root + "/WithAnchor";
  // In this folder bin/Host.exe is made as a folder, so the anchor path exists but is not a file;
  // the row below expects NoInstallation for it.
  const std::string anchorIsFolder = root + "/AnchorIsFolder";
  const std::string empty = root + "/Empty";
  for (const std::string& path : {withRecord, withAnchor, anchorIsFolder, empty}) {
    ::CreateDirectoryW(WidenAscii(path).c_str(), nullptr);
  }
  ::CreateDirectoryW(WidenAscii(withAnchor + "/bin").c_str(), nullptr);
  ::CreateDirectoryW(WidenAscii(anchorIsFolder + "/bin").c_str(), nullptr);
  ::CreateDirectoryW(WidenAscii(anchorIsFolder + "/bin/Host.exe").c_str(), nullptr);
  // The record holds a single byte that is not a readable record, yet the row expects Accepted, so
  // the file being there is what the check is expected to go by.
  std::ofstream(withRecord + "/uninstall.dat", std::ios::binary) << "x";
  std::ofstream(withAnchor + "/bin/Host.exe", std::ios::binary) << "MZ";

  const std::string profile = KnownFolder(FOLDERID_Profile);
  // The rows below slice the profile with substr(8), which throws std::out_of_range on a shorter
  // string, so an empty profile stops the test here.
  ASSERT_FALSE(profile.empty());
  const std::string windows = KnownFolder(FOLDERID_Windows);
  // With a profile of C:/Users/name, substr(0, 3) is "C:/" and substr(8) is "/name", so
  // ProfileOtherCase is C:/USERS/name and must still be refused. C:/.. climbs above the root and
  // counts as not absolute, while C:/Games/.. resolves to C:/ and counts as a drive root. The
  // trailing slashes on Desktop and WithAnchor must not change the verdict, and a missing folder
  // gives NoInstallation rather than an error.
  const VerdictCase cases[] = {
      {"Empty", "", UninstallTargetVerdict::NotAbsolute},
      {"Relative", "Games/Host", UninstallTargetVerdict::NotAbsolute},
      {"ClimbsAboveRoot", "C:/..", UninstallTargetVerdict::NotAbsolute},
      {"DriveRoot", "C:/", UninstallTargetVerdict::DriveRoot},
      {"BareDrive", "C:", UninstallTargetVerdict::DriveRoot},
      {"DriveRootByDots", "C:/Games/..", UninstallTargetVerdict::DriveRoot},
      {"ShareRoot", "//server/share/", UninstallTargetVerdict::DriveRoot},
      {"Windows", windows, UninstallTargetVerdict::SystemFolder},
      {"System", KnownFolder(FOLDERID_System), UninstallTargetVerdict::SystemFolder},
      {"ProgramFiles", KnownFolder(FOLDERID_ProgramFiles), UninstallTargetVerdict::SystemFolder},
      {"Profile", profile, UninstallTargetVerdict::SystemFolder},
      {"ProfileOtherCase", profile.substr(0, 3) + "USERS" + profile.substr(8),
       UninstallTargetVerdict::SystemFolder},
      {"UsersHoldingProfiles", profile.substr(0, profile.rfind('/')),
       UninstallTargetVerdict::SystemFolder},
      {"Desktop", KnownFolder(FOLDERID_Desktop) + "/", UninstallTargetVerdict::SystemFolder},
      {"Documents", KnownFolder(FOLDERID_Documents), UninstallTargetVerdict::SystemFolder},
      {"Temporary", Text(CXFileSystem::GetTemporaryFolder()), UninstallTargetVerdict::SystemFolder},
      {"NoMarkers", empty, UninstallTargetVerdict::NoInstallation},
      {"Missing", root + "/Missing", UninstallTargetVerdict::NoInstallation},
      {"AnchorIsAFolder", anchorIsFolder, UninstallTargetVerdict::NoInstallation},
      {"WithRecord", withRecord, UninstallTargetVerdict::Accepted},
      {"WithAnchor", withAnchor + "/", UninstallTargetVerdict::Accepted},
  };
  for (const VerdictCase& row : cases) {
    SCOPED_TRACE(row.name + ": " + row.target);
    // The second argument is the anchor path, relative to the target; SCOPED_TRACE puts the row's
    // name and path on any failure.
    EXPECT_EQ(CheckUninstallTarget(CXString(row.target.c_str()), "bin/Host.exe"), row.expected);
  }
  // Without a configured anchor file only the record counts.
  EXPECT_EQ(CheckUninstallTarget(CXString(withAnchor.c_str()), ""),
            UninstallTargetVerdict::NoInstallation);
}

TEST(DorvaneTask_Uninstall, RefusedTargetFailsAndDeletesNothing) {
  TestFolder folder;
  const std::string unrelated = FrameworkPath(folder.Path());
  std::ofstream(unrelated + "/precious.txt", std::ios::binary) << "keep";
  // A drive root and a folder holding neither a record nor an anchor, both refused for different
  // reasons.
  const std::string cases[] = {"C:/", unrelated};
  for (const std::string& target : cases) {
    SCOPED_TRACE(target);
    DorvaneTask_Uninstall task("bin/Host.exe");
    DorvaneTaskStatus status;
    // A refused target still starts, and the run ends in Failed with its progress at 1.0; Start
    // does not reject it.
    ASSERT_TRUE(RunUntilState(task, target, DorvaneTaskState::Failed, status));
    EXPECT_EQ(status.progress, 1.0f);
    EXPECT_EQ(Text(status.statusText), "Uninstall refused.");
    EXPECT_NE(Text(status.detailsText).find("Nothing was deleted."), std::string::npos);
    // The third line shows the target as the task saw it: normalised, then in Windows form.
    EXPECT_EQ(Text(status.thirdText),
              Text(CXFileSystem::ToWindowsPath(NormaliseTargetPath(CXString(target.c_str())))));
  }
  // Checked after both runs, so neither refusal touched the unrelated file.
  EXPECT_EQ(ReadFileBytes(unrelated + "/precious.txt"), "keep");
}

// The record lies in a folder the user can write to: of its paths only shortcut files go.
TEST(DorvaneTask_Uninstall, DeletesOnlyRecordedShortcutFiles) {
  TestFolder folder;
  const std::string outside = FrameworkPath(folder.Path()) + "/Outside";
  ::CreateDirectoryW(WidenAscii(outside).c_str(), nullptr);
  ::CreateDirectoryW(WidenAscii(outside + "/folder.lnk").c_str(), nullptr);
  std::ofstream(outside + "/Host.lnk", std::ios::binary) << "link";
  std::ofstream(outside + "/victim.txt", std::ios::binary) << "keep";
  // The record lists a non-shortcut file, a missing shortcut, a real shortcut, a folder named like
  // a shortcut, a plain folder and an empty path. Only Host.lnk may go, and none of the others may
  // make the run fail.
  const std::string target =
      MakeInstalledTarget(folder, {outside + "/victim.txt", outside + "/missing.lnk",
                                   outside + "/Host.lnk", outside + "/folder.lnk", outside, ""});

  DorvaneTask_Uninstall task("bin/Host.exe");
  DorvaneTaskStatus status;
  ASSERT_TRUE(RunUntilState(task, target, DorvaneTaskState::Succeeded, status));
  EXPECT_EQ(status.progress, 1.0f);
  EXPECT_EQ(Text(status.statusText), "Done.");
  // Empty details: the skipped and missing paths are not reported as failures.
  EXPECT_EQ(Text(status.detailsText), "");
  EXPECT_FALSE(Exists(target));
  EXPECT_FALSE(Exists(outside + "/Host.lnk"));
  EXPECT_EQ(ReadFileBytes(outside + "/victim.txt"), "keep");
  // A folder whose name ends in .lnk is kept, so a matching extension alone is not enough.
  EXPECT_TRUE(CXFileSystem::IsFolder(CXString((outside + "/folder.lnk").c_str())));
}

// A file held open without delete sharing keeps the folder: one silent retry, then the
// question, asked again after each yes; after a no the run still ends in state 4.
TEST(DorvaneTask_Uninstall, AsksWhenTheFolderWillNotGo) {
  TestFolder folder;
  const std::string target = MakeInstalledTarget(folder, {});
  const HANDLE held = HoldFile(target + "/game.dat");
  ASSERT_NE(held, INVALID_HANDLE_VALUE);

  // The log capture is set up before the task runs, so every deletion failure line it writes is
  // counted.
  TestLogCapture log;
  DorvaneTask_Uninstall task("bin/Host.exe");
  ASSERT_TRUE(task.Start(CXString(target.c_str())));
  // The clock starts before Proceed, so the elapsed time covers the silent retry that comes before
  // the question.
  const DWORD started = ::GetTickCount();
  task.Proceed();
  DorvaneTaskStatus status;
  ASSERT_TRUE(WaitForState(task, DorvaneTaskState::Question, status));
  // The question may only come after the retry delay; 100 ms are allowed as slack for the tick
  // counter.
  EXPECT_GE(::GetTickCount() - started, DorvaneTask_Uninstall::kRetryDelayMilliseconds - 100);
  EXPECT_EQ(Text(status.detailsText), "Failed to delete some files.");
  EXPECT_EQ(Text(status.thirdText).substr(0, 8), "Result -");
  // A second Start is refused while the task waits on the question.
  EXPECT_FALSE(task.Start("C:/elsewhere"));  // The body runs.
  // Only one DeleteTargetFolder failure line is logged by the time the first question is asked.
  EXPECT_EQ(FailedDeletions(log), 1);

  // Yes tries again at once; the failure is logged and asked about again.
  task.AnswerQuestion(true);
  // Waiting on the state alone would return at once, since it is already Question; the second
  // logged failure shows the yes really tried again.
  ASSERT_TRUE(WaitForStatus(task, status, [&log](const DorvaneTaskStatus& s) {
    return s.state == DorvaneTaskState::Question && FailedDeletions(log) == 2;
  }));
  // After a no the run ends as Succeeded, with the failure still named in the details.
  task.AnswerQuestion(false);
  ASSERT_TRUE(WaitForState(task, DorvaneTaskState::Succeeded, status));
  EXPECT_EQ(Text(status.statusText), "Done.");
  EXPECT_EQ(Text(status.detailsText), "Failed to delete some files.");
  ::CloseHandle(held);
  EXPECT_TRUE(Exists(target + "/game.dat"));
}

// The task object is destroyed while its question is pending; the test only completes if the
// destructor returns without an answer.
TEST(DorvaneTask_Uninstall, DeletionEndsAPendingQuestion) {
  TestFolder folder;
  const std::string target = MakeInstalledTarget(folder, {});
  const HANDLE held = HoldFile(target + "/game.dat");
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  {
    DorvaneTask_Uninstall task("bin/Host.exe");
    ASSERT_TRUE(task.Start(CXString(target.c_str())));
    task.Proceed();
    task.Proceed();  // Ignored while the body runs.
    DorvaneTaskStatus status;
    ASSERT_TRUE(WaitForState(task, DorvaneTaskState::Question, status));
  }  // The destructor's stop request ends the wait.
  ::CloseHandle(held);
  EXPECT_TRUE(Exists(target + "/game.dat"));
}

}  // namespace
