// FakeStreamService.cpp - starting, scripting and stopping the fake stream service.
#include "FakeStreamService.h"

#include "NetTestServer.h"

#include <windows.h>

#include <fstream>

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
  const auto entry = [](const FakeStreamAnswer& answer) {
    return "{\"status\": " + std::to_string(answer.status) +
           ", \"body\": " + JsonString(answer.body) + "}";
  };
  const std::string json =
      "{\"streamcheck\": " + entry(streamCheck) + ", \"streamfile\": " + entry(streamFile) + "}\n";
  // Written aside and renamed, so the service never reads half a script.
  const std::string path = m_folder.PathOf("script.json");
  std::ofstream(Widen(path + ".tmp").c_str(), std::ios::binary) << json;
  ::MoveFileExW(Widen(path + ".tmp").c_str(), Widen(path).c_str(), MOVEFILE_REPLACE_EXISTING);
}

std::vector<std::string> FakeStreamService::Requests() const {
  std::vector<std::string> requests;
  for (;;) {
    const std::string path = m_folder.PathOf("request-" + std::to_string(requests.size()) + ".txt");
    if (!FileExists(path)) {
      return requests;
    }
    requests.push_back(ReadWholeFile(path));
  }
}

std::string FakeStreamService::Log() const {
  return ReadWholeFile(m_folder.PathOf("service.log"));
}
