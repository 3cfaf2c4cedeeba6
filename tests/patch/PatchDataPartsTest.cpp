#include "patch/PatchDataParts.h"

#include "patch/DorvaneTask_ApplyFilePatches.h"
#include "io/CXPath.h"

#include "concurrency/CXFramework.h"
#include "concurrency/CXTaskHost.h"
#include "concurrency/CXWorkerHost.h"

#include "PatchTestSupport.h"
#include "foundation/support/TestFolder.h"
#include "foundation/support/TestText.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <filesystem>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr DWORD kTimeoutMilliseconds = 30000;

// The part file format, written from its description: "Dorv", u32 version, sized
// identifier, u32 index, u32 count, u64 length, payload; integers big-endian.
struct PartFields {
  std::string magic = "Dorv";
  uint32_t version = 0;
  std::string identifier;
  uint32_t index = 0;
  uint32_t count = 0;
  std::string payload;
  int64_t lengthDelta = 0;           // Added to the stored length: a payload shorter than claimed.
  size_t cutTo = std::string::npos;  // Keeps only this many bytes of the file.
};

void AppendBigEndian(std::string& bytes, uint64_t value, int size) {
  for (int shift = (size - 1) * 8; shift >= 0; shift -= 8) {
    bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
  }
}

std::string PartBytes(const PartFields& fields) {
  std::string bytes = fields.magic;
  AppendBigEndian(bytes, fields.version, 4);
  if (fields.identifier.size() <= 254) {
    bytes.push_back(static_cast<char>(fields.identifier.size()));
  } else {
    bytes.push_back(static_cast<char>(0xFF));
    AppendBigEndian(bytes, fields.identifier.size(), 4);
  }
  bytes += fields.identifier;
  AppendBigEndian(bytes, fields.index, 4);
  AppendBigEndian(bytes, fields.count, 4);
  AppendBigEndian(bytes, static_cast<uint64_t>(fields.payload.size() + fields.lengthDelta), 8);
  bytes += fields.payload;
  return bytes.substr(0, fields.cutTo);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A valid part of a set of count parts: its payload is distinct per index.
PartFields ValidPart(uint32_t index, uint32_t count) {
  PartFields fields;
  fields.index = index;
  fields.count = count;
  fields.payload = PatternBytes(1000 + 37 * index).substr(index * 5);
  return fields;
}

std::string PartName(uint32_t index) {
  return "patch-" + std::to_string(index + 1) + ".bin";
}

// Writes the valid parts of the indexes into the folder.
void WriteParts(const std::string& folder, uint32_t count, const std::vector<uint32_t>& indexes) {
  ::CreateDirectoryA(folder.c_str(), nullptr);
  for (uint32_t index : indexes) {
    WriteFile(folder + "\\" + PartName(index), PartBytes(ValidPart(index, count)));
  }
}

std::string JoinedPayloads(uint32_t count) {
  std::string joined;
  for (uint32_t index = 0; index < count; ++index) {
    joined += ValidPart(index, count).payload;
  }
  return joined;
}

// The framework around one test.
class JoinFixture {
 public:
  JoinFixture() { InitialiseFramework(); }
  ~JoinFixture() { ShutDownFramework(); }
  JoinFixture(const JoinFixture&) = delete;
  JoinFixture& operator=(const JoinFixture&) = delete;
};

struct PromptCall {
  std::string folder;
  int32_t place;
  bool onMainThread;
};

// Records each prompt and answers from a list of paths (empty: no answer).
class PromptRecorder {
 public:
  explicit PromptRecorder(std::vector<std::string> answers) : m_answers(std::move(answers)) {
    SetPatchDataPartPromptHook([this](const CXString& folder, int32_t place) {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_calls.push_back({Text(folder), place, ::GetCurrentThreadId() == m_mainThreadId});
      const size_t n = m_calls.size() - 1;
      return n < m_answers.size() ? CXString(CXStringArgument(m_answers[n])) : CXString();
    });
  }
  ~PromptRecorder() { SetPatchDataPartPromptHook({}); }
  PromptRecorder(const PromptRecorder&) = delete;
  PromptRecorder& operator=(const PromptRecorder&) = delete;
  std::vector<PromptCall> Calls() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
  }

 private:
  const DWORD m_mainThreadId = ::GetCurrentThreadId();
  std::mutex m_mutex;
  std::vector<std::string> m_answers;
  std::vector<PromptCall> m_calls;
};

struct JoinOutcome {
  bool joined = false;
  std::string folder;  // The search folder as the join left it.
  std::vector<float> fractions;
};

// Runs the join on a thread of its own, as the patch task does, while this (main) thread
// turns its loop so that a queued prompt runs. False when the join did not end in time.
bool JoinOnTaskThread(const std::string& output,
                      const std::string& folder,
                      JoinOutcome& outcome,
                      const PatchDataCancelCheck& isCancelled = {}) {
  std::atomic<bool> done{false};
  std::thread joiner([&] {
    CXString searchFolder(folder);
    outcome.joined = JoinPatchDataParts(
        output, searchFolder, "", [&](float fraction) { outcome.fractions.push_back(fraction); },
        isCancelled);
    outcome.folder = Text(searchFolder);
    done = true;
  });
  for (DWORD waited = 0; !done && waited < kTimeoutMilliseconds; waited += 5) {
    CXTaskHost::GetCurrent()->RunTasks();
    ::Sleep(5);
  }
  if (!done) {
    joiner.detach();
    return false;
  }
  joiner.join();
  return true;
}

TEST(PatchDataParts, JoinsPartsBesideTheProgramWithoutPrompt) {
  JoinFixture framework;
  TestFolder folder;
  const std::string beside = FrameworkPath(folder.PathOf("program"));
  WriteParts(folder.PathOf("program"), 3, {0, 1, 2});
  PromptRecorder prompts({});
  JoinOutcome outcome;
  const std::string output = FrameworkPath(folder.PathOf("joined.bin"));
  WriteFile(folder.PathOf("joined.bin"), "stale bytes that the join must replace");
  ASSERT_TRUE(JoinOnTaskThread(output, beside, outcome));
  EXPECT_TRUE(outcome.joined);
  EXPECT_EQ(ReadFileBytes(output), JoinedPayloads(3));
  EXPECT_EQ(outcome.folder, beside);
  EXPECT_TRUE(prompts.Calls().empty());
}

// A set of one part is complete after patch-1.bin whether its count says 1 or 0; patch-2.bin
// beside it is not read.
TEST(PatchDataParts, OnePartSetIsCompleteAfterTheFirstPart) {
  JoinFixture framework;
  for (uint32_t count : {1u, 0u}) {
    SCOPED_TRACE(count);
    TestFolder folder;
    WriteParts(folder.Path(), count, {0});
    WriteFile(folder.PathOf(PartName(1)), "not a part");
    PromptRecorder prompts({});
    const std::string output = FrameworkPath(folder.PathOf("joined.bin"));
    JoinOutcome outcome;
    ASSERT_TRUE(JoinOnTaskThread(output, FrameworkPath(folder.Path()), outcome));
    EXPECT_TRUE(outcome.joined);
    EXPECT_EQ(ReadFileBytes(output), ValidPart(0, count).payload);
    EXPECT_TRUE(prompts.Calls().empty());
  }
}

TEST(PatchDataParts, ReportsProgressBeforeEachPart) {
  JoinFixture framework;
  TestFolder folder;
  WriteParts(folder.Path(), 4, {0, 1, 2, 3});
  JoinOutcome outcome;
  ASSERT_TRUE(JoinOnTaskThread(FrameworkPath(folder.PathOf("joined.bin")),
                               FrameworkPath(folder.Path()), outcome));
  EXPECT_TRUE(outcome.joined);
  // The first fraction is taken with the count 1, before part 0 told the real count.
  EXPECT_EQ(outcome.fractions, (std::vector<float>{0.0f, 0.25f, 0.5f, 0.75f}));
}

// A missing part is asked for on the main thread, with the folder searched so far and its
// place; the folder of the chosen file is where the next part is looked for first.
TEST(PatchDataParts, MissingPartGoesThroughThePrompt) {
  JoinFixture framework;
  TestFolder folder;
  WriteParts(folder.PathOf("disc1"), 3, {0});
  WriteParts(folder.PathOf("disc2"), 3, {1, 2});
  const std::string disc1 = FrameworkPath(folder.PathOf("disc1"));
  const std::string disc2 = FrameworkPath(folder.PathOf("disc2"));
  PromptRecorder prompts({disc2 + "/" + PartName(1)});
  JoinOutcome outcome;
  const std::string output = FrameworkPath(folder.PathOf("joined.bin"));
  ASSERT_TRUE(JoinOnTaskThread(output, disc1, outcome));
  EXPECT_TRUE(outcome.joined);
  EXPECT_EQ(ReadFileBytes(output), JoinedPayloads(3));
  EXPECT_EQ(outcome.folder, disc2);
  const std::vector<PromptCall> calls = prompts.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].folder, disc1);
  EXPECT_EQ(calls[0].place, 1);
  EXPECT_TRUE(calls[0].onMainThread);
}

// Each damaged patch-2.bin beside the program is passed over, and the prompt's valid one is
// taken. Whatever a rejected candidate had begun to copy is cut back out, so the output is
// exactly the three payloads.
TEST(PatchDataParts, RejectsDamagedPartsAndCutsThemBackOut) {
  const auto damaged = [](auto change) {
    PartFields fields = ValidPart(1, 3);
    change(fields);
    return PartBytes(fields);
  };
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"OtherMagic", damaged([](PartFields& f) { f.magic = "Dorw"; })},
      {"Version1", damaged([](PartFields& f) { f.version = 1; })},
      {"OtherIdentifier", damaged([](PartFields& f) { f.identifier = "x"; })},
      {"IndexOfPart0", damaged([](PartFields& f) { f.index = 0; })},
      {"OtherCount", damaged([](PartFields& f) { f.count = 4; })},
      {"HeaderCutShort", damaged([](PartFields& f) { f.cutTo = 14; })},
      {"PayloadShorterThanItsLength", damaged([](PartFields& f) { f.lengthDelta = 40000; })},
      {"Empty", ""},
  };
  JoinFixture framework;
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    TestFolder folder;
    WriteParts(folder.PathOf("program"), 3, {0});
    WriteFile(folder.PathOf("program") + "\\" + PartName(1), row.bytes);
    WriteParts(folder.PathOf("picked"), 3, {1, 2});
    const std::string picked = FrameworkPath(folder.PathOf("picked")) + "/" + PartName(1);
    // The damaged file is also offered by hand first: it is refused there too.
    const std::string damagedPath = FrameworkPath(folder.PathOf("program")) + "/" + PartName(1);
    PromptRecorder prompts({damagedPath, picked});
    JoinOutcome outcome;
    const std::string output = FrameworkPath(folder.PathOf("joined.bin"));
    ASSERT_TRUE(JoinOnTaskThread(output, FrameworkPath(folder.PathOf("program")), outcome));
    EXPECT_TRUE(outcome.joined);
    EXPECT_EQ(ReadFileBytes(output), JoinedPayloads(3));
    const std::vector<PromptCall> calls = prompts.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].place, 1);
    EXPECT_EQ(calls[1].place, 1);
  }
}

TEST(PatchDataParts, AppendLeavesTheOutputAsItWasForARejectedPart) {
  TestFolder folder;
  PartFields shortPayload = ValidPart(0, 2);
  shortPayload.lengthDelta = 70000;  // More than one copy piece arrives before it fails.
  shortPayload.payload = PatternBytes(50000);
  WriteFile(folder.PathOf("short.bin"), PartBytes(shortPayload));
  WriteFile(folder.PathOf("good.bin"), PartBytes(ValidPart(0, 2)));

  CXStreamDynamicBuffer output;
  output.Write("head", 4);
  uint32_t count = 99;
  EXPECT_FALSE(
      AppendPatchDataPart(&output, FrameworkPath(folder.PathOf("short.bin")), "", 0, count));
  EXPECT_EQ(count, 99u);
  EXPECT_EQ(BufferBytes(output), "head");
  EXPECT_EQ(output.GetPosition(), 4);
  EXPECT_TRUE(AppendPatchDataPart(&output, FrameworkPath(folder.PathOf("good.bin")), "", 0, count));
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(BufferBytes(output), "head" + ValidPart(0, 2).payload);
}

// Cancelling the prompt for part 3 fails the join; the payloads of parts 1 and 2 stay.
TEST(PatchDataParts, CancelledPromptFailsTheJoin) {
  JoinFixture framework;
  TestFolder folder;
  WriteParts(folder.Path(), 3, {0, 1});
  PromptRecorder prompts({""});
  JoinOutcome outcome;
  const std::string output = FrameworkPath(folder.PathOf("joined.bin"));
  ASSERT_TRUE(JoinOnTaskThread(output, FrameworkPath(folder.Path()), outcome));
  EXPECT_FALSE(outcome.joined);
  EXPECT_EQ(ReadFileBytes(output), ValidPart(0, 3).payload + ValidPart(1, 3).payload);
  ASSERT_EQ(prompts.Calls().size(), 1u);
  EXPECT_EQ(prompts.Calls()[0].place, 2);
}

// The task thread waits for the prompt while the main thread is blocked (destroying the
// task) and never runs it: the cancel ends the wait, and the prompt that the main thread
// finds queued later asks nothing.
TEST(PatchDataParts, CancelEndsTheWaitForAPromptThatNeverRuns) {
  JoinFixture framework;
  TestFolder folder;
  WriteParts(folder.Path(), 2, {0});
  PromptRecorder prompts({});
  std::atomic<bool> cancelled{false};
  std::atomic<int> checks{0};
  std::atomic<bool> done{false};
  bool joined = true;
  std::thread joiner([&] {
    CXString searchFolder(FrameworkPath(folder.Path()));
    joined =
        JoinPatchDataParts(FrameworkPath(folder.PathOf("joined.bin")), searchFolder, "", {}, [&] {
          ++checks;
          return cancelled.load();
        });
    done = true;
  });
  // The join looks at the cancel before each part and before it asks: the third look
  // means it is about to wait for the prompt. This thread does not turn its loop.
  for (DWORD waited = 0; checks.load() < 3 && waited < kTimeoutMilliseconds; waited += 5) {
    ::Sleep(5);
  }
  ::Sleep(200);
  cancelled = true;
  for (DWORD waited = 0; !done && waited < kTimeoutMilliseconds; waited += 5) {
    ::Sleep(5);
  }
  if (!done) {
    joiner.detach();
    FAIL() << "the join still waits for the prompt after the cancel";
  }
  joiner.join();
  EXPECT_FALSE(joined);
  // The queued prompt runs now and must not ask.
  for (int turn = 0; turn < 10; ++turn) {
    CXTaskHost::GetCurrent()->RunTasks();
  }
  EXPECT_TRUE(prompts.Calls().empty());
}

// The same through a patch task: without installation data it joins parts, none is found,
// and the prompt is queued for the main thread, which instead destroys the task. The
// destruction cancels the join, the run rolls back, and the destructor returns.
TEST(PatchDataParts, DestroyingTheTaskWhileItsPromptWaitsEnds) {
  JoinFixture framework;
  TestFolder folder;
  UseTemporaryFolder(folder.Path());
  const std::string target = FrameworkPath(folder.PathOf("target"));
  std::filesystem::copy(PatchFixturePath("basic/before"), target,
                        std::filesystem::copy_options::recursive);
  PromptRecorder prompts({});
  // A hang here would hang the test: a watchdog ends the process instead.
  std::atomic<bool> destroyed{false};
  std::thread watchdog([&destroyed] {
    for (DWORD waited = 0; !destroyed && waited < kTimeoutMilliseconds; waited += 10) {
      ::Sleep(10);
    }
    if (!destroyed) {
      std::fprintf(stderr, "the task's destruction deadlocked with its prompt\n");
      std::fflush(stderr);
      ::TerminateProcess(::GetCurrentProcess(), 3);
    }
  });
  {
    auto task = std::make_unique<DorvaneTask_ApplyFilePatches>();
    task->Configure(CXURI(PathToFileURL(PatchFixturePath("basic/control.txt"))), CXURI());
    ASSERT_TRUE(task->Start(CXString(CXStringArgument(target))));
    task->Proceed();
    DorvaneTaskStatus status;
    ASSERT_TRUE(WaitForStatus(*task, status, [](const DorvaneTaskStatus& s) {
      return Text(s.statusText) == "$dorvane_task_copying_payload_data";
    }));
    ::Sleep(300);  // Into the wait for the prompt; this thread does not turn its loop.
    task.reset();
  }
  destroyed = true;
  watchdog.join();
  for (int turn = 0; turn < 10; ++turn) {
    CXTaskHost::GetCurrent()->RunTasks();  // The abandoned prompt runs and asks nothing.
  }
  EXPECT_TRUE(prompts.Calls().empty());
  EXPECT_FALSE(std::filesystem::exists(folder.PathOf("patch.bin")));  // The joined data went.
}

// On the main thread itself the join answers its own prompt inside the wait.
TEST(PatchDataParts, JoinOnTheMainThreadRunsThePromptItself) {
  JoinFixture framework;
  TestFolder folder;
  WriteParts(folder.PathOf("disc1"), 2, {0});
  WriteParts(folder.PathOf("disc2"), 2, {1});
  PromptRecorder prompts({FrameworkPath(folder.PathOf("disc2")) + "/" + PartName(1)});
  CXString searchFolder(FrameworkPath(folder.PathOf("disc1")));
  const std::string output = FrameworkPath(folder.PathOf("joined.bin"));
  EXPECT_TRUE(JoinPatchDataParts(output, searchFolder, "", {}));
  EXPECT_EQ(ReadFileBytes(output), JoinedPayloads(2));
  ASSERT_EQ(prompts.Calls().size(), 1u);
  EXPECT_TRUE(prompts.Calls()[0].onMainThread);
}

TEST(PatchDataParts, OutputThatCannotBeCreatedFailsAtOnce) {
  JoinFixture framework;
  TestFolder folder;
  WriteParts(folder.Path(), 1, {0});
  PromptRecorder prompts({});
  CXString searchFolder(FrameworkPath(folder.Path()));
  EXPECT_FALSE(JoinPatchDataParts(FrameworkPath(folder.PathOf("missing\\joined.bin")), searchFolder,
                                  "", {}));
  EXPECT_TRUE(prompts.Calls().empty());
}

}  // namespace
