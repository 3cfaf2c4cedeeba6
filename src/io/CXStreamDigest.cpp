// CXStreamDigest.cpp - MD5 of a stream range, base64 between streams.
#include "io/CXStreamDigest.h"

#include "io/CXStreamConcat.h"
#include "io/CXStreamStaticBuffer.h"
#include "io/CXStreamSubfile.h"
#include "foundation/CXBase64.h"
#include "foundation/CXMD5.h"

#include <algorithm>

namespace {

// Whole blocks per read: large enough that a read goes straight from the source into
// this buffer instead of through the concatenation's read buffer.
constexpr uint64_t kBlocksPerRead = 256;

// The stream's failure, or Failed for a short transfer that recorded none.
CXResult FailureOf(const CXStream* stream) {
  const CXResult result = stream->GetResult();
  return result != CXResult::OK ? result : CXResult::Failed;
}

}  // namespace

CXString ComputeStreamMD5(CXStream* source, uint64_t n) {
  CXStreamSubfile range;
  range.Open(source, n);

  uint8_t paddingBytes[CXMD5State::kMaxPaddingSize];
  const int paddingLength = CXMD5State::MakePadding(n, paddingBytes);
  CXStreamStaticBuffer padding;
  padding.AllocateOwnedBlock();
  padding.Write(paddingBytes, static_cast<uint64_t>(paddingLength));
  padding.Rewind();

  CXStreamConcat message;
  message.Append(&range);
  message.Append(&padding);

  // The message words are little-endian 32-bit values, as they lie in memory here, so
  // whole blocks are read at once and handed to the compression.
  CXMD5State state;
  alignas(8) uint8_t blocks[kBlocksPerRead * CXMD5State::kBlockSize];
  uint64_t blocksLeft = (n + static_cast<uint64_t>(paddingLength)) / CXMD5State::kBlockSize;
  bool complete = true;
  while (blocksLeft > 0) {
    const uint64_t count = std::min(blocksLeft, kBlocksPerRead);
    const uint64_t bytes = count * CXMD5State::kBlockSize;
    if (message.Read(blocks, bytes) != bytes) {
      complete = false;
      break;
    }
    state.CompressBlocks(blocks, static_cast<int64_t>(count));
    blocksLeft -= count;
  }

  message.Close();
  padding.Close();
  range.Close();  // Leaves the source at start + n.
  if (!complete) {
    return CXString();
  }
  uint8_t digest[CXMD5State::kDigestSize];
  state.ReadDigest(digest);
  return CXString::FromBytes(digest, CXMD5State::kDigestSize);
}

CXString ComputeStreamMD5Hex(CXStream* source, uint64_t n) {
  const CXString digest = ComputeStreamMD5(source, n);
  return digest.IsEmpty() ? CXString() : CXString::HexEncode(digest);
}

CXResult Base64EncodeStream(CXStream* destination, CXStream* source) {
  uint64_t left = source->GetAvailable();
  while (left > 0) {
    const uint64_t wanted = std::min<uint64_t>(left, 3);
    uint8_t bytes[3];
    const uint64_t got = source->Read(bytes, wanted);
    if (source->GetResult() != CXResult::OK || got < wanted) {
      return FailureOf(source);
    }
    char characters[4];
    Base64EncodeGroup(bytes, static_cast<int>(wanted), characters);
    if (destination->Write(characters, sizeof(characters)) < sizeof(characters) ||
        destination->GetResult() != CXResult::OK) {
      return FailureOf(destination);
    }
    left -= wanted;
  }
  return CXResult::OK;
}

CXResult Base64DecodeStream(CXStream* destination, CXStream* source) {
  const uint64_t length = source->GetAvailable();
  CXBase64Decoder decoder;
  for (uint64_t i = 0; i < length; ++i) {
    char character = 0;
    if (source->Read(&character, 1) != 1) {
      return FailureOf(source);
    }
    uint8_t bytes[3];
    int count = 0;
    if (const CXResult result = decoder.Put(character, bytes, count); result != CXResult::OK) {
      return result;
    }
    if (count > 0 &&
        (destination->Write(bytes, static_cast<uint64_t>(count)) < static_cast<uint64_t>(count) ||
         destination->GetResult() != CXResult::OK)) {
      return FailureOf(destination);
    }
  }
  return decoder.Finish();
}
