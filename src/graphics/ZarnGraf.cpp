// ZarnGraf.cpp - construction, named colours, brushes, rectangles, regions, the clip stack,
// lines and gradients of the drawing context.
#include "graphics/ZarnGraf.h"

#include "graphics/GeometryMath.h"
#include "graphics/Line2.h"
#include "graphics/ZarnGdiCalls.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Room reserved on the first push: the base entry plus seven nested pushes fit before the clip
// stack reallocates.
constexpr int kInitialClipRoom = 8;
// The gradient's vertex channels run to 0xFF00: one byte's worth in the high byte.
constexpr float kVertexChannelMax = 65280.0f;

// Component-wise sum for the drawing offset and line ends; each component goes through
// WrappingAdd.
Vector2i Add(Vector2i a, Vector2i b) {
  return Vector2i(WrappingAdd(a.m_x, b.m_x), WrappingAdd(a.m_y, b.m_y));
}

// Keeps the low three bytes of the packed colour; GDI reads a COLORREF with a non-zero top byte as
// something other than a plain colour.
COLORREF ColorRefOf(const CXColor& color) {
  return CXColor::ToPacked(color) & 0xFFFFFF;
}

// Maps 0 ... 1 onto the vertex channel range: 1.0 gives 65280 (0xFF00) and 0.5 gives 32640
// (0x7F80); values outside the range are clamped first.
COLOR16 VertexChannel(float channel) {
  // std::clamp keeps a NaN, which the conversion then maps to 0.
  return static_cast<COLOR16>(FloatToUInt32(std::clamp(channel, 0.0f, 1.0f) * kVertexChannelMax));
}

}  // namespace

// Delegates, then records the window so that the destructor gives the context back with ReleaseDC.
ZarnGraf::ZarnGraf(HDC dc, HWND window, CXRefPtr<UIAppearanceColors> colors)
    : ZarnGraf(dc, std::move(colors)) {
  m_window = window;
}

ZarnGraf::ZarnGraf(HDC dc, CXRefPtr<UIAppearanceColors> colors)
    : m_dc(dc), m_colors(std::move(colors)) {
  // Null colours are replaced here, so GetColor can always dereference m_colors.
  if (!m_colors) {
    m_colors = CXMakeRef<UIAppearanceColorsNative>();
  }
  // The viewport origin is read once, here; SelectClip adds it because SelectClipRgn takes device
  // coordinates.
  if (m_dc != nullptr) {
    POINT origin = {};
    ::GetViewportOrgEx(m_dc, &origin);
    m_viewportOrigin = Vector2i(origin.x, origin.y);
  }
}

ZarnGraf::~ZarnGraf() {
  // Slots never filled stay null and are skipped.
  for (HBRUSH brush : m_brushes) {
    if (brush != nullptr) {
      ::DeleteObject(brush);
    }
  }
  if (m_window != nullptr) {
    ::ReleaseDC(m_window, m_dc);
  }
}

CXColor ZarnGraf::GetColor(int32_t colorNumber) const {
  return m_colors->GetColor(colorNumber);
}

// A linear search, newest slot first. A hit does not move its slot, so eviction follows creation
// order, not use. For example, with all eight slots full, a ninth colour deletes the brush in slot
// 7, shifts slots 0 ... 6 to 1 ... 7 and puts the new brush in slot 0.
HBRUSH ZarnGraf::GetSolidBrush(const CXColor& color) {
  for (int slot = 0; slot < kBrushCacheSize; ++slot) {
    if (m_brushes[slot] != nullptr && CXColor::Equals(m_brushColors[slot], color)) {
      return m_brushes[slot];
    }
  }
  if (m_brushes[kBrushCacheSize - 1] != nullptr) {
    ::DeleteObject(m_brushes[kBrushCacheSize - 1]);
  }
  std::move_backward(m_brushes, m_brushes + kBrushCacheSize - 1, m_brushes + kBrushCacheSize);
  std::move_backward(m_brushColors, m_brushColors + kBrushCacheSize - 1,
                     m_brushColors + kBrushCacheSize);
  // If the brush cannot be made, slot 0 holds null, the search skips it, and the null brush is
  // returned to the caller.
  m_brushes[0] = GetZarnGdiCalls().createSolidBrush(ColorRefOf(color));
  m_brushColors[0] = color;
  return m_brushes[0];
}

void ZarnGraf::FillRect(const Box2i& box, const CXColor& color) {
  // The box is moved by the drawing offset first; ToGdiRect then turns it into a RECT.
  const RECT rect = Box2i::ToGdiRect(Box2i::Translated(box, m_offset));
  ::FillRect(m_dc, &rect, GetSolidBrush(color));
}

void ZarnGraf::FrameRect(const Box2i& box, const CXColor& color) {
  const RECT rect = Box2i::ToGdiRect(Box2i::Translated(box, m_offset));
  ::FrameRect(m_dc, &rect, GetSolidBrush(color));
}

// A system colour brush, which is not added to the cache and not deleted.
void ZarnGraf::FillRectSysColor(const Box2i& box) {
  const RECT rect = Box2i::ToGdiRect(Box2i::Translated(box, m_offset));
  ::FillRect(m_dc, &rect, ::GetSysColorBrush(COLOR_HIGHLIGHT));
}

void ZarnGraf::FillRegion(const ZarnRegion& region, const CXColor& color) {
  ZarnRegion moved = ZarnRegion::Offset(region, m_offset);
  ::FillRgn(m_dc, ZarnRegion::GetHRGN(moved), GetSolidBrush(color));
}

void ZarnGraf::FillRegionWithColor(const ZarnRegion& region, bool focused) {
  // A zero offset keeps the origin, so the region's bounds land where the region is; the clip
  // trims the filled bounding box to the region's shape.
  PushClip(region, Vector2i(0, 0));
  FillRect(ZarnRegion::GetBounds(region),
           GetColor(focused ? kColorHighlight : kColorUnfocusedSelection));
  PopClip();
}

void ZarnGraf::SelectClip(const ZarnRegion& region) {
  ZarnRegion device = ZarnRegion::Offset(region, m_viewportOrigin);
  ::SelectClipRgn(m_dc, ZarnRegion::GetHRGN(device));
}

void ZarnGraf::PushClip(const ZarnRegion& region, Vector2i offset) {
  // The first push records the context's clip box, with the current offset, as a base entry; a
  // complex clip is kept only as its bounding box. The base entry stays under every later push.
  if (m_clips.empty()) {
    m_clips.reserve(kInitialClipRoom);
    RECT clip = {};
    ::GetClipBox(m_dc, &clip);
    const bool empty = clip.left >= clip.right || clip.top >= clip.bottom;
    m_clips.push_back(
        {ZarnRegion::FromBox(Box2i(clip.left, clip.top, clip.right, clip.bottom, empty)),
         m_offset});
  }
  // The region is moved into logical coordinates before it is intersected with the top entry, so
  // each clip can only shrink the one below it.
  ZarnRegion clipped =
      ZarnRegion::Intersect(m_clips.back().region, ZarnRegion::Offset(region, m_offset));
  SelectClip(clipped);
  // The offset changes after the intersection: the region is given in the coordinates before this
  // push's offset.
  m_offset = Add(m_offset, offset);
  m_clips.push_back({std::move(clipped), m_offset});
}

void ZarnGraf::PopClip() {
  if (m_clips.empty()) {
    return;  // Unbalanced: nothing to restore.
  }
  m_clips.pop_back();
  // Only an unbalanced pop removes the base entry; the clip and offset then stay as they were.
  if (m_clips.empty()) {
    return;
  }
  SelectClip(m_clips.back().region);
  m_offset = m_clips.back().offset;
}

// For example, box (0, 0, 100, 50), offset (10, 20) and clip box (0, 0, 80, 200) give the moved
// box (10, 20, 110, 70), then (10, 20, 80, 70) after the intersection, and (0, 0, 70, 50) back in
// element coordinates.
Box2i ZarnGraf::GetClipBounds(const Box2i& box) {
  RECT clip = {};
  const int kind = ::GetClipBox(m_dc, &clip);
  const Box2i none(box.m_x0, box.m_y0, box.m_x0, box.m_y0, true);
  if (kind == NULLREGION) {
    return none;
  }
  // GetClipBox failed: the box is answered whole.
  if (kind != SIMPLEREGION && kind != COMPLEXREGION) {
    return box;
  }
  const Box2i moved = Box2i::Translated(box, m_offset);
  const int32_t x0 = std::max<int32_t>(moved.m_x0, clip.left);
  const int32_t y0 = std::max<int32_t>(moved.m_y0, clip.top);
  const int32_t x1 = std::min<int32_t>(moved.m_x1, clip.right);
  const int32_t y1 = std::min<int32_t>(moved.m_y1, clip.bottom);
  if (x1 <= x0 || y1 <= y0) {
    return none;
  }
  return Box2i(SaturatingSubtract(x0, m_offset.m_x), SaturatingSubtract(y0, m_offset.m_y),
               SaturatingSubtract(x1, m_offset.m_x), SaturatingSubtract(y1, m_offset.m_y));
}

// ---- Lines ----

template <class Draw>
void ZarnGraf::WithPen(const CXColor& color, Draw&& draw) {
  // A fresh pen for each call, one pixel wide whatever the weight; the previous pen is selected
  // back before this one is deleted.
  const HPEN pen = ::CreatePen(PS_SOLID, 1, ColorRefOf(color));
  const HGDIOBJ previous = ::SelectObject(m_dc, pen);
  draw();
  ::SelectObject(m_dc, previous);
  ::DeleteObject(pen);
}

void ZarnGraf::MoveAndLine(Vector2i from, Vector2i to) {
  const Vector2i start = Add(from, m_offset);
  const Vector2i end = Add(to, m_offset);
  ::MoveToEx(m_dc, start.m_x, start.m_y, nullptr);
  ::LineTo(m_dc, end.m_x, end.m_y);
}

void ZarnGraf::DrawLine(Vector2i from, Vector2i to, const CXColor& color, float /*weight*/) {
  WithPen(color, [&] { MoveAndLine(from, to); });
}

void ZarnGraf::DrawLineIfVisible(Vector2i from, Vector2i to, const CXColor& color, float weight) {
  // The negated comparison also rejects a NaN weight.
  if (!(weight > 0.0f)) {
    return;
  }
  DrawLine(from, to, color, weight);
}

void ZarnGraf::DrawLineFloat(Vector2 from, Vector2 to, const CXColor& color, float weight) {
  // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
  const auto round = [](float value) { return FloatToInt32(RoundHalfAwayFromZero(value)); };
  DrawLineIfVisible(Vector2i(round(from.m_x), round(from.m_y)),
                    Vector2i(round(to.m_x), round(to.m_y)), color, weight);
}

void ZarnGraf::DrawPolyline(const ZarnPolylineVertex* vertices,
                            int32_t count,
                            const CXColor& color) {
  // Each segment goes through DrawLine and so gets its own pen; DrawLineVariant shares one pen
  // across all its segments.
  for (int32_t index = 1; vertices != nullptr && index < count; ++index) {
    DrawLine(vertices[index - 1].position, vertices[index].position, color, 1.0f);
  }
}

void ZarnGraf::DrawLineVariant(const ZarnLineSegment* segments,
                               int32_t count,
                               const CXColor& color) {
  if (segments == nullptr || count <= 0) {
    return;
  }
  WithPen(color, [&] {
    for (int32_t index = 0; index < count; ++index) {
      MoveAndLine(segments[index].from, segments[index].to);
    }
  });
}

// ---- Gradient ----

void ZarnGraf::FillGradient(Vector2 from, Vector2 to, const std::map<float, CXColor>& stops) {
  const float ax = from.m_x + static_cast<float>(m_offset.m_x);
  const float ay = from.m_y + static_cast<float>(m_offset.m_y);
  const float dx = to.m_x + static_cast<float>(m_offset.m_x) - ax;
  const float dy = to.m_y + static_cast<float>(m_offset.m_y) - ay;
  const Line2 axis(ax, ay, dx, dy);

  // The clip bounds of an unbounded box, moved back by the offset, give the visible area in the
  // same coordinates as ax and ay.
  const Box2i everything(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min(),
                         std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max());
  const Box2i visible = Box2i::Translated(GetClipBounds(everything), m_offset);
  if (Box2i::IsEmpty(visible) || stops.size() < 2) {
    return;
  }
  const float lengthSquared = dx * dx + dy * dy;
  float first = std::numeric_limits<float>::max();  // S and V: the extent along the axis.
  float last = std::numeric_limits<float>::lowest();
  float acrossMin = std::numeric_limits<float>::max();  // W and X: the extent across it.
  float acrossMax = std::numeric_limits<float>::lowest();
  const int32_t xs[2] = {visible.m_x0, visible.m_x1};
  const int32_t ys[2] = {visible.m_y0, visible.m_y1};
  for (const int32_t y : ys) {
    for (const int32_t x : xs) {
      const Vector2 corner(static_cast<float>(x), static_cast<float>(y));
      // t is the corner's projection onto from -> to, as a fraction of its length; a zero-length
      // axis gives every corner 0.5, so first equals last.
      const float t = lengthSquared != 0.0f
                          ? ((corner.m_x - ax) * dx + (corner.m_y - ay) * dy) / lengthSquared
                          : 0.5f;
      const float u = Line2::SignedDistance(axis, corner);
      first = std::min(first, t);
      last = std::max(last, t);
      acrossMin = std::min(acrossMin, u);
      acrossMax = std::max(acrossMax, u);
    }
  }
  const float length = std::sqrt(lengthSquared);
  // The unit normal (-dy, dx) / length turns the across distances back into positions.
  const float nx = length > 0.0f ? -dy / length : 0.0f;
  const float ny = length > 0.0f ? dx / length : 0.0f;

  const auto vertex = [&](float t, float across, const CXColor& color) {
    TRIVERTEX made = {};
    made.x = FloatToInt32(ax + dx * t + nx * across);
    made.y = FloatToInt32(ay + dy * t + ny * across);
    made.Red = VertexChannel(color.m_r);
    made.Green = VertexChannel(color.m_g);
    made.Blue = VertexChannel(color.m_b);
    made.Alpha = 0xFF00;
    return made;
  };
  for (auto stop = stops.begin(), next = std::next(stop); next != stops.end(); ++stop, ++next) {
    // Stop keys map 0 ... 1 onto [first, last]: with first -0.5 and last 1.5, a stop at 0.25 lands
    // at t = 0.
    const float ts = first + (last - first) * stop->first;
    const float tn = first + (last - first) * next->first;
    TRIVERTEX vertices[4] = {
        vertex(ts, acrossMin, stop->second), vertex(ts, acrossMax, stop->second),
        vertex(tn, acrossMin, next->second), vertex(tn, acrossMax, next->second)};
    // The two triangles cover the band between the two stops, from acrossMin to acrossMax, so
    // together the bands span the visible area.
    GRADIENT_TRIANGLE triangles[2] = {{0, 1, 2}, {1, 3, 2}};
    ::GdiGradientFill(m_dc, vertices, 4, triangles, 2, GRADIENT_FILL_TRIANGLE);
  }
}
