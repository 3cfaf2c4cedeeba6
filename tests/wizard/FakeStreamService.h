// FakeStreamService.h - the scripted stream service (fixtures/stream_service.py) run as a
// Linux process beside Wine, for tests that run the program against it.
//
// It works in a test folder of its own: the answers go in as script.json, the request
// targets it received come out. It stops when this object goes, and by itself when idle.
#pragma once

#include "foundation/support/TestFolder.h"

#include <cstdint>
#include <string>
#include <vector>

// How the service answers one of its two requests.
struct FakeStreamAnswer {
  int status = 200;
  std::string body;  // TextConfig text.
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
  // The authority the program is to trust, as data/openssl.crt.
  std::string TrustedCaPath() const { return m_folder.PathOf("trusted-ca.crt"); }

  // The answers from the next request on.
  void SetAnswers(const FakeStreamAnswer& streamCheck, const FakeStreamAnswer& streamFile);
  // The request targets (path and query) received so far, in order.
  std::vector<std::string> Requests() const;
  std::string Log() const;

 private:
  TestFolder m_folder;
  uint16_t m_port = 0;
};
