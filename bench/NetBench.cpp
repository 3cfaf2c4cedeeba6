// NetBench.cpp - throughput of a 512 MiB HTTPS download into a file through
// CXHTTPConnection, against curl fetching the same URL from the same local server; and
// the time to read long response heads.
//
// Prints both rates, their ratio (ours / curl's; the goal is at least 0.7x) and how far
// the client's peak working set grew during its download (the goal: flat, a few MiB).
// Then the best of three requests for a 40 KB head, a head of 5,000 short lines and a
// head over the 1 MiB limit, which is refused (the goal: each well within a second).
#include "BenchTiming.h"
#include "net/CXHTTPConnection.h"

#include "NetTestServer.h"
#include "io/CXStreamFile.h"

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr uint64_t kBodySize = uint64_t{512} << 20;
constexpr double kMebibyte = 1 << 20;
constexpr DWORD kCurlTimeoutMilliseconds = 600000;

uint64_t PeakWorkingSet() {
  PROCESS_MEMORY_COUNTERS counters = {};
  counters.cb = sizeof(counters);
  ::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof(counters));
  return counters.PeakWorkingSetSize;
}

uint64_t FileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) {
    return 0;
  }
  return (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
}

// Runs curl through a shell, which writes curl's own transfer rate (bytes per second) to a
// file once it is done; the rate excludes curl's start-up.
double CurlBytesPerSecond(const std::string& url, const NetTestServer& server) {
  const std::string folder = UnixPathOf(server.Folder().Path());
  const std::string authority = UnixPathOf(ExecutableFolder() + "\\data\\openssl.crt");
  const std::string command = "/bin/sh -c \"curl -s --cacert " + authority + " -o " + folder +
                              "/curl.bin -w %{speed_download} " + url + " > " + folder +
                              "/curl.tmp; mv " + folder + "/curl.tmp " + folder + "/curl.rate\"";
  if (!StartLinuxProgram(command)) {
    return 0;
  }
  const std::string rateFile = server.Folder().PathOf("curl.rate");
  for (DWORD waited = 0; waited < kCurlTimeoutMilliseconds; waited += 100) {
    if (::GetFileAttributesA(rateFile.c_str()) != INVALID_FILE_ATTRIBUTES) {
      return std::stod("0" + ReadWholeFile(rateFile));
    }
    ::Sleep(100);
  }
  return 0;
}

// The best of three requests, over loopback HTTP, whose answer has the given header lines
// and the body "hello"; each gives expected or the time is reported as failed.
double HeadSeconds(const std::vector<std::string>& headers, CXResult expected, bool& failed) {
  std::string head = "HTTP/1.1 200 OK\r\n";
  for (const std::string& line : headers) {
    head += line + "\r\n";
  }
  head += "Content-Length: 5\r\n\r\nhello";
  NetTestServer server({RawEntry(head)});
  if (!server.IsReady()) {
    failed = true;
    return 0;
  }
  const std::string url = server.Url("http", "127.0.0.1", "/");
  return BestSeconds(3, [&] {
    CXHTTPConnection connection;
    CXString text;
    if (connection.RequestToString(CXURI(url.c_str()), text, nullptr) != expected) {
      failed = true;
    }
  });
}

void ReportHeadTimes() {
  bool failed = false;
  const double longValue =
      HeadSeconds({"X-Long: " + std::string(40000, 'v')}, CXResult::OK, failed);
  std::vector<std::string> shortLines;
  for (int i = 0; i < 5000; ++i) {
    shortLines.push_back("X-" + std::to_string(i) + ": " + std::to_string(i));
  }
  const double manyLines = HeadSeconds(shortLines, CXResult::OK, failed);
  std::vector<std::string> filler;
  for (int64_t size = 0; size <= CXHTTPConnection::kHeadLimit; size += 1000) {
    filler.push_back("X-Filler: " + std::string(990, 'f'));
  }
  const double overLimit = HeadSeconds(filler, CXResult::BadData, failed);
  std::printf(
      "Response heads over loopback HTTP: 40 KB value %.3f s, 5,000 short lines %.3f s, "
      "over the 1 MiB limit (refused) %.3f s (goal: each well within 1 s)%s\n",
      longValue, manyLines, overLimit, failed ? " - UNEXPECTED RESULT" : "");
}

}  // namespace

int main() {
  ReportHeadTimes();
  NetTestServerOptions options;
  options.tls = "good";
  options.idleSeconds = 300;
  NetTestServer server({ResourceEntry(kBodySize)}, options);
  if (!server.IsReady()) {
    std::printf("net_bench: the test server did not start\n");
    return 1;
  }
  const std::string url = server.Url("https", "localhost", "/big.bin");
  std::string path = server.Folder().PathOf("ours.bin");
  std::replace(path.begin(), path.end(), '\\', '/');

  CXStreamFile file;
  if (!file.Open(path.c_str(), CXStreamFileMode::CreateOrEmpty)) {
    std::printf("net_bench: cannot create %s\n", path.c_str());
    return 1;
  }
  const uint64_t peakBefore = PeakWorkingSet();
  CXHTTPConnection connection;
  LARGE_INTEGER start;
  LARGE_INTEGER end;
  ::QueryPerformanceCounter(&start);
  const CXResult result = connection.PerformRequest(CXURI(url.c_str()), &file, nullptr);
  file.Close();
  ::QueryPerformanceCounter(&end);
  const uint64_t peakGrowth = PeakWorkingSet() - peakBefore;
  const double oursSeconds = Seconds(start, end);
  const bool complete = result == CXResult::OK && FileSize(path) == kBodySize;

  const double curlRate = CurlBytesPerSecond(url, server);
  const double oursRate = static_cast<double>(kBodySize) / oursSeconds;
  std::printf(
      "HTTPS download of %.0f MiB into a file: CXHTTPConnection %.1f MiB/s, curl %.1f MiB/s, "
      "ratio %.2fx (goal 0.7x); peak working set grew %.1f MiB%s\n",
      static_cast<double>(kBodySize) / kMebibyte, oursRate / kMebibyte, curlRate / kMebibyte,
      curlRate > 0 ? oursRate / curlRate : 0.0, static_cast<double>(peakGrowth) / kMebibyte,
      complete ? "" : " - DOWNLOAD INCOMPLETE");
  return complete && curlRate > 0 ? 0 : 1;
}
