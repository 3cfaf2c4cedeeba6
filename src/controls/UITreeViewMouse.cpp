// UITreeViewMouse.cpp - the pointer: presses that select, disclosure toggles, drags of the
// selected rows, panning, hover reports, taps and double taps, the contextual menu, and the
// repaints that the focus and the window's activation ask for.
#include "controls/UITreeView.h"

#include "window/CXMenu.h"
#include "window/CXOSSoup.h"
#include "graphics/CXTextStyle.h"

#include <cmath>
#include <cstdlib>

namespace {

// A press that travels further than this (octagonal distance) drags; vertically, it pans.
constexpr uint64_t kDragDistance = 8;
// A vertical move of more than this many pixels from the press point starts panning when
// m_dragPans is set.
constexpr int32_t kPanDistance = 8;
constexpr int32_t kDragAllowedEffects = 7;  // Copy and move.
// When the drag reports this effect, StartDrag asks for the selected rows to be deleted.
constexpr int32_t kDragEffectMove = 2;

int32_t TrackDragLoop(CXOSSoupDrag& drag, int32_t allowed) {
  return drag.TrackDrag(allowed);
}

}  // namespace

// StartDrag and ShowContextMenu call through these pointers, so either can be replaced. By default
// they run CXOSSoupDrag::TrackDrag and CXMenu::TrackAsContextualMenu.
int32_t (*UITreeView::s_trackDrag)(CXOSSoupDrag& drag, int32_t allowed) = &TrackDragLoop;
int32_t (*UITreeView::s_trackMenu)(CXMenu* menu,
                                   UIElement* element,
                                   Vector2i screenPoint) = &CXMenu::TrackAsContextualMenu;

// ---- Row parts ----

CXTextStyleCache* UITreeView::TextStyleCache() {
  UIAppearanceInstance* instance = GetAppearance(nullptr).GetInstance();
  // Null when the appearance has no instance. Callers pass the null on to text measuring.
  return instance != nullptr ? &instance->GetFontCache() : nullptr;
}

// Only the text part has geometry: 16 pixels of indent per level, the measured width, a 2-pixel
// margin at each side and a 1-pixel inset at top and bottom. Example: level 2, width 40.3 and cell
// y 20..38 give the box (30, 21, 74, 37).
Box2i UITreeView::GetRowPartRect(int32_t row, int32_t part) {
  if (row < 0 || row >= GetRowCount() || part != UITreeViewRowPart::kText) {
    return Box2i::Empty();
  }
  const int32_t width = static_cast<int32_t>(
      std::lround(m_textStyle.MeasureStringWidth(m_rows[row].text, TextStyleCache())));
  const Box2i cell = GetRowsRect(row, row + 1);
  const int32_t indent = m_rows[row].level * 16;
  return Box2i(indent - 2, cell.m_y0 + 1, indent + width + 2, cell.m_y1 - 1);
}

int32_t UITreeView::HitTestRowPart(Vector2i point, int32_t row) {
  // Parts are tried in order 0, 1, 2 and so on. Empty parts are skipped while they are optional or
  // numbered below 4. The loop ends at a hit, or at the first empty, non-optional part numbered 4
  // or more.
  for (int32_t part = 0;; ++part) {
    const Box2i box = GetRowPartRect(row, part);
    if (!box.m_isEmpty) {
      if (box.m_x0 <= point.m_x && point.m_x < box.m_x1 && box.m_y0 <= point.m_y &&
          point.m_y < box.m_y1) {
        return part;
      }
      continue;
    }
    if (IsPartOptional(part) || part < 4) {
      continue;
    }
    // The whole cell counts as the text under the full-cell highlight.
    return m_drawFullCellHighlight ? UITreeViewRowPart::kText : UITreeViewRowPart::kNone;
  }
}

// ---- Pointer ----

void UITreeView::Pan(Vector2i point) {
  UIScrollInput input;
  // Scrolls by the vertical distance since the last point, then makes this point the reference. A
  // press at y 100 dragged to 130 scrolls by 30, and a further move to 140 scrolls by 10.
  input.SetDelta(Vector2(0.0f, static_cast<float>(point.m_y - m_pressPoint.m_y)));
  m_pressPoint = point;
  ScrollWheel(input);
}

void UITreeView::MouseEvent(Vector2i point, const UIInputModifiers& modifiers, int32_t kind) {
  if (RouteMouseEvent(point, modifiers, kind)) {
    return;  // A child control took it.
  }
  if (kind == kMousePress && m_editor.Get() != nullptr) {
    // A new press commits any open editor through the queue, so the editor closes after this
    // event.
    PostCommitEdit();
  }
  const bool press = kind == kMousePress || kind == kMouseDoubleClick;
  if (press) {
    m_pressConsumed = false;
    m_pressPoint = point;
  }
  // Gesture handling can run tap callbacks, which may open an editor or destroy the view.
  const CXSafePointer<UIElement> alive(this);
  m_gestures.HandlePointerEvent(point, modifiers, kind);
  if (alive.Get() == nullptr) {
    return;
  }

  // Once panning starts, later drags only pan, and the release or cancel that ends them is
  // swallowed.
  if (m_dragPans) {
    if (press) {
      m_panning = false;
    } else if (kind == kMouseDrag && m_panning) {
      Pan(point);
      return;
    } else if (kind == kMouseDrag && std::abs(point.m_y - m_pressPoint.m_y) > kPanDistance) {
      m_panning = true;
      Pan(point);
      kind = kMouseCancel;  // The click is over: the rest treats it as cancelled.
    } else if ((kind == kMouseRelease || kind == kMouseCancel) && m_panning) {
      return;
    }
  }

  // A point outside the rows, or on no part, leaves both row and part at -1.
  int32_t row = GetRowAtPoint(point);
  int32_t part = HitTestRowPart(point, row);
  if (row < 0 || row >= GetRowCount() || part == UITreeViewRowPart::kNone) {
    row = -1;
    part = -1;
  }
  if (press) {
    m_pressedRow = row;
    m_pressedPart = part;
    // Stores the selection state before ClickSelect runs. TapRow relies on it to tell a first
    // click from a click on an already selected row.
    m_pressedRowWasSelected = IsRowSelected(row);
    m_pressWasDoubleClick = kind == kMouseDoubleClick;
    // Only parts numbered kTracked or higher are tracked. m_trackingRow stays set until the next
    // press.
    m_trackingRow = part >= UITreeViewRowPart::kTracked ? row : -1;
  }
  if (m_trackingRow >= 0 && TrackRowPart(m_trackingRow, point, modifiers, kind)) {
    return;
  }
  if (alive.Get() == nullptr) {
    return;
  }

  switch (kind) {
    case kMouseCancel:
      // When panning cancels a press on text, only the pressed row's own earlier state is put
      // back.
      if (part == UITreeViewRowPart::kText && m_dragPans) {
        if (m_pressedRow != -1) {
          SetRowSelected(m_pressedRow, m_pressedRowWasSelected);
        }
        return;
      }
      static_cast<void>(SendSimple("UITreeView::tracking-complete"));
      return;
    case kMouseDrag: {
      const bool pressedSelected = IsRowSelected(m_pressedRow);
      // A drag starts only from a selected row whose press was not consumed by a disclosure toggle
      // or an earlier drag. The offset is measured from the press point.
      if (pressedSelected && !m_pressConsumed &&
          GesturePointerDistance(point, m_pressPoint) > kDragDistance) {
        StartDrag(Vector2i(point.m_x - m_pressPoint.m_x, point.m_y - m_pressPoint.m_y));
      }
      return;
    }
    case kMouseRelease: {
      const uint32_t chords = UIInputModifiers::kShift | UIInputModifiers::kCtrl;
      // With no valid row but empty selection allowed, SetRowSelected(-1) does nothing, so the
      // release just clears the selection.
      if (!m_pressConsumed && m_multipleSelection && (modifiers.flags & chords) == 0 &&
          (m_allowEmptySelection || (row >= 0 && CanSelectRow(row)))) {
        // A plain press kept a multiple selection for a drag; without one, only this row stays.
        UpdateBatch batch(this);
        SelectAll(false);
        SetRowSelected(row, true);
        if (!batch.ViewAlive()) {
          return;
        }
      }
      static_cast<void>(SendSimple("UITreeView::tracking-complete"));
      return;
    }
    case kMouseHover: {
      // The hover message carries the row, which is -1 off the rows, and the point.
      CXMessageTreeViewHover hover(this, row, point.m_x, point.m_y);
      static_cast<void>(HandleMessage(hover));
      return;
    }
    case kMousePress:
    case kMouseDoubleClick:
      // Both a press and a double click toggle the disclosure and consume the press. Only a single
      // press on another part selects.
      if (part == UITreeViewRowPart::kDisclosure) {
        m_pressConsumed = true;
        SetRowExpanded(row, !IsRowExpanded(row));
      } else if (kind == kMousePress && CanSelectRow(row)) {
        ClickSelect(row, modifiers);
      }
      return;
    default:
      return;
  }
}

void UITreeView::MouseExited() {
  UICustomControl::MouseExited();
  // Reports row -1 at (-1, -1) when the pointer leaves, so hover handlers can clear their state.
  CXMessageTreeViewHover hover(this, -1, -1, -1);
  static_cast<void>(HandleMessage(hover));
}

// ---- Gestures ----

void UITreeView::SetDoubleTapCallback() {
  m_gestures.doubleTapCallback = [this] { DoubleTapRow(); };
}

void UITreeView::TapRow() {
  // The press selected the row before this tap came: what counts is its state before the
  // press, so that a first click only selects and a click on a selected row edits.
  if (m_pressedRow >= 0 && m_pressedRow < GetRowCount() && m_pressedRowWasSelected &&
      m_editor.Get() == nullptr) {
    OpenEditor(m_pressedRow, m_pressedPart);
  }
}

void UITreeView::DoubleTapRow() {
  // A double tap on the disclosure is ignored, since its press already toggled the row.
  if (m_pressedPart != UITreeViewRowPart::kDisclosure && m_pressedRow >= 0 &&
      m_pressedRow < GetRowCount()) {
    static_cast<void>(DoubleClickRow(m_pressedRow));
  }
}

int32_t UITreeView::DoubleClickRow(int32_t row) {
  CXMessageIntParam message("UITreeView::double-click-row", this, row);
  return HandleMessage(message);
}

// ---- Drag ----

void UITreeView::StartDrag(Vector2i offset) {
  CXOSSoupDrag drag;
  // When PrepareDrag refuses, the press stays unconsumed and a later drag event tries again.
  if (!PrepareDrag(drag, offset)) {
    return;
  }
  // Consuming the press keeps the release from collapsing the selection and stops another drag
  // from starting for this press.
  m_pressConsumed = true;
  const CXSafePointer<UIElement> alive(this);
  const int32_t effect = s_trackDrag(drag, kDragAllowedEffects);
  if (alive.Get() == nullptr) {
    return;
  }
  if (effect == kDragEffectMove && !SendSimple("delete-selected")) {
    return;  // The owner removed the rows and the view with them.
  }
  DragFinished(drag);
}

// ---- Contextual menu ----

bool UITreeView::ContextMenuEvent(Vector2i point, Vector2i screenPoint) {
  const CXSafePointer<UIElement> alive(this);
  // SetFocus can destroy the view. The event is then reported as handled.
  SetFocus();
  if (alive.Get() == nullptr) {
    return true;
  }
  // Resetting the gestures keeps a pending tap from opening an editor after the menu.
  m_gestures.Reset();
  const int32_t row = GetRowAtPoint(point);
  if (row >= 0 && row < GetRowCount() && HitTestRowPart(point, row) != UITreeViewRowPart::kNone &&
      CanSelectRow(row)) {
    // A row that is already selected keeps the whole multiple selection for its menu. Any other
    // row replaces the selection and becomes the anchor.
    if (!m_rows[row].selected) {
      UpdateBatch batch(this);
      SelectAll(false);
      SetRowSelected(row, true);
      m_anchorRow = row;
      if (!batch.ViewAlive()) {
        return true;
      }
    }
    ShowRowContextMenu(row, screenPoint);
    return true;
  }
  if (!m_allowEmptySelection) {
    // Off the rows without empty selection allowed, nothing changes and the event is left
    // unhandled.
    return false;
  }
  SelectAll(false);
  if (alive.Get() != nullptr) {
    ShowContextMenu(screenPoint);
  }
  return true;
}

void UITreeView::ShowContextMenu(Vector2i screenPoint) {
  // Commits an open editor through the queue, before the menu is built.
  PostCommitEdit();
  const CXRefPtr<CXMenu> menu = CXMakeRef<CXMenu>(this);
  CXMessageContextualMenuClick prepare("prepare-contextual-menu", this, menu.Get(), 0);
  const CXSafePointer<UIElement> alive(this);
  static_cast<void>(HandleMessage(prepare));  // Handlers add the items; no answer is needed.
  if (alive.Get() == nullptr) {
    return;
  }
  // Sets the menu's popup state before it is tracked.
  menu->SetPopupState();
  static_cast<void>(s_trackMenu(menu.Get(), this, screenPoint));  // Always -1.
}

// ---- Focus and activation ----

void UITreeView::FocusGained() {
  UICustomControl::FocusGained();
  if (AnyRowSelected()) {
    // The selection colour follows the focus, so the view repaints only when some row is selected.
    Invalidate();  // The selection colour follows the focus.
  }
}

void UITreeView::FocusLost() {
  UICustomControl::FocusLost();
  if (AnyRowSelected()) {
    // Resets the gestures on focus loss, so a pending tap cannot open an editor once the focus has
    // moved.
    m_gestures.Reset();
    Invalidate();
  }
}

void UITreeView::SetWindowActive(bool active) {
  UICustomControlBase::SetWindowActive(active);
  if (!AnyRowSelected()) {
    return;
  }
  // The selection colour depends on activation only while the view or its editor holds the focus.
  if (HasFocus() || EditorHoldsFocus()) {
    Invalidate();
  }
  if (!active) {
    // Deactivation also drops pending gestures and commits the editor, but only when some row is
    // selected.
    m_gestures.Reset();
    PostCommitEdit();
  }
}
