// UITreeViewSelection.cpp - selecting, expanding and collapsing rows, the keys of the view,
// type-ahead search, and the commands and drop messages the view answers.
#include "controls/UITreeView.h"

#include "ui/UICustomControlDropTarget.h"
#include "foundation/CXTime.h"

#include <algorithm>

namespace {

constexpr int64_t kTypeAheadPauseMilliseconds = 1000;  // A longer pause starts a new prefix.
// Answer to update-command-status when edit-select-all cannot apply.
constexpr int32_t kCommandUnavailable = -11;

CXTime MonotonicMilliseconds() {
  // Milliseconds from the monotonic clock, so type-ahead pauses are unaffected by changes to the
  // wall clock.
  return CXTime(static_cast<int64_t>(CXTime::GetMonotonicTime(1000)));
}

bool IsTrimmed(char c) {
  return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

}  // namespace

// MonotonicNow reads time only through this pointer, so the clock can be replaced.
CXTime (*UITreeView::s_monotonicClock)() = &MonotonicMilliseconds;

CXTime UITreeView::MonotonicNow() {
  return s_monotonicClock();
}

// ---- Selection ----

bool UITreeView::CanSelectRow(int32_t row) {
  // Rows of zero height can never be selected. GetRowHeight may create or measure a row element to
  // decide this.
  return m_selectionEnabled && GetRowHeight(row) > 0;
}

bool UITreeView::IsRowSelected(int32_t row) const {
  // Out of range, -1 included, counts as not selected.
  return row >= 0 && row < GetRowCount() && m_rows[row].selected;
}

bool UITreeView::AnyRowSelected() const {
  return GetFirstSelectedRow() >= 0;
}

int32_t UITreeView::GetFirstSelectedRow() const {
  for (int32_t row = 0; row < GetRowCount(); ++row) {
    if (m_rows[row].selected) {
      return row;
    }
  }
  return -1;
}

int32_t UITreeView::GetLastSelectedRow() const {
  for (int32_t row = GetRowCount() - 1; row >= 0; --row) {
    if (m_rows[row].selected) {
      return row;
    }
  }
  return -1;
}

int32_t UITreeView::CountSelectedRows() const {
  return static_cast<int32_t>(std::count_if(m_rows.begin(), m_rows.end(),
                                            [](const UITreeViewRow& row) { return row.selected; }));
}

// Out-of-range, unchanged and unselectable rows are left alone. The last rule applies to clearing
// a selection as much as to setting one.
void UITreeView::SetRowSelected(int32_t row, bool selected) {
  if (row < 0 || row >= GetRowCount() || m_rows[row].selected == selected || !CanSelectRow(row)) {
    return;
  }
  UpdateBatch batch(this);
  if (!m_multipleSelection && selected) {
    // In single selection, the other rows are cleared first. That re-enters this method for each
    // row and can change the rows, so the index is checked again.
    SelectAll(false);
  }
  if (row >= GetRowCount()) {
    return;
  }
  m_rows[row].selected = selected;
  InvalidateRow(row);
  NotifyUpdated(UITreeViewUpdateFlags::kSelection);
  if (UIElement* element = m_rows[row].element) {
    // The element's style follows the row's selected state.
    element->SetStyle(selected ? "selected-row" : "");
  }
}

void UITreeView::SelectAll(bool selected) {
  UpdateBatch batch(this);
  // Selecting all applies only with multiple selection. Otherwise even SelectAll(true) clears
  // every row.
  const bool value = m_multipleSelection && selected;
  for (int32_t row = 0; row < GetRowCount(); ++row) {
    SetRowSelected(row, value);
  }
}

// The range is inclusive and order-free: (5, 2) selects rows 2 to 5. In single selection, only the
// lower end is selected. Rows already selected outside the range stay selected.
void UITreeView::SelectRange(int32_t a, int32_t b) {
  if (b < a) {
    std::swap(a, b);
  }
  const int32_t last = std::min(m_multipleSelection ? b : a, GetRowCount() - 1);
  UpdateBatch batch(this);
  for (int32_t row = std::max(a, 0); row <= last; ++row) {
    SetRowSelected(row, true);
  }
}

void UITreeView::ClickSelect(int32_t row, const UIInputModifiers& modifiers) {
  const bool shift = (modifiers.flags & UIInputModifiers::kShift) != 0;
  const bool ctrl = (modifiers.flags & UIInputModifiers::kCtrl) != 0;
  if (row < 0 || row >= GetRowCount()) {
    // A shift or ctrl click on empty space keeps a multiple selection unchanged. A plain one
    // clears it when empty selection is allowed.
    if (m_multipleSelection && (shift || ctrl)) {
      return;
    }
    if (m_allowEmptySelection) {
      SelectAll(false);
      m_anchorRow = -1;
    }
    return;
  }
  // A plain click on an unselected row selects only that row. A plain click on a selected row
  // keeps the whole selection, so it can be dragged; the release then narrows it.
  if (!m_multipleSelection || (!shift && !ctrl)) {
    if (!m_rows[row].selected) {
      UpdateBatch batch(this);
      SelectAll(false);
      SetRowSelected(row, true);
    }
    m_anchorRow = row;
    return;
  }
  // Shift selects a range from the anchor, and with ctrl and empty selection allowed it replaces
  // the selection. The anchor does not move, so repeated shift clicks pivot on the same row.
  if (shift) {
    UpdateBatch batch(this);
    if (m_allowEmptySelection && ctrl) {
      SelectAll(false);
    }
    if (m_anchorRow == -1) {
      SetRowSelected(row, true);
    } else {
      SelectRange(m_anchorRow, row);
    }
    return;
  }
  // Ctrl toggles the row but never clears the last selected row unless empty selection is allowed.
  if (!m_rows[row].selected) {
    SetRowSelected(row, true);
  } else if (m_allowEmptySelection || CountSelectedRows() > 1) {
    SetRowSelected(row, false);
  }
  m_anchorRow = row;
}

// ---- Expansion ----

void UITreeView::SetRowExpanded(int32_t row, bool expanded) {
  // Only expandable rows whose expanded state actually changes are handled.
  if (row < 0 || row >= GetRowCount() || !m_rows[row].expandable ||
      m_rows[row].expanded == expanded) {
    return;
  }
  UpdateBatch batch(this);
  m_rows[row].expanded = expanded;
  InvalidateRow(row);
  if (expanded) {
    ExpandRow(row);
  } else {
    CollapseRow(row);
  }
}

void UITreeView::CollapseRow(int32_t row) {
  if (row < 0 || row >= GetRowCount()) {
    return;
  }
  // A row's descendants are the contiguous rows below it with a greater level. With row 3 at level
  // 1, rows 4 and 5 at level 2 and row 6 at level 1, RemoveRows(4, 6) runs.
  const int32_t level = m_rows[row].level;
  int32_t end = row + 1;
  while (end < GetRowCount() && m_rows[end].level > level) {
    ++end;
  }
  RemoveRows(row + 1, end);
}

void UITreeView::ExpandSelectedRows() {
  // Walking backwards means rows inserted below an expanded row do not shift the indices of rows
  // still to be visited.
  for (int32_t row = GetRowCount() - 1; row >= 0; --row) {
    if (row >= GetRowCount()) {
      continue;  // An expansion hook removed rows.
    }
    UITreeViewRow& record = m_rows[row];
    if (record.selected && record.expandable && !record.expanded) {
      UpdateBatch batch(this);
      record.expanded = true;
      InvalidateRow(row);
      ExpandRow(row);
    }
  }
}

// No bounds check: callers pass a row they have just read from m_rows.
void UITreeView::CollapseSelectedRow(int32_t row) {
  UpdateBatch batch(this);
  m_rows[row].expanded = false;
  InvalidateRow(row);
  CollapseRow(row);
}

void UITreeView::CollapseOrSelectParent() {
  int32_t child = -1;  // A selected row whose parent is sought.
  int32_t parent = -1;
  bool collapsed = false;
  bool more = false;  // Another selected row is left once a parent was found.
  // Scanning upwards, expanded selected rows collapse. Otherwise the nearest selectable row above
  // with a smaller level than the selected row becomes its parent. Example: rows 0 (level 0), 1
  // (level 1) and 2 (level 1, selected) make row 0 the parent.
  for (int32_t row = GetRowCount() - 1; row >= 0; --row) {
    if (row >= GetRowCount()) {
      continue;
    }
    const UITreeViewRow& record = m_rows[row];
    if (record.selected) {
      if (record.expandable && record.expanded) {
        CollapseSelectedRow(row);
        collapsed = true;
      } else if (parent >= 0) {
        more = true;
      } else {
        child = row;
      }
    } else if (child >= 0 && record.level < m_rows[child].level && CanSelectRow(row)) {
      parent = row;
      child = -1;
    }
  }
  // The parent is selected only when nothing collapsed, no other selected row lay above the
  // parent, and a parent was found.
  if (collapsed || more || parent < 0) {
    return;
  }
  {
    UpdateBatch batch(this);
    SelectAll(false);
    SetRowSelected(parent, true);
    m_anchorRow = parent;
    if (!batch.ViewAlive()) {
      return;
    }
  }
  ScrollRowIntoView(parent);
}

// ---- Moving the selection ----

void UITreeView::FullyVisibleRows(int32_t& top, int32_t& bottom) {
  bool anyVisible = false;
  const Box2i visible = VisibleRect(anyVisible);
  top = GetRowAtPoint(Vector2i(visible.m_x0, visible.m_y0));
  bottom = GetRowAtPoint(Vector2i(visible.m_x1 - 1, visible.m_y1 - 1));
  // Only fully visible rows count, so paging moves by whole rows.
  if (GetRowsRect(top, top + 1).m_y0 < visible.m_y0) {
    ++top;  // Partly visible rows do not count.
  }
  if (GetRowsRect(bottom, bottom + 1).m_y1 > visible.m_y1) {
    --bottom;
  }
}

void UITreeView::MoveSelectionUp(uint32_t modifiers) {
  const int32_t count = GetRowCount();
  if (count == 0) {
    return;
  }
  int32_t first = GetFirstSelectedRow();
  if (first < 0) {
    // With nothing selected, the move starts as if from below the last row, so it selects the last
    // selectable row.
    first = count;
  }
  if (first == 0) {
    return;
  }
  const bool extend = m_multipleSelection && (modifiers & UIInputModifiers::kShift) != 0;
  {
    UpdateBatch batch(this);
    if ((modifiers & UITreeViewMove::kToEdge) != 0) {
      if (extend) {
        SelectRange(0, first - 1);
      } else {
        SelectAll(false);
        SetRowSelected(0, true);
      }
      m_anchorRow = 0;
    } else if ((modifiers & UITreeViewMove::kByPage) != 0) {
      int32_t top = 0;
      int32_t bottom = 0;
      FullyVisibleRows(top, bottom);
      // Paging first goes to the top of the page. From the top it moves up one page: with rows 10
      // to 19 fully visible, first 15 gives 10, and first 10 gives 0.
      const int32_t target = std::max(first > top ? top : first - (bottom - top + 1), 0);
      if (extend) {
        if (target < first) {
          SelectRange(target, first - 1);
        }
      } else {
        SelectAll(false);
        SetRowSelected(target, true);
      }
      m_anchorRow = target;
    } else {
      if (!extend) {
        SelectAll(false);
      }
      // Unselectable rows are skipped. When none is found, a non-extending move leaves the
      // selection empty and the anchor unchanged.
      for (int32_t row = first - 1; row >= 0; --row) {
        if (CanSelectRow(row)) {
          SetRowSelected(row, true);
          m_anchorRow = row;
          break;
        }
      }
    }
    if (!batch.ViewAlive()) {
      return;
    }
  }
  ScrollRowIntoView(m_anchorRow);
}

void UITreeView::MoveSelectionDown(uint32_t modifiers) {
  const int32_t count = GetRowCount();
  const int32_t last = GetLastSelectedRow();
  // With nothing selected, `last` is -1, so the move starts at row 0.
  const int32_t next = last + 1;
  if (count == 0 || next >= count) {
    return;
  }
  const bool extend = m_multipleSelection && (modifiers & UIInputModifiers::kShift) != 0;
  int32_t target = count;
  {
    UpdateBatch batch(this);
    if ((modifiers & UITreeViewMove::kToEdge) != 0) {
      target = count - 1;
      if (extend) {
        SelectRange(next, target);
      } else {
        SelectAll(false);
        SetRowSelected(target, true);
      }
    } else if ((modifiers & UITreeViewMove::kByPage) != 0) {
      int32_t top = 0;
      int32_t bottom = 0;
      FullyVisibleRows(top, bottom);
      // With rows 10 to 19 fully visible, last 12 goes to 19, and last 19 goes to 29, clamped to
      // the last row.
      target = std::min(last < bottom ? bottom : last + (bottom - top + 1), count - 1);
      if (extend) {
        SelectRange(next, target);
      } else {
        SelectAll(false);
        SetRowSelected(target, true);
      }
    } else {
      if (!extend) {
        SelectAll(false);
      }
      for (int32_t row = next; row < GetRowCount(); ++row) {
        if (CanSelectRow(row)) {
          SetRowSelected(row, true);
          target = row;
          break;
        }
      }
    }
    m_anchorRow = target;
    if (!batch.ViewAlive()) {
      return;
    }
  }
  ScrollRowIntoView(target);
}

// ---- Keys ----

bool UITreeView::RawKeyEvent(int32_t virtualKey, const UIInputModifiers& modifiers) {
  // Numpad 0, when pressed, refreshes the view and is consumed.
  if ((modifiers.flags & UIInputModifiers::kKeyPressed) != 0 && virtualKey == VK_NUMPAD0) {
    Refresh();
    return true;
  }
  return false;
}

bool UITreeView::KeyEvent(const UIKeyInput& input) {
  m_gestures.Reset();  // A key never completes a tap into the editor.
  UpdateBatch batch(this);
  // Keys whose text is longer than one byte are reported handled, and the type-ahead prefix is
  // left as it is.
  if (input.text.GetLength() != 1) {
    return true;  // A character of more than one byte.
  }
  const char character = input.text.GetData()[0];
  // Codes below 32 stand for the navigation keys here. kFunctionKey tells them apart from the same
  // code typed as a control character.
  const int32_t code = static_cast<signed char>(character);
  const uint32_t modifiers = input.modifiers.flags;
  const bool navigation = (modifiers & UIInputModifiers::kFunctionKey) != 0;
  const bool ctrl = (modifiers & UIInputModifiers::kCtrl) != 0;
  bool handled = true;
  switch (code) {
    case 30:
      MoveSelectionUp(modifiers);
      break;
    case 31:
      MoveSelectionDown(modifiers);
      break;
    case 1:  // Home, or Ctrl+A typed.
      if (navigation) {
        MoveSelectionUp(modifiers | UITreeViewMove::kToEdge);
      } else if (m_multipleSelection) {
        SelectAll(true);
      }
      break;
    case 4:
      if (navigation) {
        MoveSelectionDown(modifiers | UITreeViewMove::kToEdge);
      }
      break;
    case 11:
      if (navigation) {
        MoveSelectionUp(modifiers | UITreeViewMove::kByPage);
      }
      break;
    case 12:
      if (navigation) {
        MoveSelectionDown(modifiers | UITreeViewMove::kByPage);
      }
      break;
    case 8:
    case 127:
      if (navigation && !SendSimple("delete-selected")) {
        return true;  // A handler destroyed the view.
      }
      break;
    case 28:
      CollapseOrSelectParent();
      break;
    case 29:
      ExpandSelectedRows();
      break;
    case 'A':
    case 'a':
      if (ctrl && m_multipleSelection) {
        SelectAll(true);
      }
      break;
    case 13:
      handled = false;  // Enter goes on to the default button.
      break;
    default:
      // Printable ASCII characters count as handled because they feed type-ahead. Other unlisted
      // codes do not.
      handled = code >= 32 && code <= 126;
      break;
  }
  if (!batch.ViewAlive()) {
    return true;
  }
  // Printable characters without ctrl, alt or bit 0x1 extend the type-ahead prefix. Every other
  // key resets it.
  const uint32_t chords = UIInputModifiers::kCtrl | UIInputModifiers::kAlt | 0x1;
  if (code >= 32 && code <= 126 && (modifiers & chords) == 0) {
    TypeAheadKey(character);
  } else {
    m_typeAheadPrefix.Clear();
  }
  return handled;
}

void UITreeView::TypeAheadKey(char character) {
  const int64_t now = MonotonicNow().GetMilliseconds();
  // A pause of more than a second starts a new prefix. 'a' at 0 ms and 'b' at 800 ms give "ab",
  // and 'c' at 1900 ms gives "c".
  if (now - m_typeAheadTime > kTypeAheadPauseMilliseconds) {
    m_typeAheadPrefix.Clear();
  }
  m_typeAheadTime = now;
  m_typeAheadPrefix.Append(CXStringArgument(&character, 1));
  const CXString prefix = m_typeAheadPrefix;
  TypeAheadSelect(NormaliseTypeAhead(prefix));
}

// Only ASCII whitespace is trimmed and only ASCII letters are lowered: " Ab " becomes "ab".
CXString UITreeView::NormaliseTypeAhead(const CXString& prefix) {
  const char* data = prefix.GetData();
  int64_t begin = 0;
  int64_t end = prefix.GetLength();
  while (begin < end && IsTrimmed(data[begin])) {
    ++begin;
  }
  while (end > begin && IsTrimmed(data[end - 1])) {
    --end;
  }
  std::string lowered(data + begin, data + end);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return CXString::FromBytes(lowered.data(), static_cast<int64_t>(lowered.size()));
}

void UITreeView::TypeAheadSelect(const CXString& prefix) {
  int32_t best = -1;
  int32_t bestScore = 0;
  for (int32_t row = 0; row < GetRowCount(); ++row) {
    const int32_t score = TypeAheadScore(row, prefix);
    // The highest positive score wins, and ties keep the earliest row. When every score is 0, the
    // selection stays as it is.
    if (score > bestScore) {
      best = row;
      bestScore = score;
    }
  }
  if (best < 0) {
    return;
  }
  {
    UpdateBatch batch(this);
    SelectAll(false);
    SetRowSelected(best, true);
    if (!batch.ViewAlive()) {
      return;
    }
  }
  ScrollRowIntoView(best);
}

// ---- Messages ----

int32_t UITreeView::HandleMessage(CXMessage& message) {
  const CXString& name = message.GetName();
  if (name.Equals("prepare-hotkey") && HasFocus()) {
    return 0;
  }
  if (name.Equals("edit-select-all") && m_multipleSelection) {
    SelectAll(true);
    return 0;
  }
  if (name.Equals("update-command-status")) {
    const auto* status = dynamic_cast<const CXMessageStringParam*>(&message);
    if (status != nullptr && status->GetString().Equals("edit-select-all")) {
      // edit-select-all is available while there is at least one row.
      return GetRowCount() > 0 ? 0 : kCommandUnavailable;
    }
  }
  auto* drag = dynamic_cast<CXMessageDrag*>(&message);
  if (drag != nullptr && name.Equals(kDragEnterMessage)) {
    const CXSafePointer<UIElement> alive(this);
    // The base class answers first. Only an answer of 0 with the view still alive clears the
    // selection, which from then on shows the drop row.
    const int32_t answer = UICustomControl::HandleMessage(message);
    if (answer == 0 && alive.Get() != nullptr) {
      SelectAll(false);
    }
    return answer;
  }
  if (drag != nullptr && name.Equals("Drag-Within")) {
    int32_t row = GetRowAtPoint(drag->point);
    if (row < 0 || row >= GetRowCount() || HitTestRowPart(drag->point, row) == -1) {
      row = -1;
    }
    // Hovering over an already selected row changes nothing.
    if (row >= 0 && m_rows[row].selected) {
      return 0;
    }
    UpdateBatch batch(this);
    SelectAll(false);
    // The selection is cleared, and only a row that accepts the drop is selected again.
    if (row >= 0 && CanDropOnRow(row, drag->drag)) {
      SetRowSelected(row, true);  // The selection shows where the drop would go.
    }
    return 0;
  }
  if (drag != nullptr && name.Equals(kDragLeaveMessage)) {
    // Leaving clears the drop-target selection.
    SelectAll(false);
    return 0;
  }
  return UICustomControl::HandleMessage(message);
}
