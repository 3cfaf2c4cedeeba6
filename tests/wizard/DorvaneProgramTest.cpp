// DorvaneProgramTest.cpp - dorvane.exe run as a process: the silent patch check against the
// fake stream service, and the settings option.
#include "DorvaneProgramCopy.h"
#include "FakeStreamService.h"
#include "NetTestServer.h"

#include "patch/DorvanePatchSettings.h"
#include "io/CXPath.h"
#include "foundation/support/TestFolder.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

// MD5 of kAnchorBytes and of no bytes, computed with python3's hashlib.
constexpr char kAnchorBytes[] = "host build 7\n";
constexpr char kAnchorBuild[] = "224382a7160dd7a2025338c34d88c9a0";
constexpr char kEmptyBuild[] = "d41d8cd98f00b204e9800998ecf8427e";

// base64 of: username "a b&c" CR password "pä ss/+" CR
constexpr char kAccountSettings[] = "dXNlcm5hbWUgImEgYiZjIg1wYXNzd29yZCAicMOkIHNzLysiDQ==";
constexpr char kAccountPassword[] = "p\xc3\xa4 ss/+";
constexpr char kAccountQuery[] = "u=a%20b%26c&p=p%c3%a4%20ss%2f%2b";
// base64 of: username "saved" CR password "hidden" CR stream-id "gamma" CR
constexpr char kStreamSettings[] =
    "dXNlcm5hbWUgInNhdmVkIg1wYXNzd29yZCAiaGlkZGVuIg1zdHJlYW0taWQgImdhbW1hIg0=";
constexpr char kStreamQuery[] = "u=saved&p=hidden";

std::string MakeFolder(const TestFolder& parent, const std::string& name) {
  const std::string path = parent.PathOf(name);
  ::CreateDirectoryW(Widen(path).c_str(), nullptr);
  return path;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(Widen(path).c_str(), std::ios::binary) << bytes;
}

std::string CheckQuery(const std::string& account, const std::string& bundleId) {
  return "/streams/ulmarqstreamcheck.php?" + account + "&loc=US&id=" + bundleId + "&iid=inst%2042";
}

std::string FileQuery(const std::string& account,
                      const std::string& stream,
                      const std::string& build) {
  return "/streams/getstreamfile.php?" + account + "&stream=" + stream + "&build=" + build +
         "&loc=US";
}

// A program copy configured for a fake service, target folders, and a settings folder of
// its own (removed afterwards).
class CheckRig {
 public:
  explicit CheckRig(bool untrustedService = false) : m_service(untrustedService) {
    m_bundleId = "DorvaneProgramTest-" + std::to_string(::GetCurrentProcessId()) + "-" +
                 std::to_string(::GetTickCount64());
    m_anchorTarget = MakeFolder(m_targets, "installed");
    WriteFile(m_anchorTarget + "\\host.bin", kAnchorBytes);
    WriteConfig(m_service.Address());
    m_program.CopyDataFile("openssl.crt", m_service.TrustedCaPath());
  }
  ~CheckRig() {
    const CXString settingsFile = DorvanePatchSettings::GetSettingsFilePath(m_bundleId);
    RemoveFolderTree(CXFileSystem::ToWindowsPath(GetParentPath(settingsFile)).GetData());
  }

  bool IsReady() const { return m_service.IsReady() && m_program.IsReady(); }
  void WriteConfig(const std::string& serviceAddress) const {
    m_program.WriteDataFile("patch-config.txt",
                            "patch-anchor-file \"host.bin\"\r"
                            "application-bundle-id \"" +
                                m_bundleId +
                                "\"\r"
                                "installation-id \"inst 42\"\r"
                                "stream-service-address \"" +
                                serviceAddress + "\"\r");
  }

  // Runs the program; the requests it made land in requests. The password never shows in
  // what the program writes, neither plain, percent-encoded nor as the option's value.
  int Run(const std::vector<std::string>& arguments,
          std::vector<std::string>& requests,
          std::string* programOutput = nullptr) const {
    const size_t before = m_service.Requests().size();
    std::string output;
    const int code = m_program.Run(arguments, output);
    for (const char* secret :
         {kAccountPassword, "p%c3%a4%20ss%2f%2b", kAccountSettings, "hidden", kStreamSettings}) {
      EXPECT_EQ(output.find(secret), std::string::npos) << secret << " in:\n" << output;
    }
    const std::vector<std::string> all = m_service.Requests();
    requests.assign(all.begin() + static_cast<std::ptrdiff_t>(std::min(before, all.size())),
                    all.end());
    if (programOutput != nullptr) {
      *programOutput = output;
    }
    m_lastOutput = output;
    return code;
  }
  // What the last Run's program wrote, for failure messages.
  const std::string& LastOutput() const { return m_lastOutput; }

  FakeStreamService& Service() { return m_service; }
  const TestFolder& Targets() const { return m_targets; }
  const std::string& AnchorTarget() const { return m_anchorTarget; }
  const std::string& BundleId() const { return m_bundleId; }

 private:
  FakeStreamService m_service;
  DorvaneProgramCopy m_program;
  TestFolder m_targets;
  std::string m_anchorTarget;
  std::string m_bundleId;
  mutable std::string m_lastOutput;
};

struct AnswerCase {
  const char* name;
  FakeStreamAnswer check;
  FakeStreamAnswer file;
  int expectedCode;
  bool asksStreamCheck;
  const char* fileStream;  // The stream of the stream file request; null when none is made.
};

TEST(DorvaneProgram, CheckForPatchExitCodeFollowsStreamCheckAnswer) {
  CheckRig rig;
  ASSERT_TRUE(rig.IsReady()) << rig.Service().Log();
  const FakeStreamAnswer available{200, "good 1\rpatch-control-file \"https://h/c.txt\"\r"};
  const AnswerCase cases[] = {
      {"DefaultStreamIsUsed",
       {200, "good 1\rdefault-stream \"beta\"\r"},
       available,
       1,
       true,
       "beta"},
      {"LoginDetailsNotReceived",
       {200, "error \"login_details_not_received\"\r"},
       available,
       2,
       true,
       nullptr},
      {"InvalidDetails",
       {200, "error \"invalid-myulmarq-details\"\r"},
       available,
       3,
       true,
       nullptr},
      {"NoPatchStreams", {200, "error \"no-patch-streams\"\r"}, available, 3, true, nullptr},
      {"NoProductsOwned", {200, "error \"no-products-owned\"\r"}, available, 3, true, nullptr},
      {"KnownErrorInOtherCase",
       {200, "error \"No-Products-Owned\"\r"},
       available,
       2,
       true,
       nullptr},
      {"UnknownError", {200, "error \"maintenance\"\rgood 1\r"}, available, 2, true, nullptr},
      {"NotGood", {200, "good 0\rdefault-stream \"beta\"\r"}, available, 2, true, nullptr},
      {"EmptyDefaultStream", {200, "good 1\rdefault-stream \"\"\r"}, available, 3, true, nullptr},
      {"NoDefaultStream", {200, "good 1\r"}, available, 3, true, nullptr},
      {"MalformedAnswer", {200, "<html>busy</html>"}, available, 2, true, nullptr},
      {"Status500", {500, "good 1\rdefault-stream \"beta\"\r"}, available, 2, true, nullptr},
  };
  for (const AnswerCase& row : cases) {
    SCOPED_TRACE(row.name);
    rig.Service().SetAnswers(row.check, row.file);
    std::vector<std::string> requests;
    EXPECT_EQ(
        rig.Run({"--checkforpatch", "--target", rig.AnchorTarget(), "--settings", kAccountSettings},
                requests),
        row.expectedCode)
        << "program output:\n"
        << rig.LastOutput();
    std::vector<std::string> expected = {CheckQuery(kAccountQuery, rig.BundleId())};
    if (row.fileStream != nullptr) {
      expected.push_back(FileQuery(kAccountQuery, row.fileStream, kAnchorBuild));
    }
    EXPECT_EQ(requests, expected);
  }
}

TEST(DorvaneProgram, CheckForPatchExitCodeFollowsStreamFileAnswer) {
  CheckRig rig;
  ASSERT_TRUE(rig.IsReady()) << rig.Service().Log();
  // The settings carry a stream id, so only the stream file is asked for.
  const FakeStreamAnswer unused{500, ""};
  const AnswerCase cases[] = {
      {"PatchAvailable", unused, {200, "good 1\rdescription \"Fixes\"\r"}, 1, false, "gamma"},
      {"NoPatches", unused, {200, "error \"no-patches-available\"\r"}, 0, false, "gamma"},
      {"ErrorWinsOverGood",
       unused,
       {200, "good 1\rerror \"no-patches-available\"\r"},
       0,
       false,
       "gamma"},
      {"OtherErrorDespiteGood",
       unused,
       {200, "good 1\rerror \"stream-closed\"\r"},
       2,
       false,
       "gamma"},
      {"NotGood", unused, {200, "good 0\r"}, 2, false, "gamma"},
      {"EmptyAnswer", unused, {200, ""}, 2, false, "gamma"},
      {"Status500", unused, {500, "good 1\r"}, 2, false, "gamma"},
      {"Status404", unused, {404, "good 1\r"}, 2, false, "gamma"},
  };
  for (const AnswerCase& row : cases) {
    SCOPED_TRACE(row.name);
    rig.Service().SetAnswers(row.check, row.file);
    std::vector<std::string> requests;
    EXPECT_EQ(
        rig.Run({"--checkforpatch", "--target", rig.AnchorTarget(), "--settings", kStreamSettings},
                requests),
        row.expectedCode)
        << "program output:\n"
        << rig.LastOutput();
    EXPECT_EQ(requests, std::vector<std::string>{FileQuery(kStreamQuery, "gamma", kAnchorBuild)});
  }
}

TEST(DorvaneProgram, CheckForPatchNeedsTargetAndAnchorFile) {
  CheckRig rig;
  ASSERT_TRUE(rig.IsReady()) << rig.Service().Log();
  rig.Service().SetAnswers({200, "good 1\rdefault-stream \"beta\"\r"}, {200, "good 1\r"});
  const std::string withoutAnchor = MakeFolder(rig.Targets(), "empty");
  const struct {
    const char* name;
    std::vector<std::string> arguments;
  } cases[] = {
      {"NoTarget", {"--checkforpatch", "--settings", kAccountSettings}},
      {"TargetWithoutValue", {"--checkforpatch", "--settings", kAccountSettings, "--target"}},
      {"NoAnchorFile",
       {"--checkforpatch", "--target", withoutAnchor, "--settings", kAccountSettings}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> requests;
    EXPECT_EQ(rig.Run(row.arguments, requests), 2) << "program output:\n" << rig.LastOutput();
    EXPECT_TRUE(requests.empty());
  }
}

TEST(DorvaneProgram, CheckForPatchSendsBuildLocaleAndSavedAccount) {
  CheckRig rig;
  ASSERT_TRUE(rig.IsReady()) << rig.Service().Log();
  rig.Service().SetAnswers({500, ""}, {200, "good 1\r"});

  const std::string emptyAnchor = MakeFolder(rig.Targets(), "fresh");
  WriteFile(emptyAnchor + "\\host.bin", "");
  // Outside the ANSI code page: the narrow arguments would lose these characters.
  const std::string wideName = MakeFolder(rig.Targets(), "Host \xe6\x97\xa5\xe6\x9c\xac \xce\xa9");
  WriteFile(wideName + "\\host.bin", kAnchorBytes);
  const std::string saved = MakeFolder(rig.Targets(), "saved");
  WriteFile(saved + "\\host.bin", kAnchorBytes);
  DorvanePatchSettings account;
  account.userName = "stored user";
  account.password = "stored";
  account.streamId = "delta";
  ASSERT_EQ(account.Save(rig.BundleId(), CXFileSystem::FromWindowsPath(saved)), CXResult::OK);

  const struct {
    const char* name;
    std::vector<std::string> arguments;
    std::string expectedRequest;
  } cases[] = {
      {"EmptyAnchorFile",
       {"--checkforpatch", "--target", emptyAnchor, "--settings", kStreamSettings},
       FileQuery(kStreamQuery, "gamma", kEmptyBuild)},
      {"TargetOutsideAnsiCodePage",
       {"--checkforpatch", "--target", wideName, "--settings", kStreamSettings},
       FileQuery(kStreamQuery, "gamma", kAnchorBuild)},
      {"LocaleOptionIgnored",
       {"--checkforpatch", "--locale", "de", "--target", rig.AnchorTarget(), "--settings",
        kStreamSettings},
       FileQuery(kStreamQuery, "gamma", kAnchorBuild)},
      {"SavedSettings",
       {"--checkforpatch", "--target", saved},
       FileQuery("u=stored%20user&p=stored", "delta", kAnchorBuild)},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> requests;
    EXPECT_EQ(rig.Run(row.arguments, requests), 1) << "program output:\n" << rig.LastOutput();
    EXPECT_EQ(requests, std::vector<std::string>{row.expectedRequest});
  }
}

TEST(DorvaneProgram, CheckForPatchRefusesUntrustedCertificate) {
  CheckRig rig(/*untrustedService=*/true);
  ASSERT_TRUE(rig.IsReady()) << rig.Service().Log();
  rig.Service().SetAnswers({200, "good 1\rdefault-stream \"beta\"\r"}, {200, "good 1\r"});
  std::vector<std::string> requests;
  EXPECT_EQ(
      rig.Run({"--checkforpatch", "--target", rig.AnchorTarget(), "--settings", kAccountSettings},
              requests),
      2);
  EXPECT_TRUE(requests.empty());  // Nothing, the password least of all, left the client.
}

TEST(DorvaneProgram, CheckForPatchRefusesServiceAddressWithoutTls) {
  CheckRig rig;
  ASSERT_TRUE(rig.IsReady()) << rig.Service().Log();
  rig.Service().SetAnswers({200, "good 1\rdefault-stream \"beta\"\r"}, {200, "good 1\r"});
  std::string plain = rig.Service().Address();
  plain.replace(0, 5, "http");
  rig.WriteConfig(plain);
  std::vector<std::string> requests;
  std::string output;
  EXPECT_EQ(
      rig.Run({"--checkforpatch", "--target", rig.AnchorTarget(), "--settings", kAccountSettings},
              requests, &output),
      2);
  EXPECT_TRUE(requests.empty());
  // The program's log reaches the output that every run searches for secrets.
  EXPECT_NE(output.find("refused stream-service-address"), std::string::npos) << output;
}

TEST(DorvaneProgram, SettingsOptionWithTargetRewritesSavedSettings) {
  CheckRig rig;
  ASSERT_TRUE(rig.IsReady()) << rig.Service().Log();
  std::vector<std::string> requests;
  EXPECT_EQ(rig.Run({"--target", rig.AnchorTarget(), "--settings", kStreamSettings}, requests), 0);
  EXPECT_TRUE(requests.empty());

  DorvanePatchSettings settings;
  settings.Load(rig.BundleId(), CXFileSystem::FromWindowsPath(rig.AnchorTarget()));
  EXPECT_EQ(settings.userName, "saved");
  EXPECT_EQ(settings.password, "hidden");
  EXPECT_EQ(settings.streamId, "gamma");
}

TEST(DorvaneProgram, StartWithoutOptionsEndsCleanly) {
  DorvaneProgramCopy program;
  ASSERT_TRUE(program.IsReady());
  std::string output;
  EXPECT_EQ(program.Run({}, output), 0) << output;
}

}  // namespace
