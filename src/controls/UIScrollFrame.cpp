// UIScrollFrame.cpp - which bars show, the room they take, and the placing of bars, content,
// column header, list and primary view.
#include "controls/UIScrollFrame.h"

#include "controls/UIAlignmentContainerFactory.h"
#include "controls/UIScrollViewFactories.h"
#include "controls/ScrollOffset.h"
#include "controls/UIColumnView.h"
#include "controls/UIScrollBar.h"
#include "controls/UITreeView.h"
#include "ui/UIPanorama.h"
#include "graphics/GeometryMath.h"
#include "graphics/ZarnGraf.h"
#include "foundation/CXGlobal.h"
#include "foundation/CXSafePointer.h"

#include <algorithm>
#include <climits>

namespace {

// Panorama and alignment-container factories, registered by every program that links this file.
CXGlobal<CXUIElementFactory_Native_CXPanorama> g_panoramaFactory;
CXGlobal<CXUIElementFactory_Native_CXAlignmentContainer> g_alignmentContainerFactory;

// The constructor gives every frame this parent-painted window kind.
constexpr int32_t kWindowKindFrame = kWindowKindParentPainted;

// All four edges are compared, so a box that moved without changing size counts as changed.
bool SameFrame(UIElement* element, const Box2i& box) {
  return element->GetFrameBox() == box;
}

// Every placement here anchors near on both axes, in the parent's coordinates.
void PlaceNear(UIElement* element, const Box2i& box) {
  element->SetFrame(box.m_x0, box.m_y0, box.m_x1, box.m_y1, kAnchorNear, kAnchorNear);
}

// In GetMetric, these codes get the header height and the horizontal bar's thickness added. The
// remaining size codes are widths and get the vertical bar's thickness.
bool IsHeightMetric(UIElementMetric code) {
  return code == UIElementMetric::MinimumHeight || code == UIElementMetric::MaximumHeight ||
         code == UIElementMetric::PreferredHeight ||
         code == UIElementMetric::PreferredHeightForWidth ||
         code == UIElementMetric::MinimumHeightForWidth;
}

// Size metrics are derived from the content. Every other code goes through the safe-area cases or
// the base.
bool IsSizeMetric(UIElementMetric code) {
  return IsHeightMetric(code) || code == UIElementMetric::MinimumWidth ||
         code == UIElementMetric::MaximumWidth || code == UIElementMetric::PreferredWidth;
}

}  // namespace

// Both links start in rings of their own; SetContent joins them to the bars and to a panorama.
UIScrollFrame::UIScrollFrame() : m_horizontalLink(this), m_verticalLink(this) {
  SetWindowKind(kWindowKindFrame);
}

// Detaching takes the frame's links out of their rings before the members are destroyed.
UIScrollFrame::~UIScrollFrame() {
  m_horizontalLink.Detach();
  m_verticalLink.Detach();
}

// ---- Setters ----

void UIScrollFrame::SetContent(UIElement* content,
                               UIScrollBase* horizontalBar,
                               UIScrollBase* verticalBar) {
  // The old bars and an old panorama leave the rings first, so a replaced bar no longer follows
  // the frame.
  if (m_horizontalBar != nullptr) {
    m_horizontalBar->GetScrollLink().Unlink();
  }
  if (m_verticalBar != nullptr) {
    m_verticalBar->GetScrollLink().Unlink();
  }
  if (auto* oldPanorama = dynamic_cast<UIPanorama*>(m_content)) {
    oldPanorama->GetHorizontalLink().Unlink();
    oldPanorama->GetVerticalLink().Unlink();
  }
  m_content = content;
  m_horizontalBar = horizontalBar;
  m_verticalBar = verticalBar;
  if (horizontalBar != nullptr) {
    ScrollableLink::Link(m_horizontalLink, horizontalBar->GetScrollLink());
  }
  if (verticalBar != nullptr) {
    ScrollableLink::Link(m_verticalLink, verticalBar->GetScrollLink());
  }
  // A panorama joins a ring only on an axis that has a bar. On an axis without a bar its link
  // stays apart.
  if (auto* panorama = dynamic_cast<UIPanorama*>(content)) {
    if (horizontalBar != nullptr) {
      ScrollableLink::Link(m_horizontalLink, panorama->GetHorizontalLink());
    }
    if (verticalBar != nullptr) {
      ScrollableLink::Link(m_verticalLink, panorama->GetVerticalLink());
    }
  }
  // The frame is laid out again after every call, because the rings have been rebuilt.
  LayoutScrollBars();
}

void UIScrollFrame::SetColumnView(UIElement* listElement, UIColumnView* columnView) {
  // The new column view joins the horizontal ring only if SetContent has already set a horizontal
  // bar.
  if (m_columnView != nullptr) {
    m_columnView->GetScrollLink().Unlink();
  }
  m_listElement = listElement;
  m_columnView = columnView;
  if (columnView != nullptr && m_horizontalBar != nullptr) {
    ScrollableLink::Link(m_horizontalLink, columnView->GetScrollLink());
  }
  LayoutScrollBars();
}

void UIScrollFrame::SetPrimaryView(UIElement* view) {
  m_primaryView = view;
  LayoutScrollBars();
}

void UIScrollFrame::SetAllowBarsOverlayContent(bool allow) {
  // This setter and the ones below return early on an unchanged value, so repeating a call costs
  // no layout.
  if (allow == m_barsMayOverlay) {
    return;
  }
  m_barsMayOverlay = allow;
  LayoutScrollBars();
}

void UIScrollFrame::SetHiddenBarsOccupySpace(bool occupy) {
  if (occupy == m_hiddenBarsOccupySpace) {
    return;
  }
  m_hiddenBarsOccupySpace = occupy;
  LayoutScrollBars();
}

void UIScrollFrame::SetAutoHideBars(bool autoHide) {
  if (autoHide == m_autoHideBars) {
    return;
  }
  m_autoHideBars = autoHide;
  LayoutScrollBars();
}

void UIScrollFrame::SetBarEdges(bool horizontalAtBottom, bool verticalAtRight) {
  if (horizontalAtBottom == m_horizontalAtBottom && verticalAtRight == m_verticalAtRight) {
    return;
  }
  m_horizontalAtBottom = horizontalAtBottom;
  m_verticalAtRight = verticalAtRight;
  LayoutScrollBars();
}

void UIScrollFrame::SetScrollBarInset(const Box2i& inset) {
  if (inset == m_scrollBarInset) {
    return;
  }
  m_scrollBarInset = inset;
  LayoutScrollBars();
}

void UIScrollFrame::SetContentInset(const Box2i& inset) {
  if (inset == m_contentInset) {
    return;
  }
  m_contentInset = inset;
  LayoutScrollBars();
}

int32_t UIScrollFrame::GetBarThickness(UIScrollBase* bar, bool flag) {
  // A non-negative m_barThickness overrides every bar's own thickness. A missing bar counts as 0.
  if (m_barThickness >= 0) {
    return m_barThickness;
  }
  return bar != nullptr ? bar->GetThickness(flag) : 0;
}

bool UIScrollFrame::Overlays(UIScrollBase* bar) {
  // Overlaying needs both the frame's permission and the bar's own answer.
  return m_barsMayOverlay && bar != nullptr && bar->OverlaysContent();
}

bool UIScrollFrame::TakesRoom(UIScrollBase* bar) {
  // A hidden bar still takes room when m_hiddenBarsOccupySpace is set. An overlaying bar never
  // takes room.
  return bar != nullptr && !Overlays(bar) &&
         (bar->GetElement()->IsVisible() || m_hiddenBarsOccupySpace);
}

void UIScrollFrame::SetBarShown(UIScrollBase* bar, bool shown) {
  if (bar != nullptr) {
    bar->GetElement()->SetVisible(shown);
  }
}

// ---- Layout ----

void UIScrollFrame::LayoutScrollBars() {
  // This guard stops reentry while the frame places its children, for example through
  // ScrollPositionChanged or LayoutChildren reaching back here.
  if (m_layoutGuard) {
    return;
  }
  const int32_t width = GetWidth();
  const int32_t height = GetHeight();
  // The size is recorded before the zero check, so LayoutChildren does not retry for the same
  // size.
  m_lastWidth = width;
  m_lastHeight = height;
  m_layoutGuard = true;
  // Marking a relayout as pending drops QueueRelayout calls made during the first PlaceContent.
  // The flag is cleared right after that call.
  m_relayoutQueued = true;
  // A frame with no width or height places nothing and leaves the bars as they are.
  if (width < 1 || height < 1) {
    m_layoutGuard = false;
    m_relayoutQueued = false;
    return;
  }
  UIScrollBase* const horizontal = m_horizontalBar;
  UIScrollBase* const vertical = m_verticalBar;
  // Visibility before the layout, compared at the end to decide whether the parent is told.
  const bool horizontalBefore = horizontal != nullptr && horizontal->GetElement()->IsVisible();
  const bool verticalBefore = vertical != nullptr && vertical->GetElement()->IsVisible();

  UIScrollFrameLayout layout;
  // available is the frame minus the content inset, as edges: inset (10, 0, 10, 0) on width 300
  // gives x 10..290.
  layout.available = Box2i(m_contentInset.m_x0, m_contentInset.m_y0, width - m_contentInset.m_x1,
                           height - m_contentInset.m_y1);
  layout.horizontalThickness = GetBarThickness(horizontal, true);
  layout.verticalThickness = GetBarThickness(vertical, true);
  // A visible column view takes its header's height off the top of the available box, and
  // PlaceContent puts the header in that strip.
  if (m_columnView != nullptr && m_columnView->IsVisible()) {
    layout.available.m_y0 += UIColumnView::kHeaderHeight;
    layout.headerHeight = UIColumnView::kHeaderHeight;
  }
  // The first placement uses the bars as they were shown, before any bar visibility changes.
  PlaceContent(layout, horizontalBefore, verticalBefore, false);
  m_relayoutQueued = false;
  // From here on, child bounds changes are ignored, because the layout itself is moving the
  // children.
  m_placing = true;

  auto* panorama = dynamic_cast<UIPanorama*>(m_content);
  if (panorama != nullptr) {
    // The pending content update is flushed so the panorama's ranges are current before the passes
    // read them. Its layout count stays raised until the bars are placed.
    panorama->FlushPendingContentUpdate();
    panorama->ChangeFrameLayoutCount(1);
  }
  bool horizontalShown = false;
  bool verticalShown = false;
  // Without auto-hide, every present bar is shown and the loop stops after its first pass.
  if (!m_autoHideBars) {
    SetBarShown(horizontal, true);
    SetBarShown(vertical, true);
    horizontalShown = horizontal != nullptr;
    verticalShown = vertical != nullptr;
  }
  // Showing a bar narrows the content, which can make the other axis overflow. For example, a
  // vertical bar appears, the content loses 16 pixels of width and the horizontal range grows;
  // pass 2 then shows the horizontal bar and pass 3 confirms. Three passes bound the loop.
  for (int pass = 1; pass <= 3; ++pass) {
    PlaceContent(layout, horizontalShown, verticalShown, pass == 3);
    if (!m_autoHideBars) {
      break;
    }
    // A bar is wanted when its ring's upper end exceeds the lower one, that is, when there is
    // something to scroll.
    const bool horizontalWanted =
        horizontal != nullptr && m_horizontalLink.GetUpper() > m_horizontalLink.GetLower();
    const bool verticalWanted =
        vertical != nullptr && m_verticalLink.GetUpper() > m_verticalLink.GetLower();
    SetBarShown(horizontal, horizontalWanted);
    SetBarShown(vertical, verticalWanted);
    const bool changed = horizontalWanted != horizontalShown || verticalWanted != verticalShown;
    horizontalShown = horizontalWanted;
    verticalShown = verticalWanted;
    if (!changed) {
      break;
    }
  }
  const Box2i& content = layout.content;
  // Final sizing uses atLeastViewHeight, so a short list still fills the visible height.
  SizeScrolledViews(content.m_x1 - content.m_x0, content.m_y1 - content.m_y0, true);

  const Box2i& available = layout.available;
  // The bars are placed against UIElement's base safe metrics, not this frame's override, clamped
  // inside the available box.
  const int32_t safeLeft =
      std::max(available.m_x0, UIElement::GetMetric(UIElementMetric::SafeLeft, nullptr));
  const int32_t safeRight =
      std::min(available.m_x1, UIElement::GetMetric(UIElementMetric::SafeRight, nullptr));
  const int32_t safeTop =
      std::max(available.m_y0, UIElement::GetMetric(UIElementMetric::SafeTop, nullptr));
  const int32_t safeBottom =
      std::min(available.m_y1, UIElement::GetMetric(UIElementMetric::SafeBottom, nullptr));
  if (horizontal != nullptr && horizontalShown) {
    const int32_t outset = horizontal->GetOutset();
    const int32_t thickness = layout.horizontalThickness;
    // The horizontal bar spans from the available left to the content's right edge, each end
    // pulled in by the bar inset, so it stops where a right-hand vertical bar begins.
    const int32_t x0 = available.m_x0 + m_scrollBarInset.m_x0;
    const int32_t x1 = content.m_x1 - m_scrollBarInset.m_x1;
    // At the bottom, with thickness 16, outset 1 and safeBottom 300, the bar covers y 284..301.
    // The outset reaches past the edge, and SaturatingAdd keeps a huge safe edge from overflowing.
    PlaceNear(horizontal->GetElement(),
              m_horizontalAtBottom
                  ? Box2i(x0, safeBottom - thickness, x1, SaturatingAdd(safeBottom, outset))
                  : Box2i(x0, safeTop - outset, x1, SaturatingAdd(safeTop, thickness)));
  }
  if (vertical != nullptr && verticalShown) {
    const int32_t outset = vertical->GetOutset();
    const int32_t thickness = layout.verticalThickness;
    const int32_t y0 = available.m_y0 + m_scrollBarInset.m_y0;
    const int32_t y1 = content.m_y1 - m_scrollBarInset.m_y1;
    PlaceNear(vertical->GetElement(),
              m_verticalAtRight
                  ? Box2i(safeRight - thickness, y0, SaturatingAdd(safeRight, outset), y1)
                  : Box2i(safeLeft - outset, y0, SaturatingAdd(safeLeft, thickness), y1));
  }
  if (panorama != nullptr) {
    panorama->ChangeFrameLayoutCount(-1);
  }
  // The guard is cleared before the flush, so layout requests made during the flush are not
  // skipped.
  m_layoutGuard = false;
  UIElement::FlushAutolayoutForSubtree(this, false);
  m_placing = false;

  const bool horizontalAfter = horizontal != nullptr && horizontal->GetElement()->IsVisible();
  const bool verticalAfter = vertical != nullptr && vertical->GetElement()->IsVisible();
  // The parent re-measures when a bar's visibility changed, or when a child reported new bounds
  // that led to this layout.
  if (horizontalAfter != horizontalBefore || verticalAfter != verticalBefore || m_notifyParent) {
    m_notifyParent = false;
    if (UIElement* parent = GetParent()) {
      parent->NotifyChildBoundsChanged();
    }
  }
}

void UIScrollFrame::PlaceContent(UIScrollFrameLayout& layout,
                                 bool horizontalShown,
                                 bool verticalShown,
                                 bool finalPass) {
  // Each bar that takes room is cut from its own side. The pass's shown flags decide this, not the
  // bar elements' current visibility.
  Box2i content = layout.available;
  if (m_verticalBar != nullptr && !Overlays(m_verticalBar) &&
      (verticalShown || m_hiddenBarsOccupySpace)) {
    if (m_verticalAtRight) {
      content.m_x1 -= layout.verticalThickness;
    } else {
      content.m_x0 += layout.verticalThickness;
    }
  }
  if (m_horizontalBar != nullptr && !Overlays(m_horizontalBar) &&
      (horizontalShown || m_hiddenBarsOccupySpace)) {
    if (m_horizontalAtBottom) {
      content.m_y1 -= layout.horizontalThickness;
    } else {
      content.m_y0 += layout.horizontalThickness;
    }
  }
  layout.content = content;
  // The whole frame is compared, not only the size: a bar moved to the other edge shifts the
  // content box without resizing it.
  if (m_content != nullptr && m_content != m_listElement && m_content != m_primaryView &&
      !SameFrame(m_content, content)) {
    // The header strip sits directly above available, whose top LayoutScrollBars lowered by
    // headerHeight.
    if (m_columnView != nullptr) {
      PlaceNear(m_columnView,
                Box2i(layout.available.m_x0, layout.available.m_y0 - layout.headerHeight,
                      layout.available.m_x1, layout.available.m_y0));
    }
    // Only content distinct from the list element and the primary view is placed here;
    // SizeScrolledViews sizes those two.
    PlaceNear(m_content, content);
  }
  // Intermediate passes size the scrolled views and flush autolayout, so the rings report ranges
  // for the new content size before the next pass reads them.
  if (!finalPass) {
    SizeScrolledViews(content.m_x1 - content.m_x0, content.m_y1 - content.m_y0, false);
    UIElement::FlushAutolayoutForSubtree(this, false);
  }
}

void UIScrollFrame::SizeScrolledViews(int32_t width, int32_t height, bool atLeastViewHeight) {
  if (m_content != nullptr && m_listElement != nullptr) {
    // The list spans from 0 to the visible width plus the horizontal position: width 400 scrolled
    // by 50 gives 450.
    int32_t listWidth =
        TruncateScrollPosition(static_cast<double>(width) + m_horizontalLink.GetPosition());
    // With a horizontal bar and a visible header, the list is at least as wide as all its columns
    // together.
    if (m_horizontalBar != nullptr && m_columnView != nullptr && m_columnView->IsVisible()) {
      listWidth = std::max(listWidth, m_columnView->GetTotalColumnWidth());
    }
    auto* tree = dynamic_cast<UITreeView*>(m_listElement);
    // A tree view reports its content height; any other list reports its preferred height.
    int32_t listHeight = tree != nullptr
                             ? tree->GetContentHeight(true)
                             : m_listElement->GetMetric(UIElementMetric::PreferredHeight, nullptr);
    if (atLeastViewHeight) {
      listHeight = std::max(listHeight, height);
    }
    // The list is placed at 0,0, and only when its size changes.
    if (m_listElement->GetWidth() != listWidth || m_listElement->GetHeight() != listHeight) {
      PlaceNear(m_listElement, Box2i(0, 0, listWidth, listHeight));
    }
    return;
  }
  if (m_primaryView == nullptr) {
    return;
  }
  const bool horizontalBar = m_horizontalBar != nullptr;
  // With a horizontal bar the view takes the preferred width from this frame's own GetMetric.
  // Without one it is fixed to the visible width, and its height is the height for that width.
  const int32_t wantedWidth =
      horizontalBar ? GetMetric(UIElementMetric::PreferredWidth, nullptr) : width;
  const int32_t wantedHeight = horizontalBar
                                   ? GetMetric(UIElementMetric::PreferredHeight, nullptr)
                                   : GetMetric(UIElementMetric::PreferredHeightForWidth, nullptr);
  auto* panorama = dynamic_cast<UIPanorama*>(m_content);
  const int32_t x = TruncateScrollPosition(m_horizontalLink.GetPosition());
  const int32_t y = TruncateScrollPosition(m_verticalLink.GetPosition());
  Box2i frame;
  // When the panorama's range does not include the current view, the view stays at origin 0 and at
  // least fills the visible area.
  if (panorama != nullptr && !panorama->RangeIncludesCurrentView()) {
    frame = Box2i(0, 0, std::max(wantedWidth, width), std::max(wantedHeight, height));
  } else {
    // Otherwise a negative position moves the origin there, and the far edge covers the scrolled
    // view: x -20, width 400 and wanted width 300 give x -20..380.
    frame = Box2i(std::min(x, 0), std::min(y, 0), std::max(wantedWidth, SaturatingAdd(width, x)),
                  std::max(wantedHeight, SaturatingAdd(height, y)));
  }
  // An axis the panorama does not scroll is pinned to the visible extent.
  if (panorama != nullptr && !panorama->ScrollsHorizontally()) {
    frame.m_x0 = 0;
    frame.m_x1 = width;
  }
  if (panorama != nullptr && !panorama->ScrollsVertically()) {
    frame.m_y0 = 0;
    frame.m_y1 = height;
  }
  auto* custom = dynamic_cast<UICustomControl*>(m_primaryView);
  if (custom == nullptr) {
    frame.m_x0 = 0;  // Only a custom control can move its content origin.
    frame.m_y0 = 0;
  }
  if (SameFrame(m_primaryView, frame)) {
    return;
  }
  PlaceNear(m_primaryView, frame);
  if (custom != nullptr) {
    custom->SetContentOffset(Vector2i(frame.m_x0, frame.m_y0));  // Scrolls from the old one.
  }
}

// ---- Element operations ----

int32_t UIScrollFrame::GetMetric(UIElementMetric code, void* context) {
  const bool horizontal = m_horizontalBar != nullptr;
  const bool vertical = m_verticalBar != nullptr;
  switch (code) {
    case UIElementMetric::MinimumWidth:
      // With a bar on the axis, the frame can shrink to 0 and grow to INT_MAX, because the bar
      // scrolls whatever does not fit.
      if (horizontal) {
        return Cached(code, 0);
      }
      break;
    case UIElementMetric::MinimumHeight:
    case UIElementMetric::MinimumHeightForWidth:
      if (vertical) {
        return Cached(code, 0);
      }
      break;
    case UIElementMetric::MaximumWidth:
      if (horizontal) {
        return Cached(code, INT_MAX);
      }
      break;
    case UIElementMetric::MaximumHeight:
      if (vertical) {
        return Cached(code, INT_MAX);
      }
      break;
    default:
      break;
  }
  if (IsSizeMetric(code)) {
    if (m_content == nullptr) {
      return UICustomControl::GetMetric(code, context);
    }
    // The content's size plus what the frame adds: content preferred height 200, with a visible
    // header and a 16-pixel horizontal bar taking room, gives 200 + kHeaderHeight + 16.
    int32_t value = m_content->GetMetric(code, context);
    if (IsHeightMetric(code)) {
      if (m_columnView != nullptr && m_columnView->IsVisible()) {
        value = SaturatingAdd(value, UIColumnView::kHeaderHeight);
      }
      if (TakesRoom(m_horizontalBar)) {
        value = SaturatingAdd(value, GetBarThickness(m_horizontalBar, true));
      }
    } else if (TakesRoom(m_verticalBar)) {
      value = SaturatingAdd(value, GetBarThickness(m_verticalBar, true));
    }
    return Cached(code, value);
  }
  switch (code) {
    case UIElementMetric::SafeLeft:
    case UIElementMetric::TopSafeLeft:
    case UIElementMetric::BottomSafeLeft:
      // An overlaying bar narrows the safe area on its side: width 500 with a 16-pixel overlaying
      // right bar caps SafeRight at 484.
      if (Overlays(m_verticalBar) && !m_verticalAtRight) {
        return Cached(code, std::max(UICustomControl::GetMetric(code, context),
                                     GetBarThickness(m_verticalBar, false)));
      }
      break;
    case UIElementMetric::SafeRight:
    case UIElementMetric::TopSafeRight:
    case UIElementMetric::BottomSafeRight:
      if (Overlays(m_verticalBar) && m_verticalAtRight) {
        return Cached(code, std::min(UICustomControl::GetMetric(code, context),
                                     GetWidth() - GetBarThickness(m_verticalBar, false)));
      }
      break;
    case UIElementMetric::SafeTop:
    case UIElementMetric::LeftSafeTop:
    case UIElementMetric::RightSafeTop:
      if (Overlays(m_horizontalBar) && !m_horizontalAtBottom) {
        return Cached(code, std::max(UICustomControl::GetMetric(code, context),
                                     GetBarThickness(m_horizontalBar, false)));
      }
      break;
    case UIElementMetric::SafeBottom:
    case UIElementMetric::LeftSafeBottom:
    case UIElementMetric::RightSafeBottom:
      if (Overlays(m_horizontalBar) && m_horizontalAtBottom) {
        return Cached(code, std::min(UICustomControl::GetMetric(code, context),
                                     GetHeight() - GetBarThickness(m_horizontalBar, false)));
      }
      break;
    default:
      break;
  }
  // Every other code gets UIElement's base answer.
  return Cached(code, UIElement::GetMetric(code, context));
}

void UIScrollFrame::SetVisible(bool visible) {
  UICustomControl::SetVisible(visible);
  // Both rings recompute their ranges after the visibility change.
  m_horizontalLink.UpdateRange();
  m_verticalLink.UpdateRange();
}

void UIScrollFrame::LayoutChildren() {
  UICustomControl::LayoutChildren();
  // The bars are laid out again only when the size differs from the one LayoutScrollBars last
  // recorded.
  if (GetWidth() != m_lastWidth || GetHeight() != m_lastHeight) {
    LayoutScrollBars();
  }
}

void UIScrollFrame::QueueRelayout() {
  // Only one layout is queued at a time; LayoutScrollBars clears the flag.
  if (m_relayoutQueued) {
    return;
  }
  m_relayoutQueued = true;
  // The callback holds a CXSafePointer and skips the layout when the pointer yields null.
  const CXSafePointer<UIElement> frame(this);
  UIElement::ProcessAutolayout(this, "UIScrollFrame::NotifyChildBoundsChanged", [frame](uint32_t) {
    if (auto* alive = static_cast<UIScrollFrame*>(frame.Get())) {
      alive->LayoutScrollBars();
    }
  });
}

void UIScrollFrame::NotifyChildBoundsChanged() {
  // Bounds changes made by the layout itself are ignored.
  if (m_placing) {
    return;
  }
  m_notifyParent = true;
  QueueRelayout();
}

void UIScrollFrame::NotifyChildScrollExtentChanged(bool horizontal,
                                                   bool vertical,
                                                   UIElement* child) {
  if (m_placing) {
    return;
  }
  // The change is handled here when the frame has a bar on a changed axis. Otherwise it is passed
  // up unchanged.
  if ((horizontal && m_horizontalBar != nullptr) || (vertical && m_verticalBar != nullptr)) {
    QueueRelayout();
    return;
  }
  if (UIElement* parent = GetParent()) {
    parent->NotifyChildScrollExtentChanged(horizontal, vertical, child);
  }
}

int32_t UIScrollFrame::HandleMessage(CXMessage& message) {
  // System metrics may change bar thickness, so the bars are laid out at once.
  if (message.GetName() == CXString("UIScrollBarCocoa::SystemMetricsChanged")) {
    LayoutScrollBars();
    return 0;
  }
  // Action events stop here with 0.
  if (message.GetName() == CXString("action-event")) {
    return 0;
  }
  return UIElement::HandleMessage(message);
}

void UIScrollFrame::Destroy() {
  // The guard is set and never cleared, so the SetContent below and any later layout on this frame
  // return at once.
  m_layoutGuard = true;
  if (m_columnView != nullptr) {
    m_columnView->GetScrollLink().Unlink();
  }
  m_listElement = nullptr;
  m_columnView = nullptr;
  // This unlinks the bars and any panorama from the rings before UICustomControl::Destroy runs.
  SetContent(nullptr, nullptr, nullptr);
  UICustomControl::Destroy();
}

void UIScrollFrame::Paint(ZarnGraf& graf) {
  UICustomControl::Paint(graf);
  // The content inset is painted as grey bands: top and bottom across the full width, left and
  // right between them.
  const CXColor grey(0.5f, 0.5f, 0.5f, 1.0f);
  const int32_t width = GetWidth();
  const int32_t height = GetHeight();
  const Box2i& inset = m_contentInset;
  if (inset.m_y0 > 0) {
    graf.FillRect(Box2i(0, 0, width, inset.m_y0), grey);
  }
  if (inset.m_y1 > 0) {
    graf.FillRect(Box2i(0, height - inset.m_y1, width, height), grey);
  }
  if (inset.m_x0 > 0) {
    graf.FillRect(Box2i(0, inset.m_y0, inset.m_x0, height - inset.m_y1), grey);
  }
  if (inset.m_x1 > 0) {
    graf.FillRect(Box2i(width - inset.m_x1, inset.m_y0, width, height - inset.m_y1), grey);
  }
}

// ---- Scroll rings ----

bool UIScrollFrame::GetScrollRange(ScrollableLink& link,
                                   double& lower,
                                   double& upper,
                                   double& page) {
  // Only the frame's own two links get an answer; any other link returns false.
  if (&link != &m_horizontalLink && &link != &m_verticalLink) {
    return false;
  }
  // The frame answers the range 0..0 with a page of its width for the horizontal link or its
  // height for the vertical one, for example 400 for a frame 400 wide.
  lower = 0.0;
  upper = 0.0;
  page = &link == &m_horizontalLink ? GetWidth() : GetHeight();
  return true;
}

void UIScrollFrame::ScrollRangeChanged(ScrollableLink& /*link*/) {
  // A range change is treated as a child bounds change, so the parent is told after the queued
  // relayout.
  NotifyChildBoundsChanged();
}

void UIScrollFrame::ScrollPositionChanged(ScrollableLink& link) {
  // Only an unclamped ring with a primary view needs a layout on scroll, because SizeScrolledViews
  // moves the primary view's origin for positions before the start.
  if (link.IsUnclamped() && m_primaryView != nullptr) {
    LayoutScrollBars();
  }
}
