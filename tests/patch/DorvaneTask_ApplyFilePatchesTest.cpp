/*
 * Tests DorvaneTask_ApplyFilePatches only through its public calls: Configure takes a control-file
 * URI and an installation-data URI, Start takes a target folder, and the test then reads GetStatus
 * while the task's body runs on its own thread. Several tests act as the patch page. They wait for
 * the Question state, answer it with AnswerQuestion, and the body carries on. Other tests release
 * a body waiting after the control file with Proceed, or end it with Cancel. Texts loaded with
 * LoadTestTexts turn status keys into readable strings, so the assertions can check which text was
 * chosen and what filled its $1. Each test also checks the details log, and the last test checks
 * the log file written when the task is destroyed.
 */
#include "patch/DorvaneTask_ApplyFilePatches.h"

#include "patch/PatchOperation.h"
#include "io/CXPath.h"
#include "io/CXStreamFile.h"
#include "foundation/CXString.h"

#include "NetTestServer.h"
#include "PatchRunSupport.h"
#include "PatchTestSupport.h"
#include "foundation/support/TestFolder.h"
#include "foundation/support/TestText.h"
#include "foundation/support/TestThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

namespace {

// Texts with a visible argument, so the tests see what was filled in.
constexpr char kTexts[] =
    "\"$dorvane_task_invalid_target\" \"Invalid target\"\n"
    "\"$dorvane_task_invalid_input_filepath\" \"Invalid path '$1'\"\n"
    "\"$dorvane_task_failed_read_source_data\" \"Cannot read $1\"\n";

// Wraps the file URL of a local path as a CXURI, the form Configure takes for both the control
// file and the installation data.
CXURI FileUri(const std::string& path) {
  return CXURI(PathToFileURL(path));
}

// Returns the bytes of the log file written into a folder, so a test can compare the whole log
// exactly.
std::string LogFileOf(const TestFolder& folder) {
  return ReadFileBytes(folder.PathOf("dorvane-log.txt"));
}

// An empty target is refused at once, with no thread and no question; the invalid-path text gets
// the empty path as $1, which gives the empty quotes.
TEST(DorvaneTaskApplyFilePatches, StartWithoutTargetFails) {
  LoadTestTexts(kTexts);
  DorvaneTask_ApplyFilePatches task;
  EXPECT_FALSE(task.Start(CXString()));
  DorvaneTaskStatus status;
  task.GetStatus(status);
  EXPECT_EQ(status.state, DorvaneTaskState::Failed);
  EXPECT_EQ(status.progress, 1.0f);
  EXPECT_EQ(Text(status.statusText), "Invalid target");
  EXPECT_EQ(Text(status.detailsText), "Invalid path ''");
  EXPECT_TRUE(status.thirdText.IsEmpty());
  // The log line is the state name followed by status, details and third text, each followed by "
  // - "; so an empty third text still ends the line with " - ".
  EXPECT_EQ(Text(task.GetDetailsLog()), "STATE_FAILED - Invalid target - Invalid path '' - \n");
}

// With no question pending, both answers are ignored and the state stays at Ready, the state
// Configure leaves.
TEST(DorvaneTaskApplyFilePatches, AnswersOutsideAQuestionChangeNothing) {
  DorvaneTask_ApplyFilePatches task;
  task.Configure(CXURI(), CXURI());
  task.AnswerQuestion(true);
  task.AnswerQuestion(false);
  DorvaneTaskStatus status;
  task.GetStatus(status);
  EXPECT_EQ(status.state, DorvaneTaskState::Ready);
}

// The body asks; the test plays the patch page: it polls, sees the question, answers.
TEST(DorvaneTaskApplyFilePatches, AskUserWaitsForTheAnswer) {
  // A fresh task per answer shows that each value of AnswerQuestion reaches AskUser's return
  // value.
  for (const bool yes : {true, false}) {
    SCOPED_TRACE(yes);
    DorvaneTask_ApplyFilePatches task;
    task.Configure(CXURI(), CXURI());
    // -1 means AskUser has not returned yet, so the later check shows the body is still blocked
    // while the question is shown.
    std::atomic<int> answer{-1};
    std::thread body(
        [&] { answer = task.AskUser(PatchOperation(), "Retry?", "result -7") ? 1 : 0; });
    DorvaneTaskStatus status;
    const bool asked = WaitForState(task, DorvaneTaskState::Question, status);
    EXPECT_TRUE(asked);
    EXPECT_EQ(Text(status.detailsText), "Retry?");
    EXPECT_EQ(Text(status.thirdText), "result -7");
    // The question is visible but unanswered, so the body must still be waiting.
    EXPECT_EQ(answer, -1);
    task.AnswerQuestion(yes);
    body.join();
    EXPECT_EQ(answer, yes ? 1 : 0);
    // The step's state comes back; the texts keep the question.
    task.GetStatus(status);
    EXPECT_EQ(status.state, DorvaneTaskState::Ready);
    EXPECT_EQ(Text(status.detailsText), "Retry?");
  }
}

// An operation flagged to ignore failure makes AskUser return false without entering Question, so
// no texts are set and nothing waits for an answer.
TEST(DorvaneTaskApplyFilePatches, AskUserNeverAsksForIgnoredOperations) {
  DorvaneTask_ApplyFilePatches task;
  task.Configure(CXURI(), CXURI());
  PatchOperation operation;
  operation.flags = PatchOperation::kFlagIgnoreFailure;
  EXPECT_FALSE(task.AskUser(operation, "Retry?", "detail"));
  DorvaneTaskStatus status;
  task.GetStatus(status);
  EXPECT_EQ(status.state, DorvaneTaskState::Ready);
  EXPECT_TRUE(status.detailsText.IsEmpty());
}

// A control file that cannot be read leads to the retry question; yes reads it again.
TEST(DorvaneTaskApplyFilePatches, UnreadableControlFileAsksToRetry) {
  // control.txt does not exist at Start; it is written only after the question appears, so a yes
  // answer has to read the file again to reach Ready.
  LoadTestTexts(kTexts);
  TestFolder folder;
  const std::string path = folder.PathOf("control.txt");
  DorvaneTask_ApplyFilePatches task;
  task.Configure(FileUri(FrameworkPath(path)), CXURI());
  ASSERT_TRUE(task.Start(CXString(FrameworkPath(folder.Path()))));
  DorvaneTaskStatus status;
  ASSERT_TRUE(WaitForState(task, DorvaneTaskState::Question, status));
  // rfind with position 0 checks for a prefix: the read-failure text with $1 filled by a file URL.
  EXPECT_EQ(Text(status.detailsText).rfind("Cannot read file:///", 0), 0u);
  std::ofstream(path, std::ios::binary) << ReadPatchFixture("basic/control.txt");
  task.AnswerQuestion(true);
  ASSERT_TRUE(WaitForState(task, DorvaneTaskState::Ready, status));
  // The basic fixture's control file holds 8 operations.
  EXPECT_EQ(task.GetOperations().size(), 8u);
}

// No ends the run, with the question kept as details text.
TEST(DorvaneTaskApplyFilePatches, NoToTheRetryQuestionFails) {
  // missing.txt is never created, so the read always fails and the question always comes.
  LoadTestTexts(kTexts);
  TestFolder folder;
  DorvaneTask_ApplyFilePatches task;
  task.Configure(FileUri(FrameworkPath(folder.PathOf("missing.txt"))), CXURI());
  ASSERT_TRUE(task.Start(CXString(FrameworkPath(folder.Path()))));
  DorvaneTaskStatus status;
  ASSERT_TRUE(WaitForState(task, DorvaneTaskState::Question, status));
  const std::string question = Text(status.detailsText);
  task.AnswerQuestion(false);
  ASSERT_TRUE(WaitForStatus(task, status, [&](const DorvaneTaskStatus& s) {
    return s.state == DorvaneTaskState::Failed && s.statusText.IsEmpty();
  }));
  EXPECT_EQ(status.progress, 1.0f);
  EXPECT_EQ(Text(status.detailsText), question);
  // The refusal leaves the status text empty, which gives the double space between the two dashes
  // of the log line.
  EXPECT_EQ(Text(task.GetDetailsLog()), "STATE_FAILED -  - " + question + " - \n");
}

// Cancel alone, without an answer, releases the body waiting on the question and ends the run as
// Failed.
TEST(DorvaneTaskApplyFilePatches, CancelEndsAPendingQuestion) {
  TestFolder folder;
  DorvaneTask_ApplyFilePatches task;
  task.Configure(FileUri(FrameworkPath(folder.PathOf("missing.txt"))), CXURI());
  ASSERT_TRUE(task.Start(CXString(FrameworkPath(folder.Path()))));
  DorvaneTaskStatus status;
  ASSERT_TRUE(WaitForState(task, DorvaneTaskState::Question, status));
  task.Cancel();
  EXPECT_TRUE(WaitForState(task, DorvaneTaskState::Failed, status));
}

// Waiting for either Failed or Question ends the wait on a question too, so the state check fails
// at once instead of timing out.
TEST(DorvaneTaskApplyFilePatches, NewerControlFileFailsWithoutAsking) {
  LoadTestTexts("\"$dorvane_task_newer_patcher_required\" \"Newer patcher required\"\n");
  TestFolder folder;
  DorvaneTask_ApplyFilePatches task;
  task.Configure(FileUri(PatchFixturePath("newer-version/control.txt")), CXURI());
  ASSERT_TRUE(task.Start(CXString(FrameworkPath(folder.Path()))));
  DorvaneTaskStatus status;
  ASSERT_TRUE(WaitForStatus(task, status, [](const DorvaneTaskStatus& s) {
    return s.state == DorvaneTaskState::Failed || s.state == DorvaneTaskState::Question;
  }));
  EXPECT_EQ(status.state, DorvaneTaskState::Failed);
  EXPECT_EQ(Text(status.statusText), "Newer patcher required");
  EXPECT_TRUE(status.detailsText.IsEmpty());
}

// A control file that arrives cut short, or by a redirect the client refuses, is a control
// file that could not be read: the retry question, and "no" ends the run with nothing
// applied. Only a newer format says that a newer patcher is needed.
TEST(DorvaneTaskApplyFilePatches, EachRefusedControlFileGetsItsOwnText) {
  LoadTestTexts(
      "\"$dorvane_task_failed_read_source_data\" \"Cannot read $1\"\n"
      "\"$dorvane_task_newer_patcher_required\" \"Newer patcher required\"\n");
  TestFolder folder;
  const std::string control = ReadPatchFixture("basic/control.txt");
  // The cut falls just before an op block whose command is delete-file, so the file ends partway
  // through its operation list; the CRLF endings match the fixture bytes.
  const size_t cut = control.find("  op\r\n  {\r\n    command \"delete-file\"");
  ASSERT_NE(cut, std::string::npos);
  std::ofstream(folder.PathOf("cut.txt"), std::ios::binary) << control.substr(0, cut);
  const std::string cutUri = Text(PathToFileURL(FrameworkPath(folder.PathOf("cut.txt"))));
  // The server answers with a 302 whose Location is a file: URL, a redirect the comment above says
  // the client refuses.
  NetTestServer server({RawEntry("HTTP/1.1 302 Found\r\nLocation: " +
                                 Text(PathToFileURL(PatchFixturePath("basic/control.txt"))) +
                                 "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")});
  ASSERT_TRUE(server.IsReady());
  const std::string redirectUri = server.Url("http", "127.0.0.1", "/control.txt");
  // Each row gives the control URI, the questions the run must record (each answered no), and the
  // final status text. Only the newer format asks nothing and sets a status text.
  const struct {
    const char* name;
    std::string uri;
    std::vector<std::string> questions;
    std::string statusText;
  } cases[] = {
      {"CutShort", cutUri, {"Cannot read " + cutUri}, ""},
      {"RedirectToFile", redirectUri, {"Cannot read " + redirectUri}, ""},
      {"NewerFormat",
       Text(PathToFileURL(PatchFixturePath("newer-version/control.txt"))),
       {},
       "Newer patcher required"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    TestFolder run;
    const std::string target = run.PathOf("target");
    // Each row starts from a fresh copy of the before tree. An empty TreeDifferences proves the
    // failed run applied nothing.
    CopyTree(PatchFixturePath("basic/before"), target);
    DorvaneTask_ApplyFilePatches task;
    task.Configure(CXURI(row.uri.c_str()), FileUri(PatchFixturePath("basic/patch.bin")));
    const TaskRun outcome = RunTaskToEnd(task, FrameworkPath(target), /*answer=*/false);
    ASSERT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.questions, row.questions);
    EXPECT_EQ(outcome.status.state, DorvaneTaskState::Failed);
    EXPECT_EQ(Text(outcome.status.statusText), row.statusText);
    EXPECT_EQ(TreeDifferences(TreeOf(target), TreeOf(PatchFixturePath("basic/before"))), "");
  }
}

// The body reads the control file, then waits in state 1 until told to proceed.
TEST(DorvaneTaskApplyFilePatches, WaitsForProceedAfterReadingTheControlFile) {
  LoadTestTexts(
      "\"$dorvane_task_ready_to_install\" \"Ready\"\n"
      "\"$dorvane_task_patch_cancelled\" \"Cancelled\"\n");
  TestFolder folder;
  DorvaneTask_ApplyFilePatches task;
  task.Configure(FileUri(PatchFixturePath("basic/control.txt")), CXURI());
  ASSERT_TRUE(task.Start(CXString(FrameworkPath(folder.Path()))));
  DorvaneTaskStatus status;
  ASSERT_TRUE(WaitForStatus(task, status, [](const DorvaneTaskStatus& s) {
    return s.state == DorvaneTaskState::Ready && Text(s.statusText) == "Ready";
  }));
  ::Sleep(200);  // Still waiting: nothing moves without Proceed.
  task.GetStatus(status);
  EXPECT_EQ(status.state, DorvaneTaskState::Ready);
  EXPECT_EQ(task.GetOperations().size(), 8u);

  task.Proceed();
  ASSERT_TRUE(WaitForStatus(
      task, status, [](const DorvaneTaskStatus& s) { return s.state != DorvaneTaskState::Ready; }));
  // After Proceed the state leaves Ready, but not through cancellation: neither the details text
  // nor the log mentions Cancelled.
  EXPECT_NE(Text(status.detailsText), "Cancelled");
  EXPECT_EQ(Text(task.GetDetailsLog()).find("Cancelled"), std::string::npos);
}

TEST(DorvaneTaskApplyFilePatches, CancelWhileWaitingForProceedFails) {
  LoadTestTexts("\"$dorvane_task_patch_cancelled\" \"Cancelled\"\n");
  TestFolder folder;
  DorvaneTask_ApplyFilePatches task;
  task.Configure(FileUri(PatchFixturePath("basic/control.txt")), CXURI());
  ASSERT_TRUE(task.Start(CXString(FrameworkPath(folder.Path()))));
  DorvaneTaskStatus status;
  ASSERT_TRUE(WaitForState(task, DorvaneTaskState::Ready, status));
  task.Cancel();
  ASSERT_TRUE(WaitForState(task, DorvaneTaskState::Failed, status));
  // Cancelling here puts the cancelled text in details and leaves the status text empty, the same
  // layout as a refused retry.
  EXPECT_EQ(Text(status.detailsText), "Cancelled");
  EXPECT_TRUE(status.statusText.IsEmpty());
  EXPECT_EQ(Text(task.GetDetailsLog()), "STATE_FAILED -  - Cancelled - \n");
}

// Configuring again while a body waits for Proceed must wake and end that body first;
// stopping its thread alone would wait for ever.
TEST(DorvaneTaskApplyFilePatches, ConfigureEndsABodyWaitingForProceed) {
  LoadTestTexts("\"$dorvane_task_loading_installation_data\" \"Loading\"\n");
  TestFolder folder;
  DorvaneTask_ApplyFilePatches task;
  const CXURI control = FileUri(PatchFixturePath("basic/control.txt"));
  task.Configure(control, CXURI());
  ASSERT_TRUE(task.Start(CXString(FrameworkPath(folder.Path()))));
  DorvaneTaskStatus status;
  ASSERT_TRUE(WaitForState(task, DorvaneTaskState::Ready, status));
  // The second Configure runs on another thread, and the assertion expects that call to come back
  // rather than wait for ever on the sleeping body.
  ASSERT_TRUE(RunOnThread([&] { task.Configure(control, CXURI()); }));
  task.GetStatus(status);
  EXPECT_EQ(status.state, DorvaneTaskState::Ready);
  // The task is set up again, with Ready state and the loading text, not the ending of the body it
  // replaced.
  EXPECT_EQ(Text(status.statusText), "Loading");
}

// A second Start on the same object runs like a new task: it reads the control file again
// and does not keep the installation data reader of the first run.
TEST(DorvaneTaskApplyFilePatches, RestartBeginsAfresh) {
  LoadTestTexts("\"$dorvane_task_ready_to_install\" \"Ready\"\n");
  TestFolder folder;
  DorvaneTask_ApplyFilePatches task;
  task.Configure(FileUri(PatchFixturePath("basic/control.txt")), CXURI());
  // The installation data is opened and handed over before the first run, so the test can check
  // whether a restart keeps it.
  auto data = std::make_unique<CXStreamFile>();
  ASSERT_TRUE(data->Open(PatchFixturePath("basic/patch.bin"), CXStreamFileMode::ReadExisting));
  task.AdoptInstallationData(std::move(data));
  // Each of the two runs must read the control file again (8 operations) and end as Failed after
  // Cancel.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    ASSERT_TRUE(task.Start(CXString(FrameworkPath(folder.Path()))));
    DorvaneTaskStatus status;
    ASSERT_TRUE(WaitForStatus(task, status, [](const DorvaneTaskStatus& s) {
      return s.state == DorvaneTaskState::Ready && Text(s.statusText) == "Ready";
    }));
    EXPECT_EQ(task.GetOperations().size(), 8u);
    task.Cancel();
    ASSERT_TRUE(WaitForState(task, DorvaneTaskState::Failed, status));
  }
  CXStreamDynamicBuffer target;
  CXString errorText;
  // After the restart CopyPayload fails and writes no bytes, so the adopted reader from before the
  // runs was not kept.
  EXPECT_FALSE(task.CopyPayload(&target, errorText));
  EXPECT_EQ(target.GetSize(), 0u);
}

// The details log reaches "dorvane-log.txt" in the temporary folder when the task is
// destroyed, also when the body still waited for Proceed; the next task replaces it.
TEST(DorvaneTaskApplyFilePatches, DestructionWritesTheLogFile) {
  LoadTestTexts("\"$dorvane_task_patch_cancelled\" \"Cancelled\"\n");
  TestFolder temporary;
  // Sends the log file to this test folder, where LogFileOf reads it.
  UseTemporaryFolder(temporary.Path());
  TestFolder target;
  {
    DorvaneTask_ApplyFilePatches task;
    task.Configure(FileUri(PatchFixturePath("basic/control.txt")), CXURI());
    ASSERT_TRUE(task.Start(CXString(FrameworkPath(target.Path()))));
    DorvaneTaskStatus status;
    ASSERT_TRUE(WaitForState(task, DorvaneTaskState::Ready, status));
    // The appended line comes first, and the cancelled line follows it when destruction ends the
    // body still waiting for Proceed.
    task.AppendDetailsLog("first task");
  }
  EXPECT_EQ(LogFileOf(temporary), "first task\nSTATE_FAILED -  - Cancelled - \n");
  {
    DorvaneTask_ApplyFilePatches task;
    task.AppendDetailsLog("second task");
  }
  // A task that never started writes only its own line and replaces the first task's file.
  EXPECT_EQ(LogFileOf(temporary), "second task\n");
  { DorvaneTask_ApplyFilePatches task; }
  // A task with an empty log still writes the file, leaving it empty rather than keeping the
  // earlier content.
  EXPECT_EQ(LogFileOf(temporary), "");
}

}  // namespace
