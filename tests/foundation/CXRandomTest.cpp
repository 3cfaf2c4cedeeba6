// CXRandomTest.cpp - the xorshift128 sequence, the clock mixing and locking.
#include "foundation/CXRandom.h"

#include "foundation/CXTime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

constexpr CXRandom::State kPublishedSeeds = {123456789, 362436069, 521288629, 88675123};

// The published xorshift128 sequence from the published seeds.
TEST(CXRandom, NextFollowsThePublishedSequence) {
  CXRandom random;
  random.SetState(kPublishedSeeds);
  const uint32_t expected[] = {3701687786u, 458299110u, 2500872618u,
                               3633119408u, 516391518u, 2377269574u};
  for (uint32_t value : expected) {
    EXPECT_EQ(random.Next(), value);
  }
}

// a ^ (c << 16) ^ (b << 32) of the first three draws.
TEST(CXRandom, Next64CombinesThreeDraws) {
  CXRandom random;
  random.SetState(kPublishedSeeds);
  EXPECT_EQ(random.Next64(), 0x1B5183F6950945EAull);
  EXPECT_EQ(random.Next(), 3633119408u);  // Exactly three draws were used.
}

struct MixCase {
  const char* name;
  CXRandom::State before;
  uint64_t value;
  CXRandom::State after;
  uint32_t next;
};

// Expected values computed independently. The all-zero state would make
// xorshift return zeros for ever; mixing must leave w odd.
const MixCase kMixCases[] = {
    {"Published",
     kPublishedSeeds,
     0x0123456789ABCDEFull,
     {2398093562u, 2588479608u, 3565531876u, 2667578187u},
     2449028993u},
    {"ZeroValue",
     kPublishedSeeds,
     0,
     {123456789u, 314677488u, 407500448u, 394824643u},
     3462586178u},
    {"AllOnes",
     kPublishedSeeds,
     ~0ull,
     {4171510506u, 314677488u, 407500448u, 394824643u},
     3462584506u},
    {"AllZeroState", {0, 0, 0, 0}, 0, {0, 0, 0, 1}, 1},
};

TEST(CXRandom, MixInSeedMixesAndReturnsY) {
  for (const MixCase& row : kMixCases) {
    SCOPED_TRACE(row.name);
    CXRandom random;
    random.SetState(row.before);
    EXPECT_EQ(random.MixInSeed(row.value), row.after.y);
    const CXRandom::State state = random.GetState();
    EXPECT_EQ(state.x, row.after.x);
    EXPECT_EQ(state.y, row.after.y);
    EXPECT_EQ(state.z, row.after.z);
    EXPECT_EQ(state.w, row.after.w);
    EXPECT_EQ(random.Next(), row.next);
  }
}

// The state a generator at the published seeds reaches by mixing in `time`.
bool StateMatchesSeedsMixedWith(const CXRandom::State& state, int64_t fromTime, int64_t toTime) {
  for (int64_t time = fromTime; time <= toTime; ++time) {
    CXRandom reference;
    reference.SetState(kPublishedSeeds);
    reference.MixInSeed(static_cast<uint64_t>(time));
    const CXRandom::State expected = reference.GetState();
    if (state.x == expected.x && state.y == expected.y && state.z == expected.z &&
        state.w == expected.w) {
      return true;
    }
  }
  return false;
}

// A draw before any seeding mixes the clock into the published seeds, and so
// does Seed, whatever the state was.
TEST(CXRandom, UnseededDrawAndSeedMixInTheClock) {
  {
    CXRandom random;
    const int64_t before = CXTime::Now().GetMilliseconds();
    const uint32_t first = random.Next();
    const int64_t after = CXTime::Now().GetMilliseconds();
    bool found = false;
    for (int64_t time = before; time <= after && !found; ++time) {
      CXRandom reference;
      reference.SetState(kPublishedSeeds);
      reference.MixInSeed(static_cast<uint64_t>(time));
      found = reference.Next() == first;
    }
    EXPECT_TRUE(found);
  }
  {
    CXRandom random;
    random.SetState({1, 2, 3, 4});
    const int64_t before = CXTime::Now().GetMilliseconds();
    random.Seed();
    const int64_t after = CXTime::Now().GetMilliseconds();
    EXPECT_TRUE(StateMatchesSeedsMixedWith(random.GetState(), before, after));
  }
}

// Draws from several threads come from one sequence: with a lost update two
// threads would draw the same value.
TEST(CXRandom, ConcurrentDrawsNeverRepeat) {
  constexpr int kThreads = 4;
  constexpr int kDraws = 20000;
  CXRandom& random = CXRandom::GetGlobal();
  std::vector<std::vector<uint64_t>> drawn(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&random, &values = drawn[i]] {
      for (int draw = 0; draw < kDraws; ++draw) {
        values.push_back(random.Next64());
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  std::vector<uint64_t> all;
  for (const std::vector<uint64_t>& values : drawn) {
    all.insert(all.end(), values.begin(), values.end());
  }
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
}

}  // namespace
