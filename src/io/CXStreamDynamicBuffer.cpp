// CXStreamDynamicBuffer.cpp - growable memory stream and memory cache wrapper.
#include "io/CXStreamDynamicBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

namespace {

// Growth granularity: Reserve rounds each new allocation up to a multiple of this and never
// allocates less than one page.
constexpr uint64_t kPageSize = 4096;
// Beyond this no allocation can succeed; refusing early keeps the growth rule from
// overflowing.
constexpr uint64_t kLargestAllocation = uint64_t{1} << 56;

constexpr uint32_t kInitialFlags = 0x1BF;

// Pointer plus offset through integers: a dynamic buffer's cursor may be sought past its
// allocation (or set before anything is allocated).
uint8_t* Advance(uint8_t* base, uint64_t offset) {
  // The offset is added to the address value, so a null base with offset 0 gives null again;
  // SetSize and ResetWindowAtEnd get that on a buffer that has no storage.
  return reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(base) + offset);
}

}  // namespace

// No storage is allocated here; the first BufferedWrite, Control(Reserve) or SetSize above 0
// allocates at least one page.
CXStreamDynamicBuffer::CXStreamDynamicBuffer() : CXStream(kInitialFlags) {}

CXStreamDynamicBuffer::~CXStreamDynamicBuffer() = default;

// In write mode the data ends at the cursor or at the written mark, whichever lies further. The
// length only grows here, so seeking back before a sync never shortens the data. Example: length
// 10, cursor at 4, mark at 16 gives 16. In read mode the length is already exact and nothing
// changes.
void CXStreamDynamicBuffer::SyncLength() {
  if (!IsWriteMode()) {
    return;
  }
  const uint8_t* furthest = std::max(m_cursor, m_writtenMark);
  m_length = std::max(m_length, static_cast<uint64_t>(furthest - m_bufferBegin));
}

void CXStreamDynamicBuffer::Reserve(uint64_t need) {
  // No change when the allocation already suffices or need is beyond the largest allocation;
  // callers then see storage smaller than they asked for and report OutOfResources themselves.
  if (need <= m_storage.size() || need > kLargestAllocation) {
    return;
  }
  // Example: need 100 gives 100 + 50 + 4095 = 4245, masked to 4096; need 5000 gives 5000 + 2500 +
  // 4095 = 11595, masked to 8192.
  const uint64_t newSize =
      std::max(kPageSize, (need + need / 2 + kPageSize - 1) & ~(kPageSize - 1));
  // Offsets are taken before the resize, because resizing the vector may move its bytes and leave
  // the old pointers dangling.
  const uint64_t cursorOffset = CursorOffset();
  const uint64_t markOffset = static_cast<uint64_t>(m_writtenMark - m_bufferBegin);
  try {
    m_storage.resize(static_cast<size_t>(newSize));
  } catch (const std::bad_alloc&) {
    return;  // The caller finds the allocation too small and records the failure.
  } catch (const std::length_error&) {
    return;
  }
  m_bufferBegin = m_storage.data();
  m_readEnd = m_bufferBegin;
  // The cursor and mark are clamped to need; from SetSize a cursor beyond the new size is pulled
  // back to it, and SetSize then seeks to the kept position anyway.
  m_cursor = Advance(m_bufferBegin, std::min(cursorOffset, need));
  // Write mode over the whole allocation, while m_readEnd at the begin keeps the read window
  // closed.
  m_writeLimit = m_bufferBegin + newSize;
  m_writtenMark = Advance(m_bufferBegin, std::min(markOffset, need));
}

// Syncs first, so bytes written through the window since the last sync are counted.
uint64_t CXStreamDynamicBuffer::GetSize() {
  SyncLength();
  return m_length;
}

void CXStreamDynamicBuffer::SetSize(uint64_t size) {
  // Read before anything moves the cursor, so it can be restored at the end.
  const int64_t position = GetPosition();
  SyncLength();
  const uint64_t oldLength = m_length;
  Reserve(size);
  // Reserve reports no failure itself; storage still smaller than size is the only sign, and at
  // that point nothing has been changed.
  if (m_storage.size() < size) {
    SetResult(CXResult::OutOfResources);
    return;
  }
  // Example: length 100 cut to 40 zeroes bytes 40 to 99, so growing back to 100 later reads zeros
  // there.
  if (size < oldLength) {
    // Bytes cut off must not come back if the buffer grows again.
    std::fill(
        m_storage.begin() + static_cast<ptrdiff_t>(size),
        m_storage.begin() + static_cast<ptrdiff_t>(std::min<uint64_t>(oldLength, m_storage.size())),
        uint8_t{0});
  }
  m_length = size;
  RemoveFlags(CXStreamFlags::EndOfData);
  m_bufferBegin = StorageBegin();
  // The window pointers are rebuilt from the storage, which Reserve may have moved, with the
  // cursor, write limit and mark at the new end of the data.
  m_cursor = m_writeLimit = m_writtenMark = Advance(m_bufferBegin, m_length);
  m_readEnd = m_bufferBegin;
  // Example: position 500 with size 200 leaves the cursor at 200; position 50 stays at 50.
  Seek(std::min(static_cast<int64_t>(size), position), CXStreamSeekOrigin::Absolute);
}

void CXStreamDynamicBuffer::Control(uint32_t code, uint32_t value) {
  if (code == CXStreamControlCode::Reserve) {
    // Reserve keeps the cursor's offset, so the window moves to the new storage without a change
    // of position.
    Reserve(static_cast<uint64_t>(GetPosition()) + value);
  }
}

uint64_t CXStreamDynamicBuffer::BufferedWrite(const void* data, uint64_t n) {
  if (n == 0) {
    return 0;
  }
  const uint64_t offset = CursorOffset();
  // After a seek past the data, offset + n lies beyond the length; the bytes in between are zero,
  // because vector growth value-initialises them and SetSize zeroes cut bytes.
  Reserve(offset + n);
  if (m_storage.size() < offset + n) {
    SetResult(CXResult::OutOfResources);
    return 0;
  }
  std::memcpy(m_cursor, data, n);
  m_cursor += n;
  // Raised here directly, so the length is exact after a write on this path even before a
  // SyncLength.
  m_length = std::max(m_length, CursorOffset());
  return n;
}

uint64_t CXStreamDynamicBuffer::BufferedRead(void* data, uint64_t n) {
  // Switches to read mode: the write limit at the begin closes the write window, and the read
  // window ends at the end of the data.
  SyncLength();
  m_writeLimit = m_bufferBegin;
  m_readEnd = Advance(m_bufferBegin, m_length);
  // A cursor sought past the data has nothing available: a read of 10 with the cursor at 120 and
  // length 100 returns 0 and sets EndOfData.
  const uint64_t available = m_cursor < m_readEnd ? static_cast<uint64_t>(m_readEnd - m_cursor) : 0;
  const uint64_t count = std::min(available, n);
  if (count > 0) {
    std::memcpy(data, m_cursor, count);
    m_cursor += count;
  }
  if (available < n) {
    SetEndOfData();
  }
  return count;
}

uint64_t CXStreamDynamicBuffer::BufferedSeek(uint64_t position) {
  SyncLength();
  // Both windows close before the cursor moves, so no window stays open at the old position.
  m_writeLimit = m_readEnd = m_bufferBegin;
  // A position with the top bit set is a negative offset cast to unsigned.
  if (static_cast<int64_t>(position) < 0) {
    SetResult(CXResult::InvalidArgument);
    return 0;
  }
  m_cursor = Advance(m_bufferBegin, position);
  return position;
}

// The same switch to read mode as in BufferedRead, without copying anything.
const uint8_t* CXStreamDynamicBuffer::EndWriteWindow() {
  SyncLength();
  m_writeLimit = m_bufferBegin;
  m_readEnd = Advance(m_bufferBegin, m_length);
  return m_readEnd;
}

void CXStreamDynamicBuffer::CloseWindows() {
  SyncLength();
  m_writeLimit = m_readEnd = m_bufferBegin;
}

void CXStreamDynamicBuffer::ResetWindowAtEnd() {
  SyncLength();
  m_bufferBegin = StorageBegin();
  m_cursor = m_writeLimit = m_writtenMark = Advance(m_bufferBegin, m_length);
  m_readEnd = m_bufferBegin;
}

// Example: storage 8192 and length 5000 leave 5000 bytes of storage; the mark is clamped to the
// length, so it stays inside them.
void CXStreamDynamicBuffer::ShrinkToFit() {
  SyncLength();
  if (m_storage.size() <= m_length) {
    return;
  }
  const uint64_t cursorOffset = CursorOffset();
  const uint64_t markOffset =
      std::min(static_cast<uint64_t>(m_writtenMark - m_bufferBegin), m_length);
  m_storage.resize(static_cast<size_t>(m_length));
  // resize alone keeps the capacity; shrink_to_fit asks the vector to give it back, which may move
  // the bytes, so the pointers are rebuilt afterwards.
  m_storage.shrink_to_fit();
  m_bufferBegin = StorageBegin();
  m_cursor = Advance(m_bufferBegin, cursorOffset);
  m_writtenMark = Advance(m_bufferBegin, markOffset);
  m_writeLimit = m_readEnd = m_bufferBegin;
}

// Example: size 100, position 30, n 100 gives count 70; if the destination takes all 70, the
// result is EndOfData and the position 100; if it takes 50, the result is the destination's.
CXResult CXStreamDynamicBuffer::WriteTo(CXStream* destination, uint64_t n) {
  const uint64_t size = GetSize();
  const uint64_t position = static_cast<uint64_t>(GetPosition());
  const uint64_t count = std::min(n, position < size ? size - position : 0);
  // Copies straight from the storage, not through Read; the Seek afterwards moves the position by
  // what the destination took.
  const uint64_t written = count > 0 ? destination->Write(m_storage.data() + position, count) : 0;
  Seek(static_cast<int64_t>(written), CXStreamSeekOrigin::Relative);
  if (written == n) {
    return CXResult::OK;
  }
  if (written == count) {
    return CXResult::EndOfData;
  }
  const CXResult result = destination->GetResult();
  return result != CXResult::OK ? result : CXResult::Failed;
}

CXResult CXStreamDynamicBuffer::WriteRestTo(CXStream* destination) {
  const uint64_t size = GetSize();
  const uint64_t position = static_cast<uint64_t>(GetPosition());
  // n is exactly the bytes left, so a full copy gives OK, never EndOfData; with nothing left, n is
  // 0 and the result is OK.
  return WriteTo(destination, position < size ? size - position : 0);
}

CXStreamMemoryCacheWrapper::CXStreamMemoryCacheWrapper(CXStream* wrapped, uint32_t wrapperFlags)
    : m_wrapped(wrapped), m_wrapperFlags(wrapperFlags) {}

CXStreamMemoryCacheWrapper::~CXStreamMemoryCacheWrapper() {
  // A wrapper destroyed without Close still writes back and releases the wrapped stream.
  Close();
}

void CXStreamMemoryCacheWrapper::Close() {
  // Null after the first Close, so a second Close, including the destructor's, does nothing.
  if (m_wrapped == nullptr) {
    return;
  }
  if ((m_wrapperFlags & kWriteBackOnClose) != 0) {
    // From the start, so the whole buffer is written whatever the cursor was.
    Seek(0, CXStreamSeekOrigin::Absolute);
    // A failure stays in the wrapped stream's result, where its owner looks.
    static_cast<void>(WriteTo(m_wrapped, GetSize()));
  }
  if ((m_wrapperFlags & kNotOwned) == 0) {
    // Setting the pointer to null afterwards makes the destructor's Close return at once.
    delete m_wrapped;
  }
  m_wrapped = nullptr;
  RemoveFlags(CXStreamFlags::Open);
}
