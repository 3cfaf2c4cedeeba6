/*
 * Exercises a sparse pixel store that keeps each row as a sorted list of runs, each run a first
 * column plus its pixel bytes. The helpers turn Span values into WritePixels calls and turn
 * GetRuns results back into Spans. Prepare gives each store 100 x 100 bounds at one byte per
 * pixel, so pixel counts and byte counts match. The tests cover how writes merge, which writes are
 * refused, how reads and erases treat gaps, how GetRowExtent walks across rows, that Clone copies
 * its runs, and the pool allocator behind the store.
 */
#include "graphics/CXBitmapDataStore_Sparse.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace {

// One byte per pixel keeps the expected pixels readable.
struct Span {
  int32_t x;
  std::vector<uint8_t> pixels;
};

// Writes span.pixels.size() pixels from that many bytes, which only matches at one byte per pixel.
// A failed ASSERT here ends just this helper, so the calling test carries on and reports later
// failures too.
void Write(CXBitmapDataStore_Sparse& store, int32_t y, const Span& span) {
  CXBitmapPixelBuffer buffer;
  ASSERT_TRUE(buffer.Fill(span.pixels.data(), span.pixels.size()));
  ASSERT_TRUE(store.WritePixels(span.x, y, static_cast<uint32_t>(span.pixels.size()), buffer));
}

// The runs of a row as (first column, pixels).
std::vector<Span> RunsOf(const CXBitmapDataStore_Sparse& store, int32_t y) {
  std::vector<Span> runs;
  for (const CXBitmapSparseRun& run : store.GetRuns(y)) {
    runs.push_back({run.first, std::vector<uint8_t>(run.pixels, run.pixels + run.count)});
  }
  return runs;
}

void ExpectRuns(const std::vector<Span>& actual, const std::vector<Span>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t index = 0; index < expected.size(); ++index) {
    SCOPED_TRACE(index);
    EXPECT_EQ(actual[index].x, expected[index].x);
    EXPECT_EQ(actual[index].pixels, expected[index].pixels);
  }
}

// A 100 x 100 store of one byte per pixel.
void Prepare(CXBitmapDataStore_Sparse& store) {
  store.SetBounds(Box2i(0, 0, 100, 100), 1);
}

// A run ending at column 3 touches one starting at 4, so they merge, while an empty column 4 keeps
// two runs. In BridgesThreeRuns the last write covers columns 1 to 8 and overlaps the runs at 0-1,
// 4-5 and 8-9. That leaves one run from 0 to 9: the 1 at column 0, eight 9s, then the 3.
TEST(CXBitmapDataStore_Sparse, WritesMergeTouchingAndOverlappingRuns) {
  const struct {
    const char* name;
    std::vector<Span> writes;
    std::vector<Span> runs;
  } cases[] = {
      {"TouchingMerge", {{0, {1, 1, 1, 1}}, {4, {2, 2, 2, 2}}}, {{0, {1, 1, 1, 1, 2, 2, 2, 2}}}},
      {"GapKeepsTwo",
       {{0, {1, 1, 1, 1}}, {5, {2, 2, 2, 2}}},
       {{0, {1, 1, 1, 1}}, {5, {2, 2, 2, 2}}}},
      {"TouchingOnTheLeft", {{4, {2, 2}}, {2, {1, 1}}}, {{2, {1, 1, 2, 2}}}},
      {"InsideOverwrites", {{0, {1, 1, 1, 1}}, {1, {9, 9}}}, {{0, {1, 9, 9, 1}}}},
      {"GrowsBothWays", {{2, {1, 1}}, {1, {9, 9, 9, 9}}}, {{1, {9, 9, 9, 9}}}},
      {"BridgesThreeRuns",
       {{0, {1, 1}}, {4, {2, 2}}, {8, {3, 3}}, {1, {9, 9, 9, 9, 9, 9, 9, 9}}},
       {{0, {1, 9, 9, 9, 9, 9, 9, 9, 9, 3}}}},
      {"InsertedBetween", {{0, {1}}, {10, {3}}, {5, {2}}}, {{0, {1}}, {5, {2}}, {10, {3}}}},
      {"NegativeColumns", {{-3, {1, 1}}, {-1, {2}}}, {{-3, {1, 1, 2}}}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    CXBitmapDataStore_Sparse store;
    Prepare(store);
    for (const Span& span : row.writes) {
      Write(store, 7, span);
    }
    ExpectRuns(RunsOf(store, 7), row.runs);
    EXPECT_EQ(store.GetRowCount(), 1u);
  }
}

TEST(CXBitmapDataStore_Sparse, WritesRefuseWrongBuffersAndWidenTheBounds) {
  CXBitmapDataStore_Sparse store;
  store.SetBounds(Box2i(0, 0, 10, 10), 2);
  CXBitmapPixelBuffer buffer;
  // A null source still sizes the buffer: 6 bytes, which is 3 pixels at this store's 2 bytes per
  // pixel.
  ASSERT_TRUE(buffer.Fill(nullptr, 6));
  EXPECT_FALSE(store.WritePixels(0, 0, 2, buffer));           // 6 bytes are not 2 pixels of 2.
  EXPECT_FALSE(store.WritePixels(2147483646, 0, 3, buffer));  // Past the last column.
  EXPECT_EQ(store.GetRowCount(), 0u);
  ASSERT_TRUE(buffer.Fill(nullptr, 0));
  // Zero pixels from an empty buffer count as success but create no row.
  EXPECT_TRUE(store.WritePixels(0, 0, 0, buffer));
  EXPECT_EQ(store.GetRowCount(), 0u);

  ASSERT_TRUE(buffer.Fill(nullptr, 6));
  EXPECT_TRUE(store.WritePixels(20, -5, 3, buffer));  // Outside the requested box.
  EXPECT_EQ(store.GetBounds(), Box2i(0, 0, 10, 10));
  // Columns 20 to 22 of row -5 stretch the allocated box to x1 = 23 and y0 = -5, while the box
  // given to SetBounds stays as it was.
  EXPECT_EQ(store.GetAllocatedBounds(), Box2i(0, -5, 23, 10));
  // The sparse store exposes no contiguous pixel memory: there is no address for a written pixel
  // and the row stride is zero.
  EXPECT_EQ(store.GetPixelAddress(20, -5), nullptr);
  EXPECT_EQ(store.GetRowStride(), 0u);

  store.SetBounds(Box2i(0, 0, 0, 10), 2);  // No area: no requested box.
  EXPECT_TRUE(Box2i::IsEmpty(store.GetAllocatedBounds()));
  EXPECT_EQ(store.GetRowCount(), 0u);
}

// Row 3 holds 5, 6 at columns 2-3 and 7 at column 6. Gaps read as zero, so columns 1 to 7 give 0,
// 5, 6, 0, 0, 7, 0. The result is true here only for the reads that reach a run.
TEST(CXBitmapDataStore_Sparse, ReadsLeaveGapsZero) {
  CXBitmapDataStore_Sparse store;
  Prepare(store);
  Write(store, 3, {2, {5, 6}});
  Write(store, 3, {6, {7}});
  const struct {
    const char* name;
    int32_t x, y;
    uint32_t count;
    bool found;
    std::vector<uint8_t> pixels;
  } cases[] = {
      {"AcrossTheGap", 1, 3, 7, true, {0, 5, 6, 0, 0, 7, 0}},
      {"InsideTheGap", 4, 3, 2, false, {0, 0}},
      {"MissingRow", 2, 4, 2, false, {}},
      {"ExactRun", 6, 3, 1, true, {7}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    CXBitmapPixelBuffer buffer;
    EXPECT_EQ(store.ReadPixels(row.x, row.y, row.count, buffer), row.found);
    if (!row.pixels.empty()) {
      EXPECT_EQ(std::vector<uint8_t>(buffer.GetData(), buffer.GetData() + buffer.GetSize()),
                row.pixels);
    }
  }
}

// Row 1 starts with 1 to 6 at columns 0-5 and 7, 8 at columns 10-11. SpansTwoRuns erases columns 5
// to 10, so the first run now ends at column 4 and the second starts at 11.
TEST(CXBitmapDataStore_Sparse, EraseSplitsCutsAndRemovesRows) {
  const struct {
    const char* name;
    int32_t x;
    uint32_t count;
    std::vector<Span> runs;
  } cases[] = {
      {"SplitsTheMiddle", 2, 2, {{0, {1, 2}}, {4, {5, 6}}, {10, {7, 8}}}},
      {"CutsTheEnd", 4, 2, {{0, {1, 2, 3, 4}}, {10, {7, 8}}}},
      {"CutsTheFront", -5, 6, {{1, {2, 3, 4, 5, 6}}, {10, {7, 8}}}},
      {"SpansTwoRuns", 5, 6, {{0, {1, 2, 3, 4, 5}}, {11, {8}}}},
      {"RemovesAWholeRun", 9, 4, {{0, {1, 2, 3, 4, 5, 6}}}},
      {"MissesEverything", 6, 4, {{0, {1, 2, 3, 4, 5, 6}}, {10, {7, 8}}}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    CXBitmapDataStore_Sparse store;
    Prepare(store);
    Write(store, 1, {0, {1, 2, 3, 4, 5, 6}});
    Write(store, 1, {10, {7, 8}});
    store.ErasePixels(row.x, 1, row.count);
    ExpectRuns(RunsOf(store, 1), row.runs);
  }
  CXBitmapDataStore_Sparse store;
  Prepare(store);
  Write(store, 1, {0, {1, 2}});
  Write(store, 1, {5, {3}});
  // Columns -1 to 8 cover both runs, so the row itself is removed.
  store.ErasePixels(-1, 1, 10);
  EXPECT_EQ(store.GetRowCount(), 0u);
  for (int32_t x = -1; x < 8; ++x) {
    EXPECT_FALSE(store.ContainsPixel(x, 1));
  }
  store.ErasePixels(0, 50, 3);  // A row that does not exist.
  EXPECT_EQ(store.GetRowCount(), 0u);
}

// Row 2 holds runs at 3-4 and 8-10, and row 6 holds one pixel at -4. GetRowExtent returns the run
// piece at or after (x, y), so (9, 2) gives column 9 and 2 pixels. Past a row's last run it moves
// to the next row with runs and takes that row's first run whatever x was, so (11, 2) and (50, 3)
// both reach (-4, 6).
TEST(CXBitmapDataStore_Sparse, ContainsAndRowExtent) {
  CXBitmapDataStore_Sparse store;
  Prepare(store);
  Write(store, 2, {3, {1, 1}});
  Write(store, 2, {8, {2, 2, 2}});
  Write(store, 6, {-4, {3}});
  EXPECT_TRUE(store.ContainsPixel(4, 2));
  EXPECT_FALSE(store.ContainsPixel(5, 2));
  EXPECT_FALSE(store.ContainsPixel(2, 2));
  EXPECT_FALSE(store.ContainsPixel(4, 3));
  const struct {
    const char* name;
    int32_t x, y;
    bool found;
    int32_t spanX, spanY;
    uint32_t count;
  } cases[] = {
      {"InsideARun", 9, 2, true, 9, 2, 2},
      {"BeforeTheRow", -10, 2, true, 3, 2, 2},
      {"InTheGap", 6, 2, true, 8, 2, 3},
      {"PastTheLastRunMovesOn", 11, 2, true, -4, 6, 1},
      {"EmptyRowsSkipped", 50, 3, true, -4, 6, 1},
      {"NothingAfter", 0, 7, false, 0, 0, 0},
      {"PastTheLastRow", -4 + 1, 6, false, 0, 0, 0},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    int32_t spanX = 99;
    int32_t spanY = 99;
    uint32_t count = 99;
    ASSERT_EQ(store.GetRowExtent(row.x, row.y, spanX, spanY, count), row.found);
    if (row.found) {
      EXPECT_EQ(spanX, row.spanX);
      EXPECT_EQ(spanY, row.spanY);
      EXPECT_EQ(count, row.count);
    }
  }
}

TEST(CXBitmapDataStore_Sparse, CloneOwnsItsRuns) {
  CXBitmapDataStore_Sparse store;
  Prepare(store);
  Write(store, 4, {1, {1, 2, 3}});
  Write(store, 120, {0, {4}});
  const std::unique_ptr<CXBitmapDataStore> clone = store.Clone();
  EXPECT_EQ(clone->GetKind(), 0x53504152u);
  EXPECT_EQ(clone->GetAllocatedBounds(), Box2i(0, 0, 100, 121));
  // Both changes touch only the original, so the clone must still hold its own copy of the old
  // bytes.
  Write(store, 4, {1, {9, 9, 9}});
  store.SetBounds(Box2i(0, 0, 1, 1), 1);  // Frees the original's pool.
  auto* sparse = static_cast<CXBitmapDataStore_Sparse*>(clone.get());
  ExpectRuns(RunsOf(*sparse, 4), {{1, {1, 2, 3}}});
  ExpectRuns(RunsOf(*sparse, 120), {{0, {4}}});
}

// 8-byte requests are packed back to back, a 20-byte request takes a 16-aligned 32-byte block, and
// freed blocks are queued by size class.
TEST(CXBitmapDataStore_Sparse, PoolRoundsAlignsAndReuses) {
  CXBitmapSparsePool pool;
  auto* first = static_cast<uint8_t*>(pool.Allocate(8));
  auto* second = static_cast<uint8_t*>(pool.Allocate(8));
  EXPECT_EQ(second, first + 8);  // Small requests are neither rounded nor aligned.
  auto* rounded = static_cast<uint8_t*>(pool.Allocate(20));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(rounded) % 16, 0u);
  EXPECT_EQ(rounded, first + 16);
  auto* next = static_cast<uint8_t*>(pool.Allocate(16));
  EXPECT_EQ(next, rounded + 32);  // 20 took 32.
  pool.Free(32, rounded);
  pool.Free(20, next);  // Queued under 32 too, after the first.
  // Blocks come back in the order they were freed: the 32-byte request gets the first queued
  // block, and 25, also rounded to 32, gets the second.
  EXPECT_EQ(pool.Allocate(32), rounded);
  EXPECT_EQ(pool.Allocate(25), next);
  EXPECT_EQ(pool.GetChunkCount(), 1u);
  void* large = pool.Allocate(CXBitmapSparsePool::kChunkSize + 1);  // A chunk of its own.
  EXPECT_NE(large, nullptr);
  EXPECT_EQ(pool.GetChunkCount(), 2u);
  pool.Reset();
  EXPECT_EQ(pool.GetChunkCount(), 0u);
}

}  // namespace
