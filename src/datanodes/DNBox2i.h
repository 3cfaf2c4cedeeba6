// DNBox2i.h - the fields of an integer rectangle as the data nodes store it (struct kind
// 'bx2i'): two corners and an empty flag.
//
// The value type with its operations is Box2i (graphics/Box2i.h), built on these fields;
// the data nodes use the fields only.
#pragma once

#include <cstdint>

struct DNBox2i {
  DNBox2i() = default;
  // A box with these corners; not empty, whatever the corners say.
  constexpr DNBox2i(int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool isEmpty = false)
      : m_x0(x0), m_y0(y0), m_x1(x1), m_y1(y1), m_isEmpty(isEmpty) {}

  friend bool operator==(const DNBox2i& a, const DNBox2i& b) = default;

  int32_t m_x0 = 0;
  int32_t m_y0 = 0;
  int32_t m_x1 = 0;
  int32_t m_y1 = 0;
  // An empty box covers nothing whatever its corners say; the default box is empty.
  bool m_isEmpty = true;
};
