// Box2i.cpp - the operations on integer boxes that the graphics and layout code share.
#include "graphics/Box2i.h"

#include "graphics/GeometryMath.h"

#include <windows.h>

#include <algorithm>

bool Box2i::IsEmpty(const Box2i& box) {
  return box.m_isEmpty || box.m_y1 < box.m_y0 || box.m_x1 < box.m_x0;
}

bool Box2i::Contains(const Box2i& box, Vector2i point) {
  return !box.m_isEmpty && box.m_x0 <= point.m_x && point.m_x < box.m_x1 && box.m_y0 <= point.m_y &&
         point.m_y < box.m_y1;
}

Box2i Box2i::Translated(const Box2i& box, Vector2i offset) {
  return Box2i(SaturatingAdd(box.m_x0, offset.m_x), SaturatingAdd(box.m_y0, offset.m_y),
               SaturatingAdd(box.m_x1, offset.m_x), SaturatingAdd(box.m_y1, offset.m_y),
               box.m_isEmpty);
}

void Box2i::Translate(Box2i& box, Vector2i offset) {
  box = Translated(box, offset);
}

Box2i Box2i::Union(const Box2i& a, const Box2i& b) {
  // Only IsEmpty decides here, so a zero-width box that is not flagged still stretches the result:
  // (0, 0, 0, 5) with (10, 10, 20, 20) gives (0, 0, 20, 20), built unflagged.
  if (IsEmpty(a)) {
    return b;
  }
  if (IsEmpty(b)) {
    return a;
  }
  return Box2i(std::min(a.m_x0, b.m_x0), std::min(a.m_y0, b.m_y0), std::max(a.m_x1, b.m_x1),
               std::max(a.m_y1, b.m_y1));
}

Box2i Box2i::Intersect(const Box2i& a, const Box2i& b) {
  // Disjoint boxes give crossed corners: (0, 0, 5, 5) and (10, 10, 20, 20) give (10, 10, 5, 5),
  // which the next step then flags.
  Box2i overlap(std::max(a.m_x0, b.m_x0), std::max(a.m_y0, b.m_y0), std::min(a.m_x1, b.m_x1),
                std::min(a.m_y1, b.m_y1));
  overlap.m_isEmpty = !(overlap.m_x1 > overlap.m_x0 && overlap.m_y1 > overlap.m_y0);
  return overlap;
}

tagRECT Box2i::ToGdiRect(const Box2i& box) {
  constexpr int32_t kLow = -32768;
  constexpr int32_t kHigh = 32767;
  RECT rect;
  // Left and top are only ever raised and right and bottom only ever lowered, each to the signed
  // 16-bit limits.
  rect.left = std::max(box.m_x0, kLow);
  rect.top = std::max(box.m_y0, kLow);
  rect.right = std::min(box.m_x1, kHigh);
  rect.bottom = std::min(box.m_y1, kHigh);
  return rect;
}
