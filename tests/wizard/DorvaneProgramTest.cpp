// DorvaneProgramTest.cpp - dorvane.exe run as a process: the silent patch check against the
// fake stream service, and the settings option.
#include "DorvaneProgramCopy.h"
#include "WizardProgramRig.h"
#include "driver/UIDriver.h"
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
// The build value expected in every stream file request made for the "installed" anchor target,
// whose host.bin holds kAnchorBytes.
constexpr char kAnchorBuild[] = "224382a7160dd7a2025338c34d88c9a0";
// The build value expected when host.bin exists but holds no bytes, as in the EmptyAnchorFile row.
constexpr char kEmptyBuild[] = "d41d8cd98f00b204e9800998ecf8427e";

// base64 of: username "a b&c" CR password "pä ss/+" CR
constexpr char kAccountSettings[] = "dXNlcm5hbWUgImEgYiZjIg1wYXNzd29yZCAicMOkIHNzLysiDQ==";
// The password of kAccountSettings as UTF-8 bytes; CheckRig::Run fails the test whenever it shows
// in the program's output.
constexpr char kAccountPassword[] = "p\xc3\xa4 ss/+";
// The account part the program must send for kAccountSettings: space becomes %20, & becomes %26, /
// becomes %2f, + becomes %2b, and the two UTF-8 bytes of the accented letter become %c3%a4, all
// with lower-case hex.
constexpr char kAccountQuery[] = "u=a%20b%26c&p=p%c3%a4%20ss%2f%2b";
// base64 of: username "saved" CR password "hidden" CR stream-id "gamma" CR
constexpr char kStreamSettings[] =
    "dXNlcm5hbWUgInNhdmVkIg1wYXNzd29yZCAiaGlkZGVuIg1zdHJlYW0taWQgImdhbW1hIg0=";
// The account part expected for kStreamSettings; its stream id is sent in the stream= field of the
// file request, not here.
constexpr char kStreamQuery[] = "u=saved&p=hidden";

// Creates the folder under parent and returns its path; the result of CreateDirectoryW is not
// checked, so a failure shows only when later writes into the folder fail.
std::string MakeFolder(const TestFolder& parent, const std::string& name) {
  const std::string path = parent.PathOf(name);
  ::CreateDirectoryW(Widen(path).c_str(), nullptr);
  return path;
}

// Binary mode keeps the bytes as given, so CR line ends stay CR; the path is widened, so folder
// names outside the ANSI code page work.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(Widen(path).c_str(), std::ios::binary) << bytes;
}

// The stream check request expected: the installation id "inst 42" written by WriteConfig appears
// as inst%2042, and the locale is always US.
std::string CheckQuery(const std::string& account, const std::string& bundleId) {
  return "/streams/ulmarqstreamcheck.php?" + account + "&loc=US&id=" + bundleId + "&iid=inst%2042";
}

// The stream file request expected; build is the hash value of the target's host.bin, as in
// kAnchorBuild or kEmptyBuild.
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
  // The bundle id joins the process id and tick count, so each rig gets a settings file of its own
  // across processes and runs. The "installed" folder gets host.bin to match patch-anchor-file in
  // the configuration, and the service's CA file becomes the copy's openssl.crt.
  explicit CheckRig(bool untrustedService = false) : m_service(untrustedService) {
    m_bundleId = "DorvaneProgramTest-" + std::to_string(::GetCurrentProcessId()) + "-" +
                 std::to_string(::GetTickCount64());
    m_anchorTarget = MakeFolder(m_targets, "installed");
    WriteFile(m_anchorTarget + "\\host.bin", kAnchorBytes);
    WriteConfig(m_service.Address());
    m_program.CopyDataFile("openssl.crt", m_service.TrustedCaPath());
  }
  // Removes the folder holding this bundle id's settings file, so accounts saved by a test do not
  // outlast the rig.
  ~CheckRig() {
    const CXString settingsFile = DorvanePatchSettings::GetSettingsFilePath(m_bundleId);
    RemoveFolderTree(CXFileSystem::ToWindowsPath(GetParentPath(settingsFile)).GetData());
  }

  // Tests assert this before anything else and print the service log when it is false.
  bool IsReady() const { return m_service.IsReady() && m_program.IsReady(); }
  // Rewrites the copy's patch-config.txt with CR after each entry;
  // CheckForPatchRefusesServiceAddressWithoutTls calls it again with an http address.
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
    // Requests counted before the run, so that only the ones this run made are handed back.
    const size_t before = m_service.Requests().size();
    std::string output;
    const int code = m_program.Run(arguments, output);
    // Checks the plain password, its percent-encoded form, both base64 settings values as passed
    // on the command line, and the password of kStreamSettings.
    for (const char* secret :
         {kAccountPassword, "p%c3%a4%20ss%2f%2b", kAccountSettings, "hidden", kStreamSettings}) {
      EXPECT_EQ(output.find(secret), std::string::npos) << secret << " in:\n" << output;
    }
    const std::vector<std::string> all = m_service.Requests();
    // std::min keeps the start iterator within the list should the service's request list have
    // shrunk since before was taken.
    requests.assign(all.begin() + static_cast<std::ptrdiff_t>(std::min(before, all.size())),
                    all.end());
    if (programOutput != nullptr) {
      *programOutput = output;
    }
    // m_lastOutput is mutable so that this const method can keep the output for LastOutput.
    m_lastOutput = output;
    return code;
  }
  // What the last Run's program wrote, for failure messages.
  const std::string& LastOutput() const { return m_lastOutput; }

  FakeStreamService& Service() { return m_service; }
  const DorvaneProgramCopy& Program() const { return m_program; }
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

// One table row: the fake service's answers to the stream check and to the stream file request,
// and the exit code the program must return.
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
  // The file answer for the first table: good, with a control file, which makes exit code 1 once
  // the check has named a stream.
  const FakeStreamAnswer available{200, "good 1\rpatch-control-file \"https://h/c.txt\"\r"};
  // Only DefaultStreamIsUsed goes on to a file request, for stream beta, and returns 1. Invalid
  // details, no patch streams, no products owned and an empty or missing default stream return 3;
  // a malformed answer, status 500, good 0, an unknown error, login_details_not_received and a
  // known error in another letter case return 2.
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
  // One rig serves every row; SetAnswers changes what the service replies before each run.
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
    // Each row makes exactly one stream check, with the account of kAccountSettings and this rig's
    // bundle id.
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
  // no-patches-available gives 0 even next to good 1; any other error, good 0, an empty answer,
  // status 500 or status 404 gives 2; a good answer gives 1.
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
    // Exactly one request in every row: the file request for gamma with the account of
    // kStreamSettings.
    EXPECT_EQ(requests, std::vector<std::string>{FileQuery(kStreamQuery, "gamma", kAnchorBuild)});
  }
}

TEST(DorvaneProgram, CheckForPatchNeedsTargetAndAnchorFile) {
  CheckRig rig;
  ASSERT_TRUE(rig.IsReady()) << rig.Service().Log();
  rig.Service().SetAnswers({200, "good 1\rdefault-stream \"beta\"\r"}, {200, "good 1\r"});
  // The folder "empty" has no host.bin.
  const std::string withoutAnchor = MakeFolder(rig.Targets(), "empty");
  // TargetWithoutValue puts --target last, so it has no value to take.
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
    // Every row must exit 2 before any request leaves the program.
    EXPECT_EQ(rig.Run(row.arguments, requests), 2) << "program output:\n" << rig.LastOutput();
    EXPECT_TRUE(requests.empty());
  }
}

TEST(DorvaneProgram, CheckForPatchSendsBuildLocaleAndSavedAccount) {
  CheckRig rig;
  ASSERT_TRUE(rig.IsReady()) << rig.Service().Log();
  // The check answer would fail any row that asks for it; each row expects only a good file
  // answer.
  rig.Service().SetAnswers({500, ""}, {200, "good 1\r"});

  // An empty host.bin: the build sent is the value for no bytes.
  const std::string emptyAnchor = MakeFolder(rig.Targets(), "fresh");
  WriteFile(emptyAnchor + "\\host.bin", "");
  // Outside the ANSI code page: the narrow arguments would lose these characters.
  const std::string wideName = MakeFolder(rig.Targets(), "Host \xe6\x97\xa5\xe6\x9c\xac \xce\xa9");
  // This target differs from "installed" only in its name, so the same build value must come out.
  WriteFile(wideName + "\\host.bin", kAnchorBytes);
  const std::string saved = MakeFolder(rig.Targets(), "saved");
  WriteFile(saved + "\\host.bin", kAnchorBytes);
  // Saved for the folder "saved"; the SavedSettings row passes no --settings, so its user,
  // password and stream delta must come from this settings file.
  DorvanePatchSettings account;
  account.userName = "stored user";
  account.password = "stored";
  account.streamId = "delta";
  ASSERT_EQ(account.Save(rig.BundleId(), CXFileSystem::FromWindowsPath(saved)), CXResult::OK);

  // Every row must exit 1 and make one file request; LocaleOptionIgnored still expects loc=US.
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
  // With the untrusted service the copy's openssl.crt does not vouch for it, and the run must fail
  // with 2.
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
  // The service address begins with "https"; replacing its first five characters with "http" gives
  // the same host over plain http.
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
  // The wizard start must make no request at all; the count is compared after it closes.
  const size_t before = rig.Service().Requests().size();
  // No log path is given, so Start makes one attempt only.
  RunningProgram wizard =
      rig.Program().Start({"--target", rig.AnchorTarget(), "--settings", kStreamSettings});
  HWND window = wizard.WaitForWindow();
  ASSERT_NE(window, nullptr);
  // Saved at start-up, before the wizard window exists.
  DorvanePatchSettings settings;
  // The settings are keyed by bundle id and target in framework form; a wizard start with
  // --settings must have saved them.
  settings.Load(rig.BundleId(), CXFileSystem::FromWindowsPath(rig.AnchorTarget()));
  EXPECT_EQ(settings.userName, "saved");
  EXPECT_EQ(settings.password, "hidden");
  EXPECT_EQ(settings.streamId, "gamma");
  // WM_CLOSE to the wizard window must end the program with 0.
  EXPECT_EQ(wizard.CloseAndWaitForExit(window), 0);
  EXPECT_EQ(rig.Service().Requests().size(), before);
}

TEST(DorvaneProgram, StartWithoutOptionsOpensWizardAndClosingExitsZero) {
  WizardProgramRig rig;  // A usable configuration: without one a damaged-installation sheet shows.
  ASSERT_TRUE(rig.IsReady());
  RunningProgram wizard = rig.Start({});
  HWND window = wizard.WaitForWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(wizard.CloseAndWaitForExit(window), 0);
}

// Standard Base64 back to bytes; stops at the first character outside the alphabet.
std::string DecodeBase64(const std::string& text) {
  // Each character adds 6 bits; once 8 or more are held, the top 8 unread bits form a byte.
  // Example "QQ==": Q is 16, so after two characters bits is 1040 and count 12; count drops to 4,
  // the byte is (1040 >> 4) & 0xFF, 65, and '=' stops the loop.
  static const std::string kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string bytes;
  uint32_t bits = 0;
  int count = 0;
  for (const char c : text) {
    const size_t value = kAlphabet.find(c);
    if (value == std::string::npos) {
      break;
    }
    bits = (bits << 6) | static_cast<uint32_t>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      bytes += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return bytes;
}

// The length-prefixed strings of a settings record.
std::vector<std::string> SplitRecord(const std::string& record) {
  // Each string has a one-byte length before it; 255 means a four-byte big-endian length follows,
  // when four bytes remain. Example: bytes 2, 'p', 'w' give "pw". A length past the end takes what
  // remains, as substr clamps.
  std::vector<std::string> strings;
  size_t at = 0;
  while (at < record.size()) {
    size_t length = static_cast<uint8_t>(record[at++]);
    if (length == 255 && at + 4 <= record.size()) {
      length = 0;
      for (int i = 0; i < 4; ++i) {
        length = (length << 8) | static_cast<uint8_t>(record[at++]);
      }
    }
    strings.push_back(record.substr(at, length));
    at += length;
  }
  return strings;
}

// username "tester", password "pw", stream-id "beta"
constexpr char kTesterSettings[] =
    "dXNlcm5hbWUgInRlc3RlciINcGFzc3dvcmQgInB3Ig1zdHJlYW0taWQgImJldGEiDQ==";

TEST(DorvaneProgram, SettingsOptionEntryIsWrittenAtStartAndAgainOnClose) {
  WizardProgramRig rig;
  ASSERT_TRUE(rig.IsReady());
  DorvanePatchSettings other;
  other.userName = "other user";
  // A second entry, for another target, which the settings option must leave as it was.
  ASSERT_EQ(other.Save(rig.BundleId(), "D:/Other"), CXResult::OK);
  const std::string settingsFile =
      CXFileSystem::ToWindowsPath(DorvanePatchSettings::GetSettingsFilePath(rig.BundleId()))
          .GetData();

  RunningProgram wizard =
      rig.Start({"--target", "C:\\Games\\Foo\\", "--settings", kTesterSettings});
  HWND window = wizard.WaitForWindow();
  ASSERT_NE(window, nullptr);
  const std::string text = ReadWholeFile(settingsFile);
  // The key in quotes, then the opening quote of the value and the four bytes 0, 0, 0, 2 before
  // the base64 text.
  const std::string head = "\"c:/games/foo\" \"" + std::string("\0\0\0\2", 4);
  const size_t entry = text.find(head);
  ASSERT_NE(entry, std::string::npos) << text;
  const size_t base64Start = entry + head.size();
  // The base64 text runs to the closing quote and CR of the value.
  const size_t end = text.find("\"\r", base64Start);
  ASSERT_NE(end, std::string::npos);
  const std::vector<std::string> strings =
      SplitRecord(DecodeBase64(text.substr(base64Start, end - base64Start)));
  // Six strings: the user, a non-empty second string that must not contain the plain password, the
  // stream, and three empty ones.
  ASSERT_EQ(strings.size(), 6u);
  EXPECT_EQ(strings[0], "tester");
  EXPECT_FALSE(strings[1].empty());
  EXPECT_EQ(strings[1].find("pw"), std::string::npos);
  EXPECT_EQ(strings[2], "beta");
  EXPECT_EQ(strings[3] + strings[4] + strings[5], "");
  DorvanePatchSettings kept;
  kept.Load(rig.BundleId(), "D:/Other");
  EXPECT_EQ(kept.userName, "other user");

  // Closing saves the entry again.
  ASSERT_TRUE(::DeleteFileW(Widen(settingsFile).c_str()));
  EXPECT_EQ(wizard.CloseAndWaitForExit(window), 0);
  DorvanePatchSettings saved;
  saved.Load(rig.BundleId(), "c:/games/foo");
  EXPECT_EQ(saved.userName, "tester");
  EXPECT_EQ(saved.password, "pw");
  EXPECT_EQ(saved.streamId, "beta");
}

// Each UTF-16 unit is cast to one char, so the result only matches for ASCII titles such as the
// keys below; WM_GETTEXT fills at most 255 units and the terminator.
std::string WindowText(HWND window) {
  wchar_t text[256] = {};
  ::SendMessageW(window, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(text));
  std::string narrow;
  for (const wchar_t* c = text; *c != 0; ++c) {
    narrow += static_cast<char>(*c);
  }
  return narrow;
}

// The title must be the key text itself with its $ sign; --uninstall gives the install-offline key
// even with an empty configuration.
TEST(DorvaneProgram, TitleKeyFollowsInstallationAndOfflineModes) {
  const struct {
    const char* name;
    std::string config;
    std::vector<std::string> arguments;
    const char* expected;
  } cases[] = {
      {"Patch", "", {}, "$dorvane_window_name"},
      {"Installation", "patch-is-installation true\r", {}, "$dorvane_window_name_install"},
      {"Offline", "patch-control-file \"c.txt\"\r", {}, "$dorvane_window_name_offline"},
      {"InstallationOffline",
       "patch-is-installation true\rpatch-control-file \"c.txt\"\r",
       {},
       "$dorvane_window_name_install_offline"},
      {"Uninstall", "", {"--uninstall"}, "$dorvane_window_name_install_offline"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // A fresh rig for each row, since each needs its own configuration.
    WizardProgramRig rig(row.config);
    ASSERT_TRUE(rig.IsReady());
    RunningProgram wizard = rig.Start(row.arguments);
    HWND window = wizard.WaitForWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(WindowText(window), row.expected);
    EXPECT_EQ(wizard.CloseAndWaitForExit(window), 0);
  }
}

TEST(DorvaneProgram, ControlWClosesWizard) {
  WizardProgramRig rig;
  ASSERT_TRUE(rig.IsReady());
  RunningProgram wizard = rig.Start({});
  HWND window = wizard.WaitForWindow();
  ASSERT_NE(window, nullptr);
  // HeldKeys holds Control down on the window while Press sends W; the program must exit 0 with no
  // WM_CLOSE sent by the test.
  HeldKeys control(window, /*control=*/true, /*shift=*/false);
  ASSERT_TRUE(control.Press('W'));
  EXPECT_EQ(wizard.WaitForExit(), 0);
}

TEST(DorvaneProgram, MissingConfigurationIsReportedAsDamaged) {
  WizardProgramRig rig;
  ASSERT_TRUE(rig.IsReady());
  // An empty configuration replaces the usable one the rig wrote.
  rig.Program().WriteDataFile("patch-config.txt", "");
  RunningProgram wizard = rig.Start({});
  HWND window = wizard.WaitForWindow();
  ASSERT_NE(window, nullptr);
  // The program notes each sheet it shows as a "sheet " line in the test log.
  const std::vector<std::string> lines = rig.LogLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "sheet This application is damaged. Please redownload it."),
            lines.end());
  // The sheet's OK ends the program with 0.
  HWND ok = nullptr;
  // The last visible Button titled OK among the program's windows is the one clicked; the failure
  // message lists all of them.
  for (const UIDriverWindow& entry : ListProcessWindows(wizard.ProcessId())) {
    if (_stricmp(entry.className.c_str(), "Button") == 0 && entry.text == "OK" && entry.visible) {
      ok = entry.hwnd;
    }
  }
  ASSERT_NE(ok, nullptr) << DescribeWindows(ListProcessWindows(wizard.ProcessId()));
  ClickButton(ok);
  EXPECT_EQ(wizard.WaitForExit(), 0);
}

TEST(DorvaneProgram, LaunchOnExitStartsAnchorProgramWhenItExists) {
  const struct {
    const char* name;
    bool anchorPresent;
  } cases[] = {{"AnchorPresent", true}, {"AnchorMissing", false}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // The anchor path is relative to the target, so the program looks for target\bin\host.exe.
    WizardProgramRig rig("patch-anchor-file \"bin/host.exe\"\r");
    ASSERT_TRUE(rig.IsReady());
    TestFolder targets;
    const std::string target = MakeFolder(targets, "target");
    MakeFolder(targets, "target\\bin");
    if (row.anchorPresent) {
      // A marker program copied in as the anchor; it writes launched.txt beside itself when it
      // runs.
      ASSERT_TRUE(::CopyFileW(Widen(ExecutableFolder() + "\\dorvane_marker_anchor.exe").c_str(),
                              Widen(target + "\\bin\\host.exe").c_str(), FALSE));
    }
    // Told of every new file in the anchor's folder, so the marker is awaited, not polled.
    HANDLE change = ::FindFirstChangeNotificationW(Widen(target + "\\bin").c_str(), FALSE,
                                                   FILE_NOTIFY_CHANGE_FILE_NAME);
    ASSERT_NE(change, INVALID_HANDLE_VALUE);
    RunningProgram wizard = rig.Start({"--target", target, "--launchtargetonexit"});
    HWND window = wizard.WaitForWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(wizard.CloseAndWaitForExit(window), 0);
    // The launch happens before the wizard ends; the anchor writes its marker when it runs.
    const std::wstring marker = Widen(target + "\\bin\\launched.txt");
    // The marker may already exist. Otherwise each change wakes the loop to look again and re-arm
    // the watch, and 30 s with no change ends it; the loop never runs when there is no anchor.
    bool launched = ::GetFileAttributesW(marker.c_str()) != INVALID_FILE_ATTRIBUTES;
    while (row.anchorPresent && !launched &&
           ::WaitForSingleObject(change, 30000) == WAIT_OBJECT_0) {
      launched = ::GetFileAttributesW(marker.c_str()) != INVALID_FILE_ATTRIBUTES;
      ::FindNextChangeNotification(change);
    }
    ::FindCloseChangeNotification(change);
    // Launched exactly when the anchor exists: a missing anchor must still let the wizard exit 0
    // without starting anything.
    EXPECT_EQ(launched, row.anchorPresent);
  }
}

}  // namespace
