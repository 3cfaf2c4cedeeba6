// PatchBenchSupport.h - writing control files and installation data for the patch
// benchmarks, running one patch in a child process, and timing Linux commands beside Wine.
//
// A benchmark's main passes "--apply CONTROL-URL DATA-URL TARGET" on to ApplyInChild, so
// that the patcher's time and peak memory are its own process's.
#pragma once

#include "BenchTiming.h"
#include "patch/DorvaneTask_ApplyFilePatches.h"
#include "io/CXPath.h"
#include "concurrency/CXFramework.h"
#include "foundation/CXMD5.h"
#include "foundation/CXString.h"

#include "NetTestServer.h"
#include "foundation/support/ChildProcessRun.h"
#include "foundation/support/TestText.h"

#include <zlib.h>

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace patchbench {

// Deterministic bytes without repeats (xorshift64*), one stream per seed.
inline void FillBlock(uint64_t seed, uint8_t* data, uint64_t size) {
  uint64_t state = seed * 0x9E3779B97F4A7C15ull + 0x1234567ull;
  for (uint64_t i = 0; i < size; i += 8) {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    const uint64_t word = state * 0x2545F4914F6CDD1Dull;
    std::memcpy(data + i, &word, std::min<uint64_t>(8, size - i));
  }
}

inline void AppendU32(std::string& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out.push_back(static_cast<char>(value >> shift));
  }
}

inline void AppendU64(std::string& out, uint64_t value) {
  for (int shift = 56; shift >= 0; shift -= 8) {
    out.push_back(static_cast<char>(value >> shift));
  }
}

inline std::string FinishHex(CXMD5State& state) {
  static const char kDigits[] = "0123456789abcdef";
  uint8_t digest[CXMD5State::kDigestSize];
  state.Finish(digest);
  std::string text;
  for (int i = 0; i < CXMD5State::kDigestSize; ++i) {
    text.push_back(kDigits[digest[i] >> 4]);
    text.push_back(kDigits[digest[i] & 15]);
  }
  return text;
}

inline std::string MD5Hex(const void* data, size_t size) {
  CXMD5State state;
  state.Update(data, static_cast<int64_t>(size));
  return FinishHex(state);
}

// A sized string of the installation data: one length byte (texts here are short).
inline std::string SizedString(const std::string& text) {
  return std::string(1, static_cast<char>(text.size())) + text;
}

// A file written through a large stdio buffer.
class OutputFile {
 public:
  explicit OutputFile(const std::string& path) : m_file(std::fopen(path.c_str(), "wb")) {
    if (m_file != nullptr) {
      std::setvbuf(m_file, nullptr, _IOFBF, 1 << 20);
    }
  }
  ~OutputFile() {
    if (m_file != nullptr) {
      std::fclose(m_file);
    }
  }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  bool IsOpen() const { return m_file != nullptr; }
  void Write(const void* data, size_t size) { std::fwrite(data, 1, size, m_file); }

 private:
  std::FILE* m_file;
};

// The installation data: one zlib stream, written to a file while its MD5 is taken.
class DeflateFile {
 public:
  explicit DeflateFile(const std::string& path) : m_file(path), m_out(1 << 20) {
    deflateInit(&m_stream, Z_BEST_SPEED);
  }
  ~DeflateFile() { deflateEnd(&m_stream); }
  DeflateFile(const DeflateFile&) = delete;
  DeflateFile& operator=(const DeflateFile&) = delete;

  void Write(const void* data, size_t size) { Pump(data, size, Z_NO_FLUSH); }
  void Write(const std::string& bytes) { Write(bytes.data(), bytes.size()); }
  // One payload record: the size, the bytes and the MD5 of the bytes.
  void WriteRecord(const void* data, size_t size, const std::string& checksum) {
    std::string header;
    AppendU64(header, size);
    Write(header);
    Write(data, size);
    Write(SizedString(checksum));
  }
  // Ends the stream; the MD5 and size of the compressed file.
  void Finish(std::string& checksum, uint64_t& size) {
    Pump(nullptr, 0, Z_FINISH);
    checksum = FinishHex(m_md5);
    size = m_size;
  }

 private:
  void Pump(const void* data, size_t size, int flush) {
    m_stream.next_in = static_cast<Bytef*>(const_cast<void*>(data));
    m_stream.avail_in = static_cast<uInt>(size);
    do {
      m_stream.next_out = m_out.data();
      m_stream.avail_out = static_cast<uInt>(m_out.size());
      deflate(&m_stream, flush);
      const size_t produced = m_out.size() - m_stream.avail_out;
      m_file.Write(m_out.data(), produced);
      m_md5.Update(m_out.data(), static_cast<int64_t>(produced));
      m_size += produced;
    } while (m_stream.avail_out == 0 || (flush == Z_FINISH && m_stream.avail_in > 0));
  }

  OutputFile m_file;
  z_stream m_stream = {};
  std::vector<uint8_t> m_out;
  CXMD5State m_md5;
  uint64_t m_size = 0;
};

// One "op" of a control file; empty texts are left out.
struct ControlOperation {
  std::string command;
  std::string source;
  std::string sourceChecksum;
  std::string destination;
  std::string destinationChecksum;
  uint64_t effort = 0;

  std::string Text() const {
    std::string text = "  op\r\n  {\r\n    command \"" + command + "\"\r\n";
    const std::pair<const char*, const std::string*> fields[] = {
        {"source-filepath", &source},
        {"source-checksum", &sourceChecksum},
        {"destination-filepath", &destination},
        {"destination-checksum", &destinationChecksum},
    };
    for (const auto& [key, value] : fields) {
      if (!value->empty()) {
        text += "    " + std::string(key) + " \"" + *value + "\"\r\n";
      }
    }
    return text + "    estimated-effort " + std::to_string(effort) + "\r\n  }\r\n";
  }
};

// Writes a control file around operation texts; a data size of 0 and an empty checksum
// leave those tests out.
inline void WriteControlFile(const std::string& path,
                             uint64_t dataSize,
                             const std::string& dataChecksum,
                             const std::string& operations) {
  std::ofstream file(path, std::ios::binary);
  file << "dorvane-version 1\r\n";
  if (dataSize != 0) {
    file << "datafilesize " << dataSize << "\r\n";
  }
  if (!dataChecksum.empty()) {
    file << "datafilechecksum \"" << dataChecksum << "\"\r\n";
  }
  file << "patch-operations\r\n{\r\n" << operations << "}\r\n";
}

inline std::string FrameworkPathOf(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// The "file" URL of a file given with '\' separators.
inline std::string FileUrlOf(const std::string& windowsPath) {
  return Text(PathToFileURL(FrameworkPathOf(windowsPath)));
}

// Runs a shell command line on the Linux side and waits for it; its wall-clock time in
// seconds, measured by the shell, or a negative number when it failed or did not end within
// timeoutMilliseconds. folder (a Windows path) holds the script and its result.
inline double TimeLinuxCommand(const std::string& folder,
                               const std::string& command,
                               DWORD timeoutMilliseconds = 1800000) {
  const std::string unixFolder = UnixPathOf(folder);
  const std::string resultFile = folder + "\\linux.ns";
  ::DeleteFileA(resultFile.c_str());
  // A failed command still leaves a (empty) result, so the wait ends.
  const std::string script = "t0=$(date +%s%N); if ( " + command +
                             " ); then t1=$(date +%s%N); echo $((t1-t0)) > " + unixFolder +
                             "/linux.tmp; else echo > " + unixFolder + "/linux.tmp; fi; mv " +
                             unixFolder + "/linux.tmp " + unixFolder + "/linux.ns";
  std::ofstream(folder + "\\linux.sh", std::ios::binary) << script << "\n";
  if (!StartLinuxProgram("/bin/sh " + unixFolder + "/linux.sh")) {
    return -1;
  }
  for (DWORD waited = 0; waited < timeoutMilliseconds; waited += 20) {
    if (FileExists(resultFile)) {
      const std::string text = ReadWholeFile(resultFile);
      return text.empty() || text[0] == '\n' ? -1 : std::stod(text) * 1e-9;
    }
    ::Sleep(20);
  }
  return -1;
}

// Wine's xcopy /s of the tree into a new folder, as a whole process; seconds, or a negative
// number when it failed.
inline double TimeXcopy(const std::string& from, const std::string& to) {
  LARGE_INTEGER start;
  LARGE_INTEGER end;
  ::QueryPerformanceCounter(&start);
  std::string command = "xcopy /s /e /i /q /y \"" + from + "\" \"" + to + "\"";
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  if (!::CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup, &process)) {
    return -1;
  }
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exitCode = 1;
  ::GetExitCodeProcess(process.hProcess, &exitCode);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  ::QueryPerformanceCounter(&end);
  return exitCode == 0 ? Seconds(start, end) : -1;
}

// What one patch run in a child process reported.
struct ChildApply {
  bool ran = false;           // False when the child printed no result line.
  int state = -1;             // The task's final state (4: succeeded, 5: failed).
  double seconds = 0;         // From Start to the end of the body, inside the child.
  double processSeconds = 0;  // The whole child process, start-up included.
  uint64_t memoryGrowth = 0;  // Peak working set above the one at Start, in bytes.
  std::string phases;         // "SECONDS STATUS-TEXT" for each status text shown.
};

// Runs this program with "--apply" for one patch run and reads its result line.
inline ChildApply ApplyInChild(const std::string& controlUrl,
                               const std::string& dataUrl,
                               const std::string& target) {
  ChildApply run;
  LARGE_INTEGER start;
  LARGE_INTEGER end;
  ::QueryPerformanceCounter(&start);
  const std::string output = RunChildProcess(CurrentProgramPath(),
                                             "--apply \"" + controlUrl + "\" \"" + dataUrl +
                                                 "\" \"" + FrameworkPathOf(target) + "\"",
                                             {}, INFINITE)
                                 .output;
  ::QueryPerformanceCounter(&end);
  run.processSeconds = Seconds(start, end);
  // The framework's log lines come first.
  const size_t at = output.rfind("result=");
  unsigned long long growth = 0;
  if (at == std::string::npos || std::sscanf(output.c_str() + at, "result=%d %lf %llu", &run.state,
                                             &run.seconds, &growth) != 3) {
    std::printf("the patch run printed no result: '%s'\n", output.c_str());
    std::fflush(stdout);
    return run;
  }
  run.ran = true;
  run.memoryGrowth = growth;
  const size_t phasesAt = output.rfind("phases=");
  if (phasesAt != std::string::npos) {
    run.phases = output.substr(phasesAt + 7, output.find('\n', phasesAt) - phasesAt - 7);
  }
  return run;
}

// A patch run (in a child process) against xcopy /s of a tree, side by side over rounds.
struct XcopyRounds {
  double bestPatch = 1e30;
  double bestCopy = 1e30;
  double bestCalls = 1e30;  // Of the calls alone, when they were timed.
  double lowestRatio = 1e30;
  double highestRatio = 0;
};

// Runs the rounds: before each, the Linux command cleanUp (not timed), then the patch of
// target and xcopy of copiedTree into copy; prints a line for each round, headed by label
// when it is not empty. With callsAlone (seconds, negative on failure), each round then
// cleans up again and times it too. False (said on standard output) when a run, xcopy or
// callsAlone failed.
inline bool RunAgainstXcopy(const std::string& label,
                            const std::string& folder,
                            const std::string& cleanUp,
                            const std::string& controlUrl,
                            const std::string& dataUrl,
                            const std::string& target,
                            const std::string& copiedTree,
                            const std::string& copy,
                            int rounds,
                            XcopyRounds& result,
                            const std::function<double()>& callsAlone = {}) {
  const std::string head = label.empty() ? std::string() : label + ", ";
  for (int round = 0; round < rounds; ++round) {
    TimeLinuxCommand(folder, cleanUp);
    const ChildApply run = ApplyInChild(controlUrl, dataUrl, target);
    if (!run.ran || run.state != static_cast<int>(DorvaneTaskState::Succeeded)) {
      std::printf("%sthe patch run failed (state %d)\n", head.c_str(), run.state);
      return false;
    }
    const double xcopy = TimeXcopy(copiedTree, copy);
    if (xcopy <= 0) {
      std::printf("%sxcopy failed\n", head.c_str());
      return false;
    }
    const double ratio = run.processSeconds / xcopy;
    result.bestPatch = std::min(result.bestPatch, run.processSeconds);
    result.bestCopy = std::min(result.bestCopy, xcopy);
    result.lowestRatio = std::min(result.lowestRatio, ratio);
    result.highestRatio = std::max(result.highestRatio, ratio);
    std::printf("%sround %d: patcher %.2f s (%.2f s in the task; steps:%s), xcopy %.2f s: %.2fx\n",
                head.c_str(), round + 1, run.processSeconds, run.seconds, run.phases.c_str(), xcopy,
                ratio);
    if (callsAlone) {
      TimeLinuxCommand(folder, cleanUp);
      const double calls = callsAlone();
      if (calls <= 0) {
        std::printf("%sthe calls alone failed\n", head.c_str());
        return false;
      }
      result.bestCalls = std::min(result.bestCalls, calls);
      std::printf("%sround %d: the same calls alone %.2f s: %.2fx of xcopy\n", head.c_str(),
                  round + 1, calls, calls / xcopy);
    }
    std::fflush(stdout);
  }
  return true;
}

inline PROCESS_MEMORY_COUNTERS ProcessMemory() {
  PROCESS_MEMORY_COUNTERS counters = {};
  counters.cb = sizeof(counters);
  ::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof(counters));
  return counters;
}

// The child's side of ApplyInChild: one patch run; prints "phases=..." and then
// "result=STATE SECONDS PEAK-GROWTH-BYTES". The exit code is 0 when the run succeeded.
inline int ApplyOnce(const char* control, const char* data, const char* target) {
  InitialiseFramework();
  int state = -1;
  double seconds = 0;
  uint64_t growth = 0;
  {
    DorvaneTask_ApplyFilePatches task;
    task.Configure(CXURI(control), CXURI(data));
    const uint64_t before = ProcessMemory().WorkingSetSize;
    LARGE_INTEGER start;
    ::QueryPerformanceCounter(&start);
    if (task.Start(CXString(CXStringArgument(target)))) {
      task.Proceed();
      // Where the time goes: the seconds at which each step's status text appeared.
      std::string phases;
      CXString shown;
      while (task.IsRunning()) {
        DorvaneTaskStatus status;
        task.GetStatus(status);
        if (!status.statusText.Equals(shown)) {
          shown = status.statusText;
          LARGE_INTEGER now;
          ::QueryPerformanceCounter(&now);
          phases += " " + std::to_string(Seconds(start, now)).substr(0, 5) + " " + Text(shown);
        }
        ::Sleep(5);
      }
      std::printf("phases=%s\n", phases.c_str());
    }
    LARGE_INTEGER end;
    ::QueryPerformanceCounter(&end);
    seconds = Seconds(start, end);
    const uint64_t peak = ProcessMemory().PeakWorkingSetSize;
    growth = peak > before ? peak - before : 0;
    DorvaneTaskStatus status;
    task.GetStatus(status);
    state = static_cast<int>(status.state);
  }
  std::printf("result=%d %.3f %llu\n", state, seconds, static_cast<unsigned long long>(growth));
  std::fflush(stdout);
  ShutDownFramework();
  return state == static_cast<int>(DorvaneTaskState::Succeeded) ? 0 : 1;
}

}  // namespace patchbench
