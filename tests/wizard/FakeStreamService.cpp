// FakeStreamService.cpp - starting, scripting and stopping the fake stream service.
#include "FakeStreamService.h"

#include "NetTestServer.h"

#include <windows.h>

#include <fstream>

namespace {

// Spent in 20 ms steps by WaitForRequests.
constexpr DWORD kRequestWaitMilliseconds = 30000;

// Joins the answers into a JSON array; the comma goes in only once something follows the opening
// bracket.
std::string AnswerListJson(const std::vector<FakeStreamAnswer>& answers) {
  std::string json = "[";
  for (const FakeStreamAnswer& answer : answers) {
    json += (json.size() > 1 ? ", " : "") + std::string("{\"status\": ") +
            std::to_string(answer.status) + ", \"body\": " + JsonString(answer.body) + "}";
  }
  return json + "]";
}

std::string TroubleJson(const FakeStreamTrouble& trouble) {
  // The delay goes out in seconds: 1500 ms becomes "1.500000".
  std::string json = "{\"delay\": " + std::to_string(trouble.delayMilliseconds / 1000.0);
  if (!trouble.holdUntil.empty()) {
    json += ", \"hold\": " + JsonString(trouble.holdUntil);
  }
  // drop_until is written only with a drop, since it only limits one.
  if (trouble.dropAfter >= 0) {
    json += ", \"drop_after\": " + std::to_string(trouble.dropAfter);
    if (!trouble.dropUntil.empty()) {
      json += ", \"drop_until\": " + JsonString(trouble.dropUntil);
    }
  }
  return json + "}";
}

}  // namespace

// A port of 0 means the service did not start, and IsReady reports it.
FakeStreamService::FakeStreamService(bool untrusted)
    : m_port(StartFixtureServer("stream_service.py", m_folder, untrusted ? "--untrusted" : "")) {}

FakeStreamService::~FakeStreamService() {
  StopFixtureServer(m_port);
}

std::string FakeStreamService::Address() const {
  return "https://localhost:" + std::to_string(m_port);
}

void FakeStreamService::SetAnswers(const FakeStreamAnswer& streamCheck,
                                   const FakeStreamAnswer& streamFile) {
  // Single answers become sequences of one, which the service repeats for every request.
  SetAnswerSequences({streamCheck}, {streamFile});
}

void FakeStreamService::SetAnswerSequences(const std::vector<FakeStreamAnswer>& streamChecks,
                                           const std::vector<FakeStreamAnswer>& streamFiles) {
  // Each setter stores its part and rewrites the whole script from all stored state, so a later
  // call never loses what earlier calls set.
  m_streamChecks = streamChecks;
  m_streamFiles = streamFiles;
  WriteScript();
}

void FakeStreamService::ServeFile(const std::string& urlPath, const std::string& sourcePath) {
  m_files[urlPath] = UnixPathOf(sourcePath);
  WriteScript();
}

void FakeStreamService::SetTrouble(const std::string& route, const FakeStreamTrouble& trouble) {
  m_troubles[route] = trouble;
  WriteScript();
}

void FakeStreamService::Release(const std::string& name) const {
  // The service sees a release as the file release-<name> in the shared folder.
  std::ofstream(Widen(m_folder.PathOf("release-" + name)).c_str(), std::ios::binary) << name;
}

void FakeStreamService::WriteScript() const {
  // The files and troubles objects are left open here; the final concatenation closes files with
  // "}" and troubles and the outer object with "}}".
  std::string files = "{";
  for (const auto& [urlPath, unixPath] : m_files) {
    files += (files.size() > 1 ? ", " : "") + JsonString(urlPath) + ": " + JsonString(unixPath);
  }
  std::string troubles = "{";
  for (const auto& [route, trouble] : m_troubles) {
    troubles += (troubles.size() > 1 ? ", " : "") + JsonString(route) + ": " + TroubleJson(trouble);
  }
  const std::string json = "{\"streamcheck\": " + AnswerListJson(m_streamChecks) +
                           ", \"streamfile\": " + AnswerListJson(m_streamFiles) +
                           ", \"files\": " + files + "}, \"trouble\": " + troubles + "}}\n";
  // Written aside and renamed, so the service never reads half a script.
  const std::string path = m_folder.PathOf("script.json");
  std::ofstream(Widen(path + ".tmp").c_str(), std::ios::binary) << json;
  ::MoveFileExW(Widen(path + ".tmp").c_str(), Widen(path).c_str(), MOVEFILE_REPLACE_EXISTING);
}

std::vector<std::string> FakeStreamService::Requests() const {
  std::vector<std::string> requests;
  for (;;) {
    // Requests are numbered from 0, and the list ends at the first number with no file.
    const std::string path = m_folder.PathOf("request-" + std::to_string(requests.size()) + ".txt");
    if (!FileExists(path)) {
      return requests;
    }
    requests.push_back(ReadWholeFile(path));
  }
}

std::string FakeStreamService::RequestHead(size_t n) const {
  return ReadWholeFile(m_folder.PathOf("request-" + std::to_string(n) + ".head"));
}

bool FakeStreamService::WaitForRequests(size_t count) const {
  if (count == 0) {
    return true;
  }
  // Only the last of the count files is awaited: for count 3, request-2.txt.
  const std::string last = m_folder.PathOf("request-" + std::to_string(count - 1) + ".txt");
  for (DWORD waited = 0; waited < kRequestWaitMilliseconds; waited += 20) {
    if (FileExists(last)) {
      return true;
    }
    ::Sleep(20);
  }
  // One last look after the full wait.
  return FileExists(last);
}

std::string FakeStreamService::Log() const {
  return ReadWholeFile(m_folder.PathOf("service.log"));
}
