// UIColumnView.cpp - header cells, the press state machine, the contextual menu and the saved
// column state.
#include "controls/UIColumnView.h"

#include "controls/UIScrollViewFactories.h"
#include "controls/ScrollOffset.h"
#include "window/CXMenu.h"
#include "graphics/CXMouseCursor.h"
#include "graphics/GeometryMath.h"
#include "graphics/UIBitmap.h"
#include "graphics/ZarnGraf.h"
#include "io/CXApplicationFolder.h"
#include "io/CXApplicationSettings.h"
#include "datanodes/CXMessageDNValueParam.h"
#include "datanodes/DNMemoryValue.h"
#include "datanodes/DNValue.h"
#include "foundation/CXGlobal.h"
#include "foundation/CXNumeric.h"
#include "foundation/CXSafePointer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

CXGlobal<CXUIElementFactory_Native_CXColumnView> g_columnViewFactory;

// For example, with a right border at 100, x from 98 to 103 counts as the resize zone of that
// column.
constexpr int32_t kResizeTolerance = 3;  // Pixels either side of a right border.
constexpr int32_t kMoveThreshold = 3;    // Pixels a press travels before it moves a column.
constexpr uint32_t kIconOrder[] = {UIColumnViewIconFlags::kZoomIn, UIColumnViewIconFlags::kZoomOut,
                                   UIColumnViewIconFlags::kMoreOnLeft,
                                   UIColumnViewIconFlags::kMoreOnRight};
constexpr const char* kInsertMenuTitle = "menu-insert-column";

// ContextMenuEvent falls back to the native popup whenever this is null, which is how passing null
// to ExchangeMenuTracker restores it.
UIColumnView::MenuTracker g_menuTracker = nullptr;  // GUI thread; null: the native popup.

const char* IconFileName(uint32_t bit) {
  switch (bit) {
    case UIColumnViewIconFlags::kZoomIn:
      return "zoom-in-icon.bmp";
    case UIColumnViewIconFlags::kZoomOut:
      return "zoom-out-icon.bmp";
    case UIColumnViewIconFlags::kMoreOnLeft:
      return "more-on-left.bmp";
    default:
      return "more-on-right.bmp";
  }
}

// A picture of the "data" folder beside the program; a file that cannot be read is skipped.
void DrawDataBitmap(ZarnGraf& graf, const char* fileName, const Box2i& box) {
  const CXRefPtr<UIBitmap> bitmap = UIBitmap::GetForPath(GetDataFilePath(fileName));
  if (bitmap) {
    graf.DrawBitmap(bitmap.Get(), box, 1.0f);
  }
}

}  // namespace

// ---- UIColumnViewColumnList ----

void UIColumnViewColumnList::InsertAt(int32_t index, UIColumnViewColumn column) {
  const bool inside = index >= 0 && index < GetCount();
  // Any index outside the list, negative ones included, appends the column.
  m_columns.insert(inside ? m_columns.begin() + index : m_columns.end(), std::move(column));
}

void UIColumnViewColumnList::RemoveAt(int32_t index) {
  if (index >= 0 && index < GetCount()) {
    m_columns.erase(m_columns.begin() + index);
  }
}

// ---- UIColumnView ----

UIColumnView::MenuTracker UIColumnView::ExchangeMenuTracker(MenuTracker tracker) {
  return std::exchange(g_menuTracker, tracker);
}

UIColumnView::UIColumnView() : m_link(this) {
  SetWindowKind(kWindowKindWindowless);
  SetTracksWindowActivation(true);
  EnableMouseTracking();
  DisableFocusOnClick();
}

UIColumnView::~UIColumnView() {
  SaveColumnState();
  m_link.Detach();
}

void UIColumnView::SetSettings(CXRefPtr<CXApplicationSettings> settings, CXString label) {
  m_settings = std::move(settings);
  m_settingsLabel = std::move(label);
}

void UIColumnView::SetMenuTitles(CXString insertTitle, CXString removeTitle) {
  m_insertTitle = std::move(insertTitle);
  m_removeTitle = std::move(removeTitle);
}

int32_t UIColumnView::ScrollOrigin() const {
  // The header's left edge sits at minus the truncated scroll position, so scrolling right shifts
  // every cell left.
  return -TruncateScrollPosition(m_link.GetPosition());
}

int32_t UIColumnView::GetTotalColumnWidth() const {
  int32_t total = 0;
  for (int32_t index = 0; index < m_columns.GetCount(); ++index) {
    if (m_columns[index].visible) {
      // Saturating, so a column at INT_MAX width keeps the total at INT_MAX instead of wrapping.
      total = SaturatingAdd(total, m_columns[index].width);
    }
  }
  return total;
}

UIColumnView::Hit UIColumnView::HitTest(int32_t x) const {
  int32_t left = ScrollOrigin();
  for (int32_t index = 0; index < m_columns.GetCount(); ++index) {
    const UIColumnViewColumn& column = m_columns[index];
    if (!column.visible) {
      continue;
    }
    const int32_t right = SaturatingAdd(left, column.width);
    // A point up to 3 pixels past a right border still belongs to that column, and earlier columns
    // are tested first. With widths 100 and 80 and origin 0, x = 102 hits column 0 in its resize
    // zone, not column 1.
    if (left <= x && x <= SaturatingAdd(right, kResizeTolerance)) {
      return Hit{index, x > SaturatingSubtract(right, kResizeTolerance), left};
    }
    left = right;
  }
  return Hit{};
}

int32_t UIColumnView::ColumnAt(int32_t x) const {
  int32_t left = ScrollOrigin();
  for (int32_t index = 0; index < m_columns.GetCount(); ++index) {
    if (!m_columns[index].visible) {
      continue;
    }
    const int32_t right = SaturatingAdd(left, m_columns[index].width);
    if (left <= x && x < right) {
      return index;
    }
    left = right;
  }
  return -1;
}

int32_t UIColumnView::ColumnLeft(int32_t index) const {
  int32_t left = ScrollOrigin();
  for (int32_t walk = 0; walk < index && walk < m_columns.GetCount(); ++walk) {
    if (m_columns[walk].visible) {
      left = SaturatingAdd(left, m_columns[walk].width);
    }
  }
  return left;
}

int32_t UIColumnView::TitleWidth(const UIColumnViewColumn& column) {
  if (column.title.IsEmpty()) {
    return 0;  // Nothing to measure: no font is needed.
  }
  CXTextStyle style = m_textStyle;
  style.SetFlag(CXTextStyle::kBold, false);
  style = GetAppearance(nullptr).ResolveTextStyle(style);
  // The width is measured with the style Paint last resolved, but not bold, and rounded to whole
  // pixels.
  return static_cast<int32_t>(std::lround(style.MeasureStringWidth(column.title, nullptr)));
}

uint32_t UIColumnView::GetIconAt(int32_t column, int32_t x) {
  if (column < 0 || column >= m_columns.GetCount()) {
    return 0;
  }
  const UIColumnViewColumn& record = m_columns[column];
  // Hit slots start 16 pixels past the title's end. The first present icon takes 16 pixels; each
  // later one takes the next 24. Absent icons take no slot.
  const int32_t start = record.titleInset + TitleWidth(record) + 16;
  int32_t low = start;
  int32_t high = start + 16;
  for (uint32_t bit : kIconOrder) {
    if ((record.iconFlags & bit) == 0) {
      continue;
    }
    if (low <= x && x < high) {
      return bit;
    }
    low = high;
    high += 24;
  }
  return 0;
}

bool UIColumnView::IsIconPressed(int32_t column, uint32_t bit) const {
  return m_pressedIcon == bit && m_pressedColumn == column;
}

void UIColumnView::SendSimple(const char* name) {
  CXMessage message(name, this);
  static_cast<void>(HandleMessage(message));  // A notification: nobody has to answer it.
}

void UIColumnView::ColumnsChanged() {
  Invalidate();
  m_stateChanged = true;
  SendSimple("UIColumnView-column-position-change");
}

// n counts only hidden columns that are listed, in list order. That matches the order
// ContextMenuEvent adds them to the insert submenu, so a menu item index picks its column.
void UIColumnView::ShowNthHiddenColumn(int32_t n) {
  if (n < 0) {
    return;
  }
  for (int32_t index = 0; index < m_columns.GetCount(); ++index) {
    UIColumnViewColumn& column = m_columns[index];
    if (column.visible || !column.listed) {
      continue;
    }
    if (n-- == 0) {
      column.visible = true;
      ColumnsChanged();
      return;
    }
  }
}

void UIColumnView::ShowColumn(int32_t index) {
  if (index < 0 || index >= m_columns.GetCount() || m_columns[index].visible) {
    return;
  }
  m_columns[index].visible = true;
  ColumnsChanged();
}

void UIColumnView::HideColumn(int32_t index) {
  // A column that is not removable stays visible; hiding an already hidden one still reports a
  // change.
  if (index < 0 || index >= m_columns.GetCount() || !m_columns[index].removable) {
    return;
  }
  m_columns[index].visible = false;
  ColumnsChanged();
}

// ---- Messages ----

int32_t UIColumnView::HandleMessage(CXMessage& message) {
  if (message.GetName() == CXString("menu-select")) {
    auto* menu = dynamic_cast<CXMenu*>(message.GetSender());
    auto* select = dynamic_cast<CXMenuMessage*>(&message);
    // Only selections from the insert submenu, recognised by its title, show a column. Other menu
    // selections go to the base.
    if (menu != nullptr && select != nullptr && menu->GetTitle() == CXString(kInsertMenuTitle)) {
      ShowNthHiddenColumn(select->GetItemIndex());
      return 0;
    }
  }
  // The column is the one ContextMenuEvent recorded before tracking the menu, and it is checked
  // again in case the columns changed.
  if (message.GetName() == CXString("contextual-menu-remove-column") && m_pressedColumn >= 0 &&
      m_pressedColumn < m_columns.GetCount() && m_columns[m_pressedColumn].removable) {
    HideColumn(m_pressedColumn);
    return 0;
  }
  return UICustomControl::HandleMessage(message);
}

void UIColumnView::SetVisible(bool visible) {
  UICustomControl::SetVisible(visible);
  m_link.UpdateRange();
}

// ---- Scrolling ----

bool UIColumnView::GetScrollRange(ScrollableLink& link,
                                  double& lower,
                                  double& upper,
                                  double& page) {
  if (&link != &m_link || !IsVisible()) {
    lower = 0.0;
    upper = 0.0;
    page = 0.0;
    return false;
  }
  lower = 0.0;
  // For example, a total of 500 and a width of 300 give a range of 0 to 200 with a page of 300.
  // Narrower totals give 0 to 0.
  upper = std::max<double>(0.0, static_cast<double>(GetTotalColumnWidth()) - GetWidth());
  page = GetWidth();
  return true;
}

void UIColumnView::ScrollPositionChanged(ScrollableLink& /*link*/) {
  Invalidate();
}

// ---- Mouse ----

void UIColumnView::ResetPress() {
  // Clears every part of the press state machine. Release and cancel both end here.
  m_pressedColumn = -1;
  m_targetColumn = -1;
  m_resizing = false;
  m_moving = false;
  m_lastPointer = Vector2i(0, 0);
  m_pressedIcon = 0;
  Invalidate();
}

void UIColumnView::UpdateResizeCursor(Vector2i point) {
  const Hit hit = HitTest(point.m_x);
  // The resize cursor shows during a resize drag or while hovering in a resize zone; otherwise the
  // cursor is reset to none.
  const bool resize = (m_resizing && m_pressedColumn >= 0) || (hit.column >= 0 && hit.resizeZone);
  SetMouseCursor(resize ? CXMouseCursor::ResizeHorizontalCursor() : CXRefPtr<CXMouseCursor>());
}

void UIColumnView::MouseEvent(Vector2i point, const UIInputModifiers& modifiers, int32_t kind) {
  if (RouteMouseEvent(point, modifiers, kind)) {
    return;
  }
  if (kind == 3 || kind == 4 || kind < 0) {
    return;
  }
  switch (kind) {
    case kMousePress:
    case kMouseDoubleClick: {
      // A double click starts a press just like a single press.
      const Hit hit = HitTest(point.m_x);
      m_pressedColumn = hit.column;
      m_targetColumn = hit.column;
      m_lastPointer = point;
      // A press in the resize zone starts a resize and has no move target and no pressed icon.
      // Elsewhere the icon under the point, measured from the column's left, is remembered.
      if (hit.column >= 0 && hit.resizeZone) {
        m_resizing = true;
        m_targetColumn = -1;
      } else {
        m_pressedIcon = hit.column >= 0 ? GetIconAt(hit.column, point.m_x - hit.left) : 0;
      }
      Invalidate();
      break;
    }
    case kMouseDrag: {
      if (m_resizing && m_pressedColumn >= 0) {
        const int32_t dx = point.m_x - m_lastPointer.m_x;
        if (dx == 0) {
          break;
        }
        UIColumnViewColumn& column = m_columns[m_pressedColumn];
        // For example, with width 100, minimum 20 and dx of -90, the unclamped width is 10 and the
        // clamped one 20, so the last pointer is set 10 pixels right of the point. Moving right
        // then grows the column only after passing those 10 pixels.
        const int64_t unclamped = static_cast<int64_t>(column.width) + dx;
        m_lastPointer = point;
        const int64_t clamped = std::clamp<int64_t>(
            unclamped, column.minimumWidth, std::max(column.minimumWidth, column.maximumWidth));
        column.width = static_cast<int32_t>(clamped);
        // The pointer must travel back over the part that was cut before the width follows.
        m_lastPointer.m_x =
            SaturateToInt32(static_cast<int64_t>(m_lastPointer.m_x) + (clamped - unclamped));
        Invalidate();
        m_link.UpdateRange();
        m_stateChanged = true;
        SendSimple("UIColumnView-column-position-change");
        break;
      }
      m_targetColumn = HitTest(point.m_x).column;
      // A press becomes a move only after it travels more than 3 pixels in either direction. Once
      // started, the move lasts until release or cancel.
      if (!m_moving && m_pressedColumn >= 0 &&
          (std::abs(point.m_x - m_lastPointer.m_x) > kMoveThreshold ||
           std::abs(point.m_y - m_lastPointer.m_y) > kMoveThreshold)) {
        m_moving = true;
      }
      if (!m_moving || m_targetColumn < 0 || m_targetColumn == m_pressedColumn) {
        break;
      }
      const int32_t targetLeft = ColumnLeft(m_targetColumn);
      const int32_t pressedWidth = m_columns[m_pressedColumn].width;
      const int32_t targetWidth = m_columns[m_targetColumn].width;
      // A column swaps only once the pointer has gone far enough into its neighbour. For example,
      // moving a 50-pixel column left over a target starting at 100 happens at x of 150 or less.
      const bool before =
          m_targetColumn < m_pressedColumn && point.m_x <= SaturatingAdd(targetLeft, pressedWidth);
      const bool after =
          m_targetColumn > m_pressedColumn &&
          point.m_x >= SaturatingSubtract(SaturatingAdd(targetLeft, targetWidth), pressedWidth);
      if (before || after) {
        // After removal, inserting at the target index puts the column on the target's far side.
        // Moving A to C in A B C gives B C A, since index 2 now appends.
        UIColumnViewColumn moved = m_columns[m_pressedColumn].Copy();
        m_columns.RemoveAt(m_pressedColumn);
        m_columns.InsertAt(m_targetColumn, std::move(moved));
        m_pressedColumn = m_targetColumn;
        ColumnsChanged();
      }
      break;
    }
    case kMouseRelease: {
      if (m_pressedIcon != 0) {
        const Hit hit = HitTest(point.m_x);
        // An icon click fires only when the release lands on the same icon of the same column. A
        // press that drifted off cancels it silently.
        if (hit.column == m_pressedColumn &&
            GetIconAt(hit.column, point.m_x - hit.left) == m_pressedIcon) {
          CXMessageDNValueParam click("UIColumnView-icon-click", this);
          click.GetParameters().SetChildData(DNData::FromString("column-id"),
                                             DNData::FromInt(m_columns[hit.column].id));
          click.GetParameters().SetChildData(DNData::FromString("icon-flag"),
                                             DNData::FromInt(static_cast<int32_t>(m_pressedIcon)));
          static_cast<void>(HandleMessage(click));  // A notification.
        }
      } else if (m_pressedColumn >= 0 && m_pressedColumn < m_columns.GetCount() && !m_resizing &&
                 !m_moving && m_columns[m_pressedColumn].sortable) {
        UIColumnViewColumn& pressed = m_columns[m_pressedColumn];
        // Clicking the current sort key flips its direction. Clicking any other sortable column
        // makes it the only key, ascending.
        if (pressed.sortKey) {
          pressed.ascending = !pressed.ascending;
        } else {
          for (int32_t index = 0; index < m_columns.GetCount(); ++index) {
            m_columns[index].sortKey = false;
          }
          pressed.sortKey = true;
          pressed.ascending = true;
        }
        m_stateChanged = true;
        SendSimple("UIColumnView-sort-order-change");
      }
      ResetPress();
      break;
    }
    case kMouseCancel:
      ResetPress();
      break;
    default:
      break;
  }
  UpdateResizeCursor(point);
}

bool UIColumnView::ContextMenuEvent(Vector2i point, Vector2i screenPoint) {
  // ColumnAt has no resize tolerance, so a right-click just past a border does not offer to remove
  // that column.
  const int32_t column = ColumnAt(point.m_x);
  const CXRefPtr<CXMenu> insertMenu = CXMakeRef<CXMenu>(this);
  insertMenu->SetTitle(kInsertMenuTitle);
  insertMenu->SetPopupState();
  for (int32_t index = 0; index < m_columns.GetCount(); ++index) {
    // Hidden, listed columns are added in list order. ShowNthHiddenColumn relies on this when a
    // "menu-select" arrives.
    if (m_columns[index].listed && !m_columns[index].visible) {
      static_cast<void>(insertMenu->AddItem(m_columns[index].title, "", 0));  // Index unused.
    }
  }
  const CXRefPtr<CXMenu> menu = CXMakeRef<CXMenu>(this);
  menu->SetPopupState();
  if (column >= 0 && m_columns[column].removable) {
    static_cast<void>(menu->AddItem(m_removeTitle, "contextual-menu-remove-column", 0));
  }
  if (insertMenu->GetItemCount() > 0) {
    static_cast<void>(menu->AddSubmenu(m_insertTitle, insertMenu.Get()));
  }
  CXMessageContextualMenuClick prepare("prepare-contextual-menu", this, menu.Get(), column);
  static_cast<void>(HandleMessage(prepare));  // Handlers may add items; no answer is needed.
  // Recorded so that "contextual-menu-remove-column", handled while the menu is tracked, knows
  // which column was clicked.
  m_pressedColumn = column;
  const MenuTracker track =
      g_menuTracker != nullptr ? g_menuTracker : &CXMenu::TrackAsContextualMenu;
  // A chosen command may end the view's window, and the view with it.
  const CXSafePointer<UIElement> alive(this);
  static_cast<void>(track(menu.Get(), this, screenPoint));  // Always -1.
  // The press is cleared only while the view still exists.
  if (alive.Get() != nullptr) {
    m_pressedColumn = -1;
  }
  return true;
}

// ---- Painting ----

void UIColumnView::Paint(ZarnGraf& graf) {
  CXTextStyle style = GetTextStyle();
  style.SetFlag(CXTextStyle::kBold, (graf.GetOptions() & 0x1) != 0);
  // The resolved style is stored for DrawColumnHeader and TitleWidth. Before the first paint they
  // use the default style.
  m_textStyle = GetAppearance(nullptr).ResolveTextStyle(style);
  UICustomControl::Paint(graf);
  int32_t x = ScrollOrigin();
  for (int32_t index = 0; index < m_columns.GetCount(); ++index) {
    if (!m_columns[index].visible) {
      continue;
    }
    const int32_t right = SaturatingAdd(x, m_columns[index].width);
    DrawColumnHeader(graf, Box2i(x, 0, right, GetHeight()), index);
    x = right;
  }
  graf.DrawLine(Vector2i(0, GetHeight() - 1), Vector2i(GetWidth(), GetHeight() - 1),
                graf.GetColor(17), 1.0f);
}

void UIColumnView::DrawColumnHeader(ZarnGraf& graf, const Box2i& cell, int32_t column) {
  const UIColumnViewColumn& record = m_columns[column];
  const CXColor lineColor = graf.GetColor(17);
  double titleWidth = 0.0;
  if (!record.title.IsEmpty()) {
    int32_t ascent = 0;
    int32_t descent = 0;
    int32_t leading = 0;
    static_cast<void>(m_textStyle.GetFontMetrics(ascent, descent, leading, nullptr));  // Zeros.
    // The title may use the cell's width minus its inset and 10 pixels, never less than 0.
    const int32_t room = std::max(0, cell.m_x1 - cell.m_x0 - record.titleInset - 10);
    graf.DrawStyledText(cell.m_x0 + record.titleInset + 8, cell.m_y0 + ascent + 3, record.title,
                        m_textStyle, static_cast<uint32_t>(room), nullptr);
    titleWidth = m_textStyle.MeasureStringWidth(record.title, nullptr);
  }
  const int32_t x0 =
      static_cast<int32_t>(std::floor(cell.m_x0 + record.titleInset + 8 + titleWidth));
  graf.DrawLine(Vector2i(cell.m_x1, 2), Vector2i(cell.m_x1, GetHeight() - 3), lineColor, 1.0f);
  const int32_t middle = (cell.m_y0 + cell.m_y1) / 2;
  Box2i box(x0 + 8, middle - 8, x0 + 24, middle + 8);
  for (uint32_t bit : kIconOrder) {
    if ((record.iconFlags & bit) == 0) {
      continue;
    }
    // An icon is drawn only while its box fits inside the cell, and a pressed icon is left undrawn
    // until release. Each icon bit still advances the box by 24 whether or not it was drawn.
    if (box.m_x1 <= cell.m_x1 && !IsIconPressed(column, bit)) {
      DrawDataBitmap(graf, IconFileName(bit), box);
    }
    box.m_x0 += 24;
    box.m_x1 += 24;
  }
  // The sort arrow takes the cell's rightmost 24 pixels, and only when that place starts past the
  // next icon slot.
  if (record.sortKey && cell.m_x1 - 24 > box.m_x0) {
    const Box2i arrow(cell.m_x1 - 24, middle - 8, cell.m_x1 - 8, middle + 8);
    DrawDataBitmap(graf, record.ascending ? "sort-ascending.bmp" : "sort-descending.bmp", arrow);
  }
}

// ---- Saved state ----

void UIColumnView::SaveColumnState() {
  // Without a label, a change or a settings object, nothing is written. The destructor calls this,
  // so unsaved changes are written at destruction.
  if (m_settingsLabel.IsEmpty() || !m_stateChanged || !m_settings) {
    return;
  }
  const DNValueRef state = DNMemoryValue::Create();
  state->SetChildData(DNData::FromString("version"), DNData::FromInt(0));
  const DNValueRef columns = state->CreateFolder();
  // Every column is saved in display order, hidden ones included. The ascending flag is written
  // only for the sort key.
  for (int32_t index = 0; index < m_columns.GetCount(); ++index) {
    const UIColumnViewColumn& column = m_columns[index];
    const DNValueRef child = columns->CreateFolder();
    child->SetChildData(DNData::FromString("column-id"), DNData::FromInt(column.id));
    child->SetChildData(DNData::FromString("width"), DNData::FromInt(column.width));
    child->SetChildData(DNData::FromString("is-sort-key"), DNData::FromBool(column.sortKey));
    if (column.sortKey) {
      child->SetChildData(DNData::FromString("is-ascending-sort"),
                          DNData::FromBool(column.ascending));
    }
    child->SetChildData(DNData::FromString("is-visible"), DNData::FromBool(column.visible));
    columns->AppendChild()->SetValue(child);
  }
  state->SetChild(DNData::FromString("columns"), columns);
  m_settings->SetSettingsByLabel(m_settingsLabel, state);
  // Cleared only after writing, so another save without a new change does nothing.
  m_stateChanged = false;
}
