// DorvaneTargetClaimTest.cpp - the exclusive claim on a target folder: every spelling of one
// folder meets the same claim, and a second task on a claimed folder (in this process or in
// another) ends before it changes anything.
#include "patch/DorvaneTargetClaim.h"

#include "patch/DorvaneTask_ApplyFilePatches.h"
#include "patch/DorvaneTask_Uninstall.h"
#include "patch/DorvaneUninstallRecord.h"
#include "net/CXURI.h"
#include "io/CXPath.h"

#include "NetTestServer.h"
#include "PatchRunSupport.h"
#include "PatchTestSupport.h"
#include "foundation/support/TestFolder.h"
#include "foundation/support/TestText.h"
#include "io/FolderLink.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr char kTexts[] =
    "\"$dorvane_task_target_in_use\" \"In use: $1\"\n"
    "\"$dorvane_task_patch_cancelled\" \"Cancelled\"\n";

// One command-line argument: a '\\' before the closing quote is doubled, or it would escape it.
std::string Quoted(const std::string& text) {
  const bool endsInSeparator = !text.empty() && text.back() == '\\';
  return "\"" + text + (endsInSeparator ? "\\" : "") + "\"";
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

std::string UpperCase(std::string text) {
  for (char& c : text) {
    c = static_cast<char>(::toupper(static_cast<unsigned char>(c)));
  }
  return text;
}

// The path through Wine's drive Z:, which maps the whole Unix tree (so that every folder has a
// second name, as a subst drive or a mapped share gives one on Windows); empty elsewhere.
std::string ThroughTheUnixDrive(const std::string& path) {
  const std::string unixPath = UnixPathOf(path);
  if (unixPath.empty()) {
    return std::string();
  }
  std::string spelt = "Z:" + unixPath;
  std::replace(spelt.begin(), spelt.end(), '/', '\\');
  return spelt;
}

// Every other name of the folder at path (Windows form) that this machine gives, by row name;
// link is a link to that folder when one could be made, else empty.
std::vector<std::pair<std::string, std::string>> OtherNamesOf(const std::string& path,
                                                              const std::string& link) {
  std::vector<std::pair<std::string, std::string>> names = {
      {"SameText", path},
      {"OtherCase", UpperCase(path)},
      {"LongPathPrefix", "\\\\?\\" + path},
      {"TrailingSeparator", path + "\\"},
      {"DevicePath", "\\\\.\\" + path},
  };
  if (const std::string unixDrive = ThroughTheUnixDrive(path); !unixDrive.empty()) {
    names.emplace_back("UnixDrive", unixDrive);
  }
  if (!link.empty()) {
    names.emplace_back("ThroughALink", link);
  }
  return names;
}

std::vector<std::string> KeysOf(const std::string& path) {
  std::vector<CXString> keys;
  EXPECT_EQ(DorvaneTargetClaim::GetTargetKeys(CXString(path.c_str()), keys), CXResult::OK) << path;
  std::vector<std::string> texts;
  for (const CXString& key : keys) {
    texts.push_back(Text(key));
  }
  return texts;
}

std::string FirstKeyOf(const std::string& path) {
  const std::vector<std::string> keys = KeysOf(path);
  return keys.empty() ? std::string() : keys.front();
}

// A folder is keyed by what it is: every name of it gives its key, other folders other
// keys, and a folder not made yet the key that its keys hold once it is made, so that a
// claim taken before it was made meets one taken after.
TEST(DorvaneTargetClaim, KeysFollowTheFolderNotItsName) {
  TestFolder folder;
  const std::string game = folder.PathOf("Game");
  ASSERT_TRUE(::CreateDirectoryA(game.c_str(), nullptr));
  ASSERT_TRUE(::CreateDirectoryA(folder.PathOf("Game\\Data").c_str(), nullptr));
  ASSERT_TRUE(::CreateDirectoryA(folder.PathOf("Game2").c_str(), nullptr));
  FolderLink link(FrameworkPath(folder.PathOf("Link")), FrameworkPath(game));
  const std::string key = FirstKeyOf(game);
  ASSERT_FALSE(key.empty());
  for (const auto& [name, spelt] : OtherNamesOf(game, link.IsMade() ? folder.PathOf("Link") : "")) {
    SCOPED_TRACE(name);
    EXPECT_EQ(FirstKeyOf(spelt), key) << spelt;
  }
  EXPECT_NE(FirstKeyOf(folder.PathOf("Game2")), key);
  EXPECT_NE(FirstKeyOf(folder.PathOf("Game\\Data")), key);

  const std::string fresh = folder.PathOf("Game\\New\\Deeper");
  const std::string freshKey = FirstKeyOf(fresh);
  for (const auto& [name, spelt] : OtherNamesOf(fresh, "")) {
    SCOPED_TRACE(name);
    EXPECT_EQ(FirstKeyOf(spelt), freshKey) << spelt;
  }
  ASSERT_TRUE(::CreateDirectoryA(folder.PathOf("Game\\New").c_str(), nullptr));
  ASSERT_TRUE(::CreateDirectoryA(fresh.c_str(), nullptr));
  const std::vector<std::string> madeKeys = KeysOf(UpperCase(fresh));
  EXPECT_NE(std::find(madeKeys.begin(), madeKeys.end(), freshKey), madeKeys.end()) << freshKey;
}

// So a claim on a folder meets every later claim on it, whatever its name, also when the
// folder was made in between (a first installation).
TEST(DorvaneTargetClaim, EveryNameOfTheFolderMeetsItsClaim) {
  TestFolder folder;
  const std::string game = folder.PathOf("Game");
  DorvaneTargetClaim beforeMade;
  ASSERT_EQ(beforeMade.Claim(CXString(game.c_str())), CXResult::OK);
  ASSERT_TRUE(::CreateDirectoryA(game.c_str(), nullptr));
  FolderLink link(FrameworkPath(folder.PathOf("Link")), FrameworkPath(game));
  for (const auto& [name, spelt] : OtherNamesOf(game, link.IsMade() ? folder.PathOf("Link") : "")) {
    SCOPED_TRACE(name);
    DorvaneTargetClaim second;
    EXPECT_EQ(second.Claim(CXString(spelt.c_str())), CXResult::Busy) << spelt;
    EXPECT_FALSE(second.IsHeld());
  }
  beforeMade.Release();
  DorvaneTargetClaim afterMade;
  ASSERT_EQ(afterMade.Claim(CXString(game.c_str())), CXResult::OK);
  DorvaneTargetClaim neighbour;
  EXPECT_EQ(neighbour.Claim(CXString(folder.PathOf("Game2").c_str())), CXResult::OK);
}

// A folder on no volume there is cannot be told apart from another: the claim is refused.
TEST(DorvaneTargetClaim, FolderThatCannotBeToldApartIsRefused) {
  DorvaneTargetClaim claim;
  EXPECT_NE(claim.Claim(CXString("\\\\?\\Volume{00000000-0000-0000-0000-000000000000}\\Game")),
            CXResult::OK);
  EXPECT_FALSE(claim.IsHeld());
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
// of its operations, patchrun.exe on the same folder, under any of its names, ends at once
// with the failure and changes nothing; this run then ends exactly as it would have alone.
TEST(DorvaneTargetClaim, SecondProcessOnTheFolderEndsBeforeChangingIt) {
  TestFolder logs;  // Every row's log file goes here; the rows' folders come and go.
  const size_t rows = OtherNamesOf(logs.Path(), "link").size();
  for (size_t row = 0; row < rows; ++row) {
    TestFolder folder;
    const std::string target = PrepareFullTarget(folder);
    UseTemporaryFolder(logs.Path());
    FolderLink link(FrameworkPath(folder.PathOf("link")), target);
    const auto spelling = OtherNamesOf(folder.PathOf("target"), folder.PathOf("link"))[row];
    SCOPED_TRACE(spelling.first);
    if (spelling.first == "ThroughALink" && !link.IsMade()) {
      continue;
    }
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
      second = RunPatchRunProcess(Quoted(FixtureUrl("full/control.txt")) + " " +
                                      Quoted(FixtureUrl("full/patch.bin")) + " " +
                                      Quoted(spelling.second),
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
        TreeDifferences(TreeOf(folder.PathOf("target")), TreeOf(PatchFixturePath("full/after"))),
        "");
  }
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
