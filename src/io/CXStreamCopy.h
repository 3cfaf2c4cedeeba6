// CXStreamCopy.h - copying between streams in 16 KiB pieces with progress and cancelling.
//
// The progress record and callback are shared with the HTTP client, which reports its
// transfers the same way. Everything runs on the caller's thread; the callback too.
#pragma once

#include "io/CXStream.h"

#include <cstdint>
#include <functional>
#include <span>

// What a progress callback sees after each piece.
struct CXStreamProgressCallbackData {
  CXStreamProgressCallbackData();

  int64_t startTime;  // Milliseconds since 1970 when the transfer began.
  float fraction;     // Share done, 0 to 1; stays 0 while the total is unknown.
  bool totalUnknown;  // True for a copy to the end of a source of unknown size.
  uint64_t total;     // Bytes to transfer; 0 when unknown.
  // Where a resumed transfer starts (the HTTP client's range start); copies leave it 0.
  uint64_t secondCount;
  uint64_t bytesDone;
};

// Answers false to cancel. An empty callback means no reports.
using CXStreamProgressCallback = std::function<bool(const CXStreamProgressCallbackData&)>;

// Copies n bytes from the source's position to the destination's. Cancelled when the
// callback answers false (the destination keeps what was written); otherwise the source's
// failure when it ran dry, or the destination's when it took less; Failed when the failing
// stream recorded nothing. A dynamic-buffer destination is asked to reserve n bytes first.
[[nodiscard]] CXResult CopyStream(CXStream* destination,
                                  CXStream* source,
                                  uint64_t n,
                                  const CXStreamProgressCallback& progress);

// Copies what is left of the source: its size less its position where it knows both (its
// ready count where that is what its size means), else until a read gives nothing, which
// ends with the source's result (OK at a clean end).
[[nodiscard]] CXResult CopyStreamToEnd(CXStream* destination,
                                       CXStream* source,
                                       const CXStreamProgressCallback& progress);

// True when the stream took every byte; false without a stream.
bool StreamWriteSpan(CXStream*& stream, std::span<const uint8_t> bytes);
