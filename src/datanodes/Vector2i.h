// Vector2i.h - a point or size with integer coordinates.
//
// The plain value shared by the data nodes (struct kind 'vc2i') and the graphics layer.
#pragma once

#include <cstdint>

struct Vector2i {
  Vector2i() = default;
  constexpr Vector2i(int32_t x, int32_t y) : m_x(x), m_y(y) {}

  friend bool operator==(const Vector2i& a, const Vector2i& b) = default;

  int32_t m_x = 0;
  int32_t m_y = 0;
};
