// Line2.h - a float line through an origin with a direction.
#pragma once

#include "datanodes/Vector2.h"

// The line through (x, y) along (dx, dy); the direction need not be of unit length.
struct Line2 {
  Line2() = default;
  constexpr Line2(float x, float y, float dx, float dy) : m_x(x), m_y(y), m_dx(dx), m_dy(dy) {}

  // The distance of the point from the line, positive on the side the normal (-dy, dx)
  // points to; 0 for every point when the direction is (0, 0).
  static float SignedDistance(const Line2& line, Vector2 point);
  // The parameter t of the foot point (origin + t * direction), not clamped to 0 ... 1; a
  // zero direction gives t = 0.5 and the origin.
  static float Project(const Line2& line, Vector2 point, Vector2& foot);

  float m_x = 0.0f;
  float m_y = 0.0f;
  float m_dx = 0.0f;
  float m_dy = 0.0f;
};
