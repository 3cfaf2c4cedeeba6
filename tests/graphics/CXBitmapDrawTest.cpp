/*
 * Checks the drawing routines on small bitmaps: ClearBitmapRect, DrawBitmapRect stretching a
 * source into a destination box, and DrawBitmapQuad mapping a source through four corner points
 * and four texture points. Fill sets the bounds and paints every pixel one packed colour, and
 * CountPixels tallies one colour over the bounds. ExpectNear lets each 8-bit channel differ by
 * one, so rounding during resampling does not fail a test.
 */
#include "graphics/CXBitmapDraw.h"

#include "graphics/CXBitmap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

namespace {

// A bitmap of this size with every pixel set to one packed colour.
void Fill(CXBitmap& bitmap, int32_t width, int32_t height, uint32_t packed) {
  ASSERT_EQ(bitmap.SetBounds(Box2i(0, 0, width, height)), CXResult::OK);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      bitmap.SetPixel(x, y, packed);
    }
  }
}

int CountPixels(const CXBitmap& bitmap, uint32_t packed) {
  int count = 0;
  const Box2i box = bitmap.GetBounds();
  for (int32_t y = box.m_y0; y < box.m_y1; ++y) {
    for (int32_t x = box.m_x0; x < box.m_x1; ++x) {
      count += bitmap.GetPixel(x, y) == packed ? 1 : 0;
    }
  }
  return count;
}

void ExpectNear(uint32_t actual, uint32_t expected) {
  for (int shift = 0; shift < 32; shift += 8) {
    EXPECT_LE(std::abs(static_cast<int>(actual >> shift & 0xFF) -
                       static_cast<int>(expected >> shift & 0xFF)),
              1)
        << std::hex << actual << " vs " << expected;
  }
}

// Box (1, 1, 3, 4) clears 2 x 3 = 6 pixels. Empty, inverted and flagged boxes clear nothing. A box
// reaching past the 5-pixel edge also clears nothing at all, not even the part of it inside the
// bitmap.
TEST(CXBitmapDraw, ClearWritesTransparentWhiteInsideTheBox) {
  const struct {
    const char* name;
    Box2i box;
    int cleared;
  } cases[] = {
      {"Inside", Box2i(1, 1, 3, 4), 6},
      {"ZeroWidth", Box2i(2, 0, 2, 5), 0},
      {"Flagged", Box2i(0, 0, 5, 5, true), 0},
      {"Inverted", Box2i(3, 0, 2, 5), 0},
      {"PastTheEdgeWritesNothing", Box2i(3, 0, 6, 2), 0},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    CXBitmap bitmap;
    Fill(bitmap, 5, 5, 0xFF112233);
    ClearBitmapRect(bitmap, row.box);
    EXPECT_EQ(CountPixels(bitmap, 0x00FFFFFF), row.cleared);
    // Every pixel is either cleared or untouched; none ends up with a third value.
    EXPECT_EQ(CountPixels(bitmap, 0xFF112233), 25 - row.cleared);
  }
}

TEST(CXBitmapDraw, RectangleCoversEveryDestinationPixelWithAlphaOne) {
  CXBitmap source;
  Fill(source, 4, 4, 0xFF336699);
  CXBitmap destination;
  Fill(destination, 8, 8, 0x00000000);
  // A 4 x 4 source stretched over 8 x 8 reaches every destination pixel and replaces the
  // transparent destination with the opaque source colour.
  DrawBitmapRect(destination, source, Box2i(0, 0, 8, 8));
  for (int32_t y = 0; y < 8; ++y) {
    for (int32_t x = 0; x < 8; ++x) {
      SCOPED_TRACE(x + 8 * y);
      ExpectNear(destination.GetPixel(x, y), 0xFF336699);
    }
  }
}

TEST(CXBitmapDraw, TransparentSourceKeepsColourButSetsAlpha) {
  CXBitmap source;
  Fill(source, 2, 2, 0x00FFFFFF);
  CXBitmap destination;
  Fill(destination, 4, 4, 0x40102030);
  DrawBitmapRect(destination, source, Box2i(1, 1, 3, 3));
  // The source's zero alpha leaves the destination's colour 0x102030 in place, yet the covered
  // pixels come out with alpha 0xFF.
  EXPECT_EQ(destination.GetPixel(1, 1), 0xFF102030u);
  EXPECT_EQ(destination.GetPixel(2, 2), 0xFF102030u);
  EXPECT_EQ(destination.GetPixel(0, 0), 0x40102030u);  // Outside the rectangle.
  EXPECT_EQ(destination.GetPixel(3, 3), 0x40102030u);
}

TEST(CXBitmapDraw, CounterClockwiseQuadDrawsNothing) {
  CXBitmap source;
  Fill(source, 2, 2, 0xFFFFFFFF);
  CXBitmap destination;
  Fill(destination, 8, 8, 0x00000000);
  const Vector2 points[4] = {Vector2(0, 0), Vector2(0, 8), Vector2(8, 8), Vector2(8, 0)};
  const Vector2 texture[4] = {Vector2(0, 0), Vector2(0, 1), Vector2(1, 1), Vector2(1, 0)};
  // With the corners in this order the quad is not drawn, so all 64 pixels stay zero.
  DrawBitmapQuad(source, destination, points, texture);
  EXPECT_EQ(CountPixels(destination, 0x00000000), 64);
}

TEST(CXBitmapDraw, SamplesWrapAroundTheSourceBothWays) {
  CXBitmap source;
  ASSERT_EQ(source.SetBounds(Box2i(0, 0, 4, 1)), CXResult::OK);
  const uint32_t colours[4] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF};
  for (int32_t x = 0; x < 4; ++x) {
    source.SetPixel(x, 0, colours[x]);
  }
  const struct {
    const char* name;
    float u0, u1;
  } cases[] = {
      {"Ordinary", 0.0f, 1.0f},
      {"OneTurnLeft", -1.0f, 0.0f},
      {"TwoTurnsLeft", -2.0f, -1.0f},
      {"OneTurnRight", 1.0f, 2.0f},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    CXBitmap destination;
    Fill(destination, 4, 1, 0x00000000);
    const Vector2 points[4] = {Vector2(0, 0), Vector2(4, 0), Vector2(4, 1), Vector2(0, 1)};
    const Vector2 texture[4] = {Vector2(row.u0, 0), Vector2(row.u1, 0), Vector2(row.u1, 1),
                                Vector2(row.u0, 1)};
    // Each case shifts the texture's u range by whole turns, yet every destination column gets the
    // same source column as with 0 to 1. So u wraps around the source width in both directions;
    // for example, u = -1 lands on column 0.
    DrawBitmapQuad(source, destination, points, texture);
    for (int32_t x = 0; x < 4; ++x) {
      SCOPED_TRACE(x);
      EXPECT_EQ(destination.GetPixel(x, 0), colours[x]);
    }
  }
}

TEST(CXBitmapDraw, NothingToDrawFromOrInto) {
  CXBitmap empty;
  CXBitmap destination;
  Fill(destination, 4, 4, 0x11223344);
  DrawBitmapRect(destination, empty, Box2i(0, 0, 4, 4));
  EXPECT_EQ(CountPixels(destination, 0x11223344), 16);
  CXBitmap noPixels;
  ASSERT_EQ(noPixels.SetBounds(Box2i(0, 0, 0, 4)), CXResult::OK);
  DrawBitmapRect(destination, noPixels, Box2i(0, 0, 4, 4));
  EXPECT_EQ(CountPixels(destination, 0x11223344), 16);
  DrawBitmapRect(empty, destination, Box2i(0, 0, 4, 4));  // No store: left alone.
  EXPECT_FALSE(empty.HasPixels());
  // Far outside the destination, and with NaN corners: nothing drawn, nothing stalls.
  const Vector2 remote[4] = {Vector2(0, -3e9f), Vector2(4, -3e9f), Vector2(4, 3e9f),
                             Vector2(0, 3e9f)};
  const Vector2 texture[4] = {Vector2(0, 0), Vector2(1, 0), Vector2(1, 1), Vector2(0, 1)};
  CXBitmap source;
  Fill(source, 2, 2, 0xFFFFFFFF);
  DrawBitmapQuad(source, destination, remote, texture);
  // The quad spans columns 0 to 4 and reaches far past the top and bottom, so clipped to the
  // destination it paints all 16 pixels white.
  EXPECT_EQ(CountPixels(destination, 0xFFFFFFFF), 16);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Vector2 broken[4] = {Vector2(nan, 0), Vector2(4, nan), Vector2(4, 4), Vector2(0, 4)};
  // Only completion is checked here: the NaN corners must return without crashing or hanging.
  DrawBitmapQuad(source, destination, broken, texture);
}

}  // namespace
