// UIScrollBar.cpp - the native scroll bar and the factory-made scroll bars of scroll frames.
#include "controls/UIScrollBar.h"

#include "controls/UIControlFactories.h"
#include "window/CXUIWindow.h"
#include "ui/CXUIElementFactory.h"
#include "ui/UIAlignmentParent.h"
#include "ui/UIAppearanceFamilies.h"
#include "datanodes/DNMemoryValue.h"
#include "foundation/CXGlobal.h"

#include <absl/cleanup/cleanup.h>

#include <cmath>
#include <limits>

namespace {

// The factory for UX descriptions; it lives here so that every program using the control
// registers it (a holder in a file of its own would be left out of the static library).
CXGlobal<CXUIElementFactory_Native_CXScrollBar> g_scrollBarFactory;

// Track-position call currently in force, replaced through ExchangeUIScrollBarCalls.
UIScrollBarCalls g_calls;

// A set hook wins. Otherwise the drag position comes from SIF_TRACKPOS, which during SB_THUMBTRACK
// is where the thumb is being dragged rather than the committed position.
int ReadTrackPosition(HWND window) {
  if (g_calls.getTrackPosition != nullptr) {
    return g_calls.getTrackPosition(window);
  }
  SCROLLINFO info = {};
  info.cbSize = sizeof(info);
  info.fMask = SIF_TRACKPOS;
  ::GetScrollInfo(window, SB_CTL, &info);
  return info.nTrackPos;
}

}  // namespace

UIScrollBarCalls ExchangeUIScrollBarCalls(const UIScrollBarCalls& calls) {
  const UIScrollBarCalls previous = g_calls;
  g_calls = calls;
  return previous;
}

// The parent's appearance is used, or the native one without a parent, so the factory may return
// an appearance-specific kind.
UIScrollBase* UIScrollBase::Create(UIElement* parent) {
  const UIAppearance appearance =
      parent != nullptr ? parent->GetAppearance(nullptr) : MakeNativeAppearance();
  // The autolayout batch and the element scope stay open while the factory builds. The cleanups
  // run in reverse order on every return, including the null one, so the scope is popped before
  // the batch ends.
  UIElement::BeginAutolayoutBatch();
  absl::Cleanup endBatch = [] { UIElement::EndAutolayoutBatch(); };
  UXLoadScopeRecord scope;
  UXLoadContext::PushElementScope(scope, parent);
  absl::Cleanup popScope = [&scope] { UXLoadContext::PopScope(scope); };
  UIElement* element = CXUIElementFactory::CreateElement(
      parent, appearance, "CXScrollBar", DNMemoryValue::Create(),
      UIAlignmentParent_LegacySupportDummy::GetForThread(), "UIScrollBase::Create");
  if (element == nullptr) {
    return nullptr;
  }
  // When the factory did not attach the element, it is inserted before the parent's first child.
  if (parent != nullptr && element->GetParent() == nullptr) {
    parent->AddChild(element, parent->GetFirstChild());
  }
  return dynamic_cast<UIScrollBase*>(element);
}

UIScrollBar::UIScrollBar(bool horizontal) : m_horizontal(horizontal) {}

// The UIScrollBase part, destroyed before the control part, detaches the link.
UIScrollBar::~UIScrollBar() = default;

namespace {

// value held to [low, high]; not-a-number gives low.
double HoldBetween(double value, double low, double high) {
  return value > high ? high : value >= low ? value : low;
}

}  // namespace

bool UIScrollBar::IsEmptyRange() const {
  // The width is computed, so two finite ends can still overflow: lower -1e308 and upper 1e308
  // give an infinite width and count as empty.
  return !std::isfinite(m_link.GetUpper() - m_link.GetLower());
}

bool UIScrollBar::IsScaled() const {
  constexpr double kLowest = std::numeric_limits<int32_t>::min();
  constexpr double kHighest = std::numeric_limits<int32_t>::max();
  const double lower = m_link.GetLower();
  const double upper = m_link.GetUpper();
  // The range is scaled when either end or the width leaves int32. Examples are 0..3e9, where
  // upper passes 2147483647, and -2e9..2e9, where the width is 4e9.
  return !IsEmptyRange() && !(lower >= kLowest && upper <= kHighest && upper - lower <= kHighest);
}

int32_t UIScrollBar::ToNative(double position) const {
  if (IsEmptyRange()) {
    return 0;
  }
  const double lower = m_link.GetLower();
  // The cast truncates toward zero, so position 12.7 shows as 12.
  if (!IsScaled()) {
    // An unclamped ring may stand beyond its ends; the range itself fits 32 bits.
    return static_cast<int32_t>(HoldBetween(position, lower, m_link.GetUpper()));
  }
  // For example, range 0..4e9 with position 1e9 gives fraction 0.25 and native 268435456, a
  // quarter of 1 << 30.
  const double fraction = (position - lower) / (m_link.GetUpper() - lower);
  return static_cast<int32_t>(std::lround(HoldBetween(fraction, 0.0, 1.0) * kScaledNativeRange));
}

double UIScrollBar::FromNative(int32_t native) const {
  if (IsEmptyRange()) {
    return m_link.GetPosition();  // No place on the bar stands for any other position.
  }
  if (!IsScaled()) {
    return native;
  }
  const double lower = m_link.GetLower();
  // This is the inverse of ToNative: native 268435456 on 0..4e9 gives 1e9. Positions between
  // integer steps cannot be reached.
  return lower + (m_link.GetUpper() - lower) * (static_cast<double>(native) / kScaledNativeRange);
}

void UIScrollBar::ScrollRangeChanged(ScrollableLink& link) {
  if (const HWND window = GetHWND()) {
    // An empty range shows as 0..0, and ToNative gives 0 for any position in it.
    int32_t low = 0;
    int32_t high = 0;
    if (IsScaled()) {
      high = kScaledNativeRange;
    } else if (!IsEmptyRange()) {
      low = static_cast<int32_t>(link.GetLower());
      high = static_cast<int32_t>(link.GetUpper());
    }
    ::SetScrollRange(window, SB_CTL, low, high, TRUE);
    ::SetScrollPos(window, SB_CTL, ToNative(link.GetPosition()), TRUE);
  }
}

void UIScrollBar::ScrollPositionChanged(ScrollableLink& link) {
  if (const HWND window = GetHWND()) {
    ::SetScrollPos(window, SB_CTL, ToNative(link.GetPosition()), TRUE);
  }
}

void UIScrollBar::CreateNativeControl() {
  const Box2i frame = GetFrameBox();
  const DWORD style = WS_CHILD | WS_CLIPSIBLINGS | (m_horizontal ? SBS_HORZ : SBS_VERT);
  const HWND window =
      ::CreateWindowExW(0, L"SCROLLBAR", L"", style, frame.m_x0, frame.m_y0, GetWidth(),
                        GetHeight(), GetParentWindowForCreation(), nullptr,
                        ::GetModuleHandleW(nullptr), static_cast<UIElement*>(this));
  if (window != nullptr) {
    SetHWND(window);
  }
}

void UIScrollBar::ApplyScrollRequest(int32_t code) {
  const HWND window = GetHWND();
  // The native position is read only where it equals the ring position truncated. Scaled or empty
  // bars start from the ring's own double instead.
  const double current = window != nullptr && !IsScaled() && !IsEmptyRange()
                             ? ::GetScrollPos(window, SB_CTL)
                             : m_link.GetPosition();
  const double page = m_link.GetPage();
  double position = current;
  switch (code) {
    case SB_LINEUP:
      position = current - m_lineStep;
      break;
    case SB_LINEDOWN:
      position = current + m_lineStep;
      break;
    case SB_PAGEUP:
      // A ring whose page is 0 pages by the line step: from 100, SB_PAGEDOWN gives 105.
      position = current - (page != 0.0 ? page : m_lineStep);
      break;
    case SB_PAGEDOWN:
      position = current + (page != 0.0 ? page : m_lineStep);
      break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
      // Without a window the thumb codes leave the position where it was.
      if (window != nullptr) {
        position = FromNative(ReadTrackPosition(window));
      }
      break;
    case SB_TOP:
      position = m_link.GetLower();
      break;
    case SB_BOTTOM:
      position = m_link.GetUpper();
      break;
    default:
      break;  // SB_ENDSCROLL and later: the bar's own integer position.
  }
  // Every code reaches SetPosition, including codes that leave the position unchanged.
  m_link.SetPosition(position);
}

LRESULT UIScrollBar::HandleWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_HSCROLL || message == WM_VSCROLL) {
    ApplyScrollRequest(LOWORD(wParam));
    // Dragging the thumb moves the content live: repaint now, not at the next idle moment.
    UIElement* root = CXUIWindow::FindEnclosingWindow(this);
    // When no enclosing window is found, the repaint covers the bar's topmost ancestor.
    if (root == nullptr) {
      root = this;
      while (root->GetParent() != nullptr) {
        root = root->GetParent();
      }
    }
    UpdateNativeWindows(root);
    return 0;
  }
  return CXUIControl::HandleWindowMessage(message, wParam, lParam);
}
