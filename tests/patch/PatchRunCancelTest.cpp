// Cancelling a patch run while it waits for the sources it compares on the side (the
// installation data is one local file): in this process as the patch page does, and through
// patchrun.exe. The hashing of the source is held, so the run is surely waiting for it.
// And cancelling through patchrun.exe inside one operation of many gigabytes (sparse files and
// installation data of zeros, so that the disk holds little of them).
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
#include <winioctl.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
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

// ---- A cancel inside one long operation ----

constexpr uint64_t kMiB = uint64_t{1} << 20;
constexpr uint64_t kGiB = uint64_t{1} << 30;

// A loose bound on the time from a cancel to the end of the run, rollback included; each
// cancelled operation would take several times as long on the fastest machine.
constexpr unsigned long long kCancelToEndBoundMilliseconds = 5000;

std::string BigEndian(uint64_t value, int bytes) {
  std::string text;
  for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) {
    text.push_back(static_cast<char>(value >> shift));
  }
  return text;
}

// A payload record's checksum; no run reads that far.
std::string SizedChecksum() {
  return std::string(1, '\x20') + std::string(32, '0');
}

// A file of size bytes that takes no room on the disk: marked sparse where the system
// allows it (a file extended on the Linux side is sparse anyway), and extended without
// writing.
bool MakeSparseFile(const std::string& path, uint64_t size) {
  const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return false;
  }
  DWORD returned = 0;
  static_cast<void>(
      ::DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr));
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(size);
  const bool extended = ::SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && ::SetEndOfFile(file);
  ::CloseHandle(file);
  return extended;
}

// What deflate gives for the bytes with the flush.
std::string Deflated(z_stream& stream, const std::string& bytes, int flush) {
  std::string out;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  char buffer[65536];
  do {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof(buffer);
    static_cast<void>(deflate(&stream, flush));
    out.append(buffer, sizeof(buffer) - stream.avail_out);
  } while (stream.avail_out == 0);
  return out;
}

// Installation data holding the records, the first of which is followed by size zero bytes
// (a whole number of MiB, 3 at least) and its checksum when size is not 0. The zeros are
// compressed one MiB at a time, each with a full flush, after which the compressor starts
// afresh: every MiB after the first compresses to the same bytes, so a record of gigabytes
// costs a copy of those per MiB.
bool WriteInstallationData(const std::string& path, const std::string& records, uint64_t size) {
  z_stream stream = {};
  if (deflateInit(&stream, Z_BEST_SPEED) != Z_OK) {
    return false;
  }
  std::ofstream file(path, std::ios::binary);
  if (size == 0) {
    file << Deflated(stream, records, Z_FINISH);
  } else {
    const std::string zeros(kMiB, '\0');
    file << Deflated(stream, BigEndian(size, 8), Z_NO_FLUSH)
         << Deflated(stream, zeros, Z_FULL_FLUSH);
    const std::string again = Deflated(stream, zeros, Z_FULL_FLUSH);
    if (Deflated(stream, zeros, Z_FULL_FLUSH) != again) {
      deflateEnd(&stream);
      return false;  // Not the same bytes after all: the data would not be zeros.
    }
    for (uint64_t written = kMiB; written < size; written += kMiB) {
      file << again;
    }
    file << Deflated(stream, SizedChecksum() + records, Z_FINISH);
  }
  deflateEnd(&stream);
  return static_cast<bool>(file.flush());
}

// A control file of one operation with the fields ("key value" lines).
void WriteControlFile(const std::string& path, const std::string& fields) {
  std::ofstream(path, std::ios::binary) << "patch-operations\r\n{\r\n  op\r\n  {\r\n"
                                        << fields << "  }\r\n}\r\n";
}

// Every file and folder under root with its size, without reading a file.
std::map<std::string, std::string> ListingOf(const std::string& root) {
  std::map<std::string, std::string> listing;
  std::error_code error;
  for (fs::recursive_directory_iterator entry(root, error), end; !error && entry != end;
       entry.increment(error)) {
    listing[entry->path().lexically_relative(root).generic_string()] =
        entry->is_directory() ? "<folder>" : std::to_string(entry->file_size());
  }
  return listing;
}

struct LongOperationCase {
  const char* name;
  // Makes the target's files, the control file's fields and the installation data; false
  // when they cannot be made.
  std::function<bool(const std::string& target, const std::string& data, std::string& fields)> make;
  // The operation from whose start the cancel is timed; -1: from the run's start.
  int cancelFromOperation;
  const char* details;
  const char* third;
};

// A cancel inside one operation of gigabytes (or while the target check hashes a destination
// of gigabytes) ends it within moments: the run ends as a cancel between operations does
// (state 5, the cancelled texts, the failure recorded once, the log line), and the target is
// as before, without what the operation had begun to write and without "patcher-temp".
TEST(PatchRun, CancelInsideALongOperationEndsTheRunAtOnce) {
  const std::string zeroChecksum = "    destination-checksum \"" + std::string(32, '0') + "\"\r\n";
  const LongOperationCase cases[] = {
      {"MoveOfASparseFile",
       [&](const std::string& target, const std::string& data, std::string& fields) {
         fields =
             "    command \"move-file\"\r\n    source-filepath \"big.bin\"\r\n"
             "    destination-filepath \"moved.bin\"\r\n" +
             zeroChecksum;
         return MakeSparseFile(target + "\\big.bin", 16 * kGiB) &&
                WriteInstallationData(data, "", 0);
       },
       0, "$dorvane_task_patch_cancelled", ""},
      // Two copy records of 4 GiB: the cancel comes inside the first.
      {"EditCopyingFromASparseSource",
       [](const std::string& target, const std::string& data, std::string& fields) {
         fields =
             "    command \"edit-file\"\r\n    source-filepath \"big.bin\"\r\n"
             "    destination-filepath \"edited.bin\"\r\n";
         const std::string diff =
             "\x01" + BigEndian(0xFFFFFFFF, 4) + "\x01" + BigEndian(0xFFFFFFFF, 4);
         return MakeSparseFile(target + "\\big.bin", 8 * kGiB) &&
                WriteInstallationData(data, BigEndian(diff.size(), 8) + diff + SizedChecksum(), 0);
       },
       0, "$dorvane_task_patch_cancelled", ""},
      {"CreateFromALongPayload",
       [](const std::string&, const std::string& data, std::string& fields) {
         fields = "    command \"create-file\"\r\n    destination-filepath \"made.bin\"\r\n";
         return WriteInstallationData(data, "", 16 * kGiB);
       },
       0, "$dorvane_task_patch_cancelled", ""},
      // The destination holds the result already: its long record is skipped.
      {"SkipOfALongPayload",
       [](const std::string& target, const std::string& data, std::string& fields) {
         std::ofstream(target + "\\present.txt", std::ios::binary) << "abc";
         fields =
             "    command \"create-file\"\r\n    destination-filepath \"present.txt\"\r\n"
             "    destination-checksum \"900150983cd24fb0d6963f7d28e17f72\"\r\n";
         return WriteInstallationData(data, "", 64 * kGiB);
       },
       0, "$dorvane_task_patch_cancelled", ""},
      // The target check hashes an existing destination that is to hold the result; a cancel
      // there is told as the check's.
      {"TargetCheckHashingASparseDestination",
       [&](const std::string& target, const std::string& data, std::string& fields) {
         fields = "    command \"create-file\"\r\n    destination-filepath \"big.bin\"\r\n" +
                  zeroChecksum;
         return MakeSparseFile(target + "\\big.bin", 64 * kGiB) &&
                WriteInstallationData(data, BigEndian(0, 8) + SizedChecksum(), 0);
       },
       -1, "$dorvane_task_patch_not_viable", "$dorvane_task_cancelled"},
  };
  for (const LongOperationCase& row : cases) {
    SCOPED_TRACE(row.name);
    TestFolder folder;
    const std::string target = folder.PathOf("target");
    fs::create_directories(target);
    std::string fields;
    ASSERT_TRUE(row.make(target, folder.PathOf("patch.bin"), fields));
    WriteControlFile(folder.PathOf("control.txt"), fields);
    const auto before = ListingOf(target);
    // Counted from an operation's start, the cancel comes well inside it; counted from the
    // run's start, it comes during the target check or, on a machine too loaded to have
    // begun that, before it, which ends the run the same way.
    const std::string timing = row.cancelFromOperation >= 0
                                   ? " --cancel-after-ms 300 --cancel-from-operation " +
                                         std::to_string(row.cancelFromOperation)
                                   : std::string(" --cancel-after-ms 2000");
    const PatchRunResult run = RunPatchRunProcess(
        Quoted(Text(PathToFileURL(FrameworkPath(folder.PathOf("control.txt"))))) + " " +
            Quoted(Text(PathToFileURL(FrameworkPath(folder.PathOf("patch.bin"))))) + " " +
            Quoted(FrameworkPath(target)) + timing,
        folder.Path());
    const std::string output = "exit " + std::to_string(run.exitCode) + ":\n" + run.output;
    ASSERT_TRUE(run.finished) << output;
    EXPECT_EQ(run.exitCode, 1u) << output;
    EXPECT_EQ(run.values.count("state") ? run.values.at("state") : "", "5") << output;
    EXPECT_EQ(run.values.count("details") ? run.values.at("details") : "", row.details) << output;
    EXPECT_EQ(run.values.count("third") ? run.values.at("third") : "", row.third) << output;
    ASSERT_EQ(run.values.count("cancel-to-end-ms"), 1u) << output;
    EXPECT_LT(std::stoull(run.values.at("cancel-to-end-ms")), kCancelToEndBoundMilliseconds)
        << output;
    EXPECT_EQ(ListingOf(target), before);
    const std::string log = ReadFileBytes(folder.PathOf("dorvane-log.txt"));
    const size_t failure = log.find("STATE_FAILED - ");
    ASSERT_NE(failure, std::string::npos) << log;
    EXPECT_EQ(log.find("STATE_FAILED - ", failure + 1), std::string::npos) << log;
    EXPECT_NE(log.find(row.details, failure), std::string::npos) << log;
    if (row.cancelFromOperation >= 0) {
      EXPECT_NE(log.find("patch cancelled by user"), std::string::npos) << log;
    }
  }
}

}  // namespace
