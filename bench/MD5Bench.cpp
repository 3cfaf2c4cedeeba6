// MD5Bench.cpp - throughput of ComputeMD5 over one 256 MiB buffer and of ComputeStreamMD5
// over a memory stream of the same bytes, each against OpenSSL's MD5.
//
// Prints the rates and their ratios (ours / OpenSSL's); the goal is at least 0.9x.
#include "BenchTiming.h"
#include "foundation/CXMD5.h"
#include "io/CXStreamDigest.h"
#include "io/CXStreamStaticBuffer.h"

#include <openssl/evp.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kBufferSize = size_t{256} << 20;
constexpr int kRounds = 3;
constexpr double kMebibytes = static_cast<double>(kBufferSize) / (1 << 20);

// Prints one comparison; false when the digests differ.
bool Report(const char* what,
            const CXString& ours,
            double oursSeconds,
            const unsigned char* theirs,
            bool theirsOK,
            double theirsSeconds) {
  const bool same =
      theirsOK && ours.GetLength() == 16 && std::memcmp(ours.GetData(), theirs, 16) == 0;
  std::printf("%s of %.0f MiB: ours %.1f MiB/s, OpenSSL %.1f MiB/s, ratio %.2fx (goal 0.9x)%s\n",
              what, kMebibytes, kMebibytes / oursSeconds, kMebibytes / theirsSeconds,
              theirsSeconds / oursSeconds, same ? "" : " - DIGESTS DIFFER");
  return same;
}

}  // namespace

int main() {
  std::vector<char> buffer(kBufferSize);
  uint32_t seed = 12345;
  for (char& byte : buffer) {
    seed = seed * 1103515245u + 12345u;
    byte = static_cast<char>(seed >> 24);
  }

  unsigned char theirs[EVP_MAX_MD_SIZE];
  unsigned int theirsLength = 0;
  bool theirsOK = true;
  const double theirsSeconds = BestSeconds(kRounds, [&] {
    theirsOK =
        EVP_Digest(buffer.data(), buffer.size(), theirs, &theirsLength, EVP_md5(), nullptr) == 1 &&
        theirsOK;
  });
  theirsOK = theirsOK && theirsLength == 16;

  const CXStringArgument data(buffer.data(), static_cast<int64_t>(buffer.size()));
  CXString ours;
  const double oursSeconds = BestSeconds(kRounds, [&] { ours = ComputeMD5(data); });
  const bool sameAsBuffer =
      Report("ComputeMD5", ours, oursSeconds, theirs, theirsOK, theirsSeconds);

  CXStreamStaticBuffer stream;
  stream.OpenReadOnly(buffer.data(), buffer.size());
  CXString oursFromStream;
  const double streamSeconds = BestSeconds(kRounds, [&] {
    stream.Seek(0, CXStreamSeekOrigin::Absolute);
    oursFromStream = ComputeStreamMD5(&stream, buffer.size());
  });
  const bool sameAsStream =
      Report("ComputeStreamMD5", oursFromStream, streamSeconds, theirs, theirsOK, theirsSeconds);
  return sameAsBuffer && sameAsStream ? 0 : 1;
}
