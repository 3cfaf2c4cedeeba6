// NetTestServer.cpp - starting, scripting and stopping the test server.
#include "NetTestServer.h"

#include "concurrency/CXProcAddress.h"
#include "foundation/support/TestWide.h"

#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

// How long the server gets to write its port file after launch.
constexpr DWORD kStartTimeoutMilliseconds = 60000;
// How long each request file is waited for.
constexpr DWORD kRequestTimeoutMilliseconds = 10000;
// Step between file checks.
constexpr DWORD kPollMilliseconds = 20;

// Converts to UTF-8. The first call measures the length including the terminating zero, and the
// second fills the buffer. The resize to strlen drops that zero so the string holds just the text.
std::string Narrow(const std::wstring& wide) {
  const int length =
      ::WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, text.data(), length, nullptr, nullptr);
  text.resize(strlen(text.c_str()));
  return text;
}

// Whether the file appeared within the time-out.
bool WaitForFile(const std::string& path, DWORD timeoutMilliseconds) {
  // Only the sleeps are counted, so the real wait runs a little past the time-out; at 60000 ms
  // that is up to 3000 checks.
  for (DWORD waited = 0; waited < timeoutMilliseconds; waited += kPollMilliseconds) {
    if (FileExists(path)) {
      return true;
    }
    ::Sleep(kPollMilliseconds);
  }
  return false;
}

}  // namespace

std::string JsonString(const std::string& bytes) {
  std::string json = "\"";
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '"' || byte == '\\') {
      json += '\\';
      json += c;
    } else if (byte < 0x20 || byte >= 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof(escape), "\\u%04x", byte);
      json += escape;
    } else {
      json += c;
    }
  }
  return json + "\"";
}

// Builds one script entry. moreKeys is spliced in as ready-made JSON after a comma, so
// RawEntry("x", "\"k\": 1") gives {"raw": "x", "k": 1}.
std::string RawEntry(const std::string& bytes, const std::string& moreKeys) {
  return "{\"raw\": " + JsonString(bytes) + (moreKeys.empty() ? "" : ", " + moreKeys) + "}";
}

// Same shape with a number: ResourceEntry(3, "") gives {"resource": 3}.
std::string ResourceEntry(uint64_t size, const std::string& moreKeys) {
  return "{\"resource\": " + std::to_string(size) + (moreKeys.empty() ? "" : ", " + moreKeys) + "}";
}

std::string UnixPathOf(const std::string& windowsPath) {
  using UnixFileName = char*(CDECL*)(const wchar_t*);
  // Looked up at run time, so where kernel32 has no such export the result is simply empty.
  const auto convert =
      CXGetProcAddress<UnixFileName>(::GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name");
  if (convert == nullptr) {
    return std::string();
  }
  char* unixPath = convert(Widen(windowsPath).c_str());
  // A null from the conversion also gives "".
  if (unixPath == nullptr) {
    return std::string();
  }
  // The converted path is copied out before its buffer goes back to the process heap.
  std::string result(unixPath);
  ::HeapFree(::GetProcessHeap(), 0, unixPath);
  return result;
}

std::string ExecutableFolder() {
  wchar_t path[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path);
  // Cuts the text at the last separator, dropping the executable's name.
  folder.resize(folder.find_last_of(L"\\/"));
  return Narrow(folder);
}

std::string ReadWholeFile(const std::string& path) {
  // An unreadable file yields an empty string, which callers take as no data.
  std::ifstream file(Widen(path).c_str(), std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

bool StartLinuxProgram(const std::string& commandLine) {
  std::wstring command = Widen(commandLine);
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  // Wine runs a Linux program as a process of its own and gives back no handle to it.
  if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
    return false;
  }
  // Success is judged by CreateProcessW alone; any handles it did return are closed at once, since
  // the program is never waited on.
  if (process.hProcess != nullptr) {
    ::CloseHandle(process.hProcess);
  }
  if (process.hThread != nullptr) {
    ::CloseHandle(process.hThread);
  }
  return true;
}

bool FileExists(const std::string& path) {
  // Any attributes, file or folder, count as existing.
  return ::GetFileAttributesW(Widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

uint16_t StartFixtureServer(const std::string& script,
                            const TestFolder& folder,
                            const std::string& arguments) {
  // Both paths are converted because the Python server runs as a Linux program and needs Unix
  // paths.
  const std::string unixFolder = UnixPathOf(folder.Path());
  const std::string unixScript = UnixPathOf(ExecutableFolder() + "\\fixtures\\" + script);
  // Every failure returns 0: a path that could not be converted, a launch that failed or a port
  // file that never came. StopFixtureServer treats 0 as nothing to stop.
  if (unixFolder.empty() || unixScript.empty() ||
      !StartLinuxProgram("/usr/bin/python3 \"" + unixScript + "\" --dir \"" + unixFolder + "\" " +
                         arguments)) {
    return 0;
  }
  // The port is read from this file in the test folder, and waiting for it is how start-up is
  // awaited.
  const std::string portFile = folder.PathOf("port");
  if (!WaitForFile(portFile, kStartTimeoutMilliseconds)) {
    return 0;
  }
  return static_cast<uint16_t>(std::stoi(ReadWholeFile(portFile)));
}

void StopFixtureServer(uint16_t port) {
  // Port 0 means no server was started.
  if (port == 0) {
    return;
  }
  WSADATA data;
  ::WSAStartup(MAKEWORD(2, 2), &data);
  const SOCKET s = ::socket(AF_INET, SOCK_STREAM, 0);
  if (s == INVALID_SOCKET) {
    return;
  }
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
    // The send length leaves out the array's terminating zero.
    const char request[] = "GET /__quit HTTP/1.1\r\n\r\n";
    ::send(s, request, sizeof(request) - 1, 0);
    char byte = 0;
    ::recv(s, &byte, 1, 0);  // Returns when the server has gone.
  }
  ::closesocket(s);
}

NetTestServer::NetTestServer(const std::vector<std::string>& entries,
                             const NetTestServerOptions& options) {
  // Joins the entries into one JSON array with ",\n" between them: entries a and b give
  // "[a,\nb]\n".
  std::string script = "[";
  for (size_t i = 0; i < entries.size(); ++i) {
    script += (i == 0 ? "" : ",\n") + entries[i];
  }
  script += "]\n";
  // The script is written before the server starts, so it is already in the folder passed as
  // --dir.
  std::ofstream(Widen(m_folder.PathOf("script.json")).c_str(), std::ios::binary) << script;

  // The options become command-line flags, and the data folder beside the executable goes in Unix
  // form as --ca-dir.
  std::string arguments = "--ca-dir \"" + UnixPathOf(ExecutableFolder() + "\\data") + "\" --tls " +
                          options.tls + " --cn \"" + options.commonName + "\" --dns \"" +
                          options.dnsNames + "\" --idle " + std::to_string(options.idleSeconds);
  if (options.connectProxy) {
    arguments += " --proxy";
  }
  // m_port stays 0 when start-up failed, and the destructor then does nothing.
  m_port = StartFixtureServer("net_test_server.py", m_folder, arguments);
}

NetTestServer::~NetTestServer() {
  StopFixtureServer(m_port);
}

std::string NetTestServer::Url(const std::string& scheme,
                               const std::string& host,
                               const std::string& path) const {
  return scheme + "://" + host + ":" + std::to_string(m_port) + path;
}

std::string NetTestServer::Request(int n) const {
  const std::string path = m_folder.PathOf("request-" + std::to_string(n) + ".bin");
  // Request files are numbered from 0; one that does not appear within ten seconds gives "".
  return WaitForFile(path, kRequestTimeoutMilliseconds) ? ReadWholeFile(path) : std::string();
}

int NetTestServer::RequestConnection(int n) const {
  // A client may have its answer before the server has recorded the request (an answer can
  // be read ahead of its request), so wait for the request as Request does. The server
  // writes the connection number before the request's bytes.
  const std::string request = m_folder.PathOf("request-" + std::to_string(n) + ".bin");
  if (!WaitForFile(request, kRequestTimeoutMilliseconds)) {
    return -1;
  }
  const std::string text = ReadWholeFile(m_folder.PathOf("request-" + std::to_string(n) + ".conn"));
  // An empty or unreadable .conn file gives -1 instead of a number.
  return text.empty() ? -1 : std::stoi(text);
}

int NetTestServer::RequestCount() const {
  int count = 0;
  // Counts consecutive files from request-0.bin without waiting, so requests still in flight are
  // not counted and a gap ends the count.
  while (FileExists(m_folder.PathOf("request-" + std::to_string(count) + ".bin"))) {
    ++count;
  }
  return count;
}

std::string NetTestServer::Log() const {
  // The whole server log, or "" when it cannot be read.
  return ReadWholeFile(m_folder.PathOf("server.log"));
}
