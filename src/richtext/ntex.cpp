// ntex.cpp - binding, geometry, scrolling, hit test, caret and selection highlight of the
// text view.
#include "richtext/ntex.h"

#include "ui/UIElement.h"
#include "concurrency/CXMessage.h"
#include "foundation/CXTime.h"

#include <algorithm>
#include <cmath>

namespace {

uint64_t MonotonicMilliseconds() {
  return CXTime::GetMonotonicTime(1000);
}

// The clock that Now reads. Replacing it through ExchangeClock changes the timing of every caret
// blink.
ntex::Clock g_clock = &MonotonicMilliseconds;

// std::round takes halves away from zero, so 2.5 gives 3 and -2.5 gives -3.
int32_t RoundHalfAway(double x) {
  return static_cast<int32_t>(std::round(x));
}

}  // namespace

// A null clock restores the default. The previous clock is returned so a caller can put it back.
ntex::Clock ntex::ExchangeClock(Clock clock) {
  const Clock previous = g_clock;
  g_clock = clock != nullptr ? clock : &MonotonicMilliseconds;
  return previous;
}

uint64_t ntex::Now() {
  return g_clock();
}

// ---- Binding ----

ntex::ntex(const Box2i& frame)
    : m_origin(frame.m_x0 + 4, frame.m_y0),
      m_content(frame.m_x0 + 4, frame.m_y0, frame.m_x1 - 4, frame.m_y1, frame.m_isEmpty) {}

ntex::~ntex() {
  if (m_document != nullptr) {
    m_document->DetachView(this);
  }
}

// The view leaves its old document before taking the new one. A null document leaves the view
// unbound. Unless the document's layout width is fixed, that width becomes the content width.
void ntex::SetDocument(GTextData* document) {
  if (m_document != nullptr) {
    m_document->DetachView(this);
  }
  m_document = document;
  if (m_document == nullptr) {
    return;
  }
  if ((m_document->GetFlags() & GTextDataOptionFlags::FixedLayoutWidth) == 0) {
    m_document->SetLayoutWidth(m_content.m_x1 - m_content.m_x0);
  }
  m_document->DetachView(this);  // The set holds each view once.
  m_document->AttachView(this);
}

// ---- Geometry and scrolling ----

void ntex::SetFrame(const Box2i& frame) {
  // The content box is the frame less the insets.
  const Box2i content(frame.m_x0 + m_insetLeft, frame.m_y0 + m_insetTop, frame.m_x1 - m_insetRight,
                      frame.m_y1 - m_insetBottom, frame.m_isEmpty);
  if (content == m_content) {
    return;
  }
  // The origin moves with the content box so the scroll offset, content corner minus origin, is
  // kept. For example, if x0 goes from 4 to 14 and the origin from -96 to -86, the offset stays
  // 100.
  m_origin.m_x += content.m_x0 - m_content.m_x0;
  m_origin.m_y += content.m_y0 - m_content.m_y0;
  m_content = content;
  if (m_document != nullptr &&
      (m_document->GetFlags() & GTextDataOptionFlags::FixedLayoutWidth) == 0) {
    m_document->SetLayoutWidth(m_content.m_x1 - m_content.m_x0);
  }
  NotifyScrollChanged();
  RefreshSelection();
}

// The content box shifts by the change in each inset while the origin stays put, so the scroll
// offset changes by the same amount. Repaint is deferred through m_dirty, and layout width is
// updated only if the width actually changed.
void ntex::SetInsets(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (left == m_insetLeft && top == m_insetTop && right == m_insetRight &&
      bottom == m_insetBottom) {
    return;
  }
  const int32_t oldWidth = m_content.m_x1 - m_content.m_x0;
  m_content.m_y0 += top - m_insetTop;
  m_content.m_y1 -= bottom - m_insetBottom;
  m_content.m_x0 += left - m_insetLeft;
  m_content.m_x1 -= right - m_insetRight;
  m_insetLeft = left;
  m_insetTop = top;
  m_insetRight = right;
  m_insetBottom = bottom;
  const int32_t width = m_content.m_x1 - m_content.m_x0;
  if (width != oldWidth && m_document != nullptr &&
      (m_document->GetFlags() & GTextDataOptionFlags::FixedLayoutWidth) == 0) {
    m_document->SetLayoutWidth(width);
  }
  m_dirty = true;
}

// The range runs from 0 to the amount by which the layout exceeds the content box on each axis. A
// layout 500 high in a 200-high box gives y1 300; a layout shorter than the box gives 0.
void ntex::GetScrollRange(Box2i& range) {
  range = Box2i(0, 0, 0, 0);
  if (m_document == nullptr) {
    return;
  }
  const int32_t height = m_document->GetLayoutHeight();  // Lays out what is pending.
  range.m_x1 = std::max(0, m_document->GetLayoutWidth() - (m_content.m_x1 - m_content.m_x0));
  range.m_y1 = std::max(0, height - (m_content.m_y1 - m_content.m_y0));
}

// The offset is 0 when the origin sits at the content corner, and grows as the view scrolls right
// or down.
void ntex::GetScrollOffset(int32_t& x, int32_t& y) const {
  x = m_content.m_x0 - m_origin.m_x;
  y = m_content.m_y0 - m_origin.m_y;
}

// A disabled axis is zeroed before clamping, so its offset never changes here.
void ntex::ScrollBy(int32_t dx, int32_t dy) {
  int32_t x = 0;
  int32_t y = 0;
  GetScrollOffset(x, y);
  if ((m_flags & ntexFlags::NoHorizontalScroll) != 0) {
    dx = 0;
  }
  if ((m_flags & ntexFlags::NoVerticalScroll) != 0) {
    dy = 0;
  }
  ScrollTo(x + dx, y + dy);
}

// Pending dirty lines are flushed before the early return, so they repaint even when the offset
// does not change. The selection region is replaced without invalidation because the whole content
// repaints, unless layout is deferred. Callers notify scroll changes themselves.
void ntex::ScrollTo(int32_t x, int32_t y) {
  Box2i range;
  GetScrollRange(range);
  x = std::max(std::min(x, range.m_x1), range.m_x0);
  y = std::max(std::min(y, range.m_y1), range.m_y0);
  InvalidateDirtyLines();
  int32_t currentX = 0;
  int32_t currentY = 0;
  GetScrollOffset(currentX, currentY);
  if (x == currentX && y == currentY) {
    return;
  }
  m_origin = Vector2i(m_content.m_x0 - x, m_content.m_y0 - y);
  m_selectionRegion = GetSelectionRegion();
  if (m_document != nullptr &&
      (m_document->GetFlags() & GTextDataOptionFlags::LayoutDeferred) == 0) {
    InvalidateContent();
  }
}

// Vertically, the box is brought just inside the top or bottom edge. Horizontally only its left
// edge counts, with one pixel of margin. With content spanning x 10..110, a box at x0 120 gives dx
// 11 and one at x0 5 gives dx -6.
void ntex::ScrollRectIntoView(const Box2i& box) {
  int32_t dy = 0;
  if ((m_flags & ntexFlags::NoVerticalScroll) == 0) {
    if (box.m_y0 < m_content.m_y0) {
      dy = box.m_y0 - m_content.m_y0;
    } else if (box.m_y1 > m_content.m_y1) {
      dy = box.m_y1 - m_content.m_y1;
    }
  }
  int32_t dx = 0;
  if ((m_flags & ntexFlags::NoHorizontalScroll) == 0) {
    if (box.m_x0 - 1 < m_content.m_x0) {
      dx = (box.m_x0 - 1) - m_content.m_x0;
    } else if (m_content.m_x1 < box.m_x0 + 1) {
      dx = (box.m_x0 + 1) - m_content.m_x1;
    }
  }
  if (dx == 0 && dy == 0) {
    return;
  }
  int32_t x = 0;
  int32_t y = 0;
  GetScrollOffset(x, y);
  ScrollTo(x + dx, y + dy);
  NotifyScrollChanged();
}

void ntex::ScrollCaretIntoView() {
  const uint32_t both = ntexFlags::NoVerticalScroll | ntexFlags::NoHorizontalScroll;
  if ((m_flags & both) == both || m_document == nullptr) {
    return;
  }
  GTextData::TextPosition start = 0;
  GTextData::TextPosition end = 0;
  m_document->GetSelection(start, end);
  // The caret is the end of the selection that is not the anchor.
  const GTextData::TextPosition caret = end == m_document->GetAnchor() ? start : end;
  ScrollRectIntoView(CaretRect(caret));
}

// A host that is a UITextView answers this name in HandleMessage by calling OnScrollChanged.
void ntex::NotifyScrollChanged() {
  if ((m_flags & ntexFlags::NoScrollNotification) != 0 || m_host == nullptr) {
    return;
  }
  CXMessage message("ntex-scroll-changed", m_host);
  static_cast<void>(m_host->HandleMessage(message));
}

// ---- Lines ----

int64_t ntex::LineOfPosition(GTextData::TextPosition p) const {
  return m_document->LineOfPosition(p);
}

// The line is clamped to 0..count-1. With no lines this yields 0.
int64_t ntex::LineAtDocumentY(int64_t y) const {
  const int64_t count = m_document->GetLineCount();
  return std::clamp<int64_t>(m_document->LineAtY(y), 0, std::max<int64_t>(0, count - 1));
}

// Gives the x where a line's text begins: 1 plus the first-line indent on a paragraph start, or
// the continuation indent on a wrapped line. A paragraph starts at position 0 or after CR or LF,
// unless the style there is hidden or an embedded object. A first-line indent of 20 gives 21. A
// line out of range gives 1.
int64_t ntex::LineTextStart(int64_t line) const {
  const std::vector<GTextData::LineEntry>& lines = m_document->GetLines();
  if (line < 0 || line >= static_cast<int64_t>(lines.size())) {
    return 1;
  }
  const GTextData::TextPosition start = lines[static_cast<size_t>(line)].m_start;
  const GTextData::ntexi_style& style = m_document->StyleAt(start);
  bool paragraph = start <= 0;
  if (!paragraph) {
    int64_t length = 0;
    const uint32_t before = m_document->CharAt(m_document->PrevCharStart(start), length);
    paragraph =
        (before == '\r' || before == '\n') &&
        (style.m_flags & (GTextDataStyleFlags::Hidden | GTextDataStyleFlags::EmbeddedObject)) == 0;
  }
  return 1 + (paragraph ? style.m_firstLineIndent : style.m_continuationIndent);
}

void ntex::GetVisibleLines(int64_t& first, int64_t& last) const {
  first = LineAtDocumentY(m_content.m_y0 - m_origin.m_y);
  last = LineAtDocumentY(m_content.m_y1 - m_origin.m_y);
}

void ntex::LinesInBox(const Box2i& box, int64_t& first, int64_t& last) const {
  first = LineAtDocumentY(box.m_y0 - m_origin.m_y);
  last = LineAtDocumentY(box.m_y1 - m_origin.m_y);
}

// ---- Positions and boxes ----

GTextData::TextPosition ntex::HitTest(Vector2i point) {
  // upper_bound finds the first line whose top lies below y, and the line before it contains y.
  // This reads lines[line + 1], so the table holds an entry past the last line. A hit in the left
  // half of a character puts the caret before it and a hit in the right half moves on. For
  // example, with left 1 and width 8, x 4 returns that character and x 6 goes on to the next.
  const std::vector<GTextData::LineEntry>& lines = m_document->GetLines();
  const int64_t y = static_cast<int64_t>(point.m_y) - m_origin.m_y;
  if (lines.empty() || y < lines[0].m_top) {
    return 0;
  }
  const auto found =
      std::upper_bound(lines.begin(), lines.end(), y,
                       [](int64_t value, const auto& entry) { return value < entry.m_top; });
  const int64_t line = (found - lines.begin()) - 1;
  const int64_t count = m_document->GetLineCount();
  if (line >= count) {
    return m_document->GetLength();
  }
  const GTextData::TextPosition start = lines[static_cast<size_t>(line)].m_start;
  const double x = static_cast<double>(point.m_x) - m_origin.m_x;
  if (x < 1.0) {
    return start;
  }
  // A line that is not the last ends before its last character (its line break, or the
  // blank it was wrapped at), whatever that character's length.
  const GTextData::TextPosition next = lines[static_cast<size_t>(line + 1)].m_start;
  const GTextData::TextPosition limit =
      line + 1 < count ? std::max(start, m_document->PrevCharStart(next)) : next;
  double left = static_cast<double>(LineTextStart(line));
  for (GTextData::CharIterator it(*m_document, start); it.GetPosition() < limit && !it.AtEnd();
       it.Next()) {
    const double width = m_document->CharWidth(it, left);
    if (x < left + width / 2.0) {
      return it.GetPosition();
    }
    left += width;
  }
  return limit;
}

// The left edge sums character widths from the line start to p. The right edge adds the width of
// the character at p, so at the document end the box has zero width. The bottom is the next line's
// top less its m_extra.
Box2i ntex::CaretRect(GTextData::TextPosition p) {
  const std::vector<GTextData::LineEntry>& lines = m_document->GetLines();
  const int64_t line = LineOfPosition(p);
  // Widths are taken at the document x, as the layout takes them.
  double x = static_cast<double>(LineTextStart(line));
  GTextData::CharIterator it(*m_document, lines[static_cast<size_t>(line)].m_start);
  for (; it.GetPosition() < p && !it.AtEnd(); it.Next()) {
    x += m_document->CharWidth(it, x);
  }
  const int32_t left = RoundHalfAway(x + m_origin.m_x);
  int32_t right = left;
  if (p >= 0 && p < m_document->GetLength()) {
    const GTextData::CharIterator at(*m_document, p);
    x += m_document->CharWidth(at, x);
    right = RoundHalfAway(x + m_origin.m_x);
  }
  const int32_t top = static_cast<int32_t>(lines[static_cast<size_t>(line)].m_top + m_origin.m_y);
  const GTextData::LineEntry& next = lines[static_cast<size_t>(line + 1)];
  const int32_t bottom = static_cast<int32_t>(next.m_top - next.m_extra + m_origin.m_y);
  return Box2i(left, top, right, bottom);
}

// An empty selection gives a null region. The end line is taken from the last selected character,
// not from end. A selection on one line is a single box. Across several lines it is three boxes:
// the first line out to the right edge, a full-width middle band, and the last line from the left
// edge.
ZarnRegion ntex::GetSelectionRegion() {
  GTextData::TextPosition start = 0;
  GTextData::TextPosition end = 0;
  m_document->GetSelection(start, end);
  if (start >= end) {
    return ZarnRegion();
  }
  const Box2i a = CaretRect(start);
  const int64_t firstLine = LineOfPosition(start);
  const GTextData::TextPosition lastCharacter = m_document->PrevCharStart(end);
  Box2i b = CaretRect(lastCharacter);
  const int64_t lastLine = LineOfPosition(lastCharacter);
  const std::vector<GTextData::LineEntry>& lines = m_document->GetLines();
  if (lastLine + 1 < m_document->GetLineCount() &&
      end == lines[static_cast<size_t>(lastLine + 1)].m_start) {
    b.m_x1 = m_content.m_x1;  // Ends at a line start: the band runs to the right edge.
  }
  if (firstLine == lastLine) {
    return ZarnRegion::FromBox(Box2i(a.m_x0, a.m_y0, b.m_x1, a.m_y1));
  }
  ZarnRegion region =
      ZarnRegion::FromBox(Box2i(m_content.m_x0 + 1, a.m_y1, m_content.m_x1, b.m_y0));
  region =
      ZarnRegion::Union(region, ZarnRegion::FromBox(Box2i(a.m_x0, a.m_y0, m_content.m_x1, a.m_y1)));
  return ZarnRegion::Union(region,
                           ZarnRegion::FromBox(Box2i(m_content.m_x0 + 1, b.m_y0, b.m_x1, b.m_y1)));
}

// ---- Caret ----

bool ntex::InvalidateCaret() {
  // Only a collapsed selection has a caret. The result becomes m_caretShown, so a selection leaves
  // the caret marked hidden.
  GTextData::TextPosition start = 0;
  GTextData::TextPosition end = 0;
  m_document->GetSelection(start, end);
  if (start < end) {
    return false;
  }
  Box2i box = CaretRect(start);
  box.m_x0 -= 1;  // The caret is the column left of the box.
  InvalidateRect(box);
  return true;
}

// Restarting the blink timer keeps the caret visible for a full period after it appears.
void ntex::ShowCaret() {
  if ((m_flags & ntexFlags::CaretHidden) != 0 || m_document == nullptr) {
    return;
  }
  m_caretShown = InvalidateCaret();
  m_lastCaretToggle = Now();
}

void ntex::HideCaret() {
  if (!m_caretShown) {
    return;
  }
  InvalidateCaret();
  m_caretShown = false;
  m_lastCaretToggle = Now();
}

void ntex::ShowCaretIfHidden() {
  if (!m_caretShown) {
    ShowCaret();
  }
}

// Toggles once at least kBlinkMilliseconds have passed since the last toggle; the unsigned
// difference assumes the clock does not go backward. CaretHidden stops the caret from turning on
// but not off. Nothing happens while layout is deferred.
void ntex::BlinkCaret() {
  if (m_document == nullptr ||
      (m_document->GetFlags() & GTextDataOptionFlags::LayoutDeferred) != 0) {
    return;
  }
  InvalidateDirtyLines();
  const uint64_t now = Now();
  if (now - m_lastCaretToggle < static_cast<uint64_t>(kBlinkMilliseconds)) {
    return;
  }
  if (m_caretShown) {
    InvalidateCaret();
    m_caretShown = false;
  } else {
    if ((m_flags & ntexFlags::CaretHidden) != 0) {
      return;
    }
    m_caretShown = InvalidateCaret();
  }
  m_lastCaretToggle = now;
}

// Uses the same end as ScrollCaretIntoView, the one that is not the anchor.
void ntex::RememberCaretX() {
  GTextData::TextPosition start = 0;
  GTextData::TextPosition end = 0;
  m_document->GetSelection(start, end);
  const GTextData::TextPosition caret = start == m_document->GetAnchor() ? end : start;
  m_rememberedCaretX = CaretRect(caret).m_x0;
}

// ---- Repaint ----

void ntex::SetBackgroundColor(const CXColor& color) {
  if (CXColor::Equals(color, m_background)) {
    return;
  }
  m_background = color;
  InvalidateContent();
}

// Set is applied before clear, so a bit in both ends up cleared. Setting Unfocused erases a
// visible caret at once and restarts its timer.
void ntex::ChangeFlags(uint32_t set, uint32_t clear) {
  m_flags = (m_flags | set) & ~clear;
  if ((set & ntexFlags::Unfocused) != 0 && m_caretShown) {
    InvalidateCaret();
    m_caretShown = false;
    m_lastCaretToggle = Now();
  }
  InvalidateContent();
}

// Only the part of the highlight that changed is repainted: the difference between the old and new
// regions, or the whole new region when there was none before. When both are empty nothing is
// invalidated.
void ntex::RefreshSelection() {
  if (m_document == nullptr) {
    return;
  }
  ZarnRegion fresh = GetSelectionRegion();
  if (!m_selectionRegion.IsNull() && ZarnRegion::IsNonEmpty(m_selectionRegion)) {
    const ZarnRegion changed =
        fresh.IsNull() ? m_selectionRegion : ZarnRegion::Xor(m_selectionRegion, fresh);
    m_selectionRegion = std::move(fresh);
    InvalidateRegion(changed);
  } else if (!fresh.IsNull() && ZarnRegion::IsNonEmpty(fresh)) {
    m_selectionRegion = std::move(fresh);
    InvalidateRegion(m_selectionRegion);
  } else {
    m_selectionRegion = std::move(fresh);
  }
}

// Only sets a flag; the repaint waits for InvalidateDirtyLines, which ScrollTo and BlinkCaret
// call.
void ntex::AddDirtyLines() {
  m_dirty = true;
}

// The whole visible band is repainted, since the flag does not say which lines changed. When the
// last visible line reaches the document end, the band extends to the content bottom.
void ntex::InvalidateDirtyLines() {
  if (!m_dirty || m_document == nullptr) {
    return;
  }
  int64_t first = 0;
  int64_t last = 0;
  GetVisibleLines(first, last);
  const std::vector<GTextData::LineEntry>& lines = m_document->GetLines();
  Box2i band(m_content.m_x0, CaretRect(lines[static_cast<size_t>(first)].m_start).m_y0,
             m_content.m_x1, CaretRect(lines[static_cast<size_t>(last)].m_start).m_y1);
  const GTextData::TextPosition lastStart = lines[static_cast<size_t>(last)].m_start;
  const GTextData::TextPosition nextStart = lines[static_cast<size_t>(last + 1)].m_start;
  if (std::max(lastStart, nextStart - 1) + 1 >= m_document->GetLength()) {
    band.m_y1 = m_content.m_y1;  // Clears what lies below the last line too.
  }
  InvalidateRect(band);
  m_dirty = false;
}

// With no host, invalidation is dropped.
void ntex::InvalidateRect(const Box2i& box) {
  if (m_host != nullptr) {
    m_host->InvalidateRect(box);
  }
}

void ntex::InvalidateRegion(const ZarnRegion& region) {
  if (m_host != nullptr) {
    m_host->InvalidateRegion(region);
  }
}
