// CXStreamDigest.h - MD5 of a range of a stream, and base64 between streams.
//
// The stream forms of foundation/CXMD5.h and foundation/CXBase64.h, over the same cores.
// Everything runs on the caller's thread in constant memory.
#pragma once

#include "io/CXStream.h"
#include "foundation/CXResult.h"
#include "foundation/CXString.h"

#include <cstdint>

// The 16-byte digest of the next n bytes of the source, from its position. Empty when the
// source delivers fewer (it ended or failed). Either way the source is left at the end of
// the range, start + n, as far as it reaches.
CXString ComputeStreamMD5(CXStream* source, uint64_t n);
// The 32 lower-case hexadecimal digits of ComputeStreamMD5; empty when that is.
CXString ComputeStreamMD5Hex(CXStream* source, uint64_t n);

// Writes the base64 text of the source's available bytes as one unbroken line. OK, or the
// first failure of the source or the destination.
[[nodiscard]] CXResult Base64EncodeStream(CXStream* destination, CXStream* source);
// Decodes the source's available bytes (white space skipped) into the destination. BadData
// for malformed text, EndOfData for text that ends inside a group of four, or the first
// failure of the source or the destination. Bytes decoded before an error stay written.
[[nodiscard]] CXResult Base64DecodeStream(CXStream* destination, CXStream* source);
