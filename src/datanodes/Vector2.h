// Vector2.h - a point or size with float coordinates.
//
// The plain value shared by the data nodes (struct kind 'vc2f') and the graphics layer.
#pragma once

struct Vector2 {
  Vector2() = default;
  constexpr Vector2(float x, float y) : m_x(x), m_y(y) {}

  float m_x = 0.0f;
  float m_y = 0.0f;
};
