#include "concurrency/CXThreadCountMap.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(CXThreadCountMap, KeepsFourThreadsInlineAndTheRestInTheOverflowMap) {
  CXThreadCountMap map;
  for (int64_t id = 1; id <= 6; ++id) {
    map.FindOrInsert(id) = static_cast<int32_t>(id * 10);
  }
  EXPECT_EQ(map.GetInlineCount(), 4u);
  EXPECT_EQ(map.GetOverflowCount(), 2u);
  for (int64_t id = 1; id <= 6; ++id) {
    ASSERT_NE(map.Find(id), nullptr) << id;
    EXPECT_EQ(*map.Find(id), id * 10);
  }
  EXPECT_EQ(map.Find(7), nullptr);

  EXPECT_TRUE(map.Erase(2));  // Inline: the last inline entry takes its place.
  EXPECT_FALSE(map.Erase(2));
  EXPECT_EQ(map.GetInlineCount(), 3u);
  EXPECT_EQ(*map.Find(4), 40);
  EXPECT_EQ(map.FindOrInsert(8), 0);  // A free inline entry comes first.
  EXPECT_EQ(map.GetInlineCount(), 4u);
  EXPECT_TRUE(map.Erase(6));  // From the overflow map.
  EXPECT_EQ(map.GetOverflowCount(), 1u);
}

}  // namespace
