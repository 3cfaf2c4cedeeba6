// UIPanorama.h - the scrolling container: a framework-drawn control whose children live in a
// content area that may be larger than its own frame (the view), one scroll link per axis,
// wheel and drag scrolling with an animated target, overflow handed to the parent, and the
// background fill. Every layout container derives from it.
// Threads: the GUI thread only.
#pragma once

#include "ui/ScrollableLink.h"
#include "ui/UICustomControl.h"
#include "graphics/CXColor.h"

#include <cstdint>
#include <memory>

class CXTaskLambda;

class UIPanorama : public UICustomControl, public Scrollable {
 public:
  // Bits of NotifyUpdate and of the pending and updating flags.
  static constexpr int32_t kUpdateContentSize = 0x1;

  // Milliseconds of a monotonic clock; the momentum animation reads time only through it.
  using MonotonicMilliseconds = uint64_t (*)();
  // Puts clock in force for every panorama (null: the process's monotonic clock) and answers
  // the one replaced. Tests step a clock of their own.
  static MonotonicMilliseconds ExchangeMonotonicClock(MonotonicMilliseconds clock);

  // Scrolls along both axes; both links alone; sizes to its children.
  UIPanorama();

  // ---- UIElement ----
  int32_t GetMetric(UIElementMetric code, void* context) override;
  // As the custom control does, then a range update of both links.
  void SetVisible(bool visible) override;
  // The content extent, so that children anchored to the far edge or stretched are placed in
  // the content area rather than in the view.
  int32_t GetWidth() override { return m_contentWidth; }
  int32_t GetHeight() override { return m_contentHeight; }
  // Runs a pending update, updates the content size, then re-derives the children.
  void LayoutChildren() override;
  void ScrollWheel(const UIScrollInput& input) override;
  // rectangle is in content coordinates; flag true scrolls at once, false animates.
  void ScrollRectIntoView(const Box2i& rectangle, bool flag) override;
  void NotifyChildBoundsChanged() override;
  void ChildListChanged() override;
  void ChildVisibilityChanged() override;

  // ---- UICustomControlBase ----
  ZarnRegion GetRegion(int32_t kind) override;
  void Paint(ZarnGraf& graf) override;
  // Drags autoscroll by 5 pixels towards a point outside the view, then route as usual.
  void MouseEvent(Vector2i point, const UIInputModifiers& modifiers, int32_t kind) override;

  // ---- Scrollable ----
  bool GetScrollRange(ScrollableLink& link, double& lower, double& upper, double& page) override;
  void ScrollRangeChanged(ScrollableLink& link) override;
  void ScrollPositionChanged(ScrollableLink& link) override;

  // ---- Own operations ----
  // Nothing when both are unchanged; else stores them, runs a pending update and updates the
  // content size (keeping the end only while not shown).
  virtual void SetScrollDirections(bool horizontal, bool vertical);
  // Asks for a deferred update of the flagged parts (kUpdateContentSize): queued as one
  // autolayout operation, run at once outside a batch.
  virtual void NotifyUpdate(int32_t flags);
  // Runs a requested update now.
  void FlushPendingContentUpdate();
  // Recomputes the content extent from the view and the visible children, updates both links'
  // ranges and, with allowEnd, keeps a view that was at the end there (attaches to bottom).
  void UpdateContentSize(bool allowEnd);
  // One step of the scrolling animation (the momentum task's body).
  void MomentumStep();
  // Whether the axis a size metric belongs to scrolls: horizontal for minimum, maximum and
  // preferred width; vertical for the heights and the height-for-width codes; false otherwise.
  bool ScrollsAlongMetric(UIElementMetric code) const;

  ScrollableLink& GetHorizontalLink() { return m_horizontalLink; }
  ScrollableLink& GetVerticalLink() { return m_verticalLink; }
  bool ScrollsHorizontally() const { return m_scrollsHorizontally; }
  bool ScrollsVertically() const { return m_scrollsVertically; }

  // Fully transparent (alpha 0) defers to the style sheet's "background-color".
  const CXColor& GetBackgroundColor() const { return m_backgroundColor; }
  void SetBackgroundColor(const CXColor& color);

  bool PassesScrollIntoView() const { return m_passesScrollIntoView; }
  void SetPassesScrollIntoView(bool on) { m_passesScrollIntoView = on; }
  bool RangeIncludesCurrentView() const { return m_rangeIncludesCurrentView; }
  void SetRangeIncludesCurrentView(bool on) { m_rangeIncludesCurrentView = on; }
  bool ScrollingMovesContent() const { return m_scrollingMovesContent; }
  void SetScrollingMovesContent(bool on) { m_scrollingMovesContent = on; }
  bool AttachesToBottom() const { return m_attachesToBottom; }
  void SetAttachesToBottom(bool on) { m_attachesToBottom = on; }
  bool AttachesToBottomWhenTooSmall() const { return m_attachesToBottomWhenTooSmall; }
  void SetAttachesToBottomWhenTooSmall(bool on) { m_attachesToBottomWhenTooSmall = on; }

  // Raised and lowered by an enclosing scroll frame around the layout of its bars.
  void ChangeFrameLayoutCount(int32_t delta) { m_frameLayoutCount += delta; }
  int32_t GetFrameLayoutCount() const { return m_frameLayoutCount; }

  int32_t GetContentWidth() const { return m_contentWidth; }
  int32_t GetContentHeight() const { return m_contentHeight; }
  // The frame's size.
  int32_t GetViewWidth() const;
  int32_t GetViewHeight() const;
  double GetTargetX() const { return m_targetX; }
  double GetTargetY() const { return m_targetY; }
  // The momentum task is attached to a task host.
  bool IsMomentumRunning() const;
  int32_t GetPendingUpdateFlags() const { return m_pendingUpdateFlags; }

 protected:
  // Elements end through Destroy.
  ~UIPanorama() override;

 private:
  // The update the queued operation and FlushPendingContentUpdate run.
  void RunPendingUpdate();
  // Starts the momentum task when it is idle and a target differs from its position.
  void StartMomentumIfMoving();
  static double NowSeconds();

  ScrollableLink m_horizontalLink;
  ScrollableLink m_verticalLink;
  CXColor m_backgroundColor = CXColor(0.0f, 0.0f, 0.0f, 0.0f);
  bool m_passesScrollIntoView = true;
  bool m_rangeIncludesCurrentView = true;
  bool m_scrollsHorizontally = true;
  bool m_scrollsVertically = true;
  bool m_scrollingMovesContent = true;
  int32_t m_frameLayoutCount = 0;
  int32_t m_contentWidth = 0;
  int32_t m_contentHeight = 0;
  bool m_attachesToBottom = false;
  bool m_attachesToBottomWhenTooSmall = false;
  double m_lastStepTime = 0.0;  // Seconds of the monotonic clock.
  bool m_stepping = false;
  double m_targetX = 0.0;
  double m_targetY = 0.0;
  int32_t m_pendingUpdateFlags = 0;
  int32_t m_updatingFlags = 0;
  std::unique_ptr<CXTaskLambda> m_momentumTask;
};
