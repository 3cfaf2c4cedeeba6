// UITreeViewLayout.cpp - cell geometry of tree-view rows and the row heights of each mode.
#include "controls/UITreeView.h"

#include "graphics/GeometryMath.h"
#include "foundation/CXNumeric.h"

#include <algorithm>

// ---- UITreeViewLayout ----

int32_t UITreeViewLayout::CellWidth() {
  // Cells per line is clamped to at least 1, so a zero or negative count never divides by zero.
  // The owner's width is split evenly and the remainder pixels stay unused: a width of 205 with 2
  // cells gives cells 102 wide.
  const int32_t cells = std::max(1, m_cellsPerLine);
  return m_owner->GetWidth() / cells;
}

// Rows can differ in height, so a row's position depends on every row before it. The walk
// therefore starts at row 0 whatever `first` is. Rows from `first` up to `end` are unioned into
// `*rows` when it is given. The return value is where row `end` would start.
Vector2i UITreeViewLayout::WalkRows(int32_t first, int32_t end, Box2i* rows) {
  const int32_t width = CellWidth();
  int32_t x = 0;
  int32_t y = 0;
  int32_t lineHeight = 0;
  for (int32_t index = 0; index < end; ++index) {
    const int32_t height = GetRowHeight(index);
    if (rows != nullptr && index >= first) {
      const Box2i cell(x, y, SaturatingAdd(x, width), SaturatingAdd(y, height));
      *rows = Box2i::Union(*rows, cell);
    }
    // Every row steps the cursor, including those before `first`, so the position stays right for
    // the rows that are collected.
    StepToNextCell(index, height, x, y, lineHeight);
  }
  return Vector2i(x, y);
}

// A line is as tall as its tallest cell. After the last cell of a line (index % cells == cells -
// 1), x goes back to 0 and y drops by that height. Example: 3 cells with heights 10, 20 and 15
// move y down by 20 after index 2.
void UITreeViewLayout::StepToNextCell(int32_t index,
                                      int32_t height,
                                      int32_t& x,
                                      int32_t& y,
                                      int32_t& lineHeight) {
  const int32_t cells = std::max(1, m_cellsPerLine);
  lineHeight = std::max(lineHeight, height);
  if (index % cells == cells - 1) {
    x = 0;
    y = SaturatingAdd(y, lineHeight);
    lineHeight = 0;
  } else {
    x = SaturatingAdd(x, CellWidth());
  }
}

Vector2i UITreeViewLayout::GetRowOrigin(int32_t index) {
  if (index <= 0) {
    return Vector2i(0, 0);
  }
  // Fast path for one column of fixed heights, multiplied in 64 bits and saturated. For example,
  // index 5 at height 18 gives (0, 90).
  if (m_cellsPerLine == 1 && m_owner->GetRowHeightMode() == UITreeViewRowHeightMode::Fixed) {
    return Vector2i(0, SaturateToInt32(static_cast<int64_t>(index) * m_owner->GetFixedRowHeight()));
  }
  return WalkRows(index, index, nullptr);
}

// The range is half-open, [first, end), and a negative `first` counts as 0.
Box2i UITreeViewLayout::GetRowsRect(int32_t first, int32_t end) {
  first = std::max(first, 0);
  if (end < first) {
    return Box2i::Empty();
  }
  if (m_cellsPerLine == 1 && m_owner->GetRowHeightMode() == UITreeViewRowHeightMode::Fixed) {
    const int64_t height = m_owner->GetFixedRowHeight();
    // `height` is 64-bit, so both products are computed in 64 bits. Rows 2 to 5 at height 20 give
    // y 40 to 100. When first == end, the box has zero height at that row's top.
    return Box2i(0, SaturateToInt32(first * height), m_owner->GetWidth(),
                 SaturateToInt32(end * height));
  }
  Box2i rows = Box2i::Empty();
  const Vector2i origin = WalkRows(first, end, &rows);
  // An empty range adds no cell, so `rows` stays empty. The result is instead a zero-height box,
  // one cell wide, at the origin of row `first`.
  if (first == end) {
    return Box2i(origin.m_x, origin.m_y, SaturatingAdd(origin.m_x, CellWidth()), origin.m_y);
  }
  return rows;
}

Vector2i UITreeViewLayout::GetRowCell(int32_t index) {
  return Vector2i(CellWidth(), GetRowHeight(index));
}

// Returns -1 above the top. Below the last row the result can be count or more, so callers must
// range-check it.
int32_t UITreeViewLayout::GetRowAtPoint(Vector2i point) {
  if (point.m_y < 0) {
    return -1;
  }
  const int32_t fixedHeight = m_owner->GetFixedRowHeight();
  if (m_cellsPerLine == 1 && m_owner->GetRowHeightMode() == UITreeViewRowHeightMode::Fixed) {
    // Example: y 45 with height 20 gives row 2. A non-positive fixed height maps every point to
    // row 0.
    return fixedHeight > 0 ? point.m_y / fixedHeight : 0;
  }
  const int32_t width = CellWidth();
  const int32_t count = m_owner->GetRowCount();
  int32_t x = 0;
  int32_t top = 0;
  int32_t lineHeight = 0;
  int32_t bottom = 0;
  for (int32_t index = 0; index < count; ++index) {
    const int32_t height = GetRowHeight(index);
    // A point that passed the previous row's line without falling in any of its cells counts as
    // the previous row.
    if (point.m_y < top) {
      return index - 1;
    }
    if (point.m_y < SaturatingAdd(top, height)) {
      // A point left of this cell, within its vertical span, belongs to the row before it.
      if (point.m_x < x) {
        return index - 1;
      }
      if (point.m_x < SaturatingAdd(x, width)) {
        return index;
      }
    }
    bottom = SaturatingAdd(top, height);
    StepToNextCell(index, height, x, top, lineHeight);
  }
  if (fixedHeight > 0) {
    // Extrapolates below the rows by the fixed height. With count 10, last row bottom 200, y 250
    // and height 20, the result is 10 + 2 = 12.
    return SaturateToInt32(static_cast<int64_t>(count) + (point.m_y - bottom) / fixedHeight);
  }
  return count;
}

Box2i UITreeViewLayout::GetTrailingRect() {
  const int32_t count = m_owner->GetRowCount();
  // The trailing slot is the one-row slot just after the last row. Its height comes from
  // GetRowHeight at the out-of-range index count.
  return GetRowsRect(count, count + 1);
}

int32_t UITreeViewLayout::GetContentHeight(bool withTrailing) {
  const int32_t count = m_owner->GetRowCount();
  // The trailing slot counts only when the caller asks for it and a trailing element exists. An
  // empty union gives 0.
  const bool trailing = withTrailing && m_owner->GetTrailingElement() != nullptr;
  const Box2i rows = GetRowsRect(0, trailing ? count + 1 : count);
  return rows.m_isEmpty ? 0 : rows.m_y1 - rows.m_y0;
}

// ---- Row heights of the view ----

int32_t UITreeView::GetRowHeight(int32_t index) {
  // `inside` guards m_rows indexing. Unique and Shared may still ask GetRowUIElement for an
  // out-of-range index.
  const bool inside = index >= 0 && index < GetRowCount();
  switch (m_rowHeightMode) {
    case UITreeViewRowHeightMode::Unique: {
      UIElement* element = GetRowUIElement(index, true);
      // Unique mode measures on every call and caches nothing. It falls back to m_rowHeight when
      // there is no element.
      return element != nullptr ? MeasureRowHeight(element) : m_rowHeight;
    }
    case UITreeViewRowHeightMode::Shared: {
      // Shared mode: once a measured height of at least 1 is stored, every row uses it without
      // measuring again. SetRowHeightMode resets it to 0 so that the first call measures.
      if (m_rowHeight >= 1) {
        return m_rowHeight;
      }
      UIElement* element = inside ? m_rows[index].element : nullptr;
      // Prefers an element that already exists (this row's, then row 0's) before asking
      // GetRowUIElement for one.
      if (element == nullptr && !m_rows.empty()) {
        element = m_rows[0].element;
      }
      if (element == nullptr) {
        element = GetRowUIElement(index, true);
      }
      if (element != nullptr) {
        m_rowHeight = std::max(m_rowHeight, MeasureRowHeight(element));
      }
      return m_rowHeight;
    }
    case UITreeViewRowHeightMode::Cached: {
      if (!inside) {
        return m_rowHeight;
      }
      // The cached height is used only while the row has no element. A row that has an element is
      // measured each time, and its cache is refreshed.
      if (m_rows[index].element == nullptr && m_rows[index].cachedHeight >= 0) {
        return m_rows[index].cachedHeight;
      }
      UIElement* element = GetRowUIElement(index, true);
      // Getting the element can change the row count, so the index is checked again before m_rows
      // is written.
      if (element == nullptr || index >= GetRowCount()) {
        return m_rowHeight;
      }
      const int32_t height = MeasureRowHeight(element);
      m_rows[index].cachedHeight = height;
      return height;
    }
    case UITreeViewRowHeightMode::Fixed:
    default:
      return m_rowHeight;
  }
}

int32_t UITreeView::MeasureRowHeight(UIElement* element) {
  if (element == nullptr) {
    return 0;
  }
  // An element not yet in the tree gets this view as a pending parent while its layout is flushed
  // and its preferred height is read. The token then removes that parent.
  const bool orphan = element->GetParent() == nullptr;
  const uint64_t token = orphan ? UIElement::PushPendingParent(element, this) : 0;
  UIElement::FlushAutolayoutForSubtree(element, true);
  const int32_t height = element->GetMetric(UIElementMetric::PreferredHeight, nullptr);
  if (orphan) {
    UIElement::PopPendingParent(token);
  }
  return height;
}

void UITreeView::SetRowHeightMode(UITreeViewRowHeightMode mode, int32_t height) {
  if (mode == m_rowHeightMode && height == m_rowHeight) {
    return;
  }
  m_rowHeightMode = mode;
  // Shared mode ignores the given height and starts at 0, so the next GetRowHeight measures a row.
  m_rowHeight = mode == UITreeViewRowHeightMode::Shared ? 0 : height;
  LayoutChildren();
  Invalidate();
}
