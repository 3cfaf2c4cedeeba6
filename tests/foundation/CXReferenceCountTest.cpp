// CXReferenceCountTest.cpp - tests of count words, DynamicReferenceCount and
// CXRefPtr.
#include "foundation/CXRefPtr.h"
#include "foundation/CXReleaseTable.h"
#include "foundation/DynamicReferenceCount.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

struct ReleaseCall {
  int calls = 0;
  CXReleaseEntry* entry = nullptr;
  void* block = nullptr;
};

void RecordRelease(CXReleaseEntry* entry, void* block) {
  auto* record = static_cast<ReleaseCall*>(entry->context);
  ++record->calls;
  record->entry = entry;
  record->block = block;
}

TEST(CXReleaseTable, CountWordRunsItsRoutineOnceAtTheLastReference) {
  CXReleaseEntry* table = CreateReleaseTable();
  ASSERT_EQ(GetReleaseTable(), table);
  const CXReleaseEntry saved = table[2];  // Kind 2 may belong to the string allocator.
  ReleaseCall record;
  table[2] = {&record, &RecordRelease};

  int block = 0;
  std::atomic<int64_t> countWord{0x202};  // Two references of kind 2.
  ReleaseCountWord(&block, &countWord);
  EXPECT_EQ(countWord.load(), 0x102);
  EXPECT_EQ(record.calls, 0);

  ReleaseCountWord(&block, &countWord);
  EXPECT_EQ(record.calls, 1);
  EXPECT_EQ(record.entry, &table[2]);
  EXPECT_EQ(record.block, &block);
  table[2] = saved;
}

TEST(CXReleaseTable, IsMadeOnceWithItsEntriesKept) {
  CXReleaseEntry* table = CreateReleaseTable();
  const CXReleaseEntry saved = table[200];
  int context = 0;
  table[200].context = &context;
  EXPECT_EQ(CreateReleaseTable(), table);
  EXPECT_EQ(table[200].context, &context);
  table[200] = saved;
}

// Counts Destroy calls instead of deleting, so the object can be looked at
// after its count reached 0.
class Probe : public DynamicReferenceCount {
 public:
  ~Probe() override = default;
  int m_destroyed = 0;

 protected:
  void Destroy() override { ++m_destroyed; }
};

TEST(DynamicReferenceCount, CountAtZeroIsFinal) {
  Probe probe;
  EXPECT_EQ(probe.GetReferenceCount(), 1);  // The creator's reference.
  EXPECT_EQ(probe.AddRefIfLive(), 2);
  probe.Release();
  probe.Release();
  EXPECT_EQ(probe.m_destroyed, 1);
  EXPECT_TRUE(probe.HasNoReferences());

  EXPECT_EQ(probe.AddRefIfLive(), 1);
  EXPECT_EQ(probe.GetReferenceCount(), 0);
  EXPECT_FALSE(probe.TryAddRef());
  EXPECT_EQ(probe.GetReferenceCount(), 0);
  probe.Release();  // Surplus: must not destroy twice or go negative.
  EXPECT_EQ(probe.m_destroyed, 1);
  EXPECT_EQ(probe.GetReferenceCount(), 0);
}

TEST(CXRefPtr, CopiesShareAndTheLastHolderDestroys) {
  Probe probe;
  {
    CXRefPtr<Probe> first = CXRefPtr<Probe>::Adopt(&probe);
    EXPECT_EQ(probe.GetReferenceCount(), 1);
    CXRefPtr<Probe> second(first);
    CXRefPtr<Probe> third;
    third = second;
    EXPECT_EQ(probe.GetReferenceCount(), 3);
    EXPECT_EQ(third.Get(), &probe);
  }
  EXPECT_EQ(probe.m_destroyed, 1);
}

TEST(CXRefPtr, SelfAssignmentChangesNothing) {
  Probe probe;
  CXRefPtr<Probe> holder = CXRefPtr<Probe>::Adopt(&probe);
  CXRefPtr<Probe> other(holder);
  CXRefPtr<Probe>& alias = holder;
  holder = alias;
  holder = other;  // Same object through another holder.
  EXPECT_EQ(probe.GetReferenceCount(), 2);
  holder = std::move(alias);
  EXPECT_EQ(holder.Get(), &probe);
  EXPECT_EQ(probe.GetReferenceCount(), 2);
  EXPECT_EQ(probe.m_destroyed, 0);
}

TEST(CXRefPtr, MoveLeavesTheSourceNullAndTheCountUnchanged) {
  Probe probe;
  Probe old;
  CXRefPtr<Probe> source = CXRefPtr<Probe>::Adopt(&probe);
  CXRefPtr<Probe> destination = CXRefPtr<Probe>::Adopt(&old);

  destination = std::move(source);
  EXPECT_EQ(source.Get(), nullptr);
  EXPECT_EQ(destination.Get(), &probe);
  EXPECT_EQ(probe.GetReferenceCount(), 1);
  EXPECT_EQ(old.m_destroyed, 1);  // The destination's old object was released.

  CXRefPtr<Probe> constructed(std::move(destination));
  EXPECT_EQ(destination.Get(), nullptr);
  EXPECT_EQ(probe.GetReferenceCount(), 1);
}

TEST(CXRefPtr, MoveBetweenHoldersOfOneObjectDropsOneReference) {
  Probe probe;
  CXRefPtr<Probe> first = CXRefPtr<Probe>::Adopt(&probe);
  CXRefPtr<Probe> second(first);
  second = std::move(first);
  EXPECT_EQ(first.Get(), nullptr);
  EXPECT_EQ(second.Get(), &probe);
  EXPECT_EQ(probe.GetReferenceCount(), 1);
}

TEST(CXRefPtr, CopyOfAnObjectBeingDestroyedIsNull) {
  Probe probe;
  CXRefPtr<Probe> holder = CXRefPtr<Probe>::Adopt(&probe);
  probe.Release();  // Count 0 while a holder still points at it.
  CXRefPtr<Probe> copied(holder);
  CXRefPtr<Probe> assigned;
  assigned = holder;
  CXRefPtr<Probe> shared(&probe);
  EXPECT_EQ(copied.Get(), nullptr);
  EXPECT_EQ(assigned.Get(), nullptr);
  EXPECT_EQ(shared.Get(), nullptr);
  EXPECT_EQ(probe.GetReferenceCount(), 0);
  EXPECT_EQ(probe.m_destroyed, 1);
}

std::atomic<int> g_made{0};
std::atomic<int> g_destroyed{0};

// Never freed, so that a holder that reaches a destroyed object finds it marked
// instead of finding reused memory.
class Counted : public DynamicReferenceCount {
 public:
  Counted() { g_made.fetch_add(1); }
  std::atomic<bool> m_destroyed{false};

 protected:
  void Destroy() override {
    if (m_destroyed.exchange(true)) {
      ADD_FAILURE() << "destroyed twice";
    }
    g_destroyed.fetch_add(1);
  }
};

TEST(CXRefPtr, ConcurrentCopiesAndReplacementsDestroyEachObjectOnce) {
  CXRefPtr<Counted> shared = CXMakeRef<Counted>();
  constexpr int kRounds = 50000;
  std::atomic<int> bad{0};
  std::thread writer([&] {
    for (int i = 0; i < kRounds; ++i) {
      shared = CXMakeRef<Counted>();
    }
  });
  std::thread reader([&] {
    CXRefPtr<Counted> assigned;
    for (int i = 0; i < kRounds; ++i) {
      // A copy taken while the writer replaces the object must still hold a
      // live one: the read and the added reference are one step.
      CXRefPtr<Counted> copied(shared);
      assigned = shared;
      if (!copied || copied->m_destroyed.load() || !assigned || assigned->m_destroyed.load()) {
        bad.fetch_add(1);
      }
    }
  });
  writer.join();
  reader.join();
  shared.Reset();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_EQ(g_made.load(), kRounds + 1);
  EXPECT_EQ(g_destroyed.load(), g_made.load());
}

}  // namespace
