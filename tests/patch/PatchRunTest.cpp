// End to end: patchrun.exe runs one whole patch task as a process of its own.
#include "io/CXPath.h"

#include "NetTestServer.h"
#include "PatchRunSupport.h"
#include "PatchTestSupport.h"
#include "foundation/support/TestFolder.h"
#include "foundation/support/TestText.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

// A target holding the "before" tree of the basic test patch, inside the test's folder.
std::string MakeTarget(const TestFolder& folder) {
  const std::string target = FrameworkPath(folder.PathOf("target"));
  CopyTree(PatchFixturePath("basic/before"), target);
  return target;
}

std::string FileUrl(const std::string& path) {
  return Text(PathToFileURL(path));
}

// The files whose names start with "patch" in a folder: the run's installation data.
std::vector<std::string> DataFilesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("patch", 0) == 0) {
      names.push_back(name);
    }
  }
  return names;
}

std::string FileEntry(const std::string& path, const std::string& moreKeys = "") {
  return "{\"file\": " + JsonString(UnixPathOf(path)) + (moreKeys.empty() ? "" : ", " + moreKeys) +
         "}";
}

// patchrun.exe's three positional arguments, each quoted.
std::string RunArguments(const std::string& controlUrl,
                         const std::string& dataUrl,
                         const std::string& target) {
  return Quoted(controlUrl) + " " + Quoted(dataUrl) + " " + Quoted(target);
}

// The arguments for a test patch's own control file and local data.
std::string FixtureRunArguments(const std::string& patch, const std::string& target) {
  return RunArguments(FileUrl(PatchFixturePath(patch + "/control.txt")),
                      FileUrl(PatchFixturePath(patch + "/patch.bin")), target);
}

std::string Describe(const PatchRunResult& run) {
  return "exit " + std::to_string(run.exitCode) + ", output:\n" + run.output;
}

// The download drops twice and resumes with ranges inside one call; the patch then applies,
// and the downloaded file is gone afterwards.
TEST(PatchRun, DownloadDroppedTwiceResumesAndThePatchApplies) {
  TestFolder folder;
  const std::string data = PatchFixturePath("basic/patch.bin");
  NetTestServer server({FileEntry(data, "\"drop_after\": 60"),
                        FileEntry(data, "\"drop_after\": 80"), FileEntry(data)});
  ASSERT_TRUE(server.IsReady());
  const std::string target = MakeTarget(folder);
  const PatchRunResult run = RunPatchRunProcess(
      Quoted(FileUrl(PatchFixturePath("basic/control.txt"))) + " " +
          Quoted(server.Url("http", "127.0.0.1", "/patch.bin")) + " " + Quoted(target),
      folder.Path());
  ASSERT_TRUE(run.finished) << Describe(run);
  EXPECT_EQ(run.exitCode, 0u) << Describe(run);
  EXPECT_EQ(run.values.at("state"), "4") << Describe(run);
  EXPECT_EQ(run.values.at("progress"), "1");
  EXPECT_EQ(TreeDifferences(TreeOf(target), TreeOf(PatchFixturePath("basic/after"))), "");
  EXPECT_EQ(server.RequestCount(), 3);
  EXPECT_NE(server.Request(1).find("\r\nRange: bytes=60-\r\n"), std::string::npos);
  EXPECT_NE(server.Request(2).find("\r\nRange: bytes=140-\r\n"), std::string::npos);
  EXPECT_TRUE(DataFilesIn(FrameworkPath(folder.Path())).empty());
}

// Three drops fail the download: the run asks whether to retry, and "no" ends it failed,
// with the partial file deleted and the target untouched.
TEST(PatchRun, ThreeDropsAskToRetryAndNoFails) {
  TestFolder folder;
  const std::string data = PatchFixturePath("basic/patch.bin");
  NetTestServer server({FileEntry(data, "\"drop_after\": 50")});
  ASSERT_TRUE(server.IsReady());
  const std::string target = MakeTarget(folder);
  const std::string url = server.Url("http", "127.0.0.1", "/patch.bin");
  const PatchRunResult run =
      RunPatchRunProcess(Quoted(FileUrl(PatchFixturePath("basic/control.txt"))) + " " +
                             Quoted(url) + " " + Quoted(target) + " --answer no",
                         folder.Path());
  ASSERT_TRUE(run.finished) << Describe(run);
  EXPECT_EQ(run.exitCode, 1u) << Describe(run);
  EXPECT_EQ(run.values.at("state"), "5") << Describe(run);
  EXPECT_EQ(run.values.at("details"), "$dorvane_task_failed_to_download_installation_data");
  EXPECT_EQ(run.values.at("third").rfind("Result: -3. Path: '", 0), 0u) << Describe(run);
  EXPECT_EQ(server.RequestCount(), 3);
  EXPECT_TRUE(DataFilesIn(FrameworkPath(folder.Path())).empty());
  EXPECT_EQ(TreeDifferences(TreeOf(target), TreeOf(PatchFixturePath("basic/before"))), "");
  const std::string log = ReadFileBytes(folder.PathOf("dorvane-log.txt"));
  EXPECT_NE(log.find("Deleting downloaded installation data file."), std::string::npos) << log;
}

// Without a data URI and without Resources/patch.bin, the part files beside the program
// are joined and applied.
TEST(PatchRun, PartsBesideTheProgramAreJoinedAndApplied) {
  TestFolder folder;
  const std::string bin = folder.PathOf("app\\bin");
  fs::create_directories(bin);
  fs::copy_file(TestExecutableFolder() + "/patchrun.exe", bin + "\\patchrun.exe");
  for (const char* part : {"patch-1.bin", "patch-2.bin", "patch-3.bin"}) {
    fs::copy_file(PatchFixturePath(std::string("basic/") + part), bin + "\\" + part);
  }
  const std::string target = MakeTarget(folder);
  const PatchRunResult run = RunPatchRunProcess(
      Quoted(FileUrl(PatchFixturePath("basic/control.txt"))) + " \"\" " + Quoted(target),
      folder.Path(), bin + "\\patchrun.exe");
  ASSERT_TRUE(run.finished) << Describe(run);
  EXPECT_EQ(run.exitCode, 0u) << Describe(run);
  EXPECT_EQ(run.values.at("state"), "4") << Describe(run);
  EXPECT_EQ(TreeDifferences(TreeOf(target), TreeOf(PatchFixturePath("basic/after"))), "");
  EXPECT_TRUE(DataFilesIn(FrameworkPath(folder.Path())).empty());
}

// The driver reads the control file's numbers as the program does: operations with flags 1
// fail without ending the run, each at another point of its payload record, and the two
// operations after them still read their own records.
TEST(PatchRun, IgnoredFailuresThenTheNextPayloadsApply) {
  TestFolder folder;
  const std::string target = FrameworkPath(folder.PathOf("target"));
  CopyTree(PatchFixturePath("ignored/before"), target);
  const PatchRunResult run =
      RunPatchRunProcess(FixtureRunArguments("ignored", target) + " --answer no", folder.Path());
  ASSERT_TRUE(run.finished) << Describe(run);
  EXPECT_EQ(run.exitCode, 0u) << Describe(run);
  EXPECT_EQ(run.values.at("state"), "4") << Describe(run);
  EXPECT_EQ(TreeDifferences(TreeOf(target), TreeOf(PatchFixturePath("ignored/after"))), "");
  const std::string log = ReadFileBytes(folder.PathOf("dorvane-log.txt"));
  EXPECT_NE(log.find("(failure ignored)"), std::string::npos) << log;
}

// A control file of a newer format is refused at once, without a question, and nothing of
// it is applied.
TEST(PatchRun, NewerControlFileIsRefused) {
  TestFolder folder;
  const std::string target = MakeTarget(folder);
  const PatchRunResult run = RunPatchRunProcess(
      FixtureRunArguments("newer-version", target) + " --answer yes", folder.Path());
  ASSERT_TRUE(run.finished) << Describe(run);
  EXPECT_EQ(run.exitCode, 1u) << Describe(run);
  EXPECT_EQ(run.values.at("state"), "5") << Describe(run);
  EXPECT_EQ(run.values.at("status"), "$dorvane_task_newer_patcher_required");
  EXPECT_EQ(run.values.at("details"), "");
  EXPECT_EQ(TreeDifferences(TreeOf(target), TreeOf(PatchFixturePath("basic/before"))), "");
}

// The downloaded data goes beside the target (in its parent folder) whichever separator
// the target was given with, and is gone afterwards.
TEST(PatchRun, DownloadsBesideATargetInEitherPathForm) {
  const std::string data = PatchFixturePath("basic/patch.bin");
  for (const bool windowsForm : {false, true}) {
    SCOPED_TRACE(windowsForm ? "backslashes" : "slashes");
    TestFolder folder;
    const std::string target = MakeTarget(folder);
    NetTestServer server({FileEntry(data)});
    ASSERT_TRUE(server.IsReady());
    const std::string given = windowsForm ? folder.PathOf("target") : target;
    ASSERT_EQ(given.find(windowsForm ? '/' : '\\'), std::string::npos) << given;
    const PatchRunResult run =
        RunPatchRunProcess(RunArguments(FileUrl(PatchFixturePath("basic/control.txt")),
                                        server.Url("http", "127.0.0.1", "/patch.bin"), given),
                           folder.Path());
    ASSERT_TRUE(run.finished) << Describe(run);
    EXPECT_EQ(run.values.at("state"), "4") << Describe(run);
    EXPECT_EQ(TreeDifferences(TreeOf(target), TreeOf(PatchFixturePath("basic/after"))), "");
    const std::string log = ReadFileBytes(folder.PathOf("dorvane-log.txt"));
    EXPECT_NE(log.find("DownloadPatchData> http://127.0.0.1:"), std::string::npos) << log;
    EXPECT_TRUE(DataFilesIn(FrameworkPath(folder.Path())).empty());
  }
}

}  // namespace
