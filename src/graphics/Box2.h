// Box2.h - a float box, the measured extent of drawn text.
#pragma once

// A float box with the meanings of Box2i: x1 and y1 exclusive, and an empty flag.
struct Box2 {
  Box2() = default;
  constexpr Box2(float x0, float y0, float x1, float y1, bool isEmpty = false)
      : m_x0(x0), m_y0(y0), m_x1(x1), m_y1(y1), m_isEmpty(isEmpty) {}

  float m_x0 = 0.0f;
  float m_y0 = 0.0f;
  float m_x1 = 0.0f;
  float m_y1 = 0.0f;
  bool m_isEmpty = true;
};
