// Vector2.h - a point or size with float coordinates.
//
// The plain value shared by the data nodes (struct kind 'vc2f') and the graphics layer.
#pragma once

struct Vector2 {
  float m_x = 0.0f;
  float m_y = 0.0f;
};
