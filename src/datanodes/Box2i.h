// Box2i.h - an integer rectangle given by two corners, with an empty flag.
//
// The plain value shared by the data nodes (struct kind 'bx2i') and the graphics layer. The
// operations on boxes are defined by the graphics library (graphics/Box2i.cpp); the data
// nodes use the fields only.
#pragma once

#include "datanodes/Vector2i.h"

#include <cstdint>

struct tagRECT;

struct Box2i {
  Box2i() = default;
  // A box with these corners; not empty, whatever the corners say.
  constexpr Box2i(int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool isEmpty = false)
      : m_x0(x0), m_y0(y0), m_x1(x1), m_y1(y1), m_isEmpty(isEmpty) {}

  // The canonical empty box: (0, 0, 0, 0) with the flag set.
  static constexpr Box2i Empty() { return Box2i(); }

  // True when flagged, or when x1 < x0 or y1 < y0. A box of width or height exactly 0 is not
  // empty by this test, although it contains no point.
  static bool IsEmpty(const Box2i& box);
  // The flag clear and x0 <= x < x1, y0 <= y < y1.
  static bool Contains(const Box2i& box, Vector2i point);
  // Each corner moved with SaturatingAdd; the flag is copied.
  static Box2i Translated(const Box2i& box, Vector2i offset);
  static void Translate(Box2i& box, Vector2i offset);
  // The bounding box: an empty a gives b unchanged (flag included), then an empty b gives a.
  static Box2i Union(const Box2i& a, const Box2i& b);
  // The overlap of the coordinates (the flags are not looked at); flagged unless it has a
  // positive width and height.
  static Box2i Intersect(const Box2i& a, const Box2i& b);
  // The corners clamped to the GDI range -32768 ... 32767; the flag is not looked at.
  static tagRECT ToGdiRect(const Box2i& box);

  friend bool operator==(const Box2i& a, const Box2i& b) = default;

  int32_t m_x0 = 0;
  int32_t m_y0 = 0;
  int32_t m_x1 = 0;
  int32_t m_y1 = 0;
  // An empty box covers nothing whatever its corners say; the default box is empty.
  bool m_isEmpty = true;
};
