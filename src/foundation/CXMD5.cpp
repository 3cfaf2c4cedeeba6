// CXMD5.cpp - MD5 compression, padding and the text digests.
#include "foundation/CXMD5.h"

#include <algorithm>
#include <cstring>

namespace {

// The shifts used are 4 to 23, so neither shift count here reaches 0 or 32.
constexpr uint32_t RotateLeft(uint32_t value, int bits) {
  return (value << bits) | (value >> (32 - bits));
}

// The four round functions of RFC 1321 in forms that need fewer dependent operations:
// F picks c or d by b; G's two terms never share a bit, so they may be added.
template <int kShift>
inline void StepF(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, uint32_t t) {
  // Per bit, b = 1 gives d ^ (c ^ d), which is c, and b = 0 gives d.
  a += x + t + (d ^ (b & (c ^ d)));
  a = b + RotateLeft(a, kShift);
}
template <int kShift>
inline void StepG(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, uint32_t t) {
  // The c & ~d term does not depend on b, so it can be added before b arrives from the previous
  // step; b & d follows as a second add.
  a += x + t + (c & ~d);
  a += b & d;
  a = b + RotateLeft(a, kShift);
}
template <int kShift>
inline void StepH(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, uint32_t t) {
  a += x + t + (b ^ c ^ d);
  a = b + RotateLeft(a, kShift);
}
template <int kShift>
inline void StepI(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, uint32_t t) {
  a += x + t + (c ^ (b | ~d));
  a = b + RotateLeft(a, kShift);
}

// The compression of RFC 1321 over whole 64-byte blocks. The message words are
// little-endian, as is every Windows target, so they are loaded as they lie.
void CompressMD5Blocks(uint32_t words[4], const uint8_t* data, int64_t blockCount) {
  // The words live in locals across all blocks and are stored back once; with blockCount 0 the
  // loop is skipped and the same values are written back.
  uint32_t a = words[0];
  uint32_t b = words[1];
  uint32_t c = words[2];
  uint32_t d = words[3];
  for (int64_t block = 0; block < blockCount; ++block, data += CXMD5State::kBlockSize) {
    uint32_t x[16];
    // memcpy loads the sixteen words whatever the alignment of data, which from Update can start
    // at any offset into the caller's buffer.
    std::memcpy(x, data, sizeof(x));
    const uint32_t startA = a;
    const uint32_t startB = b;
    const uint32_t startC = c;
    const uint32_t startD = d;
    // The argument order rotates a, d, c, b instead of moving values between registers; round one
    // takes the message words in order 0 to 15.
    StepF<7>(a, b, c, d, x[0], 0xd76aa478);
    StepF<12>(d, a, b, c, x[1], 0xe8c7b756);
    StepF<17>(c, d, a, b, x[2], 0x242070db);
    StepF<22>(b, c, d, a, x[3], 0xc1bdceee);
    StepF<7>(a, b, c, d, x[4], 0xf57c0faf);
    StepF<12>(d, a, b, c, x[5], 0x4787c62a);
    StepF<17>(c, d, a, b, x[6], 0xa8304613);
    StepF<22>(b, c, d, a, x[7], 0xfd469501);
    StepF<7>(a, b, c, d, x[8], 0x698098d8);
    StepF<12>(d, a, b, c, x[9], 0x8b44f7af);
    StepF<17>(c, d, a, b, x[10], 0xffff5bb1);
    StepF<22>(b, c, d, a, x[11], 0x895cd7be);
    StepF<7>(a, b, c, d, x[12], 0x6b901122);
    StepF<12>(d, a, b, c, x[13], 0xfd987193);
    StepF<17>(c, d, a, b, x[14], 0xa679438e);
    StepF<22>(b, c, d, a, x[15], 0x49b40821);
    // Round two starts at word 1 and steps by 5 modulo 16: 1, 6, 11, 0, and so on.
    StepG<5>(a, b, c, d, x[1], 0xf61e2562);
    StepG<9>(d, a, b, c, x[6], 0xc040b340);
    StepG<14>(c, d, a, b, x[11], 0x265e5a51);
    StepG<20>(b, c, d, a, x[0], 0xe9b6c7aa);
    StepG<5>(a, b, c, d, x[5], 0xd62f105d);
    StepG<9>(d, a, b, c, x[10], 0x02441453);
    StepG<14>(c, d, a, b, x[15], 0xd8a1e681);
    StepG<20>(b, c, d, a, x[4], 0xe7d3fbc8);
    StepG<5>(a, b, c, d, x[9], 0x21e1cde6);
    StepG<9>(d, a, b, c, x[14], 0xc33707d6);
    StepG<14>(c, d, a, b, x[3], 0xf4d50d87);
    StepG<20>(b, c, d, a, x[8], 0x455a14ed);
    StepG<5>(a, b, c, d, x[13], 0xa9e3e905);
    StepG<9>(d, a, b, c, x[2], 0xfcefa3f8);
    StepG<14>(c, d, a, b, x[7], 0x676f02d9);
    StepG<20>(b, c, d, a, x[12], 0x8d2a4c8a);
    // Round three starts at word 5 and steps by 3 modulo 16: 5, 8, 11, 14, 1, and so on.
    StepH<4>(a, b, c, d, x[5], 0xfffa3942);
    StepH<11>(d, a, b, c, x[8], 0x8771f681);
    StepH<16>(c, d, a, b, x[11], 0x6d9d6122);
    StepH<23>(b, c, d, a, x[14], 0xfde5380c);
    StepH<4>(a, b, c, d, x[1], 0xa4beea44);
    StepH<11>(d, a, b, c, x[4], 0x4bdecfa9);
    StepH<16>(c, d, a, b, x[7], 0xf6bb4b60);
    StepH<23>(b, c, d, a, x[10], 0xbebfbc70);
    StepH<4>(a, b, c, d, x[13], 0x289b7ec6);
    StepH<11>(d, a, b, c, x[0], 0xeaa127fa);
    StepH<16>(c, d, a, b, x[3], 0xd4ef3085);
    StepH<23>(b, c, d, a, x[6], 0x04881d05);
    StepH<4>(a, b, c, d, x[9], 0xd9d4d039);
    StepH<11>(d, a, b, c, x[12], 0xe6db99e5);
    StepH<16>(c, d, a, b, x[15], 0x1fa27cf8);
    StepH<23>(b, c, d, a, x[2], 0xc4ac5665);
    // Round four starts at word 0 and steps by 7 modulo 16: 0, 7, 14, 5, and so on.
    StepI<6>(a, b, c, d, x[0], 0xf4292244);
    StepI<10>(d, a, b, c, x[7], 0x432aff97);
    StepI<15>(c, d, a, b, x[14], 0xab9423a7);
    StepI<21>(b, c, d, a, x[5], 0xfc93a039);
    StepI<6>(a, b, c, d, x[12], 0x655b59c3);
    StepI<10>(d, a, b, c, x[3], 0x8f0ccc92);
    StepI<15>(c, d, a, b, x[10], 0xffeff47d);
    StepI<21>(b, c, d, a, x[1], 0x85845dd1);
    StepI<6>(a, b, c, d, x[8], 0x6fa87e4f);
    StepI<10>(d, a, b, c, x[15], 0xfe2ce6e0);
    StepI<15>(c, d, a, b, x[6], 0xa3014314);
    StepI<21>(b, c, d, a, x[13], 0x4e0811a1);
    StepI<6>(a, b, c, d, x[4], 0xf7537e82);
    StepI<10>(d, a, b, c, x[11], 0xbd3af235);
    StepI<15>(c, d, a, b, x[2], 0x2ad7d2bb);
    StepI<21>(b, c, d, a, x[9], 0xeb86d391);
    // The block's result is added to the words it started from, wrapping modulo 2^32.
    a += startA;
    b += startB;
    c += startC;
    d += startD;
  }
  words[0] = a;
  words[1] = b;
  words[2] = c;
  words[3] = d;
}

}  // namespace

void CXMD5State::Update(const void* data, int64_t length) {
  // Null or non-positive input changes nothing, not even m_length.
  if (data == nullptr || length <= 0) {
    return;
  }
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  // Taken before m_length grows: after 70 bytes, 6 wait in m_pending.
  const int pendingLength = static_cast<int>(m_length % kBlockSize);
  m_length += static_cast<uint64_t>(length);
  if (pendingLength != 0) {
    // With 6 pending and 100 new bytes, 58 complete the block, which is compressed; the other 42
    // form no whole block and go to m_pending, matching 170 % 64 = 42.
    const int64_t take = std::min<int64_t>(length, kBlockSize - pendingLength);
    std::memcpy(m_pending + pendingLength, bytes, static_cast<size_t>(take));
    bytes += take;
    length -= take;
    // The block is still short, so the bytes just copied stay pending for the next call.
    if (pendingLength + take < kBlockSize) {
      return;
    }
    CompressMD5Blocks(m_words, m_pending, 1);
  }
  const int64_t blockCount = length / kBlockSize;
  CompressMD5Blocks(m_words, bytes, blockCount);
  bytes += blockCount * kBlockSize;
  length -= blockCount * kBlockSize;
  // The tail, under 64 bytes, always starts at m_pending[0], because every earlier pending block
  // has just been compressed.
  std::memcpy(m_pending, bytes, static_cast<size_t>(length));
}

void CXMD5State::Finish(uint8_t digest[kDigestSize]) {
  uint8_t padding[kMaxPaddingSize];
  // The padding is sized from the length before it is fed; it brings the total to a multiple of
  // 64, so no bytes remain pending when the digest is read.
  const int paddingSize = MakePadding(m_length, padding);
  Update(padding, paddingSize);
  ReadDigest(digest);
  *this = CXMD5State();
}

// m_length and m_pending are left as they are, so Finish would pad only for bytes fed by Update; a
// caller of this pads with MakePadding itself.
void CXMD5State::CompressBlocks(const void* blocks, int64_t blockCount) {
  CompressMD5Blocks(m_words, static_cast<const uint8_t*>(blocks), blockCount);
}

void CXMD5State::ReadDigest(uint8_t digest[kDigestSize]) const {
  for (int word = 0; word < 4; ++word) {
    for (int byte = 0; byte < 4; ++byte) {
      // Each word is written low byte first: 0x67452301 becomes 01 23 45 67.
      digest[word * 4 + byte] = static_cast<uint8_t>(m_words[word] >> (8 * byte));
    }
  }
}

int CXMD5State::MakePadding(uint64_t messageLength, uint8_t padding[kMaxPaddingSize]) {
  // 0x80, then zeros until the length is 56 modulo 64, then 8 bytes of bit count.
  const int zeros = static_cast<int>((kBlockSize + 55 - messageLength % kBlockSize) % kBlockSize);
  padding[0] = 0x80;
  std::memset(padding + 1, 0, static_cast<size_t>(zeros));
  // Only the low 64 bits of the bit count are kept; the product wraps for lengths of 2^61 bytes or
  // more.
  const uint64_t bitCount = messageLength * 8;
  for (int byte = 0; byte < 8; ++byte) {
    padding[1 + zeros + byte] = static_cast<uint8_t>(bitCount >> (8 * byte));
  }
  return 1 + zeros + 8;
}

CXString ComputeMD5(CXStringArgument data) {
  // Whole blocks are digested where they lie; only the tail and the padding are copied.
  CXMD5State state;
  // An empty text feeds nothing, and Finish still pads, giving the digest of the empty message.
  state.Update(data.GetData(), data.GetLength());
  uint8_t digest[CXMD5State::kDigestSize];
  state.Finish(digest);
  return CXString::FromBytes(digest, sizeof(digest));
}

CXString ComputeMD5Hex(CXStringArgument data) {
  const CXString digest = ComputeMD5(data);
  return CXString::HexEncode(digest);
}
