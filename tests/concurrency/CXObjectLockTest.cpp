/*
 * Tests CXObjectLock, a guard that takes a CXReadWriteLock hold keyed by an object's address.
 * BucketOf maps an address to a bucket, GetFreeLockCount reports a per-bucket count of free locks,
 * and HasEntry reports whether an address currently holds a lock. The cases check BucketOf against
 * fixed values and that a null address takes nothing. They also check that read guards on two
 * threads coexist while a writer waits for both, and that Release acts only on the owning thread
 * and only once.
 */
#include "concurrency/CXObjectLock.h"

#include "ConcurrencyTestSupport.h"
#include "concurrency/CXReadWriteLock.h"
#include "foundation/CXEvent.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdint>

namespace {

// Time given to a thread that ought to stay blocked, long enough that a wrongly granted lock would
// be noticed.
constexpr DWORD kSettleMilliseconds = 50;

TEST(CXObjectLock, BucketIsTheLowBitsOfFnv1aOverTheAddressBytes) {
  struct Case {
    const char* name;
    uint64_t address;
    int bucket;  // Computed independently with python3.
  };
  const Case cases[] = {
      {"Zero", 0x0, 5},
      {"Page", 0x1000, 21},
      {"Sixteen", 0x10, 21},
      {"Typical", 0x7ff612345678, 18},
      {"AllOnes", 0xFFFFFFFFFFFFFFFF, 29},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    // The integer is only turned into a pointer for BucketOf and is never dereferenced, so
    // addresses such as zero or all ones can be used.
    EXPECT_EQ(CXObjectLock::BucketOf(reinterpret_cast<const void*>(row.address)), row.bucket);
  }
}

TEST(CXObjectLock, NullAddressTakesNothing) {
  const size_t freeBefore = CXObjectLock::GetFreeLockCount(CXObjectLock::BucketOf(nullptr));
  {
    // A null address creates no entry, so a second write guard on null in the same scope does not
    // block.
    CXObjectLock guard(nullptr, CXReadWriteLock::kWrite);
    EXPECT_FALSE(CXObjectLock::HasEntry(nullptr));
    CXObjectLock second(nullptr, CXReadWriteLock::kWrite);  // Would wait if anything were held.
  }
  // Nothing was taken from, or given back to, the null address's bucket.
  EXPECT_EQ(CXObjectLock::GetFreeLockCount(CXObjectLock::BucketOf(nullptr)), freeBefore);
}

TEST(CXObjectLock, SharedGuardsOnTwoThreadsHoldTogetherAndAWriterWaitsForBoth) {
  static int object;
  const int bucket = CXObjectLock::BucketOf(&object);
  const size_t freeBefore = CXObjectLock::GetFreeLockCount(bucket);

  // Held through a unique_ptr so this thread's read guard can be dropped partway through the test
  // with reset().
  auto mine = std::make_unique<CXObjectLock>(&object, CXReadWriteLock::kRead);
  CXEvent otherHolds;
  CXEvent otherMayRelease;
  TestWorker other([&] {
    CXObjectLock guard(&object, CXReadWriteLock::kRead);
    otherHolds.Set();
    static_cast<void>(otherMayRelease.WaitUntil(TestDeadline()));
  });
  ASSERT_TRUE(otherHolds.WaitUntil(TestDeadline()));  // Held beside this thread's guard.

  std::atomic<bool> writerGotIt{false};
  TestWorker writer([&] {
    CXObjectLock guard(&object, CXReadWriteLock::kWrite);
    writerGotIt = true;
  });
  ::Sleep(kSettleMilliseconds);
  // The writer is held off by the two read guards.
  EXPECT_FALSE(writerGotIt.load());
  mine.reset();
  ::Sleep(kSettleMilliseconds);
  // Dropping this thread's guard is not enough, because the other thread still reads.
  EXPECT_FALSE(writerGotIt.load());
  otherMayRelease.Set();
  ASSERT_TRUE(writer.WaitDone());
  ASSERT_TRUE(other.WaitDone());
  EXPECT_TRUE(writerGotIt.load());
  EXPECT_FALSE(CXObjectLock::HasEntry(&object));
  // With every guard gone, the object's entry is removed, and its bucket ends with one more free
  // lock than before the first guard.
  EXPECT_EQ(CXObjectLock::GetFreeLockCount(bucket), freeBefore + 1);
}

TEST(CXObjectLock, ReleaseOnAnotherThreadDoesNothing) {
  static int object;
  CXObjectLock guard(&object, CXReadWriteLock::kWrite);
  // A Release from a thread that does not own the guard leaves the entry in place.
  TestWorker other([&] { guard.Release(); });
  ASSERT_TRUE(other.WaitDone());
  EXPECT_TRUE(CXObjectLock::HasEntry(&object));
  guard.Release();
  EXPECT_FALSE(CXObjectLock::HasEntry(&object));
  guard.Release();                                       // Released already: nothing.
  // The owner's Release freed the address, so a new write guard on the same thread is granted at
  // once.
  CXObjectLock again(&object, CXReadWriteLock::kWrite);  // Free again.
  EXPECT_TRUE(CXObjectLock::HasEntry(&object));
}

}  // namespace
