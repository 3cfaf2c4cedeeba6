// CXStreamSubfile.cpp - a window of a given length on a parent stream.
#include "io/CXStreamSubfile.h"

#include "foundation/CXLog.h"
#include "foundation/CXStringEdit.h"

#include <algorithm>

namespace {

constexpr uint32_t kInitialFlags = 0x03F;
constexpr uint32_t kInheritedFlags =
    CXStreamFlags::Writable | CXStreamFlags::SizeKnown | CXStreamFlags::FileLike;

}  // namespace

CXStreamSubfile::CXStreamSubfile() : CXStream(kInitialFlags) {}

CXStreamSubfile::~CXStreamSubfile() {
  Close();
}

void CXStreamSubfile::Open(CXStream* parent, uint64_t length) {
  m_parent = parent;
  m_bufferPosition = 0;
  // The start is where the parent stands now, and the range's own position restarts at 0.
  m_start = static_cast<uint64_t>(parent->GetPosition());
  m_length = length;
  // Only the inherited bits take the parent's values; every other bit keeps this stream's value.
  m_flags = (m_flags & ~kInheritedFlags) | (parent->GetFlags() & kInheritedFlags);
  AddFlags(CXStreamFlags::Open);
  RemoveFlags(CXStreamFlags::EndOfData);
  if (parent->HasFlags(CXStreamFlags::SizeKnown)) {
    const uint64_t parentSize = parent->GetSize();
    // The check only logs; the range keeps its length.
    if (parentSize < m_start + m_length) {
      CXStringEdit line;
      static_cast<void>(
          line.AppendFormat("CXStreamSubfile::Open> parent smaller than subfile (%lld, %lld, %lld)",
                            static_cast<long long>(m_start), static_cast<long long>(m_length),
                            static_cast<long long>(parentSize)));
      WriteLogLine(line.AsArgument());
    }
  }
  ClearResult();
}

void CXStreamSubfile::Close() {
  if (m_parent != nullptr) {
    const uint64_t position = static_cast<uint64_t>(GetPosition());
    // Moves the parent to the range's end. A position past the range seeks back absolutely;
    // otherwise the rest is skipped. E.g. length 100 read to 30 skips 70.
    if (position > m_length) {
      m_parent->Seek(static_cast<int64_t>(m_start + m_length), CXStreamSeekOrigin::Absolute);
    } else {
      m_parent->Skip(m_length - position);
    }
  }
  Abandon();
}

void CXStreamSubfile::Abandon() {
  m_parent = nullptr;
  m_bufferPosition = 0;
  m_start = 0;
  m_length = 0;
  RemoveFlags(CXStreamFlags::Open);
}

void CXStreamSubfile::Flush(const uint32_t& mode) {
  if (m_parent == nullptr) {
    SetResult(CXResult::WrongState);
    return;
  }
  m_parent->Flush(mode);
}

uint64_t CXStreamSubfile::Available(int64_t& from) const {
  uint64_t end;
  // With Positioned, the parent's position is measured against the absolute end, start + length;
  // otherwise the range's own position is measured against length. E.g. start 500, length 100,
  // parent at 560 leaves 40.
  if (HasFlags(CXStreamFlags::Positioned)) {
    from = m_parent->GetPosition();
    end = m_start + m_length;
  } else {
    from = GetPosition();
    end = m_length;
  }
  // A position at or past the end gives 0 instead of wrapping.
  return static_cast<int64_t>(end) > from ? end - static_cast<uint64_t>(from) : 0;
}

void CXStreamSubfile::TakeOverParentFailure() {
  const CXResult result = m_parent->GetResult();
  if (result != CXResult::OK) {
    SetResult(result);
    m_parent->ClearResult();
  }
}

uint64_t CXStreamSubfile::BufferedRead(void* data, uint64_t n) {
  return Transfer(n, [&](uint64_t count) { return m_parent->Read(data, count); });
}

uint64_t CXStreamSubfile::BufferedWrite(const void* data, uint64_t n) {
  return Transfer(n, [&](uint64_t count) { return m_parent->Write(data, count); });
}

uint64_t CXStreamSubfile::Transfer(uint64_t n, absl::FunctionRef<uint64_t(uint64_t)> transfer) {
  if (m_parent == nullptr) {
    SetResult(CXResult::WrongState);
    return 0;
  }
  int64_t from = 0;
  const uint64_t available = Available(from);
  // An over-long request is cut and EndOfData set up front, so the parent never moves past the
  // range.
  if (available < n) {
    SetEndOfData();
    n = available;
  }
  const uint64_t count = transfer(n);
  // Rebuilt from where the transfer began plus what moved; when measured on the parent, the start
  // is taken off to make it relative.
  m_bufferPosition =
      static_cast<uint64_t>(from) + count - (HasFlags(CXStreamFlags::Positioned) ? m_start : 0);
  // The parent's failure is taken over only when it moved fewer bytes than asked.
  if (count < n) {
    TakeOverParentFailure();
  }
  return count;
}

uint64_t CXStreamSubfile::BufferedSeek(uint64_t position) {
  if (m_parent == nullptr) {
    SetResult(CXResult::WrongState);
    return 0;
  }
  if (!HasFlags(CXStreamFlags::RandomAccess | CXStreamFlags::Positioned)) {
    SetResult(CXResult::NotSupported);
    return static_cast<uint64_t>(GetPosition());
  }
  const int64_t reached =
      m_parent->Seek(static_cast<int64_t>(m_start + position), CXStreamSeekOrigin::Absolute);
  // A parent that ended up before the range's start leaves the position untouched and returns 0.
  if (reached < static_cast<int64_t>(m_start)) {
    return 0;
  }
  const uint64_t offset = static_cast<uint64_t>(reached) - m_start;
  // EndOfData is set when the reached offset is at or past the length, and cleared otherwise.
  if (offset >= m_length) {
    AddFlags(CXStreamFlags::EndOfData);
  } else {
    RemoveFlags(CXStreamFlags::EndOfData);
  }
  m_bufferPosition = offset;
  if (offset == position) {
    return position;
  }
  // A reached offset other than the one asked for takes over the parent's failure and is returned.
  TakeOverParentFailure();
  return offset;
}
