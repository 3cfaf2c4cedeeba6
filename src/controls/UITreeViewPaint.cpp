// UITreeViewPaint.cpp - painting the rows inside the dirty area: zebra backgrounds (also below
// the last row), the selection in a focused and an unfocused colour, rows drawn as text, and
// the upkeep of row elements that painting does.
#include "controls/UITreeView.h"

#include "graphics/GeometryMath.h"
#include "graphics/ZarnGraf.h"

#include <absl/cleanup/cleanup.h>

#include <algorithm>
#include <cmath>

namespace {

// Colour numbers of the drawing context.
constexpr int32_t kColorBase = 0;
constexpr int32_t kColorSelectedText = 3;
constexpr int32_t kColorOddRow = 5;
constexpr int32_t kColorEvenRow = 6;
constexpr int32_t kColorFocusedCell = 7;
constexpr int32_t kColorUnfocusedCell = 8;
// Text colour for a selected row drawn with a box behind its text instead of a full-cell
// highlight.
constexpr int32_t kColorBoxSelectionText = 10;

// Bit 0 of the context's options paints selected rows as unselected.
bool PaintsSelection(const ZarnGraf& graf) {
  return (graf.GetOptions() & 0x1) == 0;
}

UIStyledColor Plain(const CXColor& color) {
  return UIStyledColor{color, CXString()};
}

CXColor Mix(const CXColor& under, const CXColor& over) {
  // Blends linearly by the over colour's alpha, alpha included. Red (1,0,0,1) under blue
  // (0,0,1,0.5) gives (0.5,0,0.5,1).
  const float a = over.m_a;
  return CXColor(under.m_r + (over.m_r - under.m_r) * a, under.m_g + (over.m_g - under.m_g) * a,
                 under.m_b + (over.m_b - under.m_b) * a, under.m_a + (over.m_a - under.m_a) * a);
}

}  // namespace

void UITreeView::SetDrawFullCellHighlight(bool on) {
  // Repaints only on a real change.
  if (on == m_drawFullCellHighlight) {
    return;
  }
  m_drawFullCellHighlight = on;
  Invalidate();
}

bool UITreeView::ShowsFocusedSelection() {
  // The focused selection colour needs an active window and the focus in the view or in its
  // editor.
  if (!IsActive()) {
    return false;
  }
  return HasFocus() || EditorHoldsFocus();
}

bool UITreeView::EditorHoldsFocus() {
  UIElement* editor = m_editor.Get();
  // The editor's focus counts only when TakesFocusOnClick holds.
  return editor != nullptr && editor->HasFocus() && TakesFocusOnClick();
}

// The result is computed from the base colour, then the view background, then `color`. Each layer
// with zero alpha is skipped. The rectangle is filled once with the result.
void UITreeView::FillBlended(ZarnGraf& graf, const Box2i& box, const UIStyledColor& color) {
  const UIAppearance appearance = GetAppearance(nullptr);
  CXColor result = graf.GetColor(kColorBase);
  const CXColor background = GetBackgroundColor().Resolve(appearance, this);
  if (background.m_a > 0.0f) {
    result = Mix(result, background);
  }
  const CXColor over = color.Resolve(appearance, this);
  if (over.m_a > 0.0f) {
    result = Mix(result, over);
  }
  graf.FillRect(box, result);
}

void UITreeView::DrawRowBackground(ZarnGraf& graf, int32_t row, const Box2i& cell, bool selected) {
  // Row parity picks the zebra colour, also for the rows drawn below the last one.
  const UIStyledColor zebra = Plain(graf.GetColor(row % 2 != 0 ? kColorOddRow : kColorEvenRow));
  // The full-cell highlight needs a selected row, the option turned on, and a context that paints
  // selections. Every other case gets the plain zebra colour.
  if (selected && m_drawFullCellHighlight && PaintsSelection(graf)) {
    const int32_t bottom = cell.m_y1 - 1;
    const int32_t highlight = ShowsFocusedSelection() ? kColorFocusedCell : kColorUnfocusedCell;
    FillBlended(graf, Box2i(cell.m_x0, cell.m_y0, cell.m_x1, bottom),
                Plain(graf.GetColor(highlight)));
    // The bottom pixel row keeps the zebra colour, so that selected rows stay apart.
    const Box2i line(cell.m_x0, bottom, cell.m_x1, cell.m_y1);
    FillBlended(graf, line, Plain(CXColor(1.0f, 1.0f, 1.0f, 1.0f)));
    FillBlended(graf, line, zebra);
    return;
  }
  FillBlended(graf, cell, zebra);
}

void UITreeView::DrawRowText(ZarnGraf& graf,
                             int32_t row,
                             int32_t x,
                             const Box2i& cell,
                             bool selected) {
  // The background is always drawn first. An out-of-range row gets only that.
  DrawRowBackground(graf, row, cell, selected);
  if (row < 0 || row >= GetRowCount()) {
    return;
  }
  const CXString text = m_rows[row].text;
  CXTextStyleCache* cache = TextStyleCache();
  const CXColor textColor = m_rows[row].textColor.Resolve(GetAppearance(nullptr), this);
  // The row's own colour applies unless the row is selected, in which case one of the two branches
  // below replaces it.
  m_textStyle.SetColor(textColor);
  if (m_rows[row].selected) {
    if (m_drawFullCellHighlight) {
      m_textStyle.SetColor(graf.GetColor(kColorSelectedText));
    } else {
      // Without a full-cell highlight, a system-colour box is drawn behind the measured text. Its
      // 2-pixel side margins and 1-pixel insets match GetRowPartRect.
      const Box2 measured =
          graf.MeasureStyledText(text.AsArgument(), 0, 0, INT32_MAX, 0, m_textStyle, cache);
      const int32_t width = static_cast<int32_t>(std::lround(measured.m_x1 - measured.m_x0));
      graf.FillRectSysColor(
          Box2i(x - 2, cell.m_y0 + 1, SaturatingAdd(x + 2, width), cell.m_y1 - 1));
      m_textStyle.SetColor(graf.GetColor(kColorBoxSelectionText));
    }
  }
  // The text baseline sits 3 pixels above the cell's bottom.
  graf.DrawText(x, cell.m_y1 - 3, text.AsArgument(), m_textStyle, cache);
}

// Hook run once per paint with the half-open range of real rows in the dirty area and the top of
// the first one.
void UITreeView::WillPaintRows(ZarnGraf& graf, int32_t first, int32_t end, int32_t top) {
  PaintRowsUnderlay(graf, first, end, top);
}

void UITreeView::Paint(ZarnGraf& graf) {
  // The cleanup ends the batch on every return, the early one after CreatedRowControl included.
  UIElement::BeginAutolayoutBatch();
  absl::Cleanup endBatch = [] { UIElement::EndAutolayoutBatch(); };
  const Box2i ownBox(0, 0, GetWidth(), GetHeight());
  const CXColor background = GetBackgroundColor().Resolve(GetAppearance(nullptr), this);
  const Box2i clip = graf.GetClipBounds(ownBox);
  if (background.m_a > 0.0f) {
    graf.FillRect(clip, background);
  }

  bool anyVisible = false;
  // The visible range decides which row elements survive recycling below. The clip range decides
  // which rows are painted.
  const Box2i visible = VisibleRect(anyVisible);
  const int32_t firstVisible = GetRowAtPoint(Vector2i(visible.m_x0, visible.m_y0));
  const int32_t lastVisible = GetRowAtPoint(Vector2i(visible.m_x1 - 1, visible.m_y1 - 1));

  bool created = false;
  const CXTime now = Now();
  if (!clip.m_isEmpty) {
    // `end` may lie beyond the last row, so the zebra goes on into the empty area below.
    const int32_t first = std::max(GetRowAtPoint(Vector2i(clip.m_x0, clip.m_y0)), 0);
    const int32_t end = GetRowAtPoint(Vector2i(clip.m_x1 - 1, clip.m_y1 - 1));
    const int32_t lastRow = std::min(end, GetRowCount() - 1);
    // Starts from the first dirty row's origin and then steps exactly as the layout does, so cells
    // match GetRowsRect.
    const Vector2i origin = GetRowOrigin(first);
    if (lastRow >= first) {
      WillPaintRows(graf, first, lastRow + 1, origin.m_y);
    }
    const int32_t width = CellWidth();
    int32_t x = origin.m_x;
    int32_t y = origin.m_y;
    int32_t lineHeight = 0;
    for (int32_t row = first; row <= end; ++row) {
      const int32_t height = GetRowHeight(row);
      const Box2i cell(x, y, SaturatingAdd(x, width), SaturatingAdd(y, height));
      // Stepping comes before the skip, so a zero-height row still advances the cursor.
      StepToNextCell(row, height, x, y, lineHeight);
      if (width < 1 || height < 1) {
        continue;
      }
      if (row >= GetRowCount()) {
        DrawRowBackground(graf, row, cell, false);  // The zebra goes on below the rows.
        continue;
      }
      if (m_rows[row].element == nullptr) {
        // Creating an element can change the rows. When the row has vanished or got an element
        // meanwhile, the new element is destroyed.
        UIElement* made = CreateRowElement(row);
        if (made != nullptr) {
          if (row < GetRowCount() && m_rows[row].element == nullptr) {
            m_rows[row].element = made;
            created = true;
          } else {
            made->Destroy();
          }
        }
        if (row >= GetRowCount()) {
          continue;
        }
      }
      const bool selected = m_rows[row].selected && PaintsSelection(graf);
      if (UIElement* element = m_rows[row].element) {
        m_rowsHaveElements = true;
        // The element is moved only when its frame differs, and attached when it has no parent.
        if (element->GetFrameBox() != cell) {
          PlaceElementAtCell(element, cell);
        }
        if (element->GetParent() == nullptr) {
          AddChild(element, GetFirstChild());
        }
        // The time stamp is read by RecycleRowElements.
        m_rows[row].lastUsed = now;
        DrawRowBackground(graf, row, cell, selected);  // The element draws the content.
      } else {
        // Text rows start 2 pixels into a 16-pixel indent per level. GetRowPartRect's box begins 2
        // pixels left of the indent, so it surrounds this text.
        DrawRowText(graf, row, m_rows[row].level * 16 + 2, cell, selected);
      }
    }
    // One notification covers all the elements created in this paint. A false answer means the
    // view is gone.
    if (created && !SendSimple("UITreeView::CreatedRowControl")) {
      return;
    }
  }
  // Recycling waits for every autolayout batch to close, this paint's own included: inside it,
  // no element would ever be discarded.
  std::move(endBatch).Invoke();
  // Recycles row elements outside the visible range: those before the first visible row and those
  // after the last one.
  RecycleRowElements(now, 0, firstVisible);
  RecycleRowElements(now, lastVisible + 1, GetRowCount());
  LayoutRowElements(false);
  // Children are painted over the row backgrounds, so row elements draw their content on top.
  PaintChildren(graf);
}
