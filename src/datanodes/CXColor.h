// CXColor.h - a colour as four floats: red, green, blue and alpha, 0 to 1.
//
// The plain value shared by the data nodes (struct kind 'col4') and the graphics layer.
#pragma once

struct CXColor {
  float m_r = 0.0f;
  float m_g = 0.0f;
  float m_b = 0.0f;
  float m_a = 1.0f;  // Opaque unless said otherwise.
};
