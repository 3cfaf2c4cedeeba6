// CXStreamFile.h - stream over a file opened with CreateFileW, buffered by the cache helper.
//
// Owns its file handle and closes it on Close or destruction; failures go into the sticky
// result. Threads: one thread at a time; the exclusive-name set is shared process-wide.
#pragma once

#include "io/CXStream.h"
#include "io/CXStreamCacheHelper.h"
#include "foundation/CXScopedHandle.h"
#include "foundation/CXString.h"
#include "foundation/CXStringArgument.h"

#include <windows.h>

#include <cstdint>

// The mode bits of CXStreamFile::Open.
struct CXStreamFileMode {
  static constexpr uint32_t Read = 0x01;
  // Reading and writing. Others may move or delete the file meanwhile, not read or write it.
  static constexpr uint32_t Write = 0x02;
  static constexpr uint32_t Create = 0x08;    // With Write: open the file or create it.
  static constexpr uint32_t Truncate = 0x10;  // With Write and Create: create or empty it.
  // With Write: no sharing at all, and one open of the path in this process.
  static constexpr uint32_t Exclusive = 0x40;

  static constexpr uint32_t ReadExisting = Read;                        // 0x01
  static constexpr uint32_t WriteExisting = Write;                      // 0x02
  static constexpr uint32_t OpenOrCreate = Write | Create;              // 0x0a
  static constexpr uint32_t CreateOrEmpty = Write | Create | Truncate;  // 0x1a
};

// Reads and writes of up to half a window (2048 bytes by default) go through 4096-byte
// windows; larger ones move straight between the caller's memory and the file.
class CXStreamFile : public CXStream, public CXStreamCacheHelper {
 public:
  static constexpr uint32_t kInitialFlags = 0x0BF;

  CXStreamFile();
  ~CXStreamFile() override;

  // False with the result set on failure: WrongState when already open (the open file stays),
  // Busy when an exclusive name is held by another stream, else the mapped Win32 error
  // (NotFound for a missing file, AccessDenied for a sharing conflict or a read-only file).
  // Success resets the result.
  bool Open(CXStringArgument path, const uint32_t& mode);

  // Writes back, closes the handle and puts the position at 0; the stream can be opened
  // again. A closed stream is left alone.
  void Close() override;

  // Holds the path in the process-wide set of exclusively written files, giving up any name
  // held before. False for an empty path, and (with Busy) when another stream holds it.
  bool RegisterExclusiveName(CXStringArgument path);
  void ReleaseExclusiveName();

  uint64_t GetSize() override;
  void SetSize(uint64_t size) override;
  void Control(uint32_t code, uint32_t value) override;
  // Mode bit 0x1 also asks for the data to reach the disk when the file was opened to write.
  void Flush(const uint32_t& mode) override;
  uint64_t BufferedWrite(const void* data, uint64_t n) override;
  uint64_t BufferedRead(void* data, uint64_t n) override;
  uint64_t BufferedSeek(uint64_t position) override;

  uint64_t RawTell() override;
  uint64_t RawWrite(const void* data, uint64_t n, bool report) override;
  uint64_t RawRead(void* data, uint64_t n, bool report) override;
  void RawSeek(uint64_t position) override;
  uint64_t RawGetSize() override;
  void RawTruncate(uint64_t size) override;

 private:
  CXScopedHandle m_file;  // Not valid while closed.
  uint32_t m_openMode = 0;
  CXString m_exclusiveName;  // Empty when none is held.
};
