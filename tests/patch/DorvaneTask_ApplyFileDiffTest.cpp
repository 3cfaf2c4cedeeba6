/*
 * Runs DorvaneTask_ApplyFileDiff over in-memory and on-disk streams, then checks its end state,
 * progress, texts and written bytes. SetStreams hands the task ownership of the source, diff and
 * output streams, and Proceed starts it. WaitForStatus then polls until it succeeds or fails.
 * Without an output stream it never leaves NotStarted.
 */
#include "patch/DorvaneTask_ApplyFileDiff.h"

#include "io/CXStreamFile.h"

#include "PatchTestSupport.h"
#include "foundation/support/TestFolder.h"
#include "foundation/support/TestText.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace std::string_literals;

// Predicate for WaitForStatus that is true at either end state, so a wait stops on failure as well
// as on success.
bool IsFinal(const DorvaneTaskStatus& status) {
  return status.state == DorvaneTaskState::Succeeded || status.state == DorvaneTaskState::Failed;
}

// Owned copies of the bytes, so the task can own streams over them.
class OwnedBytes : public CXStreamStaticBuffer {
 public:
  // m_bytes is built before the constructor body runs, so the stream reads the member's own
  // storage, which lives exactly as long as the stream.
  explicit OwnedBytes(std::string bytes) : m_bytes(std::move(bytes)) {
    OpenReadOnly(m_bytes.data(), m_bytes.size());
  }

 private:
  std::string m_bytes;
};

// A damaged diff makes a damaged file: the task ends failed, with the applier's text.
TEST(DorvaneTaskApplyFileDiff, AppliesTheDiffAndFailsOnDamage) {
  const std::string source = "0123456789";
  const struct {
    const char* name;
    std::string diff;
    DorvaneTaskState state;
    std::string output;
    const char* details;
  } cases[] = {
      {"CopyWholeSource", "\x01\x00\x00\x00\x0a"s, DorvaneTaskState::Succeeded, source, ""},
      {"InsertFiveBytes", "\x00\x00\x00\x00\x00\x00\x00\x00\x05"s + "abcde",
       DorvaneTaskState::Succeeded, "abcde", ""},
      {"EmptyDiff", "", DorvaneTaskState::Succeeded, "", ""},
      {"UnknownByteBetweenRecords", "\x01\x00\x00\x00\x02\x07\x01\x00\x00\x00\x02"s,
       DorvaneTaskState::Failed, "01", "ApplyDiffFromStream> unknown command: 7"},
      {"CopyPastTheSource", "\x01\x00\x00\x00\x0b"s, DorvaneTaskState::Failed, source,
       "ApplyDiffFromStream> copy(11) returned -3"},
      {"CutInsideARecord", "\x01\x00\x00"s, DorvaneTaskState::Failed, "",
       "ApplyDiffFromStream> error on input stream: -3"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    DorvaneTask_ApplyFileDiff task;
    auto output = std::make_unique<CXStreamDynamicBuffer>();
    // The raw pointer is taken before the unique_ptr moves into the task, so the written bytes can
    // still be read afterwards while the task object lives.
    CXStreamDynamicBuffer* result = output.get();
    task.SetStreams(std::make_unique<OwnedBytes>(source), std::make_unique<OwnedBytes>(row.diff),
                    std::move(output));
    task.Proceed();
    DorvaneTaskStatus status;
    ASSERT_TRUE(WaitForStatus(task, status, IsFinal));
    EXPECT_EQ(status.state, row.state);
    // Progress reads 1 and the status text is empty at the end, whether the task succeeded or
    // failed; only the details text carries the applier's message.
    EXPECT_EQ(status.progress, 1.0f);
    EXPECT_TRUE(status.statusText.IsEmpty());
    EXPECT_EQ(Text(status.detailsText), row.details);
    // A failing diff keeps what was written before the error. UnknownByteBetweenRecords leaves
    // "01", and CopyPastTheSource leaves the ten source bytes.
    EXPECT_EQ(BufferBytes(*result), row.output);
  }
}

TEST(DorvaneTaskApplyFileDiff, DoesNotStartWithoutItsStreams) {
  DorvaneTask_ApplyFileDiff task;
  task.SetStreams(std::make_unique<OwnedBytes>("abc"), std::make_unique<OwnedBytes>("\x01"s),
                  nullptr);
  // With a null output stream, Proceed must not start the task; the pause after it gives a wrongly
  // started task time to change state.
  task.Proceed();
  ::Sleep(100);
  DorvaneTaskStatus status;
  task.GetStatus(status);
  EXPECT_EQ(status.state, DorvaneTaskState::NotStarted);
}

// The generated diff of the large sample, file to file.
TEST(DorvaneTaskApplyFileDiff, ProducesTheNewFile) {
  TestFolder folder;
  auto source = std::make_unique<CXStreamFile>();
  auto diff = std::make_unique<CXStreamFile>();
  auto output = std::make_unique<CXStreamFile>();
  ASSERT_TRUE(source->Open(PatchFixturePath("large/before/blob.bin"), CXStreamFileMode::Read));
  ASSERT_TRUE(diff->Open(PatchFixturePath("large/diffs/blob.bin.diff"), CXStreamFileMode::Read));
  const std::string outputPath = FrameworkPath(folder.PathOf("blob.bin"));
  ASSERT_TRUE(output->Open(outputPath, CXStreamFileMode::CreateOrEmpty));
  DorvaneTaskStatus status;
  {
    // The task lives in its own scope, so it and the file streams it owns are destroyed before the
    // output file is read back.
    DorvaneTask_ApplyFileDiff task;
    task.SetStreams(std::move(source), std::move(diff), std::move(output));
    task.Proceed();
    ASSERT_TRUE(WaitForStatus(task, status, IsFinal));
  }
  EXPECT_EQ(status.state, DorvaneTaskState::Succeeded);
  EXPECT_TRUE(ReadFileBytes(outputPath) == ReadPatchFixture("large/after/blob.bin"));
}

}  // namespace
