// GWBufferTest.cpp - the GDI off-screen buffer.
#include "graphics/GWBuffer.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

TEST(GWBuffer, BeginMakesATopDownBufferOfTheBoxSize) {
  GWBuffer buffer;
  EXPECT_EQ(buffer.GetDC(), nullptr);
  ASSERT_TRUE(buffer.Begin(Box2i(10, 20, 110, 70)));
  EXPECT_EQ(buffer.GetWidth(), 100);
  EXPECT_EQ(buffer.GetHeight(), 50);
  EXPECT_EQ(buffer.GetRowStride(), 400);
  ASSERT_NE(buffer.GetDC(), nullptr);
  ASSERT_NE(buffer.GetPixels(), nullptr);

  // Top-down: the first row in memory is the top row drawn.
  RECT top = {0, 0, 100, 1};
  const HBRUSH red = ::CreateSolidBrush(RGB(255, 0, 0));
  ::FillRect(buffer.GetDC(), &top, red);
  ::DeleteObject(red);
  ::GdiFlush();
  const uint8_t* pixels = buffer.GetPixels();
  EXPECT_EQ(pixels[2], 255);  // Red of (0, 0): bytes run blue, green, red.
  EXPECT_EQ(pixels[0], 0);
  EXPECT_EQ(pixels[400 + 2], 0);  // (0, 1) untouched.

  buffer.End();
  EXPECT_EQ(buffer.GetDC(), nullptr);
  EXPECT_EQ(buffer.GetPixels(), nullptr);
  ASSERT_TRUE(buffer.Begin(Box2i(0, 0, 8, 8)));  // Usable again after End.
  EXPECT_EQ(buffer.GetRowStride(), 32);
}

}  // namespace
