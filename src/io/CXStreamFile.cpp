// CXStreamFile.cpp - the file stream's open and close, its raw operations, and the
// process-wide set of exclusively written names.
#include "io/CXStreamFile.h"

#include "io/CXPath.h"
#include "foundation/CXMutex.h"
#include "foundation/CXResult.h"
#include "foundation/CXStringFormat.h"
#include "foundation/CXStringUTF16.h"

#include <algorithm>
#include <set>
#include <utility>

namespace {

// The paths of files open for exclusive writing, in byte order.
struct ExclusiveFileNames {
  CXMutex lock;
  std::set<CXString> names;  // Guarded by lock.
};

// Made on first use and never destroyed: streams may still close during static destruction.
ExclusiveFileNames& GetExclusiveFileNames() {
  // A function-local static is initialised once, thread-safely, on the first call.
  static ExclusiveFileNames* names = new ExclusiveFileNames;
  return *names;
}

// ReadFile and WriteFile take 32-bit counts.
constexpr uint64_t kRawPiece = CXStreamCacheHelper::kLargestPooledBuffer;

}  // namespace

// The cache helper gets references to the stream's window fields, so its buffering and the stream
// share one set of window pointers and one buffer position.
CXStreamFile::CXStreamFile()
    : CXStream(kInitialFlags),
      CXStreamCacheHelper(this,
                          CXStreamWindowFields{m_flags, m_bufferBegin, m_cursor, m_writeLimit,
                                               m_writtenMark, m_readEnd, m_bufferPosition}) {}

CXStreamFile::~CXStreamFile() {
  Close();
  // Runs also when no file is open, where Close returns early, so a name registered without a
  // successful Open is still given back.
  ReleaseExclusiveName();
}

bool CXStreamFile::Open(CXStringArgument path, const uint32_t& mode) {
  // Checked before registering a name, because registering would first drop the name the open file
  // holds.
  if (m_file.IsValid()) {
    SetResult(CXResult::WrongState);
    return false;
  }
  const bool writing = (mode & CXStreamFileMode::Write) != 0;
  const bool exclusive = writing && (mode & CXStreamFileMode::Exclusive) != 0;
  // Exclusive counts only with Write; the name is taken before CreateFileW, so two streams in this
  // process cannot both open the path.
  if (exclusive && !RegisterExclusiveName(path)) {
    return false;
  }
  // Added before the open is tried, so it stays set when opening fails.
  AddFlags(CXStreamFlags::FileLike);

  DWORD access = 0;
  // Write also gives read access; with neither Read nor Write the access is 0.
  if (writing) {
    access = GENERIC_READ | GENERIC_WRITE;
  } else if ((mode & CXStreamFileMode::Read) != 0) {
    access = GENERIC_READ;
  }
  // A file being written may be moved or deleted by others, not read or written; a file
  // being read may also be read by others.
  DWORD sharing = FILE_SHARE_READ | FILE_SHARE_DELETE;
  if (exclusive) {
    sharing = 0;
  } else if (writing) {
    sharing = FILE_SHARE_DELETE;
  }
  const bool creating = writing && (mode & CXStreamFileMode::Create) != 0;
  const bool truncating = creating && (mode & CXStreamFileMode::Truncate) != 0;
  // Example: OpenOrCreate (0x0a) gives OPEN_ALWAYS, CreateOrEmpty (0x1a) gives CREATE_ALWAYS, and
  // Create without Write gives OPEN_EXISTING.
  DWORD creation = OPEN_EXISTING;
  if (truncating) {
    creation = CREATE_ALWAYS;
  } else if (creating) {
    creation = OPEN_ALWAYS;
  }

  const CXStringUTF16 nativePath = CXFileSystem::ToNativePath(path);  // Named: see below.
  CXScopedHandle file(::CreateFileW(nativePath.c_str(), access, sharing, nullptr, creation,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsValid()) {
    const CXResult result = ResultFromLastError();  // Before anything can reset the error.
    // Given back on failure, so a later Open of the same path is not refused as Busy.
    ReleaseExclusiveName();
    LogFormatted1Str("CXStreamFile::Open> cannot open %s", path);
    SetResult(result);
    return false;
  }
  m_file = std::move(file);
  if (truncating) {
    // Only after m_file holds the handle, because the raw operations behind SetSize do nothing on
    // an invalid handle.
    SetSize(0);
  }
  AddFlags(CXStreamFlags::Open);
  // Clears a result left by an earlier failure, such as a Busy or an error from a previous Open.
  ClearResult();
  m_openMode = mode;
  // A truncated file is known to be empty; otherwise the size is left unknown, to be asked of the
  // file.
  SetCachedSize(truncating ? 0 : kUnknownSize);
  return true;
}

void CXStreamFile::Close() {
  if (!m_file.IsValid()) {
    return;
  }
  // Buffered bytes are written back while the handle still exists.
  FlushAndRelease();
  m_file.Reset(nullptr);
  m_bufferPosition = 0;
  ReleaseExclusiveName();
}

bool CXStreamFile::RegisterExclusiveName(CXStringArgument path) {
  // No result is set for an empty path.
  if (path.IsEmpty()) {
    return false;
  }
  // Releasing first means registering the path already held removes it and inserts it again, so
  // that succeeds.
  ReleaseExclusiveName();
  ExclusiveFileNames& set = GetExclusiveFileNames();
  CXString name(path);
  {
    CXMutexLocker locker(&set.lock);
    // The insert fails only when another stream holds the name, since this stream's own name was
    // released just before.
    if (!set.names.insert(name).second) {
      SetResult(CXResult::Busy);
      return false;
    }
  }
  // Stored only after the insert succeeded, so ReleaseExclusiveName never erases a name another
  // stream holds.
  m_exclusiveName = std::move(name);
  return true;
}

void CXStreamFile::ReleaseExclusiveName() {
  if (m_exclusiveName.IsEmpty()) {
    return;
  }
  ExclusiveFileNames& set = GetExclusiveFileNames();
  {
    CXMutexLocker locker(&set.lock);
    set.names.erase(m_exclusiveName);
  }
  m_exclusiveName.Clear();
}

uint64_t CXStreamFile::GetSize() {
  if (!m_file.IsValid()) {
    SetResult(CXResult::NotOpen);
    return 0;
  }
  return CXStreamCacheHelper::GetSize();
}

void CXStreamFile::SetSize(uint64_t size) {
  CXStreamCacheHelper::SetSize(size);
}

void CXStreamFile::Control(uint32_t code, uint32_t value) {
  static_cast<void>(CXStreamCacheHelper::Control(code, value));  // Other codes are ignored.
}

void CXStreamFile::Flush(const uint32_t& mode) {
  if (!m_file.IsValid()) {
    return;
  }
  // WriteBack hands the buffered bytes to the handle first; FlushFileBuffers alone would not reach
  // them.
  WriteBack();
  if ((mode & 0x1) != 0 && (m_openMode & CXStreamFileMode::Write) != 0 &&
      !::FlushFileBuffers(m_file.Get())) {
    SetResult(ResultFromLastError());
  }
}

uint64_t CXStreamFile::BufferedWrite(const void* data, uint64_t n) {
  if (!m_file.IsValid()) {
    SetResult(CXResult::NotOpen);
    return 0;
  }
  return CXStreamCacheHelper::BufferedWrite(data, n);
}

uint64_t CXStreamFile::BufferedRead(void* data, uint64_t n) {
  if (!m_file.IsValid()) {
    SetResult(CXResult::NotOpen);
    return 0;
  }
  return CXStreamCacheHelper::BufferedRead(data, n);
}

uint64_t CXStreamFile::BufferedSeek(uint64_t position) {
  if (!m_file.IsValid()) {
    SetResult(CXResult::NotOpen);
    return 0;
  }
  // The write and read windows are ended before the file pointer moves, so no window stays over
  // the old position.
  EndWriteWindow();
  DropReadWindow();
  LARGE_INTEGER target;
  target.QuadPart = static_cast<LONGLONG>(position);
  if (!::SetFilePointerEx(m_file.Get(), target, nullptr, FILE_BEGIN)) {
    SetResult(ResultFromLastError());
    // On failure the position already held is returned.
    return m_bufferPosition;
  }
  m_bufferPosition = position;
  return position;
}

uint64_t CXStreamFile::RawTell() {
  LARGE_INTEGER move;
  move.QuadPart = 0;
  LARGE_INTEGER position;
  if (!::SetFilePointerEx(m_file.Get(), move, &position, FILE_CURRENT)) {
    SetResult(ResultFromLastError());
    return 0;
  }
  return static_cast<uint64_t>(position.QuadPart);
}

uint64_t CXStreamFile::RawWrite(const void* data, uint64_t n, bool report) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  uint64_t total = 0;
  while (total < n) {
    const DWORD piece = static_cast<DWORD>(std::min(n - total, kRawPiece));
    DWORD count = 0;
    if (!::WriteFile(m_file.Get(), bytes + total, piece, &count, nullptr)) {
      const CXResult result = ResultFromLastError();
      // With report false the caller learns the count without the stream's result being touched.
      if (report) {
        SetResult(result);
      }
      // Bytes the failing call reported are counted, so the caller learns how far the write got.
      return total + count;
    }
    if (count == 0) {  // No progress and no error: never spin on it.
      if (report) {
        SetResult(CXResult::Failed);
      }
      return total;
    }
    total += count;
  }
  return total;
}

uint64_t CXStreamFile::RawRead(void* data, uint64_t n, bool report) {
  auto* bytes = static_cast<uint8_t*>(data);
  uint64_t total = 0;
  while (total < n) {
    const DWORD piece = static_cast<DWORD>(std::min(n - total, kRawPiece));
    DWORD count = 0;
    if (!::ReadFile(m_file.Get(), bytes + total, piece, &count, nullptr)) {
      const CXResult result = ResultFromLastError();
      if (report) {
        SetResult(result);
      }
      return total + count;
    }
    total += count;
    // A short ReadFile means the end of the file. Example: a 100-byte file at position 90 with n
    // 20 reads 10, returns 10 and sets EndOfData.
    if (count < piece) {
      if (report) {
        SetEndOfData();
      }
      return total;
    }
  }
  return total;
}

void CXStreamFile::RawSeek(uint64_t position) {
  LARGE_INTEGER target;
  target.QuadPart = static_cast<LONGLONG>(position);
  // Unlike BufferedSeek, this leaves the windows and m_bufferPosition alone.
  if (!::SetFilePointerEx(m_file.Get(), target, nullptr, FILE_BEGIN)) {
    SetResult(ResultFromLastError());
  }
}

uint64_t CXStreamFile::RawGetSize() {
  // A closed stream reports size 0 without setting a result.
  if (!m_file.IsValid()) {
    return 0;
  }
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(m_file.Get(), &size)) {
    SetResult(ResultFromLastError());
    return 0;
  }
  return static_cast<uint64_t>(size.QuadPart);
}

void CXStreamFile::RawTruncate(uint64_t size) {
  if (!m_file.IsValid()) {
    return;
  }
  // SetEndOfFile cuts at the file pointer, so the seek must come first; it also moves the stream's
  // position to size.
  static_cast<void>(BufferedSeek(size));  // A failure is in the result.
  if (!::SetEndOfFile(m_file.Get())) {
    SetResult(ResultFromLastError());
  }
  // Records the new size with the cache helper, so GetSize need not ask the file.
  SetCachedSize(size);
}
