// PatchControlFileBench.cpp - control files that repeat one operation many times, or name
// many distinct paths, applied or refused as whole patch runs.
//
// For each case the run is made with 20,000 and with 100,000 operations; prints the
// seconds of each run (from Start to the end of the body, the control file's reading
// included), the time per operation, whether it ended as the case expects, and Wine's xcopy
// /s of the target as it was before the run, measured beside it. Goal: the time per operation
// stays the same from 20,000 to 100,000 (linear time), each run of 20,000 operations ends
// within 3 s and each of 100,000 within 10 s.
#include "PatchBenchSupport.h"

#include "foundation/support/TestFolder.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace patchbench;

constexpr int kCounts[] = {20000, 100000};
constexpr size_t kEditedFileSize = 300 * 1024;
constexpr size_t kSmallFileSize = 1024;

// What one case puts in the target before the run, and its operations.
struct Case {
  const char* name;
  bool succeeds;  // The run applies the operations; else it refuses them.
  // Writes the operation list (and, when needed, patch.bin) for count operations.
  std::function<std::string(const std::string& folder, int count)> write;
};

std::vector<uint8_t> Bytes(uint64_t seed, size_t size) {
  std::vector<uint8_t> bytes(size);
  FillBlock(seed, bytes.data(), bytes.size());
  return bytes;
}

std::string Repeated(const ControlOperation& operation, int count) {
  const std::string text = operation.Text();
  std::string all;
  all.reserve(text.size() * static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    all += text;
  }
  return all;
}

// patch.bin with count copies of one payload record.
void WriteRepeatedRecords(const std::string& folder,
                          const std::vector<uint8_t>& bytes,
                          const std::string& checksum,
                          int count) {
  DeflateFile data(folder + "\\patch.bin");
  for (int i = 0; i < count; ++i) {
    data.WriteRecord(bytes.data(), bytes.size(), checksum);
  }
  std::string unused;
  uint64_t size = 0;
  data.Finish(unused, size);
}

void WriteTargetFile(const std::string& target,
                     const char* name,
                     const std::vector<uint8_t>& bytes) {
  OutputFile file(target + "\\" + name);
  file.Write(bytes.data(), bytes.size());
}

std::vector<Case> Cases(const std::string& target) {
  const std::vector<uint8_t> edited = Bytes(1, kEditedFileSize);
  const std::vector<uint8_t> small = Bytes(2, kSmallFileSize);
  const std::string editedChecksum = MD5Hex(edited.data(), edited.size());
  const std::string smallChecksum = MD5Hex(small.data(), small.size());
  const std::vector<uint8_t> edited4k = Bytes(3, kSmallFileSize);
  const std::string edited4kChecksum = MD5Hex(edited4k.data(), edited4k.size());
  return {
      // Every copy checks the same 300 KB source; the last names another version of it.
      {"edit-file, repeated, refused by the last source check", false,
       [=](const std::string&, int count) {
         WriteTargetFile(target, "edited.bin", edited);
         ControlOperation edit{"edit-file",  "edited.bin",  editedChecksum,
                               "edited.bin", smallChecksum, kEditedFileSize};
         std::string operations = Repeated(edit, count - 1);
         edit.sourceChecksum = smallChecksum;
         return operations + edit.Text();
       }},
      // A patch run again: the new file beside its source is in place already, so every copy
      // compares it and skips a record; the data holds one, so the second copy fails.
      {"edit-file beside its source, result in place, repeated", false,
       [=](const std::string& folder, int count) {
         WriteTargetFile(target, "small.bin", small);
         WriteTargetFile(target, "small.new.bin", edited4k);
         WriteRepeatedRecords(folder, edited4k, edited4kChecksum, 1);
         return Repeated(ControlOperation{"edit-file", "small.bin", smallChecksum, "small.new.bin",
                                          edited4kChecksum, kSmallFileSize},
                         count);
       }},
      // The first copy writes the file; every later one finds it in place and skips its
      // record.
      {"create-file, repeated", true,
       [=](const std::string& folder, int count) {
         WriteRepeatedRecords(folder, small, smallChecksum, count);
         return Repeated(
             ControlOperation{"create-file", "", "", "created.bin", smallChecksum, kSmallFileSize},
             count);
       }},
      // The first copy copies the file; every later one finds the copy in place.
      {"move-file, repeated", true,
       [=](const std::string&, int count) {
         WriteTargetFile(target, "small.bin", small);
         return Repeated(ControlOperation{"move-file", "small.bin", smallChecksum, "moved.bin",
                                          smallChecksum, kSmallFileSize},
                         count);
       }},
      {"delete-file, repeated", true,
       [=](const std::string&, int count) {
         WriteTargetFile(target, "small.bin", small);
         return Repeated(ControlOperation{"delete-file", "", "", "small.bin", "", 0}, count);
       }},
      {"create-folder, repeated", true,
       [=](const std::string&, int count) {
         return Repeated(ControlOperation{"create-folder", "", "", "made", "", 0}, count);
       }},
      {"delete-folder, repeated", true,
       [=](const std::string&, int count) {
         ::CreateDirectoryA((target + "\\old").c_str(), nullptr);
         return Repeated(ControlOperation{"delete-folder", "", "", "old", "", 0}, count);
       }},
      // Distinct paths that are not there: each is looked at, none is touched.
      {"delete-file, distinct missing paths", true,
       [=](const std::string&, int count) {
         std::string operations;
         for (int i = 0; i < count; ++i) {
           operations +=
               ControlOperation{
                   "delete-file", "", "", "gone/file-" + std::to_string(i) + ".bin", "", 0}
                   .Text();
         }
         return operations;
       }},
  };
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--apply") == 0) {
    return ApplyOnce(argv[2], argv[3], argv[4]);
  }
  // "--count N" runs each case once with N operations, for a try.
  std::vector<int> counts(std::begin(kCounts), std::end(kCounts));
  if (argc == 3 && std::strcmp(argv[1], "--count") == 0) {
    counts = {std::atoi(argv[2])};
  }
  TestFolder folder;
  const std::string unixFolder = UnixPathOf(folder.Path());
  const std::string target = folder.PathOf("target");
  const std::string controlUrl = FileUrlOf(folder.PathOf("control.txt"));
  const std::string dataUrl = FileUrlOf(folder.PathOf("patch.bin"));
  bool allAsExpected = true;
  for (const Case& row : Cases(target)) {
    for (const int count : counts) {
      TimeLinuxCommand(folder.Path(), "rm -rf " + unixFolder + "/target " + unixFolder +
                                          "/patch.bin && mkdir " + unixFolder + "/target");
      const std::string operations = row.write(folder.Path(), count);
      WriteControlFile(folder.PathOf("control.txt"), 0, "", operations);
      if (!FileExists(folder.PathOf("patch.bin"))) {
        OutputFile empty(folder.PathOf("patch.bin"));  // A local data file must be there.
      }
      TimeLinuxCommand(folder.Path(), "rm -rf " + unixFolder + "/copy");
      const double xcopy = TimeXcopy(target, folder.PathOf("copy"));
      const ChildApply run = ApplyInChild(controlUrl, dataUrl, target);
      const bool succeeded = run.state == static_cast<int>(DorvaneTaskState::Succeeded);
      const bool asExpected = run.ran && succeeded == row.succeeds;
      allAsExpected = allAsExpected && asExpected;
      std::printf("%-55s %7d operations: %7.2f s, %6.1f us per operation, %s%s; xcopy %.2f s\n",
                  row.name, count, run.seconds, run.seconds * 1e6 / count,
                  succeeded ? "applied" : "refused", asExpected ? "" : " (NOT AS EXPECTED)", xcopy);
      std::fflush(stdout);
    }
  }
  std::printf(
      "goal: the same time per operation at every count, at most 3 s for 20,000 and 10 s for "
      "100,000\n");
  return allAsExpected ? 0 : 1;
}
