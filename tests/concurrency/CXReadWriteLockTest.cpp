/*
 * Tests CXReadWriteLock, a reentrant lock with exclusive kWrite holds and shared modes (kRead,
 * kShared, kSharedBesideReaders), inspected through GetCounts. The cases cover a writer that also
 * reads, and a waiting writer that holds back only new readers. They also cover per-thread read
 * counts kept in four inline entries before an overflow map, and a queued writer that waits for
 * reads taken after it queued. The last case checks that writers exclude everyone else under
 * contention.
 */
#include "concurrency/CXReadWriteLock.h"

#include "ConcurrencyTestSupport.h"
#include "concurrency/CXThreadCountMap.h"
#include "foundation/CXEvent.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// Long enough for a wrongly admitted request to have got through.
constexpr DWORD kSettleMilliseconds = 50;

// One thread holds kWrite twice plus kRead and kShared. Another thread's kRead must wait until
// both kWrite levels are released, whether the reads are given up before or after them.
TEST(CXReadWriteLock, ExclusiveHolderMayReadWhileOthersWaitForItsLastExclusiveRelease) {
  struct Case {
    const char* name;
    bool releaseReadsFirst;
  };
  for (const Case& row :
       {Case{"ReadsReleasedFirst", true}, Case{"ExclusiveReleasedFirst", false}}) {
    SCOPED_TRACE(row.name);
    CXReadWriteLock lock;
    lock.Lock(CXReadWriteLock::kWrite);
    lock.Lock(CXReadWriteLock::kWrite);
    lock.LockShared(CXReadWriteLock::kRead);
    lock.Lock(CXReadWriteLock::kShared);
    std::atomic<bool> otherGotIt{false};
    TestWorker other([&] {
      lock.LockShared(CXReadWriteLock::kRead);
      otherGotIt = true;
      lock.Unlock(CXReadWriteLock::kRead);
    });
    if (row.releaseReadsFirst) {
      lock.Unlock(CXReadWriteLock::kShared);
      lock.Unlock(CXReadWriteLock::kRead);
    }
    lock.Unlock(CXReadWriteLock::kWrite);
    ::Sleep(kSettleMilliseconds);
    EXPECT_FALSE(otherGotIt.load());  // One exclusive level is still held.
    lock.Unlock(CXReadWriteLock::kWrite);
    ASSERT_TRUE(other.WaitDone());
    if (!row.releaseReadsFirst) {
      lock.Unlock(CXReadWriteLock::kRead);
      lock.Unlock(CXReadWriteLock::kShared);
    }
    // Every hold has been released in either order, so both counts are back to zero.
    const CXReadWriteLock::Counts counts = lock.GetCounts();
    EXPECT_EQ(counts.readers, 0);
    EXPECT_EQ(counts.writers, 0);
  }
}

TEST(CXReadWriteLock, WaitingWriterHoldsBackOnlyNewReaders) {
  CXReadWriteLock lock;
  CXEvent readerHolds;
  CXEvent readerMayLeave;
  std::atomic<bool> nestedReadGranted{false};
  TestWorker reader([&] {
    lock.LockShared(CXReadWriteLock::kRead);
    readerHolds.Set();
    static_cast<void>(readerMayLeave.WaitUntil(TestDeadline()));
    lock.LockShared(CXReadWriteLock::kShared);  // Already reads: never held back.
    nestedReadGranted = true;
    lock.Unlock(CXReadWriteLock::kShared);
    lock.Unlock(CXReadWriteLock::kRead);
  });
  ASSERT_TRUE(readerHolds.WaitUntil(TestDeadline()));

  std::atomic<bool> writerGotIt{false};
  TestWorker writer([&] {
    lock.Lock(CXReadWriteLock::kWrite);
    writerGotIt = true;
    lock.Unlock(CXReadWriteLock::kWrite);
  });
  // writers also counts a waiting writer, so a value of 1 here means the writer is queued.
  ASSERT_TRUE(WaitFor([&] { return lock.GetCounts().writers == 1; }));

  std::atomic<bool> besideReadersGranted{false};
  TestWorker besideReaders([&] {
    lock.LockShared(CXReadWriteLock::kSharedBesideReaders);
    besideReadersGranted = true;
    lock.Unlock(CXReadWriteLock::kSharedBesideReaders);
  });
  EXPECT_TRUE(besideReaders.WaitDone());  // A kRead hold exists: admitted past the writer.

  std::atomic<bool> newReaderGotIt{false};
  TestWorker newReader([&] {
    lock.LockShared(CXReadWriteLock::kRead);
    newReaderGotIt = true;
    lock.Unlock(CXReadWriteLock::kRead);
  });
  ::Sleep(kSettleMilliseconds);
  // A plain kRead from a thread that holds nothing waits behind the queued writer.
  EXPECT_FALSE(newReaderGotIt.load());
  EXPECT_FALSE(writerGotIt.load());

  // Once the first reader leaves, both the writer and the held-back reader can finish.
  readerMayLeave.Set();
  EXPECT_TRUE(reader.WaitDone());
  EXPECT_TRUE(nestedReadGranted.load());
  EXPECT_TRUE(writer.WaitDone());
  EXPECT_TRUE(newReader.WaitDone());
  EXPECT_TRUE(besideReadersGranted.load());
}

// Five threads hold kRead at once. Four are tracked inline and the fifth goes to the overflow map,
// and both are empty after release.
TEST(CXReadWriteLock, FiveReadingThreadsFillInlineEntriesThenTheOverflowMap) {
  CXReadWriteLock lock;
  constexpr int kReaders = 5;
  CXEvent release;
  std::atomic<int> holding{0};
  std::vector<std::unique_ptr<TestWorker>> readers;
  for (int i = 0; i < kReaders; ++i) {
    readers.push_back(std::make_unique<TestWorker>([&] {
      lock.LockShared(CXReadWriteLock::kRead);
      ++holding;
      static_cast<void>(release.WaitUntil(TestDeadline()));
      lock.Unlock(CXReadWriteLock::kRead);
    }));
  }
  // Counts are read only after all five threads hold, so none is still on its way in.
  ASSERT_TRUE(WaitFor([&] { return holding.load() == kReaders; }));
  CXReadWriteLock::Counts counts = lock.GetCounts();
  EXPECT_EQ(counts.readers, kReaders);
  EXPECT_EQ(counts.readHolds, kReaders);
  EXPECT_EQ(counts.inlineThreads, 4u);
  EXPECT_EQ(counts.overflowThreads, 1u);
  release.Set();
  for (auto& reader : readers) {
    EXPECT_TRUE(reader->WaitDone());
  }
  counts = lock.GetCounts();
  EXPECT_EQ(counts.readers, 0);
  EXPECT_EQ(counts.inlineThreads, 0u);
  EXPECT_EQ(counts.overflowThreads, 0u);
}

TEST(CXReadWriteLock, QueuedWriterWaitsForReadsKeptPastTheHoldersExclusiveRelease) {
  CXReadWriteLock lock;
  lock.Lock(CXReadWriteLock::kWrite);
  std::atomic<bool> writerGotIt{false};
  TestWorker writer([&] {
    lock.Lock(CXReadWriteLock::kWrite);
    writerGotIt = true;
    lock.Unlock(CXReadWriteLock::kWrite);
  });
  // Queued while nobody reads: it must still wait for reads that start later.
  EXPECT_TRUE(WaitFor([&] { return lock.GetCounts().writers == 2; }));
  // The exclusive holder takes a read, which is granted, and keeps it after dropping kWrite; the
  // queued writer must go on waiting.
  lock.LockShared(CXReadWriteLock::kRead);
  lock.Unlock(CXReadWriteLock::kWrite);
  ::Sleep(kSettleMilliseconds);
  EXPECT_FALSE(writerGotIt.load());
  // Only now, with no write and no read held, can the writer get in.
  lock.Unlock(CXReadWriteLock::kRead);
  EXPECT_TRUE(writer.WaitDone());
  EXPECT_TRUE(writerGotIt.load());
}

TEST(CXReadWriteLock, WritersExcludeEveryoneUnderContention) {
  // Owned with the workers: after a time-out they are abandoned still running,
  // and must not be left using a destroyed lock.
  struct Shared {
    CXReadWriteLock lock;
    int64_t first = 0;  // Written only under the exclusive hold, in pairs.
    int64_t second = 0;
    std::atomic<int> tornReads{0};
  };
  const auto shared = std::make_shared<Shared>();
  constexpr int kThreads = 6;
  constexpr int kRounds = 150;
  std::vector<std::unique_ptr<TestWorker>> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.push_back(std::make_unique<TestWorker>([shared, t] {
      for (int i = 0; i < kRounds; ++i) {
        // Thread t writes in rounds where i+t is a multiple of 3 and reads otherwise, so writes
        // and reads interleave across the threads.
        if ((i + t) % 3 == 0) {
          shared->lock.Lock(CXReadWriteLock::kWrite);
          ++shared->first;
          ::SwitchToThread();
          ++shared->second;
          shared->lock.Unlock(CXReadWriteLock::kWrite);
        } else {
          shared->lock.LockShared(CXReadWriteLock::kRead);
          if (shared->first != shared->second) {
            ++shared->tornReads;
          }
          shared->lock.Unlock(CXReadWriteLock::kRead);
        }
      }
    }));
  }
  for (auto& worker : workers) {
    ASSERT_TRUE(worker->WaitDone());
  }
  // Recounts the same rule: 150 rounds give 50 writes per thread for any t, so 300 in all.
  int expectedWrites = 0;
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kRounds; ++i) {
      expectedWrites += (i + t) % 3 == 0 ? 1 : 0;
    }
  }
  EXPECT_EQ(shared->first, expectedWrites);
  EXPECT_EQ(shared->second, expectedWrites);
  // Any reader that saw first != second would have been inside a writer's pair.
  EXPECT_EQ(shared->tornReads.load(), 0);
}

}  // namespace
