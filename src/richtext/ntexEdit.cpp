// ntexEdit.cpp - keyboard and mouse editing of the text view: keys, caret moves, vertical
// moves at the remembered column, and selection by clicks and drags.
#include "richtext/ntex.h"

#include "foundation/CXStringEdit.h"

#include <algorithm>
#include <cstdlib>

namespace {

using Modifiers = GTextDataKeyModifiers;

constexpr uint32_t kKeyHome = 0x01;
constexpr uint32_t kKeyEnd = 0x04;
constexpr uint32_t kKeyBackspace = 0x08;
constexpr uint32_t kKeyTab = 0x09;
constexpr uint32_t kKeyPageUp = 0x0B;
constexpr uint32_t kKeyPageDown = 0x0C;
constexpr uint32_t kKeyReturn = 0x0D;
constexpr uint32_t kKeyEscape = 0x1B;
constexpr uint32_t kKeyLeft = 0x1C;
constexpr uint32_t kKeyRight = 0x1D;
constexpr uint32_t kKeyUp = 0x1E;
constexpr uint32_t kKeyDown = 0x1F;
constexpr uint32_t kKeyDelete = 0x7F;
constexpr uint32_t kLastCodePoint = 0x10FFFF;

}  // namespace

// ---- Keys ----

bool ntex::HandleKey(uint32_t code, uint32_t modifiers) {
  // Without a document no key is taken, so the host can pass the key on.
  if (m_document == nullptr) {
    return false;
  }
  const bool readOnly = (m_flags & ntexFlags::ReadOnly) != 0;
  switch (code) {
    // Escape is never taken, even when a document is bound.
    case kKeyEscape:
      return false;
    case kKeyBackspace:
    case kKeyDelete:
      if (readOnly) {
        return false;
      }
      // Backspace deletes one character before the caret and Delete one after it. A read-only view
      // declines both, so the key can go elsewhere.
      m_document->DeleteCharacter(code == kKeyBackspace ? -1 : +1);
      break;
    case kKeyLeft:
      MoveLeft(modifiers);
      break;
    case kKeyRight:
      MoveRight(modifiers);
      break;
    case kKeyUp:
      MoveUp(modifiers);
      break;
    case kKeyDown:
      MoveDown(modifiers);
      break;
    case kKeyReturn:
      if (readOnly) {
        return false;
      }
      m_document->InsertLineBreak();
      break;
    case kKeyPageUp:
      MoveUp(modifiers | Modifiers::Page);
      // Page Up and Page Down skip AfterCaretKey, so they neither repaint dirty lines nor scroll
      // the caret into view here.
      return true;  // No caret refresh: the page moves on its own.
    case kKeyPageDown:
      MoveDown(modifiers | Modifiers::Page);
      return true;
    case kKeyHome:
      // Home and End reuse the horizontal moves with LineEdge added, so Shift+Home extends a
      // selection the same way Shift+Left does.
      MoveLeft(modifiers | Modifiers::LineEdge);
      break;
    case kKeyEnd:
      MoveRight(modifiers | Modifiers::LineEdge);
      break;
    default: {
      // A key reaching the default case with LineEdge set is declined rather than typed.
      if ((modifiers & Modifiers::LineEdge) != 0) {
        return false;
      }
      const bool softTabs = (m_document->GetFlags() & GTextDataOptionFlags::SoftTabs) != 0;
      // With soft tabs, Tab is taken even in a read-only view, but it inserts spaces only when the
      // view is editable.
      if (code == kKeyTab && softTabs) {
        if (!readOnly) {
          InsertSoftTab();
        }
        break;
      }
      // Control codes below 0x20, except Tab, are declined unless the document accepts typed
      // control characters.
      if (code < 0x20 && code != kKeyTab &&
          (m_document->GetFlags() & GTextDataOptionFlags::TypedControlCharacters) == 0) {
        return false;
      }
      // Codes above the last Unicode code point, typing in a read-only view, and a failed
      // AppendCodePoint all insert nothing, yet the key still counts as taken.
      if (!readOnly && code <= kLastCodePoint) {
        CXStringEdit bytes;
        if (bytes.AppendCodePoint(code)) {
          m_document->ReplaceSelection(bytes.AsArgument().GetData(), bytes.GetLength(), false);
        }
      }
      break;
    }
  }
  // Every case that breaks instead of returning ends here, including keys that changed nothing.
  AfterCaretKey();
  return true;
}

void ntex::AfterCaretKey() {
  // Dirty lines are invalidated before the caret is shown, so the edit and the restarted caret are
  // repainted together.
  InvalidateDirtyLines();
  ShowCaret();  // Shows it at once and restarts the blink; nothing while the flags hide it.
  ScrollCaretIntoView();
}

void ntex::InsertSoftTab() {
  GTextData::TextPosition start = 0;
  GTextData::TextPosition end = 0;
  m_document->GetSelection(start, end);
  // Finds the start of the line holding the selection start, then counts characters (not bytes) up
  // to the selection start.
  GTextData::TextPosition p =
      m_document->GetLines()[static_cast<size_t>(LineOfPosition(start))].m_start;
  int64_t column = 0;
  while (p < start) {
    p = m_document->NextCharStart(p);
    ++column;
  }
  // Pads to the next even column. Column 0 gives 2 spaces, column 3 gives 1, column 4 gives 2. The
  // spaces replace any selected range.
  const int64_t count = 2 - (column % 2);
  m_document->ReplaceSelection("  ", count, false);
}

// ---- Caret moves ----

GTextData::TextPosition ntex::MovingEnd() const {
  GTextData::TextPosition start = 0;
  GTextData::TextPosition end = 0;
  m_document->GetSelection(start, end);
  // The end that is not the anchor moves. When start equals the anchor, the end moves. With an
  // empty selection both ends are the same position.
  return start != m_document->GetAnchor() ? start : end;
}

void ntex::MoveLeft(uint32_t modifiers) {
  GTextData::TextPosition start = 0;
  GTextData::TextPosition end = 0;
  m_document->GetSelection(start, end);
  if ((modifiers & Modifiers::Extend) != 0) {
    const GTextData::TextPosition anchor = m_document->GetAnchor();
    // Only the moving end steps back, so the selection can shrink toward the anchor or cross it.
    // The anchor is set again after SetSelection so it stays the fixed end for the next Shift
    // move.
    const GTextData::TextPosition p = m_document->PreviousCaretPosition(MovingEnd(), modifiers);
    m_document->SetSelection(p, anchor, true);
    m_document->SetAnchor(anchor);
  } else if (start < end && (modifiers & (Modifiers::LineEdge | Modifiers::Word)) == 0) {
    m_document->SetSelection(start, start, true);
  } else {
    const GTextData::TextPosition p = m_document->PreviousCaretPosition(start, modifiers);
    m_document->SetSelection(p, p, true);
  }
}

void ntex::MoveRight(uint32_t modifiers) {
  GTextData::TextPosition start = 0;
  GTextData::TextPosition end = 0;
  m_document->GetSelection(start, end);
  if ((modifiers & Modifiers::Extend) != 0) {
    const GTextData::TextPosition anchor = m_document->GetAnchor();
    const GTextData::TextPosition p = m_document->NextCaretPosition(MovingEnd(), modifiers);
    m_document->SetSelection(p, anchor, true);
    m_document->SetAnchor(anchor);
  } else if (start < end && (modifiers & (Modifiers::LineEdge | Modifiers::Word)) == 0) {
    // Plain Right with a range collapses it to its end. Otherwise the step is taken from the end,
    // so a range is dropped and the caret lands past it.
    m_document->SetSelection(end, end, true);
  } else {
    const GTextData::TextPosition p = m_document->NextCaretPosition(end, modifiers);
    m_document->SetSelection(p, p, true);
  }
}

void ntex::MoveUp(uint32_t modifiers) {
  MoveVertical(modifiers, false);
}

void ntex::MoveDown(uint32_t modifiers) {
  MoveVertical(modifiers, true);
}

void ntex::MoveVertical(uint32_t modifiers, bool down) {
  GTextData::TextPosition start = 0;
  GTextData::TextPosition end = 0;
  m_document->GetSelection(start, end);
  // When none of these modifiers is set, a range is first collapsed: to its top edge when moving
  // up, to its bottom edge when moving down. The move then goes one line from that edge.
  const uint32_t keeping =
      Modifiers::LineEdge | Modifiers::Extend | Modifiers::Page | Modifiers::Word;
  if ((modifiers & keeping) == 0 && start < end) {
    const GTextData::TextPosition edge = down ? end : start;
    m_document->SetSelection(edge, edge, true);
    start = end = edge;
  }
  if ((modifiers & Modifiers::Extend) != 0) {
    const GTextData::TextPosition anchor = m_document->GetAnchor();
    const auto [p, reachedEnd] = PositionVertical(MovingEnd(), modifiers, down);
    // The flag from PositionVertical, which reports whether the text's edge was reached, is passed
    // on to SetSelection.
    m_document->SetSelection(p, anchor, reachedEnd);
    m_document->SetAnchor(anchor);
  } else {
    const auto [p, reachedEnd] = PositionVertical(down ? end : start, modifiers, down);
    m_document->SetSelection(p, p, reachedEnd);
  }
}

std::pair<GTextData::TextPosition, bool> ntex::PositionAbove(GTextData::TextPosition p,
                                                             uint32_t modifiers) {
  return PositionVertical(p, modifiers, false);
}

std::pair<GTextData::TextPosition, bool> ntex::PositionBelow(GTextData::TextPosition p,
                                                             uint32_t modifiers) {
  return PositionVertical(p, modifiers, true);
}

std::pair<GTextData::TextPosition, bool> ntex::PositionVertical(GTextData::TextPosition p,
                                                                uint32_t modifiers,
                                                                bool below) {
  const int64_t line = LineOfPosition(p);
  const int64_t count = m_document->GetLineCount();
  if ((modifiers & Modifiers::LineEdge) != 0 || (!below && line <= 0) ||
      (below && line >= count - 1)) {
    return {below ? m_document->GetLength() : 0, true};
  }
  int32_t y = 0;
  // A page step is one content height. If the caret is strictly inside the view, the first step
  // only reaches the view's top or bottom edge. For example, with content y 0..300 and the caret
  // top at 320, Up targets y 20.
  if ((modifiers & Modifiers::Page) != 0) {
    const Box2i caret = CaretRect(p);
    const int32_t height = m_content.m_y1 - m_content.m_y0;
    if (!below) {
      const bool inside = caret.m_y0 > m_content.m_y0 && caret.m_y0 < m_content.m_y1;
      y = inside ? m_content.m_y0 : caret.m_y0 - height;
    } else {
      const bool inside = caret.m_y1 > m_content.m_y0 && caret.m_y1 < m_content.m_y1;
      y = inside ? m_content.m_y1 : caret.m_y0 + height;
    }
  } else {
    // The neighbouring line's top in host coordinates, so that a scrolled view lands on the
    // line that is really above or below.
    const int64_t target = below ? line + 1 : line - 1;
    y = static_cast<int32_t>(m_document->GetLines()[static_cast<size_t>(target)].m_top +
                             m_origin.m_y);
  }
  // Hit-testing at the remembered x rather than the current caret x keeps the column across short
  // lines. This path never reports the text's edge.
  return {HitTest(Vector2i(static_cast<int32_t>(m_rememberedCaretX), y)), false};
}

// ---- Mouse ----

void ntex::MouseDown(Vector2i point, uint32_t modifiers) {
  const uint64_t now = Now();
  // With a distance of 2, both axis differences must be 0 or 1.
  const bool closeBy = std::abs(point.m_x - m_clickPoint.m_x) < kMultiClickDistance &&
                       std::abs(point.m_y - m_clickPoint.m_y) < kMultiClickDistance;
  if (m_clickCount > 0 && closeBy &&
      now - m_clickTime < static_cast<uint64_t>(kMultiClickMilliseconds)) {
    // The count stops at 3 (single, double, triple click). Further quick clicks stay triple.
    m_clickCount = std::min(m_clickCount + 1, 3);
  } else {
    m_clickCount = 1;
  }
  m_clickTime = now;
  m_clickPoint = point;
  GTextData::TextPosition anchor = HitTest(point);
  if ((modifiers & Modifiers::Extend) != 0) {
    GTextData::TextPosition start = 0;
    GTextData::TextPosition end = 0;
    m_document->GetSelection(start, end);
    // A Shift-click keeps the selection end farther from the click as the anchor. For a selection
    // of 10..20, a click at 5 anchors at 20, and a click at 15 anchors at 10.
    anchor = anchor < start ? end : start;
  }
  m_document->SetAnchor(anchor);
  m_dragAnchor = anchor;
  // The press is handled as a drag to the same point, so a double or triple click selects a word
  // or line at once.
  MouseDrag(point);
}

void ntex::MouseDrag(Vector2i point) {
  const GTextData::TextPosition hit = HitTest(point);
  GTextData::TextPosition lo = std::min(m_dragAnchor, hit);
  GTextData::TextPosition hi = std::max(m_dragAnchor, hit);
  if (m_clickCount == 2) {
    GTextData::TextPosition ignored = 0;
    // For a double click, lo is widened to the first bound WordRangeAt reports at lo, and hi to
    // the second bound at hi.
    m_document->WordRangeAt(lo, lo, ignored);
    m_document->WordRangeAt(hi, ignored, hi);
  } else if (m_clickCount == 3) {
    m_document->ExpandToLines(lo, hi);
  }
  m_document->SetSelection(lo, hi, true);
  // The anchor is the end away from the pointer, so later Shift moves act on the end under the
  // pointer.
  m_document->SetAnchor(hit < m_dragAnchor ? hi : lo);

  // Outside the content box the view scrolls by the distance past the edge. With a content top of
  // 100 and the pointer at y 80, dy is -20.
  int32_t dy = 0;
  if ((m_flags & ntexFlags::NoVerticalScroll) == 0) {
    if (point.m_y < m_content.m_y0) {
      dy = point.m_y - m_content.m_y0;
    } else if (point.m_y > m_content.m_y1) {
      dy = point.m_y - m_content.m_y1;
    }
  }
  int32_t dx = 0;
  if ((m_flags & ntexFlags::NoHorizontalScroll) == 0) {
    if (point.m_x < m_content.m_x0) {
      dx = point.m_x - m_content.m_x0;
    } else if (point.m_x > m_content.m_x1) {
      dx = point.m_x - m_content.m_x1;
    }
  }
  if (dx != 0 || dy != 0) {
    int32_t x = 0;
    int32_t y = 0;
    GetScrollOffset(x, y);
    ScrollBy(dx, dy);
    int32_t newX = 0;
    int32_t newY = 0;
    GetScrollOffset(newX, newY);
    // Listeners hear of scrolling only when ScrollBy actually moved the view, which it may not do
    // at a scroll limit.
    if (newX != x || newY != y) {
      NotifyScrollChanged();
    }
  }
  ShowCaret();
}
