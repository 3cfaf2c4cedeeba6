// BinaryDiff.h - receivers of the operations a diff generator finds between an old and a
// new file: one writes the diff stream, one measures the result.
//
// The installer itself never makes a diff; these are the interface a generator drives.
// Threads: the caller's.
#pragma once

#include <cstdint>

class CXStream;

// A generator calls the operations in the order of the result, with source ranges that
// adjoin (each start is the previous end, the first is 0): records carry lengths, not
// positions, so a gap or an overlap would shift every later copy. Positions are byte
// offsets; context is the generator's own and no receiver here reads it.
class BinaryDiff {
 public:
  virtual ~BinaryDiff() = default;

  // The source range [start, end) goes into the result unchanged.
  virtual void Copy(void* context, int64_t start, int64_t end) = 0;
  // The source range [start, end) is replaced by the bytes [newStart, newEnd) of newData,
  // which must be readable and seekable.
  virtual void Replace(void* context,
                       int64_t start,
                       int64_t end,
                       CXStream* newData,
                       int64_t newStart,
                       int64_t newEnd) = 0;
};

// Writes the diff stream: copy records (0x01, count) and replace records (0x00, skip,
// count, bytes), lengths as big-endian u32; a range longer than 0xFFFFFFFF becomes several
// records, and empty ranges write nothing. Write failures, and new bytes that could not be
// read, show in the diff stream's result, which the generator tests after its last call.
class BinaryDiffStreamWriter : public BinaryDiff {
 public:
  // The stream stays the caller's and must outlive the writer's use.
  explicit BinaryDiffStreamWriter(CXStream* stream) : m_stream(stream) {}

  void Copy(void* context, int64_t start, int64_t end) override;
  void Replace(void* context,
               int64_t start,
               int64_t end,
               CXStream* newData,
               int64_t newStart,
               int64_t newEnd) override;

 private:
  CXStream* m_stream;  // Borrowed: the diff being written.
};

// Counts the bytes of the result: after a whole diff has gone through it, GetCount is the
// length of the new file.
class BinaryDiffSizeCounter : public BinaryDiff {
 public:
  void Copy(void* context, int64_t start, int64_t end) override;
  void Replace(void* context,
               int64_t start,
               int64_t end,
               CXStream* newData,
               int64_t newStart,
               int64_t newEnd) override;

  uint64_t GetCount() const { return m_count; }

 private:
  uint64_t m_count = 0;
};
