#include "patch/DorvaneTask_ApplyFilePatches.h"

#include "io/CXStreamFile.h"

#include "PatchTestSupport.h"
#include "foundation/support/TestFolder.h"
#include "foundation/support/TestText.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr char kTexts[] =
    "\"$dorvane_task_result_checksum_mismatch\" \"mismatch $1 $2\"\n"
    "\"$dorvane_task_failed_read_datastreamsize\" \"size $1\"\n"
    "\"$dorvane_task_copy_failed\" \"copy $1\"\n"
    "\"$dorvane_task_error_on_stream\" \"stream $1\"\n"
    "\"$dorvane_task_failed_read_checksum\" \"checksum $1\"\n";

// One line of records.txt: command, destination, data size, checksum.
struct Record {
  std::string command;
  std::string path;
  uint64_t size = 0;
  std::string checksum;
};

std::vector<Record> RecordsOf(const std::string& patch) {
  std::istringstream lines(ReadPatchFixture(patch + "/records.txt"));
  std::vector<Record> records;
  Record record;
  while (lines >> record.command >> record.path >> record.size >> record.checksum) {
    records.push_back(record);
  }
  return records;
}

// A task reading the installation data of a generated patch.
std::unique_ptr<DorvaneTask_ApplyFilePatches> TaskReading(const std::string& patch) {
  LoadTestTexts(kTexts);
  auto task = std::make_unique<DorvaneTask_ApplyFilePatches>();
  auto data = std::make_unique<CXStreamFile>();
  EXPECT_TRUE(data->Open(PatchFixturePath(patch + "/patch.bin"), CXStreamFileMode::ReadExisting));
  task->AdoptInstallationData(std::move(data));
  return task;
}

struct Target {
  explicit Target(const TestFolder& folder, const std::string& name) : path(folder.PathOf(name)) {
    EXPECT_TRUE(file.Open(path, CXStreamFileMode::CreateOrEmpty));
  }
  std::string Bytes() {
    file.Close();
    return ReadFileBytes(path);
  }
  std::string path;
  CXStreamFile file;
};

// The records are read in operation order. A create record gives the file; an edit record
// holds a diff, so copying it as a file fails the check against the result's checksum, and
// the next record is read from the right place all the same.
TEST(DorvaneTaskApplyFilePatches, CopyPayloadReadsRecordsInOrder) {
  TestFolder folder;
  const std::vector<Record> records = RecordsOf("basic");
  ASSERT_EQ(records.size(), 4u);
  auto task = TaskReading("basic");
  for (size_t i = 0; i < records.size(); ++i) {
    const Record& record = records[i];
    SCOPED_TRACE(record.path);
    Target target(folder, "out-" + std::to_string(i));
    CXString errorText("stale");
    const bool copied = task->CopyPayload(&target.file, errorText);
    const std::string bytes = target.Bytes();
    EXPECT_EQ(bytes.size(), record.size);
    if (record.command == "create-file") {
      EXPECT_TRUE(copied);
      EXPECT_TRUE(errorText.IsEmpty());
      EXPECT_EQ(bytes, ReadPatchFixture("basic/after/" + record.path));
    } else {
      EXPECT_FALSE(copied);
      EXPECT_EQ(Text(errorText).rfind("mismatch " + record.checksum + " ", 0), 0u)
          << Text(errorText);
    }
  }
  // Past the last record the size cannot be read.
  Target target(folder, "out-end");
  CXString errorText;
  EXPECT_FALSE(task->CopyPayload(&target.file, errorText));
  EXPECT_EQ(Text(errorText), "size -3");
}

// Right bytes under a checksum that is wrong, or right but in upper case, are refused.
TEST(DorvaneTaskApplyFilePatches, CopyPayloadRejectsWrongChecksums) {
  const char* const patches[] = {"payload-checksum", "payload-checksum-upper"};
  for (const char* patch : patches) {
    SCOPED_TRACE(patch);
    TestFolder folder;
    const std::vector<Record> records = RecordsOf(patch);
    ASSERT_EQ(records.size(), 4u);
    ASSERT_EQ(records[2].path, "new/hello.txt");  // The damaged record.
    auto task = TaskReading(patch);
    for (size_t i = 0; i < records.size(); ++i) {
      Target target(folder, "out-" + std::to_string(i));
      CXString errorText;
      const bool copied = task->CopyPayload(&target.file, errorText);
      if (i == 1) {
        EXPECT_TRUE(copied);  // empty.txt is intact.
      }
      if (i == 2) {
        EXPECT_FALSE(copied);
        EXPECT_EQ(target.Bytes(), ReadPatchFixture("basic/after/new/hello.txt"));
        EXPECT_EQ(Text(errorText),
                  "mismatch " + records[2].checksum + " fbbcb05ee20a567019dabfbb8f556d56");
      }
    }
  }
}

// Installation data cut in the middle: the records before the cut are read; the record
// across it fails with a read error, never with success.
TEST(DorvaneTaskApplyFilePatches, CopyPayloadStopsAtTruncatedData) {
  TestFolder folder;
  auto task = TaskReading("truncated-data");
  std::vector<std::string> errors;
  for (int i = 0; i < 4; ++i) {
    Target target(folder, "out-" + std::to_string(i));
    CXString errorText;
    if (!task->CopyPayload(&target.file, errorText)) {
      errors.push_back(Text(errorText));
    }
  }
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors[0].rfind("mismatch ", 0), 0u);  // The edit record, read whole.
  ASSERT_GE(errors.size(), 2u);
  for (size_t i = 1; i < errors.size(); ++i) {
    SCOPED_TRACE(errors[i]);
    EXPECT_EQ(errors[i].find("mismatch"), std::string::npos);
  }
}

}  // namespace
