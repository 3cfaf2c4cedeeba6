// Line2.cpp - distance from and projection onto a float line.
#include "graphics/Line2.h"

#include <cmath>

float Line2::SignedDistance(const Line2& line, Vector2 point) {
  const float length = std::sqrt(line.m_dx * line.m_dx + line.m_dy * line.m_dy);
  // Written negated so that a NaN length also gives 0.
  if (!(length > 0.0f)) {
    return 0.0f;
  }
  // Example: line (0, 0, 1, 0) and point (3, 2) give normal (0, 1) and distance 2.
  return (point.m_x - line.m_x) * (-line.m_dy / length) +
         (point.m_y - line.m_y) * (line.m_dx / length);
}

float Line2::Project(const Line2& line, Vector2 point, Vector2& foot) {
  const float lengthSquared = line.m_dx * line.m_dx + line.m_dy * line.m_dy;
  float t = 0.5f;
  if (lengthSquared != 0.0f) {
    // Example: line (0, 0, 2, 0) and point (3, 5) give t = 6 / 4 = 1.5 and foot (3, 0).
    t = ((point.m_x - line.m_x) * line.m_dx + (point.m_y - line.m_y) * line.m_dy) / lengthSquared;
  }
  foot = Vector2(line.m_x + t * line.m_dx, line.m_y + t * line.m_dy);
  return t;
}
