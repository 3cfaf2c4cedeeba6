// InflateBench.cpp - inflate throughput of the stream wrapper against zlib's uncompress.
//
// A zlib stream of 256 MiB is inflated from memory twice per round: read through
// CXStreamProcessorWrapper in 1 MiB requests, and by uncompress in one call. Prints both rates
// (thread CPU time) and their ratio (wrapper / uncompress) for two kinds of data; the goal is
// at least 0.9x.
#include "io/CXStreamProcessorWrapper.h"
#include "io/CXStreamStaticBuffer.h"
#include "io/StreamProcessor.h"

#include <zlib.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t kPlainSize = size_t{256} << 20;
constexpr size_t kReadSize = size_t{1} << 20;
constexpr int kRounds = 5;  // Best of five, so a busy machine costs less.

// CPU time of the calling thread, in seconds: on a busy machine wall-clock time would
// also count the time the thread waited for a processor.
double ThreadSeconds() {
  FILETIME creation;
  FILETIME exit;
  FILETIME kernel;
  FILETIME user;
  ::GetThreadTimes(::GetCurrentThread(), &creation, &exit, &kernel, &user);
  auto ticks = [](const FILETIME& time) {
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  };
  return static_cast<double>(ticks(kernel) + ticks(user)) * 1e-7;
}

// Best of kRounds for each, the two taking turns, so a change in the machine's load
// falls on both alike.
template <class First, class Second>
void BestSeconds(First&& first, Second&& second, double& firstBest, double& secondBest) {
  firstBest = 1e30;
  secondBest = 1e30;
  for (int round = 0; round < kRounds; ++round) {
    const double start = ThreadSeconds();
    first();
    const double middle = ThreadSeconds();
    second();
    const double end = ThreadSeconds();
    firstBest = std::min(firstBest, middle - start);
    secondBest = std::min(secondBest, end - middle);
  }
}

// Words from a small vocabulary with numbers between them. With a short number after one
// word in eight the data packs about 6:1 (text files); with a long one after every other
// word about 3:1, nearer to program files.
std::vector<uint8_t> MakePlainData(uint32_t numberMask, int numberShift) {
  static const char* const kWords[] = {"alpha ",   "bravo ", "charlie ", "delta ", "echo ",
                                       "foxtrot ", "golf ",  "hotel ",   "india ", "juliet\r\n"};
  std::vector<uint8_t> data;
  data.reserve(kPlainSize);
  uint32_t seed = 12345;
  while (data.size() < kPlainSize) {
    seed = seed * 1103515245u + 12345u;
    const char* word = kWords[(seed >> 16) % 10];
    data.insert(data.end(), word, word + std::strlen(word));
    if ((seed & numberMask) == 0) {
      const std::string number = std::to_string(seed >> numberShift);
      data.insert(data.end(), number.begin(), number.end());
    }
  }
  data.resize(kPlainSize);
  return data;
}

// Prints one line; false when either way gave other bytes than the plain data.
bool Measure(const char* name, const std::vector<uint8_t>& plain) {
  uLongf packedLength = compressBound(static_cast<uLong>(plain.size()));
  std::vector<uint8_t> packed(packedLength);
  if (compress2(packed.data(), &packedLength, plain.data(), static_cast<uLong>(plain.size()),
                Z_DEFAULT_COMPRESSION) != Z_OK) {
    std::printf("%s: compress2 failed\n", name);
    return false;
  }
  packed.resize(packedLength);

  std::vector<uint8_t> ours(plain.size());
  std::vector<uint8_t> theirs(plain.size());
  bool oursOK = true;
  bool theirsOK = true;
  double oursSeconds = 0;
  double theirsSeconds = 0;
  BestSeconds(
      [&] {
        CXStreamStaticBuffer source;
        source.OpenReadOnly(packed.data(), packed.size());
        StreamProcessorZLibDecompress inflater;
        CXStreamProcessorWrapper wrapper(&source, &inflater);
        size_t done = 0;
        while (done < ours.size()) {
          const uint64_t count =
              wrapper.Read(ours.data() + done, std::min(kReadSize, ours.size() - done));
          if (count == 0) {
            break;
          }
          done += count;
        }
        oursOK = oursOK && done == plain.size() && wrapper.GetResult() == CXResult::OK;
      },
      [&] {
        uLongf length = static_cast<uLongf>(theirs.size());
        theirsOK = theirsOK &&
                   uncompress(theirs.data(), &length, packed.data(),
                              static_cast<uLong>(packed.size())) == Z_OK &&
                   length == plain.size();
      },
      oursSeconds, theirsSeconds);
  oursOK = oursOK && std::memcmp(ours.data(), plain.data(), plain.size()) == 0;
  theirsOK = theirsOK && std::memcmp(theirs.data(), plain.data(), plain.size()) == 0;

  const double mebibytes = static_cast<double>(plain.size()) / (1 << 20);
  std::printf(
      "Inflate of %.0f MiB %s (%.1f MiB packed): wrapper %.1f MiB/s, uncompress %.1f MiB/s, "
      "ratio %.2fx (goal 0.9x)%s\n",
      mebibytes, name, static_cast<double>(packed.size()) / (1 << 20), mebibytes / oursSeconds,
      mebibytes / theirsSeconds, theirsSeconds / oursSeconds,
      oursOK && theirsOK ? "" : " - OUTPUT DIFFERS");
  return oursOK && theirsOK;
}

}  // namespace

int main() {
  const bool text = Measure("text", MakePlainData(0x7, 20));
  const bool mixed = Measure("mixed", MakePlainData(0x1, 8));
  return text && mixed ? 0 : 1;
}
