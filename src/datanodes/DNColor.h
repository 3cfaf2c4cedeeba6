// DNColor.h - the channels of a colour as the data nodes store it (struct kind 'col4'): four
// floats, red, green, blue and alpha, 0 to 1, stored unclamped.
//
// The value type with its conversions and comparisons is CXColor (graphics/CXColor.h),
// built on these channels; the data nodes use the channels only.
#pragma once

struct DNColor {
  DNColor() = default;
  constexpr DNColor(float r, float g, float b, float a = 1.0f) : m_r(r), m_g(g), m_b(b), m_a(a) {}

  float m_r = 0.0f;
  float m_g = 0.0f;
  float m_b = 0.0f;
  float m_a = 1.0f;  // Opaque unless said otherwise.
};
