// UIZarnStaticText.cpp - the drawn label: measuring, the measurement cache, painting and
// clicks.
#include "controls/UIZarnStaticText.h"

#include "controls/UITextControlFactories.h"
#include "controls/UXAttributes.h"
#include "graphics/CXTextStyleCache.h"
#include "graphics/UTF8CharacterStarts.h"
#include "graphics/ZarnGraf.h"
#include "datanodes/DNValue.h"
#include "concurrency/CXMessage.h"
#include "foundation/CXGlobal.h"
#include "foundation/CXStringEdit.h"
#include "foundation/CXTextUtilities.h"
#include "foundation/CXTime.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

namespace {

// The factory for UX descriptions; it lives here so that every program using the control
// registers it (a holder in a file of its own would be left out of the static library).
CXGlobal<CXUIElementFactory_Native_CXStaticText> g_staticTextFactory;

bool IsBreakByte(char byte) {
  return byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n';
}

int32_t CeilToPixels(double width) {
  const double up = std::ceil(width);
  return up >= static_cast<double>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(up);
}

uint32_t AsLimit(int32_t width) {
  return width < 0 ? 0u : static_cast<uint32_t>(width);
}

}  // namespace

UIZarnStaticText::UIZarnStaticText() {
  SetWindowKind(kWindowKindWindowless);
}

UIZarnStaticText::~UIZarnStaticText() = default;

CXTextStyleCache* UIZarnStaticText::GetStyleCache() {
  UIAppearanceInstance* instance = GetAppearance(nullptr).GetInstance();
  return instance != nullptr ? &instance->GetFontCache() : nullptr;
}

void UIZarnStaticText::NotifyParent() {
  if (GetParent() != nullptr) {
    GetParent()->NotifyChildBoundsChanged();
  }
}

// Clearing the natural width makes the next measurement measure line widths again to relearn it,
// and clearing m_linesLaidOut makes the next Paint record its lines afresh.
void UIZarnStaticText::DropMeasurements() {
  m_measurements.clear();
  m_naturalWidth = -1;
  m_linesLaidOut = false;
}

// ---- Settings ----

void UIZarnStaticText::LoadAttributes(const DNValueRef& description, UIAlignmentParent* parent) {
  if (description.Get() == nullptr) {
    return;
  }
  const CXString key = ReadUXString(description, "text");
  // The description's "text" is a key, and what is shown is that key localised through the parent.
  SetText(LocaliseUXString(this, parent, key).AsArgument());
  SetWordWrap(FindChildValue(description, "word-wrap")->GetBool(false));
  SetAddEllipsisOnClip(FindChildValue(description, "add-ellipsis-on-clip")->GetBool(true));
  SetAlignRightOnClip(FindChildValue(description, "align-right-on-clip")->GetBool(false));
  SetClickEnabled(FindChildValue(description, "click-enabled")->GetBool(false));
  // When "allow-zero-height" is present, the line limits are not read at all; a false value then
  // leaves the current minimum and maximum lines untouched.
  const DNValueRef allowZeroHeight = FindChildValue(description, "allow-zero-height");
  if (IsUXValuePresent(allowZeroHeight)) {
    if (allowZeroHeight->GetBool(false)) {
      SetMinimumLines(0);
    }
  } else {
    SetMinimumLines(FindChildValue(description, "minimum-lines-high")->GetInt(1));
    SetMaximumLines(FindChildValue(description, "maximum-lines-high")->GetInt(-1));
  }
  ApplyUXStyleName(this, description);
}

void UIZarnStaticText::SetText(CXStringArgument text) {
  // Setting the same bytes again returns before the cache is dropped, so the parent is not asked
  // to lay out again.
  if (m_text.EqualsArgument(text)) {
    return;
  }
  m_text = CXString(text);
  DropMeasurements();
  Invalidate();
  // Only a text change tells the parent here; the flag setters below just drop measurements and
  // repaint.
  NotifyParent();
}

void UIZarnStaticText::SetWordWrap(bool on) {
  if (on == m_wordWrap) {
    return;
  }
  m_wordWrap = on;
  DropMeasurements();
  Invalidate();
}

void UIZarnStaticText::SetAlignRightOnClip(bool on) {
  if (on == m_alignRightOnClip) {
    return;
  }
  m_alignRightOnClip = on;
  DropMeasurements();
  Invalidate();
}

void UIZarnStaticText::SetAddEllipsisOnClip(bool on) {
  if (on == m_addEllipsisOnClip) {
    return;
  }
  m_addEllipsisOnClip = on;
  DropMeasurements();
  Invalidate();
}

void UIZarnStaticText::SetMinimumLines(int32_t lines) {
  // For example, -3, 0 and 1 are stored as 0, 0 and 1, so 0 means "no minimum".
  const int32_t stored = lines < 1 ? 0 : lines;
  if (stored == m_minimumLines) {
    return;
  }
  m_minimumLines = stored;
  DropMeasurements();
  Invalidate();
}

void UIZarnStaticText::SetMaximumLines(int32_t lines) {
  // A negative value ends the line loop in MeasureText only by text; 0 lays out no lines, so the
  // height then comes from the minimum lines alone.
  if (lines == m_maximumLines) {
    return;
  }
  m_maximumLines = lines;
  DropMeasurements();
  Invalidate();
}

void UIZarnStaticText::SetInsets(int32_t left, int32_t top) {
  if (left == m_leftInset && top == m_topInset) {
    return;
  }
  m_leftInset = left;
  m_topInset = top;
  DropMeasurements();
  Invalidate();
}

// ---- Text style ----

CXTextStyle UIZarnStaticText::GetTextStyle() {
  CXTextStyle style = CXUIControl::GetTextStyle();
  if (!IsEnabled()) {
    CXColor color = style.GetColor();
    // The base style is resolved afresh on each call, so the halving does not compound: an alpha
    // of 1.0 becomes 0.5, never 0.25.
    color.m_a *= 0.5f;
    style.SetColor(color);
  }
  return style;
}

void UIZarnStaticText::SetTextStyle(const CXTextStyle& style) {
  CXUIControl::SetTextStyle(style);
  RefreshTextStyle();
}

bool UIZarnStaticText::SetEnabled(bool enabled) {
  if (!CXUIControl::SetEnabled(enabled)) {
    return false;
  }
  RefreshTextStyle();  // The halved alpha takes effect without re-measuring.
  return true;
}

void UIZarnStaticText::RefreshTextStyle() {
  const CXTextStyle fresh = GetTextStyle();
  if (CXTextStyle::Equals(fresh, m_style)) {
    return;
  }
  // A difference outside layout, such as colour, keeps every cached measurement and only repaints.
  const bool sameLayout = CXTextStyle::EqualsForLayout(fresh, m_style);
  m_style.Assign(fresh);
  if (sameLayout) {
    Invalidate();
    return;
  }
  DropMeasurements();
  Invalidate();
  NotifyParent();
}

void UIZarnStaticText::InvalidateMetrics() {
  CXUIControl::InvalidateMetrics();  // Drops the resolved style and tells a live parent.
  RefreshTextStyle();
}

void UIZarnStaticText::LayoutChildren() {
  UICustomControl::LayoutChildren();
  // The measurement cache is keyed by width and survives, but the painted lines were placed for
  // the old size and are recorded again at the next Paint.
  m_linesLaidOut = false;
  Invalidate();
}

// ---- Measuring ----

int32_t UIZarnStaticText::MeasureText(int32_t availableWidth) {
  // Unlike HeightForWidth, the given width is used as it stands, with no inset taken off.
  return MeasureText(availableWidth, nullptr, Box2i(), kMeasureHeightOnly).m_y;
}

int32_t UIZarnStaticText::HeightForWidth(int32_t width) {
  // For example, a frame 100 wide with an 8-pixel inset measures at 92; a frame 5 wide measures at
  // 1.
  return MeasureText(std::max(width - m_leftInset, 1), nullptr, Box2i(), kMeasureHeightOnly).m_y;
}

Vector2i UIZarnStaticText::MeasureText(int32_t widthLimit,
                                       const LineCallback* callback,
                                       const Box2i& clip,
                                       int32_t flags) {
  CXTextStyleCache* cache = GetStyleCache();
  // An empty std::function counts as no callback.
  const bool hasCallback = callback != nullptr && *callback;

  // A fixed number of lines needs only the font's metrics.
  if (m_minimumLines >= 1 && m_minimumLines == m_maximumLines && flags == kMeasureHeightOnly &&
      !hasCallback) {
    // For example, 3 lines with ascent 12, descent 4 and leading 2 give 3 * 18 - 2 = 52; neither
    // the cache nor m_style is touched on this path.
    CXTextStyle fresh = GetTextStyle();
    int32_t ascent = 0;
    int32_t descent = 0;
    int32_t leading = 0;
    static_cast<void>(fresh.GetFontMetrics(ascent, descent, leading, cache));  // Zeros on failure.
    return Vector2i(0, m_minimumLines * (ascent + descent + leading) - leading);
  }

  int32_t width = widthLimit;
  // With a natural width of 120, limits of 200 and 500 are both clamped to 120 and so find the
  // same cache entry.
  if (m_naturalWidth >= 0) {
    width = std::min(width, m_naturalWidth);
  }
  // Until the natural width is known, widths are measured to learn it.
  const bool heightOnly = flags == kMeasureHeightOnly && m_naturalWidth >= 0;
  // Widths are measured for a full measurement, for a callback, or while the natural width is
  // still unknown, even if only the height was asked for.
  const bool measureWidths = !heightOnly || hasCallback;

  bool hit = false;
  // A hit with a callback still lays out every line to feed the callback, but adds no second
  // entry.
  for (const CachedMeasurement& entry : m_measurements) {
    if (entry.width == width && entry.flags == flags) {
      if (!hasCallback) {
        return Vector2i(entry.resultWidth, entry.resultHeight);
      }
      hit = true;
      break;
    }
  }

  if (m_measurements.empty()) {
    // The style is captured only when the cache is empty, so every cached entry was measured with
    // the same m_style; layout-changing style updates go through DropMeasurements.
    m_style.Assign(GetTextStyle());
  }
  int32_t ascent = 0;
  int32_t descent = 0;
  int32_t leading = 0;
  static_cast<void>(m_style.GetFontMetrics(ascent, descent, leading, cache));
  const int32_t pitch = ascent + descent + leading;

  std::vector<CXStringEdit> lines;
  SplitLines(m_text.AsArgument(), lines);

  CXTextStyle clipStyle(m_style);
  clipStyle.SetAlign(m_alignRightOnClip ? 2 : 0);
  // Lines beyond the natural width are laid out alike, so they share a cache entry; but a
  // drawn line is placed in the whole width, or right and centred text would sit at the left.
  const int32_t layoutWidth = hasCallback ? widthLimit : width;
  const uint32_t limit = AsLimit(layoutWidth);
  // A negative clip left edge is treated as 0 in the visibility test.
  const int32_t clipLeft = std::max(clip.m_x0, 0);

  // y is the baseline of the current line; the first baseline sits one ascent down, and each line
  // adds ascent + descent + leading.
  int32_t y = ascent;
  int32_t lineCount = 0;
  int32_t resultWidth = 0;
  bool clipped = false;
  // lines.size() is read on every pass because word wrap inserts the rest of a line right after
  // it; the maximum counts the wrapped pieces as lines.
  for (size_t index = 0; index < lines.size() && (m_maximumLines < 0 || lineCount < m_maximumLines);
       ++index) {
    CXStringEdit line = lines[index];
    double fittedWidth = 0.0;
    if (m_wordWrap) {
      const int64_t length = line.GetLength();
      // The result is compared with the line's length; anything shorter means the line did not fit
      // within limit.
      const int64_t fits = m_style.FitStringToWidth(line.AsArgument(), limit,
                                                    m_addEllipsisOnClip ? kEllipsisCharacter : 0,
                                                    cache, &fittedWidth);
      if (fits < length) {
        clipped = true;
        const char* data = line.GetData();
        int64_t breakAt = fits;
        // The scan starts at the first byte that did not fit: with "hello world" and fits 7, it
        // passes 'o' and 'w' and stops at the space at 5, keeping "hello".
        while (breakAt >= 1 && !IsBreakByte(data[breakAt])) {
          --breakAt;
        }
        // Index 0 is never a break, so a line that fits only up to a leading space is cut after
        // whole characters instead.
        if (breakAt < 1) {
          // Not even one character fits: the line still takes one whole character, never
          // a part of one, and is as wide as what it holds.
          breakAt = std::max<int64_t>(fits, NextCharacterStart(data, length, 1));
          // With nothing fitted, the fitted width is 0, so the forced character is measured on its
          // own.
          if (fits == 0) {
            fittedWidth = m_style.MeasureStringWidth(CXStringArgument(data, breakAt), cache);
          }
        }
        if (breakAt < length) {
          int64_t restStart = breakAt;
          // Every break byte after the cut is skipped, so a run of spaces or a CR LF between two
          // words is dropped.
          while (restStart < length && IsBreakByte(data[restStart])) {
            ++restStart;
          }
          CXStringEdit rest(data + restStart, length - restStart);
          line.SetLength(breakAt);
          // White space alone at the end of a line makes no line of its own.
          if (!rest.IsEmpty()) {
            // Inserted just after the current line, the rest is laid out on the next pass and may
            // be wrapped again.
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(index) + 1, std::move(rest));
          }
        }
      }
    }

    int32_t offset = 0;
    if (measureWidths) {
      // Cuts the line as alignment 0 does: only without word wrap.
      auto clipLine = [&]() -> int32_t {
        // Wrapped lines were already fitted to limit, so they are not cut again; their fitted
        // width is rounded up.
        if (m_wordWrap) {
          return CeilToPixels(fittedWidth);
        }
        const CXString cut =
            clipStyle.ClipStringToWidth(line.AsArgument(), limit, cache, m_addEllipsisOnClip);
        // The cut text, with its ellipsis when enabled, replaces the line, so the callback draws
        // what was measured.
        if (!cut.EqualsArgument(line.AsArgument())) {
          clipped = true;
          line.AssignString(cut);
        }
        return CeilToPixels(m_style.MeasureStringWidth(line.AsArgument(), cache));
      };
      int32_t lineWidth = 0;
      // Offsets are computed against layoutWidth: with 100 available and a 130-pixel line, a shift
      // to the right edge gives -30.
      switch (m_style.GetAlign()) {
        case 0:
          lineWidth = clipLine();
          if (lineWidth > layoutWidth && m_alignRightOnClip) {
            offset = layoutWidth - lineWidth;
          }
          break;
        case 1:
          lineWidth = CeilToPixels(m_style.MeasureStringWidth(line.AsArgument(), cache));
          // For example, a 60-pixel line in 100 gets an offset of 20; a 140-pixel line, which this
          // case does not cut, gets -20.
          offset = (layoutWidth - lineWidth) / 2;
          break;
        case 2:
          lineWidth = clipLine();
          // A narrower line is pushed right, so a 60-pixel line in 100 starts at 40.
          if (lineWidth < layoutWidth || (lineWidth > layoutWidth && m_alignRightOnClip)) {
            offset = layoutWidth - lineWidth;
          }
          break;
        case 3:
          lineWidth = clipLine();
          // Only a line wider than the layout width is shifted; narrower lines start at 0.
          if (lineWidth > layoutWidth) {
            offset = layoutWidth - lineWidth;
          }
          break;
        default:
          // Any other alignment value neither cuts the line nor moves it.
          lineWidth = CeilToPixels(m_style.MeasureStringWidth(line.AsArgument(), cache));
          break;
      }
      // The reported width is the widest line, not the width available.
      resultWidth = std::max(resultWidth, lineWidth);
    }

    // A line is passed on when its band from y - ascent to y + descent overlaps the clip
    // vertically; the left and top insets are added only to the coordinates handed over.
    if (hasCallback && y - ascent < clip.m_y1 && y + descent > clip.m_y0 && 0 < clip.m_x1 &&
        resultWidth > clipLeft) {
      (*callback)(offset + m_leftInset, y + m_topInset, line.AsArgument(), m_style);
    }
    y += pitch;
    ++lineCount;
  }
  // Missing lines are padded with whole pitches: two lines with pitch 18 and ascent 12 end at y =
  // 48, giving a height of 48 - 12 - 2 = 34, and a minimum of 3 adds one more pitch.
  if (lineCount < m_minimumLines) {
    y += pitch * (m_minimumLines - lineCount);
    lineCount = m_minimumLines;
  }
  // No line at all (an empty text allowed zero height) is no height, not minus the leading.
  const int32_t height = lineCount == 0 ? 0 : y - ascent - leading;

  // Only an unclipped measurement yields the natural width, because a clipped one would report
  // less than the text needs.
  if (measureWidths && m_naturalWidth < 0 && !clipped) {
    m_naturalWidth = resultWidth;
  }
  if (!hit) {
    // At the limit, the entry at the front, the oldest, is dropped.
    if (m_measurements.size() >= kMeasurementCacheLimit) {
      m_measurements.erase(m_measurements.begin());
    }
    // The key is recomputed because this call may have just learned the natural width: a first
    // measurement at INT32_MAX that finds 120 is stored under 120.
    const int32_t key = m_naturalWidth >= 0 ? std::min(width, m_naturalWidth) : width;
    m_measurements.push_back({key, flags, resultWidth, height});
  }
  return Vector2i(resultWidth, height);
}

// ---- Metrics ----

int32_t UIZarnStaticText::GetMetric(UIElementMetric code, void* context) {
  switch (code) {
    case UIElementMetric::PaddingLeft:
    case UIElementMetric::PaddingRight:
      return Cached(code, 8);
    case UIElementMetric::PaddingTop:
      return Cached(code, 7);
    case UIElementMetric::PaddingBottom:
      return Cached(code, 2);
    // The first line's baseline in frame coordinates, read from a freshly resolved style.
    case UIElementMetric::Baseline: {
      CXTextStyle style = GetTextStyle();
      int32_t ascent = 0;
      int32_t descent = 0;
      int32_t leading = 0;
      static_cast<void>(style.GetFontMetrics(ascent, descent, leading, GetStyleCache()));
      return Cached(code, GetFrameBox().m_y0 + m_topInset + ascent);
    }
    case UIElementMetric::MinimumWidth:
      // A wrapped label can break anywhere, so it can shrink to 1 pixel, or to 0 when it has no
      // text.
      if (m_wordWrap) {
        return Cached(code, m_text.IsEmpty() ? 0 : 1);
      }
      return Cached(code, MeasureText(INT32_MAX, nullptr, Box2i(), kMeasureFull).m_x);
    case UIElementMetric::PreferredWidth:
      return Cached(code, MeasureText(INT32_MAX, nullptr, Box2i(), kMeasureFull).m_x);
    case UIElementMetric::MinimumHeight:
    case UIElementMetric::PreferredHeight:
      // These heights are measured without a width limit, so only LF breaks lines; wrapping plays
      // no part.
      return Cached(code, MeasureText(INT32_MAX, nullptr, Box2i(), kMeasureHeightOnly).m_y);
    case UIElementMetric::PreferredHeightForWidth:
    case UIElementMetric::MinimumHeightForWidth:
      // Measured at the control's current width, whatever width the caller's context carries.
      return Cached(code, MeasureText(GetWidth(), nullptr, Box2i(), kMeasureHeightOnly).m_y);
    default:
      return UICustomControl::GetMetric(code, context);
  }
}

// ---- Painting and input ----

void UIZarnStaticText::Paint(ZarnGraf& graf) {
  // Lines are recorded once and reused until DropMeasurements or LayoutChildren clears the flag.
  if (!m_linesLaidOut) {
    m_linesLaidOut = true;
    m_paintedLines.clear();
    const LineCallback record = [this](int32_t x, int32_t baselineY, CXStringArgument line,
                                       CXTextStyle&) {
      // Trailing CR and LF bytes are trimmed, and a line made only of them is not recorded.
      int64_t length = line.GetLength();
      while (length > 0 &&
             (line.GetData()[length - 1] == '\r' || line.GetData()[length - 1] == '\n')) {
        --length;
      }
      if (length > 0) {
        m_paintedLines.push_back(
            {x, baselineY, CXString(CXStringArgument(line.GetData(), length))});
      }
    };
    // The text width is the frame width less the left inset, and the clip is the control's own
    // bounds.
    MeasureText(GetWidth() - m_leftInset, &record, Box2i(0, 0, GetWidth(), GetHeight()),
                kMeasureFull);
  }
  CXTextStyleCache* cache = GetStyleCache();
  for (const PaintedLine& line : m_paintedLines) {
    // m_style is the style MeasureText laid the lines out with, so drawing matches the
    // measurement.
    graf.DrawText(line.x, line.baselineY, line.text.AsArgument(), m_style, cache);
  }
}

ZarnRegion UIZarnStaticText::GetRegion(int32_t kind) {
  // Only the shape region is emptied; other region kinds still come from the base class.
  if (kind == kRegionShape && !m_clickEnabled) {
    return ZarnRegion();
  }
  return UICustomControl::GetRegion(kind);
}

void UIZarnStaticText::MouseEvent(Vector2i point, const UIInputModifiers& modifiers, int32_t kind) {
  // A release inside the shape, moved by the content offset, is turned into a "click" and is not
  // passed to the base class.
  if (kind == kMouseRelease && IsEnabled() && m_clickEnabled &&
      ZarnRegion::ContainsPoint(ZarnRegion::Offset(GetRegion(kRegionShape), GetContentOffset()),
                                point)) {
    // Here the third argument is 0, where "rightclick" passes the current time in milliseconds;
    // the modifier flags travel with the click.
    CXMessageNativeEvent click("click", this, 0, modifiers.flags, {point.m_x, point.m_y});
    static_cast<void>(HandleMessage(click));  // Whoever handles it acts; the label does not.
    return;
  }
  UICustomControl::MouseEvent(point, modifiers, kind);
}

bool UIZarnStaticText::ContextMenuEvent(Vector2i point, Vector2i /*screenPoint*/) {
  // Unlike "click", this is sent whether or not the label is enabled or click-enabled; it reports
  // true only when something handled it.
  CXMessageNativeEvent rightClick("rightclick", this, CXTime::Now().GetMilliseconds(), 0,
                                  {point.m_x, point.m_y});
  return HandleMessage(rightClick) != kMessageNotHandled;
}
