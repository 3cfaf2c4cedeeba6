// StreamMD5Bench.cpp - throughput of ComputeStreamMD5 over a 256 MiB memory stream against
// OpenSSL's EVP MD5 over the same bytes.
//
// Prints both rates and their ratio (ours / OpenSSL's); the goal is at least 0.9x.
#include "io/CXStreamDigest.h"
#include "io/CXStreamStaticBuffer.h"

#include <openssl/evp.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The shift makes 268,435,456 bytes (256 MiB); dividing by 1 << 20 later gives back the printed
// 256.
constexpr size_t kBufferSize = size_t{256} << 20;
constexpr int kRounds = 3;  // Best of three, so a busy machine costs less.

// Turns two performance-counter readings into seconds by dividing the tick difference by the
// counter frequency; for example, 30,000,000 ticks at 10,000,000 ticks per second is 3 s.
double Seconds(LARGE_INTEGER start, LARGE_INTEGER end) {
  LARGE_INTEGER frequency;
  ::QueryPerformanceFrequency(&frequency);
  return static_cast<double>(end.QuadPart - start.QuadPart) /
         static_cast<double>(frequency.QuadPart);
}

template <class Digest>
double BestSeconds(Digest&& digest) {
  // The huge start value means the first round's duration always replaces it, so the result is the
  // shortest of kRounds runs.
  double best = 1e30;
  for (int round = 0; round < kRounds; ++round) {
    LARGE_INTEGER start;
    LARGE_INTEGER end;
    ::QueryPerformanceCounter(&start);
    digest();
    ::QueryPerformanceCounter(&end);
    best = std::min(best, Seconds(start, end));
  }
  return best;
}

}  // namespace

int main() {
  std::vector<char> buffer(kBufferSize);
  uint32_t seed = 12345;
  // A fixed linear congruential sequence, keeping the top byte of each state, fills the buffer, so
  // every run digests identical bytes.
  for (char& byte : buffer) {
    seed = seed * 1103515245u + 12345u;
    byte = static_cast<char>(seed >> 24);
  }

  CXStreamStaticBuffer stream;
  stream.OpenReadOnly(buffer.data(), buffer.size());
  CXString ours;
  const double oursSeconds = BestSeconds([&] {
    // Rewinds before each round, because the previous round's read left the stream at its end.
    stream.Seek(0, CXStreamSeekOrigin::Absolute);
    ours = ComputeStreamMD5(&stream, buffer.size());
  });

  unsigned char theirs[EVP_MAX_MD_SIZE];
  unsigned int theirsLength = 0;
  bool theirsOK = true;
  const double theirsSeconds = BestSeconds([&] {
    // The result is ANDed with earlier rounds, so one failed round keeps theirsOK false.
    theirsOK =
        EVP_Digest(buffer.data(), buffer.size(), theirs, &theirsLength, EVP_md5(), nullptr) == 1 &&
        theirsOK;
  });

  // The bytes are compared only when both digests are 16 bytes long, the MD5 size.
  const bool same = theirsOK && theirsLength == 16 && ours.GetLength() == 16 &&
                    std::memcmp(ours.GetData(), theirs, 16) == 0;
  const double mebibytes = static_cast<double>(kBufferSize) / (1 << 20);
  std::printf(
      "Stream MD5 of %.0f MiB: ComputeStreamMD5 %.1f MiB/s, OpenSSL %.1f MiB/s, ratio %.2fx "
      "(goal 0.9x)%s\n",
      mebibytes, mebibytes / oursSeconds, mebibytes / theirsSeconds, theirsSeconds / oursSeconds,
      same ? "" : " - DIGESTS DIFFER");
  return same ? 0 : 1;
}
