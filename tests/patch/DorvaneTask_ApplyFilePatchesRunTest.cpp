// Whole patch runs in this process, on real folders: the target ends exactly "after" or
// exactly "before", whatever fails.
#include "patch/DorvaneTask_ApplyFilePatches.h"

#include "patch/FolderOperations.h"
#include "patch/PatchOperation.h"
#include "io/CXFileSystem.h"
#include "io/CXPath.h"
#include "foundation/CXString.h"

#include "PatchRunSupport.h"
#include "io/FolderLink.h"
#include "PatchTestSupport.h"
#include "foundation/support/TestFolder.h"
#include "foundation/support/TestText.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Texts with their arguments visible, so the tests see what was filled in.
constexpr char kTexts[] =
    "\"$dorvane_task_patch_not_viable\" \"Not viable\"\n"
    "\"$dorvane_task_invalid_input_filepath\" \"Invalid path '$1'\"\n"
    "\"$dorvane_task_patch_cancelled\" \"Cancelled\"\n"
    "\"$dorvane_task_failed_unable_write_new_file\" \"Cannot write $1\"\n"
    "\"$dorvane_task_failed_apply_patches_file\" \"Cannot patch $1\"\n"
    "\"$dorvane_task_failed_copy_existing_file\" \"Cannot copy $1\"\n"
    "\"$dorvane_task_result_checksum_mismatch\" \"Expected $1, got $2\"\n"
    "\"$dorvane_task_failed_unable_perm_new_file\" \"Permissions of new $1\"\n"
    "\"$dorvane_task_failed_unable_perm_file\" \"Permissions of $1\"\n"
    "\"$dorvane_task_failed_unable_perm_folder\" \"Permissions of folder $1\"\n"
    "\"$dorvane_task_failed_unable_move_final\" \"Cannot finalise\"\n"
    "\"$dorvane_task_failed_move_file\" \"Cannot move $1 to $2\"\n"
    "\"$dorvane_task_install_failed_wrong_size\" \"Wrong size $1 $2\"\n"
    "\"$dorvane_task_missing_data\" \"Missing data $1\"\n"
    "\"$dorvane_task_failed_to_create_temp_under\" \"No download file under '$1'\"\n"
    "\"$dorvane_task_failed_copying_payload_data\" \"Parts not joined '$1'\"\n"
    "\"$dorvane_task_insufficient_space\" \"No space\"\n"
    "\"$dorvane_task_plain_file_unexpected\" \"Plain file $1\"\n"
    "\"$dorvane_task_folder_unexpected\" \"Folder $1\"\n"
    "\"$dorvane_task_failed_checksum\" \"Unreadable $1\"\n"
    "\"$dorvane_task_checksum_mismatch\" \"Mismatch $1 $2 $3\"\n"
    "\"$dorvane_task_filepath_occupied\" \"Occupied $1\"\n"
    "\"$dorvane_task_filepath_occupied_mismatch\" \"Occupied by another $1\"\n"
    "\"$dorvane_task_installation_data_checksum\" \"Data checksum\"\n";

// MD5 of "abc" (RFC 1321's test suite).
constexpr char kMD5OfAbc[] = "900150983cd24fb0d6963f7d28e17f72";

CXURI FileUri(const std::string& path) {
  return CXURI(PathToFileURL(FrameworkPath(path)));
}

CXURI FixtureUri(const std::string& relative) {
  return FileUri(PatchFixturePath(relative));
}

void WriteFile(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// One operation folder of a control file; more holds further "key value" lines.
std::string Operation(const std::string& command,
                      const std::string& source,
                      const std::string& destination,
                      const std::string& more = "") {
  std::string text = "  op\r\n  {\r\n    command \"" + command + "\"\r\n";
  if (!source.empty()) {
    text += "    source-filepath \"" + source + "\"\r\n";
  }
  text += "    destination-filepath \"" + destination + "\"\r\n";
  if (!more.empty()) {
    text += "    " + more + "\r\n";
  }
  return text + "  }\r\n";
}

std::string ControlText(const std::vector<std::string>& operations, const std::string& head = "") {
  std::string text = "dorvane-version 1\r\n" + head + "patch-operations\r\n{\r\n";
  for (const std::string& operation : operations) {
    text += operation;
  }
  return text + "}\r\n";
}

// Whether the log holds a failure record with these details and third texts (its status
// text is the one of the step that failed).
bool HasFailureRecord(const std::string& log, const DorvaneTaskStatus& status) {
  const std::string ending = " - " + Text(status.detailsText) + " - " + Text(status.thirdText);
  size_t start = 0;
  while (start < log.size()) {
    const size_t end = log.find('\n', start);
    const std::string line = log.substr(start, end - start);
    if (line.rfind("STATE_FAILED - ", 0) == 0 && line.size() >= ending.size() &&
        line.compare(line.size() - ending.size(), ending.size(), ending) == 0) {
      return true;
    }
    if (end == std::string::npos) {
      break;
    }
    start = end + 1;
  }
  return false;
}

// The state a failed run must end in: 5, progress 1, no status text, and its failure
// recorded in the details log.
void ExpectFailedAndRecorded(DorvaneTask_ApplyFilePatches& task, const TaskRun& run) {
  EXPECT_TRUE(run.ended);
  EXPECT_EQ(run.status.state, DorvaneTaskState::Failed);
  EXPECT_EQ(run.status.progress, 1.0f);
  EXPECT_TRUE(run.status.statusText.IsEmpty()) << Text(run.status.statusText);
  const std::string log = Text(task.GetDetailsLog());
  EXPECT_TRUE(HasFailureRecord(log, run.status)) << log;
}

int OperationCountOf(const std::string& control) {
  int count = 0;
  for (size_t at = control.find("command "); at != std::string::npos;
       at = control.find("command ", at + 1)) {
    ++count;
  }
  return count;
}

// A copy of a test patch's "before" tree, as a target in the test's folder.
std::string MakeTarget(const TestFolder& folder, const std::string& patch) {
  const std::string target = folder.PathOf("target");
  CopyTree(PatchFixturePath(patch + "/before"), target);
  return target;
}

TEST(DorvaneTaskApplyFilePatches, EveryCommandTurnsBeforeIntoAfter) {
  LoadTestTexts(kTexts);
  TestFolder folder;
  UseTemporaryFolder(folder.Path());
  const std::string target = MakeTarget(folder, "full");
  DorvaneTask_ApplyFilePatches task;
  task.Configure(FixtureUri("full/control.txt"), FixtureUri("full/patch.bin"));
  std::vector<float> progressAtStart;
  task.SetOperationStartHook([&](int) {
    DorvaneTaskStatus status;
    task.GetStatus(status);
    progressAtStart.push_back(status.progress);
  });
  const TaskRun run = RunTaskToEnd(task, FrameworkPath(target), false);
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(run.status.state, DorvaneTaskState::Succeeded) << Text(task.GetDetailsLog());
  EXPECT_EQ(run.status.progress, 1.0f);
  EXPECT_TRUE(run.status.statusText.IsEmpty());
  EXPECT_TRUE(run.questions.empty());
  EXPECT_EQ(TreeDifferences(TreeOf(target), TreeOf(PatchFixturePath("full/after"))), "");
  EXPECT_EQ(Text(task.GetDetailsLog()).find("STATE_FAILED"), std::string::npos);

  // Each operation starts where the efforts of the ones before it put the bar.
  const std::vector<PatchOperation>& operations = task.GetOperations();
  ASSERT_EQ(progressAtStart.size(), operations.size());
  uint64_t total = 0;
  for (const PatchOperation& operation : operations) {
    total += static_cast<uint64_t>(operation.estimatedEffort);
  }
  uint64_t done = 0;
  for (size_t i = 1; i < operations.size(); ++i) {
    done += static_cast<uint64_t>(operations[i - 1].estimatedEffort);
    EXPECT_FLOAT_EQ(progressAtStart[i], static_cast<float>(done) / static_cast<float>(total));
  }
}

struct StageFailureCase {
  const char* name;
  const char* patch;
  const char* data;  // The installation data; null: the patch's own.
  std::function<void(const std::string& target)> prepare;
  // The details text, or its start, from the target's path in Windows form.
  std::function<std::string(const std::string& target)> details;
  bool detailsIsPrefix;
};

// A failure at any stage, answered "no" where it asks, leaves the target byte for byte as
// it was, with state 5 and the failure recorded.
TEST(DorvaneTaskApplyFilePatches, FailureAtEachStageLeavesTheTargetAsBefore) {
  const StageFailureCase cases[] = {
      {"TargetCheck", "full", nullptr,
       [](const std::string& target) { WriteFile(target + "\\edit.bin", "another version"); },
       [](const std::string&) { return std::string("Not viable"); }, false},
      {"DataSize", "full", "basic/patch.bin", nullptr,
       [](const std::string&) { return std::string("Wrong size "); }, true},
      {"CreateFilePayload", "full-payload-checksum", nullptr, nullptr,
       [](const std::string& target) { return "Cannot write " + target + "\\new\\deep\\file.txt"; },
       false},
      // Each record is intact, but the first two new files got each other's: the result
      // must be what the operation's destination-checksum names, not only what its record
      // says.
      {"SwappedCreateRecords", "full-swapped-records", nullptr, nullptr,
       [](const std::string& target) { return "Cannot write " + target + "\\new\\deep\\file.txt"; },
       false},
      {"CreateFilePermissions", "full-perm-create-file", nullptr, nullptr,
       [](const std::string& target) {
         return "Permissions of new " + target + "\\new\\deep\\file.txt";
       },
       false},
      {"EditDiff", "full-diff-command", nullptr, nullptr,
       [](const std::string& target) { return "Cannot patch " + target + "\\data\\config.ini"; },
       false},
      // An edit in place writes its result into the temporary folder first.
      {"EditPermissions", "full-perm-edit-file", nullptr, nullptr,
       [](const std::string& target) {
         return "Permissions of " + target + "\\patcher-temp\\0\\temp-";
       },
       true},
      {"MovePermissions", "full-perm-move-file", nullptr, nullptr,
       [](const std::string& target) { return "Permissions of " + target + "\\moved.txt"; }, false},
      {"CreateFolderPermissions", "full-perm-create-folder", nullptr, nullptr,
       [](const std::string& target) { return "Permissions of folder " + target + "\\new"; },
       false},
  };
  LoadTestTexts(kTexts);
  TestFolder logs;  // Every row's log file goes here; the rows' folders come and go.
  UseTemporaryFolder(logs.Path());
  for (const StageFailureCase& row : cases) {
    SCOPED_TRACE(row.name);
    TestFolder folder;
    const std::string target = MakeTarget(folder, row.patch);
    if (row.prepare) {
      row.prepare(target);
    }
    const auto before = TreeOf(target);
    DorvaneTask_ApplyFilePatches task;
    task.Configure(
        FixtureUri(std::string(row.patch) + "/control.txt"),
        FixtureUri(row.data != nullptr ? row.data : std::string(row.patch) + "/patch.bin"));
    const TaskRun run = RunTaskToEnd(task, FrameworkPath(target), /*answer=*/false);
    ExpectFailedAndRecorded(task, run);
    const std::string details = Text(run.status.detailsText);
    const std::string expected = row.details(target);
    if (row.detailsIsPrefix) {
      EXPECT_EQ(details.rfind(expected, 0), 0u) << details;
    } else {
      EXPECT_EQ(details, expected);
    }
    EXPECT_EQ(TreeDifferences(TreeOf(target), before), "");
  }
}

// A cancel as any operation starts rolls back everything the earlier ones did.
TEST(DorvaneTaskApplyFilePatches, CancelAtEveryOperationRollsBack) {
  LoadTestTexts(kTexts);
  const int count = OperationCountOf(ReadPatchFixture("full/control.txt"));
  ASSERT_GT(count, 10);
  const auto before = TreeOf(PatchFixturePath("full/before"));
  TestFolder logs;  // Every row's log file goes here; the rows' folders come and go.
  UseTemporaryFolder(logs.Path());
  for (int cancelAt = 0; cancelAt < count; ++cancelAt) {
    SCOPED_TRACE(cancelAt);
    TestFolder folder;
    const std::string target = MakeTarget(folder, "full");
    DorvaneTask_ApplyFilePatches task;
    task.Configure(FixtureUri("full/control.txt"), FixtureUri("full/patch.bin"));
    task.SetOperationStartHook([&task, cancelAt](int operation) {
      if (operation == cancelAt) {
        task.Cancel();
      }
    });
    const TaskRun run = RunTaskToEnd(task, FrameworkPath(target), false);
    ExpectFailedAndRecorded(task, run);
    EXPECT_EQ(Text(run.status.detailsText), "Cancelled");
    EXPECT_EQ(TreeDifferences(TreeOf(target), before), "");
  }
}

// Opens a file so that it can be read but not moved or deleted, as another program might.
class LockedFile {
 public:
  explicit LockedFile(const std::string& path)
      : m_handle(::CreateFileW(std::wstring(path.begin(), path.end()).c_str(),
                               GENERIC_READ,
                               FILE_SHARE_READ,
                               nullptr,
                               OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL,
                               nullptr)) {}
  ~LockedFile() { Unlock(); }
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;
  bool IsLocked() const { return m_handle != INVALID_HANDLE_VALUE; }
  void Unlock() {
    if (m_handle != INVALID_HANDLE_VALUE) {
      ::CloseHandle(m_handle);
      m_handle = INVALID_HANDLE_VALUE;
    }
  }

 private:
  HANDLE m_handle;
};

// A move of the finalisation that cannot be made asks; "no" undoes the moves already made
// (replacements and deletions), and the rollback removes what the operations wrote.
TEST(DorvaneTaskApplyFilePatches, FinalisationMoveAnsweredNoRollsBack) {
  LoadTestTexts(kTexts);
  // edit.bin is replaced after data/config.ini; gone.txt is deleted after every
  // replacement and new file.
  TestFolder logs;  // Every row's log file goes here; the rows' folders come and go.
  UseTemporaryFolder(logs.Path());
  for (const char* locked : {"edit.bin", "gone.txt"}) {
    SCOPED_TRACE(locked);
    TestFolder folder;
    const std::string target = MakeTarget(folder, "full");
    const auto before = TreeOf(target);
    const std::string lockedPath = target + "\\" + locked;
    LockedFile lock(lockedPath);
    ASSERT_TRUE(lock.IsLocked());
    DorvaneTask_ApplyFilePatches task;
    task.Configure(FixtureUri("full/control.txt"), FixtureUri("full/patch.bin"));
    const TaskRun run = RunTaskToEnd(task, FrameworkPath(target), false);
    lock.Unlock();
    ExpectFailedAndRecorded(task, run);
    EXPECT_EQ(Text(run.status.detailsText), "Cannot finalise");
    ASSERT_EQ(run.questions.size(), 1u);
    const std::string question = "Cannot move " + lockedPath + " to " + target + "\\patcher-temp\\";
    EXPECT_EQ(run.questions[0].rfind(question, 0), 0u) << run.questions[0];
    EXPECT_EQ(TreeDifferences(TreeOf(target), before), "");
  }
}

// "Yes" retries the same move: once the file is free the run completes.
TEST(DorvaneTaskApplyFilePatches, FinalisationMoveAnsweredYesRetries) {
  LoadTestTexts(kTexts);
  TestFolder folder;
  UseTemporaryFolder(folder.Path());
  const std::string target = MakeTarget(folder, "full");
  LockedFile lock(target + "\\gone.txt");
  ASSERT_TRUE(lock.IsLocked());
  DorvaneTask_ApplyFilePatches task;
  task.Configure(FixtureUri("full/control.txt"), FixtureUri("full/patch.bin"));
  ASSERT_TRUE(task.Start(CXString(CXStringArgument(FrameworkPath(target)))));
  task.Proceed();
  DorvaneTaskStatus status;
  ASSERT_TRUE(WaitForState(task, DorvaneTaskState::Question, status));
  lock.Unlock();
  task.AnswerQuestion(true);
  const TaskRun run = FinishTask(task, false);
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(run.status.state, DorvaneTaskState::Succeeded) << Text(task.GetDetailsLog());
  EXPECT_EQ(TreeDifferences(TreeOf(target), TreeOf(PatchFixturePath("full/after"))), "");
}

// Failures that flags bit 0 ignores, each stopping at another point of its payload record,
// leave the data stream where the next operation's record begins, and leave nothing of
// what they wrote: the operations after them apply normally.
TEST(DorvaneTaskApplyFilePatches, IgnoredFailuresLeaveNothingAndKeepTheDataInStep) {
  LoadTestTexts(kTexts);
  TestFolder folder;
  UseTemporaryFolder(folder.Path());
  const std::string target = MakeTarget(folder, "ignored");
  DorvaneTask_ApplyFilePatches task;
  task.Configure(FixtureUri("ignored/control.txt"), FixtureUri("ignored/patch.bin"));
  const TaskRun run = RunTaskToEnd(task, FrameworkPath(target), false);
  ASSERT_TRUE(run.ended);
  const std::string log = Text(task.GetDetailsLog());
  EXPECT_EQ(run.status.state, DorvaneTaskState::Succeeded) << log;
  EXPECT_TRUE(run.questions.empty());
  EXPECT_EQ(TreeDifferences(TreeOf(target), TreeOf(PatchFixturePath("ignored/after"))), "");
  int ignored = 0;
  for (size_t at = log.find("(failure ignored)"); at != std::string::npos;
       at = log.find("(failure ignored)", at + 1)) {
    ++ignored;
  }
  EXPECT_EQ(ignored, 5) << log;
}

// Destinations that already hold their result (a run interrupted after its finalisation
// began, run again) are kept: their records are read past, and the records after them are
// read from the right place.
TEST(DorvaneTaskApplyFilePatches, DestinationsAlreadyHoldingTheResultAreKept) {
  LoadTestTexts(kTexts);
  TestFolder folder;
  UseTemporaryFolder(folder.Path());
  const std::string target = MakeTarget(folder, "full");
  // A create, an edit to a new name and a move, each before other records.
  for (const char* done : {"new/deep/file.txt", "renamed/edited.bin", "moved.txt"}) {
    WriteFile(target + "/" + done, ReadPatchFixture(std::string("full/after/") + done));
  }
  DorvaneTask_ApplyFilePatches task;
  task.Configure(FixtureUri("full/control.txt"), FixtureUri("full/patch.bin"));
  const TaskRun run = RunTaskToEnd(task, FrameworkPath(target), false);
  ASSERT_TRUE(run.ended);
  const std::string log = Text(task.GetDetailsLog());
  EXPECT_EQ(run.status.state, DorvaneTaskState::Succeeded) << log;
  EXPECT_EQ(TreeDifferences(TreeOf(target), TreeOf(PatchFixturePath("full/after"))), "");
  for (const char* command : {"COMMAND_CREATE_FILE", "COMMAND_EDIT_FILE", "COMMAND_MOVE_FILE"}) {
    EXPECT_NE(log.find(std::string(command) + " - matching file already exists"), std::string::npos)
        << command;
  }
}

// A move copies its source, and no record vouches for the copy: when the operation names
// the result's checksum, a source that is not that file (no source-checksum caught it) fails
// the run, which rolls back.
TEST(DorvaneTaskApplyFilePatches, MovedFileMustMatchItsDestinationChecksum) {
  LoadTestTexts(kTexts);
  const struct {
    const char* name;
    const char* source;
    DorvaneTaskState state;
    const char* details;  // After the target folder.
    const char* third;
  } cases[] = {
      {"Matches", "abc", DorvaneTaskState::Succeeded, "", ""},
      {"Differs", "abd", DorvaneTaskState::Failed, "\\a.txt",
       "Expected 900150983cd24fb0d6963f7d28e17f72, got 4911e516e5aa21d327512e0c8b197616"},
  };
  TestFolder logs;  // Every row's log file goes here; the rows' folders come and go.
  UseTemporaryFolder(logs.Path());
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    TestFolder folder;
    const std::string target = folder.PathOf("target");
    WriteFile(target + "\\a.txt", row.source);
    const auto before = TreeOf(target);
    WriteFile(folder.PathOf("control.txt"),
              ControlText({Operation("move-file", "a.txt", "b.txt",
                                     std::string("destination-checksum \"") + kMD5OfAbc + "\"")}));
    DorvaneTask_ApplyFilePatches task;
    task.Configure(FileUri(folder.PathOf("control.txt")), FixtureUri("basic/patch.bin"));
    const TaskRun run = RunTaskToEnd(task, FrameworkPath(target), /*answer=*/false);
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.status.state, row.state) << Text(task.GetDetailsLog());
    if (row.state == DorvaneTaskState::Succeeded) {
      EXPECT_EQ(ReadFileBytes(target + "\\b.txt"), "abc");
      continue;
    }
    ExpectFailedAndRecorded(task, run);
    EXPECT_EQ(Text(run.status.detailsText), "Cannot copy " + target + row.details);
    EXPECT_EQ(Text(run.status.thirdText), row.third);
    EXPECT_EQ(TreeDifferences(TreeOf(target), before), "");
  }
}

// The target folder of a test folder, holding one file.
std::string TargetWithOneFile(const TestFolder& folder) {
  const std::string target = folder.PathOf("target");
  WriteFile(target + "\\inside.txt", "inside");
  return target;
}

// Runs a control file of a harmless create-folder and then the operation on target, answering
// yes to any question, and checks that the run refused path (shown in Windows form) as one
// outside the target: failed and recorded, no question, nothing changed under folder.
void ExpectPathRefused(const TestFolder& folder,
                       const std::string& target,
                       const std::string& operation,
                       const std::string& shown) {
  // The first operation is harmless: the whole file is refused, not the one operation.
  WriteFile(folder.PathOf("control.txt"),
            ControlText({Operation("create-folder", "", "fine"), operation}));
  const auto before = TreeOf(folder.Path());
  DorvaneTask_ApplyFilePatches task;
  task.Configure(FileUri(folder.PathOf("control.txt")), FixtureUri("basic/patch.bin"));
  const TaskRun run = RunTaskToEnd(task, FrameworkPath(target), true);
  ExpectFailedAndRecorded(task, run);
  EXPECT_EQ(Text(run.status.detailsText), "Not viable");
  EXPECT_EQ(Text(run.status.thirdText), "Invalid path '" + shown + "'");
  EXPECT_TRUE(run.questions.empty());
  EXPECT_EQ(TreeDifferences(TreeOf(folder.Path()), before), "");
}

struct UnconfinedPathCase {
  const char* name;
  const char* command;
  const char* source;
  const char* destination;
  const char* shown;  // The refused path as the details show it (Windows form).
};

// A control file that names any path outside the target, or inside its temporary folder,
// is refused whole before anything changes, inside the target or next to it.
TEST(DorvaneTaskApplyFilePatches, PathsOutsideTheTargetAreRefused) {
  const UnconfinedPathCase cases[] = {
      {"Parent", "create-file", "", "../outside.txt", "..\\outside.txt"},
      {"ParentInside", "create-file", "", "a/../../outside.txt", "a\\..\\..\\outside.txt"},
      {"Absolute", "create-file", "", "/outside.txt", "\\outside.txt"},
      {"Drive", "create-file", "", "C:/outside.txt", "C:\\outside.txt"},
      {"DriveRelative", "create-file", "", "C:outside.txt", "C:outside.txt"},
      {"Network", "delete-file", "", "//server/share/x.txt", "\\\\server\\share\\x.txt"},
      {"Backslash", "delete-file", "", "..\\outside.txt", "..\\outside.txt"},
      {"Dot", "create-folder", "", "a/./b", "a\\.\\b"},
      {"EmptyComponent", "create-folder", "", "a//b", "a\\\\b"},
      {"TrailingSeparator", "delete-folder", "", "a/", "a\\"},
      {"DotsAndSpace", "create-file", "", ".. /outside.txt", ".. \\outside.txt"},
      {"TrailingDot", "delete-file", "", "patcher-temp.", "patcher-temp."},
      {"TemporaryFolder", "delete-folder", "", "patcher-temp", "patcher-temp"},
      {"TemporaryFolderCase", "create-file", "", "Patcher-Temp/x.txt", "Patcher-Temp\\x.txt"},
      {"NoDestination", "delete-file", "", "", ""},
      {"EditSourceOutside", "edit-file", "../secret.txt", "copy.txt", "..\\secret.txt"},
      {"MoveWithoutSource", "move-file", "", "copy.txt", ""},
      // Windows takes these names for devices in any folder, whatever follows a '.'.
      {"Device", "create-file", "", "AUX", "AUX"},
      {"DeviceFolder", "create-file", "", "sub/con/x.txt", "sub\\con\\x.txt"},
      {"DeviceWithExtensions", "create-folder", "", "Com1.tar.gz", "Com1.tar.gz"},
      {"DeviceBlanksBeforeExtension", "delete-file", "", "lpt9  .log", "lpt9  .log"},
      {"DeviceTrailingDotsAndBlanks", "delete-folder", "", "a/PRN. .", "a\\PRN. ."},
      {"DeviceSuperscriptDigit", "create-file", "", "COM\xc2\xb2", "COM\xc2\xb2"},
      {"MoveFromDevice", "move-file", "AUX", "copy.txt", "AUX"},
      {"EditFromDevice", "edit-file", "sub/nul.txt", "copy.txt", "sub\\nul.txt"},
  };
  LoadTestTexts(kTexts);
  TestFolder logs;  // Every row's log file goes here; the rows' folders come and go.
  UseTemporaryFolder(logs.Path());
  for (const UnconfinedPathCase& row : cases) {
    SCOPED_TRACE(row.name);
    TestFolder folder;
    WriteFile(folder.PathOf("secret.txt"), "next to the target");
    const std::string target = TargetWithOneFile(folder);
    ExpectPathRefused(folder, target, Operation(row.command, row.source, row.destination),
                      row.shown);
  }
}

// Names that only look like devices are ordinary names.
TEST(DorvaneTaskApplyFilePatches, NamesLikeDevicesAreOrdinaryNames) {
  const char* const names[] = {"COM10", "LPT", "auxiliary", "con-fig.txt", "nul_", "x.aux"};
  LoadTestTexts(kTexts);
  TestFolder logs;
  UseTemporaryFolder(logs.Path());
  TestFolder folder;
  const std::string target = folder.PathOf("target");
  fs::create_directories(target);
  std::vector<std::string> operations;
  for (const char* name : names) {
    operations.push_back(Operation("create-folder", "", name));
  }
  WriteFile(folder.PathOf("control.txt"), ControlText(operations));
  DorvaneTask_ApplyFilePatches task;
  task.Configure(FileUri(folder.PathOf("control.txt")), FixtureUri("basic/patch.bin"));
  const TaskRun run = RunTaskToEnd(task, FrameworkPath(target), false);
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(run.status.state, DorvaneTaskState::Succeeded) << Text(task.GetDetailsLog());
  for (const char* name : names) {
    EXPECT_TRUE(fs::is_directory(target + "\\" + name)) << name;
  }
}

// The short (8.3) name a folder called "patcher-temp" gets (under Wine it follows from the
// name alone); empty when the file system makes none.
std::string TemporaryFolderShortName() {
  TestFolder scratch;
  const std::string name = "patcher-temp";
  fs::create_directories(scratch.PathOf(name));
  wchar_t shortPath[MAX_PATH];
  const DWORD length =
      ::GetShortPathNameW(fs::path(scratch.PathOf(name)).c_str(), shortPath, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) {
    return "";
  }
  const std::string shortName = fs::path(shortPath).filename().string();
  return shortName == name ? "" : shortName;
}

// The temporary folder under its short name is still the temporary folder: refused before
// anything happens when it is already there (left by an interrupted run), and at the
// operation, with a rollback, when the run makes it.
TEST(DorvaneTaskApplyFilePatches, ShortNameOfTheTemporaryFolderIsRefused) {
  const std::string alias = TemporaryFolderShortName();
  if (alias.empty()) {
    GTEST_SKIP() << "this file system makes no short names";
  }
  struct Case {
    const char* name;
    bool leftOver;  // "patcher-temp" with a file is there before the run.
    std::string operation;
    std::string shown;
  };
  const Case cases[] = {
      {"LeftOver", true, Operation("create-file", "", alias + "/x.txt"), alias + "\\x.txt"},
      {"LeftOverSource", true, Operation("move-file", alias + "/old.tmp", "copy.txt"),
       alias + "\\old.tmp"},
      {"MadeByTheRun", false, Operation("delete-folder", "", alias), alias},
  };
  LoadTestTexts(kTexts);
  TestFolder logs;
  UseTemporaryFolder(logs.Path());
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    TestFolder folder;
    const std::string target = TargetWithOneFile(folder);
    if (row.leftOver) {
      WriteFile(target + "\\patcher-temp\\old.tmp", "old");
    }
    ExpectPathRefused(folder, target, row.operation, row.shown);
  }
}

// A product folder whose name is the temporary folder's short name, removed by another
// program while the run goes on: the name then reaches the temporary folder, and the next
// operation that names it is refused rather than carried out in there. The run rolls back and
// leaves no "patcher-temp" behind.
TEST(DorvaneTaskApplyFilePatches, FolderNamedLikeTheTemporaryFolderGoneDuringTheRunIsRefused) {
  const std::string alias = TemporaryFolderShortName();
  if (alias.empty()) {
    GTEST_SKIP() << "this file system makes no short names";
  }
  const struct {
    const char* name;
    std::string operation;
    std::string shown;
  } cases[] = {
      {"CreateFolder", Operation("create-folder", "", alias + "/b"), alias + "\\b"},
      {"CreateFile", Operation("create-file", "", alias + "/two.txt"), alias + "\\two.txt"},
  };
  LoadTestTexts(kTexts);
  TestFolder logs;
  UseTemporaryFolder(logs.Path());
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    TestFolder folder;
    const std::string target = TargetWithOneFile(folder);
    const auto before = TreeOf(target);
    fs::create_directories(target + "\\" + alias);
    // The first operation sees the product folder under that name.
    WriteFile(folder.PathOf("control.txt"),
              ControlText({Operation("create-folder", "", alias + "/a"), row.operation}));
    DorvaneTask_ApplyFilePatches task;
    // The create-file takes the first record, a create-file's.
    task.Configure(FileUri(folder.PathOf("control.txt")), FixtureUri("extras/patch.bin"));
    task.SetOperationStartHook([&target, &alias](int operation) {
      if (operation == 1) {
        std::error_code error;
        fs::remove_all(target + "\\" + alias + "\\a", error);
        fs::remove(target + "\\" + alias, error);
      }
    });
    const TaskRun run = RunTaskToEnd(task, FrameworkPath(target), /*answer=*/false);
    ExpectFailedAndRecorded(task, run);
    EXPECT_EQ(Text(run.status.detailsText), "Not viable");
    EXPECT_EQ(Text(run.status.thirdText), "Invalid path '" + row.shown + "'");
    EXPECT_TRUE(run.questions.empty());
    EXPECT_FALSE(fs::exists(target + "\\patcher-temp"));
    EXPECT_EQ(TreeDifferences(TreeOf(target), before), "");
  }
}

// The temporary folder, removed by someone else while it is empty, is made again with the
// next temporary name: the run still puts its result in place and leaves no folder behind.
TEST(DorvaneTaskApplyFilePatches, TemporaryFolderRemovedDuringTheRunIsMadeAgain) {
  LoadTestTexts(kTexts);
  TestFolder logs;
  UseTemporaryFolder(logs.Path());
  TestFolder folder;
  const std::string target = TargetWithOneFile(folder);
  // The move in place writes its copy under a temporary name first.
  WriteFile(folder.PathOf("control.txt"),
            ControlText({Operation("create-folder", "", "a"),
                         Operation("move-file", "inside.txt", "inside.txt")}));
  DorvaneTask_ApplyFilePatches task;
  task.Configure(FileUri(folder.PathOf("control.txt")), FixtureUri("extras/patch.bin"));
  bool removed = false;
  task.SetOperationStartHook([&target, &removed](int operation) {
    if (operation == 1) {
      removed = fs::remove(target + "\\patcher-temp");
    }
  });
  const TaskRun run = RunTaskToEnd(task, FrameworkPath(target), /*answer=*/false);
  ASSERT_TRUE(removed);
  EXPECT_EQ(run.status.state, DorvaneTaskState::Succeeded) << Text(task.GetDetailsLog());
  EXPECT_TRUE(run.questions.empty());
  EXPECT_EQ(ReadFileBytes(target + "\\inside.txt"), "inside");
  EXPECT_TRUE(fs::is_directory(target + "\\a"));
  EXPECT_FALSE(fs::exists(target + "\\patcher-temp"));
}

// Another program can write the temporary folder: a longer file planted under a temporary
// name the moment the run hands it out is emptied by the run's write, so a move in place,
// which no checksum vouches for, still puts exactly its source back, never the source
// followed by the planted file's tail.
TEST(DorvaneTaskApplyFilePatches, FilePlantedUnderATemporaryNameIsNotMixedIn) {
  LoadTestTexts(kTexts);
  TestFolder logs;
  UseTemporaryFolder(logs.Path());
  TestFolder folder;
  const std::string target = folder.PathOf("target");
  WriteFile(target + "\\a.txt", "abc");
  WriteFile(folder.PathOf("control.txt"),
            ControlText({Operation("move-file", "a.txt", "a.txt", "flags 2")}));
  DorvaneTask_ApplyFilePatches task;
  task.Configure(FileUri(folder.PathOf("control.txt")), FixtureUri("basic/patch.bin"));
  int planted = 0;
  task.SetTemporaryPathHook([&planted](const CXString& path) {
    if (planted++ == 0) {
      WriteFile(Text(CXFileSystem::ToWindowsPath(path)), std::string(100, 'X'));
    }
  });
  const TaskRun run = RunTaskToEnd(task, FrameworkPath(target), /*answer=*/false);
  ASSERT_TRUE(run.ended);
  EXPECT_GT(planted, 0);
  EXPECT_EQ(run.status.state, DorvaneTaskState::Succeeded) << Text(task.GetDetailsLog());
  EXPECT_EQ(ReadFileBytes(target + "\\a.txt"), "abc");
  EXPECT_FALSE(fs::exists(target + "\\patcher-temp"));
}

// A path through a junction or symbolic link, or one that ends at it, is refused: the
// run never writes, deletes or reads through one.
TEST(DorvaneTaskApplyFilePatches, PathsThroughALinkAreRefused) {
  const UnconfinedPathCase cases[] = {
      {"CreateInside", "create-file", "", "linked/new.txt", "linked\\new.txt"},
      {"CreateDeeper", "create-folder", "", "linked/sub/deeper", "linked\\sub\\deeper"},
      {"DeleteInside", "delete-file", "", "linked/keep.txt", "linked\\keep.txt"},
      {"DeleteTheLink", "delete-folder", "", "linked", "linked"},
      {"EditInPlace", "edit-file", "linked/keep.txt", "linked/keep.txt", "linked\\keep.txt"},
      {"MoveOut", "move-file", "linked/keep.txt", "copy.txt", "linked\\keep.txt"},
  };
  LoadTestTexts(kTexts);
  TestFolder logs;
  UseTemporaryFolder(logs.Path());
  for (const UnconfinedPathCase& row : cases) {
    SCOPED_TRACE(row.name);
    TestFolder folder;
    WriteFile(folder.PathOf("outside\\keep.txt"), "keep");
    const std::string target = TargetWithOneFile(folder);
    FolderLink link(FrameworkPath(target + "\\linked"), FrameworkPath(folder.PathOf("outside")));
    if (!link.IsMade()) {
      GTEST_SKIP() << "links cannot be made here";
    }
    ExpectPathRefused(folder, target, Operation(row.command, row.source, row.destination),
                      row.shown);
    EXPECT_EQ(ReadFileBytes(folder.PathOf("outside\\keep.txt")), "keep");
  }
}

// A path longer than the system takes, as a whole or in one component, is refused before
// anything is made; a component at the limit is an ordinary name.
TEST(DorvaneTaskApplyFilePatches, PathsBeyondTheSystemLimitsAreRefused) {
  std::string longPath;
  while (longPath.size() < 32768) {
    longPath += "d/";
  }
  longPath += "f.txt";
  struct Case {
    const char* name;
    std::string destination;
  };
  const Case cases[] = {
      {"Component", "a/" + std::string(256, 'n') + "/f.txt"},
      {"WholePath", longPath},
  };
  LoadTestTexts(kTexts);
  TestFolder logs;
  UseTemporaryFolder(logs.Path());
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    TestFolder folder;
    const std::string target = TargetWithOneFile(folder);
    std::string shown = row.destination;
    std::replace(shown.begin(), shown.end(), '/', '\\');
    ExpectPathRefused(folder, target, Operation("create-folder", "", row.destination), shown);
  }

  TestFolder folder;
  const std::string target = folder.PathOf("target");
  fs::create_directories(target);
  const std::string longest(255, 'n');
  WriteFile(folder.PathOf("control.txt"), ControlText({Operation("create-folder", "", longest)}));
  DorvaneTask_ApplyFilePatches task;
  task.Configure(FileUri(folder.PathOf("control.txt")), FixtureUri("basic/patch.bin"));
  const TaskRun run = RunTaskToEnd(task, FrameworkPath(target), false);
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(run.status.state, DorvaneTaskState::Succeeded) << Text(task.GetDetailsLog());
  EXPECT_TRUE(fs::is_directory(target + "\\" + longest));
}

// A destination far deeper than the classic path limit is made, and the folders made for it
// go again when the run is stopped after it.
TEST(DorvaneTaskApplyFilePatches, DeepDestinationIsMadeAndGoesOnRollback) {
  constexpr int kDepth = 300;
  std::string deep;
  for (int level = 0; level < kDepth; ++level) {
    deep += "level/";
  }
  // The basic patch's first records: the edit of data/config.ini, then the empty file.
  const std::string control =
      ControlText({Operation("edit-file", "data/config.ini", "data/config.ini",
                             "source-checksum \"07691ad204baae4624a505b077362eda\"\r\n"
                             "    destination-checksum \"0ab5576ee60532a55bbd0a571c66a16b\""),
                   Operation("create-file", "", deep + "empty.txt",
                             "destination-checksum \"d41d8cd98f00b204e9800998ecf8427e\""),
                   Operation("create-folder", "", "later")});
  LoadTestTexts(kTexts);
  TestFolder logs;
  UseTemporaryFolder(logs.Path());
  for (const bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "Stopped" : "Completed");
    TestFolder folder;
    const std::string target = MakeTarget(folder, "basic");
    const auto before = TreeOf(target);
    WriteFile(folder.PathOf("control.txt"), control);
    DorvaneTask_ApplyFilePatches task;
    task.Configure(FileUri(folder.PathOf("control.txt")), FixtureUri("basic/patch.bin"));
    task.SetOperationStartHook([&task, stop](int operation) {
      if (stop && operation == 2) {
        task.Cancel();
      }
    });
    const TaskRun run = RunTaskToEnd(task, FrameworkPath(target), false);
    ASSERT_TRUE(run.ended);
    const CXString file((FrameworkPath(target) + "/" + deep + "empty.txt").c_str());
    if (stop) {
      ExpectFailedAndRecorded(task, run);
      EXPECT_EQ(TreeDifferences(TreeOf(target), before), "");
      EXPECT_FALSE(fs::exists(target + "\\level"));
      continue;
    }
    EXPECT_EQ(run.status.state, DorvaneTaskState::Succeeded) << Text(task.GetDetailsLog());
    EXPECT_TRUE(CXFileSystem::Exists(file));
    // Taken down the way the run would, so that the folder's own clean-up stays quick.
    ASSERT_EQ(CXFileSystem::Delete(file), CXResult::OK);
    std::vector<CXString> chain;
    std::string path = FrameworkPath(target);
    for (int level = 0; level < kDepth; ++level) {
      path += "/level";
      chain.emplace_back(path.c_str());
    }
    EXPECT_TRUE(RemoveFolderChain(
        chain, [](const CXString& at, const CXString&) { return CXFileSystem::Delete(at); }));
  }
}

// A target at a drive root has no parent folder for a downloaded or joined data file: the
// run fails with the text of that step and writes nothing anywhere.
TEST(DorvaneTaskApplyFilePatches, TargetAtADriveRootFailsCleanly) {
  struct Case {
    const char* name;
    const char* dataUri;
    const char* details;
  };
  const Case cases[] = {
      {"Download", "http://127.0.0.1:9/patch.bin", "No download file under ''"},
      // Without a data URI and without a built-in data file, the parts would be joined.
      {"Parts", "", "Parts not joined ''"},
  };
  LoadTestTexts(kTexts);
  TestFolder logs;  // Every row's log file goes here; the rows' folders come and go.
  UseTemporaryFolder(logs.Path());
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    TestFolder folder;
    WriteFile(folder.PathOf("control.txt"), ControlText({}));
    DorvaneTask_ApplyFilePatches task;
    task.Configure(FileUri(folder.PathOf("control.txt")), CXURI(row.dataUri));
    const TaskRun run = RunTaskToEnd(task, "C:/", false);
    ExpectFailedAndRecorded(task, run);
    EXPECT_EQ(Text(run.status.detailsText), row.details);
    EXPECT_FALSE(fs::exists("C:\\patcher-temp"));
  }
}

// A run that made the target folder and then failed, before the operations or during
// them, removes the folders it made.
TEST(DorvaneTaskApplyFilePatches, FailedRunRemovesTheTargetFolderItMade) {
  struct Case {
    const char* name;
    const char* head;
    const char* data;
    const char* details;
  };
  const Case cases[] = {
      {"MissingDataFile", "", "missing.bin", "Missing data file:"},
      {"WrongDataSize", "datafilesize 1\r\n", "basic/patch.bin", "Wrong size 1 "},
  };
  LoadTestTexts(kTexts);
  TestFolder logs;  // Every row's log file goes here; the rows' folders come and go.
  UseTemporaryFolder(logs.Path());
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    TestFolder folder;
    WriteFile(folder.PathOf("control.txt"),
              ControlText({Operation("create-file", "", "x.txt")}, row.head));
    fs::create_directories(folder.PathOf("outer"));
    DorvaneTask_ApplyFilePatches task;
    const std::string data = row.data;
    task.Configure(FileUri(folder.PathOf("control.txt")),
                   data == "missing.bin" ? FileUri(folder.PathOf(data)) : FixtureUri(data));
    const TaskRun run =
        RunTaskToEnd(task, FrameworkPath(folder.PathOf("outer\\made\\target")), false);
    ExpectFailedAndRecorded(task, run);
    EXPECT_EQ(Text(run.status.detailsText).rfind(row.details, 0), 0u)
        << Text(run.status.detailsText);
    EXPECT_EQ(TreeDifferences(TreeOf(folder.PathOf("outer")), {}), "");
  }
}

// Runs the control file in the folder over the target, whose checks pass when reason is
// empty (the run then ends at the missing installation data); nothing on disk changes.
void ExpectTargetChecksEnd(const TestFolder& folder,
                           const std::string& target,
                           const std::string& reason) {
  const auto before = TreeOf(target);
  DorvaneTask_ApplyFilePatches task;
  task.Configure(FileUri(folder.PathOf("control.txt")), FileUri(folder.PathOf("none.bin")));
  const TaskRun run = RunTaskToEnd(task, FrameworkPath(target), false);
  ExpectFailedAndRecorded(task, run);
  if (!reason.empty()) {
    EXPECT_EQ(Text(run.status.detailsText), "Not viable");
    EXPECT_EQ(Text(run.status.thirdText), reason);
  } else {
    EXPECT_EQ(Text(run.status.detailsText).rfind("Missing data ", 0), 0u)
        << Text(run.status.thirdText);
  }
  EXPECT_EQ(TreeDifferences(TreeOf(target), before), "");
}

struct TargetCheckCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;  // Relative path, content.
  std::vector<std::string> folders;
  std::vector<std::string> operations;
  // The reason from the target's path in Windows form; empty when the checks pass.
  std::function<std::string(const std::string& target)> reason;
};

// Every check stops the run with its reason, before anything changes; what the checks
// accept goes on to the installation data (missing here, which ends the run).
TEST(DorvaneTaskApplyFilePatches, TargetChecksGiveTheirReasons) {
  const std::string noChecksum(32, '0');
  const std::string abcSource = std::string("source-checksum \"") + kMD5OfAbc + "\"";
  const std::string abcResult = std::string("destination-checksum \"") + kMD5OfAbc + "\"";
  const TargetCheckCase cases[] = {
      {"FolderOverFile",
       {{"f", "x"}},
       {},
       {Operation("create-folder", "", "f")},
       [](const std::string& t) { return "Plain file " + t + "\\f"; }},
      {"FolderDeletionOverFile",
       {{"f", "x"}},
       {},
       {Operation("delete-folder", "", "f")},
       [](const std::string& t) { return "Plain file " + t + "\\f"; }},
      {"FileDeletionOverFolder",
       {},
       {"d"},
       {Operation("delete-file", "", "d")},
       [](const std::string& t) { return "Folder " + t + "\\d"; }},
      {"SourceMissing",
       {},
       {},
       {Operation("edit-file", "s.txt", "s.txt", "source-checksum \"" + noChecksum + "\"")},
       [](const std::string& t) { return "Unreadable " + t + "\\s.txt"; }},
      {"SourceAnotherVersion",
       {{"s.txt", "abc"}},
       {},
       {Operation("move-file", "s.txt", "m.txt", "source-checksum \"" + noChecksum + "\"")},
       [&noChecksum](const std::string& t) {
         return "Mismatch " + t + "\\s.txt " + noChecksum + " " + kMD5OfAbc;
       }},
      {"DestinationOccupied",
       {{"o.txt", "abc"}},
       {},
       {Operation("create-file", "", "o.txt")},
       [](const std::string& t) { return "Occupied " + t + "\\o.txt"; }},
      {"DestinationOccupiedByAnother",
       {{"o.txt", "abcd"}},
       {},
       {Operation("create-file", "", "o.txt",
                  std::string("destination-checksum \"") + kMD5OfAbc + "\"")},
       [](const std::string& t) { return "Occupied by another " + t + "\\o.txt"; }},
      {"NoSpace",
       {},
       {},
       {Operation("create-file", "", "big.bin", "estimated-effort 4611686018427387904")},
       [](const std::string&) { return std::string("No space"); }},
      // A file that several operations name is read once, yet each operation is held to
      // its own checksum.
      {"SourceOfAnotherVersionTheSecondTime",
       {{"s.txt", "abc"}},
       {},
       {Operation("move-file", "s.txt", "m1.txt", abcSource),
        Operation("move-file", "s.txt", "m2.txt", "source-checksum \"" + noChecksum + "\"")},
       [&noChecksum](const std::string& t) {
         return "Mismatch " + t + "\\s.txt " + noChecksum + " " + kMD5OfAbc;
       }},
      {"DestinationOfAnotherResultTheSecondTime",
       {{"o.txt", "abc"}},
       {},
       {Operation("create-file", "", "o.txt", abcResult),
        Operation("create-file", "", "o.txt", "destination-checksum \"" + noChecksum + "\"")},
       [](const std::string& t) { return "Occupied by another " + t + "\\o.txt"; }},
      {"SourceThenDestinationOfAnotherResult",
       {{"s.txt", "abc"}},
       {},
       {Operation("move-file", "s.txt", "m1.txt", abcSource),
        Operation("create-file", "", "s.txt", "destination-checksum \"" + noChecksum + "\"")},
       [](const std::string& t) { return "Occupied by another " + t + "\\s.txt"; }},
      // Accepted: a deletion of nothing, a source checksum without a source, a
      // destination that already holds the result, an edit in place over anything.
      {"DeletionOfNothing", {}, {}, {Operation("delete-file", "", "nothing.txt")}, nullptr},
      {"ChecksumWithoutSource",
       {},
       {},
       {Operation("create-file", "", "n.txt", "source-checksum \"" + noChecksum + "\"")},
       nullptr},
      {"DestinationHoldsTheResult",
       {{"o.txt", "abc"}},
       {},
       {Operation("create-file", "", "o.txt",
                  std::string("destination-checksum \"") + kMD5OfAbc + "\"")},
       nullptr},
      {"EditInPlace",
       {{"s.txt", "abc"}},
       {},
       {Operation("edit-file", "s.txt", "s.txt",
                  std::string("source-checksum \"") + kMD5OfAbc +
                      "\"\r\n    destination-checksum \"" + noChecksum + "\"")},
       nullptr},
      {"SameFileEveryTimeAsExpected",
       {{"s.txt", "abc"}},
       {},
       {Operation("move-file", "s.txt", "m1.txt", abcSource),
        Operation("create-file", "", "s.txt", abcResult),
        Operation("move-file", "s.txt", "m2.txt", abcSource)},
       nullptr},
  };
  LoadTestTexts(kTexts);
  TestFolder logs;  // Every row's log file goes here; the rows' folders come and go.
  UseTemporaryFolder(logs.Path());
  for (const TargetCheckCase& row : cases) {
    SCOPED_TRACE(row.name);
    TestFolder folder;
    const std::string target = folder.PathOf("target");
    fs::create_directories(target);
    for (const auto& [path, content] : row.files) {
      WriteFile(target + "\\" + path, content);
    }
    for (const std::string& path : row.folders) {
      fs::create_directories(target + "\\" + path);
    }
    WriteFile(folder.PathOf("control.txt"), ControlText(row.operations));
    ExpectTargetChecksEnd(folder, target, row.reason ? row.reason(target) : std::string());
  }
}

// Sources are hashed side by side and ahead of the checks, yet the run still names the
// first operation in list order whose source fails, wherever it stands among many.
TEST(DorvaneTaskApplyFilePatches, TargetChecksNameTheFirstFailingOfManySources) {
  constexpr int kSources = 40;  // More than are hashed ahead of the checks at once.
  const std::string anotherChecksum(32, '0');
  const struct {
    const char* name;
    int mismatched;  // The source whose checksum is wrong; -1: none.
    int missing;     // The source that is not there; -1: none.
    std::function<std::string(const std::string& target)> reason;  // Null: checks pass.
  } cases[] = {
      {"MismatchBeforeMissing", 30, 31,
       [&](const std::string& t) {
         return "Mismatch " + t + "\\s30.txt " + anotherChecksum + " " + kMD5OfAbc;
       }},
      {"MissingBeforeMismatch", 38, 2,
       [](const std::string& t) { return "Unreadable " + t + "\\s2.txt"; }},
      {"AllMatch", -1, -1, nullptr},
  };
  LoadTestTexts(kTexts);
  TestFolder logs;
  UseTemporaryFolder(logs.Path());
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    TestFolder folder;
    const std::string target = folder.PathOf("target");
    fs::create_directories(target);
    std::vector<std::string> operations;
    for (int i = 0; i < kSources; ++i) {
      const std::string name = "s" + std::to_string(i) + ".txt";
      if (i != row.missing) {
        WriteFile(target + "\\" + name, "abc");
      }
      const std::string checksum = i == row.mismatched ? anotherChecksum : kMD5OfAbc;
      operations.push_back(Operation("move-file", name, "m" + std::to_string(i) + ".txt",
                                     "source-checksum \"" + checksum + "\""));
    }
    WriteFile(folder.PathOf("control.txt"), ControlText(operations));
    ExpectTargetChecksEnd(folder, target, row.reason ? row.reason(target) : std::string());
  }
}

// A local installation data file is hashed while the target is checked and the operations
// run. Whichever fails first, the run ends as it would have with the steps one after the
// other: failed with the first check's texts, no question put (not even one an operation
// on wrong data would ask), the target as before, and the data file no longer held open.
TEST(DorvaneTaskApplyFilePatches, DataHashedDuringTheChecksFailsAsBefore) {
  const struct {
    const char* name;
    const char* patch;
    bool anotherDataChecksum;
    bool damagedData;    // Bytes in its middle changed, its checksum as before.
    bool anotherSource;  // The target check fails.
    const char* details;
  } cases[] = {
      {"DataOfAnotherChecksum", "full", true, false, false, "Data checksum"},
      {"DamagedDataAnOperationTripsOver", "full", false, true, false, "Data checksum"},
      // The first operation fails to set permissions and would ask.
      {"DataOfAnotherChecksumBehindAQuestion", "full-perm-create-file", true, false, false,
       "Data checksum"},
      {"TargetCheckFailsFirst", "full", true, false, true, "Not viable"},
  };
  LoadTestTexts(kTexts);
  TestFolder logs;
  UseTemporaryFolder(logs.Path());
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const std::string control = ReadPatchFixture(std::string(row.patch) + "/control.txt");
    const std::string checksumLine = "datafilechecksum \"";
    const size_t checksumAt = control.find(checksumLine);
    ASSERT_NE(checksumAt, std::string::npos);
    TestFolder folder;
    const std::string target = MakeTarget(folder, row.patch);
    if (row.anotherSource) {
      WriteFile(target + "\\edit.bin", "another version");
    }
    std::string text = control;
    if (row.anotherDataChecksum) {
      text.replace(checksumAt + checksumLine.size(), 32, std::string(32, '0'));
    }
    WriteFile(folder.PathOf("control.txt"), text);
    const std::string data = folder.PathOf("patch.bin");
    std::string bytes = ReadPatchFixture(std::string(row.patch) + "/patch.bin");
    if (row.damagedData) {
      for (size_t at = bytes.size() / 3; at < bytes.size() * 2 / 3; ++at) {
        bytes[at] = static_cast<char>(bytes[at] ^ 0x5a);
      }
    }
    WriteFile(data, bytes);
    const auto before = TreeOf(target);
    DorvaneTask_ApplyFilePatches task;
    task.Configure(FileUri(folder.PathOf("control.txt")), FileUri(data));
    const TaskRun run = RunTaskToEnd(task, FrameworkPath(target), false);
    ExpectFailedAndRecorded(task, run);
    EXPECT_EQ(Text(run.status.detailsText), row.details);
    EXPECT_TRUE(run.questions.empty()) << run.questions.front();
    EXPECT_EQ(TreeDifferences(TreeOf(target), before), "");
    // Refused while any handle of the run still has the file open.
    EXPECT_TRUE(::DeleteFileA(data.c_str())) << ::GetLastError();
  }
}

// With the installation data at hand, sources are compared while the operations already
// run. A source of another version still ends the run as the target check would have: no
// question is put (not even one an earlier operation would ask), the texts are the check's,
// and the target is as before.
TEST(DorvaneTaskApplyFilePatches, SourceOfAnotherVersionFoundDuringTheOperationsEndsTheRun) {
  const struct {
    const char* name;
    const char* patch;
    const char* source;  // Given the content "abc" before the run.
  } cases[] = {
      // The operation before it fails to set permissions and would ask.
      {"BehindAPermissionQuestion", "full-perm-create-file", "rename-src.bin"},
      // Its own diff does not apply to the other version.
      {"WhoseEditFails", "full", "edit.bin"},
  };
  LoadTestTexts(kTexts);
  TestFolder logs;
  UseTemporaryFolder(logs.Path());
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    TestFolder folder;
    const std::string target = MakeTarget(folder, row.patch);
    WriteFile(target + "\\" + row.source, "abc");
    const std::string control = ReadPatchFixture(std::string(row.patch) + "/control.txt");
    const size_t sourceAt = control.find(std::string("source-filepath \"") + row.source);
    const std::string checksumKey = "source-checksum \"";
    const size_t checksumAt = control.find(checksumKey, sourceAt);
    ASSERT_NE(checksumAt, std::string::npos);
    const std::string expected = control.substr(checksumAt + checksumKey.size(), 32);
    const auto before = TreeOf(target);
    DorvaneTask_ApplyFilePatches task;
    task.Configure(FixtureUri(std::string(row.patch) + "/control.txt"),
                   FixtureUri(std::string(row.patch) + "/patch.bin"));
    const TaskRun run = RunTaskToEnd(task, FrameworkPath(target), /*answer=*/false);
    ExpectFailedAndRecorded(task, run);
    EXPECT_TRUE(run.questions.empty()) << run.questions.front();
    EXPECT_EQ(Text(run.status.detailsText), "Not viable");
    EXPECT_EQ(Text(run.status.thirdText),
              "Mismatch " + target + "\\" + row.source + " " + expected + " " + kMD5OfAbc);
    EXPECT_EQ(TreeDifferences(TreeOf(target), before), "");
  }
}

}  // namespace
