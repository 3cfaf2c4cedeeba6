// CXObjectLock.h - a scoped guard that locks any object by its address.
//
// Objects need no lock of their own: a process-wide table lends a pooled reader/writer
// lock per locked address and takes it back (onto its bucket's free list) when the
// last guard goes. Threads: any thread; a guard is released on the thread that made it.
#pragma once

#include <cstddef>
#include <cstdint>

class CXObjectLock {
 public:
  static constexpr int kBucketCount = 32;

  // Locks `object` in `mode` (CXReadWriteLock's modes); a null object takes
  // nothing. Blocks: as CXReadWriteLock::Lock.
  CXObjectLock(const void* object, int32_t mode);
  ~CXObjectLock() { Release(); }

  CXObjectLock(const CXObjectLock&) = delete;
  CXObjectLock& operator=(const CXObjectLock&) = delete;

  // Ends the hold early; a second call does nothing. On a thread other than
  // the one that made the guard it does nothing, and the object stays locked.
  void Release();

  // Bucket of an address: FNV-1a 64-bit of its 8 bytes, least significant
  // first, masked to 0..31.
  static int BucketOf(const void* object);

  // For tests: locks waiting on a bucket's free list, and whether an address
  // has a table entry.
  static size_t GetFreeLockCount(int bucket);
  static bool HasEntry(const void* object);

 private:
  const void* m_object;  // Null: holds nothing.
  int64_t m_threadId;
  int32_t m_mode;
};
