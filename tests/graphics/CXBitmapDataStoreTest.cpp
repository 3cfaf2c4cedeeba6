/*
 * Tests CXBitmapDataStore_Traditional with 4-byte pixels: how each layout mode sets the row stride
 * and the allocated bounds, and that empty or impossible boxes hold no pixels. The tests also
 * check when SetBounds keeps or clears pixels, the bounds checks on reads, writes and row extents,
 * and that Clone copies pixels. BufferOf builds the byte buffers that are written.
 */
#include "graphics/CXBitmapDataStore.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <vector>

namespace {

CXBitmapPixelBuffer BufferOf(std::vector<uint8_t> bytes) {
  CXBitmapPixelBuffer buffer;
  EXPECT_TRUE(buffer.Fill(bytes.data(), bytes.size()));
  return buffer;
}

TEST(CXBitmapDataStore, LayoutModesSetStrideAndAllocatedSize) {
  // At 4 bytes a pixel, a width of 10 is 40 bytes. Mode 0 pads that to 64 while 8 pixels stay at
  // 32, and modes 1 and 7 pack rows to 40 and 12. Mode 2 rounds 10 by 3 up to 16 by 8, a stride of
  // 64.
  const struct {
    const char* name;
    int32_t mode;
    Box2i box;
    uint32_t stride;
    Box2i allocated;
  } cases[] = {
      {"PaddedRows", 0, Box2i(0, 0, 10, 3), 64, Box2i(0, 0, 10, 3)},
      {"PackedRows", 1, Box2i(0, 0, 10, 3), 40, Box2i(0, 0, 10, 3)},
      {"PowersOfTwo", 2, Box2i(0, 0, 10, 3), 64, Box2i(0, 0, 16, 8)},
      {"PowerOfTwoStays", 2, Box2i(5, 5, 21, 37), 64, Box2i(5, 5, 21, 37)},
      {"ExactPadding", 0, Box2i(0, 0, 8, 1), 32, Box2i(0, 0, 8, 1)},
      {"OtherModePacks", 7, Box2i(-3, 0, 0, 2), 12, Box2i(-3, 0, 0, 2)},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    CXBitmapDataStore_Traditional store(row.mode);
    store.SetBounds(row.box, 4);
    EXPECT_EQ(store.GetRowStride(), row.stride);
    EXPECT_EQ(store.GetBounds(), row.box);
    EXPECT_EQ(store.GetAllocatedBounds(), row.allocated);
    EXPECT_NE(store.GetPixelAddress(row.box.m_x0, row.box.m_y0), nullptr);
    // The column at the allocated right edge lies outside the store, even where the allocation is
    // wider than the box.
    EXPECT_EQ(store.GetPixelAddress(row.allocated.m_x1, row.box.m_y0), nullptr);
  }
}

TEST(CXBitmapDataStore, BoxesWithoutPixels) {
  const Box2i boxes[] = {Box2i(0, 0, 10, 10, true), Box2i(5, 0, 4, 10), Box2i(0, 5, 10, 4)};
  for (const Box2i& box : boxes) {
    CXBitmapDataStore_Traditional store;
    store.SetBounds(box, 4);
    EXPECT_TRUE(Box2i::IsEmpty(store.GetAllocatedBounds()));
    EXPECT_EQ(store.GetPixelAddress(0, 0), nullptr);
    CXBitmapPixelBuffer buffer;
    EXPECT_FALSE(store.ReadPixels(0, 0, 1, buffer));
  }
  // A size whose block cannot exist is refused like a failed allocation, leaving no pixels.
  CXBitmapDataStore_Traditional huge;
  EXPECT_THROW(huge.SetBounds(Box2i(0, 0, std::numeric_limits<int32_t>::max(), 2), 4),
               std::bad_alloc);
  EXPECT_TRUE(Box2i::IsEmpty(huge.GetAllocatedBounds()));
}

TEST(CXBitmapDataStore, SameBoundsKeepPixelsAndOthersClearThem) {
  CXBitmapDataStore_Traditional store;
  store.SetBounds(Box2i(0, 0, 4, 4), 4);
  // Pixel (1,1) gets bytes 1 to 4; its byte 2 reads 3 while the bounds stay the same, and 0 after
  // the height grows to 5.
  ASSERT_TRUE(store.WritePixels(1, 1, 1, BufferOf({1, 2, 3, 4})));
  store.SetBounds(Box2i(0, 0, 4, 4), 4);
  CXBitmapPixelBuffer buffer;
  ASSERT_TRUE(store.ReadPixels(1, 1, 1, buffer));
  EXPECT_EQ(buffer.GetData()[2], 3);
  store.SetBounds(Box2i(0, 0, 4, 5), 4);
  ASSERT_TRUE(store.ReadPixels(1, 1, 1, buffer));
  EXPECT_EQ(buffer.GetData()[2], 0);
}

TEST(CXBitmapDataStore, ReadsAndWritesStayInsideTheBox) {
  CXBitmapDataStore_Traditional store;
  store.SetBounds(Box2i(2, 3, 12, 6), 4);  // x1 = 12.
  const std::vector<uint8_t> pixels(12, 7);
  // The box spans x 2 to 11 and y 3 to 5: three pixels from x 9 end at the edge 12, while from x
  // 10 they cross it. A count of 0xFFFFFFFF wraps and is refused, and a count of 0 at x 12 is
  // accepted.
  const struct {
    const char* name;
    int32_t x, y;
    uint32_t count;
    bool inside;
  } cases[] = {
      {"EndsAtRightEdge", 9, 3, 3, true},
      {"OnePastRightEdge", 10, 3, 3, false},
      {"LeftOfBox", 1, 3, 3, false},
      {"AboveBox", 5, 2, 1, false},
      {"LastRow", 5, 5, 1, true},
      {"BelowBox", 5, 6, 1, false},
      {"CountWraps", 9, 3, 0xFFFFFFFFu, false},
      {"Empty", 12, 4, 0, true},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    CXBitmapPixelBuffer buffer;
    EXPECT_EQ(store.ReadPixels(row.x, row.y, row.count, buffer), row.inside);
    CXBitmapPixelBuffer source = BufferOf(pixels);
    // The source holds 12 bytes, three pixels, so only counts up to 3 are written.
    if (row.count <= 3) {
      EXPECT_EQ(store.WritePixels(row.x, row.y, row.count, source), row.inside);
    }
  }
  // A buffer with too few bytes writes nothing.
  CXBitmapPixelBuffer shortBuffer = BufferOf({9, 9, 9, 9, 9, 9, 9});
  // Two pixels need 8 bytes and the buffer has 7; row 4 was never written above, so its first byte
  // still reading 0 shows nothing was written.
  EXPECT_FALSE(store.WritePixels(2, 4, 2, shortBuffer));
  CXBitmapPixelBuffer buffer;
  ASSERT_TRUE(store.ReadPixels(2, 4, 2, buffer));
  EXPECT_EQ(buffer.GetData()[0], 0);
  EXPECT_TRUE(store.ContainsPixel(11, 5));
  EXPECT_FALSE(store.ContainsPixel(12, 5));
}

TEST(CXBitmapDataStore, RowExtentIsTheWholeRow) {
  CXBitmapDataStore_Traditional store;
  store.SetBounds(Box2i(2, 3, 12, 6), 4);
  // An extent runs from the clamped start to the end of its row. An x below 2 starts at 2 with 10
  // pixels, a y above 3 starts at row 3, and an x of 12 or more moves to the next row. Past the
  // last row, or below the box, there is none.
  const struct {
    const char* name;
    int32_t x, y;
    bool found;
    int32_t spanX, spanY;
    uint32_t count;
  } cases[] = {
      {"Inside", 5, 4, true, 5, 4, 7},           {"LeftOfBox", -100, 4, true, 2, 4, 10},
      {"AboveBox", 5, 0, true, 5, 3, 7},         {"PastRowEndMovesDown", 12, 3, true, 2, 4, 10},
      {"PastLastRowEnd", 12, 5, false, 0, 0, 0}, {"BelowBox", 5, 6, false, 0, 0, 0},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    int32_t spanX = -1;
    int32_t spanY = -1;
    uint32_t count = 99;
    ASSERT_EQ(store.GetRowExtent(row.x, row.y, spanX, spanY, count), row.found);
    if (row.found) {
      EXPECT_EQ(spanX, row.spanX);
      EXPECT_EQ(spanY, row.spanY);
      EXPECT_EQ(count, row.count);
    }
  }
  CXBitmapDataStore_Traditional empty;
  int32_t spanX = 0;
  int32_t spanY = 0;
  uint32_t count = 0;
  EXPECT_FALSE(empty.GetRowExtent(0, 0, spanX, spanY, count));
}

TEST(CXBitmapDataStore, CloneCopiesPixelsIndependently) {
  CXBitmapDataStore_Traditional store(2);
  store.SetBounds(Box2i(0, 0, 3, 3), 4);
  ASSERT_TRUE(store.WritePixels(2, 2, 1, BufferOf({1, 2, 3, 4})));
  // In mode 2 the allocation may exceed the box; the clone must match its allocation and stride,
  // and still read 1 after the original is rewritten.
  const std::unique_ptr<CXBitmapDataStore> clone = store.Clone();
  EXPECT_EQ(clone->GetKind(), 0x54524144u);
  EXPECT_EQ(clone->GetAllocatedBounds(), store.GetAllocatedBounds());
  EXPECT_EQ(clone->GetRowStride(), store.GetRowStride());
  ASSERT_TRUE(store.WritePixels(2, 2, 1, BufferOf({5, 6, 7, 8})));
  CXBitmapPixelBuffer buffer;
  ASSERT_TRUE(clone->ReadPixels(2, 2, 1, buffer));
  EXPECT_EQ(buffer.GetData()[0], 1);
}

}  // namespace
