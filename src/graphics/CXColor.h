// CXColor.h - a colour as four floats, red, green, blue and alpha, 0 to 1, with its packed,
// COLORREF and HSV forms and its comparisons.
//
// The channels are the data nodes' DNColor, so a CXColor reads and writes 'col4' data as is.
// Channels are stored unclamped; every conversion to bytes clamps.
#pragma once

#include "datanodes/DNColor.h"

#include <cstdint>

struct CXColor : DNColor {
  CXColor() = default;
  constexpr CXColor(float r, float g, float b, float a = 1.0f) : DNColor(r, g, b, a) {}
  // Implicit: the channels read from a data node are a colour as they stand.
  constexpr CXColor(const DNColor& channels) : DNColor(channels) {}

  // From 0xAABBGGRR: each byte times the float nearest 1/255, so 255 gives exactly 1.
  static CXColor FromPacked(uint32_t packed);
  // To 0xAABBGGRR: each channel clamped to 0 ... 1, times 255, truncated; NaN gives 0.
  static uint32_t ToPacked(const CXColor& color);
  // To 0x00BBGGRR: each channel times 255, then clamped and truncated; alpha is ignored.
  static uint32_t ToCOLORREF(const CXColor& color);
  // All four channels equal as floats: a NaN channel makes Equals false, NotEquals true.
  static bool Equals(const CXColor& a, const CXColor& b);
  static bool NotEquals(const CXColor& a, const CXColor& b);
  // Lexicographic by r, g, b, a; an unordered channel (NaN) moves on to the next one.
  static bool Less(const CXColor& a, const CXColor& b);
  static CXColor Multiply(const CXColor& a, const CXColor& b);
  // Hue in degrees, saturation and value in percent; neither is clamped.
  static CXColor FromHSV(float hue, float saturation, float value, float alpha);
  static void ToHSV(const CXColor& color,
                    float& hue,
                    float& saturation,
                    float& value,
                    float& alpha);
};
