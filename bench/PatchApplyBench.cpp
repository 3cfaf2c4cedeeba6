// PatchApplyBench.cpp - a whole patch run that edits a 1 GiB file (1% of it changed, in
// scattered places) and creates 512 MiB of new files, against xdelta3 -d applying the same
// changes and against a plain copy of the result followed by md5sum of it.
//
// Prints the three times (best of two, wall clock), the ratios (goals: the patcher no slower
// than xdelta3 and within 1.5x of the copy) and how far the patcher's working set grew
// during its run (goal: under 64 MiB). The patcher runs in a child process of this program
// ("--apply"), so its peak memory is its own. Needs about 7 GiB in the temporary folder.
#include "BenchTiming.h"
#include "patch/DorvaneTask_ApplyFilePatches.h"
#include "io/CXPath.h"
#include "concurrency/CXFramework.h"
#include "foundation/CXMD5.h"
#include "foundation/CXString.h"

#include "NetTestServer.h"
#include "foundation/support/ChildProcessRun.h"
#include "foundation/support/TestFolder.h"
#include "foundation/support/TestText.h"

#include <zlib.h>

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr uint64_t kBlockSize = uint64_t{1} << 20;
uint64_t g_bigBlocks = 1024;             // The edited file: 1 GiB ("--small": 64 MiB, for a try).
constexpr uint64_t kChangeSize = 10240;  // Changed in every block: about 1%.
constexpr int kNewFiles = 4;             // New files of 128 MiB: 512 MiB.
uint64_t g_newFileBlocks = 128;
constexpr int kRounds = 2;
constexpr DWORD kLinuxTimeoutMilliseconds = 1800000;  // Encoding 1 GiB takes a while.
constexpr double kMebibyte = 1 << 20;

// ---- data ----------------------------------------------------------------

// Deterministic bytes without repeats (xorshift64*), one stream per seed.
void FillBlock(uint64_t seed, uint8_t* data, uint64_t size) {
  uint64_t state = seed * 0x9E3779B97F4A7C15ull + 0x1234567ull;
  for (uint64_t i = 0; i < size; i += 8) {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    const uint64_t word = state * 0x2545F4914F6CDD1Dull;
    std::memcpy(data + i, &word, std::min<uint64_t>(8, size - i));
  }
}

uint64_t ChangeOffset(uint64_t block) {
  return (block * 2654435761ull) % (kBlockSize - kChangeSize);
}

void MakeOldBlock(uint64_t block, uint8_t* data) {
  FillBlock(block, data, kBlockSize);
}

void MakeNewBlock(uint64_t block, uint8_t* data) {
  MakeOldBlock(block, data);
  FillBlock(1000000 + block, data + ChangeOffset(block), kChangeSize);
}

void MakeNewFileBlock(int file, uint64_t block, uint8_t* data) {
  FillBlock(2000000 + static_cast<uint64_t>(file) * 10000 + block, data, kBlockSize);
}

void AppendU32(std::string& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out.push_back(static_cast<char>(value >> shift));
  }
}

void AppendU64(std::string& out, uint64_t value) {
  for (int shift = 56; shift >= 0; shift -= 8) {
    out.push_back(static_cast<char>(value >> shift));
  }
}

std::string Hex(const uint8_t digest[CXMD5State::kDigestSize]) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (int i = 0; i < CXMD5State::kDigestSize; ++i) {
    text.push_back(kDigits[digest[i] >> 4]);
    text.push_back(kDigits[digest[i] & 15]);
  }
  return text;
}

std::string FinishHex(CXMD5State& state) {
  uint8_t digest[CXMD5State::kDigestSize];
  state.Finish(digest);
  return Hex(digest);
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

std::string SizedString(const std::string& text) {
  std::string out(1, static_cast<char>(text.size()));
  return out + text;
}

std::string ControlOperation(const std::string& command,
                             const std::string& path,
                             const std::string& sourceChecksum,
                             const std::string& destinationChecksum,
                             uint64_t effort) {
  std::string text = "  op\r\n  {\r\n    command \"" + command + "\"\r\n";
  if (!sourceChecksum.empty()) {
    text += "    source-filepath \"" + path + "\"\r\n    source-checksum \"" + sourceChecksum +
            "\"\r\n";
  }
  return text + "    destination-filepath \"" + path + "\"\r\n    destination-checksum \"" +
         destinationChecksum + "\"\r\n    estimated-effort " + std::to_string(effort) +
         "\r\n  }\r\n";
}

// Writes old/big.bin, after/ (the edited file and the new files), patch.bin and
// control.txt into the folder.
bool WriteTestData(const std::string& folder) {
  ::CreateDirectoryA((folder + "\\old").c_str(), nullptr);
  ::CreateDirectoryA((folder + "\\after").c_str(), nullptr);
  std::vector<uint8_t> block(kBlockSize);
  std::string diff;
  CXMD5State oldMD5;
  CXMD5State newMD5;
  {
    OutputFile oldFile(folder + "\\old\\big.bin");
    OutputFile newFile(folder + "\\after\\big.bin");
    if (!oldFile.IsOpen() || !newFile.IsOpen()) {
      return false;
    }
    for (uint64_t b = 0; b < g_bigBlocks; ++b) {
      MakeOldBlock(b, block.data());
      oldFile.Write(block.data(), block.size());
      oldMD5.Update(block.data(), static_cast<int64_t>(block.size()));
      MakeNewBlock(b, block.data());
      newFile.Write(block.data(), block.size());
      newMD5.Update(block.data(), static_cast<int64_t>(block.size()));
      // Keep the bytes before the change, replace the change, keep the rest.
      const uint64_t offset = ChangeOffset(b);
      diff.push_back('\x01');
      AppendU32(diff, static_cast<uint32_t>(offset));
      diff.push_back('\x00');
      AppendU32(diff, static_cast<uint32_t>(kChangeSize));
      AppendU32(diff, static_cast<uint32_t>(kChangeSize));
      diff.append(reinterpret_cast<const char*>(block.data() + offset), kChangeSize);
      diff.push_back('\x01');
      AppendU32(diff, static_cast<uint32_t>(kBlockSize - offset - kChangeSize));
    }
  }
  const std::string oldChecksum = FinishHex(oldMD5);
  const std::string newChecksum = FinishHex(newMD5);

  std::string operations =
      ControlOperation("edit-file", "big.bin", oldChecksum, newChecksum, g_bigBlocks * kBlockSize);
  std::string dataChecksum;
  uint64_t dataSize = 0;
  {
    DeflateFile data(folder + "\\patch.bin");
    std::string header;
    AppendU64(header, diff.size());
    data.Write(header);
    data.Write(diff);
    data.Write(SizedString(newChecksum));
    for (int file = 0; file < kNewFiles; ++file) {
      const std::string name = "new-" + std::to_string(file) + ".bin";
      OutputFile newFile(folder + "\\after\\" + name);
      CXMD5State md5;
      header.clear();
      AppendU64(header, g_newFileBlocks * kBlockSize);
      data.Write(header);
      for (uint64_t b = 0; b < g_newFileBlocks; ++b) {
        MakeNewFileBlock(file, b, block.data());
        newFile.Write(block.data(), block.size());
        md5.Update(block.data(), static_cast<int64_t>(block.size()));
        data.Write(block.data(), block.size());
      }
      const std::string checksum = FinishHex(md5);
      data.Write(SizedString(checksum));
      operations +=
          ControlOperation("create-file", name, "", checksum, g_newFileBlocks * kBlockSize);
    }
    data.Finish(dataChecksum, dataSize);
  }
  std::ofstream(folder + "\\control.txt", std::ios::binary)
      << "dorvane-version 1\r\ndatafilesize " << dataSize << "\r\ndatafilechecksum \""
      << dataChecksum << "\"\r\npatch-operations\r\n{\r\n"
      << operations << "}\r\n";
  return true;
}

// ---- processes -----------------------------------------------------------

bool FileExists(const std::string& path) {
  return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string ReadSmallFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Runs a shell command line on the Linux side and waits for it; its wall-clock time in
// seconds, measured by the shell, or a negative number when it failed or timed out.
double TimeLinuxCommand(const std::string& folder, const std::string& command) {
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
  for (DWORD waited = 0; waited < kLinuxTimeoutMilliseconds; waited += 100) {
    if (FileExists(resultFile)) {
      const std::string text = ReadSmallFile(resultFile);
      return text.empty() || text[0] == '\n' ? -1 : std::stod(text) * 1e-9;
    }
    ::Sleep(100);
  }
  return -1;
}

// Runs this program with the arguments and returns what it printed.
std::string RunChild(const std::string& arguments) {
  return RunChildProcess(CurrentProgramPath(), arguments, {}, INFINITE).output;
}

PROCESS_MEMORY_COUNTERS Memory() {
  PROCESS_MEMORY_COUNTERS counters = {};
  counters.cb = sizeof(counters);
  ::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof(counters));
  return counters;
}

// The child: one patch run; prints "result=STATE SECONDS PEAK-GROWTH-BYTES".
int ApplyOnce(const char* control, const char* data, const char* target) {
  InitialiseFramework();
  int state = -1;
  double seconds = 0;
  uint64_t growth = 0;
  {
    DorvaneTask_ApplyFilePatches task;
    task.Configure(CXURI(control), CXURI(data));
    const uint64_t before = Memory().WorkingSetSize;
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
          phases += " " + std::to_string(Seconds(start, now)).substr(0, 5) + " " +
                    std::string(shown.GetData() != nullptr ? shown.GetData() : "",
                                static_cast<size_t>(shown.GetLength()));
        }
        ::Sleep(5);
      }
      std::printf("phases=%s\n", phases.c_str());
    }
    LARGE_INTEGER end;
    ::QueryPerformanceCounter(&end);
    seconds = Seconds(start, end);
    const uint64_t peak = Memory().PeakWorkingSetSize;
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

std::string FrameworkPathOf(const std::string& windowsPath) {
  std::string path = windowsPath;
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--apply") == 0) {
    return ApplyOnce(argv[2], argv[3], argv[4]);
  }
  if (argc == 2 && std::strcmp(argv[1], "--small") == 0) {
    g_bigBlocks = 64;
    g_newFileBlocks = 8;
  }
  TestFolder folder;
  std::printf("writing the test data...\n");
  std::fflush(stdout);
  if (!WriteTestData(folder.Path())) {
    std::printf("cannot write the test data in %s\n", folder.Path().c_str());
    return 1;
  }
  const std::string unixFolder = UnixPathOf(folder.Path());
  std::string newNames;
  for (int file = 0; file < kNewFiles; ++file) {
    newNames += " new-" + std::to_string(file);
  }
  std::printf("encoding the same changes with xdelta3...\n");
  std::fflush(stdout);
  const double encode = TimeLinuxCommand(
      folder.Path(), "mkdir -p " + unixFolder + "/xd && xdelta3 -e -f -s " + unixFolder +
                         "/old/big.bin " + unixFolder + "/after/big.bin " + unixFolder +
                         "/xd/big.vcdiff && for f in" + newNames + "; do xdelta3 -e -f " +
                         unixFolder + "/after/$f.bin " + unixFolder +
                         "/xd/$f.vcdiff || exit 1; done");

  const std::string target = folder.PathOf("target");
  const std::string controlUrl = Text(PathToFileURL(FrameworkPathOf(folder.PathOf("control.txt"))));
  const std::string dataUrl = Text(PathToFileURL(FrameworkPathOf(folder.PathOf("patch.bin"))));
  double ours = 1e30;
  double xdelta = 1e30;
  double copy = 1e30;
  uint64_t growth = 0;
  bool applied = true;
  for (int round = 0; round < kRounds; ++round) {
    // The target holds the old file again, and none of the new ones.
    ::CreateDirectoryA(target.c_str(), nullptr);
    for (int file = 0; file < kNewFiles; ++file) {
      ::DeleteFileA((target + "\\new-" + std::to_string(file) + ".bin").c_str());
    }
    ::CopyFileA(folder.PathOf("old\\big.bin").c_str(), (target + "\\big.bin").c_str(), FALSE);
    const std::string line = RunChild("--apply \"" + controlUrl + "\" \"" + dataUrl + "\" \"" +
                                      FrameworkPathOf(target) + "\"");
    int state = -1;
    double seconds = 0;
    unsigned long long bytes = 0;
    // The framework's log lines come first.
    const size_t at = line.rfind("result=");
    if (at == std::string::npos ||
        std::sscanf(line.c_str() + at, "result=%d %lf %llu", &state, &seconds, &bytes) != 3 ||
        state != 4) {
      std::printf("the patch run failed: '%s'\n", line.c_str());
      std::fflush(stdout);
      applied = false;
      break;
    }
    const size_t phasesAt = line.rfind("phases=");
    if (phasesAt != std::string::npos && seconds < ours) {
      std::printf("patcher steps (s):%s\n",
                  line.substr(phasesAt + 7, line.find('\n', phasesAt) - phasesAt - 7).c_str());
    }
    ours = std::min(ours, seconds);
    growth = std::max<uint64_t>(growth, bytes);

    if (encode >= 0) {
      const double seconds2 = TimeLinuxCommand(
          folder.Path(),
          "rm -rf " + unixFolder + "/xout && mkdir " + unixFolder + "/xout && xdelta3 -d -f -s " +
              unixFolder + "/old/big.bin " + unixFolder + "/xd/big.vcdiff " + unixFolder +
              "/xout/big.bin && for f in" + newNames + "; do xdelta3 -d -f " + unixFolder +
              "/xd/$f.vcdiff " + unixFolder + "/xout/$f.bin || exit 1; done");
      if (seconds2 >= 0) {
        xdelta = std::min(xdelta, seconds2);
      }
    }
    const double seconds3 = TimeLinuxCommand(
        folder.Path(), "rm -rf " + unixFolder + "/copy && cp -r " + unixFolder + "/after " +
                           unixFolder + "/copy && md5sum " + unixFolder + "/copy/* > /dev/null");
    if (seconds3 >= 0) {
      copy = std::min(copy, seconds3);
    }
  }
  if (!applied) {
    return 1;
  }
  std::printf(
      "patch of a %.0f MiB file (1%% changed) and %.0f MiB of new files: patcher %.2f s, "
      "xdelta3 -d %.2f s (ratio %.2fx, goal <= 1), copy + md5sum %.2f s (ratio %.2fx, goal "
      "<= 1.5), patcher peak memory growth %.1f MiB (goal < 64)\n",
      static_cast<double>(g_bigBlocks * kBlockSize) / kMebibyte,
      static_cast<double>(kNewFiles * g_newFileBlocks * kBlockSize) / kMebibyte, ours,
      xdelta < 1e29 ? xdelta : 0.0, xdelta < 1e29 ? ours / xdelta : 0.0, copy, ours / copy,
      static_cast<double>(growth) / kMebibyte);
  return 0;
}
