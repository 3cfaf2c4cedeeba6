// ZarnGraf.h - the drawing context framework-drawn controls paint through: rectangles,
// regions, lines, gradients, text, bitmaps and images over a GDI device context, with a
// stack of clips that moves the drawing origin, named colours and a small brush cache.
//
// Made for one paint on its device context and handed down the element tree; a parent
// pushes a child's clip and origin before the child paints and pops them after.
// GUI thread only, like the device context it wraps.
#pragma once

#include "graphics/Box2.h"
#include "graphics/Box2i.h"
#include "graphics/CXColor.h"
#include "graphics/UIAppearanceColors.h"
#include "graphics/ZarnRegion.h"
#include "datanodes/Vector2.h"
#include "datanodes/Vector2i.h"
#include "foundation/CXRefPtr.h"
#include "foundation/CXStringArgument.h"

#include <windows.h>

#include <cstdint>
#include <map>
#include <vector>

class CXImage;
class CXTextStyle;
class CXTextStyleCache;
class UIBitmap;

// A vertex of DrawPolyline: its position and a colour the line does not read.
struct ZarnPolylineVertex {
  Vector2i position;
  CXColor color;
};

// One separate segment of DrawLineVariant.
struct ZarnLineSegment {
  Vector2i from;
  Vector2i to;
};

class ZarnGraf : public UIAppearanceColors {
 public:
  static constexpr int kBrushCacheSize = 8;

  // A window's own context (GetWindowDC): given back with ReleaseDC on destruction. Null
  // colours answer the native colours.
  ZarnGraf(HDC dc, HWND window, CXRefPtr<UIAppearanceColors> colors);
  // A context the caller owns; dc may be null.
  explicit ZarnGraf(HDC dc, CXRefPtr<UIAppearanceColors> colors = nullptr);
  // Public so that a paint can keep its context on the stack. The clip selected into the
  // device context stays selected.
  ~ZarnGraf() override;

  // The named colour of the colours the context was made with.
  CXColor GetColor(int32_t colorNumber) const override;

  // Coordinates are the painting element's: the drawing offset is added before GDI sees
  // them, and rectangles are clamped to GDI's 16-bit range.
  virtual void FillRect(const Box2i& box, const CXColor& color);
  virtual void FrameRect(const Box2i& box, const CXColor& color);
  // With the system selection colour.
  virtual void FillRectSysColor(const Box2i& box);
  // Named colour 13 when focused, else 14, clipped to the region.
  virtual void FillRegionWithColor(const ZarnRegion& region, bool focused);
  virtual void FillRegion(const ZarnRegion& region, const CXColor& color);

  // The visible part of the box; a flagged box of size 0 at its corner when none is.
  virtual Box2i GetClipBounds(const Box2i& box);
  // Clips to the region (in the current coordinates) within the current clip and moves the
  // origin by offset. Pair each push with a PopClip in the same scope.
  virtual void PushClip(const ZarnRegion& region, Vector2i offset);
  // Restores the clip and origin before the last push; nothing on an empty stack.
  virtual void PopClip();

  // One line, no background, in the style's colour; y is the baseline (the line box ends 3
  // pixels below it). At most max(1, 24576 / size) bytes are drawn, cut at a character.
  virtual void DrawText(int32_t x,
                        int32_t y,
                        CXStringArgument text,
                        CXTextStyle& style,
                        CXTextStyleCache* cache);
  // As DrawText, but each character (code point; an undecodable byte counts as one) starts
  // where the one before it started plus its entry in advances: the glyphs sit where a
  // layout that measured them one by one placed them, not where the font's own spacing of
  // the whole string would (which can differ by several pixels over a line). With a count
  // that does not match the characters, as DrawText.
  virtual void DrawTextWithAdvances(int32_t x,
                                    int32_t y,
                                    CXStringArgument text,
                                    const std::vector<int32_t>& advances,
                                    CXTextStyle& style,
                                    CXTextStyleCache* cache);
  // The box the text takes at (x, y) within maxWidth; flagged and zero when empty or the
  // font has no metrics.
  virtual Box2 MeasureStyledText(CXStringArgument text,
                                 int32_t x,
                                 int32_t y,
                                 int32_t maxWidth,
                                 int32_t unused,
                                 CXTextStyle& style,
                                 CXTextStyleCache* cache);
  // One line within maxWidth: whole when it fits, else cut at a character and ended with
  // "…"; nothing when not even the first character and "…" fit.
  virtual void DrawStyledText(int32_t x,
                              int32_t y,
                              CXStringArgument text,
                              CXTextStyle& style,
                              uint32_t maxWidth,
                              CXTextStyleCache* cache);

  // Blends the picture scaled into the box at opacity 0 ... 1; a picture without pixels
  // shows as a red box.
  virtual void DrawBitmap(UIBitmap* bitmap, const Box2i& destination, float opacity);
  virtual void DrawImage(const CXRefPtr<CXImage>& image, const Box2i& destination, float opacity);

  // One-pixel solid lines; GDI leaves out the last pixel. The weight is not used, except
  // that DrawLineIfVisible draws nothing for a weight of 0 or less.
  virtual void DrawLineFloat(Vector2 from, Vector2 to, const CXColor& color, float weight);
  virtual void DrawLine(Vector2i from, Vector2i to, const CXColor& color, float weight);
  virtual void DrawLineIfVisible(Vector2i from, Vector2i to, const CXColor& color, float weight);
  // Lines through the positions in order; fewer than two vertices draw nothing.
  virtual void DrawPolyline(const ZarnPolylineVertex* vertices,
                            int32_t count,
                            const CXColor& color);
  virtual void DrawLineVariant(const ZarnLineSegment* segments,
                               int32_t count,
                               const CXColor& color);

  // Fills the whole visible area with a linear gradient along from -> to: stop 0 at the
  // visible corner furthest back, stop 1 at the one furthest forward. Stop alpha is unused.
  virtual void FillGradient(Vector2 from, Vector2 to, const std::map<float, CXColor>& stops);

  HDC GetDC() const { return m_dc; }
  Vector2i GetDrawingOffset() const { return m_offset; }
  // 0 at construction; nothing in this system sets it.
  int32_t GetOptions() const { return m_options; }

 private:
  struct ClipEntry {
    ZarnRegion region;  // In the device context's logical coordinates.
    Vector2i offset;    // The drawing offset while this entry is on top.
  };

  // A cached solid brush of the colour (exact float equality), made when missing.
  HBRUSH GetSolidBrush(const CXColor& color);
  // Selects the region, moved into device coordinates, as the context's clip.
  void SelectClip(const ZarnRegion& region);
  // Draws with the pen of the colour, one pixel wide.
  template <class Draw>
  void WithPen(const CXColor& color, Draw&& draw);
  void MoveAndLine(Vector2i from, Vector2i to);

  float m_scale = 1.0f;  // Not read by this context.
  Vector2i m_offset;
  Vector2i m_viewportOrigin;
  HDC m_dc;
  HWND m_window = nullptr;
  std::vector<ClipEntry> m_clips;
  HBRUSH m_brushes[kBrushCacheSize] = {};  // Owned; slot 0 the newest.
  CXColor m_brushColors[kBrushCacheSize];
  CXRefPtr<UIAppearanceColors> m_colors;
  int32_t m_options = 0;
};
