// UIPaneView.cpp - the splitter: size distribution, gap dragging and collapsing, saving.
#include "controls/UIPaneView.h"

#include "graphics/CXMouseCursor.h"
#include "datanodes/DNData.h"
#include "datanodes/DNMemoryValue.h"
#include "datanodes/DNValue.h"
#include "concurrency/CXMessage.h"

#include <algorithm>
#include <utility>

UIPaneView::UIPaneView() = default;

UIPaneView::~UIPaneView() = default;

// ---- Setting up ----

void UIPaneView::AddPane(UIElement* pane,
                         int32_t size,
                         int32_t minimum,
                         bool flexible,
                         UIElement* gap) {
  // The pane is added first and then its gap, so children follow the record order.
  AddChild(pane, nullptr);
  if (gap != nullptr) {
    AddChild(gap, nullptr);
  }
  UIPaneRecord record;
  record.pane = pane;
  record.size = size;
  record.minimum = minimum;
  record.flexible = flexible;
  record.gap = gap;
  m_panes.push_back(std::move(record));
}

void UIPaneView::SetFrontElement(UIElement* element) {
  m_frontElement = element;
  if (element != nullptr) {
    // The front element is inserted relative to the first child, and Relayout puts it there again
    // after each layout.
    AddChild(element, GetFirstChild());
  }
}

void UIPaneView::SetSettings(CXRefPtr<CXApplicationSettings> settings, CXString label) {
  m_settings = std::move(settings);
  m_label = std::move(label);
}

// ---- Layout ----

int32_t UIPaneView::FarEdge(const UIPaneRecord& record) const {
  const Box2i frame = record.pane->GetFrameBox();
  // The edge where the pane ends along the orientation: its bottom when vertical, its right side
  // otherwise.
  return m_orientation == kVertical ? frame.m_y1 : frame.m_x1;
}

void UIPaneView::Place(UIElement* element, int32_t from, int32_t to) {
  if (m_orientation == kVertical) {
    // Vertical panes stretch across the view's width, so only the vertical span is given;
    // horizontal panes do the reverse.
    element->SetFrame(0, from, 0, to, kAnchorStretch, kAnchorNear);
  } else {
    element->SetFrame(from, 0, to, 0, kAnchorNear, kAnchorStretch);
  }
}

bool UIPaneView::DistributeSizes(int32_t extent) {
  if (m_closed) {
    return false;
  }
  ForgetDestroyedPanes();
  const int32_t count = GetPaneCount();
  // Side 0 collapses the pane before the dragged gap and side 1 the pane after it; -1 means no
  // collapse.
  const int32_t collapsing = m_collapseSide != -1 ? m_dragGap + m_collapseSide : -1;
  // There are count - 1 gaps, so spare is the extent left for panes.
  const int32_t spare = extent - kGapSize * count + kGapSize;  // Without the gaps.
  int32_t left = spare;                                        // What the fixed panes leave.
  int64_t flexibleSizes = 0;
  int64_t flexibleMinimums = 0;
  for (int32_t j = 0; j < count; ++j) {
    UIPaneRecord& record = m_panes[static_cast<size_t>(j)];
    if (j == collapsing) {
      continue;
    }
    // Each size is raised to its minimum before being summed.
    record.size = std::max(record.size, record.minimum);
    if (record.flexible) {
      flexibleSizes += record.size;
      flexibleMinimums += record.minimum;
    } else {
      left -= record.size;
    }
  }
  bool changed = false;
  int32_t at = 0;
  for (int32_t j = 0; j < count; ++j) {
    UIPaneRecord& record = m_panes[static_cast<size_t>(j)];
    UIElement* pane = record.pane.Get();
    if (pane == nullptr) {
      continue;  // Destroyed while an earlier pane was placed; the record goes next time.
    }
    if (j == collapsing) {
      pane->SetVisible(false);
      pane->SetFrame(0, 0, 0, 0, kAnchorStretch, kAnchorNear);
      if (UIElement* gap = record.gap.Get()) {
        gap->SetFrame(0, 0, 0, 0, kAnchorStretch, kAnchorNear);
      }
      changed = changed || record.size != 0;
      record.size = 0;
      // A collapsed pane takes no space, but its gap's width is still skipped.
      at += kGapSize;
      continue;
    }
    int64_t size = 0;
    // The last pane takes whatever remains, so the panes always end exactly at the extent and
    // absorb rounding.
    if (j == count - 1) {
      size = extent - at;
    } else if (!record.flexible) {
      size = record.size;
    } else if (spare <= 0) {
      size = 0;
    } else if (left <= 0) {
      // Minimums of 0 all round share nothing rather than divide by zero.
      size = flexibleMinimums > 0 ? int64_t{spare} * record.minimum / flexibleMinimums : 0;
    } else if (flexibleSizes > 0) {
      // Flexible panes share what fixed panes leave in proportion to their sizes, never below
      // their minimums: left 200 with sizes 50 and 150 gives 50 and 150.
      size = std::max<int64_t>(record.minimum, int64_t{left} * record.size / flexibleSizes);
    } else {
      size = left / count + record.minimum;
    }
    // A negative result, for example when the extent is too small for the last pane, is clamped to
    // 0.
    const int32_t g = static_cast<int32_t>(std::max<int64_t>(size, 0));
    const int32_t end = at + g;
    pane->SetVisible(true);
    Place(pane, at, end);
    if (UIElement* gap = record.gap.Get()) {
      Place(gap, end, end + kGapSize);
    }
    changed = changed || record.size != g;
    record.size = g;
    at = end + kGapSize;
  }
  if (changed) {
    // Any size change marks the state dirty, which is what lets SaveState write.
    m_dirty = true;
  }
  return changed;
}

void UIPaneView::Relayout(bool force) {
  const int32_t extent = m_orientation == kVertical ? GetHeight() : GetWidth();
  // A closed view, or one with no size yet, is not laid out.
  if (m_closed || extent < 1) {
    return;
  }
  if (DistributeSizes(extent) || force) {
    // The notification is sent when sizes changed, or always when forced.
    CXMessage resized("UIPaneView::resized-children", this);
    static_cast<void>(HandleMessage(resized));  // A notification: nothing to act on.
  }
  if (UIElement* front = m_frontElement.Get()) {
    // The front element is removed and added again, which restores its place among the children
    // after the panes were laid out.
    front->RemoveFromParent();
    AddChild(front, GetFirstChild());
  }
  Invalidate();
}

void UIPaneView::LayoutChildren() {
  UICustomControl::LayoutChildren();
  Relayout(true);
}

int32_t UIPaneView::GetMetric(UIElementMetric code, void* context) {
  if (code != UIElementMetric::PreferredWidth && code != UIElementMetric::PreferredHeight) {
    return UICustomControl::GetMetric(code, context);
  }
  // Summed along the orientation with the gaps, the largest across it.
  const bool along = (code == UIElementMetric::PreferredHeight) == (m_orientation == kVertical);
  int32_t value = 0;
  int32_t panes = 0;
  for (const UIPaneRecord& record : m_panes) {
    if (!record.pane) {
      continue;  // Destroyed on its own; the record goes at the next layout.
    }
    const int32_t metric = record.pane->GetMetric(code, context);
    // Example: two panes in a vertical view preferring heights 100 and 50 prefer 150 plus one gap;
    // across the view, the larger width wins.
    value = along ? value + metric : std::max(value, metric);
    ++panes;
  }
  if (along && panes > 0) {
    value += kGapSize * (panes - 1);
  }
  // The computed value is cached for this metric code.
  CacheMetric(this, static_cast<int32_t>(code), value);
  return value;
}

// ---- Saving and closing ----

void UIPaneView::SaveState() {
  // Saving needs a label, unsaved changes and a settings store; otherwise nothing is written.
  if (m_label.IsEmpty() || !m_dirty || m_settings == nullptr) {
    return;
  }
  ForgetDestroyedPanes();
  // The state holds a version of 0 and then the panes' sizes in order.
  const DNValueRef state = DNMemoryValue::Create();
  state->SetChildData(DNData::FromString("version"), DNData::FromInt(0));
  const DNValueRef panes = DNMemoryValue::Create();
  for (const UIPaneRecord& record : m_panes) {
    const DNValueRef pane = panes->AppendChild()->GetValueOrCreateFolder();
    pane->SetChildData(DNData::FromString("size"), DNData::FromInt(record.size));
  }
  state->SetChild(DNData::FromString("panes"), panes);
  m_settings->SetSettingsByLabel(m_label, state);
  m_dirty = false;
}

void UIPaneView::SaveStateOnce() {
  if (!m_closed) {
    SaveState();
  }
  // Once closed, later saves, distributions and relayouts all return early.
  m_closed = true;
}

void UIPaneView::ClearFrontElement() {
  if (UIElement* front = m_frontElement.Get()) {
    // The field is cleared before Destroy, so code reached from Destroy already sees no front
    // element.
    m_frontElement = nullptr;
    front->Destroy();
  }
}

void UIPaneView::Close() {
  SaveStateOnce();
  ClearFrontElement();
  std::vector<UIPaneRecord> panes;
  // Swapping empties m_panes first, so nothing reached during the destroys walks the list being
  // destroyed.
  panes.swap(m_panes);
  // Checked one by one: destroying one element may take another with it.
  for (const UIPaneRecord& record : panes) {
    if (UIElement* pane = record.pane.Get()) {
      pane->Destroy();
    }
    if (UIElement* gap = record.gap.Get()) {
      gap->Destroy();
    }
  }
  Destroy();
}

void UIPaneView::RemovePane(int32_t index) {
  if (index < 0 || index >= GetPaneCount()) {
    return;
  }
  // Only the record goes; destroying the pane's element is left to the caller.
  m_panes.erase(m_panes.begin() + index);
}

// ---- Pointer ----

void UIPaneView::ForgetDestroyedPanes() {
  // Gaps are collected before their records are removed. They are watched through safe pointers
  // because destroying one element can destroy another.
  std::vector<CXSafePointer<UIElement>> orphanedGaps;
  for (const UIPaneRecord& record : m_panes) {
    if (!record.pane && record.gap) {
      orphanedGaps.emplace_back(record.gap.Get());
    }
  }
  const auto gone = std::remove_if(m_panes.begin(), m_panes.end(),
                                   [](const UIPaneRecord& record) { return !record.pane; });
  if (gone == m_panes.end()) {
    return;
  }
  m_panes.erase(gone, m_panes.end());
  // Removing records shifts the indices, so any drag or collapse state in progress is dropped.
  m_dragGap = -1;
  m_collapseSide = -1;
  // The view owns the gap elements: one left behind would stay where its pane ended. Checked
  // one by one, as destroying one element may take another with it.
  for (const CXSafePointer<UIElement>& watched : orphanedGaps) {
    if (UIElement* gap = watched.Get()) {
      gap->Destroy();
    }
  }
}

void UIPaneView::FindGapAt(Vector2i point) {
  ForgetDestroyedPanes();
  m_dragGap = -1;
  m_grabOffset = 0;
  // With one pane or none there is no gap between panes.
  if (GetPaneCount() <= 1) {
    return;
  }
  const int32_t along = Along(point);
  for (int32_t i = 0; i + 1 < GetPaneCount(); ++i) {
    const int32_t edge = FarEdge(m_panes[static_cast<size_t>(i)]);
    // Example: pane 0 ends at 120, so a point at 122 lies in gap 0 when the gap is wider than 2
    // pixels, and the grab offset is 2.
    if (edge <= along && along < edge + kGapSize) {
      m_dragGap = i;
      // The grab offset keeps the gap's edge at the same distance from the pointer while dragging.
      m_grabOffset = along - edge;
      return;
    }
  }
}

void UIPaneView::Drag(int32_t along) {
  UIPaneRecord& before = m_panes[static_cast<size_t>(m_dragGap)];
  UIPaneRecord& after = m_panes[static_cast<size_t>(m_dragGap) + 1];
  const int32_t edge = FarEdge(before);
  if (along - m_grabOffset == edge) {
    return;
  }
  // Example: edge 120, grab offset 2 and pointer at 150 give a delta of 28, so the pane before
  // grows by 28 and the pane after shrinks by 28.
  const int32_t delta = along - m_grabOffset - edge;
  if (!m_collapsible) {
    m_collapseSide = -1;
  } else if (before.size + delta <= kCollapseSize) {
    if (m_collapseSide == 0) {
      return;
    }
    m_collapseSide = 0;
  } else if (after.size - delta > kCollapseSize) {
    m_collapseSide = -1;
  } else {
    if (m_collapseSide == 1) {
      return;
    }
    m_collapseSide = 1;
  }
  before.size += delta;
  after.size -= delta;
  Relayout(true);
}

void UIPaneView::Release() {
  if (m_collapseSide != -1) {
    const int32_t collapsing = m_dragGap + m_collapseSide;
    if (collapsing >= 0 && collapsing < GetPaneCount()) {
      // The element is taken before RemovePane drops the record that holds it.
      UIElement* pane = m_panes[static_cast<size_t>(collapsing)].pane.Get();
      RemovePane(collapsing);
      m_collapseSide = -1;
      if (pane != nullptr) {
        pane->Destroy();
      }
    }
    m_collapseSide = -1;
    // The collapse happens only when the mouse is released; until then the pane was merely hidden
    // by DistributeSizes.
    Relayout(false);
  }
  m_dragGap = -1;
}

void UIPaneView::MouseEvent(Vector2i point, const UIInputModifiers& /*modifiers*/, int32_t kind) {
  // Dead panes are dropped before any index is used.
  ForgetDestroyedPanes();
  switch (kind) {
    case kMousePress:
    case kMouseHover:
      FindGapAt(point);
      break;
    case kMouseDrag:
      // The bound check keeps Drag's two record lookups inside the list after panes may have gone.
      if (m_dragGap >= 0 && m_dragGap + 1 < GetPaneCount()) {
        Drag(Along(point));
      }
      break;
    case kMouseRelease:
      Release();
      break;
    default:
      break;
  }
  if (m_dragGap < 0) {
    // Away from any gap, the view's own cursor is cleared and recomputed.
    SetMouseCursor(nullptr);
    UpdateCursor();
    return;
  }
  // Over a gap or while dragging one, the cursor shows the resize direction of the orientation.
  SetMouseCursor(m_orientation == kVertical ? CXMouseCursor::ResizeVerticalCursor()
                                            : CXMouseCursor::ResizeHorizontalCursor());
}
