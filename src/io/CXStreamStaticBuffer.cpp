// CXStreamStaticBuffer.cpp - stream over a fixed memory block.
#include "io/CXStreamStaticBuffer.h"

#include "foundation/CXSmallObjectAllocator.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kInitialFlags = 0x09F;

}  // namespace

CXStreamStaticBuffer::CXStreamStaticBuffer() : CXStream(kInitialFlags) {}

CXStreamStaticBuffer::~CXStreamStaticBuffer() {
  Close();
}

// Uses whichever cache is current at the call; delete hands the size back to the cache current
// then.
void* CXStreamStaticBuffer::operator new(size_t size) {
  return SmallObjectCache::Current()->Allocate(size);
}

void CXStreamStaticBuffer::operator delete(void* block, size_t size) {
  SmallObjectCache::Current()->Free(block, size);
}

void CXStreamStaticBuffer::SyncLength() {
  // No write window is open, so the cursor may be in a read window and nothing is recorded.
  if (m_writeLimit == m_bufferBegin) {
    return;
  }
  // The length becomes the furthest point the cursor or the written mark has reached; it never
  // shrinks and is capped at the capacity. E.g. length 10, cursor at 25, mark at 20, capacity 72
  // gives 25.
  const uint8_t* furthest = std::max(m_cursor, m_writtenMark);
  m_length =
      std::min(std::max(m_length, static_cast<uint64_t>(furthest - m_bufferBegin)), m_capacity);
}

uint8_t* CXStreamStaticBuffer::Attach(void* block, uint64_t capacity, uint64_t used) {
  Close();
  // On a failed check the stream stays closed. Otherwise used is cut to the capacity: capacity 100
  // with used 150 gives length 100 and returns block + 100.
  if (capacity > 0 && block == nullptr) {
    SetResult(CXResult::InvalidArgument);
    return nullptr;
  }
  ClearResult();
  m_block = static_cast<uint8_t*>(block);
  m_capacity = capacity;
  m_length = std::min(used, capacity);
  m_bufferBegin = m_cursor = m_readEnd = m_block;
  m_writeLimit = m_block + capacity;
  m_writtenMark = m_block + m_length;
  AddFlags(CXStreamFlags::Open);
  return m_block + m_length;
}

void CXStreamStaticBuffer::OpenReadOnly(const void* data, uint64_t length) {
  Close();
  m_readOnly = true;
  if (length > 0 && data == nullptr) {
    SetResult(CXResult::InvalidArgument);
    return;
  }
  ClearResult();
  // Never written through: every write is refused before it reaches the block.
  m_block = static_cast<uint8_t*>(const_cast<void*>(data));
  m_capacity = m_length = length;
  // The write limit sits at the buffer start, so SyncLength leaves the length of a read-only view
  // alone.
  m_bufferBegin = m_cursor = m_readEnd = m_writeLimit = m_block;
  m_writtenMark = m_block + length;
  AddFlags(CXStreamFlags::Open);
}

void CXStreamStaticBuffer::AllocateOwnedBlock() {
  Close();
  ClearResult();
  m_block = static_cast<uint8_t*>(SmallObjectCache::Current()->Allocate(kOwnedBlockSize));
  m_ownsBlock = true;
  m_capacity = kOwnedBlockSize;
  m_length = 0;
  m_bufferBegin = m_cursor = m_writtenMark = m_readEnd = m_block;
  m_writeLimit = m_block + kOwnedBlockSize;
  AddFlags(CXStreamFlags::Open);
}

void CXStreamStaticBuffer::Close() {
  RemoveFlags(CXStreamFlags::Open | CXStreamFlags::EndOfData);
  if (m_ownsBlock && m_block != nullptr) {
    // Only an owned block is freed; attached and read-only blocks stay with their owners.
    // m_capacity still holds kOwnedBlockSize here, matching the size it was allocated with.
    SmallObjectCache::Current()->Free(m_block, static_cast<size_t>(m_capacity));
  }
  m_ownsBlock = false;
  m_readOnly = false;
  m_block = nullptr;
  m_capacity = 0;
  m_length = 0;
  ClearWindow();
}

uint64_t CXStreamStaticBuffer::GetSize() {
  SyncLength();
  return m_length;
}

void CXStreamStaticBuffer::OpenReadWindow() {
  const uint64_t offset = CursorOffset();
  // Synced before the write window closes, so bytes just written stay readable.
  SyncLength();
  m_cursor = m_writeLimit = m_writtenMark = m_bufferBegin;
  m_readEnd = m_bufferBegin + m_length;
  // A cursor past the data keeps its offset, cut to the capacity; reads from there find nothing
  // available.
  m_cursor = m_bufferBegin + std::min(offset, m_capacity);
}

void CXStreamStaticBuffer::OpenWriteWindow() {
  SyncLength();  // The data written so far stays counted when the mark moves.
  OpenWriteWindowAtCursor();
}

void CXStreamStaticBuffer::OpenWriteWindowAtCursor() {
  const uint64_t offset = std::min(CursorOffset(), m_capacity);
  m_writtenMark = m_readEnd = m_bufferBegin;
  m_writeLimit = m_bufferBegin + m_capacity;
  m_cursor = m_bufferBegin + offset;
}

void CXStreamStaticBuffer::Rewind() {
  SyncLength();
  m_cursor = m_writeLimit = m_writtenMark = m_readEnd = m_bufferBegin;
}

void CXStreamStaticBuffer::ReplaceBlock(void* block, uint64_t capacity) {
  const uint64_t offset = CursorOffset();
  SyncLength();
  m_block = static_cast<uint8_t*>(block);
  m_capacity = capacity;
  // The length and the cursor are both cut to the new capacity.
  m_length = std::min(m_length, capacity);
  m_bufferBegin = m_block;
  m_cursor = m_block + std::min(offset, capacity);
  OpenWriteWindowAtCursor();
}

uint64_t CXStreamStaticBuffer::BufferedRead(void* data, uint64_t n) {
  if (n > 0 && data == nullptr) {
    SetResult(CXResult::InvalidArgument);
    return 0;
  }
  // Switching to the read window first syncs the length, so bytes just written are visible to this
  // read.
  OpenReadWindow();
  const uint64_t offset = CursorOffset();
  const uint64_t available = offset < m_length ? m_length - offset : 0;
  const uint64_t count = std::min(available, n);
  if (count > 0) {
    std::memcpy(data, m_cursor, count);
    m_cursor += count;
  }
  // A short read, including one at or past the end, records EndOfData.
  if (count < n) {
    SetEndOfData();
  }
  return count;
}

uint64_t CXStreamStaticBuffer::BufferedWrite(const void* data, uint64_t n) {
  if (m_readOnly) {
    SetResult(CXResult::AccessDenied);
    return 0;
  }
  if (n > 0 && data == nullptr) {
    SetResult(CXResult::InvalidArgument);
    return 0;
  }
  const auto* bytes = static_cast<const uint8_t*>(data);
  // Synced before opening the write window resets the written mark; otherwise bytes from an
  // earlier window would drop out of the length.
  SyncLength();
  OpenWriteWindowAtCursor();
  uint64_t written = std::min(n, static_cast<uint64_t>(m_writeLimit - m_cursor));
  if (written > 0) {
    std::memcpy(m_cursor, bytes, written);
    m_cursor += written;
  }
  // Each round asks the callback for the missing byte count. A callback that does not call
  // ReplaceBlock leaves the cursor at the limit, ending the write with EndOfData and the bytes
  // copied so far.
  while (written < n) {
    if (!m_growthCallback) {
      SetEndOfData();
      break;
    }
    uint64_t missing = n - written;
    m_growthCallback(missing);
    if (m_cursor >= m_writeLimit) {
      SetEndOfData();
      break;
    }
    OpenWriteWindowAtCursor();
    const uint64_t piece = std::min(n - written, static_cast<uint64_t>(m_writeLimit - m_cursor));
    std::memcpy(m_cursor, bytes + written, piece);
    m_cursor += piece;
    written += piece;
  }
  // Sets the length and the read end directly, so a following read sees the bytes without another
  // sync.
  m_length = std::max(m_length, CursorOffset());
  m_readEnd = m_block + m_length;
  return written;
}

uint64_t CXStreamStaticBuffer::BufferedSeek(uint64_t position) {
  SyncLength();
  // The windows close before the check, so a rejected position still leaves the cursor at the
  // start. Positions with the top bit set are rejected.
  m_cursor = m_writeLimit = m_writtenMark = m_readEnd = m_bufferBegin;
  if (static_cast<int64_t>(position) < 0) {
    SetResult(CXResult::InvalidArgument);
    return 0;
  }
  position = std::min(position, m_capacity);
  m_cursor = m_bufferBegin + position;
  return position;
}
