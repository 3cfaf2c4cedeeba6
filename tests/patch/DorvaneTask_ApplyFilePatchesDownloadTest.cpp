/*
 * Tests DownloadPatchData, which fetches the installation data over HTTP into a file, against a
 * local server whose script serves, drops or refuses each connection. A dropped transfer is tried
 * again within the call, with a Range header asking for the bytes the file still lacks, up to
 * three requests. With resume, the call continues a file an earlier call left, or makes a missing
 * one again from the start. A failure fills a question key and a detail text with result code,
 * path and password-free URL, and the details log records them; a progress callback returning
 * false cancels without a retry.
 */
#include "patch/DorvaneTask_ApplyFilePatches.h"

#include "NetTestServer.h"
#include "PatchTestSupport.h"
#include "foundation/support/TestFolder.h"
#include "foundation/support/TestText.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// Every script serves a resource of this many bytes, and the result is compared with PatternBytes
// of the same length.
constexpr uint64_t kDataSize = 300000;

struct DownloadOutcome {
  bool succeeded = false;
  // Presets let a test see that DownloadPatchData emptied the texts on success rather than leaving
  // them alone.
  std::string question = "preset";
  std::string detail = "preset";
  std::string log;
};

DownloadOutcome Download(const std::string& url,
                         const std::string& path,
                         bool resume,
                         const CXStreamProgressCallback& progress = {}) {
  DorvaneTask_ApplyFilePatches task;
  CXStringEdit question("preset");
  CXStringEdit detail("preset");
  DownloadOutcome outcome;
  outcome.succeeded =
      task.DownloadPatchData(CXURI(url.c_str()), path, progress, question, detail, resume);
  outcome.question = Text(question);
  outcome.detail = Text(detail);
  outcome.log = Text(task.GetDetailsLog());
  return outcome;
}

// A script entry that serves the resource but drops the connection after this many bytes of the
// response.
std::string DropAfter(uint64_t bytes) {
  return ResourceEntry(kDataSize, "\"drop_after\": " + std::to_string(bytes));
}

// The request's range header value, or empty without one.
std::string RangeOf(const std::string& request) {
  const size_t at = request.find("\r\nRange: ");
  if (at == std::string::npos) {
    return std::string();
  }
  // 9 is the length of "\r\nRange: ", so start is the value's first character. For example,
  // "\r\nRange: bytes=7-\r\n" gives "bytes=7-".
  const size_t start = at + 9;
  return request.substr(start, request.find("\r\n", start) - start);
}

// Dropped connections are tried again within the call, each attempt asking for what the
// file does not hold yet; a call with resume continues a file an earlier call left.
TEST(DorvaneTaskApplyFilePatches, DownloadResumesWithRanges) {
  // In DroppedTwice, the first request has no range and stops at 100000 bytes. The second asks for
  // bytes=100000- and stops 150000 bytes later, so the third asks for bytes=250000-. In
  // ResumedCallDroppedOnce the file already holds 7 bytes, so the requests are bytes=7- and then 7
  // + 5000 = bytes=5007-.
  const struct {
    const char* name;
    std::vector<std::string> script;
    std::string heldBefore;  // With resume: what an earlier call left in the file.
    std::vector<std::string> ranges;
  } cases[] = {
      {"DroppedTwice",
       {DropAfter(100000), DropAfter(150000), ResourceEntry(kDataSize)},
       "",
       {"", "bytes=100000-", "bytes=250000-"}},
      {"ResumedCall", {ResourceEntry(kDataSize)}, PatternBytes(1000), {"bytes=1000-"}},
      {"ResumedCallDroppedOnce",
       {DropAfter(5000), ResourceEntry(kDataSize)},
       PatternBytes(7),
       {"bytes=7-", "bytes=5007-"}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    NetTestServer server(row.script);
    ASSERT_TRUE(server.IsReady());
    TestFolder folder;
    const std::string path = FrameworkPath(folder.PathOf("patch.bin"));
    // Leaves the bytes an earlier call would have left; an empty string gives an empty file, and
    // the download starts with resume false.
    std::ofstream(folder.PathOf("patch.bin"), std::ios::binary) << row.heldBefore;
    const DownloadOutcome outcome =
        Download(server.Url("http", "127.0.0.1", "/data.bin"), path, !row.heldBefore.empty());
    EXPECT_TRUE(outcome.succeeded) << outcome.detail;
    EXPECT_EQ(outcome.question, "");
    EXPECT_EQ(outcome.detail, "");
    // The data must appear exactly once, so each resumed request may append only the missing
    // bytes, with no overlap.
    EXPECT_TRUE(ReadFileBytes(path) == PatternBytes(kDataSize)) << "the file holds the data once";
    ASSERT_EQ(server.RequestCount(), static_cast<int>(row.ranges.size()));
    for (size_t i = 0; i < row.ranges.size(); ++i) {
      EXPECT_EQ(RangeOf(server.Request(static_cast<int>(i))), row.ranges[i]) << i;
    }
    EXPECT_NE(outcome.log.find("DorvaneTask_ApplyFilePatches::DownloadPatchData> done"),
              std::string::npos);
  }
}

TEST(DorvaneTaskApplyFilePatches, DownloadGivesUpAfterThreeDrops) {
  // Three scripted drops and no fourth entry: after the third request the call gives up.
  NetTestServer server({DropAfter(1000), DropAfter(1000), DropAfter(1000)});
  ASSERT_TRUE(server.IsReady());
  TestFolder folder;
  const std::string path = FrameworkPath(folder.PathOf("patch.bin"));
  const std::string url = server.Url("http", "127.0.0.1", "/data.bin");
  const DownloadOutcome outcome = Download(url, path, false);
  EXPECT_FALSE(outcome.succeeded);
  EXPECT_EQ(outcome.question, "$dorvane_task_failed_to_download_installation_data");
  EXPECT_EQ(outcome.detail, "Result: -3. Path: '" + path + "'. URL: '" + url + "'");
  EXPECT_EQ(server.RequestCount(), 3);
  // What arrived stays for a resumed call.
  EXPECT_TRUE(ReadFileBytes(path) == PatternBytes(3000));
  // The exact log is the source-to-file line, the failure line, then a details block with the
  // detail text and an empty debug section.
  const std::string expectedLog =
      "DorvaneTask_ApplyFilePatches::DownloadPatchData> " + url + " -> " + path + "\n" +
      "DorvaneTask_ApplyFilePatches::DownloadPatchData> failed to download installation data\n" +
      "**DETAILS:\n" + outcome.detail + "\n**DEBUG:\n\n**\n";
  EXPECT_EQ(outcome.log, expectedLog);
}

// The file of a resumed call has gone meanwhile: it is made again and filled from the start.
TEST(DorvaneTaskApplyFilePatches, DownloadResumeWithoutTheFileStartsAgain) {
  NetTestServer server({ResourceEntry(kDataSize)});
  ASSERT_TRUE(server.IsReady());
  TestFolder folder;
  const std::string path = FrameworkPath(folder.PathOf("patch.bin"));
  const DownloadOutcome outcome =
      Download(server.Url("http", "127.0.0.1", "/data.bin"), path, true);
  EXPECT_TRUE(outcome.succeeded) << outcome.detail;
  // The resume finds no file, logs that the open for resume failed, and then asks for everything
  // with no range.
  EXPECT_NE(outcome.log.find("DorvaneTask_ApplyFilePatches::DownloadPatchData> failed to open "
                             "output file for resume. deleting\n"),
            std::string::npos)
      << outcome.log;
  EXPECT_EQ(RangeOf(server.Request(0)), "");
  EXPECT_TRUE(ReadFileBytes(path) == PatternBytes(kDataSize));
}

TEST(DorvaneTaskApplyFilePatches, DownloadOutputThatCannotBeOpened) {
  TestFolder folder;
  // The folder "missing" is never made, so the output file cannot be opened with or without
  // resume; the detail then names only the path, with no URL.
  const std::string path = FrameworkPath(folder.PathOf("missing\\patch.bin"));
  for (bool resume : {false, true}) {
    SCOPED_TRACE(resume);
    const DownloadOutcome outcome = Download("http://127.0.0.1:9/data.bin", path, resume);
    EXPECT_FALSE(outcome.succeeded);
    EXPECT_EQ(outcome.question, "$dorvane_task_failed_to_open_output_file");
    EXPECT_EQ(outcome.detail, "Result: -7. Path: " + path);
    EXPECT_NE(outcome.log.find("DorvaneTask_ApplyFilePatches::DownloadPatchData> failed to open "
                               "output file\n"),
              std::string::npos);
  }
}

// The service password travels in the request but never into the log or the detail.
TEST(DorvaneTaskApplyFilePatches, DownloadNeverShowsThePassword) {
  NetTestServer server(
      {RawEntry("HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\nConnection: close\r\n\r\ngone")});
  ASSERT_TRUE(server.IsReady());
  TestFolder folder;
  const std::string path = FrameworkPath(folder.PathOf("patch.bin"));
  // Passwords sit both in the user information and in the "p" parameter.
  const std::string url = "http://reader!s3cretWord@127.0.0.1:" + std::to_string(server.Port()) +
                          "/data.bin?user=reader&p=hunter2pass";
  const DownloadOutcome outcome = Download(url, path, false);
  EXPECT_FALSE(outcome.succeeded);
  // The detail must show the URL with the user name kept and its password gone from the user
  // information.
  EXPECT_EQ(
      outcome.detail.rfind("Result: -7. Path: '" + path + "'. URL: 'http://reader@127.0.0.1:", 0),
      0u)
      << outcome.detail;
  EXPECT_NE(outcome.detail.find("user=reader"), std::string::npos);
  EXPECT_NE(server.Request(0).find("Authorization: Basic"), std::string::npos);
  EXPECT_NE(server.Request(0).find("p=hunter2pass"), std::string::npos);
  for (const std::string& text : {outcome.detail, outcome.log}) {
    EXPECT_EQ(text.find("s3cretWord"), std::string::npos) << text;
    EXPECT_EQ(text.find("hunter2pass"), std::string::npos) << text;
  }
}

TEST(DorvaneTaskApplyFilePatches, DownloadCancelledByProgress) {
  NetTestServer server({ResourceEntry(kDataSize)});
  ASSERT_TRUE(server.IsReady());
  TestFolder folder;
  const std::string path = FrameworkPath(folder.PathOf("patch.bin"));
  int calls = 0;
  const DownloadOutcome outcome =
      Download(server.Url("http", "127.0.0.1", "/data.bin"), path, false,
               [&calls](const CXStreamProgressCallbackData&) { return ++calls < 2; });
  EXPECT_FALSE(outcome.succeeded);
  EXPECT_EQ(outcome.detail.rfind("Result: -16. ", 0), 0u) << outcome.detail;
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(server.RequestCount(), 1);  // A cancel is not tried again.
}

}  // namespace
