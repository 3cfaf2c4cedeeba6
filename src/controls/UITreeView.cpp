// UITreeView.cpp - the row store, row elements and their recycling, and update batches.
#include "controls/UITreeView.h"

#include "ui/UIWindowServices.h"
#include "graphics/GeometryMath.h"
#include "concurrency/CXWorkerHost.h"
#include "foundation/CXSafePointer.h"
#include "foundation/CXStringFormat.h"
#include "foundation/CXThreadLocal.h"

#include <absl/cleanup/cleanup.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <utility>

namespace {

// Discarded row elements older than this many milliseconds are destroyed.
constexpr int64_t kRecycleAfterMilliseconds = 4999;

UITreeView::Clock g_clock = nullptr;  // GUI thread; null: CXTime::Now.

bool Overlaps(const Box2i& a, const Box2i& b) {
  return !Box2i::Intersect(a, b).m_isEmpty;
}

}  // namespace

// Returns the previous clock, so a caller can restore it later. A null clock makes Now fall back
// to CXTime::Now.
UITreeView::Clock UITreeView::ExchangeClock(Clock clock) {
  return std::exchange(g_clock, clock);
}

CXTime UITreeView::Now() {
  return g_clock != nullptr ? g_clock() : CXTime::Now();
}

UITreeView::UITreeView() : UITreeViewLayout(this) {
  SetTracksWindowActivation(true);
  EnableMouseTracking();
  // The callback captures the view itself and runs TapRow for a tap.
  m_gestures.tapCallback = [this] { TapRow(); };
  SetDoubleTapCallback();
  m_textStyle.SetFontName("Times New Roman");
  m_textStyle.SetSize(12);
  m_textStyle.SetColor(CXColor(0.0f, 0.0f, 0.0f, 1.0f));
}

UITreeView::UpdateBatch::UpdateBatch(UITreeView* view) : m_view(view) {
  view->BeginUpdate();
}

UITreeView::UpdateBatch::~UpdateBatch() {
  // m_view is a safe pointer, cleared when the view is destroyed inside the batch.
  if (auto* view = static_cast<UITreeView*>(m_view.Get())) {
    view->EndUpdate();
  } else {
    UIElement::EndAutolayoutBatch();  // The view went inside the batch: only its level is left.
  }
}

bool UITreeView::SendSimple(const char* name) {
  // Returns whether the view survived its own handler. Callers must not touch members after a
  // false answer.
  const CXSafePointer<UIElement> alive(this);
  CXMessage message(name, this);
  static_cast<void>(HandleMessage(message));  // A notification: nobody has to answer it.
  return alive.Get() != nullptr;
}

bool UITreeView::QueueForThisThread(std::function<void()> job) {
  CXWorkerHost* host = CXWorkerHost::GetGlobal();  // Made on first use.
  // The job is queued for the current thread under the view as its group, which the destructor
  // waits on. The answer is false when there is no host or queueing fails.
  return host != nullptr && host->QueueWork(CXCurrentThreadId(), this, std::move(job),
                                            CXWorkerHost::kInheritPriority, true);
}

UITreeView::~UITreeView() {
  // Queued destructions of discarded row elements hold safe pointers; running them here
  // guarantees none outlives the view.
  if (CXWorkerHost::IsAvailable()) {
    CXWorkerHost::GetGlobal()->WaitForGroup(this);
  }
}

void UITreeView::Destroy() {
  // Removal runs inside one update, so the rows are dropped without a notification for each.
  BeginUpdate();
  CloseEditor(m_editor, false, false);
  RemoveAllRows();
  // The dirty range and flags are cleared before EndUpdate, so the closing EndUpdate finds nothing
  // to repaint or send.
  m_dirtyFirst = INT32_MAX;
  m_dirtyEnd = 0;
  m_pendingFlags = 0;
  EndUpdate();
  UICustomControl::Destroy();
}

// ---- Rows ----

void UITreeView::InsertRow(int32_t index, CXStringArgument text) {
  const size_t count = m_rows.size();
  // Capacity grows by 128 below 8192 rows, and by 4096 for each whole 8192 above that. Example:
  // 20000 rows gives 20000/8192 = 2, so a step of 8192.
  const size_t step = count < 8192 ? 128 : (count / 8192) * 4096;
  if (count == m_rows.capacity()) {
    m_rows.reserve(m_rows.capacity() + step);
  }
  // A negative or too-large index appends the row.
  const bool inside = index >= 0 && static_cast<size_t>(index) < count;
  const int32_t position = inside ? index : static_cast<int32_t>(count);
  UITreeViewRow row;
  row.text = CXString(text);
  m_rows.insert(m_rows.begin() + position, std::move(row));
  InvalidateRowsFrom(position);
  // An insert inside the list shifts later rows, so their elements need placing again; an append
  // only changes content.
  NotifyUpdated(inside ? UITreeViewUpdateFlags::kContent | UITreeViewUpdateFlags::kRowElements
                       : UITreeViewUpdateFlags::kContent);
}

void UITreeView::RemoveRow(int32_t index) {
  if (index < 0 || index >= GetRowCount()) {
    return;
  }
  BeginUpdate();
  InvalidateRowsFrom(index);
  DestroyRowElement(index);
  // The RowRemoving hook runs before the erase and may remove rows itself, so the index is checked
  // again.
  RowRemoving(index);
  if (index < GetRowCount()) {
    m_rows.erase(m_rows.begin() + index);
  }
  NotifyUpdated(UITreeViewUpdateFlags::kContent | UITreeViewUpdateFlags::kRowElements);
  EndUpdate();
}

void UITreeView::RemoveRows(int32_t first, int32_t end) {
  first = std::max(first, 0);
  end = std::min(end, GetRowCount());
  if (first >= end) {
    return;
  }
  BeginUpdate();
  // Elements are destroyed from the last row back to the first.
  for (int32_t index = end - 1; index >= first; --index) {
    DestroyRowElement(index);
  }
  RowsRemoved(first, end);
  // A hook may have removed rows itself: erase only what is still there.
  end = std::min(end, GetRowCount());
  if (first < end) {
    m_rows.erase(m_rows.begin() + first, m_rows.begin() + end);
  }
  InvalidateRowsFrom(first);
  NotifyUpdated(UITreeViewUpdateFlags::kContent | UITreeViewUpdateFlags::kRowElements);
  EndUpdate();
}

void UITreeView::RemoveAllRows() {
  CloseEditor(m_editor, false, false);
  BeginUpdate();
  for (int32_t index = GetRowCount() - 1; index >= 0; --index) {
    // Each pass removes the current last row. The min keeps the index valid when a hook removed
    // more rows than one.
    RemoveRow(std::min(index, GetRowCount() - 1));
  }
  NotifyUpdated(UITreeViewUpdateFlags::kContent);
  EndUpdate();
}

void UITreeView::RowsRemoved(int32_t first, int32_t end) {
  // Calls the hook for each row from last to first, matching the destroy order in RemoveRows.
  for (int32_t index = end - 1; index >= first; --index) {
    RowRemoving(index);
  }
}

void UITreeView::PlaceTrailingElement() {
  if (m_trailingElement == nullptr) {
    return;
  }
  PlaceElementAtCell(m_trailingElement, GetTrailingRect());
}

const CXString& UITreeView::GetRowText(int32_t index) const {
  // The empty string is never destroyed, so the reference returned for a bad index stays valid at
  // any time.
  static const CXString* const kEmpty = new CXString();  // Made once, never freed.
  return index >= 0 && index < GetRowCount() ? m_rows[index].text : *kEmpty;
}

int32_t UITreeView::GetRowLevel(int32_t index) const {
  return index >= 0 && index < GetRowCount() ? m_rows[index].level : 0;
}

bool UITreeView::IsRowExpandable(int32_t index) const {
  return index >= 0 && index < GetRowCount() && m_rows[index].expandable;
}

bool UITreeView::IsRowExpanded(int32_t index) const {
  return index >= 0 && index < GetRowCount() && m_rows[index].expanded;
}

UITreeViewRow* UITreeView::GetRow(int32_t index) {
  return index >= 0 && index < GetRowCount() ? &m_rows[index] : nullptr;
}

// ---- Row elements ----

void UITreeView::PlaceElementAtCell(UIElement* element, const Box2i& cell) {
  element->SetFrame(cell.m_x0, cell.m_y0, cell.m_x1, cell.m_y1, kAnchorNear, kAnchorNear);
}

void UITreeView::DestroyRowElement(int32_t index) {
  if (index < 0 || index >= GetRowCount()) {
    return;
  }
  // The slot is cleared before Destroy, so a re-entrant look at the row finds no element.
  UIElement* element = std::exchange(m_rows[index].element, nullptr);
  if (element != nullptr) {
    element->Destroy();
  }
}

UIElement* UITreeView::GetRowUIElement(int32_t index, bool create) {
  if (index < 0 || index >= GetRowCount()) {
    return nullptr;
  }
  if (m_rows[index].element != nullptr) {
    return m_rows[index].element;
  }
  if (!create) {
    return nullptr;
  }
  // Creating an element can re-enter through hooks; a nested request is logged and answered null.
  if (m_elementInProgress) {
    LogFormatted0("UITreeView::GetRowUIElement> attempting recursion; skipping");
    return nullptr;
  }
  BeginUpdate();
  UIElement::BeginAutolayoutBatch();
  m_elementInProgress = true;
  // The flag, batch and update opened above are closed on every return path below.
  absl::Cleanup finish = [this] {
    m_elementInProgress = false;
    UIElement::EndAutolayoutBatch();
    EndUpdate();
  };
  UIElement* made = CreateRowElement(index);
  if (index >= GetRowCount()) {
    // The hook removed the row: nothing may keep the new element.
    if (made != nullptr) {
      made->Destroy();
    }
    return nullptr;
  }
  if (made != nullptr) {
    // A hook may already have stored another element for the row; that one is kept and the new one
    // destroyed.
    if (m_rows[index].element != nullptr && m_rows[index].element != made) {
      made->Destroy();
    } else {
      m_rows[index].element = made;
    }
  }
  UIElement* element = m_rows[index].element;
  if (element == nullptr) {
    return nullptr;
  }
  const Box2i layout = element->GetLayoutRect();
  element->SetFrame(0, layout.m_y0, GetWidth(), layout.m_y1, kAnchorNear, kAnchorNear);
  m_rowsHaveElements = true;
  CXMessage created("UITreeView::CreatedRowControl", this);
  static_cast<void>(HandleMessage(created));  // A notification: nobody has to answer it.
  // Handlers of the message may remove the row or replace its element; the current element is
  // returned without placing it.
  if (index >= GetRowCount() || m_rows[index].element != element) {
    return index < GetRowCount() ? m_rows[index].element : nullptr;
  }
  PlaceElementAtCell(element, GetRowsRect(index, index + 1));
  if (m_rows[index].selected) {
    element->SetStyle("selected-row");
  }
  if (element->GetParent() == nullptr) {
    AddChild(element, GetFirstChild());
  }
  // The use time is what RecycleRowElements measures idleness against.
  m_rows[index].lastUsed = Now();
  return element;
}

Box2i UITreeView::VisibleRect(bool& anyVisible) {
  Box2i visible = Box2i::Empty();
  anyVisible = IsShown() && ClipRectToVisible(Box2i(0, 0, GetWidth(), GetHeight()), visible);
  return anyVisible ? visible : Box2i::Empty();
}

void UITreeView::LayoutRowElements(bool create) {
  if (!m_rowsHaveElements) {
    return;
  }
  // Inside an update the layout is only flagged; EndUpdate's NotifyUpdated runs it.
  if (m_updateDepth > 0) {
    m_pendingFlags |= UITreeViewUpdateFlags::kRowElements;
    return;
  }
  // A pending flag means NotifyUpdated will run this layout. NotifyUpdated clears the flag before
  // calling here, so only its call proceeds.
  if ((m_pendingFlags & UITreeViewUpdateFlags::kRowElements) != 0) {
    return;
  }
  bool anyVisible = false;
  const Box2i visible = VisibleRect(anyVisible);
  int32_t first = 0;
  int32_t last = 0;
  if (anyVisible) {
    // Right and bottom are exclusive: the last visible pixel decides the last row.
    first = GetRowAtPoint(Vector2i(visible.m_x0, visible.m_y0));
    last = GetRowAtPoint(Vector2i(visible.m_x1 - 1, visible.m_y1 - 1));
  }
  // -2 can never equal index - 1, so the first placed row takes its cell from GetRowsRect.
  int32_t previous = -2;
  Box2i cell = Box2i::Empty();
  for (int32_t index = 0; index < GetRowCount(); ++index) {
    const bool inRange = first <= index && index <= last;
    UIElement* element = m_rows[index].element;
    if (element == nullptr) {
      if (!create || !inRange) {
        continue;
      }
      element = GetRowUIElement(index, true);
      if (element == nullptr || index >= GetRowCount()) {
        continue;
      }
    }
    if (element->GetParent() == nullptr) {
      if (!inRange) {
        continue;
      }
      AddChild(element, GetFirstChild());
    }
    // In a single column, consecutive rows stack, so a cell starts where the previous ended.
    // Example: a cell spanning y 0-20 followed by a row 18 high gives 20-38. The add saturates
    // instead of overflowing.
    if (previous == index - 1 && GetCellsPerLine() == 1) {
      cell = Box2i(0, cell.m_y1, CellWidth(), SaturatingAdd(cell.m_y1, GetRowHeight(index)));
    } else {
      cell = GetRowsRect(index, index + 1);
    }
    previous = index;
    // Only elements in range, or overlapping the visible area, are moved, and only when their
    // frame differs.
    if ((inRange || Overlaps(element->GetFrameBox(), visible)) && element->GetFrameBox() != cell) {
      PlaceElementAtCell(element, cell);
    }
  }
}

UIElement* UITreeView::FindFocusedRowElement() {
  UIWindowServices& services = UIWindowServices::Get();
  UIElement* window = services.FindEnclosingWindow(this);
  if (window == nullptr) {
    return nullptr;
  }
  UIElement* focused = services.GetFocusedElementWithin(window);
  // Walks up to the view's direct child. The answer is null when the focus lies outside the view.
  while (focused != nullptr && focused->GetParent() != this) {
    focused = focused->GetParent();
  }
  return focused;
}

void UITreeView::QueueElementDestruction(UIElement* element) {
  // The element may go before the item runs (the view destroys its children): the item then
  // finds the safe pointer clear and does nothing.
  const CXSafePointer<UIElement> target(element);
  std::function<void()> destroy = [target] {
    if (UIElement* alive = target.Get()) {
      alive->Destroy();
    }
  };
  if (QueueForThisThread(destroy)) {
    return;
  }
  destroy();  // No queue for this thread: it is hidden and forgotten, so it can go now.
}

void UITreeView::RecycleRowElements(CXTime now, int32_t first, int32_t end) {
  // Nothing is recycled inside an autolayout batch, or when the view keeps no row elements.
  if (!m_rowsHaveElements || !RecyclesRowElements() || UIElement::IsInAutolayoutBatch()) {
    return;
  }
  // The element holding focus is never discarded.
  UIElement* kept = FindFocusedRowElement();
  bool anyVisible = false;
  const Box2i visible = VisibleRect(anyVisible);
  const int32_t stop = std::min(end, GetRowCount());
  for (int32_t index = std::max(first, 0); index < stop; ++index) {
    UIElement* element = m_rows[index].element;
    if (element == nullptr || element == kept) {
      continue;
    }
    // Example: last used at 1000 ms and now 7000 ms gives 6000 unused, above 4999, so the element
    // is discarded when the view allows it.
    const int64_t unused = now.GetMilliseconds() - m_rows[index].lastUsed.GetMilliseconds();
    if (unused > kRecycleAfterMilliseconds && CanDiscardRowElement(index, element)) {
      m_rows[index].element = nullptr;
      // The element is hidden and unlinked at once; its destruction comes later through the queue.
      element->SetVisible(false);
      QueueElementDestruction(element);
      continue;
    }
    const Box2i cell = GetRowsRect(index, index + 1);
    // Kept elements that overlap the visible area are moved to their current cell.
    if (cell != element->GetFrameBox() && Overlaps(element->GetFrameBox(), visible)) {
      PlaceElementAtCell(element, cell);
    }
  }
}

// ---- Batches ----

void UITreeView::BeginUpdate() {
  ++m_updateDepth;
  // Each BeginUpdate opens one autolayout batch, which the matching EndUpdate closes.
  UIElement::BeginAutolayoutBatch();
}

void UITreeView::EndUpdate() {
  // An extra EndUpdate never drives the depth below zero, but it still ends one batch level.
  if (m_updateDepth > 0) {
    --m_updateDepth;
  }
  if (m_updateDepth == 0) {
    if (m_dirtyFirst < m_dirtyEnd) {
      // The range is cleared before the repaint, so anything marked during it starts a fresh
      // range.
      const int32_t first = m_dirtyFirst;
      const int32_t end = m_dirtyEnd;
      m_dirtyFirst = INT32_MAX;
      m_dirtyEnd = 0;
      RepaintRange(first, end, false);
    }
    m_dirtyFirst = INT32_MAX;
    m_dirtyEnd = 0;
    NotifyUpdated(0);  // Sends what the batch collected.
  }
  UIElement::EndAutolayoutBatch();
}

void UITreeView::NotifyUpdated(int32_t flags) {
  m_pendingFlags |= flags;
  if ((m_pendingFlags & UITreeViewUpdateFlags::kRowElements) != 0) {
    m_pendingFlags &= ~UITreeViewUpdateFlags::kRowElements;
    LayoutRowElements(true);  // Inside a batch this puts the flag back.
  }
  // Inside an update the flags only accumulate, until the outermost EndUpdate.
  if (m_pendingFlags == 0 || m_updateDepth > 0) {
    return;
  }
  const int32_t sent = std::exchange(m_pendingFlags, 0);
  // A content change moves the trailing element and asks the parent to lay out again.
  if ((sent & UITreeViewUpdateFlags::kContent) != 0) {
    PlaceTrailingElement();
    if (UIElement* parent = GetParent()) {
      parent->NotifyChildBoundsChanged();
    }
  }
  CXMessageTreeViewUpdated updated(this, sent);
  static_cast<void>(HandleMessage(updated));  // A notification: nobody has to answer it.
}

void UITreeView::RepaintRange(int32_t first, int32_t end, bool layout) {
  // The area of the rows is invalidated, then each existing row element in range.
  InvalidateRect(GetRowsRect(first, end));
  if (layout) {
    LayoutRowElements(true);
  }
  const int32_t stop = std::min(end, GetRowCount());
  for (int32_t index = std::max(first, 0); index < stop; ++index) {
    if (UIElement* element = m_rows[index].element) {
      element->Invalidate();
    }
  }
}

void UITreeView::InvalidateRange(int32_t first, int32_t end) {
  if (m_updateDepth > 0) {
    // Inside an update the ranges merge into one. Example: rows 3-5 and then 10-11 become a single
    // repaint of 3-11.
    m_dirtyFirst = std::min(m_dirtyFirst, first);
    m_dirtyEnd = std::max(m_dirtyEnd, end);
    return;
  }
  RepaintRange(first, end, true);
}

void UITreeView::InvalidateRow(int32_t index) {
  InvalidateRange(index, SaturatingAdd(index, 1));
}

// Both ends are inclusive, in either order.
void UITreeView::InvalidateRows(int32_t a, int32_t b) {
  if (b < a) {
    std::swap(a, b);
  }
  InvalidateRange(a, SaturatingAdd(b, 1));
}

void UITreeView::InvalidateRowsFrom(int32_t index) {
  const int32_t count = GetRowCount();
  // The range runs from the lower to past the higher of index and count. Example: index 4 with 10
  // rows gives 4-11; index 15 gives 10-16.
  InvalidateRange(std::min(index, count), SaturatingAdd(std::max(index, count), 1));
}

// ---- Element operations ----

int32_t UITreeView::GetMetric(UIElementMetric code, void* context) {
  switch (code) {
    case UIElementMetric::MinimumHeight:
    case UIElementMetric::PreferredHeight:
    case UIElementMetric::PreferredHeightForWidth:
      // Every height metric is the full content height, cached.
      return Cached(code, GetContentHeight(true));
    default:
      return UICustomControl::GetMetric(code, context);
  }
}

void UITreeView::LayoutChildren() {
  UICustomControl::LayoutChildren();
  PlaceTrailingElement();
  LayoutRowElements(true);
}

void UITreeView::ScrollWheel(const UIScrollInput& input) {
  // A scroll over a row element refreshes that row's use time, so recycling does not discard it
  // mid-scroll.
  for (UIElement* walk = input.source; walk != nullptr; walk = walk->GetParent()) {
    if (walk->GetParent() != this) {
      continue;
    }
    for (UITreeViewRow& row : m_rows) {
      if (row.element == walk) {
        row.lastUsed = Now();
        break;
      }
    }
    break;
  }
  UIElement* parent = GetParent();
  if (parent == nullptr) {
    return;
  }
  if (input.kind != UIScrollInput::kWheel) {
    parent->ScrollWheel(input);
    return;
  }
  // One line scrolls the row height, limited to 64, or 16 when the height is below 1. Example: a
  // height of 100 gives 64, so a line delta of 3 scrolls 192 pixels.
  int32_t unit = 16;
  if (m_rowHeight >= 1 && m_rowHeight <= 64) {
    unit = m_rowHeight;
  } else if (m_rowHeight > 64) {
    unit = 64;
  }
  UIScrollInput converted = input;
  // The horizontal pixel delta passes through unchanged.
  converted.SetDelta(Vector2(static_cast<float>(input.pixelDelta.m_x),
                             static_cast<float>(input.lineDelta.m_y) * static_cast<float>(unit)));
  parent->ScrollWheel(converted);
}

void UITreeView::NotifyChildScrollExtentChanged(bool horizontal,
                                                bool /*vertical*/,
                                                UIElement* child) {
  // Only a horizontal extent change is passed to the parent.
  if (horizontal && GetParent() != nullptr) {
    GetParent()->NotifyChildScrollExtentChanged(true, false, child);
  }
}

void UITreeView::ScrollRowIntoView(int32_t index) {
  ScrollRectIntoView(GetRowsRect(index, index + 1), true);
}
