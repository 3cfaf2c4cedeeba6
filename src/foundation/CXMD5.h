// CXMD5.h - MD5 message digests (RFC 1321) of texts, and the running state behind them.
//
// A digest is a 16-byte CXString (the state words A to D, each little-endian); checksums
// are compared as its 32 lower-case hexadecimal digits. Stream digests feed CXMD5State
// block by block with the padding from MakePadding.
#pragma once

#include "foundation/CXString.h"

#include <cstdint>

// The digest of a message fed in pieces. Update takes any number of bytes; Finish pads
// for the bytes fed so far. Threads: one at a time.
class CXMD5State {
 public:
  static constexpr int kBlockSize = 64;
  static constexpr int kDigestSize = 16;
  static constexpr int kMaxPaddingSize = 72;  // 0x80, at most 63 zeros, the 8-byte bit count.

  CXMD5State() = default;

  void Update(const void* data, int64_t length);
  // Pads for the bytes fed so far and writes the digest. Afterwards the state starts
  // again as new.
  void Finish(uint8_t digest[kDigestSize]);

  // The lower level, for callers that gather whole blocks themselves (a stream digest
  // reading 32-bit words): blockCount blocks of 64 bytes straight into the state words.
  void CompressBlocks(const void* blocks, int64_t blockCount);
  // The state words A to D as a digest, without any padding.
  void ReadDigest(uint8_t digest[kDigestSize]) const;

  // Writes the padding that follows a message of messageLength bytes (0x80, zeros up to
  // 56 modulo 64, the bit count as a 64-bit little-endian number); returns its size,
  // 9 to 72 bytes.
  static int MakePadding(uint64_t messageLength, uint8_t padding[kMaxPaddingSize]);

 private:
  uint32_t m_words[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  uint64_t m_length = 0;               // Bytes fed by Update.
  uint8_t m_pending[kBlockSize] = {};  // The start of a block not yet compressed.
};

// The 16-byte digest of all bytes of the text.
CXString ComputeMD5(CXStringArgument data);
// The 32 lower-case hexadecimal digits of ComputeMD5.
CXString ComputeMD5Hex(CXStringArgument data);
