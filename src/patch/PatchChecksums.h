// PatchChecksums.h - MD5s that a patch run takes on threads of their own: whole files
// hashed ahead of the step that needs them, and the bytes of a result hashed as they are
// written instead of being read back afterwards.
//
// Ownership: each object owns its threads and joins them in its destructor.
#pragma once

#include "io/CXStream.h"
#include "foundation/CXCondition.h"
#include "foundation/CXMD5.h"
#include "foundation/CXString.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class CXThreadDelegate;

// The read and write buffer of the files a patch run streams through: large pieces keep
// the number of system calls per gigabyte small.
inline constexpr uint32_t kPatchFileBufferSize = uint32_t{1} << 20;

// The MD5 of the first size bytes of a written file, read back from its start; empty when
// they cannot be read. For results whose writes could not be hashed on the way.
CXString ReadBackMD5Hex(CXStream* target, uint64_t size);

// The MD5 of a whole file (its size when opened) as lower-case hexadecimal, reading until
// that size or until stopped (asked before each 1 MiB piece; empty: never) answers true.
// False when the file cannot be opened or read whole (a missing file included) or the hash
// was stopped; size is what the open found.
bool ComputeFileMD5Hex(const CXString& path,
                       const std::function<bool()>& stopped,
                       CXString& checksum,
                       uint64_t& size);

// The MD5s of a list of files, taken side by side by a few threads in list order, at most
// kLookAhead files beyond the last one asked for, so that a reader that stops early leaves
// little work done in vain.
//
// The threads start as the files show they pay: one at first, and another each time a
// thread has hashed a file of kParallelFileBytes or more, up to the count asked for. Small
// files cost their opening and closing more than their hashing, and threads that open files
// side by side only wait for each other in the file system (under Wine by far the most).
//
// Threads: WaitFor, Get, GetPath and the destructor on the creating thread; the hashing
// threads share m_next and the slots, guarded by m_condition.
class FileChecksumBatch {
 public:
  static constexpr size_t kLookAhead = 16;
  static constexpr uint64_t kParallelFileBytes = uint64_t{1} << 20;
  // How often a reader's stop question is asked while it waits.
  static constexpr int64_t kStopPollMilliseconds = 20;

  // Test seam: hook(path, stop) runs on a hashing thread just before it hashes path, so
  // that a test can hold the hashing; it must return soon once stop is true. A batch keeps
  // the hook set when it was made; empty: no hook. Any thread.
  using HashStartHook = std::function<void(const CXString& path, const std::atomic<bool>& stop)>;
  static void SetHashStartHook(HashStartHook hook);

  // Starts hashing at once, on up to threads threads (clamped to 1 up to the number of
  // paths) as the files' sizes call for them.
  FileChecksumBatch(std::vector<CXString> paths, int threads);
  // Blocks: stops the hashing (a file being read is left unfinished) and joins the threads.
  ~FileChecksumBatch();

  FileChecksumBatch(const FileChecksumBatch&) = delete;
  FileChecksumBatch& operator=(const FileChecksumBatch&) = delete;

  // Waits until the file at index (below the path count) has been hashed: true then. False
  // once stopped (asked every kStopPollMilliseconds; empty: never) answers true before that,
  // and the hashing then ends for good, since a reader that stops needs none of the rest;
  // false at once for a file left unhashed by such a stop. A file hashed already is true
  // even then.
  // Blocks: until that file has been hashed or stopped answers true.
  bool WaitFor(size_t index, const std::function<bool()>& stopped);
  // The result of ComputeFileMD5Hex for the file at index (below the path count); false
  // (checksum emptied, size 0) also when the hashing was stopped before it reached the file.
  // Blocks: until that file has been hashed.
  bool Get(size_t index, CXString& checksum, uint64_t& size);
  // Lifts the look-ahead: every file is hashed, as fast as the threads go, for a reader
  // that asks for them all only later.
  void WantAll();
  const CXString& GetPath(size_t index) const { return m_paths[index]; }

  // A count of hashing threads for a machine: all cores but the caller's, at least one
  // and at most limit.
  static int ThreadsFor(size_t limit);

 private:
  struct Slot {
    CXString checksum;
    uint64_t size = 0;
    bool done = false;
    bool ok = false;
  };

  void HashFiles();
  // Starts one more hashing thread. Call with m_condition held.
  void StartThread();

  const std::vector<CXString> m_paths;
  std::vector<Slot> m_slots;  // Guarded by m_condition.
  size_t m_next = 0;          // The next file to take. Guarded by m_condition.
  size_t m_wanted = 0;        // The reader's index. Guarded by m_condition.
  std::atomic<bool> m_stop{false};
  CXCondition m_condition;
  HashStartHook m_hashStartHook;  // Copied as the batch starts; read by the threads.
  size_t m_threadLimit = 1;
  // Started by the creating thread and by the hashing threads. Guarded by m_condition.
  std::vector<std::unique_ptr<CXThreadDelegate>> m_threads;
};

// The MD5s of whole files, each taken the first time it is asked for, for a pass over an
// operation list in which the files change only through the pass itself: the pass forgets a
// file whenever it writes, deletes or re-permissions it. Files are known by their normalised
// long paths, so forgetting one spelling of a path (another letter case, a short 8.3 name)
// forgets them all. A file that cannot be read whole is not remembered, so it is read again
// when asked again.
// Threads: the owner's thread only.
class FileChecksumMemo {
 public:
  // ComputeFileMD5Hex of the path (false when the file cannot be read whole or stopped
  // answered true meanwhile), from memory when it was read whole before.
  bool Get(const CXString& path, CXString& checksum, const std::function<bool()>& stopped);
  // Call while the file is still there under the path, before it is deleted or replaced.
  void Forget(const CXString& path);
  void Clear() { m_checksums.clear(); }

 private:
  // By NormalisedLongPath.
  std::unordered_map<std::string, CXString> m_checksums;
};

// A write-only stream that gathers writes into blocks of 1 MiB, writes each whole block to
// its destination (one large write, past the destination's own buffer) and hashes it on a
// thread of its own, so the result need not be read back. The thread starts with the first
// whole block: a result smaller than one block is hashed on the writer's thread, since
// starting and joining a thread costs more than hashing it.
//
// A failed block write is recorded here and refuses every later write; FinishWriting writes
// the last, partial block. The digest stands for the destination's bytes only when the
// writes went in one run from its position 0 and nothing was written to it behind this
// stream's back: TakeHex says when that cannot be vouched for, and the caller reads the
// file back instead.
// Threads: the owner's thread only; the hashing thread sees only handed-over blocks.
class DigestingWriteStream : public CXStream {
 public:
  // destination must outlive this stream.
  explicit DigestingWriteStream(CXStream* destination);
  // Blocks: until the hashing thread has ended. A block not yet written is dropped.
  ~DigestingWriteStream() override;

  // Writes what is gathered. OK, or the first failure of a block write.
  [[nodiscard]] CXResult FinishWriting();
  // After FinishWriting: the MD5 of every byte written, as lower-case hexadecimal, once;
  // false (checksum emptied) when a write failed, the writes did not start at position 0,
  // a seek broke their run, or the destination's size is not the count written.
  // Blocks: until the hashing has caught up.
  bool TakeHex(CXString& checksum);

  // The destination's size with the gathered bytes counted in.
  uint64_t GetSize() override;
  void Control(uint32_t code, uint32_t value) override;
  void Flush(const uint32_t& mode) override;
  uint64_t BufferedWrite(const void* data, uint64_t n) override;
  uint64_t BufferedSeek(uint64_t position) override;

 private:
  static constexpr uint64_t kBlockSize = uint64_t{1} << 20;
  static constexpr size_t kQueuedBlocks = 4;

  // Writes the gathered block and hashes it: on the hashing thread (started for a whole
  // block), waiting while kQueuedBlocks wait there, else here. False when the write failed
  // (recorded in the result).
  bool WriteBlock();
  // Ends the hashing thread once it has hashed every block handed over.
  void EndHashing();
  void HashBlocks();

  CXStream* m_destination;  // Borrowed; see the constructor.
  bool m_inRun;             // Every write so far continued the run from position 0.
  uint64_t m_written = 0;   // Bytes taken by the destination.
  bool m_digestTaken = false;
  std::vector<uint8_t> m_filling;
  // Guarded by m_condition: blocks waiting to be hashed, spare ones, the end request.
  std::deque<std::vector<uint8_t>> m_queue;
  std::vector<std::vector<uint8_t>> m_spare;
  bool m_ending = false;
  CXCondition m_condition;
  CXMD5State m_md5;                            // The hashing thread's while it runs.
  std::unique_ptr<CXThreadDelegate> m_thread;  // Null until the first whole block.
};
