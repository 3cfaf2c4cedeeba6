// ntexPaint.cpp - painting of the text view: margins, the band of repainted lines, runs with
// their backgrounds, text and strike lines, the selection pass and the caret.
#include "richtext/ntex.h"

#include "graphics/ZarnGraf.h"

#include <absl/cleanup/cleanup.h>

#include <algorithm>

namespace {

// Indexes asked of graf.GetColor for text drawn in the selection pass, one for a focused view and
// one for an unfocused view.
constexpr int32_t kSelectedTextColor = 10;
constexpr int32_t kSelectedTextColorUnfocused = 11;

// A line-break byte styled hidden or as an object is not trimmed from a line's end.
bool IsHiddenOrObject(const GTextData::ntexi_style& style) {
  return (style.m_flags & (GTextDataStyleFlags::Hidden | GTextDataStyleFlags::EmbeddedObject)) != 0;
}

bool IsHidden(const GTextData::ntexi_style& style) {
  return (style.m_flags & GTextDataStyleFlags::Hidden) != 0;
}

bool IsStruck(const GTextData::ntexi_style& style) {
  return (style.m_flags & GTextDataStyleFlags::Strikethrough) != 0;
}

}  // namespace

void ntex::Paint(ZarnGraf& graf, const Box2i& dirty) {
  if (m_document == nullptr) {
    return;
  }
  // Only the four inset margins around the content box are filled here. The content itself is
  // cleared band by band in PaintLines.
  if ((m_flags & ntexFlags::NoBackground) == 0) {
    const Box2i& c = m_content;
    graf.FillRect(Box2i(c.m_x0, c.m_y0 - m_insetTop, c.m_x1, c.m_y0), m_background);
    graf.FillRect(Box2i(c.m_x0 - m_insetLeft, c.m_y0 - m_insetTop, c.m_x0, c.m_y1 + m_insetBottom),
                  m_background);
    graf.FillRect(Box2i(c.m_x1, c.m_y0 - m_insetTop, c.m_x1 + m_insetRight, c.m_y1 + m_insetBottom),
                  m_background);
    graf.FillRect(Box2i(c.m_x0, c.m_y1, c.m_x1, c.m_y1 + m_insetBottom), m_background);
  }
  int64_t first = 0;
  int64_t last = 0;
  LinesInBox(dirty, first, last);
  PaintLines(graf, first, last);
}

void ntex::PaintLines(ZarnGraf& graf, int64_t first, int64_t last) {
  // Nothing is painted while the document defers layout.
  if (m_document == nullptr ||
      (m_document->GetFlags() & GTextDataOptionFlags::LayoutDeferred) != 0) {
    return;
  }
  const std::vector<GTextData::LineEntry>& lines = m_document->GetLines();
  // The band runs from the top of the first line's caret box to the bottom of the last line's,
  // across the content width.
  Box2i band(m_content.m_x0, CaretRect(lines[static_cast<size_t>(first)].m_start).m_y0,
             m_content.m_x1, CaretRect(lines[static_cast<size_t>(last)].m_start).m_y1);
  if (m_document->IsLastVisibleLine(last)) {
    band.m_y1 = m_content.m_y1;  // Nothing visible follows: clear down to the bottom.
  }
  // Drawing is clipped to the content box, and the Cleanup pops the clip on every exit.
  graf.PushClip(ZarnRegion::FromBox(m_content), Vector2i(0, 0));
  absl::Cleanup popContent = [&graf] { graf.PopClip(); };
  if ((m_flags & ntexFlags::NoBackground) == 0) {
    graf.FillRect(band, m_background);
  }
  GTextData::TextPosition start = 0;
  GTextData::TextPosition end = 0;
  m_document->GetSelection(start, end);
  for (int64_t line = first; line <= last; ++line) {
    PaintLine(graf, line);
  }
  // A selected range is painted in a second pass. The highlight is filled only where the selection
  // meets the band, and the lines are drawn again inside that clip with selected-text colors.
  if (start < end) {
    const ZarnRegion region =
        ZarnRegion::Intersect(ZarnRegion::FromBox(band), GetSelectionRegion());
    graf.PushClip(region, Vector2i(0, 0));
    absl::Cleanup popSelection = [&graf] { graf.PopClip(); };
    // The boolean passed to FillRegionWithColor is true when the view is focused.
    graf.FillRegionWithColor(region, (m_flags & ntexFlags::Unfocused) == 0);
    m_selectedPass = true;
    for (int64_t line = first; line <= last; ++line) {
      PaintLine(graf, line);
    }
    // The flag is cleared before the caret is drawn. While set, it changes SelectRunStyle and
    // FillRunBackground.
    m_selectedPass = false;
  }
  // The caret is drawn only when the selection is empty.
  if (m_caretShown && start == end) {
    DrawCaret(graf);
  }
}

void ntex::DrawCaret(ZarnGraf& graf) {
  GTextData::TextPosition start = 0;
  GTextData::TextPosition end = 0;
  m_document->GetSelection(start, end);
  const Box2i caret = CaretRect(start);
  // The caret takes the inverse of the background's RGB, so a white background gives a black
  // caret.
  const CXColor color(1.0f - m_background.m_r, 1.0f - m_background.m_g, 1.0f - m_background.m_b,
                      1.0f);
  // The caret is 1 pixel wide, just left of the caret box's x0.
  graf.FillRect(Box2i(caret.m_x0 - 1, caret.m_y0, caret.m_x0, caret.m_y1), color);
}

void ntex::PaintLine(ZarnGraf& graf, int64_t line) {
  // The drawing color is reset to opaque black on every exit from the line.
  absl::Cleanup resetColor = [this] { m_drawingStyle.SetColor(CXColor(0.0f, 0.0f, 0.0f, 1.0f)); };
  GTextData& document = *m_document;
  const std::vector<GTextData::LineEntry>& lines = document.GetLines();
  const std::vector<GTextData::RunEntry>& runs = document.GetRuns();
  const GTextData::TextPosition s = lines[static_cast<size_t>(line)].m_start;
  // The line's end is the next entry's start, so an entry past the line must exist.
  GTextData::TextPosition e = lines[static_cast<size_t>(line + 1)].m_start;
  // Trailing CR and LF bytes are trimmed. "ab\r\n" draws as "ab".
  while (e > s) {
    int64_t length = 0;
    const uint32_t c = document.CharAt(e - 1, length);
    if ((c != '\r' && c != '\n') || IsHiddenOrObject(document.StyleAt(e - 1))) {
      break;
    }
    --e;  // Line-break bytes at the line's end are not drawn.
  }
  // The baseline adds the next entry's preceding ascent to the line's top.
  const int32_t baseline =
      static_cast<int32_t>(m_origin.m_y + lines[static_cast<size_t>(line)].m_top +
                           lines[static_cast<size_t>(line + 1)].m_precedingAscent);
  double x = static_cast<double>(m_origin.m_x + LineTextStart(line));
  int64_t run = document.FindRun(s);
  const auto runEnd = [&]() {
    // A run's end is capped at the document length.
    return std::min(runs[static_cast<size_t>(run + 1)].m_start, document.GetLength());
  };
  const GTextData::ntexi_style* style = &document.GetStyle(runs[static_cast<size_t>(run)].m_style);
  SelectRunStyle(graf, *style);
  m_penX = x;
  m_penY = baseline;
  m_advances.clear();
  GTextData::TextPosition segmentStart = s;
  double x0 = x;
  // The clip bounds are used to stop once the pen passes the right edge and to skip segments lying
  // left of it.
  const Box2i clip = graf.GetClipBounds(m_content);

  // Draws [segmentStart, to) with its background and strike line up to `right`.
  const auto flush = [&](GTextData::TextPosition to, double right) {
    // flush returns false when the run is an embedded object, and the caller then stops painting
    // the line.
    FillRunBackground(graf, x0, right, baseline, *style);
    if (!DrawRunText(graf, *style, segmentStart, to)) {
      return false;
    }
    if (IsStruck(*style)) {
      DrawStrikeLine(graf, x0, right, baseline, *style);
    }
    return true;
  };
  const auto startSegment = [&](GTextData::TextPosition at) {
    segmentStart = at;
    x0 = x;
    m_penX = x;
    m_penY = baseline;
    m_advances.clear();
  };

  GTextData::TextPosition p = s;
  while (p < e) {
    // Painting stops once the pen is past the clip's right edge.
    if (m_penX > clip.m_x1) {
      return;
    }
    if (p >= runEnd()) {
      // At a run boundary the gathered segment is drawn in the old style before the next run's
      // style is selected.
      if (p > segmentStart && !IsHidden(*style) && !flush(p, x)) {
        return;
      }
      run = document.FindRun(p);
      style = &document.GetStyle(runs[static_cast<size_t>(run)].m_style);
      SelectRunStyle(graf, *style);
      startSegment(p);
      if (IsHidden(*style)) {
        p = std::min(runEnd(), e);  // Hidden text takes no room: skipped unmeasured.
        segmentStart = p;
        continue;
      }
    }
    // A segment is split after more than kMaxDrawnBytes bytes. Parts left of the clip are skipped
    // without being drawn.
    if (p - segmentStart > kMaxDrawnBytes) {
      if (!IsHidden(*style) && x >= clip.m_x0) {
        static_cast<void>(flush(p, x));
      }
      startSegment(p);
    }
    const GTextData::CharIterator at(document, p);
    // Widths are taken at the document x, as the layout takes them.
    const double before = x;
    // The width is taken at document x, the same x the layout measured with, so tab stops land
    // where layout placed them.
    x += document.CharWidth(at, x - m_origin.m_x);
    // A tab draws no glyph. The text before it is flushed with its background reaching to the
    // tab's right edge. A tab that starts a segment gets only its background, plus a strike line
    // when StrikeUnderTabs is set.
    if (at.GetCodePoint() == '\t') {
      if (!IsHidden(*style) && x >= clip.m_x0) {
        if (p > segmentStart) {
          if (!flush(p, x)) {
            return;
          }
        } else {
          FillRunBackground(graf, x0, x, baseline, *style);
          if (IsStruck(*style) &&
              (document.GetFlags() & GTextDataOptionFlags::StrikeUnderTabs) != 0) {
            DrawStrikeLine(graf, x0, x, baseline, *style);
          }
        }
      }
      p += at.GetLength();
      startSegment(p);
      continue;
    }
    // Each glyph goes where the layout measured it: a font's own spacing of a whole string
    // can run wider than its characters measured one by one, and leave the view's edge.
    m_advances.push_back(static_cast<int32_t>(x) - static_cast<int32_t>(before));
    // Each step advances at least one byte, so a zero-length character cannot stall the loop.
    p += std::max<int64_t>(1, at.GetLength());
  }
  // The last segment's background extends to the content's right edge. The strike line reaches
  // that edge only with StrikeUnderTabs; otherwise it stops at the text's end.
  if (p > segmentStart && !IsHidden(*style) && x >= clip.m_x0) {
    const double right = static_cast<double>(m_content.m_x1);
    FillRunBackground(graf, x0, right, baseline, *style);
    if (DrawRunText(graf, *style, segmentStart, p) && IsStruck(*style)) {
      const bool toEdge = (document.GetFlags() & GTextDataOptionFlags::StrikeUnderTabs) != 0;
      DrawStrikeLine(graf, x0, toEdge ? right : x, baseline, *style);
    }
  }
}

void ntex::SelectRunStyle(ZarnGraf& graf, const GTextData::ntexi_style& run) {
  GTextData::MatchTextStyleToRun(run, m_drawingStyle);
  // In the selection pass, text takes one of graf's indexed colors instead of the run's own color.
  if (m_selectedPass) {
    m_drawingStyle.SetColor(graf.GetColor(
        (m_flags & ntexFlags::Unfocused) != 0 ? kSelectedTextColorUnfocused : kSelectedTextColor));
  }
}

void ntex::FillRunBackground(ZarnGraf& graf,
                             double x0,
                             double x1,
                             int32_t baseline,
                             const GTextData::ntexi_style& run) {
  // Nothing is filled in the selection pass, because the highlight is already there. Nothing is
  // filled either for a color whose alpha is not above 0 or for an empty width.
  if (m_selectedPass || !(run.m_backgroundColor.m_a > 0.0f) || !(x0 < x1)) {
    return;
  }
  // The box spans from baseline minus ascent down by the run's line height.
  const int32_t top = static_cast<int32_t>(baseline - run.m_ascent);
  graf.FillRect(Box2i(static_cast<int32_t>(x0), top, static_cast<int32_t>(x1),
                      static_cast<int32_t>(top + run.m_lineHeight)),
                run.m_backgroundColor);
}

bool ntex::DrawRunText(ZarnGraf& graf,
                       const GTextData::ntexi_style& run,
                       GTextData::TextPosition from,
                       GTextData::TextPosition to) {
  if ((run.m_flags & GTextDataStyleFlags::EmbeddedObject) != 0) {
    return false;  // No object hooks in this system: an object ends the line.
  }
  const CXString text = m_document->GetTextRange(from, to);
  // The text is placed at the pen, each glyph at its measured advance from m_advances.
  graf.DrawTextWithAdvances(static_cast<int32_t>(m_penX), m_penY, text.AsArgument(), m_advances,
                            m_drawingStyle, &m_document->GetFontCache());
  return true;
}

void ntex::DrawStrikeLine(ZarnGraf& graf,
                          double x0,
                          double x1,
                          int32_t baseline,
                          const GTextData::ntexi_style& run) {
  if (!(x0 < x1)) {
    return;
  }
  // The line sits halfway down the line box. With baseline 20, ascent 12 and line height 16, y is
  // 16.
  const int32_t y = static_cast<int32_t>(baseline + run.m_lineHeight / 2 - run.m_ascent);
  // The line ends at x1 - 1, keeping it inside the half-open span from x0 to x1.
  const Vector2i to(static_cast<int32_t>(x1 - 1), y);
  graf.DrawLine(Vector2i(static_cast<int32_t>(x0), y), to, m_drawingStyle.GetColor(), 1.0f);
  // The pen is left at the strike line's end.
  m_penX = to.m_x;
  m_penY = to.m_y;
}
