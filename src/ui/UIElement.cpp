// UIElement.cpp - the element tree: attaching, detaching, visibility, frames and anchoring,
// coordinates, visiting, messages, commands and lookup by path.
#include "ui/UIElement.h"

#include "ui/UIThreadState.h"
#include "graphics/GeometryMath.h"
#include "concurrency/CXMessage.h"

#include <algorithm>

namespace {

// Closes the batch it opened on every way out.
class ScopedAutolayoutBatch {
 public:
  // Batches nest through the static begin and end calls; the destructor closes the batch even on
  // an early return.
  ScopedAutolayoutBatch() { UIElement::BeginAutolayoutBatch(); }
  ~ScopedAutolayoutBatch() { UIElement::EndAutolayoutBatch(); }
  ScopedAutolayoutBatch(const ScopedAutolayoutBatch&) = delete;
  ScopedAutolayoutBatch& operator=(const ScopedAutolayoutBatch&) = delete;
};

// Saturating per axis, so offsets near the int32 limits stick at the limit instead of wrapping.
Vector2i AddSaturating(Vector2i point, int32_t dx, int32_t dy) {
  return Vector2i(SaturatingAdd(point.m_x, dx), SaturatingAdd(point.m_y, dy));
}

// Left, top, right, bottom of a frame, compared to tell whether it moved.
Box2i FrameEdges(int32_t x, int32_t y, int32_t width, int32_t height) {
  // Right and bottom are position plus size, saturated.
  return Box2i(x, y, SaturatingAdd(x, width), SaturatingAdd(y, height));
}

// The box through its two corners; the empty flag is cleared.
template <class Convert>
Box2i ConvertCorners(const Box2i& box, Convert convert) {
  const Vector2i topLeft = convert(Vector2i(box.m_x0, box.m_y0));
  const Vector2i bottomRight = convert(Vector2i(box.m_x1, box.m_y1));
  return Box2i(topLeft.m_x, topLeft.m_y, bottomRight.m_x, bottomRight.m_y);
}

}  // namespace

UIElement::UIElement() {
  // A pending parent recorded under a null key moves to this element's key, but only when that
  // entry is the first one. Each null entry is claimed by exactly one new element.
  UIThreadState& state = GetUIThreadState();
  // The first element made while a factory runs learns the parent recorded for "the element
  // about to be made".
  if (!state.pendingParents.empty() && state.pendingParents.begin()->first == nullptr) {
    const UIPendingParent pending = state.pendingParents.begin()->second;
    state.pendingParents.erase(state.pendingParents.begin());
    state.pendingParents[this] = pending;
  }
}

UIElement::~UIElement() {
  // Drops entries keyed by this element from the metric cache and the appearance overrides.
  // Unlinking here sends no parent notifications, unlike RemoveFromParent.
  RemoveFromMetricCache(this);
  UIThreadState& state = GetUIThreadState();
  state.appearanceOverrides.erase(this);
  if (m_parent != nullptr) {
    UnlinkFromParent();
  }
}

// ---- Messages ----

CXMessageTarget* UIElement::GetMessageParent() {
  return m_parent;
}

CXString UIElement::GetName() {
  return m_name;
}

int32_t UIElement::HandleMessage(CXMessage& message) {
  // Handlers run in order; the first answer other than kMessageNotHandled ends the search.
  for (const MessageHandler& handler : m_handlers) {
    const int32_t result = handler(message);
    if (result != kMessageNotHandled) {
      return result;
    }
  }
  // An appearance change no handler took invalidates metrics and counts as handled. Anything else
  // bubbles to the parent, and a root answers not-handled.
  if (message.GetName() == "UIAppearance::changed") {
    InvalidateMetrics();
    return 0;
  }
  return m_parent != nullptr ? m_parent->HandleMessage(message) : kMessageNotHandled;
}

int32_t UIElement::RouteCommand(int32_t kind, CXMessage* query) {
  switch (kind) {
    // Each child gets the same kind, so the walk covers the whole subtree depth-first and stops at
    // the first handled answer.
    case kRouteToChildren:
      for (UIElement* child = m_firstChild; child != nullptr; child = child->m_next) {
        const int32_t result = child->RouteCommand(kRouteToChildren, query);
        if (result != kMessageNotHandled) {
          return result;
        }
      }
      return kMessageNotHandled;
    case kRouteToSelf:
    case kRouteToSelfAlso:
      return query != nullptr ? HandleMessage(*query) : kMessageNotHandled;
    // Every child is visited even after one answers, and the next sibling is read first in case a
    // child leaves. The answer is the first one other than not-handled.
    case kRouteToEveryChild: {
      int32_t first = kMessageNotHandled;
      for (UIElement* child = m_firstChild; child != nullptr;) {
        UIElement* next = child->m_next;
        const int32_t result = child->RouteCommand(kRouteToEveryChild, query);
        if (first == kMessageNotHandled) {
          first = result;
        }
        child = next;
      }
      return first;
    }
    default:
      return kMessageNotHandled;
  }
}

// ---- Life ----

void UIElement::Create() {
  m_live = true;
  CreateSystemContext();
}

void UIElement::Destroy() {
  // The batch holds autolayout across the whole teardown.
  BeginAutolayoutBatch();
  while (UIElement* child = m_firstChild) {
    // Each child is unlinked before it is destroyed, so its own Destroy finds no parent to unlink
    // from.
    child->RemoveFromParent();
    child->Destroy();
  }
  if (m_realised) {
    DestroySystemContext();
  }
  RemoveFromParent();
  // Kept elements survive as not-live objects; others are deleted.
  if (m_keep) {
    m_live = false;
  } else {
    delete this;
  }
  // Queued work of the deleted element is skipped: its safe pointers are clear now.
  EndAutolayoutBatch();
}

// Marked realised first, so children told about the new context see their parent realised.
void UIElement::CreateSystemContext() {
  m_realised = true;
  for (UIElement* child = m_firstChild; child != nullptr; child = child->m_next) {
    child->ParentSystemContextCreated();
  }
}

// Children hear of the loss while the parent still counts as realised.
void UIElement::DestroySystemContext() {
  for (UIElement* child = m_firstChild; child != nullptr; child = child->m_next) {
    child->ParentSystemContextDestroyed();
  }
  m_realised = false;
}

// ---- Tree ----

bool UIElement::IsAncestorOrSelf(const UIElement* element) const {
  // Includes the element itself. AddChild uses it to refuse a child that would create a cycle.
  for (const UIElement* walk = this; walk != nullptr; walk = walk->m_parent) {
    if (walk == element) {
      return true;
    }
  }
  return false;
}

// A null position, or one that is not a child of this element, appends the child at the end.
void UIElement::LinkChild(UIElement* child, UIElement* before) {
  child->m_parent = this;
  if (before == nullptr || before->m_parent != this) {
    child->m_previous = m_lastChild;
    child->m_next = nullptr;
    if (m_lastChild != nullptr) {
      m_lastChild->m_next = child;
    } else {
      m_firstChild = child;
    }
    m_lastChild = child;
    return;
  }
  child->m_next = before;
  child->m_previous = before->m_previous;
  if (before->m_previous != nullptr) {
    before->m_previous->m_next = child;
  } else {
    m_firstChild = child;
  }
  before->m_previous = child;
}

// Requires a parent. Only the links are changed, and no one is notified.
void UIElement::UnlinkFromParent() {
  UIElement* parent = m_parent;
  if (m_previous != nullptr) {
    m_previous->m_next = m_next;
  } else {
    parent->m_firstChild = m_next;
  }
  if (m_next != nullptr) {
    m_next->m_previous = m_previous;
  } else {
    parent->m_lastChild = m_previous;
  }
  m_previous = nullptr;
  m_next = nullptr;
  m_parent = nullptr;
}

UIElement* UIElement::AddChild(UIElement* child, UIElement* before) {
  // Refuses null, this element itself, and any of its ancestors.
  if (child == nullptr || IsAncestorOrSelf(child)) {
    return nullptr;
  }
  if (before == child) {
    before = child->m_next;  // "Before itself" keeps its place.
  }
  if (child->m_parent != nullptr) {
    child->RemoveFromParent();
  }
  // The token brackets the appearance refresh, so any element made during it learns this element
  // as its parent.
  const uint64_t token = PushPendingParent(child, this);
  RefreshAppearance(child, GetAppearanceImplementation(nullptr), this);
  PopPendingParent(token);
  // A non-adapter child may come back wrapped. The wrapper, not the child, is linked and returned.
  if (!child->IsAdapter()) {
    if (UIElement* wrapper = AdaptChildForParent(GetAppearance(nullptr), this, child)) {
      child = wrapper;
    }
  }
  LinkChild(child, before);
  // Order: frame and layout first, then context creation, metric invalidation and the list change.
  // ShownChanged(true) goes out only when the new child is shown.
  child->UpdateAndLayoutIfSettled();
  child->ParentSystemContextCreated();
  InvalidateMetricsTree(child);
  ChildListChanged();
  if (child->IsShown()) {
    child->ShownChanged(true);
  }
  return child;
}

void UIElement::RemoveFromParent() {
  UIElement* parent = m_parent;
  if (parent == nullptr) {
    return;
  }
  // Shown state is sampled before unlinking, because once unlinked the element is no longer shown.
  parent->WillRemoveChild(this);
  const bool wasShown = IsShown();
  ParentSystemContextDestroyed();
  UnlinkFromParent();
  parent->ChildListChanged();
  if (wasShown) {
    ShownChanged(false);
  }
}

void UIElement::WillRemoveChild(UIElement* /*child*/) {}

void UIElement::MoveChildBefore(UIElement* child, UIElement* before) {
  if (child == nullptr || child == before) {
    return;
  }
  // The child counts only if this element is its parent or reached through adapters alone; any
  // other holder ends the call.
  UIElement* holder = child->m_parent;
  while (holder != nullptr && holder != this) {
    if (!holder->IsAdapter()) {
      return;
    }
    holder = holder->m_parent;
  }
  if (holder == nullptr) {
    return;
  }
  // An adapter's wrapped control is moved instead. Removing a control from its adapter makes the
  // adapter destroy itself, and AddChild may wrap the control again.
  if (child->IsAdapter()) {
    child = child->m_firstChild;
    if (child == nullptr) {
      return;
    }
  }
  ScopedAutolayoutBatch batch;
  child->RemoveFromParent();
  AddChild(child, before);
}

UIElement* UIElement::FindChildByName(CXStringArgument name) const {
  for (UIElement* child = m_firstChild; child != nullptr; child = child->m_next) {
    if (child->m_name.EqualsArgument(name)) {
      return child;
    }
  }
  return nullptr;
}

UIElement* UIElement::DescendPassThrough(UIElement* element, bool intoStars) {
  // Follows "*" children when asked, then adapters' first children, and answers the first element
  // that is neither. Null if an adapter has no child.
  while (element != nullptr) {
    if (intoStars) {
      if (UIElement* star = element->FindChildByName("*")) {
        element = star;
        continue;
      }
    }
    if (!element->IsAdapter()) {
      return element;
    }
    element = element->m_firstChild;
  }
  return nullptr;
}

UIElement* UIElement::FindElementByPath(CXStringArgument path, bool descend) {
  if (path.IsEmpty()) {
    return nullptr;
  }
  const std::string_view text = path.AsStringView();
  // "*" alone descends from this element itself.
  if (text == "*") {
    return DescendPassThrough(this, descend);
  }
  const size_t slash = text.find('/');
  const bool hasSlash = slash != std::string_view::npos;
  const std::string_view first = hasSlash ? text.substr(0, slash) : text;
  const std::string_view rest = hasSlash ? text.substr(slash + 1) : std::string_view();

  UIElement* found = FindChildByName(first);
  // An element named "*" also looks among its parent's children.
  if (found == nullptr && m_name == "*" && m_parent != nullptr) {
    found = m_parent->FindChildByName(first);
  }
  if (found == nullptr) {
    return nullptr;
  }
  // A trailing "." strips adapters only, without following "*" children.
  if (rest == ".") {
    while (found != nullptr && found->IsAdapter()) {
      found = found->m_firstChild;
    }
    return found;
  }
  // Example: "a/b" finds "a", passes through "*" children and adapters, then looks up "b" inside.
  // "a" alone with descend false strips only adapters.
  if (descend || hasSlash) {
    UIElement* inside = DescendPassThrough(found, true);
    if (inside == nullptr || rest.empty()) {
      return inside;
    }
    return inside->FindElementByPath(rest, descend);
  }
  return DescendPassThrough(found, false);
}

// ---- Visibility ----

void UIElement::SetVisible(bool visible) {
  if (m_visible == visible) {
    return;
  }
  // ShownChanged runs only when the element was or is now shown. It is told the new visibility,
  // and the parent always hears of the change.
  const bool wasShown = m_visible && IsShown();
  m_visible = visible;
  const bool isShown = IsShown();
  if (wasShown || isShown) {
    ShownChanged(visible);
  }
  if (m_parent != nullptr) {
    m_parent->ChildVisibilityChanged();
  }
}

bool UIElement::IsShown() {
  // Here an element with no parent is not shown, so being shown depends on the whole ancestor
  // chain.
  return m_visible && m_parent != nullptr && m_parent->IsShown();
}

void UIElement::ShownChanged(bool shown) {
  for (UIElement* child = m_firstChild; child != nullptr; child = child->m_next) {
    // Hidden children are skipped: their own shown state did not change.
    if (child->m_visible) {
      child->ShownChanged(shown);
    }
  }
}

// ---- Frames and anchoring ----

Box2i UIElement::GetFrameBox() const {
  return FrameEdges(m_x, m_y, m_width, m_height);
}

UIElement* UIElement::GetNonAdapterAncestor(UIElement* element) {
  // Starts at the parent and skips adapters, which are transparent to layout.
  UIElement* ancestor = element != nullptr ? element->m_parent : nullptr;
  while (ancestor != nullptr && ancestor->IsAdapter()) {
    ancestor = ancestor->m_parent;
  }
  return ancestor;
}

bool UIElement::HasSettledFrame(UIElement* element) {
  // Walks up through non-adapter ancestors. Any unplaced element makes the answer false, and the
  // first placed element anchored near on both axes makes it true. Reaching the root without one
  // is false.
  while (element != nullptr) {
    if (!element->m_placed) {
      return false;
    }
    if (element->m_horizontalMode == kAnchorNear && element->m_verticalMode == kAnchorNear) {
      return true;
    }
    element = GetNonAdapterAncestor(element);
  }
  return false;
}

void UIElement::UpdateAndLayoutIfSettled() {
  const Box2i before = GetFrameBox();
  UpdateFrameFromAnchors();
  // Layout runs only for a live element with a settled frame, and only when the frame moved or a
  // layout pass is wanted.
  if (m_live && HasSettledFrame(this) && (GetFrameBox() != before || NeedsLayoutPass())) {
    LayoutChildren();
  }
}

void UIElement::SetFrame(int32_t left,
                         int32_t top,
                         int32_t right,
                         int32_t bottom,
                         int32_t horizontalMode,
                         int32_t verticalMode) {
  const bool wasPlaced = m_placed;
  m_placed = true;
  // The first call always applies, even with values equal to the defaults, because it is what
  // marks the element placed.
  if (wasPlaced && left == m_layoutLeft && top == m_layoutTop && right == m_layoutRight &&
      bottom == m_layoutBottom && horizontalMode == m_horizontalMode &&
      verticalMode == m_verticalMode) {
    return;
  }
  const Box2i before = GetFrameBox();
  m_layoutLeft = left;
  m_layoutTop = top;
  m_layoutRight = right;
  m_layoutBottom = bottom;
  m_horizontalMode = horizontalMode;
  m_verticalMode = verticalMode;
  ScopedAutolayoutBatch batch;
  UpdateFrameFromAnchors();
  // Not-live elements get their frame updated but no layout.
  if (!m_live) {
    return;
  }
  // A far or stretch frame depends on the parent's size, so layout waits until the nearest
  // non-adapter ancestor is settled.
  if (horizontalMode != kAnchorNear || verticalMode != kAnchorNear) {
    UIElement* ancestor = GetNonAdapterAncestor(this);
    if (ancestor == nullptr || !HasSettledFrame(ancestor)) {
      return;
    }
  }
  if (GetFrameBox() != before || NeedsLayoutPass()) {
    LayoutChildren();
  }
}

void UIElement::SetSize(int32_t width, int32_t height) {
  if (width == m_width && height == m_height) {
    return;
  }
  // Keeps the position and modes and sets right and bottom from the new size.
  SetFrame(m_x, m_y, SaturatingAdd(m_x, width), SaturatingAdd(m_y, height), m_horizontalMode,
           m_verticalMode);
}

void UIElement::UpdateFrameFromAnchors() {
  // Plain 32-bit arithmetic by design: wrapping, never undefined.
  int32_t x = m_layoutLeft;
  int32_t y = m_layoutTop;
  int32_t width = WrappingSubtract(m_layoutRight, m_layoutLeft);
  int32_t height = WrappingSubtract(m_layoutBottom, m_layoutTop);
  if (m_anchoringEnabled && m_parent != nullptr) {
    // Far adds the parent size to the position; stretch adds it to the extent. Example: left 10,
    // right -10, stretch, parent width 200 gives x 10 and width -20 + 200 = 180. Far with left
    // -50, right 0 gives x 150 and width 50.
    if (m_horizontalMode == kAnchorFar) {
      x = WrappingAdd(x, m_parent->GetWidth());
    } else if (m_horizontalMode == kAnchorStretch) {
      width = WrappingAdd(width, m_parent->GetWidth());
    }
    if (m_verticalMode == kAnchorFar) {
      y = WrappingAdd(y, m_parent->GetHeight());
    } else if (m_verticalMode == kAnchorStretch) {
      height = WrappingAdd(height, m_parent->GetHeight());
    }
  }
  // A negative extent becomes 0.
  width = std::max(width, 0);
  height = std::max(height, 0);
  m_x = x;
  m_y = y;
  m_width = width;
  m_height = height;

  // The smallest parent extent that fits the element. Near width 40 at left 10 needs 50. Far width
  // 50 with right 0 needs 50. Stretch with left 10 and right -10 needs 20.
  const auto required = [](int32_t mode, int32_t extent, int32_t nearOffset, int32_t farOffset) {
    switch (mode) {
      case kAnchorNear:
        return WrappingAdd(extent, nearOffset);
      case kAnchorFar:
        return WrappingSubtract(extent, farOffset);
      case kAnchorStretch:
        return WrappingSubtract(nearOffset, farOffset);
      default:
        return 0;
    }
  };
  m_requiredParentWidth = required(m_horizontalMode, width, m_layoutLeft, m_layoutRight);
  m_requiredParentHeight = required(m_verticalMode, height, m_layoutTop, m_layoutBottom);
}

void UIElement::LayoutChildren() {
  const bool layoutAll = NeedsLayoutPass();
  for (UIElement* child = m_firstChild; child != nullptr; child = child->m_next) {
    // Only children whose frame depends on this size are updated, unless a full pass is wanted.
    const bool anchored = child->m_anchoringEnabled && (child->m_horizontalMode != kAnchorNear ||
                                                        child->m_verticalMode != kAnchorNear);
    if (anchored || layoutAll) {
      child->UpdateAndLayoutIfSettled();
    }
  }
  const Box2i frame = GetFrameBox();
  // The parent hears of the frame once per change, or when a report is pending.
  if (m_reportPending || frame != m_reportedFrame) {
    m_reportedFrame = frame;
    m_reportPending = false;
    if (m_parent != nullptr) {
      m_parent->NotifyChildBoundsChanged();
    }
  }
}

UIElement* UIElement::FindChildAt(Vector2i pointInElement) {
  // Computed in 64 bits, so position plus size cannot overflow. The first visible child in list
  // order that contains the point wins.
  const int64_t px = pointInElement.m_x;
  const int64_t py = pointInElement.m_y;
  for (UIElement* child = m_firstChild; child != nullptr; child = child->m_next) {
    if (!child->m_visible) {
      continue;
    }
    if (child->m_x <= px && px < int64_t{child->m_x} + child->m_width && child->m_y <= py &&
        py < int64_t{child->m_y} + child->m_height) {
      return child;
    }
  }
  return nullptr;
}

void UIElement::SetName(CXStringArgument name) {
  m_name = CXString(name);
}

void UIElement::SetTitle(CXStringArgument title) {
  if (m_title.EqualsArgument(title)) {
    return;
  }
  m_title = CXString(title);
  // A new title can change the parent's layout, so the parent is told; an unchanged title sends
  // nothing.
  if (m_parent != nullptr) {
    m_parent->NotifyChildBoundsChanged();
  }
}

void UIElement::SetStyle(CXStringArgument styleName) {
  m_styleName = CXString(styleName);
  // Not-live elements only store the style name.
  if (!m_live) {
    return;
  }
  for (UIElement* child = m_firstChild; child != nullptr; child = child->m_next) {
    InvalidateMetricsTree(child);
  }
  InvalidateMetrics();
}

void UIElement::SetStyleConstant(const CXString& name, DNData value) {
  m_styleConstants.Set(name, std::move(value));
}

int32_t UIElement::HoldNotifications(int32_t delta) {
  // The sum is computed in 64 bits and clamped to 0 through INT32_MAX. Example: a count of 2 with
  // delta -5 becomes 0.
  const int64_t sum = int64_t{m_programmaticChangeCount} + delta;
  m_programmaticChangeCount = static_cast<int32_t>(std::clamp<int64_t>(sum, 0, INT32_MAX));
  return m_programmaticChangeCount;
}

void UIElement::InvalidateRegion(const ZarnRegion& /*region*/) {}

void UIElement::InvalidateRect(const Box2i& /*rectangle*/) {}

void UIElement::InvalidateMetrics() {
  if (m_live && m_parent != nullptr) {
    m_parent->NotifyChildBoundsChanged();
  }
}

void UIElement::InvalidateMetricsTree(UIElement* element) {
  // Skips not-live subtrees. Children are invalidated before the element itself.
  if (element == nullptr || !element->m_live) {
    return;
  }
  for (UIElement* child = element->m_firstChild; child != nullptr; child = child->m_next) {
    InvalidateMetricsTree(child);
  }
  element->InvalidateMetrics();
}

void UIElement::NotifyChildScrollExtentChanged(bool horizontal, bool vertical, UIElement* child) {
  if (m_parent != nullptr) {
    m_parent->NotifyChildScrollExtentChanged(horizontal, vertical, child);
  }
}

// ---- Coordinates ----

Vector2i UIElement::ConvertPointToAncestor(Vector2i point, UIElement* ancestor) {
  // Each level adds its position minus its content offset. Example: an element at x 20 with
  // content offset 5 turns x 3 into 18 in its parent. A null ancestor, or one not in the chain,
  // converts all the way to the root.
  if (this == ancestor) {
    return point;
  }
  const Vector2i offset = GetContentOffset();
  const Vector2i moved = AddSaturating(point, SaturatingSubtract(m_x, offset.m_x),
                                       SaturatingSubtract(m_y, offset.m_y));
  return m_parent != nullptr ? m_parent->ConvertPointToAncestor(moved, ancestor) : moved;
}

Vector2i UIElement::ConvertPointFromAncestor(Vector2i point, UIElement* ancestor) {
  if (this == ancestor) {
    return point;
  }
  const Vector2i offset = GetContentOffset();
  // The exact inverse of ConvertPointToAncestor, level by level.
  const Vector2i moved = AddSaturating(point, SaturatingSubtract(offset.m_x, m_x),
                                       SaturatingSubtract(offset.m_y, m_y));
  return m_parent != nullptr ? m_parent->ConvertPointFromAncestor(moved, ancestor) : moved;
}

Box2i UIElement::ConvertRectToAncestor(const Box2i& rectangle, UIElement* ancestor) {
  return ConvertCorners(rectangle,
                        [&](Vector2i corner) { return ConvertPointToAncestor(corner, ancestor); });
}

Box2i UIElement::ConvertRectFromAncestor(const Box2i& rectangle, UIElement* ancestor) {
  return ConvertCorners(
      rectangle, [&](Vector2i corner) { return ConvertPointFromAncestor(corner, ancestor); });
}

void UIElement::ScrollWheel(const UIScrollInput& input) {
  if (m_parent != nullptr) {
    m_parent->ScrollWheel(input);
  }
}

void UIElement::ScrollRectIntoView(const Box2i& rectangle, bool flag) {
  if (m_parent != nullptr) {
    m_parent->ScrollRectIntoView(ConvertRectToAncestor(rectangle, m_parent), flag);
  }
}

void UIElement::ClipToContent(Box2i& rectangle) {
  const Vector2i offset = GetContentOffset();
  // The content area runs from the content offset to the offset plus width and height.
  rectangle.m_x0 = std::max(rectangle.m_x0, offset.m_x);
  rectangle.m_y0 = std::max(rectangle.m_y0, offset.m_y);
  rectangle.m_x1 = std::min(rectangle.m_x1, SaturatingAdd(offset.m_x, GetWidth()));
  rectangle.m_y1 = std::min(rectangle.m_y1, SaturatingAdd(offset.m_y, GetHeight()));
}

void UIElement::VisitRect(const Box2i& rectangle, const Visitor& visitor) {
  Box2i clipped = rectangle;
  ClipToContent(clipped);
  // An empty clip ends the visit. A visitor answering false skips this element's children.
  if (clipped.m_x1 <= clipped.m_x0 || clipped.m_y1 <= clipped.m_y0) {
    return;
  }
  if (!visitor(this)) {
    return;
  }
  for (UIElement* child = m_firstChild; child != nullptr;) {
    UIElement* next = child->m_next;  // Taken first: the visitor may remove the child.
    child->VisitRect(child->ConvertRectFromAncestor(clipped, this), visitor);
    child = next;
  }
}

bool UIElement::ClipRectToVisible(const Box2i& rectangle, Box2i& visible) {
  Box2i clipped = rectangle;
  ClipToContent(clipped);
  // An empty clip answers false, with the input rectangle given back unchanged.
  if (clipped.m_x1 <= clipped.m_x0 || clipped.m_y1 <= clipped.m_y0) {
    visible = rectangle;
    return false;
  }
  if (m_parent == nullptr) {
    visible = clipped;
    return true;
  }
  Box2i inParent;
  // Clipped level by level up to the root. The result is mapped back into this element's
  // coordinates, and the answer is the root's.
  const bool shows =
      m_parent->ClipRectToVisible(ConvertRectToAncestor(clipped, m_parent), inParent);
  visible = ConvertRectFromAncestor(inParent, m_parent);
  return shows;
}
