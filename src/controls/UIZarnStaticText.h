// UIZarnStaticText.h - the label of the framework: text drawn without a native window, in one
// or more lines split at LF, optionally word-wrapped, clipped with an ellipsis, limited to a
// minimum and maximum number of lines, and optionally clickable ("click", "rightclick").
//
// Layout asks for the height at many widths, so every measurement is cached per (width,
// flags); any width at or beyond the natural width shares one entry. Threads: the GUI thread.
#pragma once

#include "ui/UICustomControl.h"
#include "ui/UIZarnStaticTextLayout.h"
#include "graphics/CXTextStyle.h"
#include "datanodes/DNRef.h"
#include "datanodes/Vector2i.h"
#include "foundation/CXString.h"
#include "foundation/CXStringArgument.h"

#include <cstdint>
#include <functional>
#include <vector>

class CXTextStyleCache;
class UIAlignmentParent;

class UIZarnStaticText : public UICustomControl, public UIZarnStaticTextLayout {
 public:
  // Flags of MeasureText.
  static constexpr int32_t kMeasureFull = 0;
  static constexpr int32_t kMeasureHeightOnly = 1;
  // Entries of the measurement cache; the oldest goes first.
  static constexpr size_t kMeasurementCacheLimit = 512;

  // Receives each visible line: x and baseline y in the control's coordinates.
  using LineCallback =
      std::function<void(int32_t x, int32_t baselineY, CXStringArgument line, CXTextStyle& style)>;

  // Empty, one line at least, no maximum, ellipsis on clip, not clickable, windowless.
  UIZarnStaticText();

  // Reads "text" (localised through the parent), "word-wrap", "add-ellipsis-on-clip",
  // "align-right-on-clip", "click-enabled", "allow-zero-height" or else "minimum-lines-high"
  // and "maximum-lines-high", then "text-style" (a style name), in that order.
  virtual void LoadAttributes(const DNValueRef& description, UIAlignmentParent* parent);
  // Nothing for the same bytes; else re-measures, repaints and tells the parent.
  virtual void SetText(CXStringArgument text);

  void SetWordWrap(bool on);
  void SetAlignRightOnClip(bool on);
  void SetAddEllipsisOnClip(bool on);
  // Values below 1 are stored as 0.
  void SetMinimumLines(int32_t lines);
  // Negative: unlimited.
  void SetMaximumLines(int32_t lines);
  // Only stored: hit tests read it.
  void SetClickEnabled(bool on) { m_clickEnabled = on; }
  void SetInsets(int32_t left, int32_t top);

  bool GetAlignRightOnClip() const { return m_alignRightOnClip; }
  bool GetAddEllipsisOnClip() const { return m_addEllipsisOnClip; }
  bool IsClickEnabled() const { return m_clickEnabled; }
  int32_t GetMinimumLines() const { return m_minimumLines; }
  int32_t GetMaximumLines() const { return m_maximumLines; }

  // The text laid out within widthLimit pixels: (width, height). flags kMeasureHeightOnly
  // when the caller needs no width. The callback, when given, receives every line that meets
  // clip (the control's coordinates).
  Vector2i MeasureText(int32_t widthLimit,
                       const LineCallback* callback,
                       const Box2i& clip,
                       int32_t flags);
  // Resolves the style again: a colour-only change repaints, a layout change re-measures.
  void RefreshTextStyle();

  // ---- UIZarnStaticTextLayout ----
  bool IsWordWrapped() const override { return m_wordWrap; }
  const CXString& GetText() const override { return m_text; }
  int32_t GetHorizontalInset() const override { return m_leftInset; }
  // The height for an available text width.
  int32_t MeasureText(int32_t availableWidth) override;
  // The height for a frame width: the text width is that less the inset, at least 1.
  int32_t HeightForWidth(int32_t width) override;

  // ---- UIElement ----
  int32_t GetMetric(UIElementMetric code, void* context) override;
  bool DoesVaryHeightBasedOnWidth() override { return true; }
  void LayoutChildren() override;
  void InvalidateMetrics() override;

  // ---- CXUIControl ----
  // The resolved style, its colour's alpha halved while disabled.
  CXTextStyle GetTextStyle() override;
  void SetTextStyle(const CXTextStyle& style) override;
  bool SetEnabled(bool enabled) override;

  // ---- UICustomControlBase ----
  // A label that is not clickable has no shape: pointer events reach what lies under it.
  ZarnRegion GetRegion(int32_t kind) override;
  // The recorded lines; the label draws no background.
  void Paint(ZarnGraf& graf) override;
  void MouseEvent(Vector2i point, const UIInputModifiers& modifiers, int32_t kind) override;
  bool ContextMenuEvent(Vector2i point, Vector2i screenPoint) override;

 protected:
  ~UIZarnStaticText() override;

  // Forgets every measurement and the painted lines.
  void DropMeasurements();
  void NotifyParent();
  CXTextStyleCache* GetStyleCache();

  int32_t m_leftInset = 0;
  int32_t m_topInset = 0;

 private:
  friend class UIZarnStaticTextTestApi;

  struct CachedMeasurement {
    int32_t width;
    int32_t flags;
    int32_t resultWidth;
    int32_t resultHeight;
  };
  struct PaintedLine {
    int32_t x;
    int32_t baselineY;
    CXString text;
  };

  CXString m_text;
  bool m_wordWrap = false;
  bool m_alignRightOnClip = false;
  bool m_addEllipsisOnClip = true;
  bool m_clickEnabled = false;
  int32_t m_minimumLines = 1;
  int32_t m_maximumLines = -1;
  std::vector<CachedMeasurement> m_measurements;
  int32_t m_naturalWidth = -1;  // Widest line when nothing was clipped; -1 unset.
  CXTextStyle m_style;          // Used for measuring and drawing.
  bool m_linesLaidOut = false;
  std::vector<PaintedLine> m_paintedLines;
};
