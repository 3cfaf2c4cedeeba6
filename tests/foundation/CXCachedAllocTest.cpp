// CXCachedAllocTest.cpp - reuse of cached blocks, trimming and the exit report.
#include "foundation/CXCachedAlloc.h"

#include "foundation/CXLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> g_lines;

void CaptureLine(const char* line) {
  g_lines.emplace_back(line);
}

// Collects the log lines written during its lifetime.
class CapturedLog {
 public:
  CapturedLog() {
    g_lines.clear();
    SetLogSink(&CaptureLine);
  }
  ~CapturedLog() { SetLogSink(nullptr); }
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;

  const std::vector<std::string>& Lines() const { return g_lines; }
};

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(CXCachedAlloc, FreedBlocksAreReusedBySize) {
  CXCachedAlloc cache;
  void* first = cache.Allocate(40);
  void* second = cache.Allocate(40);
  EXPECT_EQ(cache.GetOutstandingCount(40), 2);
  cache.Free(first, 40);
  EXPECT_EQ(cache.GetOutstandingCount(40), 1);
  EXPECT_EQ(cache.GetCachedCount(40), 1u);

  void* other = cache.Allocate(24);
  EXPECT_NE(other, first);  // Another size has its own list.
  EXPECT_EQ(cache.Allocate(40), first);
  EXPECT_EQ(cache.GetCachedCount(40), 0u);
  cache.Free(other, 24);
  cache.Free(first, 40);
  cache.Free(second, 40);
}

TEST(CXCachedAlloc, TrimLowersEachSizeToItsOutstandingCount) {
  CXCachedAlloc cache;
  void* blocks[3] = {cache.Allocate(32), cache.Allocate(32), cache.Allocate(32)};
  for (void* block : blocks) {
    cache.Free(block, 32);
  }
  // The high-water mark of 3 lets all three stay once; then the mark falls to 0.
  cache.Trim();
  EXPECT_EQ(cache.GetCachedCount(32), 3u);
  cache.Trim();
  EXPECT_EQ(cache.GetCachedCount(32), 0u);

  void* held = cache.Allocate(64);
  cache.Free(cache.Allocate(64), 64);
  cache.Trim();
  EXPECT_EQ(cache.GetCachedCount(64), 1u);
  cache.Trim();
  EXPECT_EQ(cache.GetCachedCount(64), 0u);
  EXPECT_EQ(cache.GetOutstandingCount(64), 1);
  cache.Free(held, 64);
}

TEST(CXCachedAlloc, ReportsOutstandingBlocksAtDestruction) {
  CapturedLog log;
  {
    CXCachedAlloc cache;
    // Left outstanding on purpose: the report is about them (and they leak with it).
    static_cast<void>(cache.Allocate(24));
    static_cast<void>(cache.Allocate(24));
    cache.Free(cache.Allocate(40), 40);
  }
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_TRUE(
      EndsWith(log.Lines()[0], "~CXCachedAlloc> 2 allocations of size 24 remain at shutdown"))
      << log.Lines()[0];
}

TEST(CXCachedAlloc, NothingOutstandingWritesNoLine) {
  CapturedLog log;
  {
    CXCachedAlloc cache;
    void* block = cache.Allocate(24);
    cache.Free(block, 24);
  }
  EXPECT_TRUE(log.Lines().empty());
}

}  // namespace
