// PatchEditsBench.cpp - patches of many small edits against Wine's xcopy /s of the same files:
//   in place: 3,000 existing files of 4 KiB in 280 folders, each changed by a small diff
//     (one edit-file a file, source and destination the same), against xcopy of those files;
//   again: a patch whose 3,000 edit-file operations each write a new file beside its source,
//     run a second time, with every result already in place (the run compares and skips),
//     against xcopy of that target (the 6,000 files).
//
// Each round runs the patcher (a whole process of its own, "--apply") and xcopy one after the
// other and prints their times and ratio; then the best times, their ratio and the range of
// the rounds' ratios ("--prepare FOLDER" only writes the data, for a profiler). Goals: in place
// within 1.5x of xcopy (1.0x hoped for), again no slower than xcopy. For the edits in place
// each round also times the system calls those edits take alone, in a process of their own
// ("--calls-only TARGET"): how near the patcher comes to them, and they to xcopy.
#include "PatchBenchSupport.h"

#include "foundation/support/TestFolder.h"
#include "foundation/support/TestWide.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace patchbench;

constexpr int kFiles = 3000;
constexpr int kFolders = 280;
constexpr size_t kFileSize = 4096;
constexpr size_t kChangeSize = 16;
constexpr int kRounds = 3;

std::string FolderOf(int file) {
  char name[32];
  std::snprintf(name, sizeof(name), "folder-%03d", file % kFolders);
  return name;
}

std::string RelativePathOf(int file, const char* suffix) {
  char name[32];
  std::snprintf(name, sizeof(name), "/file-%05d%s.bin", file, suffix);
  return FolderOf(file) + name;
}

std::string WindowsPathOf(const std::string& root, const std::string& relative) {
  std::string path = root + "\\" + relative;
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  OutputFile file(path);
  if (!file.IsOpen()) {
    return false;
  }
  file.Write(bytes.data(), bytes.size());
  return true;
}

// A diff that keeps the file but for kChangeSize bytes at offset, taken from the new bytes.
std::string SmallChangeDiff(const std::vector<uint8_t>& newBytes, size_t offset) {
  std::string diff;
  diff.push_back('\x01');
  AppendU32(diff, static_cast<uint32_t>(offset));
  diff.push_back('\x00');
  AppendU32(diff, static_cast<uint32_t>(kChangeSize));
  AppendU32(diff, static_cast<uint32_t>(kChangeSize));
  diff.append(reinterpret_cast<const char*>(newBytes.data() + offset), kChangeSize);
  diff.push_back('\x01');
  AppendU32(diff, static_cast<uint32_t>(kFileSize - offset - kChangeSize));
  return diff;
}

// Writes, into folder: base\ (the old files), again\ (the old files with every new file
// beside its source, as a first run leaves them), in-place.bin and in-place.txt (each file
// edited in place), beside.bin and beside.txt (each file edited into a new file beside it).
bool WriteTestData(const std::string& folder) {
  for (const char* tree : {"\\base", "\\again"}) {
    ::CreateDirectoryA((folder + tree).c_str(), nullptr);
    for (int index = 0; index < kFolders; ++index) {
      ::CreateDirectoryA((folder + tree + "\\" + FolderOf(index)).c_str(), nullptr);
    }
  }
  std::string inPlaceOperations;
  std::string besideOperations;
  std::string inPlaceChecksum;
  std::string besideChecksum;
  uint64_t inPlaceSize = 0;
  uint64_t besideSize = 0;
  {
    DeflateFile inPlace(folder + "\\in-place.bin");
    DeflateFile beside(folder + "\\beside.bin");
    std::vector<uint8_t> oldBytes(kFileSize);
    std::vector<uint8_t> newBytes(kFileSize);
    for (int file = 0; file < kFiles; ++file) {
      FillBlock(static_cast<uint64_t>(file) + 1, oldBytes.data(), oldBytes.size());
      newBytes = oldBytes;
      const size_t offset = (static_cast<size_t>(file) * 613) % (kFileSize - kChangeSize);
      FillBlock(1000000 + static_cast<uint64_t>(file), newBytes.data() + offset, kChangeSize);
      const std::string relative = RelativePathOf(file, "");
      const std::string newRelative = RelativePathOf(file, ".new");
      if (!WriteFile(WindowsPathOf(folder + "\\base", relative), oldBytes) ||
          !WriteFile(WindowsPathOf(folder + "\\again", relative), oldBytes) ||
          !WriteFile(WindowsPathOf(folder + "\\again", newRelative), newBytes)) {
        return false;
      }
      const std::string oldChecksum = MD5Hex(oldBytes.data(), oldBytes.size());
      const std::string newChecksum = MD5Hex(newBytes.data(), newBytes.size());
      const std::string diff = SmallChangeDiff(newBytes, offset);
      inPlace.WriteRecord(diff.data(), diff.size(), newChecksum);
      beside.WriteRecord(diff.data(), diff.size(), newChecksum);
      inPlaceOperations +=
          ControlOperation{"edit-file", relative, oldChecksum, relative, newChecksum, kFileSize}
              .Text();
      besideOperations +=
          ControlOperation{"edit-file", relative, oldChecksum, newRelative, newChecksum, kFileSize}
              .Text();
    }
    inPlace.Finish(inPlaceChecksum, inPlaceSize);
    beside.Finish(besideChecksum, besideSize);
  }
  WriteControlFile(folder + "\\in-place.txt", inPlaceSize, inPlaceChecksum, inPlaceOperations);
  WriteControlFile(folder + "\\beside.txt", besideSize, besideChecksum, besideOperations);
  return true;
}

// "--calls-only TARGET": the system calls the patcher makes to edit every file of the
// in-place shape, and nothing else, the new bytes being the old ones: the source hashed
// (opened, read, closed), opened again and the temporary file made, read and written with
// the diff's log line between, both closed; then each file moved to a backup and the new
// file into its place, and at last the backups deleted. The least the patcher can take for
// that patch with its way of keeping the old files until every new one is in place.
int CallsOnly(const std::string& target) {
  const std::wstring temporary = Widen(target) + L"\\patcher-temp";
  ::CreateDirectoryW(temporary.c_str(), nullptr);
  const auto temporaryName = [&temporary](int number) {
    return temporary + L"\\" + std::to_wstring(number / 64) + L"\\temp-" + std::to_wstring(number) +
           L".tmp";
  };
  const auto pathOf = [&target](int file) {
    return Widen(WindowsPathOf(target, RelativePathOf(file, "")));
  };
  std::vector<char> buffer(1 << 20);
  const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  for (int file = 0; file < kFiles; ++file) {
    if (file % 64 == 0) {
      ::CreateDirectoryW((temporary + L"\\" + std::to_wstring(file / 64)).c_str(), nullptr);
    }
    const std::wstring path = pathOf(file);
    DWORD read = 0;
    HANDLE hashed = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
    ::ReadFile(hashed, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr);
    ::CloseHandle(hashed);
    HANDLE source = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
    HANDLE result = ::CreateFileW(temporaryName(file).c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS, 0, nullptr);
    if (source == INVALID_HANDLE_VALUE || result == INVALID_HANDLE_VALUE) {
      return 1;
    }
    ::ReadFile(source, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr);
    char line[128];
    const int length = std::snprintf(line, sizeof(line),
                                     "000000.00:00:00.000| ApplyDiffFromStream> total: tell=%d "
                                     "(size=%d)\n",
                                     static_cast<int>(read), static_cast<int>(read));
    DWORD written = 0;
    ::WriteFile(output, line, static_cast<DWORD>(length), &written, nullptr);
    ::OutputDebugStringA(line);
    ::WriteFile(result, buffer.data(), read, &written, nullptr);
    ::CloseHandle(source);
    ::CloseHandle(result);
  }
  for (int file = 0; file < kFiles; ++file) {
    const int backup = kFiles + file;
    if (backup % 64 == 0) {
      ::CreateDirectoryW((temporary + L"\\" + std::to_wstring(backup / 64)).c_str(), nullptr);
    }
    if (!::MoveFileExW(pathOf(file).c_str(), temporaryName(backup).c_str(), 0) ||
        !::MoveFileExW(temporaryName(file).c_str(), pathOf(file).c_str(), 0)) {
      return 1;
    }
  }
  for (int file = 0; file < kFiles; ++file) {
    ::DeleteFileW(temporaryName(kFiles + file).c_str());
  }
  for (int folder = 0; folder * 64 < 2 * kFiles; ++folder) {
    ::RemoveDirectoryW((temporary + L"\\" + std::to_wstring(folder)).c_str());
  }
  return ::RemoveDirectoryW(temporary.c_str()) ? 0 : 1;
}

// The whole child process of CallsOnly on target, in seconds; negative when it failed.
double TimeCallsOnly(const std::string& target) {
  LARGE_INTEGER start;
  LARGE_INTEGER end;
  ::QueryPerformanceCounter(&start);
  const ChildProcessRun child =
      RunChildProcess(CurrentProgramPath(), "--calls-only \"" + target + "\"", {}, INFINITE);
  ::QueryPerformanceCounter(&end);
  return child.exitCode == 0 ? Seconds(start, end) : -1;
}

// One shape: the patch applied to target, and the tree that xcopy copies.
struct Shape {
  const char* name;
  const char* control;  // In the test folder, as the data file beside it.
  const char* data;
  const char* target;
  const char* copied;
  bool resetTarget;  // The target is made anew from base\ before each patcher run.
  double goal;
  bool callsAlone;  // Each round also times CallsOnly on a fresh target.
};

bool RunShape(const TestFolder& folder, const Shape& shape) {
  const std::string unixFolder = UnixPathOf(folder.Path());
  const std::string controlUrl = FileUrlOf(folder.PathOf(shape.control));
  const std::string dataUrl = FileUrlOf(folder.PathOf(shape.data));
  // Neither the removal nor the fresh target is timed.
  std::string cleanUp = "rm -rf " + unixFolder + "/copy";
  if (shape.resetTarget) {
    cleanUp += " && rm -rf " + unixFolder + "/" + shape.target + " && cp -r " + unixFolder +
               "/base " + unixFolder + "/" + shape.target;
  }
  XcopyRounds rounds;
  const std::string target = folder.PathOf(shape.target);
  std::function<double()> callsAlone;
  if (shape.callsAlone) {
    callsAlone = [&target] { return TimeCallsOnly(target); };
  }
  if (!RunAgainstXcopy(shape.name, folder.Path(), cleanUp, controlUrl, dataUrl, target,
                       folder.PathOf(shape.copied), folder.PathOf("copy"), kRounds, rounds,
                       callsAlone)) {
    return false;
  }
  std::printf(
      "%s: patcher %.2f s, xcopy /s %.2f s (best of %d): ratio %.2fx, rounds %.2fx to %.2fx "
      "(goal <= %.1f)\n",
      shape.name, rounds.bestPatch, rounds.bestCopy, kRounds, rounds.bestPatch / rounds.bestCopy,
      rounds.lowestRatio, rounds.highestRatio, shape.goal);
  if (shape.callsAlone) {
    std::printf("%s: the same calls alone %.2f s (best of %d): %.2fx of xcopy\n", shape.name,
                rounds.bestCalls, kRounds, rounds.bestCalls / rounds.bestCopy);
  }
  std::fflush(stdout);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--apply") == 0) {
    return ApplyOnce(argv[2], argv[3], argv[4]);
  }
  if (argc == 3 && std::strcmp(argv[1], "--calls-only") == 0) {
    return CallsOnly(argv[2]);
  }
  // "--prepare FOLDER" only writes the test data there, for a profiler to run one patch on.
  if (argc == 3 && std::strcmp(argv[1], "--prepare") == 0) {
    ::CreateDirectoryA(argv[2], nullptr);
    return WriteTestData(argv[2]) ? 0 : 1;
  }
  TestFolder folder;
  std::printf("writing %d files of %zu bytes in %d folders...\n", kFiles, kFileSize, kFolders);
  std::fflush(stdout);
  if (!WriteTestData(folder.Path())) {
    std::printf("cannot write the test data in %s\n", folder.Path().c_str());
    return 1;
  }
  const Shape shapes[] = {
      {"in-place edits", "in-place.txt", "in-place.bin", "target", "base", true, 1.5, true},
      {"second run, results in place", "beside.txt", "beside.bin", "again", "again", false, 1.0,
       false},
  };
  for (const Shape& shape : shapes) {
    if (!RunShape(folder, shape)) {
      return 1;
    }
  }
  return 0;
}
