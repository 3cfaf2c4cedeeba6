// FakeStreamService.h - the scripted stream service (fixtures/stream_service.py) run as a
// Linux process beside Wine, for tests that run the program against it.
//
// It works in a test folder of its own: the script goes in as script.json, the request
// targets it received come out. Besides its two answers it serves files (the control file
// and installation data a stream-file answer names) and, on request, holds, delays or drops
// a route's answers. It stops when this object goes, and by itself when idle.
#pragma once

#include "foundation/support/TestFolder.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// How the service answers one of its two requests.
struct FakeStreamAnswer {
  int status = 200;
  std::string body;  // TextConfig text.
};

// What goes wrong on one route: "streamcheck", "streamfile", or a served file's URL path.
struct FakeStreamTrouble {
  // The answer waits until Release(holdUntil) (at most 60 s); empty: no wait.
  std::string holdUntil;
  // Waits this long before answering; 0: no wait. Prefer holdUntil in tests.
  int delayMilliseconds = 0;
  // The connection closes after this many bytes of a file's body, or of an answer's whole
  // reply (0: before anything is sent); -1: no drop...
  int64_t dropAfter = -1;
  // ...as long as Release(dropUntil) has not been called; empty: every time.
  std::string dropUntil;
};

class FakeStreamService {
 public:
  // untrusted: its certificate is signed by an authority other than TrustedCaPath's.
  // Waits up to 60 s for the service's port.
  explicit FakeStreamService(bool untrusted = false);
  ~FakeStreamService();
  FakeStreamService(const FakeStreamService&) = delete;
  FakeStreamService& operator=(const FakeStreamService&) = delete;

  bool IsReady() const { return m_port != 0; }
  // "https://localhost:<port>".
  std::string Address() const;
  // The address of a path of the service ("/files/data.bin").
  std::string Url(const std::string& path) const { return Address() + path; }
  // The authority the program is to trust, as data/openssl.crt.
  std::string TrustedCaPath() const { return m_folder.PathOf("trusted-ca.crt"); }

  // The answers from the next request on.
  void SetAnswers(const FakeStreamAnswer& streamCheck, const FakeStreamAnswer& streamFile);
  // Answers used in order, one per request to the route, the last one again once the list
  // is used up. A route's requests are counted from the service's start, so set a sequence
  // before the program's first request to that route.
  void SetAnswerSequences(const std::vector<FakeStreamAnswer>& streamChecks,
                          const std::vector<FakeStreamAnswer>& streamFiles);
  // Serves the file (a Windows path on this side) at the URL path, with byte ranges.
  void ServeFile(const std::string& urlPath, const std::string& sourcePath);
  // The route's trouble from the next request on; a default FakeStreamTrouble clears it.
  void SetTrouble(const std::string& route, const FakeStreamTrouble& trouble);
  // Lets held answers go and ends the drops waiting for the name.
  void Release(const std::string& name) const;

  // The request targets (path and query) received so far, in order.
  std::vector<std::string> Requests() const;
  // The whole head of request n (from 0); empty when it has not come.
  std::string RequestHead(size_t n) const;
  // Waits up to 30 s until count requests have come; false when they did not.
  bool WaitForRequests(size_t count) const;
  std::string Log() const;

 private:
  void WriteScript() const;

  TestFolder m_folder;
  uint16_t m_port = 0;
  std::vector<FakeStreamAnswer> m_streamChecks;
  std::vector<FakeStreamAnswer> m_streamFiles;
  std::map<std::string, std::string> m_files;  // URL path to Linux path.
  std::map<std::string, FakeStreamTrouble> m_troubles;
};
