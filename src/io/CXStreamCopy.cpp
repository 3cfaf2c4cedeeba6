// CXStreamCopy.cpp - copying between streams.
#include "io/CXStreamCopy.h"

#include "foundation/CXTime.h"

#include <algorithm>

namespace {

// Each copy holds one piece of this size on its stack and moves at most this many bytes per read
// and per write.
constexpr uint64_t kPieceSize = 16384;

// A stream that fell short yet recorded OK still yields Failed, so a short transfer never returns
// OK.
CXResult FailureOf(const CXStream* stream) {
  const CXResult result = stream->GetResult();
  return result != CXResult::OK ? result : CXResult::Failed;
}

}  // namespace

CXStreamProgressCallbackData::CXStreamProgressCallbackData()
    : startTime(CXTime::Now().GetMilliseconds()),
      fraction(0),
      totalUnknown(true),
      total(0),
      secondCount(0),
      bytesDone(0) {}

CXResult CopyStream(CXStream* destination,
                    CXStream* source,
                    uint64_t n,
                    const CXStreamProgressCallback& progress) {
  CXStreamProgressCallbackData data;
  data.totalUnknown = false;
  data.total = n;
  destination->Control(CXStreamControlCode::Reserve, static_cast<uint32_t>(n));

  uint8_t piece[kPieceSize];
  uint64_t remaining = n;
  while (remaining > 0) {
    // Only a read that gives nothing stops the copy early; a short read still advances, and the
    // loop asks for the rest.
    const uint64_t count = source->Read(piece, std::min(remaining, kPieceSize));
    if (count == 0) {
      return FailureOf(source);
    }
    if (destination->Write(piece, count) < count) {
      return FailureOf(destination);
    }
    remaining -= count;
    if (progress) {
      data.bytesDone += count;
      // The share is taken from the bytes moved so far: for n = 40000, the first piece gives
      // 16384/40000, about 0.41. Inside the loop n is at least 1, so the division is defined.
      data.fraction =
          static_cast<float>(static_cast<double>(n - remaining) / static_cast<double>(n));
      if (!progress(data)) {
        return CXResult::Cancelled;
      }
    }
  }
  return CXResult::OK;
}

CXResult CopyStreamToEnd(CXStream* destination,
                         CXStream* source,
                         const CXStreamProgressCallback& progress) {
  // With SizeIsAvailable the size already is the count ready to read, so it is copied as it is;
  // with a position, GetAvailable gives what is left.
  if (source->HasFlags(CXStreamFlags::SizeKnown | CXStreamFlags::SizeIsAvailable)) {
    return CopyStream(destination, source, source->GetSize(), progress);
  }
  if (source->HasFlags(CXStreamFlags::SizeKnown | CXStreamFlags::Positioned)) {
    return CopyStream(destination, source, source->GetAvailable(), progress);
  }
  CXStreamProgressCallbackData data;
  uint8_t piece[kPieceSize];
  for (;;) {
    const uint64_t count = source->Read(piece, kPieceSize);
    // A short write is a failure even when the destination recorded none.
    if (count > 0 && destination->Write(piece, count) < count) {
      return FailureOf(destination);
    }
    // Progress is also reported for the final empty read, so the callback sees the end and can
    // still answer Cancelled.
    if (progress) {
      data.bytesDone += count;
      if (!progress(data)) {
        return CXResult::Cancelled;
      }
    }
    if (count == 0) {
      // OK at a clean end, or the failure that made the read give nothing.
      return source->GetResult();
    }
  }
}

bool StreamWriteSpan(CXStream*& stream, std::span<const uint8_t> bytes) {
  if (stream == nullptr) {
    return false;
  }
  return stream->Write(bytes.data(), bytes.size()) == bytes.size();
}
