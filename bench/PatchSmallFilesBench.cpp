// PatchSmallFilesBench.cpp - an installation of 6,000 files of 1 KiB in 15 folders
// (create-file operations into an absent target) against Wine's xcopy /s of the same tree.
//
// Each round runs both, one after the other, each as a whole process of its own, and prints
// their times and ratio; then the lowest and highest ratio and the ratio of the best times.
// Goal: the patcher within 1.5x of xcopy.
#include "PatchBenchSupport.h"

#include "foundation/support/TestFolder.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace patchbench;

constexpr int kFiles = 6000;
constexpr int kFolders = 15;
constexpr size_t kFileSize = 1024;
constexpr int kRounds = 3;

std::string RelativePathOf(int file) {
  char name[64];
  std::snprintf(name, sizeof(name), "folder-%02d/file-%05d.bin", file % kFolders, file);
  return name;
}

// Writes tree\ (the files as xcopy copies them), patch.bin and control.txt into the folder.
bool WriteTestData(const std::string& folder) {
  const std::string tree = folder + "\\tree";
  ::CreateDirectoryA(tree.c_str(), nullptr);
  for (int index = 0; index < kFolders; ++index) {
    char name[32];
    std::snprintf(name, sizeof(name), "\\folder-%02d", index);
    ::CreateDirectoryA((tree + name).c_str(), nullptr);
  }
  std::string operations;
  std::string dataChecksum;
  uint64_t dataSize = 0;
  {
    DeflateFile data(folder + "\\patch.bin");
    std::vector<uint8_t> bytes(kFileSize);
    for (int file = 0; file < kFiles; ++file) {
      FillBlock(static_cast<uint64_t>(file) + 1, bytes.data(), bytes.size());
      const std::string relative = RelativePathOf(file);
      std::string windowsPath = tree + "\\" + relative;
      std::replace(windowsPath.begin(), windowsPath.end(), '/', '\\');
      OutputFile copy(windowsPath);
      if (!copy.IsOpen()) {
        return false;
      }
      copy.Write(bytes.data(), bytes.size());
      const std::string checksum = MD5Hex(bytes.data(), bytes.size());
      data.WriteRecord(bytes.data(), bytes.size(), checksum);
      operations += ControlOperation{"create-file", "", "", relative, checksum, kFileSize}.Text();
    }
    data.Finish(dataChecksum, dataSize);
  }
  WriteControlFile(folder + "\\control.txt", dataSize, dataChecksum, operations);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--apply") == 0) {
    return ApplyOnce(argv[2], argv[3], argv[4]);
  }
  TestFolder folder;
  std::printf("writing %d files of %zu bytes...\n", kFiles, kFileSize);
  std::fflush(stdout);
  if (!WriteTestData(folder.Path())) {
    std::printf("cannot write the test data in %s\n", folder.Path().c_str());
    return 1;
  }
  const std::string unixFolder = UnixPathOf(folder.Path());
  const std::string target = folder.PathOf("target");
  const std::string copy = folder.PathOf("copy");
  const std::string controlUrl = FileUrlOf(folder.PathOf("control.txt"));
  const std::string dataUrl = FileUrlOf(folder.PathOf("patch.bin"));
  // Both start from nothing; removing the trees is not timed.
  XcopyRounds rounds;
  if (!RunAgainstXcopy("", folder.Path(),
                       "rm -rf " + unixFolder + "/target " + unixFolder + "/copy", controlUrl,
                       dataUrl, target, folder.PathOf("tree"), copy, kRounds, rounds)) {
    return 1;
  }
  std::printf(
      "%d files of %zu bytes in %d folders: patcher %.2f s, xcopy /s %.2f s (best of %d): "
      "ratio %.2fx, rounds %.2fx to %.2fx (goal <= 1.5)\n",
      kFiles, kFileSize, kFolders, rounds.bestPatch, rounds.bestCopy, kRounds,
      rounds.bestPatch / rounds.bestCopy, rounds.lowestRatio, rounds.highestRatio);
  return 0;
}
