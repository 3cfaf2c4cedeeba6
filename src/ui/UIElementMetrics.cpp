// UIElementMetrics.cpp - the base metrics of an element: frame edges, sizes from the
// children by anchoring mode, and safe areas converted from the nearest ancestor.
#include "ui/UIElement.h"

#include "graphics/GeometryMath.h"

#include <algorithm>
#include <climits>

namespace {

enum class SafeEdge { Left, Top, Right, Bottom };

// Codes not listed, including SafeBottom, LeftSafeBottom, RightSafeBottom and any other code, fall
// to Bottom.
SafeEdge SafeEdgeOf(UIElementMetric code) {
  switch (code) {
    case UIElementMetric::SafeLeft:
    case UIElementMetric::TopSafeLeft:
    case UIElementMetric::BottomSafeLeft:
      return SafeEdge::Left;
    case UIElementMetric::SafeTop:
    case UIElementMetric::LeftSafeTop:
    case UIElementMetric::RightSafeTop:
      return SafeEdge::Top;
    case UIElementMetric::SafeRight:
    case UIElementMetric::TopSafeRight:
    case UIElementMetric::BottomSafeRight:
      return SafeEdge::Right;
    default:
      return SafeEdge::Bottom;
  }
}

}  // namespace

// Callers without a context get a pointer to a local zero, so GetMetric and its helpers can always
// dereference the context.
int32_t UIElement::Metric(UIElementMetric code) {
  int32_t zeroedContext = 0;
  return GetMetric(code, &zeroedContext);
}

// Returns the value unchanged, so each case in GetMetric can cache and answer in one expression.
// The cache keeps the value only while it is open.
int32_t UIElement::Cached(UIElementMetric code, int32_t value) {
  CacheMetric(this, static_cast<int32_t>(code), value);
  return value;
}

// Right and Bottom use saturating adds, so an edge near INT32_MAX stays at the limit instead of
// wrapping. Baseline answers the same as Bottom. MinimumHeightForWidth answers the same as
// MinimumHeight, with the caller's context passed on.
int32_t UIElement::GetMetric(UIElementMetric code, void* context) {
  switch (code) {
    case UIElementMetric::Left:
      return Cached(code, m_x);
    case UIElementMetric::Top:
      return Cached(code, m_y);
    case UIElementMetric::Right:
      return Cached(code, SaturatingAdd(m_x, m_width));
    case UIElementMetric::Bottom:
    case UIElementMetric::Baseline:
      return Cached(code, SaturatingAdd(m_y, m_height));
    case UIElementMetric::Width:
      return Cached(code, m_width);
    case UIElementMetric::Height:
      return Cached(code, m_height);
    case UIElementMetric::MinimumWidth:
      return Cached(code, MinimumAlong(false, context));
    case UIElementMetric::MinimumHeight:
    case UIElementMetric::MinimumHeightForWidth:
      return Cached(code, MinimumAlong(true, context));
    case UIElementMetric::MaximumWidth:
      return Cached(code, MaximumAlong(false));
    case UIElementMetric::MaximumHeight:
      return Cached(code, MaximumAlong(true));
    case UIElementMetric::PreferredWidth:
    case UIElementMetric::PreferredHeight:
    case UIElementMetric::PreferredHeightForWidth:
      return Cached(code, PreferredAlong(code != UIElementMetric::PreferredWidth, code, context));
    case UIElementMetric::ContentWidth:
      return Cached(code, GetWidth());
    case UIElementMetric::ContentHeight:
      return Cached(code, GetHeight());
    case UIElementMetric::SafeLeft:
    case UIElementMetric::SafeTop:
    case UIElementMetric::SafeRight:
    case UIElementMetric::SafeBottom:
    case UIElementMetric::LeftSafeTop:
    case UIElementMetric::LeftSafeBottom:
    case UIElementMetric::TopSafeLeft:
    case UIElementMetric::TopSafeRight:
    case UIElementMetric::RightSafeTop:
    case UIElementMetric::RightSafeBottom:
    case UIElementMetric::BottomSafeLeft:
    case UIElementMetric::BottomSafeRight:
      return Cached(code, SafeArea(code, context));
    default:
      return Cached(code, 0);  // Paddings, insets and unknown codes.
  }
}

// Answers the largest sum of a child's minimum and the room the child keeps beside it, chosen by
// its anchor mode; other modes add nothing. For example, with extent 100 and a far-anchored child
// 30 wide at x 50, the margin is 100-30-50 = 20, so a child minimum of 30 gives 50. Without
// children it answers 0.
int32_t UIElement::MinimumAlong(bool vertical, void* context) {
  const UIElementMetric childCode =
      vertical ? UIElementMetric::MinimumHeight : UIElementMetric::MinimumWidth;
  const UIElementMetric farPadding =
      vertical ? UIElementMetric::PaddingBottom : UIElementMetric::PaddingRight;
  const int32_t extent = vertical ? GetHeight() : GetWidth();
  if (m_firstChild == nullptr) {
    return 0;
  }
  int32_t largest = INT32_MIN;
  for (UIElement* child = m_firstChild; child != nullptr; child = child->m_next) {
    const int32_t mode = vertical ? child->m_verticalMode : child->m_horizontalMode;
    const int32_t position = vertical ? child->m_y : child->m_x;
    const int32_t childExtent = vertical ? child->m_height : child->m_width;
    int32_t margin = 0;
    if (mode == kAnchorNear) {
      // The child's far padding is asked with a zeroed context, while its minimum below gets the
      // caller's context.
      margin = SaturatingAdd(position, child->Metric(farPadding));
    } else if (mode == kAnchorFar || mode == kAnchorStretch) {
      // The gap between the child's far edge and this element's far edge.
      margin = SaturatingSubtract(SaturatingSubtract(extent, childExtent), position);
    }
    largest = std::max(largest, SaturatingAdd(child->GetMetric(childCode, context), margin));
  }
  return largest;
}

// Only stretch-anchored children limit the maximum. With none it answers INT32_MAX. For example,
// with extent 200 and a child 150 wide at x 10, the gap is 40, so a child maximum of 300 gives
// 300+10+40 = 350.
int32_t UIElement::MaximumAlong(bool vertical) {
  const UIElementMetric childCode =
      vertical ? UIElementMetric::MaximumHeight : UIElementMetric::MaximumWidth;
  const int32_t extent = vertical ? GetHeight() : GetWidth();
  int32_t smallest = INT32_MAX;
  for (UIElement* child = m_firstChild; child != nullptr; child = child->m_next) {
    const int32_t mode = vertical ? child->m_verticalMode : child->m_horizontalMode;
    if (mode != kAnchorStretch) {
      continue;
    }
    const int32_t position = vertical ? child->m_y : child->m_x;
    const int32_t childExtent = vertical ? child->m_height : child->m_width;
    const int32_t gap = SaturatingSubtract(SaturatingSubtract(extent, childExtent), position);
    smallest =
        std::min(smallest, SaturatingAdd(SaturatingAdd(child->Metric(childCode), position), gap));
  }
  return smallest;
}

int32_t UIElement::PreferredAlong(bool vertical, UIElementMetric code, void* context) {
  // Without size-to-children, width and height are the current size raised to the minimum.
  // PreferredHeightForWidth falls back to PreferredHeight, and all of these go through Metric with
  // a zeroed context.
  if (!m_sizeToChildren) {
    switch (code) {
      case UIElementMetric::PreferredWidth:
        return std::max(Metric(UIElementMetric::Width), Metric(UIElementMetric::MinimumWidth));
      case UIElementMetric::PreferredHeight:
        return std::max(Metric(UIElementMetric::Height), Metric(UIElementMetric::MinimumHeight));
      default:
        return Metric(UIElementMetric::PreferredHeight);
    }
  }
  bool any = false;
  int32_t largest = INT32_MIN;
  for (UIElement* child = m_firstChild; child != nullptr; child = child->m_next) {
    const int32_t mode = vertical ? child->m_verticalMode : child->m_horizontalMode;
    const int32_t nearOffset = vertical ? child->m_layoutTop : child->m_layoutLeft;
    const int32_t farOffset = vertical ? child->m_layoutBottom : child->m_layoutRight;
    int32_t adjustment = 0;
    // Near adds the near offset, far subtracts the far offset, and stretch does both. For example,
    // a stretch child with top 8, bottom 4 and a preferred 40 gives 40+8-4 = 44. Children in any
    // other mode are ignored, and 0 is answered when none count.
    if (mode == kAnchorNear) {
      adjustment = nearOffset;
    } else if (mode == kAnchorFar) {
      adjustment = SaturatingSubtract(0, farOffset);
    } else if (mode == kAnchorStretch) {
      adjustment = SaturatingSubtract(nearOffset, farOffset);
    } else {
      continue;
    }
    any = true;
    largest = std::max(largest, SaturatingAdd(child->GetMetric(code, context), adjustment));
  }
  return any ? largest : 0;
}

// Asks the nearest non-adapter ancestor for the same code and converts that single coordinate into
// this element's space. Near edges are kept at 0 or above. A far edge beyond this element's extent
// gives INT32_MAX: an ancestor right edge converting to 480 gives 480 in a 600-wide element and
// INT32_MAX in a 400-wide one.
int32_t UIElement::SafeArea(UIElementMetric code, void* context) {
  const SafeEdge edge = SafeEdgeOf(code);
  UIElement* ancestor = GetNonAdapterAncestor(this);
  // With no such ancestor, left and top answer 0 and right and bottom INT32_MAX.
  if (ancestor == nullptr) {
    return edge == SafeEdge::Left || edge == SafeEdge::Top ? 0 : INT32_MAX;
  }
  const int32_t answer = ancestor->GetMetric(code, context);
  const bool horizontal = edge == SafeEdge::Left || edge == SafeEdge::Right;
  const Vector2i converted =
      ConvertPointFromAncestor(horizontal ? Vector2i(answer, 0) : Vector2i(0, answer), ancestor);
  switch (edge) {
    case SafeEdge::Left:
      return std::max(converted.m_x, 0);
    case SafeEdge::Top:
      return std::max(converted.m_y, 0);
    case SafeEdge::Right:
      return converted.m_x <= GetWidth() ? converted.m_x : INT32_MAX;
    default:
      return converted.m_y <= GetHeight() ? converted.m_y : INT32_MAX;
  }
}
