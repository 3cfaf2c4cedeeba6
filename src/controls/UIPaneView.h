// UIPaneView.h - a splitter: panes stacked in one direction with a 6-pixel gap between
// neighbours that the user drags to move space from one pane to the next, collapsing a pane
// dragged below 10 pixels, with the pane sizes saved in the settings under a label.
//
// The view owns its panes, their gap elements and the front element (all its children).
// Threads: the GUI thread.
#pragma once

#include "ui/UICustomControl.h"
#include "io/CXApplicationSettings.h"
#include "foundation/CXRefPtr.h"
#include "foundation/CXSafePointer.h"
#include "foundation/CXString.h"

#include <cstdint>
#include <vector>

// The panes are the view's children, but any of them may be destroyed on its own: the record
// then goes at the view's next layout or pointer event.
struct UIPaneRecord {
  CXSafePointer<UIElement> pane;
  int32_t size = 0;  // Pixels along the orientation.
  int32_t minimum = 0;
  bool flexible = false;         // Shares the remaining space; otherwise the size is fixed.
  CXSafePointer<UIElement> gap;  // Optional element placed in the gap after the pane.
};

class UIPaneView : public UICustomControl {
 public:
  static constexpr int32_t kGapSize = 6;
  // A pane dragged to this size or below collapses.
  static constexpr int32_t kCollapseSize = 9;
  static constexpr int32_t kVertical = 1;  // Panes top to bottom; any other value side by side.

  UIPaneView();

  // ---- Setting up ----
  void SetOrientation(int32_t orientation) { m_orientation = orientation; }
  void SetCollapsible(bool collapsible) { m_collapsible = collapsible; }
  // Adds the pane (and its gap element, when given) as children and appends its record.
  void AddPane(UIElement* pane, int32_t size, int32_t minimum, bool flexible, UIElement* gap);
  // An element kept first in the child list; added as a child.
  void SetFrontElement(UIElement* element);
  // Where SaveState writes; label empty: nowhere.
  void SetSettings(CXRefPtr<CXApplicationSettings> settings, CXString label);

  int32_t GetPaneCount() const { return static_cast<int32_t>(m_panes.size()); }
  const UIPaneRecord& GetPane(int32_t index) const { return m_panes[static_cast<size_t>(index)]; }
  int32_t GetDragGap() const { return m_dragGap; }
  int32_t GetGrabOffset() const { return m_grabOffset; }
  int32_t GetCollapseSide() const { return m_collapseSide; }
  bool IsDirty() const { return m_dirty; }

  // ---- Operations ----
  // Distributes the extent and places the panes; "UIPaneView::resized-children" when a size
  // changed or force is set; keeps the front element first; invalidates.
  void Relayout(bool force);
  // Whether any size changed. Nothing in a closed view.
  bool DistributeSizes(int32_t extent);
  // Writes {"version" 0, "panes" [{"size" n}...]} under the label when dirty.
  void SaveState();
  void SaveStateOnce();
  // Saves once and destroys the front element, every pane and gap element and the view.
  void Close();
  void ClearFrontElement();
  // The gap under point (the gap after pane i), and where in it the point took hold.
  void FindGapAt(Vector2i point);
  void RemovePane(int32_t index);

  // ---- UIElement ----
  void LayoutChildren() override;
  int32_t GetMetric(UIElementMetric code, void* context) override;

  // ---- UICustomControlBase ----
  void MouseEvent(Vector2i point, const UIInputModifiers& modifiers, int32_t kind) override;

 protected:
  ~UIPaneView() override;

 private:
  int32_t Along(Vector2i point) const { return m_orientation == kVertical ? point.m_y : point.m_x; }
  // The pane's bottom (vertical) or right edge.
  int32_t FarEdge(const UIPaneRecord& record) const;
  void Place(UIElement* element, int32_t from, int32_t to);
  void Drag(int32_t along);
  // Drops the records of panes destroyed on their own; a drag under way ends.
  void ForgetDestroyedPanes();
  void Release();

  std::vector<UIPaneRecord> m_panes;
  int32_t m_orientation = kVertical;
  bool m_collapsible = false;
  CXSafePointer<UIElement> m_frontElement;  // A child: destroyed with the view, or before.
  int32_t m_dragGap = -1;
  int32_t m_grabOffset = 0;
  int32_t m_collapseSide = -1;  // -1 none, 0 the pane before the gap, 1 the one after.
  CXRefPtr<CXApplicationSettings> m_settings;
  CXString m_label;
  bool m_dirty = false;
  bool m_closed = false;
};
