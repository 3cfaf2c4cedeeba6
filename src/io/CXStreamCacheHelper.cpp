// CXStreamCacheHelper.cpp - the buffered window over raw file-like operations, and the pool.
#include "io/CXStreamCacheHelper.h"

#include "foundation/CXMutex.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace {

// Free buffers in the order of their return, each under its rounded size.
struct StreamBufferPool {
  CXMutex lock;
  std::vector<std::pair<uint64_t, uint8_t*>> entries;  // Guarded by lock.
};

// Made on first use and never destroyed: streams may still close during static destruction.
StreamBufferPool& GetPool() {
  static StreamBufferPool* pool = new StreamBufferPool;
  return *pool;
}

// Gives the smallest power of two at or above size, so buffers of nearby sizes share one pool
// slot: 3000 and 4096 both give 4096, and 0 stays 0. Callers only pass sizes up to
// kLargestPooledBuffer.
uint64_t RoundUpToPowerOfTwo(uint64_t size) {
  if (size == 0) {
    return 0;
  }
  uint64_t rounded = 1;
  while (rounded < size) {
    rounded <<= 1;
  }
  return rounded;
}

}  // namespace

CXStreamCacheHelper::CXStreamCacheHelper(CXStream* owner, const CXStreamWindowFields& fields)
    : m_owner(owner), m_window(fields) {}

CXStreamCacheHelper::~CXStreamCacheHelper() = default;

void CXStreamCacheHelper::RawTruncate(uint64_t /*size*/) {
  m_owner->SetResult(CXResult::NotSupported);
}

// The cursor can stand behind bytes already written, so the end is the later of the cursor and the
// written mark. Its offset from the buffer start is added to the stream position the buffer begins
// at.
uint64_t CXStreamCacheHelper::WrittenEnd() const {
  const uint8_t* end = std::max(m_window.cursor, m_window.writtenMark);
  return m_window.bufferPosition + static_cast<uint64_t>(end - m_window.bufferBegin);
}

void CXStreamCacheHelper::ClearWindow() {
  m_window.bufferBegin = m_window.cursor = m_window.writeLimit = m_window.writtenMark =
      m_window.readEnd = nullptr;
}

// Serves what it can from the read window, refills the window once for a small remainder, and
// hands anything else to a direct raw read. Any pending write window is written out first, so the
// raw position matches bufferPosition.
uint64_t CXStreamCacheHelper::BufferedRead(void* data, uint64_t n) {
  EndWriteWindow();
  auto* out = static_cast<uint8_t*>(data);
  uint64_t done = 0;
  auto copyFromWindow = [&] {
    if (!HasReadWindow() || m_window.cursor >= m_window.readEnd) {
      return;
    }
    const uint64_t count =
        std::min(n - done, static_cast<uint64_t>(m_window.readEnd - m_window.cursor));
    std::memcpy(out + done, m_window.cursor, count);
    m_window.cursor += count;
    done += count;
  };
  copyFromWindow();
  if (done == n) {
    return done;
  }
  // Only a remainder of up to half the read buffer is worth a refill: with the default 4096, a
  // remainder of 2048 bytes goes through the window and one of 2049 goes straight to the file.
  if (n - done <= m_readBufferSize / 2) {
    FillReadWindow();
    copyFromWindow();
    if (done == n) {
      return done;
    }
  }
  // Large requests, and the end of the file, go straight to the file: only a direct read
  // reports a short count.
  DropReadWindow();
  // After DropReadWindow the raw position equals bufferPosition, so the direct read continues from
  // there and its count advances the stream position.
  const uint64_t count = RawRead(out + done, n - done, true);
  m_window.bufferPosition += count;
  return done + count;
}

uint64_t CXStreamCacheHelper::BufferedWrite(const void* data, uint64_t n) {
  if (!m_owner->HasFlags(CXStreamFlags::Writable)) {
    m_owner->SetResult(CXResult::AccessDenied);
    return 0;
  }
  // Dropping a read window rewinds the raw position to the stream position. WriteBack then empties
  // any existing write window, so the memcpy below starts at the buffer start with the whole
  // buffer free.
  DropReadWindow();
  WriteBack();
  if (!IsInWriteMode()) {
    BeginWriteWindow();
  }
  uint64_t count = n;
  // BeginWriteWindow makes no window when the write buffer size is 0. Such writes, like those over
  // half the buffer, go straight to the file at bufferPosition.
  if (!IsInWriteMode() || n > m_writeBufferSize / 2) {
    count = RawWrite(data, n, true);
    m_window.bufferPosition += count;
  } else {
    std::memcpy(m_window.cursor, data, n);
    m_window.cursor += n;
  }
  // A known cached size only grows here; an unknown one stays unknown until GetSize asks the file.
  if (m_cachedSize != kUnknownSize) {
    m_cachedSize = std::max(m_cachedSize, WrittenEnd());
  }
  return count;
}

uint64_t CXStreamCacheHelper::GetSize() {
  if (!m_owner->HasFlags(CXStreamFlags::SizeKnown)) {
    return 0;
  }
  if (m_cachedSize == kUnknownSize) {
    m_cachedSize = RawGetSize();
  }
  // Bytes still in the write window count; a stream position beyond the end does not.
  if (IsInWriteMode()) {
    m_cachedSize = std::max(m_cachedSize, WrittenEnd());
  }
  return m_cachedSize;
}

void CXStreamCacheHelper::SetSize(uint64_t size) {
  EndWriteWindow();
  DropReadWindow();
  // The next GetSize asks the file again, since the truncation may have shrunk it.
  m_cachedSize = kUnknownSize;
  RawTruncate(size);
}

bool CXStreamCacheHelper::Control(uint32_t code, uint64_t value) {
  // Each window ends before its size changes, so a buffer always goes back to the pool
  // under the size it was taken with.
  switch (code) {
    case CXStreamControlCode::ReadOverlap:
      DropReadWindow();
      m_readOverlap = value;
      return true;
    case CXStreamControlCode::ReadBufferSize:
      DropReadWindow();
      m_readBufferSize = value;
      return true;
    case CXStreamControlCode::WriteBufferSize:
      EndWriteWindow();
      m_writeBufferSize = value;
      return true;
    default:
      return false;
  }
}

// Writes from the buffer start up to the later of the cursor and the written mark, then moves
// bufferPosition to the cursor. Example: written mark at 100, cursor moved back to 40: 100 bytes
// are written, the position gains 40, and the raw position is sought back to that position.
void CXStreamCacheHelper::WriteBack() {
  if (!IsInWriteMode()) {
    return;
  }
  uint8_t* const begin = m_window.bufferBegin;
  const uint8_t* end = std::max(m_window.cursor, m_window.writtenMark);
  uint64_t written = 0;
  if (end > begin) {
    written = RawWrite(begin, static_cast<uint64_t>(end - begin), true);
  }
  const uint64_t cursorOffset = static_cast<uint64_t>(m_window.cursor - begin);
  m_window.bufferPosition += cursorOffset;
  // A short write, or bytes written beyond a cursor moved back inside the window.
  if (written != cursorOffset) {
    RawSeek(m_window.bufferPosition);
  }
  m_window.cursor = m_window.writtenMark = m_window.readEnd = begin;
  // The window stays in write mode with the full buffer free for BufferedWrite's next copy.
  m_window.writeLimit = begin + m_writeBufferSize;
}

void CXStreamCacheHelper::DropReadWindow() {
  if (!HasReadWindow()) {
    return;
  }
  // The raw position stands at the read end. Moving the stream position by the bytes consumed and
  // seeking there means unread buffered bytes are read again from the file later.
  m_window.bufferPosition += static_cast<uint64_t>(m_window.cursor - m_window.bufferBegin);
  RawSeek(m_window.bufferPosition);
  ReleaseBuffer(m_window.bufferBegin, m_readBufferSize);
  ClearWindow();
}

void CXStreamCacheHelper::EndWriteWindow() {
  if (!IsInWriteMode()) {
    return;
  }
  WriteBack();
  ReleaseBuffer(m_window.bufferBegin, m_writeBufferSize);
  ClearWindow();
}

void CXStreamCacheHelper::BeginWriteWindow() {
  DropReadWindow();
  // A write buffer size of 0 leaves the helper idle, which makes BufferedWrite write directly.
  if (IsInWriteMode() || m_writeBufferSize == 0) {
    return;
  }
  // Brings the raw position to the stream position before any bytes are collected, so WriteBack
  // later writes them at the right place.
  RawSeek(m_window.bufferPosition);
  uint8_t* buffer = AcquireBuffer(m_writeBufferSize);
  m_window.bufferBegin = m_window.cursor = m_window.readEnd = m_window.writtenMark = buffer;
  m_window.writeLimit = buffer + m_writeBufferSize;
}

void CXStreamCacheHelper::FillReadWindow() {
  EndWriteWindow();
  if (m_readBufferSize == 0) {
    return;
  }
  // A refill keeps the last bytes read, for a short step back. Example: 4096 bytes held with an
  // overlap of 128: the last 128 move to the front, the position advances 3968, and 3968 more
  // bytes are asked for.
  uint64_t keep = 0;
  uint64_t ask = m_readBufferSize;
  if (HasReadWindow()) {
    const uint64_t held = static_cast<uint64_t>(m_window.readEnd - m_window.bufferBegin);
    keep = std::min(m_readOverlap, held);
    std::memmove(m_window.bufferBegin, m_window.readEnd - keep, keep);
    m_window.bufferPosition += held - keep;
    ask = m_readBufferSize - keep;
  } else {
    uint8_t* buffer = AcquireBuffer(m_readBufferSize);
    m_window.bufferBegin = m_window.writeLimit = m_window.writtenMark = buffer;
  }
  m_window.cursor = m_window.bufferBegin + keep;
  // Not reported: a short fill is normal near the end, and BufferedRead reports the end through
  // its direct read.
  const uint64_t count = RawRead(m_window.cursor, ask, false);
  m_window.readEnd = m_window.cursor + count;
  // A window holding nothing would not count as a read window, and its buffer would never be given
  // back, so the buffer is released here.
  if (m_window.readEnd == m_window.bufferBegin) {
    ReleaseBuffer(m_window.bufferBegin, m_readBufferSize);
    ClearWindow();
  }
}

void CXStreamCacheHelper::FlushAndRelease() {
  EndWriteWindow();
  DropReadWindow();
  m_window.flags &= ~(CXStreamFlags::Open | CXStreamFlags::EndOfData);
  m_cachedSize = kUnknownSize;
}

uint8_t* CXStreamCacheHelper::AcquireBuffer(uint64_t size) {
  // Buffers over kLargestPooledBuffer are allocated at their exact size and never pooled.
  // ReleaseBuffer makes the same test on the same size, so each buffer is freed the way it was
  // made.
  if (size > kLargestPooledBuffer) {
    return static_cast<uint8_t*>(::operator new(size));
  }
  const uint64_t rounded = RoundUpToPowerOfTwo(size);
  StreamBufferPool& pool = GetPool();
  {
    CXMutexLocker locker(&pool.lock);
    // Searched from the back, so the most recently returned buffer of that size is reused first.
    // std::next(entry).base() is the forward iterator to that same entry.
    for (auto entry = pool.entries.rbegin(); entry != pool.entries.rend(); ++entry) {
      if (entry->first == rounded) {
        uint8_t* buffer = entry->second;
        pool.entries.erase(std::next(entry).base());
        return buffer;
      }
    }
  }
  // Allocated outside the lock at the rounded size, so this buffer can later serve any request
  // that rounds to the same size.
  return static_cast<uint8_t*>(::operator new(rounded));
}

void CXStreamCacheHelper::ReleaseBuffer(uint8_t* buffer, uint64_t size) {
  if (buffer == nullptr) {
    return;
  }
  if (size > kLargestPooledBuffer) {
    ::operator delete(buffer);
    return;
  }
  uint8_t* dropped = nullptr;
  StreamBufferPool& pool = GetPool();
  {
    CXMutexLocker locker(&pool.lock);
    // Over capacity, the oldest entry at the front leaves the pool, so only the newest returns of
    // any size are kept.
    pool.entries.emplace_back(RoundUpToPowerOfTwo(size), buffer);
    if (pool.entries.size() > kPoolCapacity) {
      dropped = pool.entries.front().second;
      pool.entries.erase(pool.entries.begin());
    }
  }
  ::operator delete(dropped);  // Outside the lock; null does nothing.
}

// Counted under the lock; the number can change as soon as the lock is released.
size_t CXStreamCacheHelper::CountPooledBuffers() {
  StreamBufferPool& pool = GetPool();
  CXMutexLocker locker(&pool.lock);
  return pool.entries.size();
}
