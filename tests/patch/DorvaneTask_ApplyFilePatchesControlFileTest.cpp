/*
 * Tests the control-file step of DorvaneTask_ApplyFilePatches. Configure takes the control-file
 * URI, and ReadControlFile parses it into the operation list and the data file's size and
 * checksum. Sources are generated samples, local files that are malformed or cut short, and a
 * local HTTP server. Each outcome maps to a CXResult: WrongKind for a newer format, BadData for a
 * missing, empty or incomplete file, InvalidArgument for another scheme, and NotFound and
 * NotSupported from HTTP. The last test runs the whole task into a failed read and checks that the
 * URL's passwords reach the server but no question, details log, log file or captured log line.
 */
#include "patch/DorvaneTask_ApplyFilePatches.h"

#include "io/CXPath.h"
#include "foundation/CXLog.h"

#include "NetTestServer.h"
#include "PatchTestSupport.h"
#include "foundation/support/TestFolder.h"
#include "foundation/support/TestText.h"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Only the control file matters to ReadControlFile, so the data URI is left empty.
CXResult ReadControlFileFrom(DorvaneTask_ApplyFilePatches& task, const std::string& uri) {
  InitialiseDNTranslators();
  task.Configure(CXURI(uri.c_str()), CXURI());
  return task.ReadControlFile();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  // The temporary ofstream is flushed and closed at the end of the statement, so the file is
  // complete before anything reads it.
  std::ofstream(path, std::ios::binary) << bytes;
}

// The generated control file cut just before the first occurrence of marker (plus skip
// more bytes): a download or copy that stopped early.
std::string CutControlFile(const std::string& marker, size_t skip = 0) {
  const std::string control = ReadPatchFixture("basic/control.txt");
  const size_t at = control.find(marker);
  // An absent marker gives an empty string, which callers reject with ASSERT_FALSE, so a changed
  // sample cannot quietly yield an uncut file. For example, CutControlFile("new/hello.txt", 7)
  // ends the text at "new/hel", inside the quoted path.
  return at == std::string::npos ? std::string() : control.substr(0, at + skip);
}

// The start of the fourth operation of the generated control file.
constexpr char kFourthOperation[] =
    "  op\r\n  {\r\n    command \"create-file\"\r\n    "
    "destination-filepath \"new/hello.txt\"";

TEST(DorvaneTaskApplyFilePatches, ReadsAGeneratedControlFile) {
  DorvaneTask_ApplyFilePatches task;
  const std::string url = Text(PathToFileURL(PatchFixturePath("basic/control.txt")));
  ASSERT_EQ(ReadControlFileFrom(task, url), CXResult::OK);
  const std::vector<PatchOperation>& operations = task.GetOperations();
  ASSERT_EQ(operations.size(), 8u);
  EXPECT_EQ(operations[0].command, PatchOperation::COMMAND_CREATE_FOLDER);
  EXPECT_EQ(Text(operations[0].destinationFilepath), "new");
  EXPECT_EQ(operations[1].command, PatchOperation::COMMAND_EDIT_FILE);
  EXPECT_EQ(Text(operations[1].sourceFilepath), "data/config.ini");
  EXPECT_EQ(operations[7].command, PatchOperation::COMMAND_DELETE_FOLDER);
  // The data file's size and checksum as stored.
  const std::string data = ReadPatchFixture("basic/patch.bin");
  // The stored size must equal the byte count of the sample's data file, and the checksum text is
  // 32 characters long.
  EXPECT_EQ(task.GetDataFileSize(), static_cast<int64_t>(data.size()));
  EXPECT_EQ(task.GetDataFileChecksum().GetLength(), 32);

  // The same task reads a second file, and the three operations show that the new list replaces
  // the first eight rather than joining them.
  ASSERT_EQ(ReadControlFileFrom(task, Text(PathToFileURL(PatchFixturePath("extras/control.txt")))),
            CXResult::OK);
  ASSERT_EQ(task.GetOperations().size(), 3u);
  EXPECT_EQ(task.GetOperations()[0].flags, 3);
  EXPECT_EQ(task.GetOperations()[0].estimatedEffort, 4096);
  EXPECT_EQ(Text(task.GetOperations()[0].destinationPermissions), "w32acl:D:(A;;FA;;;WD)");
  EXPECT_EQ(task.GetOperations()[1].command, PatchOperation::COMMAND_MOVE_FILE);
}

TEST(DorvaneTaskApplyFilePatches, ReadControlFileResults) {
  TestFolder folder;
  // A file without "dorvane-version" counts as version 0 and is accepted like version 1; only the
  // newer sample gives WrongKind.
  WriteFile(folder.PathOf("no-version.txt"), "patch-operations\n{\n}\n");
  WriteFile(folder.PathOf("version-1.txt"), "dorvane-version 1\npatch-operations\n{\n}\n");
  // A size of -1 is read as it stands; the end of the test checks it together with the empty
  // checksum.
  WriteFile(folder.PathOf("size.txt"), "datafilesize -1\npatch-operations\n{\n}\n");
  WriteFile(folder.PathOf("empty.txt"), "");
  // Each of these parses as far as it goes, and would give a shorter operation list.
  const std::string cuts[] = {CutControlFile(kFourthOperation),
                              CutControlFile("new/hello.txt", std::string("new/hel").size()),
                              CutControlFile("estimated-effort 25")};
  for (const std::string& cut : cuts) {
    ASSERT_FALSE(cut.empty());
  }
  WriteFile(folder.PathOf("cut-between-operations.txt"), cuts[0]);
  WriteFile(folder.PathOf("cut-in-a-quote.txt"), cuts[1]);
  WriteFile(folder.PathOf("cut-in-an-operation.txt"), cuts[2]);
  // A closing brace after the operations block, followed by a second block, must give BadData
  // rather than being parsed on.
  WriteFile(folder.PathOf("stray-brace.txt"),
            "patch-operations\n{\n}\n}\npatch-operations\n{\n}\n");
  const auto local = [&](const std::string& name) {
    return Text(PathToFileURL(FrameworkPath(folder.PathOf(name))));
  };
  const auto generated = [](const std::string& name) {
    return Text(PathToFileURL(PatchFixturePath(name)));
  };
  const struct {
    const char* name;
    std::string uri;
    CXResult expected;
  } cases[] = {
      {"NoVersionIsVersion0", local("no-version.txt"), CXResult::OK},
      {"Version1", local("version-1.txt"), CXResult::OK},
      {"Version2", generated("newer-version/control.txt"), CXResult::WrongKind},
      {"NoOperations", generated("no-operations/control.txt"), CXResult::BadData},
      {"MissingFile", local("missing.txt"), CXResult::BadData},
      {"EmptyFile", local("empty.txt"), CXResult::BadData},
      {"SchemeInCapitals", "FILE" + local("version-1.txt").substr(4), CXResult::OK},
      {"SchemeInMixedCase", "File" + local("version-1.txt").substr(4), CXResult::OK},
      {"OtherScheme", "ftp://127.0.0.1/control.txt", CXResult::InvalidArgument},
      {"CutBetweenOperations", local("cut-between-operations.txt"), CXResult::BadData},
      {"CutInAQuote", local("cut-in-a-quote.txt"), CXResult::BadData},
      {"CutInAnOperation", local("cut-in-an-operation.txt"), CXResult::BadData},
      {"StrayClosingBrace", local("stray-brace.txt"), CXResult::BadData},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    DorvaneTask_ApplyFilePatches task;
    EXPECT_EQ(ReadControlFileFrom(task, row.uri), row.expected);
  }
  // After the loop a separate task reads the file with size -1, whose values are checked rather
  // than only its result.
  DorvaneTask_ApplyFilePatches task;
  ASSERT_EQ(ReadControlFileFrom(task, local("size.txt")), CXResult::OK);
  EXPECT_EQ(task.GetDataFileSize(), -1);
  EXPECT_TRUE(task.GetDataFileChecksum().IsEmpty());
}

// The exact Content-Length and "Connection: close" let the reader take the whole body and then see
// the stream end.
std::string HttpAnswer(const std::string& status, const std::string& body) {
  return RawEntry("HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
                  "\r\nConnection: close\r\n\r\n" + body);
}

TEST(DorvaneTaskApplyFilePatches, ReadsControlFilesOverHttp) {
  const std::string control = ReadPatchFixture("basic/control.txt");
  ASSERT_FALSE(control.empty());
  const struct {
    const char* name;
    std::string answer;
    CXResult expected;
  } cases[] = {
      {"Found", HttpAnswer("200 OK", control), CXResult::OK},
      {"Newer", HttpAnswer("200 OK", ReadPatchFixture("newer-version/control.txt")),
       CXResult::WrongKind},
      {"NoOperations", HttpAnswer("200 OK", ReadPatchFixture("no-operations/control.txt")),
       CXResult::BadData},
      {"NotFound", HttpAnswer("404 Not Found", "gone"), CXResult::NotFound},
      {"CutShort", HttpAnswer("200 OK", CutControlFile(kFourthOperation)), CXResult::BadData},
      // Refused by the client, and never taken for a newer format.
      {"RedirectToFile",
       RawEntry("HTTP/1.1 302 Found\r\nLocation: " +
                Text(PathToFileURL(PatchFixturePath("basic/control.txt"))) +
                "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"),
       CXResult::NotSupported},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // Each case gets its own server, scripted with exactly one answer.
    NetTestServer server({row.answer});
    ASSERT_TRUE(server.IsReady());
    DorvaneTask_ApplyFilePatches task;
    EXPECT_EQ(ReadControlFileFrom(task, server.Url("http", "127.0.0.1", "/control.txt")),
              row.expected);
    // Whatever the outcome, the first request must begin with a GET of the path over HTTP/1.1.
    EXPECT_EQ(server.Request(0).rfind("GET /control.txt HTTP/1.1\r\n", 0), 0u);
    if (row.expected == CXResult::OK) {
      // Only successful reads are checked for the eight operations of the basic sample.
      EXPECT_EQ(task.GetOperations().size(), 8u);
    }
  }
}

std::mutex g_logLock;
std::vector<std::string> g_logLines;

// Every access to g_logLines, here and where the test reads the lines, holds g_logLock.
void CaptureLogLine(const char* line) {
  std::lock_guard<std::mutex> lock(g_logLock);
  g_logLines.emplace_back(line);
}

// The control-file URL carries the service password twice (user information and "p"); a
// failed read leads to the question, the "no" answer to the failure record, and neither
// the details log, the log file nor the program's log lines may hold the password.
TEST(DorvaneTaskApplyFilePatches, ControlFilePasswordNeverReachesALog) {
  // The text's $1 marker shows in the question whatever the task fills in for the control file's
  // location.
  LoadTestTexts("\"$dorvane_task_failed_read_source_data\" \"Cannot read $1\"\n");
  TestFolder temporary;
  // Directs the task's log file, dorvane-log.txt, into this folder so it can be read after the
  // run.
  UseTemporaryFolder(temporary.Path());
  SetLogSink(&CaptureLogLine);
  NetTestServer server({HttpAnswer("404 Not Found", "gone")});
  ASSERT_TRUE(server.IsReady());
  const std::string url = "http://reader!s3cretWord@127.0.0.1:" + std::to_string(server.Port()) +
                          "/control.txt?user=reader&p=hunter2pass";
  std::string details;
  std::string question;
  {
    DorvaneTask_ApplyFilePatches task;
    task.Configure(CXURI(url.c_str()), CXURI());
    ASSERT_TRUE(task.Start(CXString(FrameworkPath(temporary.Path()))));
    DorvaneTaskStatus status;
    ASSERT_TRUE(WaitForState(task, DorvaneTaskState::Question, status));
    question = Text(status.detailsText);
    // Answering no leads to failure; the wait also requires an empty status text, which the final
    // failed state has.
    task.AnswerQuestion(false);
    ASSERT_TRUE(WaitForStatus(task, status, [](const DorvaneTaskStatus& s) {
      return s.state == DorvaneTaskState::Failed && s.statusText.IsEmpty();
    }));
    details = Text(task.GetDetailsLog());
  }
  // The sink is removed only after the task is destroyed, so lines logged while it shut down are
  // captured too.
  SetLogSink(nullptr);
  // The request itself still carried the credentials.
  EXPECT_NE(server.Request(0).find("p=hunter2pass"), std::string::npos);
  EXPECT_NE(server.Request(0).find("Authorization: Basic"), std::string::npos);

  // Host and harmless parameters stay in the question, so only the passwords are removed.
  EXPECT_NE(question.find("127.0.0.1"), std::string::npos) << question;
  EXPECT_NE(question.find("user=reader"), std::string::npos) << question;
  const std::string logFile = ReadFileBytes(temporary.PathOf("dorvane-log.txt"));
  EXPECT_NE(logFile.find("STATE_FAILED"), std::string::npos);
  std::vector<std::string> texts = {question, details, logFile};
  {
    std::lock_guard<std::mutex> lock(g_logLock);
    texts.insert(texts.end(), g_logLines.begin(), g_logLines.end());
  }
  for (const std::string& text : texts) {
    EXPECT_EQ(text.find("s3cretWord"), std::string::npos) << text;
    EXPECT_EQ(text.find("hunter2pass"), std::string::npos) << text;
  }
}

}  // namespace
