// UIScrollFrame.h - a content element between a horizontal and a vertical scroll bar, joined
// through scroll rings; optionally a column header above a list and a primary view sized to
// everything the user can scroll to. Decides which bars show, reserves their room and places
// bars and content.
//
// The frame does not own content, bars, list or column view: they are elements of its tree.
// Threads: the GUI thread.
#pragma once

#include "ui/ScrollableLink.h"
#include "ui/UICustomControl.h"
#include "graphics/Box2i.h"

#include <cstdint>

class UIColumnView;
class UIScrollBase;

// The working record of one layout.
struct UIScrollFrameLayout {
  Box2i available;  // Inside the content inset, below a column header.
  Box2i content;    // What is left for the content.
  int32_t horizontalThickness = 0;
  int32_t verticalThickness = 0;
  int32_t headerHeight = 0;
};

class UIScrollFrame : public UICustomControl, public Scrollable {
 public:
  UIScrollFrame();

  // ---- UIElement ----
  // "UIScrollBarCocoa::SystemMetricsChanged" lays out; "action-event" is taken.
  int32_t HandleMessage(CXMessage& message) override;
  // Detaches content, bars, list and column view, then goes; no layout runs any more.
  void Destroy() override;
  int32_t GetMetric(UIElementMetric code, void* context) override;
  // Recomputes both rings: a hidden frame widens no page.
  void SetVisible(bool visible) override;
  // The base layout, then the bars when the size changed since the last one.
  void LayoutChildren() override;
  // A deferred relayout, once per autolayout batch; ignored while the frame places.
  void NotifyChildBoundsChanged() override;
  void NotifyChildScrollExtentChanged(bool horizontal, bool vertical, UIElement* child) override;

  // ---- UICustomControlBase ----
  // The base paint, then the content inset's bands in grey.
  void Paint(ZarnGraf& graf) override;

  // ---- Scrollable ----
  bool GetScrollRange(ScrollableLink& link, double& lower, double& upper, double& page) override;
  void ScrollRangeChanged(ScrollableLink& link) override;
  void ScrollPositionChanged(ScrollableLink& link) override;

  // ---- Own operations ----
  virtual void PlaceContent(UIScrollFrameLayout& layout,
                            bool horizontalShown,
                            bool verticalShown,
                            bool finalPass);

  // Null arguments detach. Links each bar with the frame's ring of its axis, and a panorama's
  // axis only where that axis has a bar; then lays out.
  void SetContent(UIElement* content, UIScrollBase* horizontalBar, UIScrollBase* verticalBar);
  void SetColumnView(UIElement* listElement, UIColumnView* columnView);
  void SetPrimaryView(UIElement* view);
  // Each stores and lays out only when the value changed.
  void SetAllowBarsOverlayContent(bool allow);
  void SetHiddenBarsOccupySpace(bool occupy);
  void SetAutoHideBars(bool autoHide);
  void SetBarEdges(bool horizontalAtBottom, bool verticalAtRight);
  void SetScrollBarInset(const Box2i& inset);
  void SetContentInset(const Box2i& inset);

  // The fixed thickness when set, else the bar's own; 0 without a bar.
  int32_t GetBarThickness(UIScrollBase* bar, bool flag);
  void LayoutScrollBars();
  void SizeScrolledViews(int32_t width, int32_t height, bool atLeastViewHeight);

  UIElement* GetContent() const { return m_content; }
  UIScrollBase* GetHorizontalBar() const { return m_horizontalBar; }
  UIScrollBase* GetVerticalBar() const { return m_verticalBar; }
  ScrollableLink& GetHorizontalLink() { return m_horizontalLink; }
  ScrollableLink& GetVerticalLink() { return m_verticalLink; }

 protected:
  // Detaches both own links.
  ~UIScrollFrame() override;

 private:
  bool Overlays(UIScrollBase* bar);
  // Whether the bar takes room from the content and the measured size.
  bool TakesRoom(UIScrollBase* bar);
  void QueueRelayout();
  void SetBarShown(UIScrollBase* bar, bool shown);

  UIElement* m_content = nullptr;  // Borrowed: an element of the frame's tree.
  UIScrollBase* m_horizontalBar = nullptr;
  UIScrollBase* m_verticalBar = nullptr;
  UIElement* m_primaryView = nullptr;
  UIElement* m_listElement = nullptr;
  UIColumnView* m_columnView = nullptr;
  ScrollableLink m_horizontalLink;
  ScrollableLink m_verticalLink;
  int32_t m_barThickness = -1;  // Negative: ask each bar.
  bool m_layoutGuard = false;
  bool m_relayoutQueued = false;
  Box2i m_contentInset = Box2i(0, 0, 0, 0);
  Box2i m_scrollBarInset = Box2i(0, 0, 0, 0);
  bool m_horizontalAtBottom = true;
  bool m_verticalAtRight = true;
  bool m_autoHideBars = true;
  bool m_hiddenBarsOccupySpace = false;
  bool m_barsMayOverlay = true;
  int32_t m_lastWidth = 0;
  int32_t m_lastHeight = 0;
  bool m_placing = false;
  bool m_notifyParent = false;
};
