// Box2i.h - an integer rectangle given by two corners, with an empty flag.
//
// The plain value shared by the data nodes (struct kind 'bx2i') and the graphics layer.
#pragma once

#include <cstdint>

struct Box2i {
  int32_t m_x0 = 0;
  int32_t m_y0 = 0;
  int32_t m_x1 = 0;
  int32_t m_y1 = 0;
  // An empty box covers nothing whatever its corners say; the default box is empty.
  bool m_isEmpty = true;
};
