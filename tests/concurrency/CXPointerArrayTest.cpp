#include "concurrency/CXPointerArray.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

struct GrowthCase {
  const char* name;
  int64_t count;
  int64_t expectedCapacity;
};

// Capacity is the next multiple of the step above the count: a full step more
// when the count is already a multiple.
const GrowthCase kGrowthCases[] = {
    {"One", 1, 128},           {"Five", 5, 128},          {"OneBelowStep", 127, 128},
    {"ExactlyStep", 128, 256}, {"OnePastStep", 129, 256},
};

TEST(CXPointerArray, SetCountGrowsToNextStep) {
  for (const GrowthCase& row : kGrowthCases) {
    SCOPED_TRACE(row.name);
    CXPointerArray array(128);
    array.SetCount(row.count);
    EXPECT_EQ(array.GetCount(), row.count);
    EXPECT_EQ(array.GetCapacity(), row.expectedCapacity);
    for (int64_t i = 0; i < row.count; ++i) {
      EXPECT_EQ(array.Get(i), nullptr);
    }
  }
}

TEST(CXPointerArray, AppendGrowsOnlyWhenFullAndKeepsEntries) {
  // Full at 4 and at 8: each grows by one step of 4.
  const int64_t expectedCapacities[9] = {4, 4, 4, 4, 8, 8, 8, 8, 12};
  CXPointerArray array(4);
  int values[9] = {};
  for (int i = 0; i < 9; ++i) {
    array.Append(&values[i]);
    EXPECT_EQ(array.GetCapacity(), expectedCapacities[i]) << "after append " << i + 1;
  }
  ASSERT_EQ(array.GetCount(), 9);
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(array.Get(i), &values[i]);
  }
}

TEST(CXPointerArray, ShrinkThenGrowClearsStaleEntries) {
  CXPointerArray array(8);
  int value = 0;
  array.Append(&value);
  array.Append(&value);
  array.SetCount(0);
  array.SetCount(2);
  EXPECT_EQ(array.Get(0), nullptr);
  EXPECT_EQ(array.Get(1), nullptr);
}

}  // namespace
