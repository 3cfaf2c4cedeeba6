// Permission changes that a patch run makes to what was there before it are taken back by a
// rollback, after a cancel or a later failure alike: in this process as the patch page runs
// the task, and through patchrun.exe. Under Wine a change shows in the mode of the Unix file.
//
// Wine derives the permissions it reports from the Unix mode, and the mode from the
// permissions it is given, and the two mappings are not each other's inverse: what it
// reports for a folder of mode 755 or a file of mode 644 gives 775 when it is set again. A
// rollback puts back what was reported, so the mode it can give back is the one Wine gives
// those permissions, which the tests find by setting them on a path of their own.
#include "patch/DorvaneTask_ApplyFilePatches.h"

#include "io/CXFileSystem.h"
#include "io/CXPath.h"
#include "foundation/CXScopedHandle.h"
#include "foundation/CXString.h"

#include "PatchRunSupport.h"
#include "PatchTestSupport.h"
#include "PermissionTestSupport.h"
#include "foundation/support/TestFolder.h"
#include "foundation/support/TestText.h"
#include "foundation/support/TestWide.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr char kTexts[] =
    "\"$dorvane_task_patch_cancelled\" \"Cancelled\"\n"
    "\"$dorvane_task_failed_unable_write_new_file\" \"Cannot write $1\"\n"
    "\"$dorvane_task_failed_unable_perm_folder\" \"Permissions of folder $1\"\n";

// The paths whose permissions the "rollback-permissions" patch changes, each there before
// the run: a folder (create-folder), and files that already hold what a create-file, an
// edit and a move would write, so that only their permissions change.
const char* const kChangedPaths[] = {"kept", "same.txt", "e2.txt", "m2.txt"};
constexpr char kChangedFolder[] = "kept";

// The operation that starts once every permission change is made (a new file in "kept"
// came between); its data does not match its checksum, so it fails unless the run is
// cancelled as it starts.
constexpr int kFailingOperation = 5;

// The target the patch expects.
std::string MakeTarget(const TestFolder& folder) {
  const std::string target = folder.PathOf("target");
  fs::create_directories(target + "\\kept");
  const std::map<std::string, std::string> files = {
      {"kept\\inside.txt", "inside"},
      {"same.txt", "same content\n"},
      {"e.txt", "one two three four five six seven"},
      {"e2.txt", "one two 3 four five six seven eight"},
      {"m.txt", "moved content\n"},
      {"m2.txt", "moved content\n"},
  };
  for (const auto& [path, bytes] : files) {
    std::ofstream(target + "\\" + path, std::ios::binary) << bytes;
  }
  return target;
}

struct PathPermissions {
  std::string mode;  // Of the Unix file.
  std::string text;  // As the system reports it.
};

std::map<std::string, PathPermissions> PermissionsIn(const std::string& target) {
  std::map<std::string, PathPermissions> permissions;
  for (const char* path : kChangedPaths) {
    const std::string full = target + "\\" + path;
    permissions[path] = {UnixModeOf(full), PermissionsOf(full)};
  }
  return permissions;
}

// The mode Wine gives a new folder or file of the test's own whose permissions are set to
// text; empty when they cannot be set.
std::string ModeGivenBy(const TestFolder& folder, bool isFolder, const std::string& text) {
  const std::string path = folder.PathOf(isFolder ? "mode-of-folder" : "mode-of-file");
  if (isFolder) {
    fs::create_directories(path);
  } else {
    std::ofstream(path, std::ios::binary) << "x";
  }
  const CXString framework(CXStringArgument(FrameworkPath(path)));
  return CXFileSystem::SetFilePermissions(framework, CXString(CXStringArgument(text))) ==
                 CXResult::OK
             ? UnixModeOf(path)
             : std::string();
}

// The target the patch expects, in a test folder of its own, and what it held before the
// run: its files and the permissions of the paths the patch changes.
struct PermissionTarget {
  TestFolder folder;
  std::string path = MakeTarget(folder);
  std::map<std::string, std::string> tree = TreeOf(path);
  std::map<std::string, PathPermissions> before = PermissionsIn(path);
};

// The target holds its files as before the run, and each changed path the permissions it
// had then, with the mode that Wine gives them.
void ExpectRolledBack(const PermissionTarget& target) {
  EXPECT_EQ(TreeDifferences(TreeOf(target.path), target.tree), "");
  const auto after = PermissionsIn(target.path);
  for (const char* path : kChangedPaths) {
    SCOPED_TRACE(path);
    const PathPermissions& was = target.before.at(path);
    ASSERT_NE(was.mode, "") << "no Unix file behind the path";
    ASSERT_NE(was.text, "") << "the permissions cannot be read";
    EXPECT_EQ(after.at(path).text, was.text);
    EXPECT_EQ(after.at(path).mode,
              ModeGivenBy(target.folder, std::string(path) == kChangedFolder, was.text));
  }
}

std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

std::string FixtureUrl(const std::string& relative) {
  return Text(PathToFileURL(PatchFixturePath(relative)));
}

// Every path had its permissions changed while the run went on (seen as the failing
// operation started), and after the rollback has the text it had before the run, with the
// mode Wine gives that text.
TEST(DorvaneTaskApplyFilePatches, RollbackPutsBackThePermissionsOfWhatWasThere) {
  const struct {
    const char* name;
    bool cancel;  // Cancelled as the failing operation starts.
  } cases[] = {
      {"Cancelled", true},
      {"LaterOperationFails", false},
  };
  LoadTestTexts(kTexts);
  TestFolder logs;
  UseTemporaryFolder(logs.Path());
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const PermissionTarget target;
    std::map<std::string, PathPermissions> during;  // Written on the body's thread.
    TaskRun run;
    {
      DorvaneTask_ApplyFilePatches task;
      task.Configure(CXURI(PathToFileURL(PatchFixturePath("rollback-permissions/control.txt"))),
                     CXURI(PathToFileURL(PatchFixturePath("rollback-permissions/patch.bin"))));
      task.SetOperationStartHook([&](int operation) {
        if (operation == kFailingOperation) {
          during = PermissionsIn(target.path);
          if (row.cancel) {
            task.Cancel();
          }
        }
      });
      run = RunTaskToEnd(task, FrameworkPath(target.path), /*answer=*/false);
    }  // Joined: the body's writes are seen from here on.
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.status.state, DorvaneTaskState::Failed);
    EXPECT_EQ(Text(run.status.detailsText),
              row.cancel ? "Cancelled" : "Cannot write " + target.path + "\\bad.txt");
    EXPECT_TRUE(run.questions.empty());
    for (const char* path : kChangedPaths) {
      SCOPED_TRACE(path);
      // Everyone may do everything.
      EXPECT_EQ(during[path].mode, "777");
      EXPECT_NE(during[path].text, target.before.at(path).text);
    }
    ExpectRolledBack(target);
  }
}

// A path whose present permissions cannot be read is not changed, since they could not be
// put back: here another program holds the folder open for reading and shares it for
// writing only, so reading its permissions fails while a change would go through. The run
// asks as for a failed change, and a "no" ends it with every path as it was.
TEST(DorvaneTaskApplyFilePatches, PermissionsThatCannotBeReadAreNotChanged) {
  LoadTestTexts(kTexts);
  TestFolder logs;
  UseTemporaryFolder(logs.Path());
  const PermissionTarget target;
  const std::string kept = target.path + "\\" + kChangedFolder;
  CXScopedHandle holder(::CreateFileW(Widen(kept).c_str(), GENERIC_READ, FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  ASSERT_TRUE(holder.IsValid());
  TaskRun run;
  std::string log;
  {
    DorvaneTask_ApplyFilePatches task;
    task.Configure(CXURI(PathToFileURL(PatchFixturePath("rollback-permissions/control.txt"))),
                   CXURI(PathToFileURL(PatchFixturePath("rollback-permissions/patch.bin"))));
    run = RunTaskToEnd(task, FrameworkPath(target.path), /*answer=*/false);
    log = Text(task.GetDetailsLog());
  }
  holder.Reset(nullptr);  // The permissions can be read again.
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(run.status.state, DorvaneTaskState::Failed);
  const std::string question = "Permissions of folder " + kept;
  EXPECT_EQ(run.questions, std::vector<std::string>{question});
  EXPECT_EQ(Text(run.status.detailsText), question);
  EXPECT_NE(log.find("ApplyPermissions> cannot read the present permissions"), std::string::npos)
      << log;
  EXPECT_EQ(TreeDifferences(TreeOf(target.path), target.tree), "");
  const auto after = PermissionsIn(target.path);
  for (const char* path : kChangedPaths) {
    SCOPED_TRACE(path);
    EXPECT_EQ(after.at(path).mode, target.before.at(path).mode);
    EXPECT_EQ(after.at(path).text, target.before.at(path).text);
  }
}

// The same through patchrun.exe: a cancel at the failing operation, or its failure, leaves
// every path with its own permissions, each put back by the rollback.
TEST(PatchRunRollback, PermissionChangesAreTakenBack) {
  const struct {
    const char* name;
    const char* options;  // More patchrun options.
    const char* details;  // The details text (no texts are loaded: the key itself).
  } cases[] = {
      {"Cancelled", "--cancel-at 5", "$dorvane_task_patch_cancelled"},
      {"LaterOperationFails", "", "$dorvane_task_failed_unable_write_new_file"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const PermissionTarget target;
    const PatchRunResult run =
        RunPatchRunProcess(Quoted(FixtureUrl("rollback-permissions/control.txt")) + " " +
                               Quoted(FixtureUrl("rollback-permissions/patch.bin")) + " " +
                               Quoted(FrameworkPath(target.path)) + " " + row.options,
                           target.folder.Path());
    const std::string output = "exit " + std::to_string(run.exitCode) + ":\n" + run.output;
    ASSERT_TRUE(run.finished) << output;
    EXPECT_EQ(run.exitCode, 1u) << output;
    EXPECT_EQ(run.values.count("state") ? run.values.at("state") : "", "5") << output;
    const std::string details = run.values.count("details") ? run.values.at("details") : "";
    EXPECT_EQ(details.rfind(row.details, 0), 0u) << output;
    ExpectRolledBack(target);
    // Changed, or there would be nothing to put back.
    const std::string log = ReadFileBytes(target.folder.PathOf("dorvane-log.txt"));
    for (const char* path : kChangedPaths) {
      EXPECT_NE(log.find("RestoreReplacedPermissions> " + FrameworkPath(target.path) + "/" + path),
                std::string::npos)
          << path << "\n"
          << log;
    }
  }
}

}  // namespace
