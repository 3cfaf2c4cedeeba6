// ZarnDibSection.h - the header of a 32-bit top-down DIB section, whose rows run from the
// top of the picture down, four bytes a pixel in blue, green, red, alpha order.
#pragma once

#include "graphics/GeometryMath.h"

#include <windows.h>

#include <cstdint>

inline BITMAPINFO TopDownDibInfo(int32_t width, int32_t height) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = WrappingSubtract(0, height);  // Negative: the top row first.
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

// A DIB section of that header; bits receives its first byte. Null on failure.
inline HBITMAP CreateTopDownDibSection(HDC dc, int32_t width, int32_t height, void** bits) {
  const BITMAPINFO info = TopDownDibInfo(width, height);
  return ::CreateDIBSection(dc, &info, DIB_RGB_COLORS, bits, nullptr, 0);
}
