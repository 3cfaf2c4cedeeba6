// UIScrollBar.h - the scroll-bar element kind of the scroll frames (UIScrollBase) and its
// native implementation (UIScrollBar): one axis of a ring of scroll links, whose shared range
// and position the bar shows and moves.
//
// Threads: the GUI thread.
#pragma once

#include "ui/CXUIControl.h"
#include "ui/ScrollableLink.h"

#include <windows.h>

#include <cstdint>

class UIScrollBase : public Scrollable {
 public:
  // The link forms a ring of its own, all extents 0.
  UIScrollBase() : m_link(this) {}
  UIScrollBase(const UIScrollBase&) = delete;
  UIScrollBase& operator=(const UIScrollBase&) = delete;
  // Detaches the link; the rest of the ring is recomputed.
  ~UIScrollBase() override { m_link.Detach(); }

  // Makes a scroll bar for parent through the element factories ("CXScrollBar"), so that an
  // appearance may supply its own kind, and puts it in front of parent's children. Null when
  // the factory made something else or nothing.
  static UIScrollBase* Create(UIElement* parent);

  virtual UIElement* GetElement() = 0;
  // Whether the bar lies over the content instead of beside it.
  virtual bool OverlaysContent() { return false; }
  virtual int32_t GetThickness(bool flag) = 0;
  virtual int32_t GetOutset() = 0;

  ScrollableLink& GetScrollLink() { return m_link; }

 protected:
  ScrollableLink m_link;
};

class UIScrollBar : public CXUIControl, public UIScrollBase {
 public:
  explicit UIScrollBar(bool horizontal);

  // The native range a ring range beyond the bar's 32-bit integers is scaled into.
  static constexpr int32_t kScaledNativeRange = 1 << 30;

  // ---- Scrollable ----
  // The native range and position follow the ring, truncated to integers, the position held
  // inside the range; a ring range whose ends or width do not fit 32-bit integers shows as
  // 0..kScaledNativeRange instead, and one with an end or width beyond any number as the
  // empty range 0..0.
  void ScrollRangeChanged(ScrollableLink& link) override;
  void ScrollPositionChanged(ScrollableLink& link) override;

  // ---- UIScrollBase ----
  UIElement* GetElement() override { return this; }
  bool OverlaysContent() override { return false; }
  int32_t GetThickness(bool /*flag*/) override { return 16; }
  int32_t GetOutset() override { return 1; }

  // ---- CXUIControl ----
  void CreateNativeControl() override;

  // ---- NativeUIElement ----
  // WM_HSCROLL / WM_VSCROLL move the ring (ApplyScrollRequest) and repaint the window at once.
  LRESULT HandleWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

  // Moves the ring for a scroll-bar request code (SB_LINEUP ... SB_BOTTOM; later codes such
  // as SB_ENDSCROLL set the native bar's own integer position), without repainting. A scaled
  // bar steps from the ring's position, which its integers cannot hold exactly.
  void ApplyScrollRequest(int32_t code);

  bool IsHorizontal() const { return m_horizontal; }
  double GetLineStep() const { return m_lineStep; }

 protected:
  ~UIScrollBar() override;

 private:
  // An infinite or not-a-number end or width: nothing of it can be shown.
  bool IsEmptyRange() const;
  bool IsScaled() const;
  int32_t ToNative(double position) const;
  double FromNative(int32_t native) const;

  double m_lineStep = 5.0;  // Pixels of one arrow step.
  bool m_horizontal;
};

// Where the bar reads the thumb's track position; tests put a fake in force.
struct UIScrollBarCalls {
  int (*getTrackPosition)(HWND window) = nullptr;  // Null: GetScrollInfo(SIF_TRACKPOS).
};
// Puts calls in force and answers the ones replaced. GUI thread.
UIScrollBarCalls ExchangeUIScrollBarCalls(const UIScrollBarCalls& calls);
