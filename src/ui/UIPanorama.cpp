// UIPanorama.cpp - content extent, scroll ranges and positions, wheel and drag scrolling, the
// momentum animation, scrolling rectangles into view and the background fill.
#include "ui/UIPanorama.h"

#include "ui/UIAppearanceFamilies.h"
#include "graphics/GeometryMath.h"
#include "graphics/ZarnGraf.h"
#include "concurrency/CXTask.h"
#include "concurrency/CXTaskHost.h"
#include "foundation/CXSafePointer.h"
#include "foundation/CXTime.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Used as the name part of the autolayout key. Repeated notifications within one batch share a
// key, and the later operation replaces the earlier one.
constexpr char kNotifyUpdateOperation[] = "UIPanorama::NotifyUpdate";
// Pixels a drag outside the view scrolls per event.
constexpr double kAutoscrollStep = 5.0;

uint64_t SystemMonotonicMilliseconds() {
  return CXTime::GetMonotonicTime(1000);
}

// A single clock shared by every panorama on every thread; NowSeconds reads it.
UIPanorama::MonotonicMilliseconds g_clock = &SystemMonotonicMilliseconds;

// Into the link's range: below lower gives lower, anything else at most upper (a NaN gives
// upper).
double ClampToLink(const ScrollableLink& link, double value) {
  if (link.GetLower() > value) {
    return link.GetLower();
  }
  return std::min(link.GetUpper(), value);
}

// Continued scrolling speeds up: a delta that pushes the target further the way it is
// already heading (remaining distance r, a NaN counting too) grows with the distance.
int32_t Accelerate(int32_t delta, double remaining) {
  // Opposite signs of delta and remaining mean the new delta pushes further the way the target is
  // already heading. For example, delta 30 with remaining -400 gives a factor of 4^0.8, about
  // 3.03, so about 90. Delta -30 with remaining 300 uses divisor 150, giving about -52. A
  // remaining distance below the divisor leaves the factor at 1.
  const double product = static_cast<double>(delta) * remaining;
  if (!(product < 0.0) && product == product) {
    return delta;
  }
  const double divisor = delta < 0 ? 150.0 : 100.0;
  const double factor = std::pow(std::max(1.0, std::fabs(remaining) / divisor), 0.8);
  return FloatToInt32(static_cast<double>(delta) * factor);
}

}  // namespace

// Returns the previous clock so the caller can restore it. A null clock restores the system clock.
UIPanorama::MonotonicMilliseconds UIPanorama::ExchangeMonotonicClock(MonotonicMilliseconds clock) {
  const MonotonicMilliseconds previous = g_clock;
  g_clock = clock != nullptr ? clock : &SystemMonotonicMilliseconds;
  return previous;
}

// Converts the clock's milliseconds to seconds for the momentum timing.
double UIPanorama::NowSeconds() {
  return static_cast<double>(g_clock()) * 0.001;
}

// Both links report to this panorama. The momentum task calls MomentumStep on this object, so it
// must not outlive it.
UIPanorama::UIPanorama()
    : m_horizontalLink(this),
      m_verticalLink(this),
      m_momentumTask(
          std::make_unique<CXTaskLambda>("UIPanorama.m_momentumTask", [this] { MomentumStep(); })) {
  SetSizeToChildren(true);
}

UIPanorama::~UIPanorama() {
  m_momentumTask.reset();  // Leaves its host first.
  // The links are detached only after the task is gone, so no momentum step can reach a detached
  // link.
  m_verticalLink.Detach();
  m_horizontalLink.Detach();
}

int32_t UIPanorama::GetViewWidth() const {
  // The frame edges are subtracted in 64 bits, so extreme edges cannot overflow. An inverted frame
  // gives 0 and a huge one INT32_MAX.
  const Box2i frame = GetFrameBox();
  return static_cast<int32_t>(std::clamp<int64_t>(int64_t{frame.m_x1} - frame.m_x0, 0,
                                                  std::numeric_limits<int32_t>::max()));
}

int32_t UIPanorama::GetViewHeight() const {
  const Box2i frame = GetFrameBox();
  return static_cast<int32_t>(std::clamp<int64_t>(int64_t{frame.m_y1} - frame.m_y0, 0,
                                                  std::numeric_limits<int32_t>::max()));
}

bool UIPanorama::IsMomentumRunning() const {
  // Momentum counts as running exactly while the task is attached to a host; MomentumStep detaches
  // it on arrival.
  return m_momentumTask->GetHost() != nullptr;
}

void UIPanorama::SetBackgroundColor(const CXColor& color) {
  // Repainting happens only on a real color change.
  if (CXColor::Equals(color, m_backgroundColor)) {
    return;
  }
  m_backgroundColor = color;
  Invalidate();
}

// Maps a size metric to the axis it measures and answers whether that axis scrolls; any other code
// answers false.
bool UIPanorama::ScrollsAlongMetric(UIElementMetric code) const {
  switch (code) {
    case UIElementMetric::MinimumWidth:
    case UIElementMetric::MaximumWidth:
    case UIElementMetric::PreferredWidth:
      return m_scrollsHorizontally;
    case UIElementMetric::MinimumHeight:
    case UIElementMetric::MaximumHeight:
    case UIElementMetric::PreferredHeight:
    case UIElementMetric::PreferredHeightForWidth:
    case UIElementMetric::MinimumHeightForWidth:
      return m_scrollsVertically;
    default:
      return false;
  }
}

// ---- Measuring ----

int32_t UIPanorama::GetMetric(UIElementMetric code, void* context) {
  const int32_t codeNumber = static_cast<int32_t>(code);
  switch (code) {
    case UIElementMetric::PaddingLeft:
    case UIElementMetric::PaddingTop:
    case UIElementMetric::PaddingRight:
    case UIElementMetric::PaddingBottom: {
      const bool vertical =
          code == UIElementMetric::PaddingTop || code == UIElementMetric::PaddingBottom;
      const bool farEdge =
          code == UIElementMetric::PaddingRight || code == UIElementMetric::PaddingBottom;
      int32_t largest = 0;
      // On a scrolling axis the padding is 0. Otherwise it is the largest child padding minus the
      // child's distance from this edge, never below 0. For example, with view 300, a child frame
      // ending at 280 and a child PaddingRight of 30, the gap is 20 and the result is 10.
      if (!(vertical ? m_scrollsVertically : m_scrollsHorizontally)) {
        const int32_t view = vertical ? GetViewHeight() : GetViewWidth();
        for (UIElement* child = GetFirstChild(); child != nullptr;
             child = child->GetNextSibling()) {
          if (!child->IsVisible()) {
            continue;
          }
          const Box2i frame = child->GetFrameBox();
          const int32_t nearSide = vertical ? frame.m_y0 : frame.m_x0;
          const int32_t farSide = vertical ? frame.m_y1 : frame.m_x1;
          // How far the child stands back from this edge of the view.
          const int32_t gap =
              farEdge ? std::max(SaturatingSubtract(view, farSide), 0) : std::max(nearSide, 0);
          largest = std::max(largest, SaturatingSubtract(child->GetMetric(code, context), gap));
        }
      }
      CacheMetric(this, codeNumber, largest);
      return largest;
    }
    case UIElementMetric::MinimumWidth:
    case UIElementMetric::MinimumHeight:
      // A scrolling axis needs no minimum size, since content beyond the view can be scrolled to.
      if (ScrollsAlongMetric(code)) {
        CacheMetric(this, codeNumber, 0);
        return 0;
      }
      return UICustomControl::GetMetric(code, context);
    case UIElementMetric::PreferredWidth:
    // Each visible child needs room by its anchor mode. For example, a near child at offset 10
    // preferring 100 needs 110, and a far child preferring 100 with far offset -10 also needs 110.
    // Children are asked with a null context. With no visible children the answer is 0; otherwise
    // it is the largest need, which may be negative.
    case UIElementMetric::PreferredHeight: {
      const bool vertical = code == UIElementMetric::PreferredHeight;
      int32_t largest = 0;
      bool any = false;
      for (UIElement* child = GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        if (!child->IsVisible()) {
          continue;
        }
        const int32_t preferred = child->GetMetric(code, nullptr);
        const Box2i layout = child->GetLayoutRect();
        const int32_t nearOffset = vertical ? layout.m_y0 : layout.m_x0;
        const int32_t farOffset = vertical ? layout.m_y1 : layout.m_x1;
        const int32_t mode = vertical ? child->GetVerticalMode() : child->GetHorizontalMode();
        int32_t needed = 0;
        if (mode == kAnchorNear) {
          needed = SaturatingAdd(nearOffset, preferred);
        } else if (mode == kAnchorFar) {
          needed = SaturatingSubtract(preferred, farOffset);
        } else if (mode == kAnchorStretch) {
          needed = SaturatingSubtract(SaturatingAdd(nearOffset, preferred), farOffset);
        }
        largest = any ? std::max(largest, needed) : needed;
        any = true;
      }
      CacheMetric(this, codeNumber, largest);
      return largest;
    }
    default:
      return UICustomControl::GetMetric(code, context);
  }
}

// ---- Visibility and tree changes ----

void UIPanorama::SetVisible(bool visible) {
  // The ranges are recomputed because GetScrollRange reports no range while the panorama is
  // invisible.
  UICustomControl::SetVisible(visible);
  m_horizontalLink.UpdateRange();
  m_verticalLink.UpdateRange();
}

void UIPanorama::NotifyChildBoundsChanged() {
  if (UIElement* parent = GetParent()) {
    parent->NotifyChildBoundsChanged();
  }
  NotifyUpdate(kUpdateContentSize);
}

void UIPanorama::ChildListChanged() {
  UICustomControl::ChildListChanged();  // Forgets a focused or hovered child that left.
  // While reparenting is under way, the parent is not notified and no content update is queued.
  if (GetReparentingCount() > 0) {
    return;
  }
  if (UIElement* parent = GetParent()) {
    parent->NotifyChildBoundsChanged();
  }
  NotifyUpdate(kUpdateContentSize);
}

void UIPanorama::ChildVisibilityChanged() {
  // Only the parent hears of the change; this panorama queues no content-size update of its own
  // here.
  if (UIElement* parent = GetParent()) {
    parent->NotifyChildBoundsChanged();
  }
}

// ---- Content size ----

void UIPanorama::SetScrollDirections(bool horizontal, bool vertical) {
  if (horizontal == m_scrollsHorizontally && vertical == m_scrollsVertically) {
    return;
  }
  m_scrollsHorizontally = horizontal;
  m_scrollsVertically = vertical;
  // Any queued update runs first, with end-following allowed. The content is then recomputed for
  // the new directions, following the end only while not shown.
  FlushPendingContentUpdate();
  UpdateContentSize(!IsShown());
}

void UIPanorama::NotifyUpdate(int32_t flags) {
  // Flags already being handled are dropped, so an update raised from within UpdateContentSize
  // does not queue itself again. If the remaining flags are all pending already, nothing new is
  // queued. Outside a batch, ProcessAutolayout runs the update at once.
  const int32_t remaining = flags & ~m_updatingFlags;
  if (remaining == 0 || (remaining & ~m_pendingUpdateFlags) == 0) {
    return;
  }
  m_pendingUpdateFlags |= remaining;
  // The queue holds the operation by a safe binding: a panorama that dies first is skipped.
  ProcessAutolayout(this, kNotifyUpdateOperation, [this](uint32_t) { RunPendingUpdate(); });
}

void UIPanorama::FlushPendingContentUpdate() {
  RunPendingUpdate();
}

void UIPanorama::RunPendingUpdate() {
  // The pending flags are cleared before the work, so flags raised during the update queue a new
  // run. Flags other than the content-size flag are cleared without any action.
  const int32_t flags = m_pendingUpdateFlags;
  m_pendingUpdateFlags = 0;
  if ((flags & kUpdateContentSize) == 0) {
    return;
  }
  m_updatingFlags |= kUpdateContentSize;
  UpdateContentSize(true);
  m_updatingFlags &= ~kUpdateContentSize;
}

void UIPanorama::UpdateContentSize(bool allowEnd) {
  // The end state is read before the ranges change, so a view that was at its end can follow the
  // content as it grows.
  const bool wasAtEnd =
      m_attachesToBottom && allowEnd && m_verticalLink.GetPosition() >= m_verticalLink.GetUpper();
  const int32_t viewWidth = GetViewWidth();
  const int32_t viewHeight = GetViewHeight();

  int32_t width = 0;
  int32_t height = 0;
  if (m_scrollsHorizontally || m_scrollsVertically) {
    // Optionally the current view's far edge counts as content, so scrolling never shrinks the
    // range under the visible area.
    if (m_rangeIncludesCurrentView && IsShown()) {
      const int32_t inViewWidth =
          FloatToInt32(static_cast<double>(viewWidth) + m_horizontalLink.GetPosition());
      const int32_t inViewHeight =
          FloatToInt32(static_cast<double>(viewHeight) + m_verticalLink.GetPosition());
      width = std::max(inViewWidth, 0);
      height = std::max(inViewHeight, 0);
    }
    for (UIElement* child = GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
      if (child->IsVisible()) {
        width = std::max(width, child->GetRequiredParentWidth());
        height = std::max(height, child->GetRequiredParentHeight());
      }
    }
    if (!m_scrollsHorizontally) {
      width = 0;
    }
    if (!m_scrollsVertically) {
      height = 0;
    }
  }
  m_contentWidth = std::max(width, viewWidth);
  // With attach-when-too-small, the height is not raised to the view, so content can be shorter
  // than the view. Content 100 high in a view of 300 asks for vertical position -200.
  m_contentHeight = m_attachesToBottomWhenTooSmall ? height : std::max(height, viewHeight);

  m_horizontalLink.UpdateRange();
  m_verticalLink.UpdateRange();

  if (m_attachesToBottomWhenTooSmall && m_contentHeight < viewHeight) {
    m_verticalLink.SetPosition(static_cast<double>(m_contentHeight) - viewHeight);
  } else if (wasAtEnd && m_verticalLink.GetUpper() > m_verticalLink.GetPosition()) {
    m_verticalLink.SetPosition(m_verticalLink.GetUpper());
  }
  if (m_attachesToBottomWhenTooSmall) {
    // The offset depends on the content height too, so it is recomputed even when the
    // position stayed.
    ScrollPositionChanged(m_verticalLink);
  }
}

void UIPanorama::LayoutChildren() {
  FlushPendingContentUpdate();
  // End-following is allowed while a frame layout is in progress or the panorama is not shown.
  UpdateContentSize(m_frameLayoutCount != 0 || !IsShown());
  UICustomControl::LayoutChildren();
}

// ---- Scrollable ----

bool UIPanorama::GetScrollRange(ScrollableLink& link, double& lower, double& upper, double& page) {
  // Outputs are zeroed first, so callers see zeros whenever false is returned. For example,
  // content 1000 in a view of 400 gives page 400 and upper 600.
  lower = 0.0;
  upper = 0.0;
  page = 0.0;
  if (!IsVisible()) {
    return false;
  }
  if (&link == &m_horizontalLink && m_scrollsHorizontally) {
    page = GetViewWidth();
    upper = std::max(0.0, static_cast<double>(m_contentWidth) - GetViewWidth());
    return true;
  }
  if (&link == &m_verticalLink && m_scrollsVertically) {
    page = GetViewHeight();
    upper = std::max(0.0, static_cast<double>(m_contentHeight) - GetViewHeight());
    return true;
  }
  return false;
}

void UIPanorama::ScrollRangeChanged(ScrollableLink& link) {
  // Keeps the momentum target inside the new range, so the animation never aims past an end.
  double& target = &link == &m_horizontalLink ? m_targetX : m_targetY;
  target = ClampToLink(link, target);
}

void UIPanorama::ScrollPositionChanged(ScrollableLink& link) {
  if (!m_scrollingMovesContent) {
    return;
  }
  // The offset is built from both link positions, whichever link changed.
  Vector2i offset(FloatToInt32(m_horizontalLink.GetPosition()),
                  FloatToInt32(m_verticalLink.GetPosition()));
  const int32_t viewHeight = GetViewHeight();
  if (m_attachesToBottomWhenTooSmall && m_contentHeight < viewHeight) {
    // Short content sits against the bottom edge.
    offset.m_y = SaturatingAdd(offset.m_y, m_contentHeight - viewHeight);
  }
  if (offset != GetContentOffset()) {
    SetContentOffset(offset);
  }
  if (!m_stepping) {
    // A position set from outside ends any animation on that axis.
    if (&link == &m_horizontalLink) {
      m_targetX = link.GetPosition();
    } else if (&link == &m_verticalLink) {
      m_targetY = link.GetPosition();
    }
  }
}

// ---- Scrolling ----

void UIPanorama::StartMomentumIfMoving() {
  if (IsMomentumRunning()) {
    return;
  }
  if (m_targetX != m_horizontalLink.GetPosition() || m_targetY != m_verticalLink.GetPosition()) {
    // The time is taken before attaching, so the first step's elapsed time starts now. The task
    // goes to the current thread's task host.
    m_lastStepTime = NowSeconds();
    CXTaskHost::GetCurrent()->AttachTask(m_momentumTask.get());
  }
}

void UIPanorama::ScrollWheel(const UIScrollInput& input) {
  int32_t dx = input.pixelDelta.m_x;
  int32_t dy = input.pixelDelta.m_y;
  // A panorama that scrolls only horizontally treats the vertical part of a wheel as horizontal.
  if (input.kind == UIScrollInput::kWheel && m_scrollsHorizontally && !m_scrollsVertically) {
    dx = SaturatingAdd(dx, dy);
    dy = 0;
  }
  // Without momentum the targets restart from the current positions; during momentum new deltas
  // add to the running targets.
  if (!IsMomentumRunning()) {
    m_targetX = m_horizontalLink.GetPosition();
    m_targetY = m_verticalLink.GetPosition();
  }
  if (m_scrollsVertically) {
    dy = Accelerate(dy, m_targetY - m_verticalLink.GetPosition());
  }
  if (m_scrollsHorizontally) {
    dx = Accelerate(dx, m_targetX - m_horizontalLink.GetPosition());
  }

  const double cx = ClampToLink(m_horizontalLink, m_targetX);
  const double cy = ClampToLink(m_verticalLink, m_targetY);
  // The targets move by the full delta and are clamped later, while the overflow below is measured
  // from the clamped target.
  m_targetX -= dx;
  m_targetY -= dy;

  const double wantedX = cx - dx;
  const double wantedY = cy - dy;
  const double absorbedX = m_scrollsHorizontally ? ClampToLink(m_horizontalLink, wantedX) : cx;
  const double absorbedY = m_scrollsVertically ? ClampToLink(m_verticalLink, wantedY) : cy;
  // Overflow is the part of the delta the range could not take; a non-scrolling axis passes its
  // whole delta on. For example, at the top of the range a dy of 30 gives wanted -30, absorbed 0
  // and overflow 30.
  const double overflowX = absorbedX - wantedX;
  const double overflowY = absorbedY - wantedY;

  StartMomentumIfMoving();

  UIElement* parent = GetParent();
  if (parent == nullptr || (!(std::fabs(overflowX) >= 1.0) && !(std::fabs(overflowY) >= 1.0))) {
    return;
  }
  UIScrollInput passed = input;
  const int32_t restX = FloatToInt32(overflowX);
  const int32_t restY = FloatToInt32(overflowY);
  // If the leftover equals the original delta, the input passes unchanged. Otherwise it becomes an
  // exact scroll of the leftover.
  if (restX != dx || restY != dy) {
    passed.kind = UIScrollInput::kExactScroll;
    passed.SetDelta(Vector2(static_cast<float>(restX), static_cast<float>(restY)));
  }
  parent->ScrollWheel(passed);
}

void UIPanorama::MomentumStep() {
  // The batch holds back layout work triggered by both position changes until the end of the step.
  BeginAutolayoutBatch();
  const double now = NowSeconds();
  const double elapsed = now - m_lastStepTime;
  m_lastStepTime = now;
  // While stepping, ScrollPositionChanged leaves the targets alone.
  m_stepping = true;

  // Each step covers elapsed×6 of the remaining distance, capped at the whole distance. For
  // example, a 16 ms step moves 0.096 of the way.
  const double share = elapsed * 6.0;
  const float fraction = share < 1.0 ? static_cast<float>(share) : 1.0f;  // A NaN gives 1.

  const double px = m_horizontalLink.GetPosition();
  const double py = m_verticalLink.GetPosition();
  double nx = ClampToLink(m_horizontalLink, px + (m_targetX - px) * fraction);
  const double ny = ClampToLink(m_verticalLink, py + (m_targetY - py) * fraction);
  const double ix = std::trunc(ClampToLink(m_horizontalLink, m_targetX));
  const double iy = std::trunc(ClampToLink(m_verticalLink, m_targetY));

  // An axis within one pixel of its truncated, clamped target snaps to it. The task detaches only
  // when both axes have arrived.
  const bool xArrived = std::fabs(ix - nx) < 1.0;
  if (xArrived) {
    nx = ix;
  }
  if (std::fabs(iy - ny) < 1.0) {
    m_horizontalLink.SetPosition(nx);
    m_verticalLink.SetPosition(iy);
    if (xArrived) {
      m_targetX = ix;
      m_targetY = iy;
      if (CXTaskHost* host = m_momentumTask->GetHost()) {
        host->DetachTask(m_momentumTask.get());
      }
    }
  } else {
    m_horizontalLink.SetPosition(nx);
    m_verticalLink.SetPosition(ny);
  }
  m_stepping = false;
  EndAutolayoutBatch();
}

void UIPanorama::ScrollRectIntoView(const Box2i& rectangle, bool flag) {
  // The rectangle is translated by the negated content offset into view coordinates before it is
  // compared with the view.
  const Vector2i offset = GetContentOffset();
  const Box2i inView = Box2i::Translated(
      rectangle, Vector2i(SaturatingSubtract(0, offset.m_x), SaturatingSubtract(0, offset.m_y)));
  const int32_t viewWidth = GetViewWidth();
  const int32_t viewHeight = GetViewHeight();

  // Moves a side that sticks out back into view, unless both sides do.
  const auto correction = [](int32_t nearSide, int32_t farSide, int32_t view) {
    // For example, in a view of 300 a rectangle from 250 to 350 gives -50, and the position then
    // grows by 50. A rectangle from -20 to 40 gives 20. One sticking out on both sides gives 0.
    if (nearSide < 0 && farSide <= view) {
      return -static_cast<double>(nearSide);
    }
    if (farSide > view && nearSide > 0) {
      return static_cast<double>(view) - farSide;
    }
    return 0.0;
  };
  const double sx = m_scrollsHorizontally ? correction(inView.m_x0, inView.m_x1, viewWidth) : 0.0;
  const double sy = m_scrollsVertically ? correction(inView.m_y0, inView.m_y1, viewHeight) : 0.0;

  if (flag) {
    if (m_scrollsHorizontally) {
      m_horizontalLink.SetPosition(m_horizontalLink.GetPosition() - sx);
    }
    if (m_scrollsVertically) {
      m_verticalLink.SetPosition(m_verticalLink.GetPosition() - sy);
    }
  } else {
    // Animated scrolling sets both targets, and a non-scrolling axis gets its current position, so
    // only the scrolling axes move.
    m_targetX = m_horizontalLink.GetPosition() - sx;
    m_targetY = m_verticalLink.GetPosition() - sy;
    StartMomentumIfMoving();
  }

  UIElement* parent = GetParent();
  if (m_passesScrollIntoView && parent != nullptr) {
    // The parent receives the original rectangle converted to its own coordinates, not a corrected
    // one.
    parent->ScrollRectIntoView(ConvertRectToAncestor(rectangle, parent), flag);
  }
}

// ---- Input and painting ----

ZarnRegion UIPanorama::GetRegion(int32_t kind) {
  return UICustomControlBase::GetRegion(kind);
}

void UIPanorama::MouseEvent(Vector2i point, const UIInputModifiers& modifiers, int32_t kind) {
  const CXSafePointer<UIPanorama> self(this);
  // The drag kinds are kMouseDrag and the kind after it. The pointer is measured against the view
  // by subtracting the content offset.
  if (kind == kMouseDrag || kind == kMouseDrag + 1) {
    const Vector2i offset = GetContentOffset();
    const int32_t x = SaturatingSubtract(point.m_x, offset.m_x);
    const int32_t y = SaturatingSubtract(point.m_y, offset.m_y);
    if (m_scrollsHorizontally) {
      if (x >= GetViewWidth()) {
        m_horizontalLink.ScrollBy(kAutoscrollStep);
      } else if (x < 0) {
        m_horizontalLink.ScrollBy(-kAutoscrollStep);
      }
    }
    // A scroll can run code that destroys this panorama, so the safe pointer is checked before
    // each further use of this object.
    if (self && m_scrollsVertically) {
      if (y >= GetViewHeight()) {
        m_verticalLink.ScrollBy(kAutoscrollStep);
      } else if (y < 0) {
        m_verticalLink.ScrollBy(-kAutoscrollStep);
      }
    }
  }
  if (self) {
    RouteMouseEvent(point, modifiers, kind);
  }
}

void UIPanorama::Paint(ZarnGraf& graf) {
  // The drawing context carries no print flag, so painting is always for the screen.
  CXColor color = m_backgroundColor;
  // Only a color with positive alpha counts as set. Otherwise the style sheet's background color
  // is looked up, keeping the current color when it has none.
  if (!(color.m_a > 0.0f)) {
    const UIAppearance appearance = GetAppearance(nullptr);
    if (appearance.GetStyleSheet()) {
      const UIAppearanceStyleSheetQuery query = MakeElementStyleSheetQuery(this, 0);
      color = appearance.GetStyleSheet()->Lookup(query).GetColor(
          GetAppearanceClassNames().backgroundColor, color);
    }
  }
  const int32_t kind = GetWindowKind();
  const bool windowless = kind == kWindowKindWindowless || kind == kWindowKindParentPainted ||
                          kind == kWindowKindDirectAndParent;
  bool fill = false;
  if (color.m_a > 0.0f) {
    fill = true;
    // Windowed kinds always fill opaque. Windowless kinds keep the color's alpha, and with no
    // color they skip the fill entirely.
    if (!windowless) {
      color.m_a = 1.0f;
    }
  } else if (!windowless) {
    const CXRefPtr<UIAppearanceColors> colors = GetAppearanceColors();
    // Without its own appearance colors, the panorama takes color 0 from the drawing context.
    color = colors != nullptr ? colors->GetColor(0) : graf.GetColor(0);
    fill = color.m_a > 0.0f;
  }
  if (fill) {
    const Vector2i offset = GetContentOffset();
    // The fill is a view-sized rectangle placed at the content offset.
    graf.FillRect(Box2i(offset.m_x, offset.m_y, SaturatingAdd(offset.m_x, GetViewWidth()),
                        SaturatingAdd(offset.m_y, GetViewHeight())),
                  color);
  }
  PaintChildren(graf);
}
