// CXLockPoolTest.cpp - tests of the address-hashed lock pool.
#include "foundation/CXLockPool.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Turns an integer into a pointer so slots can be worked out for chosen bit patterns.
const void* Address(uintptr_t value) {
  return reinterpret_cast<const void*>(value);
}

// Slots worked out by hand from ((a >> 3) ^ (a >> 9) ^ (a >> 15) ^ (a >> 21)) & 63
// on the low 32 bits.
TEST(LockPool, SlotHashesBits3To26OfTheAddress) {
  // Worked examples: 0x208 gives 0x41 & 63 = 1 from the shift by 3 and 1 from the shift by 9, and
  // 1 ^ 1 = 0. For 0x4000000, the shift by 21 gives 32, while the other shifts leave no bits in
  // the low six. Bit 27 shifted by 21 is 64, which the mask drops.
  const struct {
    const char* name;
    uintptr_t address;
    int slot;
  } cases[] = {
      {"Zero", 0x0, 0},
      {"Bit3", 0x28, 5},
      {"LowBitsIgnored", 0x2F, 5},
      {"Nine", 0x48, 9},
      {"AllOfBits3To8", 0x1F8, 63},
      {"Bit9", 0x200, 1},
      {"Bit15", 0x8000, 1},
      {"Bit21", 0x200000, 1},
      {"Bits3And9Cancel", 0x208, 0},
      {"Bit26", 0x4000000, 32},
      {"Bit27Ignored", 0x8000028, 5},
      {"HighWordIgnored", static_cast<uintptr_t>(0x100000028ull), 5},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(LockPool::SlotOf(Address(row.address)), row.slot);
  }
}

// Points at the live RecordedSlots' vector while one exists, so the plain-function observer can
// reach it.
std::vector<std::pair<int, bool>>* g_events = nullptr;

// Called by the pool for each slot entered (true) or left (false).
void Record(int slot, bool entering) {
  g_events->emplace_back(slot, entering);
}

class RecordedSlots {
 public:
  RecordedSlots() {
    g_events = &m_events;
    LockPool::SetObserverForTesting(&Record);
  }
  ~RecordedSlots() {
    LockPool::SetObserverForTesting(nullptr);
    g_events = nullptr;
  }
  const std::vector<std::pair<int, bool>>& Events() const { return m_events; }

 private:
  std::vector<std::pair<int, bool>> m_events;
};

TEST(LockPool, PairsAreEnteredAndLeftLowerSlotFirst) {
  const void* slot9 = Address(0x48);
  const void* slot5 = Address(0x28);
  ASSERT_EQ(LockPool::SlotOf(slot9), 9);
  ASSERT_EQ(LockPool::SlotOf(slot5), 5);

  // Slot 5 is entered and left before slot 9 whichever order the addresses are passed in, so two
  // threads locking the same pair take the slots in one order.
  const std::vector<std::pair<int, bool>> expected = {{5, true}, {9, true}, {5, false}, {9, false}};
  {
    RecordedSlots recorded;
    LockPool::LockPair(slot9, slot5);
    LockPool::UnlockPair(slot9, slot5);
    EXPECT_EQ(recorded.Events(), expected);
  }
  {
    RecordedSlots recorded;
    LockPool::LockPair(slot5, slot9);
    LockPool::UnlockPair(slot5, slot9);
    EXPECT_EQ(recorded.Events(), expected);
  }
}

TEST(LockPool, PairInOneSlotEntersItOnce) {
  const void* first = Address(0x28);
  // 0x2C shifted right by 3 is 5, the same as 0x28, so both share slot 5 and it is entered and
  // left once, not twice.
  const void* second = Address(0x2C);  // Same aligned word: same slot.
  const std::vector<std::pair<int, bool>> expected = {{5, true}, {5, false}};
  RecordedSlots recorded;
  LockPool::LockPair(first, second);
  LockPool::UnlockPair(first, second);
  EXPECT_EQ(recorded.Events(), expected);
}

TEST(LockPool, OppositePairsOnTwoThreadsDoNotDeadlock) {
  const void* slot9 = Address(0x48);
  const void* slot5 = Address(0x28);
  constexpr int kRounds = 500;
  // Yielding while a slot is held makes the two threads overlap often enough
  // that a wrong order deadlocks at once.
  LockPool::SetObserverForTesting([](int, bool) { ::SwitchToThread(); });
  std::atomic<int> finished{0};
  auto run = [&](const void* first, const void* second) {
    for (int i = 0; i < kRounds; ++i) {
      LockPool::LockPair(first, second);
      LockPool::UnlockPair(first, second);
    }
    finished.fetch_add(1);
  };
  std::thread forward(run, slot9, slot5);
  std::thread backward(run, slot5, slot9);
  const ULONGLONG deadline = ::GetTickCount64() + 20000;
  // Polls instead of joining, so a deadlock ends as a failure after 20 seconds rather than hanging
  // the run.
  while (finished.load() < 2 && ::GetTickCount64() < deadline) {
    ::Sleep(5);
  }
  // The yielding observer is removed before the threads are joined or left behind.
  LockPool::SetObserverForTesting(nullptr);
  if (finished.load() < 2) {
    forward.detach();  // Deadlocked: leave them; the process ends with the failure.
    backward.detach();
    FAIL() << "the two threads deadlocked";
  }
  forward.join();
  backward.join();
}

}  // namespace
