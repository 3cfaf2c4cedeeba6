// CXBitmapDraw.cpp - clearing boxes and drawing quadrilaterals of bitmaps.
#include "graphics/CXBitmapDraw.h"

#include "graphics/CXBitmap.h"
#include "graphics/GeometryMath.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

namespace {

// A row whose first pixel lies further above the destination than this jumps to it directly
// instead of stepping through every scanline, so an absurd quadrilateral cannot stall.
constexpr int64_t kMaxSkippedScanlines = 65536;

// One side of the quadrilateral, walked one scanline at a time from its start corner.
struct Edge {
  // Indices into the four corners; the edge runs from corner start down to corner end.
  int start = 0;
  int end = 0;
  // Screen x and texture coordinates of the edge on the current scanline.
  float x = 0, u = 0, v = 0;
  float dx = 0, du = 0, dv = 0;  // Change per scanline.

  // Places the edge on the given scanline by extrapolating from the start corner with per-scanline
  // slopes, so the scanline may lie before or past the corner. Example: from (10, 2) to (20, 12)
  // gives dx = 1, and scanline 5 gives x = 13.
  void Begin(const Vector2 points[4], const Vector2 texture[4], float scanline) {
    const Vector2& from = points[start];
    const Vector2& to = points[end];
    const float height = to.m_y - from.m_y;
    dx = du = dv = 0.0f;
    // An edge under 0.01 tall keeps zero slopes instead of dividing by a near-zero height, so its
    // x stays at the start corner's.
    if (height > 0.01f) {
      dx = (to.m_x - from.m_x) / height;
      du = (texture[end].m_x - texture[start].m_x) / height;
      dv = (texture[end].m_y - texture[start].m_y) / height;
    }
    const float along = scanline - from.m_y;
    x = from.m_x + along * dx;
    u = texture[start].m_x + along * du;
    v = texture[start].m_y + along * dv;
  }
  void Step() {
    x += dx;
    u += du;
    v += dv;
  }
};

// The true modulo of a texel coordinate, so positions below 0 wrap like those beyond.
uint32_t Wrap(int64_t coordinate, uint32_t size) {
  // The int64 remainder keeps the sign of the coordinate: -1 % 4 is -1, which becomes 3. size must
  // not be 0; Prepare refuses a source of zero width or height.
  const int64_t remainder = coordinate % size;
  return static_cast<uint32_t>(remainder < 0 ? remainder + size : remainder);
}

// Prepare must succeed before PaintSpan. Both bitmaps are held by reference, so they must outlive
// the painter, and the two buffers are reused for every read and write.
class QuadPainter {
 public:
  QuadPainter(const CXBitmap& source, CXBitmap& destination)
      : m_source(source), m_destination(destination) {}

  // False when the source has no pixels to sample.
  bool Prepare() {
    if (!m_source.HasPixels() || !m_destination.HasPixels()) {
      return false;
    }
    const Box2i allocated = m_source.GetAllocatedBounds();
    m_width = static_cast<uint32_t>(allocated.m_x1) - static_cast<uint32_t>(allocated.m_x0);
    m_height = static_cast<uint32_t>(allocated.m_y1) - static_cast<uint32_t>(allocated.m_y0);
    if (Box2i::IsEmpty(allocated) || m_width == 0 || m_height == 0) {
      return false;
    }
    const Box2i requested = m_source.GetBounds();
    // The texture scale is the requested box's right and bottom edge, not its width: for a box (0,
    // 0, 64, 32), u = 0.5 samples column 32.
    m_scaleU = static_cast<float>(static_cast<uint32_t>(requested.m_x1));
    m_scaleV = static_cast<float>(static_cast<uint32_t>(requested.m_y1));
    m_clip = m_destination.GetAllocatedBounds();
    return true;
  }

  // The destination's allocated box, outside which nothing is drawn.
  const Box2i& GetClip() const { return m_clip; }

  void PaintSpan(int32_t y, const Edge& a, const Edge& b) {
    const int32_t xa = FloatToInt32(a.x);
    const int32_t xb = FloatToInt32(b.x);
    // Only a span with a left of b paints; in a counter-clockwise quadrilateral a lies to the
    // right, so nothing is drawn. This also keeps width below from being zero.
    if (!(xa < xb)) {
      return;
    }
    const float width = b.x - a.x;
    // Change of the texel position per destination column.
    const float du = (m_scaleU * b.u - m_scaleU * a.u) / width;
    const float dv = (m_scaleV * b.v - m_scaleV * a.v) / width;
    // Columns outside the clip are dropped; the span is half-open, last excluded.
    const int32_t first = std::max(xa, m_clip.m_x0);
    const int32_t last = std::min(xb, m_clip.m_x1);
    // The start texel is extrapolated from a.x to the clipped first column, so clipping does not
    // shift the texture. Example: a.x = 10, scaled u 0, du 2, first 12 gives r = 4.
    float r = m_scaleU * a.u + (static_cast<float>(first) - a.x) * du;
    float s = m_scaleV * a.v + (static_cast<float>(first) - a.x) * dv;
    for (int32_t column = first; column < last; ++column, r += du, s += dv) {
      PaintPixel(column, y, r, s);
    }
  }

 private:
  void ReadTexel(uint32_t column, uint32_t row, float rgba[4]) {
    if (!m_source.ReadPixels(static_cast<int32_t>(column), static_cast<int32_t>(row), 1, rgba,
                             &m_sourceBuffer)) {
      // A texel that cannot be read is transparent black and adds nothing.
      rgba[0] = rgba[1] = rgba[2] = rgba[3] = 0.0f;
    }
  }

  void PaintPixel(int32_t column, int32_t y, float r, float s) {
    float pixel[4];
    if (!m_destination.ReadPixels(column, y, 1, pixel, &m_destinationBuffer)) {
      pixel[0] = pixel[1] = pixel[2] = pixel[3] = 0.0f;
    }
    const int32_t texelX = FloatToInt32(r);
    const int32_t texelY = FloatToInt32(s);
    const float fx = r - static_cast<float>(texelX);
    const float fy = s - static_cast<float>(texelY);
    // Neighbours wrap: with width 4 and texelX 3, left is 3 and right 0, so the last column blends
    // with the first.
    const uint32_t left = Wrap(texelX, m_width);
    const uint32_t right = Wrap(static_cast<int64_t>(texelX) + 1, m_width);
    const uint32_t top = Wrap(texelY, m_height);
    const uint32_t bottom = Wrap(static_cast<int64_t>(texelY) + 1, m_height);
    float texels[4][4];
    ReadTexel(left, top, texels[0]);
    ReadTexel(right, top, texels[1]);
    ReadTexel(left, bottom, texels[2]);
    ReadTexel(right, bottom, texels[3]);
    // Bilinear weights that sum to 1; fx 0.25 and fy 0.5 give 0.375, 0.125, 0.375, 0.125.
    const float weights[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
    float sample[4] = {0, 0, 0, 0};
    for (int texel = 0; texel < 4; ++texel) {
      for (int channel = 0; channel < 4; ++channel) {
        sample[channel] += texels[texel][channel] * weights[texel];
      }
    }
    // Sample alpha 0 leaves the destination colour, alpha 1 replaces it.
    for (int channel = 0; channel < 3; ++channel) {
      pixel[channel] += (sample[channel] - pixel[channel]) * sample[3];
    }
    pixel[3] = 1.0f;
    static_cast<void>(m_destination.WritePixels(column, y, 1, pixel, &m_destinationBuffer));
  }

  const CXBitmap& m_source;
  CXBitmap& m_destination;
  uint32_t m_width = 0;
  uint32_t m_height = 0;
  float m_scaleU = 0.0f;
  float m_scaleV = 0.0f;
  Box2i m_clip;
  CXBitmapPixelBuffer m_sourceBuffer;
  CXBitmapPixelBuffer m_destinationBuffer;
};

}  // namespace

void ClearBitmapRect(CXBitmap& bitmap, const Box2i& box) {
  // A box of zero width or height passes but writes nothing.
  if (box.m_isEmpty || box.m_x1 < box.m_x0 || box.m_y1 < box.m_y0 || !bitmap.HasPixels()) {
    return;
  }
  // Width in 64 bits so the subtraction cannot overflow int32: x0 = -2^31 with x1 = 2^31 - 1 gives
  // 2^32 - 1.
  const uint64_t width = static_cast<uint64_t>(static_cast<int64_t>(box.m_x1) - box.m_x0);
  CXBitmapPixelBuffer row;
  try {
    // Value-initialised, so every alpha stays 0.
    std::vector<float> white(width * 4);
    for (uint64_t pixel = 0; pixel < width; ++pixel) {
      white[pixel * 4 + 0] = white[pixel * 4 + 1] = white[pixel * 4 + 2] = 1.0f;
    }
    // One encoded row is built once and written to every scanline straight through the store.
    if (!bitmap.GetEncoding()->EncodePixels(row, static_cast<uint32_t>(width), white.data())) {
      return;
    }
  } catch (const std::bad_alloc&) {
    return;  // A row this long could not be written anyway.
  }
  for (int64_t y = box.m_y0; y < box.m_y1; ++y) {
    static_cast<void>(bitmap.GetStore()->WritePixels(box.m_x0, static_cast<int32_t>(y),
                                                     static_cast<uint32_t>(width), row));
  }
}

void DrawBitmapQuad(const CXBitmap& source,
                    CXBitmap& destination,
                    const Vector2 points[4],
                    const Vector2 textureCoordinates[4]) {
  QuadPainter painter(source, destination);
  if (!painter.Prepare()) {
    return;
  }
  // The topmost corner, smallest y; a tie keeps the lower index.
  int top = 0;
  for (int corner = 1; corner < 4; ++corner) {
    if (points[corner].m_y < points[top].m_y) {
      top = corner;
    }
  }
  int64_t scanline = FloatToInt32(points[top].m_y);
  Edge a;  // Toward lower indices.
  Edge b;  // Toward higher indices.
  a.start = b.start = top;
  // a walks to the previous corner, b to the next.
  a.end = (top + 3) % 4;
  b.end = (top + 1) % 4;
  // Each segment moves one edge on; after four moves both start from the same corner.
  for (int move = 0; move < 4; ++move) {
    // Placing both edges anew at each segment start puts the new edge at its right position and
    // drops the error of stepping.
    const float lineY = static_cast<float>(scanline);
    a.Begin(points, textureCoordinates, lineY);
    b.Begin(points, textureCoordinates, lineY);
    // A segment ends at the nearer of the two end corners.
    const int64_t segmentEnd = FloatToInt32(std::min(points[a.end].m_y, points[b.end].m_y));
    // Rows above the clip are otherwise stepped without painting; past 65536 of them, the scanline
    // jumps to the clip top (or the segment end) and the edges are placed again there.
    if (scanline < segmentEnd && painter.GetClip().m_y0 - scanline > kMaxSkippedScanlines) {
      scanline = std::min<int64_t>(painter.GetClip().m_y0, segmentEnd);
      a.Begin(points, textureCoordinates, static_cast<float>(scanline));
      b.Begin(points, textureCoordinates, static_cast<float>(scanline));
    }
    for (; scanline < segmentEnd; ++scanline) {
      if (scanline >= painter.GetClip().m_y1) {
        scanline = segmentEnd;  // Nothing below the destination; later segments restart.
        break;
      }
      if (scanline >= painter.GetClip().m_y0) {
        painter.PaintSpan(static_cast<int32_t>(scanline), a, b);
      }
      a.Step();
      b.Step();
    }
    // The edge whose end corner is reached first moves on; a tie moves b. For an upright
    // rectangle: top is corner 0, the first segment (0 to 1) has no height and moves b to 1 to 2,
    // the second paints rows y0 to y1 - 1 between x0 and x1, and the rest paint nothing.
    if (points[a.end].m_y < points[b.end].m_y) {
      a.start = a.end;
      a.end = (a.end + 3) % 4;
    } else {
      b.start = b.end;
      b.end = (b.end + 1) % 4;
    }
    if (a.start == b.start) {
      break;
    }
  }
}

void DrawBitmapRect(CXBitmap& destination, const CXBitmap& source, const Box2i& box) {
  const float x0 = static_cast<float>(box.m_x0);
  const float y0 = static_cast<float>(box.m_y0);
  const float x1 = static_cast<float>(box.m_x1);
  const float y1 = static_cast<float>(box.m_y1);
  // Corners clockwise from the top-left with texture 0 to 1, so the whole source is scaled onto
  // the box.
  const Vector2 points[4] = {Vector2(x0, y0), Vector2(x1, y0), Vector2(x1, y1), Vector2(x0, y1)};
  const Vector2 texture[4] = {Vector2(0, 0), Vector2(1, 0), Vector2(1, 1), Vector2(0, 1)};
  DrawBitmapQuad(source, destination, points, texture);
}
