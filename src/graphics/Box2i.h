// Box2i.h - an integer rectangle given by two corners, with an empty flag, and the
// operations the drawing, layout and element code share on it.
//
// The fields are the data nodes' DNBox2i, so a Box2i reads and writes 'bx2i' data as is.
#pragma once

#include "datanodes/DNBox2i.h"
#include "datanodes/Vector2i.h"

#include <cstdint>

struct tagRECT;

struct Box2i : DNBox2i {
  Box2i() = default;
  // A box with these corners; not empty, whatever the corners say.
  constexpr Box2i(int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool isEmpty = false)
      : DNBox2i(x0, y0, x1, y1, isEmpty) {}
  // Implicit: the fields read from a data node are a box as they stand.
  constexpr Box2i(const DNBox2i& fields) : DNBox2i(fields) {}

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
};
