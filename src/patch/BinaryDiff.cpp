// BinaryDiff.cpp - the diff stream writer and the result size counter.
#include "patch/BinaryDiff.h"

#include "io/CXStream.h"
#include "io/CXStreamCopy.h"

#include <algorithm>

namespace {

constexpr int64_t kMaxRecordLength = 0xFFFFFFFF;

// What one record can carry of the rest of a range.
uint32_t RecordLength(int64_t remaining) {
  return static_cast<uint32_t>(std::clamp<int64_t>(remaining, 0, kMaxRecordLength));
}

}  // namespace

void BinaryDiffStreamWriter::Copy(void* /*context*/, int64_t start, int64_t end) {
  CXStream* stream = m_stream;
  while (start < end) {
    const uint32_t n = RecordLength(end - start);
    StreamWriteByte(stream, 0x01);
    StreamWriteUInt32BE(stream, n);
    start += n;
  }
}

void BinaryDiffStreamWriter::Replace(void* /*context*/,
                                     int64_t start,
                                     int64_t end,
                                     CXStream* newData,
                                     int64_t newStart,
                                     int64_t newEnd) {
  CXStream* stream = m_stream;
  while (start < end || newStart < newEnd) {
    const uint32_t skip = RecordLength(end - start);
    const uint32_t n = RecordLength(newEnd - newStart);
    StreamWriteByte(stream, 0x00);
    StreamWriteUInt32BE(stream, skip);
    StreamWriteUInt32BE(stream, n);
    newData->Seek(newStart, CXStreamSeekOrigin::Absolute);
    const CXResult result = CopyStream(stream, newData, n, {});
    // A short copy leaves a record whose count promises bytes that are not there: the
    // generator must learn of it, and the diff stream's result is where it looks.
    stream->SetResult(result);
    start += skip;
    newStart += n;
  }
}

void BinaryDiffSizeCounter::Copy(void* /*context*/, int64_t start, int64_t end) {
  m_count += static_cast<uint64_t>(end - start);
}

void BinaryDiffSizeCounter::Replace(void* /*context*/,
                                    int64_t /*start*/,
                                    int64_t /*end*/,
                                    CXStream* /*newData*/,
                                    int64_t newStart,
                                    int64_t newEnd) {
  m_count += static_cast<uint64_t>(newEnd - newStart);
}
