// Cancelling a patch run while it waits for the sources it compares on the side (the
// installation data is one local file): in this process as the patch page does, and through
// patchrun.exe. The hashing of the source is held, so the run is surely waiting for it.
#include "patch/DorvaneTask_ApplyFilePatches.h"

#include "io/CXPath.h"
#include "foundation/CXString.h"

#include "HeldHashing.h"
#include "PatchRunSupport.h"
#include "PatchTestSupport.h"
#include "PermissionTestSupport.h"
#include "foundation/support/TestFolder.h"
#include "foundation/support/TestText.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr char kTexts[] =
    "\"$dorvane_task_patch_not_viable\" \"Not viable\"\n"
    "\"$dorvane_task_patch_cancelled\" \"Cancelled\"\n"
    "\"$dorvane_task_checksum_mismatch\" \"Mismatch $1 $2 $3\"\n";

// A bound on a hold that only a stop should end: a run that does not stop the hashing on a
// cancel waits this long and then goes on, which the checks then see.
constexpr DWORD kHoldMilliseconds = 20000;

// The content of the source the patches expect ("abc", as in their source-checksum).
constexpr char kExpectedSource[] = "abc";

// A target with the held source and the folder "kept" (with a file in it), which the
// "cancel-permissions" patch gives other permissions.
std::string MakeTarget(const TestFolder& folder, const std::string& source) {
  const std::string target = folder.PathOf("target");
  fs::create_directories(target + "\\kept");
  std::ofstream(target + "\\held.bin", std::ios::binary) << source;
  std::ofstream(target + "\\kept\\inside.txt", std::ios::binary) << "inside";
  return target;
}

struct CancelCase {
  const char* name;
  const char* patch;
  const char* source;  // held.bin's content.
  // When the test cancels; null: it does not.
  std::function<bool(DorvaneTask_ApplyFilePatches&, const DorvaneTaskStatus&)> cancelWhen;
  int cancelAtOperation;  // The operation at whose start the test cancels; -1: none.
};

// Every operation has ended: only the wait before finalising is left.
bool OperationsEnded(DorvaneTask_ApplyFilePatches&, const DorvaneTaskStatus& status) {
  return status.state == DorvaneTaskState::Transferring && status.progress == 1.0f;
}

// The create-folder operation waits before changing the permissions of "kept".
bool PermissionChangeWaits(DorvaneTask_ApplyFilePatches& task, const DorvaneTaskStatus&) {
  return Text(task.GetDetailsLog()).find("SetFilePermissions (folder)") != std::string::npos;
}

// A cancel while the run waits for a source's hash ends the run cancelled, whether the
// source turns out to match or not: state 5 with the cancelled texts, no question, the
// target as before (no new file, no "patcher-temp"), the permissions of an existing folder
// untouched, and the held hashing stopped.
TEST(DorvaneTaskApplyFilePatches, CancelWhileTheSourcesAreComparedEndsTheRunCancelled) {
  const CancelCase cases[] = {
      {"AfterTheOperations", "cancel-create-file", kExpectedSource, OperationsEnded, -1},
      {"AfterTheOperationsSourceOfAnotherVersion", "cancel-create-file", "another version",
       OperationsEnded, -1},
      {"BeforeAPermissionChange", "cancel-permissions", kExpectedSource, PermissionChangeWaits, -1},
      {"BeforeAPermissionChangeSourceOfAnotherVersion", "cancel-permissions", "another version",
       PermissionChangeWaits, -1},
      {"AtThePermissionOperation", "cancel-permissions", kExpectedSource, nullptr, 1},
  };
  LoadTestTexts(kTexts);
  TestFolder logs;
  UseTemporaryFolder(logs.Path());
  for (const CancelCase& row : cases) {
    SCOPED_TRACE(row.name);
    TestFolder folder;
    const std::string target = MakeTarget(folder, row.source);
    const auto before = TreeOf(target);
    const std::string permissions = PermissionsOf(target + "\\kept");
    TaskRun run;
    {
      const HeldHashing hold("held.bin", kHoldMilliseconds);
      DorvaneTask_ApplyFilePatches task;
      task.Configure(
          CXURI(PathToFileURL(PatchFixturePath(std::string(row.patch) + "/control.txt"))),
          CXURI(PathToFileURL(PatchFixturePath(std::string(row.patch) + "/patch.bin"))));
      if (row.cancelAtOperation >= 0) {
        task.SetOperationStartHook([&task, &row](int operation) {
          if (operation == row.cancelAtOperation) {
            task.Cancel();
          }
        });
      }
      const auto cancelWhen = [&](const DorvaneTaskStatus& status) {
        return row.cancelWhen && row.cancelWhen(task, status);
      };
      run = RunTaskToEnd(task, FrameworkPath(target), /*answer=*/true, cancelWhen);
      const std::string log = Text(task.GetDetailsLog());
      EXPECT_NE(log.find("STATE_FAILED - "), std::string::npos) << log;
      // A hold ends by its hashing being stopped, not by its bound (the thread may not have
      // reached the file before the run stopped it).
      EXPECT_EQ(hold.Stopped(), hold.Held());
    }
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.status.state, DorvaneTaskState::Failed);
    EXPECT_EQ(run.status.progress, 1.0f);
    EXPECT_EQ(Text(run.status.statusText), "");
    EXPECT_EQ(Text(run.status.detailsText), "Cancelled");
    EXPECT_EQ(Text(run.status.thirdText), "");
    EXPECT_TRUE(run.questions.empty()) << run.questions.front();
    EXPECT_EQ(TreeDifferences(TreeOf(target), before), "");
    EXPECT_EQ(PermissionsOf(target + "\\kept"), permissions);
  }
}

// Without a cancel the same patch changes the permissions of "kept", and a successful run
// keeps them: what the cancelled runs leave alone, and what a rollback puts back, is a
// change that shows, in the text and in the Unix mode under Wine (everyone may do
// everything: 777).
TEST(DorvaneTaskApplyFilePatches, UncancelledRunChangesThePermissionsItWaitedFor) {
  LoadTestTexts(kTexts);
  TestFolder logs;
  UseTemporaryFolder(logs.Path());
  TestFolder folder;
  const std::string target = MakeTarget(folder, kExpectedSource);
  const std::string permissions = PermissionsOf(target + "\\kept");
  if (permissions.empty()) {
    GTEST_SKIP() << "the permissions cannot be read here";
  }
  const std::string mode = UnixModeOf(target + "\\kept");
  ASSERT_NE(mode, "") << "no Unix file behind the folder";
  DorvaneTask_ApplyFilePatches task;
  task.Configure(CXURI(PathToFileURL(PatchFixturePath("cancel-permissions/control.txt"))),
                 CXURI(PathToFileURL(PatchFixturePath("cancel-permissions/patch.bin"))));
  const TaskRun run = RunTaskToEnd(task, FrameworkPath(target), /*answer=*/false);
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(run.status.state, DorvaneTaskState::Succeeded) << Text(run.status.detailsText);
  EXPECT_EQ(ReadFileBytes(target + "\\new.txt"), "A new file.\n");
  EXPECT_NE(PermissionsOf(target + "\\kept"), permissions);
  EXPECT_NE(mode, "777");
  EXPECT_EQ(UnixModeOf(target + "\\kept"), "777");
}

std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

// The same cancels through patchrun.exe, from its polling thread a while after the start,
// as the patch page would; the source's hashing is held far longer than that, so the
// cancel comes before the run could go on. The while is long enough for a loaded machine
// to bring the run to its wait: a cancel during the target check is told otherwise.
TEST(PatchRun, CancelWhileTheSourcesAreComparedTakesEverythingBack) {
  const struct {
    const char* name;
    const char* patch;
    const char* source;
  } cases[] = {
      {"AfterTheOperations", "cancel-create-file", kExpectedSource},
      {"AfterTheOperationsSourceOfAnotherVersion", "cancel-create-file", "another version"},
      {"BeforeAPermissionChange", "cancel-permissions", kExpectedSource},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    TestFolder folder;
    const std::string target = MakeTarget(folder, row.source);
    const auto before = TreeOf(target);
    const std::string permissions = PermissionsOf(target + "\\kept");
    const std::string patch = row.patch;
    const PatchRunResult run = RunPatchRunProcess(
        Quoted(Text(PathToFileURL(PatchFixturePath(patch + "/control.txt")))) + " " +
            Quoted(Text(PathToFileURL(PatchFixturePath(patch + "/patch.bin")))) + " " +
            Quoted(FrameworkPath(target)) + " --answer yes --cancel-after-ms 3000" +
            " --hold-hashing-ms " + std::to_string(kHoldMilliseconds),
        folder.Path());
    const std::string output = "exit " + std::to_string(run.exitCode) + ":\n" + run.output;
    ASSERT_TRUE(run.finished) << output;
    EXPECT_EQ(run.exitCode, 1u) << output;
    EXPECT_EQ(run.values.count("state") ? run.values.at("state") : "", "5") << output;
    EXPECT_EQ(run.values.count("details") ? run.values.at("details") : "",
              "$dorvane_task_patch_cancelled")
        << output;
    EXPECT_EQ(TreeDifferences(TreeOf(target), before), "");
    EXPECT_EQ(PermissionsOf(target + "\\kept"), permissions);
    const std::string log = ReadFileBytes(folder.PathOf("dorvane-log.txt"));
    EXPECT_NE(log.find("patch cancelled by user"), std::string::npos) << log;
  }
}

}  // namespace
