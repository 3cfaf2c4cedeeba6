// CXStream.cpp - the stream interface's out-of-line paths, events and byte format.
#include "io/CXStream.h"

#include "concurrency/CXGenericEventKinds.h"

#include <algorithm>
#include <string>

namespace {

// Skip reads into a stack scratch buffer of this size when it cannot seek, so a large n costs more
// reads, not more memory.
constexpr uint64_t kSkipPieceSize = 4096;
// Strings up to this length are read into a stack buffer in a single Read; longer ones go through
// a std::string grown piece by piece.
constexpr uint64_t kSizedStringScratchSize = 2048;
// Long strings from streams of unknown size arrive in pieces of this size, so memory
// follows the bytes that really come rather than the length the stream claims.
constexpr uint64_t kSizedStringPieceSize = 65536;
// The largest 32-bit length is reserved: the writer refuses lengths at or above it, and the reader
// records OutOfResources when it meets it.
constexpr uint64_t kInvalidSizedLength = 0xFFFFFFFF;

// The event predicates get back as void* the stream that CreateEvent registered with them.
bool TestDataAvailable(void* stream) {
  return static_cast<CXStream*>(stream)->IsDataAvailable();
}

bool TestFailed(void* stream) {
  return static_cast<CXStream*>(stream)->GetResult() != CXResult::OK;
}

}  // namespace

CXStream::~CXStream() {
  DeleteEvents();  // Their tests read this stream.
}

CXGenericEvent* CXStream::CreateEvent(int64_t typeIndex) {
  switch (typeIndex) {
    case CXStreamEventType::DataAvailable:
      return new CXGenericEventPredicate(&TestDataAvailable, this);
    case CXStreamEventType::Failed:
      return new CXGenericEventPredicate(&TestFailed, this);
    default:
      return CXGenericEventSource::CreateEvent(typeIndex);
  }
}

uint64_t CXStream::GetSize() {
  return 0;
}

void CXStream::SetSize(uint64_t /*size*/) {
  SetResult(CXResult::NotSupported);
}

void CXStream::SetFlags(const uint32_t& /*values*/, const uint32_t& /*mask*/) {}

void CXStream::Control(uint32_t /*code*/, uint32_t /*value*/) {}

void CXStream::Close() {
  SetResult(CXResult::NotSupported);
}

void CXStream::Flush(const uint32_t& /*mode*/) {}

uint64_t CXStream::BufferedWrite(const void* /*data*/, uint64_t /*n*/) {
  SetResult(CXResult::NotSupported);
  return 0;
}

uint64_t CXStream::BufferedRead(void* /*data*/, uint64_t /*n*/) {
  SetResult(CXResult::NotSupported);
  return 0;
}

uint64_t CXStream::BufferedSeek(uint64_t position) {
  // HasFlags needs every named bit. At position 100, a request for 100 returns 100 and records
  // nothing; any other target records NotSupported and returns 0.
  if (HasFlags(CXStreamFlags::Positioned) && static_cast<int64_t>(position) == GetPosition()) {
    return position;
  }
  SetResult(CXResult::NotSupported);
  return 0;
}

bool CXStream::IsDataAvailable() {
  // Both bits must be set. With a size of 10 and a position of 10, the answer is false.
  if (HasFlags(CXStreamFlags::SizeKnown | CXStreamFlags::Positioned)) {
    return static_cast<int64_t>(GetSize()) > GetPosition();
  }
  if (HasFlags(CXStreamFlags::SizeKnown | CXStreamFlags::SizeIsAvailable)) {
    return GetSize() != 0;
  }
  return false;
}

int64_t CXStream::Seek(int64_t offset, uint32_t origin) {
  const int64_t position = GetPosition();
  RemoveFlags(CXStreamFlags::EndOfData);
  // For example, at position 100 an Absolute offset of 40 gives move = 40 - 100, which wraps to
  // 2^64 - 60 (-60 as signed); target = 100 + move wraps back to 40.
  uint64_t move;  // Unsigned: wrapping is defined, and the window checks reject it.
  switch (origin) {
    case CXStreamSeekOrigin::Absolute:
      move = static_cast<uint64_t>(offset) - static_cast<uint64_t>(position);
      break;
    case CXStreamSeekOrigin::Relative:
      move = static_cast<uint64_t>(offset);
      break;
    case CXStreamSeekOrigin::FromEnd:
      move = GetSize() + static_cast<uint64_t>(offset) - static_cast<uint64_t>(position);
      break;
    default:
      return 0;
  }
  const uint64_t target = static_cast<uint64_t>(position) + move;

  // The read window comes first. Otherwise, with Rereadable, the written mark bounds the window,
  // so a writer can move back over bytes it has already written.
  const uint8_t* windowEnd = nullptr;
  if (m_bufferBegin != nullptr && m_readEnd > m_bufferBegin) {
    windowEnd = m_readEnd;
  } else if (m_bufferBegin != nullptr && m_writtenMark > m_bufferBegin &&
             HasFlags(CXStreamFlags::Rereadable)) {
    windowEnd = m_writtenMark;
  }
  if (windowEnd == nullptr) {
    return static_cast<int64_t>(BufferedSeek(target));
  }

  const int64_t cursorOffset = m_cursor - m_bufferBegin;
  const int64_t endOffset = windowEnd - m_bufferBegin;
  const int64_t newOffset = static_cast<int64_t>(static_cast<uint64_t>(cursorOffset) + move);
  const int64_t signedMove = static_cast<int64_t>(move);
  // The newOffset comparisons against cursorOffset catch moves that wrapped. For example, with the
  // cursor at 10 and the end at 50, +40 lands on 50 and is accepted; +41 goes to BufferedSeek.
  const bool accepted = signedMove == 0 ||
                        (signedMove < 0 && newOffset >= 0 && newOffset < cursorOffset) ||
                        (signedMove > 0 && newOffset <= endOffset && newOffset > cursorOffset);
  if (accepted) {
    m_cursor = m_bufferBegin + newOffset;
    return static_cast<int64_t>(target);
  }
  return static_cast<int64_t>(BufferedSeek(target));
}

uint64_t CXStream::Skip(uint64_t n) {
  if (n == 0) {
    return 0;
  }
  // A Seek that fails through BufferedSeek returns 0, which is not above the position, so the skip
  // counts as 0 bytes.
  if (HasFlags(CXStreamFlags::RandomAccess | CXStreamFlags::Positioned)) {
    const int64_t position = GetPosition();
    const int64_t reached = Seek(static_cast<int64_t>(static_cast<uint64_t>(position) + n),
                                 CXStreamSeekOrigin::Absolute);
    return reached > position ? static_cast<uint64_t>(reached - position) : 0;
  }
  uint8_t scratch[kSkipPieceSize];
  uint64_t total = 0;
  // Short reads keep the loop going; only a read that returns 0 stops it, and the total is
  // whatever arrived.
  while (total < n) {
    const uint64_t count = Read(scratch, std::min(n - total, kSkipPieceSize));
    if (count == 0) {
      break;
    }
    total += count;
  }
  return total;
}

uint64_t CXStream::GetAvailable() {
  if (HasFlags(CXStreamFlags::SizeKnown | CXStreamFlags::Positioned)) {
    const uint64_t size = GetSize();
    const int64_t position = GetPosition();
    // A position beyond the data (a buffer sought past its end) leaves nothing, not a
    // wrapped-around count.
    return position < 0 || static_cast<uint64_t>(position) >= size
               ? 0
               : size - static_cast<uint64_t>(position);
  }
  // With SizeIsAvailable, GetSize already counts the bytes readable now, so no position is
  // subtracted.
  if (HasFlags(CXStreamFlags::SizeKnown | CXStreamFlags::SizeIsAvailable)) {
    return GetSize();
  }
  SetResult(CXResult::NotSupported);
  return 0;
}

CXStream*& StreamWriteByte(CXStream*& stream, uint8_t value) {
  stream->Write(&value, 1);
  return stream;
}

CXStream*& StreamWriteUInt32BE(CXStream*& stream, uint32_t value) {
  // The most significant byte comes first: 0x01020304 is written as 01 02 03 04.
  const uint8_t bytes[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                            static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  stream->Write(bytes, sizeof(bytes));
  return stream;
}

CXStream*& StreamWriteUInt64BE(CXStream*& stream, uint64_t value) {
  uint8_t bytes[8];
  for (int i = 0; i < 8; ++i) {
    // i = 0 shifts by 56, so byte 0 is the most significant byte, as in the 32-bit writer.
    bytes[i] = static_cast<uint8_t>(value >> (56 - 8 * i));
  }
  stream->Write(bytes, sizeof(bytes));
  return stream;
}

CXStream*& StreamReadInt64BE(CXStream*& stream, int64_t& value) {
  uint8_t bytes[8];
  // Zeroing value first means a short read leaves it at 0 rather than stale.
  value = 0;
  if (stream->Read(bytes, sizeof(bytes)) != sizeof(bytes)) {
    return stream;
  }
  uint64_t bits = 0;
  for (uint8_t byte : bytes) {
    bits = (bits << 8) | byte;
  }
  value = static_cast<int64_t>(bits);
  return stream;
}

uint64_t StreamReadBytes(CXStream*& stream, void* data, uint64_t n) {
  return stream->Read(data, n);
}

CXStream*& StreamWriteSizedString(CXStream*& stream, CXStringArgument text) {
  const uint64_t length = static_cast<uint64_t>(text.GetLength());
  // The length is 64-bit, and the 32-bit field cannot hold it. The value 0xFFFFFFFF itself is
  // refused because the reader rejects it.
  if (length >= kInvalidSizedLength) {  // The format has no room for it.
    stream->SetResult(CXResult::InvalidArgument);
    return stream;
  }
  // 0xFF as a first byte escapes to the long form, so 254 is the largest one-byte length. For
  // example, 254 is written as FE, and 255 as FF 00 00 00 FF.
  if (length <= 254) {
    StreamWriteByte(stream, static_cast<uint8_t>(length));
  } else {
    StreamWriteByte(stream, 0xFF);
    StreamWriteUInt32BE(stream, static_cast<uint32_t>(length));
  }
  stream->Write(text.GetData(), length);
  return stream;
}

CXStream*& StreamReadSizedString(CXStream*& stream, CXString& out) {
  uint8_t first = 0;
  // A missing first byte gives length 0, so the call returns an empty string.
  if (stream->Read(&first, 1) != 1) {
    first = 0;
  }
  uint64_t length = first;
  if (first == 0xFF) {
    uint8_t bytes[4];
    length = stream->Read(bytes, sizeof(bytes)) == sizeof(bytes)
                 ? (uint64_t{bytes[0]} << 24) | (uint64_t{bytes[1]} << 16) |
                       (uint64_t{bytes[2]} << 8) | bytes[3]
                 : 0;
  }
  // out is cleared here. With a failure and a nonzero length, the code still goes on, and the
  // result check after the reads leaves out empty.
  if (stream->GetResult() != CXResult::OK || length == 0) {
    out.Clear();
    if (length == 0) {
      return stream;
    }
  }
  if (length == kInvalidSizedLength) {
    stream->SetResult(CXResult::OutOfResources);
    out.Clear();
    return stream;
  }
  // A claimed length is checked against the bytes left before anything is read. For example, size
  // 100, position 90 and length 20 records BadData and leaves the 10 bytes in place.
  if (stream->HasFlags(CXStreamFlags::SizeKnown | CXStreamFlags::Positioned)) {
    const uint64_t size = stream->GetSize();
    const int64_t position = stream->GetPosition();
    if (position < 0 || static_cast<uint64_t>(position) > size ||
        length > size - static_cast<uint64_t>(position)) {
      stream->SetResult(CXResult::BadData);
      out.Clear();
      return stream;
    }
  }

  uint64_t count = 0;
  CXString text;
  if (length <= kSizedStringScratchSize) {
    uint8_t scratch[kSizedStringScratchSize];
    count = stream->Read(scratch, length);
    text = CXString::FromBytes(scratch, static_cast<int64_t>(count));
  } else {
    std::string bytes;
    // Each pass grows the string by at most 64 KiB before reading into it. The first piece that
    // comes up short ends the loop, so a false length costs only what actually arrived.
    while (count < length) {
      const uint64_t piece = std::min(length - count, kSizedStringPieceSize);
      bytes.resize(static_cast<size_t>(count + piece));
      const uint64_t got = stream->Read(bytes.data() + count, piece);
      count += got;
      if (got < piece) {
        break;
      }
    }
    text = CXString::FromBytes(bytes.data(), static_cast<int64_t>(count));
  }
  if (count < length && stream->GetResult() == CXResult::OK) {
    stream->SetResult(CXResult::EndOfData);  // A kind that came up short without saying so.
  }
  if (stream->GetResult() != CXResult::OK) {
    out.Clear();
    return stream;
  }
  // out changes only on success; every failure path above clears it instead.
  out = std::move(text);
  return stream;
}
