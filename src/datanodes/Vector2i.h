// Vector2i.h - a point or size with integer coordinates.
//
// The plain value shared by the data nodes (struct kind 'vc2i') and the graphics layer.
#pragma once

#include <cstdint>

struct Vector2i {
  int32_t m_x = 0;
  int32_t m_y = 0;
};
