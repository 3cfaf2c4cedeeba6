// NetTestServer.h - the scripted HTTP/HTTPS test server run as a Linux process beside Wine.
//
// fixtures/net_test_server.py listens on 127.0.0.1 on a port of its own choosing and works
// in a temporary folder: the script of answers goes in, every request's bytes come out. It
// stops when this object goes, and by itself when idle, so no process outlives a test.
#pragma once

#include "foundation/support/TestFolder.h"
#include "foundation/support/TestWide.h"  // Widen, used with these helpers.

#include <cstdint>
#include <string>
#include <vector>

// JSON text of a script entry; see the server's description of the keys.
std::string JsonString(const std::string& bytes);
// An entry sending bytes as they are; "{port}" in them becomes the server's port.
std::string RawEntry(const std::string& bytes, const std::string& moreKeys = "");
// An entry serving PatternBytes(size) with ranges; moreKeys is extra JSON members such as
// "\"keep_alive\": true".
std::string ResourceEntry(uint64_t size, const std::string& moreKeys = "");

struct NetTestServerOptions {
  std::string tls = "none";  // none, good (the shared authority), unknown-ca.
  std::string commonName = "localhost";
  std::string dnsNames = "localhost";  // Comma-separated subjectAltName entries; "" for none.
  bool connectProxy = false;           // Expects a CONNECT before the first request.
  int idleSeconds = 60;
};

class NetTestServer {
 public:
  // Starts the server with the entries as its script and waits up to 60 s for its port.
  explicit NetTestServer(const std::vector<std::string>& entries,
                         const NetTestServerOptions& options = NetTestServerOptions());
  ~NetTestServer();
  NetTestServer(const NetTestServer&) = delete;
  NetTestServer& operator=(const NetTestServer&) = delete;

  bool IsReady() const { return m_port != 0; }
  uint16_t Port() const { return m_port; }
  // "scheme://host:port" + path (path starts with '/').
  std::string Url(const std::string& scheme,
                  const std::string& host,
                  const std::string& path) const;
  // The bytes of request n (from 0), waiting up to 10 s for it; empty when it never came.
  std::string Request(int n) const;
  // The number of the connection (from 0) that carried request n, waiting up to 10 s for the
  // request; -1 when it never came.
  int RequestConnection(int n) const;
  // Requests recorded so far.
  int RequestCount() const;
  // The server's own log, for failure messages.
  std::string Log() const;

  const TestFolder& Folder() const { return m_folder; }

 private:
  TestFolder m_folder;
  uint16_t m_port = 0;
};

// The Linux path of a Windows path (Wine's own mapping); empty when it has none.
std::string UnixPathOf(const std::string& windowsPath);
// The folder of the running executable, with '\' separators.
std::string ExecutableFolder();
// Reads a whole file; empty when it cannot.
std::string ReadWholeFile(const std::string& path);
// Starts a Linux program with the command line (its first word is the program); false when
// it could not start. The program runs on its own: nothing waits for it.
bool StartLinuxProgram(const std::string& commandLine);
// Whether a file or folder exists at the path.
bool FileExists(const std::string& path);

// The fixture servers (fixtures\<script> beside the test executable, run by python3) share
// a start and a stop: started with "--dir <folder>" and the further arguments, each writes
// the port it listens on to <folder>\port, and stops on a plain-text "GET /__quit".
// Returns the port, waiting up to 60 s for it; 0 when the server did not start in time.
uint16_t StartFixtureServer(const std::string& script,
                            const TestFolder& folder,
                            const std::string& arguments);
// Stops the server on the port, waiting until it has gone; nothing for port 0.
void StopFixtureServer(uint16_t port);
