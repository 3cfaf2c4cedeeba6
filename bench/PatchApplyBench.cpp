// PatchApplyBench.cpp - a whole patch run that edits a 1 GiB file (1% of it changed, in
// scattered places) and creates 512 MiB of new files, against xdelta3 -d applying the same
// changes and against a plain copy of the result followed by md5sum of it.
//
// Each is timed from a clean start: the output of the last round removed and the disk's
// write-back finished, outside the timing.
// Prints the three times of each round, measured side by side, with their ratios, then the
// best of the rounds (goals: the patcher no slower than xdelta3 and no slower than the copy)
// and how far the patcher's working set grew during its run (goal: under 64 MiB). The patcher runs
// in a child process of this program
// ("--apply"), so its peak memory is its own. Needs about 7 GiB in the temporary folder.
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

constexpr uint64_t kBlockSize = uint64_t{1} << 20;
uint64_t g_bigBlocks = 1024;             // The edited file: 1 GiB ("--small": 64 MiB, for a try).
constexpr uint64_t kChangeSize = 10240;  // Changed in every block: about 1%.
constexpr int kNewFiles = 4;             // New files of 128 MiB: 512 MiB.
uint64_t g_newFileBlocks = 128;
constexpr int kRounds = 2;
constexpr double kMebibyte = 1 << 20;

// Runs the Linux command (a clean-up), then waits until every dirty page is on the disk,
// so that what is timed next pays for its own writes only.
void StartClean(const std::string& folder, const std::string& command) {
  static_cast<void>(TimeLinuxCommand(folder, command + " && sync"));
}

uint64_t ChangeOffset(uint64_t block) {
  return (block * 2654435761ull) % (kBlockSize - kChangeSize);
}

void MakeOldBlock(uint64_t block, uint8_t* data) {
  FillBlock(block, data, kBlockSize);
}

void MakeNewBlock(uint64_t block, uint8_t* data) {
  MakeOldBlock(block, data);
  FillBlock(1000000 + block, data + ChangeOffset(block), kChangeSize);
}

void MakeNewFileBlock(int file, uint64_t block, uint8_t* data) {
  FillBlock(2000000 + static_cast<uint64_t>(file) * 10000 + block, data, kBlockSize);
}

// Writes old/big.bin, after/ (the edited file and the new files), patch.bin and
// control.txt into the folder.
bool WriteTestData(const std::string& folder) {
  ::CreateDirectoryA((folder + "\\old").c_str(), nullptr);
  ::CreateDirectoryA((folder + "\\after").c_str(), nullptr);
  std::vector<uint8_t> block(kBlockSize);
  std::string diff;
  CXMD5State oldMD5;
  CXMD5State newMD5;
  {
    OutputFile oldFile(folder + "\\old\\big.bin");
    OutputFile newFile(folder + "\\after\\big.bin");
    if (!oldFile.IsOpen() || !newFile.IsOpen()) {
      return false;
    }
    for (uint64_t b = 0; b < g_bigBlocks; ++b) {
      MakeOldBlock(b, block.data());
      oldFile.Write(block.data(), block.size());
      oldMD5.Update(block.data(), static_cast<int64_t>(block.size()));
      MakeNewBlock(b, block.data());
      newFile.Write(block.data(), block.size());
      newMD5.Update(block.data(), static_cast<int64_t>(block.size()));
      // Keep the bytes before the change, replace the change, keep the rest.
      const uint64_t offset = ChangeOffset(b);
      diff.push_back('\x01');
      AppendU32(diff, static_cast<uint32_t>(offset));
      diff.push_back('\x00');
      AppendU32(diff, static_cast<uint32_t>(kChangeSize));
      AppendU32(diff, static_cast<uint32_t>(kChangeSize));
      diff.append(reinterpret_cast<const char*>(block.data() + offset), kChangeSize);
      diff.push_back('\x01');
      AppendU32(diff, static_cast<uint32_t>(kBlockSize - offset - kChangeSize));
    }
  }
  const std::string oldChecksum = FinishHex(oldMD5);
  const std::string newChecksum = FinishHex(newMD5);

  std::string operations = ControlOperation{"edit-file", "big.bin",   oldChecksum,
                                            "big.bin",   newChecksum, g_bigBlocks * kBlockSize}
                               .Text();
  std::string dataChecksum;
  uint64_t dataSize = 0;
  {
    DeflateFile data(folder + "\\patch.bin");
    data.WriteRecord(diff.data(), diff.size(), newChecksum);
    std::string header;
    for (int file = 0; file < kNewFiles; ++file) {
      const std::string name = "new-" + std::to_string(file) + ".bin";
      OutputFile newFile(folder + "\\after\\" + name);
      CXMD5State md5;
      header.clear();
      AppendU64(header, g_newFileBlocks * kBlockSize);
      data.Write(header);
      for (uint64_t b = 0; b < g_newFileBlocks; ++b) {
        MakeNewFileBlock(file, b, block.data());
        newFile.Write(block.data(), block.size());
        md5.Update(block.data(), static_cast<int64_t>(block.size()));
        data.Write(block.data(), block.size());
      }
      const std::string checksum = FinishHex(md5);
      data.Write(SizedString(checksum));
      operations +=
          ControlOperation{"create-file", "", "", name, checksum, g_newFileBlocks * kBlockSize}
              .Text();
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
  if (argc == 2 && std::strcmp(argv[1], "--small") == 0) {
    g_bigBlocks = 64;
    g_newFileBlocks = 8;
  }
  TestFolder folder;
  std::printf("writing the test data...\n");
  std::fflush(stdout);
  if (!WriteTestData(folder.Path())) {
    std::printf("cannot write the test data in %s\n", folder.Path().c_str());
    return 1;
  }
  const std::string unixFolder = UnixPathOf(folder.Path());
  std::string newNames;
  for (int file = 0; file < kNewFiles; ++file) {
    newNames += " new-" + std::to_string(file);
  }
  std::printf("encoding the same changes with xdelta3...\n");
  std::fflush(stdout);
  const double encode = TimeLinuxCommand(
      folder.Path(), "mkdir -p " + unixFolder + "/xd && xdelta3 -e -f -s " + unixFolder +
                         "/old/big.bin " + unixFolder + "/after/big.bin " + unixFolder +
                         "/xd/big.vcdiff && for f in" + newNames + "; do xdelta3 -e -f " +
                         unixFolder + "/after/$f.bin " + unixFolder +
                         "/xd/$f.vcdiff || exit 1; done");

  const std::string target = folder.PathOf("target");
  const std::string controlUrl = FileUrlOf(folder.PathOf("control.txt"));
  const std::string dataUrl = FileUrlOf(folder.PathOf("patch.bin"));
  double ours = 1e30;
  double xdelta = 1e30;
  double copy = 1e30;
  uint64_t growth = 0;
  for (int round = 0; round < kRounds; ++round) {
    // The target holds the old file again, and none of the new ones.
    ::CreateDirectoryA(target.c_str(), nullptr);
    for (int file = 0; file < kNewFiles; ++file) {
      ::DeleteFileA((target + "\\new-" + std::to_string(file) + ".bin").c_str());
    }
    ::CopyFileA(folder.PathOf("old\\big.bin").c_str(), (target + "\\big.bin").c_str(), FALSE);
    // Each contender starts with the disk's write-back done, not behind the last one's.
    StartClean(folder.Path(), "rm -rf " + unixFolder + "/xout " + unixFolder + "/copy");
    const ChildApply run = ApplyInChild(controlUrl, dataUrl, target);
    if (!run.ran || run.state != static_cast<int>(DorvaneTaskState::Succeeded)) {
      std::printf("the patch run failed (state %d)\n", run.state);
      return 1;
    }
    std::printf("round %d: patcher steps (s):%s\n", round + 1, run.phases.c_str());
    ours = std::min(ours, run.seconds);
    growth = std::max<uint64_t>(growth, run.memoryGrowth);

    double roundXdelta = -1;
    if (encode >= 0) {
      StartClean(folder.Path(), "true");
      roundXdelta = TimeLinuxCommand(
          folder.Path(), "mkdir " + unixFolder + "/xout && xdelta3 -d -f -s " + unixFolder +
                             "/old/big.bin " + unixFolder + "/xd/big.vcdiff " + unixFolder +
                             "/xout/big.bin && for f in" + newNames + "; do xdelta3 -d -f " +
                             unixFolder + "/xd/$f.vcdiff " + unixFolder +
                             "/xout/$f.bin || exit 1; done");
      if (roundXdelta >= 0) {
        xdelta = std::min(xdelta, roundXdelta);
      }
    }
    StartClean(folder.Path(), "true");
    const double roundCopy = TimeLinuxCommand(
        folder.Path(), "cp -r " + unixFolder + "/after " + unixFolder + "/copy && md5sum " +
                           unixFolder + "/copy/* > /dev/null");
    if (roundCopy >= 0) {
      copy = std::min(copy, roundCopy);
    }
    std::printf(
        "round %d: patcher %.2f s, xdelta3 -d %.2f s (%.2fx), copy + md5sum %.2f s (%.2fx)\n",
        round + 1, run.seconds, roundXdelta, roundXdelta > 0 ? run.seconds / roundXdelta : 0.0,
        roundCopy, roundCopy > 0 ? run.seconds / roundCopy : 0.0);
    std::fflush(stdout);
  }
  std::printf(
      "patch of a %.0f MiB file (1%% changed) and %.0f MiB of new files, best of %d: patcher "
      "%.2f s, xdelta3 -d %.2f s (ratio %.2fx, goal <= 1), copy + md5sum %.2f s (ratio %.2fx, "
      "goal <= 1), patcher peak memory growth %.1f MiB (goal < 64)\n",
      static_cast<double>(g_bigBlocks * kBlockSize) / kMebibyte,
      static_cast<double>(kNewFiles * g_newFileBlocks * kBlockSize) / kMebibyte, kRounds, ours,
      xdelta < 1e29 ? xdelta : 0.0, xdelta < 1e29 ? ours / xdelta : 0.0, copy, ours / copy,
      static_cast<double>(growth) / kMebibyte);
  return 0;
}
