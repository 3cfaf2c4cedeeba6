// CXColor.h - a colour as four floats: red, green, blue and alpha, 0 to 1.
//
// The plain value shared by the data nodes (struct kind 'col4') and the graphics layer.
// Channels are stored unclamped; every conversion to bytes clamps. The conversions and
// comparisons are defined by the graphics library (graphics/CXColor.cpp).
#pragma once

#include <cstdint>

struct CXColor {
  CXColor() = default;
  constexpr CXColor(float r, float g, float b, float a = 1.0f) : m_r(r), m_g(g), m_b(b), m_a(a) {}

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

  float m_r = 0.0f;
  float m_g = 0.0f;
  float m_b = 0.0f;
  float m_a = 1.0f;  // Opaque unless said otherwise.
};
