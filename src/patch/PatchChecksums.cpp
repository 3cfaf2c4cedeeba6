// PatchChecksums.cpp - MD5s of files and of written results on threads of their own.
#include "patch/PatchChecksums.h"

#include "patch/PathIdentity.h"
#include "io/CXStreamFile.h"
#include "concurrency/CXConditionLocker.h"
#include "concurrency/CXThreadDelegate.h"
#include "foundation/CXDeadline.h"
#include "foundation/CXMutex.h"

#include <windows.h>

#include <algorithm>
#include <utility>

namespace {

// Large reads: the file is read straight into this buffer, one call per piece.
constexpr uint64_t kFilePiece = uint64_t{1} << 20;

// The state's digest as hex text. It calls Finish on the state, so each state comes here once,
// after its last Update.
CXString FinishHex(CXMD5State& state) {
  uint8_t digest[CXMD5State::kDigestSize];
  state.Finish(digest);
  return CXString::HexEncode(
      CXStringArgument(reinterpret_cast<const char*>(digest), CXMD5State::kDigestSize));
}

// One hook for the whole process, read and written under its own mutex. It is a function-local
// static, so it exists before the first SetHashStartHook or batch uses it.
struct HashStartHookState {
  CXMutex lock;
  FileChecksumBatch::HashStartHook hook;  // Guarded by lock.
};

HashStartHookState& GetHashStartHookState() {
  static HashStartHookState state;
  return state;
}

}  // namespace

// checksum and size are cleared first. A stop, a short read or a stream error gives false with
// checksum still empty, while size keeps the opened size. The file goes through one buffer of at
// most 1 MiB: a 2.5 MiB file takes reads of 1, 1 and 0.5 MiB, and an empty file allocates nothing
// and hashes no bytes.
bool ComputeFileMD5Hex(const CXString& path,
                       const std::function<bool()>& stopped,
                       CXString& checksum,
                       uint64_t& size) {
  checksum.Clear();
  size = 0;
  CXStreamFile file;
  if (!file.Open(path, CXStreamFileMode::ReadExisting)) {
    return false;
  }
  size = file.GetSize();
  std::vector<uint8_t> piece(static_cast<size_t>(std::min(size, kFilePiece)));
  CXMD5State state;
  for (uint64_t left = size; left > 0;) {
    // The stop is asked before each piece, so it takes effect within one piece.
    if (stopped && stopped()) {
      return false;
    }
    const uint64_t wanted = std::min(left, kFilePiece);
    // A file that shrank after GetSize gives a short read and fails, rather than hashing what is
    // there.
    if (file.Read(piece.data(), wanted) != wanted) {
      return false;
    }
    state.Update(piece.data(), static_cast<int64_t>(wanted));
    left -= wanted;
  }
  if (file.GetResult() != CXResult::OK) {
    return false;
  }
  checksum = FinishHex(state);
  return true;
}

// ---- FileChecksumMemo -----------------------------------------------------

bool FileChecksumMemo::Get(const CXString& path,
                           CXString& checksum,
                           const std::function<bool()>& stopped) {
  // Keyed on the normalised long form, so two spellings of one file share one entry. Only
  // successes are kept, so an unreadable or stopped file is tried again next time.
  std::string key(NormalisedLongPath(path).AsArgument().AsStringView());
  const auto known = m_checksums.find(key);
  if (known != m_checksums.end()) {
    checksum = known->second;
    return true;
  }
  uint64_t size = 0;
  if (!ComputeFileMD5Hex(path, stopped, checksum, size)) {
    return false;
  }
  m_checksums.emplace(std::move(key), checksum);
  return true;
}

void FileChecksumMemo::Forget(const CXString& path) {
  if (m_checksums.empty()) {
    return;  // Most passes compare nothing: their writes need not ask the disk for names.
  }
  // The same key form as Get, so a write through any spelling drops the entry.
  m_checksums.erase(std::string(NormalisedLongPath(path).AsArgument().AsStringView()));
}

// ---- FileChecksumBatch ----------------------------------------------------

void FileChecksumBatch::SetHashStartHook(HashStartHook hook) {
  // Only batches made after this call see the new hook; each batch copies it once when it is made.
  HashStartHookState& state = GetHashStartHookState();
  CXMutexLocker locker(&state.lock);
  state.hook = std::move(hook);
}

FileChecksumBatch::FileChecksumBatch(std::vector<CXString> paths, int threads)
    : m_paths(std::move(paths)), m_slots(m_paths.size()) {
  {
    HashStartHookState& state = GetHashStartHookState();
    CXMutexLocker locker(&state.lock);
    m_hashStartHook = state.hook;  // A copy: the threads run it without the lock.
  }
  // The limit is threads, at least 1, and no more than the number of paths. For example, 8 threads
  // for 3 paths gives 3 and 0 threads gives 1. An empty batch still gets 1, so its one thread
  // starts and finds nothing to do.
  m_threadLimit = std::clamp<size_t>(static_cast<size_t>(std::max(threads, 1)), 1,
                                     std::max<size_t>(m_paths.size(), 1));
  // m_threads is guarded by this lock, since HashFiles adds threads under it. Only this one thread
  // starts now; HashFiles starts more after a large file.
  CXConditionLocker lock(m_condition);
  StartThread();
}

FileChecksumBatch::~FileChecksumBatch() {
  std::vector<std::unique_ptr<CXThreadDelegate>> threads;
  {
    CXConditionLocker lock(m_condition);
    m_stop.store(true);  // Under the lock: no thread starts another after this.
    m_condition.Broadcast();
    // The threads are moved out and joined after the lock is released, since a waking thread needs
    // the lock to see the stop and return.
    threads = std::move(m_threads);
  }
  threads.clear();  // Each destructor joins its thread.
}

void FileChecksumBatch::StartThread() {
  m_threads.push_back(
      std::make_unique<CXThreadDelegate>([this] { HashFiles(); }, "FileChecksumBatch"));
  m_threads.back()->Start();
}

// One processor is left to the caller: 8 processors give 7 and a single one still gives 1. The
// result is also held to limit and to 64, and a limit of 0 still gives 1.
int FileChecksumBatch::ThreadsFor(size_t limit) {
  SYSTEM_INFO info = {};
  ::GetSystemInfo(&info);
  const size_t others = info.dwNumberOfProcessors > 1 ? info.dwNumberOfProcessors - 1 : 1;
  return static_cast<int>(std::clamp<size_t>(std::min(others, limit), 1, 64));
}

// index must be below the path count. Raising m_wanted lets threads start up to kLookAhead past
// it. Without stopped, the wait has no timeout. With it, stopped is asked every
// kStopPollMilliseconds, and a true answer stops the whole batch. False means the slot was never
// filled, which happens only after a stop.
bool FileChecksumBatch::WaitFor(size_t index, const std::function<bool()>& stopped) {
  CXConditionLocker lock(m_condition);
  if (index > m_wanted) {
    m_wanted = index;
    m_condition.Broadcast();  // Threads held back by the look-ahead may go on.
  }
  while (!m_slots[index].done && !m_stop.load()) {
    if (!stopped) {
      m_condition.Wait();
      continue;
    }
    m_condition.Unlock();  // Asked without the lock, like every call out of this class.
    const bool stop = stopped();
    m_condition.Lock();
    if (stop) {
      // No one reads the rest: the threads end, leaving a file being read unfinished.
      m_stop.store(true);
      m_condition.Broadcast();
    } else if (!m_slots[index].done) {
      static_cast<void>(m_condition.WaitUntil(CXDeadlineAfterMilliseconds(kStopPollMilliseconds)));
    }
  }
  return m_slots[index].done;
}

// Without a stop callback this blocks until the slot is filled. It gives true only for a file read
// whole; an unreadable file still has its slot filled, with ok false.
bool FileChecksumBatch::Get(size_t index, CXString& checksum, uint64_t& size) {
  checksum.Clear();
  size = 0;
  if (!WaitFor(index, {})) {
    return false;
  }
  CXConditionLocker lock(m_condition);
  checksum = m_slots[index].checksum;
  size = m_slots[index].size;
  return m_slots[index].ok;
}

// m_wanted at the path count means the look-ahead no longer holds any thread back.
void FileChecksumBatch::WantAll() {
  CXConditionLocker lock(m_condition);
  m_wanted = m_paths.size();
  m_condition.Broadcast();
}

// Indexes are handed out in order under the lock, but files finish in any order, each into its own
// slot. A thread waits while the next index is more than kLookAhead past m_wanted: with m_wanted
// 10, it may start index 10 + kLookAhead but no later.
void FileChecksumBatch::HashFiles() {
  for (;;) {
    size_t index = 0;
    {
      CXConditionLocker lock(m_condition);
      while (!m_stop.load() && m_next < m_paths.size() && m_next > m_wanted + kLookAhead) {
        m_condition.Wait();
      }
      if (m_stop.load() || m_next >= m_paths.size()) {
        return;
      }
      index = m_next++;
    }
    // The hook runs outside the lock and is given the batch's stop flag.
    if (m_hashStartHook) {
      m_hashStartHook(m_paths[index], m_stop);
    }
    Slot result;
    result.ok = ComputeFileMD5Hex(
        m_paths[index], [this] { return m_stop.load(std::memory_order_relaxed); }, result.checksum,
        result.size);
    if (!result.ok && m_stop.load()) {
      return;  // Stopped, not unreadable: the file stays unhashed.
    }
    // done is set also for a file that could not be read, so its waiters get ok false instead of
    // waiting forever.
    result.done = true;
    const bool large = result.size >= kParallelFileBytes;
    CXConditionLocker lock(m_condition);
    m_slots[index] = std::move(result);
    m_condition.Broadcast();
    // Extra threads start only after a large file and while files remain, up to m_threadLimit, so
    // a batch of small files stays on one thread. This happens under the lock, so the destructor
    // cannot miss a thread that is started here.
    if (large && !m_stop.load() && m_next < m_paths.size() && m_threads.size() < m_threadLimit) {
      StartThread();
    }
  }
}

// ---- DigestingWriteStream -------------------------------------------------

DigestingWriteStream::DigestingWriteStream(CXStream* destination)
    : CXStream(CXStreamFlags::Writable | CXStreamFlags::Positioned | CXStreamFlags::Open),
      m_destination(destination),
      m_inRun(destination->GetPosition() == 0) {
  // m_inRun starts true only at position 0, since only then can the digest match the destination's
  // whole contents.
  m_bufferPosition = static_cast<uint64_t>(destination->GetPosition());
}

DigestingWriteStream::~DigestingWriteStream() {
  EndHashing();
}

// Setting m_ending lets HashBlocks drain the queue and return. After the join, m_md5 holds every
// queued block and m_thread is null.
void DigestingWriteStream::EndHashing() {
  if (!m_thread) {
    return;
  }
  {
    CXConditionLocker lock(m_condition);
    m_ending = true;
    m_condition.Broadcast();
  }
  m_thread.reset();  // Joins once the queue is empty.
}

// Writes and hashes the bytes still in m_filling; TakeHex gives false until they are gone.
CXResult DigestingWriteStream::FinishWriting() {
  if (!m_filling.empty()) {
    static_cast<void>(WriteBlock());  // A failure is in the result.
  }
  return GetResult();
}

// Works once; a second call gives false. The digest is finished even when the checks then fail. It
// is given only when nothing failed, nothing is still buffered, no seek broke the run from
// position 0, and the destination is exactly as long as what went through this stream. For
// example, 3 MiB written into an empty file gives the hex, but written over a longer old file
// gives false.
bool DigestingWriteStream::TakeHex(CXString& checksum) {
  checksum.Clear();
  if (m_digestTaken) {
    return false;
  }
  EndHashing();
  m_digestTaken = true;
  const CXString hex = FinishHex(m_md5);
  if (GetResult() != CXResult::OK || !m_filling.empty() || !m_inRun ||
      m_destination->GetSize() != m_written) {
    return false;
  }
  checksum = hex;
  return true;
}

// Also counts bytes still buffered and not yet in the destination.
uint64_t DigestingWriteStream::GetSize() {
  return std::max(m_destination->GetSize(), m_bufferPosition);
}

void DigestingWriteStream::Control(uint32_t code, uint32_t value) {
  m_destination->Control(code, value);
}

// A failed block write returns with its error kept, without flushing the destination.
void DigestingWriteStream::Flush(const uint32_t& mode) {
  if (!m_filling.empty() && !WriteBlock()) {
    return;
  }
  m_destination->Flush(mode);
  SetResult(m_destination->GetResult());
}

// Bytes collect in m_filling and go out a block at a time. The reserve at least doubles up to
// kBlockSize: from 0, a 10-byte write reserves 10, a further 10 bytes reserve 20, and a further 30
// bytes reserve 50, since 50 beats 2 × 20. When a block write fails, it gives 0 even though some
// bytes were taken.
uint64_t DigestingWriteStream::BufferedWrite(const void* data, uint64_t n) {
  if (GetResult() != CXResult::OK) {
    return 0;  // An earlier block did not reach the destination.
  }
  const auto* bytes = static_cast<const uint8_t*>(data);
  uint64_t done = 0;
  while (done < n) {
    const uint64_t count = std::min(n - done, kBlockSize - m_filling.size());
    // Grown as the bytes come, so a small result never takes a whole block of memory.
    if (m_filling.size() + count > m_filling.capacity()) {
      m_filling.reserve(static_cast<size_t>(std::min(
          kBlockSize, std::max<uint64_t>(2 * m_filling.capacity(), m_filling.size() + count))));
    }
    m_filling.insert(m_filling.end(), bytes + done, bytes + done + count);
    done += count;
    m_bufferPosition += count;
    if (m_filling.size() == kBlockSize && !WriteBlock()) {
      return 0;  // Took less: the caller fails with this stream's result.
    }
  }
  return done;
}

// Pending bytes are written first, so they land where they were meant. A seek to any other
// position ends the run and TakeHex will give false; a seek to the current position keeps the run.
uint64_t DigestingWriteStream::BufferedSeek(uint64_t position) {
  if (!m_filling.empty() && !WriteBlock()) {
    return m_bufferPosition;
  }
  if (position != m_bufferPosition) {
    m_inRun = false;
  }
  m_destination->Seek(static_cast<int64_t>(position), CXStreamSeekOrigin::Absolute);
  m_bufferPosition = static_cast<uint64_t>(m_destination->GetPosition());
  return m_bufferPosition;
}

bool DigestingWriteStream::WriteBlock() {
  const uint64_t size = m_filling.size();
  // The destination is written before the block is hashed, so a block the destination did not
  // wholly take is never hashed; its bytes are dropped and the error kept.
  const uint64_t taken = m_destination->Write(m_filling.data(), size);
  m_written += taken;
  if (taken < size) {
    const CXResult result = m_destination->GetResult();
    SetResult(result != CXResult::OK ? result : CXResult::Failed);
    m_filling.clear();
    return false;
  }
  if (m_digestTaken) {
    m_inRun = false;  // Written after the digest was taken.
    m_filling.clear();
    return true;
  }
  // A last partial block with no thread yet is hashed here, so a result under one block never
  // starts a thread.
  if (!m_thread && size < kBlockSize) {
    m_md5.Update(m_filling.data(), static_cast<int64_t>(size));
    m_filling.clear();
    return true;
  }
  // Once the thread exists, every block goes through its queue, short ones too, so m_md5 gets the
  // blocks in write order from that one thread alone.
  if (!m_thread) {
    m_thread = std::make_unique<CXThreadDelegate>([this] { HashBlocks(); }, "DigestingWriteStream");
    m_thread->Start();
  }
  std::vector<uint8_t> next;
  {
    CXConditionLocker lock(m_condition);
    // The writer waits while kQueuedBlocks blocks are queued, which bounds the memory held by
    // unhashed blocks.
    while (m_queue.size() >= kQueuedBlocks) {
      m_condition.Wait();
    }
    m_queue.push_back(std::move(m_filling));
    // A block that HashBlocks has emptied is reused, so steady writing does not allocate a new
    // block each time.
    if (!m_spare.empty()) {
      next = std::move(m_spare.back());
      m_spare.pop_back();
    }
    m_condition.Broadcast();
  }
  next.clear();
  next.reserve(kBlockSize);
  m_filling = std::move(next);
  return true;
}

// Blocks leave the queue in the order the writer put them in. m_md5 is updated outside the lock
// because no other code touches it while this thread runs; TakeHex reads it only after EndHashing
// joins. The thread returns once the queue is empty and m_ending is set.
void DigestingWriteStream::HashBlocks() {
  for (;;) {
    std::vector<uint8_t> block;
    {
      CXConditionLocker lock(m_condition);
      while (m_queue.empty() && !m_ending) {
        m_condition.Wait();
      }
      if (m_queue.empty()) {
        return;
      }
      block = std::move(m_queue.front());
      m_queue.pop_front();
      m_condition.Broadcast();  // Room in the queue for the writer.
    }
    m_md5.Update(block.data(), static_cast<int64_t>(block.size()));
    CXConditionLocker lock(m_condition);
    // The emptied block goes to m_spare for WriteBlock to reuse.
    m_spare.push_back(std::move(block));
  }
}
