// End to end: patchrun.exe applies a patch with every command, or fails at a chosen stage,
// and the target ends exactly "after" or exactly "before".
#include "io/CXPath.h"

#include "NetTestServer.h"
#include "PatchRunSupport.h"
#include "PatchTestSupport.h"
#include "foundation/support/TestFolder.h"
#include "foundation/support/TestText.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

std::string FixtureUrl(const std::string& relative) {
  return Text(PathToFileURL(PatchFixturePath(relative)));
}

std::string Describe(const PatchRunResult& run) {
  return "exit " + std::to_string(run.exitCode) + ", output:\n" + run.output;
}

// The files of a folder whose names start with "patch": installation data left behind.
int DataFilesIn(const std::string& folder) {
  int count = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    count += entry.path().filename().string().rfind("patch", 0) == 0 ? 1 : 0;
  }
  return count;
}

// The data is downloaded beside the target; afterwards the target is "after", and neither
// the temporary folder nor the downloaded file is left.
TEST(PatchRunRollback, EveryCommandAppliesWithDownloadedData) {
  TestFolder folder;
  const std::string data = PatchFixturePath("full/patch.bin");
  NetTestServer server({"{\"file\": " + JsonString(UnixPathOf(data)) + "}"});
  ASSERT_TRUE(server.IsReady());
  const std::string target = folder.PathOf("target");
  CopyTree(PatchFixturePath("full/before"), target);
  PatchRunResult run =
      RunPatchRunProcess(Quoted(FixtureUrl("full/control.txt")) + " " +
                             Quoted(server.Url("http", "127.0.0.1", "/patch.bin")) + " " +
                             Quoted(FrameworkPath(target)),
                         folder.Path());
  ASSERT_TRUE(run.finished) << Describe(run);
  EXPECT_EQ(run.exitCode, 0u) << Describe(run);
  EXPECT_EQ(run.values["state"], "4") << Describe(run);
  EXPECT_EQ(run.values["progress"], "1");
  EXPECT_EQ(run.values["status"], "");
  EXPECT_EQ(TreeDifferences(TreeOf(target), TreeOf(PatchFixturePath("full/after"))), "");
  EXPECT_EQ(DataFilesIn(folder.Path()), 0);
}

struct InjectedFailureCase {
  const char* name;
  const char* patch;
  const char* options;  // More patchrun options.
  const char* locked;   // A target file another program holds open; null for none.
  const char* details;  // The details text (no texts are loaded: the key itself).
};

// A failure at each stage, a "no" to a finalisation move and cancels at operation
// boundaries each leave the target byte for byte as before, with state 5 and the step's
// texts, and the failure recorded in the log.
TEST(PatchRunRollback, InjectedFailuresLeaveTheTargetAsBefore) {
  const InjectedFailureCase cases[] = {
      {"CreateFile", "full-payload-checksum", "", nullptr,
       "$dorvane_task_failed_unable_write_new_file"},
      {"EditFile", "full-diff-command", "", nullptr, "$dorvane_task_failed_apply_patches_file"},
      {"MoveFile", "full-perm-move-file", "--answer no", nullptr,
       "$dorvane_task_failed_unable_perm_file"},
      {"CreateFolder", "full-perm-create-folder", "--answer no", nullptr,
       "$dorvane_task_failed_unable_perm_folder"},
      {"FinalisationMove", "full", "--answer no", "oldfolder\\a.txt",
       "$dorvane_task_failed_unable_move_final"},
      {"CancelAtFirst", "full", "--cancel-at 0", nullptr, "$dorvane_task_patch_cancelled"},
      {"CancelAtMiddle", "full", "--cancel-at 9", nullptr, "$dorvane_task_patch_cancelled"},
      {"CancelAtLast", "full", "--cancel-at 15", nullptr, "$dorvane_task_patch_cancelled"},
  };
  for (const InjectedFailureCase& row : cases) {
    SCOPED_TRACE(row.name);
    TestFolder folder;
    const std::string target = folder.PathOf("target");
    CopyTree(PatchFixturePath(std::string(row.patch) + "/before"), target);
    const auto before = TreeOf(target);
    HANDLE lock = INVALID_HANDLE_VALUE;
    if (row.locked != nullptr) {
      const std::string path = target + "\\" + row.locked;
      lock = ::CreateFileW(std::wstring(path.begin(), path.end()).c_str(), GENERIC_READ,
                           FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    }
    PatchRunResult run =
        RunPatchRunProcess(Quoted(FixtureUrl(std::string(row.patch) + "/control.txt")) + " " +
                               Quoted(FixtureUrl(std::string(row.patch) + "/patch.bin")) + " " +
                               Quoted(FrameworkPath(target)) + " " + row.options,
                           folder.Path());
    if (lock != INVALID_HANDLE_VALUE) {
      ::CloseHandle(lock);
    }
    ASSERT_TRUE(run.finished) << Describe(run);
    EXPECT_EQ(run.exitCode, 1u) << Describe(run);
    EXPECT_EQ(run.values["state"], "5") << Describe(run);
    EXPECT_EQ(run.values["progress"], "1");
    EXPECT_EQ(run.values["status"], "");
    EXPECT_EQ(run.values["details"].rfind(row.details, 0), 0u) << Describe(run);
    EXPECT_EQ(TreeDifferences(TreeOf(target), before), "");
    const std::string log = ReadFileBytes(folder.PathOf("dorvane-log.txt"));
    EXPECT_NE(log.find("STATE_FAILED - "), std::string::npos) << log;
  }
}

// Control files whose paths climb out of the target change nothing, outside or inside.
TEST(PatchRunRollback, TraversalPathsChangeNothing) {
  const char* const operations[] = {
      "  op\r\n  {\r\n    command \"create-file\"\r\n"
      "    destination-filepath \"../outside.txt\"\r\n  }\r\n",
      "  op\r\n  {\r\n    command \"move-file\"\r\n    source-filepath \"../secret.txt\"\r\n"
      "    destination-filepath \"stolen.txt\"\r\n  }\r\n",
      "  op\r\n  {\r\n    command \"delete-file\"\r\n"
      "    destination-filepath \"sub/../../secret.txt\"\r\n  }\r\n",
  };
  for (const char* operation : operations) {
    SCOPED_TRACE(operation);
    TestFolder folder;
    const std::string target = folder.PathOf("target");
    fs::create_directories(target);
    std::ofstream(target + "\\inside.txt", std::ios::binary) << "inside";
    std::ofstream(folder.PathOf("secret.txt"), std::ios::binary) << "next to the target";
    std::ofstream(folder.PathOf("control.txt"), std::ios::binary)
        << "dorvane-version 1\r\npatch-operations\r\n{\r\n"
        << operation << "}\r\n";
    const auto before = TreeOf(folder.Path());
    PatchRunResult run = RunPatchRunProcess(
        Quoted(Text(PathToFileURL(FrameworkPath(folder.PathOf("control.txt"))))) + " " +
            Quoted(FixtureUrl("basic/patch.bin")) + " " + Quoted(FrameworkPath(target)) +
            " --answer yes",
        folder.Path());
    ASSERT_TRUE(run.finished) << Describe(run);
    EXPECT_EQ(run.exitCode, 1u) << Describe(run);
    EXPECT_EQ(run.values["state"], "5");
    EXPECT_EQ(run.values["details"], "$dorvane_task_patch_not_viable");
    auto after = TreeOf(folder.Path());
    after.erase("dorvane-log.txt");  // The run's own log.
    EXPECT_EQ(TreeDifferences(after, before), "");
  }
}

}  // namespace
