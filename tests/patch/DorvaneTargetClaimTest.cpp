// DorvaneTargetClaimTest.cpp - the exclusive claim on a target folder: every spelling of one
// folder meets the same claim, and a second task on a claimed folder (in this process or in
// another) ends before it changes anything.
#include "patch/DorvaneTargetClaim.h"

#include "patch/DorvaneTask_ApplyFilePatches.h"
#include "patch/DorvaneTask_Uninstall.h"
#include "patch/DorvaneUninstallRecord.h"
#include "net/CXURI.h"
#include "io/CXPath.h"

#include "PatchRunSupport.h"
#include "PatchTestSupport.h"
#include "foundation/support/TestFolder.h"
#include "foundation/support/TestText.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cctype>
#include <map>
#include <string>

namespace {

constexpr char kTexts[] =
    "\"$dorvane_task_target_in_use\" \"In use: $1\"\n"
    "\"$dorvane_task_patch_cancelled\" \"Cancelled\"\n";

std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

std::string FixtureUrl(const std::string& relative) {
  return Text(PathToFileURL(PatchFixturePath(relative)));
}

// The texts loaded, the folder made the temporary one (for the details log), and the full
// test patch's "before" tree copied into it as "target"; the framework path of the copy.
std::string PrepareFullTarget(const TestFolder& folder) {
  LoadTestTexts(kTexts);
  UseTemporaryFolder(folder.Path());
  CopyTree(PatchFixturePath("full/before"), folder.PathOf("target"));
  return FrameworkPath(folder.PathOf("target"));
}

void ConfigureFull(DorvaneTask_ApplyFilePatches& task) {
  task.Configure(CXURI(FixtureUrl("full/control.txt").c_str()),
                 CXURI(FixtureUrl("full/patch.bin").c_str()));
}

struct SpellingCase {
  const char* name;
  const char* held;     // Relative to the test folder, '\' or '/' as written.
  const char* claimed;  // The second claim's spelling.
  CXResult expected;
};

// A folder is one folder however it is written; a neighbour or a folder inside is another.
TEST(DorvaneTargetClaim, EverySpellingOfAFolderMeetsItsClaim) {
  const SpellingCase cases[] = {
      {"SameText", "Game", "Game", CXResult::Busy},
      {"OtherCase", "Game", "gAME", CXResult::Busy},
      {"ForwardSlashes", "Game\\Data", "Game/Data", CXResult::Busy},
      {"TrailingSeparator", "Game", "Game\\", CXResult::Busy},
      {"DotComponents", "Game", "Game\\Data\\..\\.\\", CXResult::Busy},
      {"NotMadeYetOtherCase", "Game\\New Folder", "GAME\\new folder", CXResult::Busy},
      {"Neighbour", "Game", "Game2", CXResult::OK},
      {"Inside", "Game", "Game\\Data", CXResult::OK},
      {"Outside", "Game\\Data", "Game", CXResult::OK},
  };
  for (const SpellingCase& row : cases) {
    SCOPED_TRACE(row.name);
    TestFolder folder;
    ASSERT_TRUE(::CreateDirectoryA(folder.PathOf("Game").c_str(), nullptr));
    ASSERT_TRUE(::CreateDirectoryA(folder.PathOf("Game\\Data").c_str(), nullptr));
    DorvaneTargetClaim first;
    ASSERT_EQ(first.Claim(CXString(folder.PathOf(row.held).c_str())), CXResult::OK);
    DorvaneTargetClaim second;
    EXPECT_EQ(second.Claim(CXString(folder.PathOf(row.claimed).c_str())), row.expected);
    EXPECT_EQ(second.IsHeld(), row.expected == CXResult::OK);
    EXPECT_TRUE(first.IsHeld());
  }
}

// The short (8.3) name of a folder is the folder too.
TEST(DorvaneTargetClaim, ShortNameMeetsTheLongNamesClaim) {
  TestFolder folder;
  const std::string longName = folder.PathOf("A Long Folder Name");
  ASSERT_TRUE(::CreateDirectoryA(longName.c_str(), nullptr));
  char shortName[MAX_PATH] = {};
  const DWORD length = ::GetShortPathNameA(longName.c_str(), shortName, MAX_PATH);
  if (length == 0 || length >= MAX_PATH || longName == shortName) {
    GTEST_SKIP() << "the volume gives no short names";
  }
  DorvaneTargetClaim first;
  ASSERT_EQ(first.Claim(CXString(longName.c_str())), CXResult::OK);
  DorvaneTargetClaim second;
  EXPECT_EQ(second.Claim(CXString(shortName)), CXResult::Busy);
}

// Giving the claim up, or its holder going, frees the folder; an empty path is no folder.
TEST(DorvaneTargetClaim, ReleasedClaimFreesTheFolder) {
  TestFolder folder;
  const CXString target(folder.PathOf("Game").c_str());
  DorvaneTargetClaim second;
  {
    DorvaneTargetClaim first;
    ASSERT_EQ(first.Claim(target), CXResult::OK);
    ASSERT_EQ(second.Claim(target), CXResult::Busy);
    first.Release();
    EXPECT_FALSE(first.IsHeld());
    EXPECT_EQ(second.Claim(target), CXResult::OK);
    second.Release();
    ASSERT_EQ(first.Claim(target), CXResult::OK);
  }
  EXPECT_EQ(second.Claim(target), CXResult::OK);
  DorvaneTargetClaim empty;
  EXPECT_EQ(empty.Claim(CXString()), CXResult::InvalidArgument);
  EXPECT_FALSE(empty.IsHeld());
}

// Two patch runs in two processes on one folder: while this process's run is in the middle
// of its operations, patchrun.exe on the same folder (spelt otherwise) ends at once with the
// failure and changes nothing; this run then ends exactly as it would have alone.
TEST(DorvaneTargetClaim, SecondProcessOnTheFolderEndsBeforeChangingIt) {
  TestFolder folder;
  const std::string target = PrepareFullTarget(folder);
  TestFolder otherTemporary;

  DorvaneTask_ApplyFilePatches task;
  ConfigureFull(task);
  PatchRunResult second;
  std::map<std::string, std::string> beforeSecond;
  std::map<std::string, std::string> afterSecond;
  task.SetOperationStartHook([&](int operation) {
    if (operation != 6) {
      return;
    }
    beforeSecond = TreeOf(folder.PathOf("target"));
    std::string upper = folder.PathOf("target");
    for (char& c : upper) {
      c = static_cast<char>(::toupper(static_cast<unsigned char>(c)));
    }
    second = RunPatchRunProcess(Quoted(FixtureUrl("full/control.txt")) + " " +
                                    Quoted(FixtureUrl("full/patch.bin")) + " " + Quoted(upper),
                                otherTemporary.Path());
    afterSecond = TreeOf(folder.PathOf("target"));
  });
  const TaskRun run = RunTaskToEnd(task, target, false);
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(run.status.state, DorvaneTaskState::Succeeded) << Text(run.status.detailsText);

  ASSERT_TRUE(second.finished) << second.output;
  EXPECT_EQ(second.exitCode, 1u) << second.output;
  EXPECT_EQ(second.values["state"], "5") << second.output;
  // patchrun.exe loads no texts: the key stands for the text.
  EXPECT_EQ(second.values["details"], "$dorvane_task_target_in_use") << second.output;
  EXPECT_FALSE(beforeSecond.empty());
  EXPECT_EQ(TreeDifferences(afterSecond, beforeSecond), "");
  EXPECT_EQ(
      TreeDifferences(TreeOf(folder.PathOf("target")), TreeOf(PatchFixturePath("full/after"))), "");
}

// In one process too: a second run, and an uninstall, of a folder whose run is under way end
// failed with the folder's text, and the first run goes on to its end.
TEST(DorvaneTargetClaim, SecondTaskInTheProcessIsRefused) {
  TestFolder folder;
  const std::string target = PrepareFullTarget(folder);
  DorvaneUninstallRecord record;
  ASSERT_EQ(record.Write(CXString(target.c_str())), CXResult::OK);
  const std::string inUse = "In use: " + folder.PathOf("target");

  DorvaneTask_ApplyFilePatches first;
  ConfigureFull(first);
  TaskRun secondRun;
  DorvaneTaskStatus uninstallStatus;
  bool uninstallEnded = false;
  first.SetOperationStartHook([&](int operation) {
    if (operation != 3) {
      return;
    }
    DorvaneTask_ApplyFilePatches second;
    ConfigureFull(second);
    secondRun = RunTaskToEnd(second, target + "/", false);
    DorvaneTask_Uninstall uninstall{CXString()};
    ASSERT_TRUE(uninstall.Start(CXString(target.c_str())));
    uninstall.Proceed();
    uninstallEnded = WaitForState(uninstall, DorvaneTaskState::Failed, uninstallStatus);
  });
  const TaskRun run = RunTaskToEnd(first, target, false);
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(run.status.state, DorvaneTaskState::Succeeded) << Text(run.status.detailsText);

  ASSERT_TRUE(secondRun.ended);
  EXPECT_EQ(secondRun.status.state, DorvaneTaskState::Failed);
  EXPECT_EQ(Text(secondRun.status.detailsText), inUse);
  ASSERT_TRUE(uninstallEnded);
  EXPECT_EQ(Text(uninstallStatus.detailsText), inUse);
  auto expected = TreeOf(PatchFixturePath("full/after"));
  auto actual = TreeOf(folder.PathOf("target"));
  actual.erase("uninstall.dat");
  EXPECT_EQ(TreeDifferences(actual, expected), "");
}

}  // namespace
