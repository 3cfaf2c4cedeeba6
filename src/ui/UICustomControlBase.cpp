// UICustomControlBase.cpp - routing, hover, focus chain and child painting of custom controls.
#include "ui/UICustomControlBase.h"

#include "foundation/CXSafePointer.h"
#include "foundation/CXTime.h"
#include "graphics/GeometryMath.h"
#include "graphics/ZarnGraf.h"
#include "ui/CXUIControl.h"
#include "ui/UIAppearanceFamilies.h"
#include "ui/UIElement.h"
#include "ui/UIWindowLayer.h"

#include "foundation/CXCriticalSection.h"

#include <climits>
#include <deque>

// ---- Action event ----

CXMessageUserActionEvent::CXMessageUserActionEvent(double eventTime,
                                                   CXMessageTarget* sender,
                                                   Vector2 movement,
                                                   Vector2 where)
    : CXMessage("action-event", sender),
      kind(kPointerMoved),
      delta(movement),
      position(where),
      time(eventTime) {
  // The event time passed in is kept in time, while the modifiers are stamped separately with the
  // current time in milliseconds from CXTime.
  modifiers.time = CXTime::Now().GetMilliseconds();
}

// Press or release constructor: delta keeps its default, and code carries the button.
CXMessageUserActionEvent::CXMessageUserActionEvent(double eventTime,
                                                   CXMessageTarget* sender,
                                                   int32_t eventKind,
                                                   int32_t button,
                                                   Vector2 where)
    : CXMessage("action-event", sender),
      kind(eventKind),
      position(where),
      time(eventTime),
      code(button) {
  modifiers.time = CXTime::Now().GetMilliseconds();
}

// Key constructor: the caller's modifiers are copied whole, their time included, so no fresh stamp
// is taken; position and delta keep their defaults.
CXMessageUserActionEvent::CXMessageUserActionEvent(double eventTime,
                                                   CXMessageTarget* sender,
                                                   int32_t eventKind,
                                                   int32_t virtualKey,
                                                   const UIInputModifiers& keyModifiers)
    : CXMessage("action-event", sender),
      kind(eventKind),
      time(eventTime),
      code(virtualKey),
      modifiers(keyModifiers) {}

// ---- Coordinates ----

Vector2i PointIntoChild(UIElement* child, Vector2i point) {
  // The child's frame origin is in the parent's content coordinates, so subtracting it gives the
  // child's own coordinates, and adding the child's content offset gives its content coordinates.
  // Example: point (50,40), frame origin (10,20) and offset (0,100) give (40,120). Saturating
  // arithmetic clamps instead of wrapping near the int32 limits.
  const Box2i frame = child->GetFrameBox();
  const Vector2i offset = child->GetContentOffset();
  return Vector2i(SaturatingAdd(SaturatingSubtract(point.m_x, frame.m_x0), offset.m_x),
                  SaturatingAdd(SaturatingSubtract(point.m_y, frame.m_y0), offset.m_y));
}

namespace {

// Compares the element's appearance implementation against the generic table by address.
bool IsGeneric(UIElement* element) {
  return element->GetAppearanceImplementation(nullptr) == &UIAppearanceGeneric_Implementation;
}

bool IsNative(UIElement* element) {
  return element->GetAppearanceImplementation(nullptr) == &UIAppearanceWin32_Implementation;
}

// Window kinds 4 and 5 are own windows whose parent paints them; callers count them only when
// "including" is set.
bool IsParentPaintedKind(int32_t kind) {
  return kind == kWindowKindParentPainted || kind == kWindowKindDirectAndParent;
}

// The element's bounds in its own coordinates, with the origin at zero.
Box2i OwnBox(UIElement* element) {
  return Box2i(0, 0, element->GetWidth(), element->GetHeight());
}

bool Overlaps(const Box2i& a, const Box2i& b) {
  return !Box2i::IsEmpty(Box2i::Intersect(a, b));
}

}  // namespace

// Null when the element is not a custom control; a null element also yields null.
UICustomControlBase* UICustomControlBase::FromElement(UIElement* element) {
  return dynamic_cast<UICustomControlBase*>(element);
}

UICustomControlBase* UICustomControlBase::AsWindowless(UIElement* element, bool including) {
  UICustomControlBase* control = FromElement(element);
  if (control == nullptr) {
    return nullptr;
  }
  // The parent may be null or not a custom control, and then it cannot claim the child. The checks
  // run in order: the parent's claim, then generic appearance, then native appearance with kind 3
  // (or kind 4 or 5 when including).
  UICustomControlBase* parent = FromElement(element->GetParent());
  if ((parent != nullptr && parent->ClaimsChildAsWindowless(element, including)) ||
      IsGeneric(element)) {
    return control;
  }
  if (IsNative(element) && (control->m_windowKind == kWindowKindWindowless ||
                            (including && IsParentPaintedKind(control->m_windowKind)))) {
    return control;
  }
  return nullptr;
}

// Unlike AsWindowless, a generic element counts as windowless even when it is not a custom
// control. A native control whose parent is a real window is judged by its window kind alone,
// without asking the parent to claim it.
bool UICustomControlBase::IsWindowless(UIElement* element, bool including) {
  if (element == nullptr) {
    return false;
  }
  if (IsGeneric(element)) {
    return true;
  }
  UICustomControlBase* control = FromElement(element);
  if (control != nullptr && IsNative(element) && element->GetParent() != nullptr &&
      UIWindowLayer::Get().IsWindow(element->GetParent())) {
    return control->m_windowKind == kWindowKindWindowless ||
           (including && IsParentPaintedKind(control->m_windowKind));
  }
  return AsWindowless(element, including) != nullptr;
}

// ---- Regions ----

ZarnRegion UICustomControlBase::GetRegion(int32_t kind) {
  UIElement* element = GetControlElement();
  // Kinds 3, 4 and 5 have no hit area of their own, so their hit area is built only from their
  // windowless children.
  const bool childrenOnly =
      m_windowKind == kWindowKindWindowless || IsParentPaintedKind(m_windowKind);
  if (kind == kRegionHitArea && childrenOnly) {
    return GetChildrenRegion(kRegionHitArea, false);
  }
  if (kind == kRegionHitShape) {
    // A hit shape is the shape computed with this flag set. Parent-painted controls below then ask
    // their children for hit shapes instead of shapes. The flag is cleared again before returning.
    m_computingHitShape = true;
    ZarnRegion shape = GetRegion(kRegionShape);
    m_computingHitShape = false;
    return shape;
  }
  if (kind == kRegionShape && IsParentPaintedKind(m_windowKind)) {
    return GetChildrenRegion(m_computingHitShape ? kRegionHitShape : kRegionShape, false);
  }
  // Every other kind and window kind answers the control's whole own box.
  return ZarnRegion::FromBox(OwnBox(element));
}

ZarnRegion UICustomControlBase::GetChildrenRegion(int32_t kind, bool includeOtherChildren) {
  UIElement* element = GetControlElement();
  const Box2i box = OwnBox(element);
  ZarnRegion result;
  // Walks the children from last to first, skipping hidden children and those that, shifted by the
  // content offset, lie outside the own box.
  for (UIElement* child = element->GetLastChild(); child != nullptr;
       child = child->GetPreviousSibling()) {
    if (!child->IsVisible()) {
      continue;
    }
    const Box2i frame = child->GetFrameBox();
    const Box2i moved =
        Box2i::Translated(frame, Vector2i(-m_contentOffset.m_x, -m_contentOffset.m_y));
    if (!Overlaps(moved, box)) {
      continue;
    }
    if (UICustomControlBase* windowless = AsWindowless(child, true)) {
      const Vector2i at(SaturatingSubtract(frame.m_x0, m_contentOffset.m_x),
                        SaturatingSubtract(frame.m_y0, m_contentOffset.m_y));
      // A windowless child's region is moved to the child's frame origin minus this control's
      // content offset, which puts it in this control's own coordinates.
      result = ZarnRegion::Union(result, ZarnRegion::Offset(windowless->GetRegion(kind), at));
    } else if (includeOtherChildren) {
      result = ZarnRegion::Union(result, ZarnRegion::FromBox(frame));
    }
  }
  // Whatever the children contribute, the result never reaches past the control's own box.
  return ZarnRegion::Intersect(result, ZarnRegion::FromBox(box));
}

ZarnRegion UICustomControlBase::GetContentRegion(int32_t kind) {
  // Moves the region from own into content coordinates, the space that PointIntoChild produces.
  return ZarnRegion::Offset(GetRegion(kind), m_contentOffset);
}

bool UICustomControlBase::RegionContainsPoint(Vector2i point, int32_t kind) {
  return ZarnRegion::ContainsPoint(GetContentRegion(kind), point);
}

UICustomControlBase* UICustomControlBase::HitTestChild(Vector2i point, int32_t regionKind) {
  // Tests children from first to last, the reverse of the painting order, and the first visible
  // windowless child containing the point wins. Returns null when no child matches.
  for (UIElement* child = GetControlElement()->GetFirstChild(); child != nullptr;
       child = child->GetNextSibling()) {
    if (!child->IsVisible()) {
      continue;
    }
    UICustomControlBase* windowless = AsWindowless(child, true);
    if (windowless != nullptr &&
        windowless->RegionContainsPoint(PointIntoChild(child, point), regionKind)) {
      return windowless;
    }
  }
  return nullptr;
}

// ---- Mouse ----

CXRefPtr<CXMouseCursor> UICustomControlBase::GetHoveredCursor() {
  UICustomControlBase* deepest = this;
  // Follows the hover chain down to the leaf; it stops at this control when nothing is hovered.
  while (deepest->m_hoveredChild != nullptr) {
    deepest = deepest->m_hoveredChild;
  }
  return deepest->m_cursor;
}

bool UICustomControlBase::RouteMouseEvent(Vector2i point,
                                          const UIInputModifiers& modifiers,
                                          int32_t kind) {
  CXSafePointer<UIElement> self(GetControlElement());
  const CXRefPtr<CXMouseCursor> cursorBefore = GetHoveredCursor();
  // Only presses, double clicks and hovers pick a new target. Drags, releases and cancels go to
  // the child already hovered, so the child pressed keeps receiving them. Hovers test the hit
  // shape and presses test the shape.
  if (kind == kMousePress || kind == kMouseDoubleClick || kind == kMouseHover) {
    UICustomControlBase* target =
        HitTestChild(point, kind == kMouseHover ? kRegionHitShape : kRegionShape);
    if (kind == kMouseHover && target != nullptr && !target->WantsHoverEvents()) {
      target = nullptr;
    }
    // m_hoveredChild is updated before the exit and enter calls, so those handlers already see the
    // new target. Only children that want hover events are told.
    if (target != m_hoveredChild) {
      UICustomControlBase* old = m_hoveredChild;
      m_hoveredChild = target;
      if (old != nullptr && old->WantsHoverEvents()) {
        old->MouseExited();
      }
      if (target != nullptr && target->WantsHoverEvents()) {
        target->MouseEntered(PointIntoChild(target->GetControlElement(), point));
      }
    }
    if ((kind == kMousePress || kind == kMouseDoubleClick) && m_hoveredChild != nullptr &&
        m_hoveredChild->TakesFocusOnClick()) {
      m_hoveredChild->TakeFocus();
    }
  }
  bool handled = false;
  // The event is passed on in the child's content coordinates. The result is true exactly when a
  // hovered child received it.
  if (m_hoveredChild != nullptr) {
    m_hoveredChild->MouseEvent(PointIntoChild(m_hoveredChild->GetControlElement(), point),
                               modifiers, kind);
    handled = true;
  }
  // The cursor is refreshed only while self still yields the element and the deepest hovered
  // cursor differs from the one taken before routing.
  if (self.Get() != nullptr && GetHoveredCursor() != cursorBefore) {
    UpdateCursor();
  }
  return handled;
}

void UICustomControlBase::MouseEvent(Vector2i point,
                                     const UIInputModifiers& modifiers,
                                     int32_t kind) {
  // The default handler routes the event on, so it descends through nested windowless controls
  // level by level.
  RouteMouseEvent(point, modifiers, kind);
}

void UICustomControlBase::MouseEntered(Vector2i /*point*/) {
  UpdateCursor();
}

void UICustomControlBase::MouseExited() {
  // The pointer is cleared before the child is told, and the child's own MouseExited clears its
  // chain in turn, so the hovered chain is dismantled from the top down.
  if (UICustomControlBase* hovered = m_hoveredChild) {
    m_hoveredChild = nullptr;
    hovered->MouseExited();
  }
}

void UICustomControlBase::SetMouseCursor(const CXRefPtr<CXMouseCursor>& cursor) {
  // Setting the same cursor again does not trigger UpdateCursor.
  if (cursor == m_cursor) {
    return;
  }
  m_cursor = cursor;
  UpdateCursor();
}

// ---- Keys and focus ----

bool UICustomControlBase::KeyEvent(const UIKeyInput& input) {
  // Keys travel down the focused chain; a control with no focused child answers false.
  return m_focusedChild != nullptr && m_focusedChild->KeyEvent(input);
}

void UICustomControlBase::TakeFocus() {
  UIElement* element = GetControlElement();
  // A control with its own window uses native focus and does not touch any parent's focused child.
  if (!IsWindowless(element, false)) {
    SetNativeFocus();
    return;
  }
  UICustomControlBase* parent = FromElement(element->GetParent());
  if (parent == nullptr) {
    return;
  }
  // When this control is already the focused child, only the ancestors need focus, and the call
  // recurses up to the windowed ancestor.
  if (parent->m_focusedChild == this) {
    parent->TakeFocus();
    return;
  }
  // The previous focused sibling is cleared before it is told, so its FocusLost handler sees it is
  // no longer focused.
  if (UICustomControlBase* other = parent->m_focusedChild) {
    parent->m_focusedChild = nullptr;
    other->FocusLost();
  }
  parent->TakeFocus();
  // Rechecked after the ancestors take focus, so that FocusGained is not sent a second time if
  // this control was made the focused child during that call.
  if (parent->m_focusedChild != this) {
    parent->m_focusedChild = this;
    FocusGained();
  }
}

void UICustomControlBase::GiveUpFocus() {
  UIElement* element = GetControlElement();
  if (!IsWindowless(element, false)) {
    ClearNativeFocus();
    return;
  }
  UICustomControlBase* parent = FromElement(element->GetParent());
  // Does nothing unless this control is its parent's focused child.
  if (parent == nullptr || parent->m_focusedChild != this) {
    return;
  }
  parent->m_focusedChild = nullptr;
  FocusLost();
  // Giving up focus travels up the chain, so every ancestor up to the windowed one gives up its
  // focus too.
  parent->GiveUpFocus();
}

bool UICustomControlBase::IsChildFocused(UICustomControlBase* child) {
  UICustomControlBase* parent = this;
  while (true) {
    // Each level up must have the previous level as its focused child; any break answers false.
    if (parent->m_focusedChild != child) {
      return false;
    }
    UIElement* parentElement = parent->GetControlElement();
    // At the first windowed ancestor the answer comes from native focus. It asks the adapter
    // parent when there is one, and m_focusedChild is cleared only for the duration of that query,
    // then restored.
    if (!IsWindowless(parentElement, false)) {
      UICustomControlBase* saved = parent->m_focusedChild;
      parent->m_focusedChild = nullptr;
      UIElement* asker =
          parentElement->GetParent() != nullptr && parentElement->GetParent()->IsAdapter()
              ? parentElement->GetParent()
              : parentElement;
      const bool focused = asker->HasFocus();
      parent->m_focusedChild = saved;
      return focused;
    }
    child = parent;
    parent = FromElement(parentElement->GetParent());
    if (parent == nullptr) {
      return false;
    }
  }
}

void UICustomControlBase::ForgetLostChildren() {
  UIElement* element = GetControlElement();
  // Only the parent link is compared. The forgotten child gets no FocusLost or MouseExited.
  if (m_focusedChild != nullptr && m_focusedChild->GetControlElement()->GetParent() != element) {
    m_focusedChild = nullptr;
  }
  if (m_hoveredChild != nullptr && m_hoveredChild->GetControlElement()->GetParent() != element) {
    m_hoveredChild = nullptr;
  }
}

// ---- Activation and counted needs ----

void UICustomControlBase::SetWindowActive(bool active) {
  UIElement* element = GetControlElement();
  // Only windowless children (kinds 4 and 5 excluded) that track activation and whose stored state
  // differs are visited. The state is stored before the recursive call, so a repeated call with
  // the same value stops at that child.
  for (UIElement* child = element->GetLastChild(); child != nullptr;
       child = child->GetPreviousSibling()) {
    UICustomControlBase* windowless = AsWindowless(child, false);
    if (windowless != nullptr && windowless->TracksActivation() &&
        windowless->m_windowActive != active) {
      windowless->m_windowActive = active;
      windowless->SetWindowActive(active);
    }
  }
}

void UICustomControlBase::EnableMouseTracking() {
  if (m_tracksMouse) {
    return;
  }
  // The parent's counts are taken from WantsHoverEvents when this control registers. It therefore
  // unregisters with the old value and registers again with the new one; otherwise the parent's
  // count would drift. Tracking cannot be switched off here.
  UpdateParentDrawnAttributes(false);
  m_tracksMouse = true;
  UpdateParentDrawnAttributes(true);
  MouseTrackingChanged();
}

void UICustomControlBase::SetTracksWindowActivation(bool tracks) {
  if (tracks == m_tracksWindowActivation) {
    return;
  }
  // Phase 0 is sent before the change and phase 1 after it, around the same unregister and
  // register pair.
  WindowActivationTrackingChanged(0);
  UpdateParentDrawnAttributes(false);
  m_tracksWindowActivation = tracks;
  UpdateParentDrawnAttributes(true);
  WindowActivationTrackingChanged(1);
}

void UICustomControlBase::ChangeMouseTrackingCount(int32_t delta) {
  const int32_t next = m_mouseTrackingDescendants + delta;
  // Re-registers only when the count moves to or from zero, the only changes that can alter what
  // the parent counts. Example: 0 to 1 re-registers, while 1 to 2 only stores the count. A
  // re-registration can move the parent's own count in turn, so the change climbs the tree.
  if ((m_mouseTrackingDescendants == 0) == (next == 0)) {
    m_mouseTrackingDescendants = next;
    return;
  }
  UpdateParentDrawnAttributes(false);
  m_mouseTrackingDescendants = next;
  UpdateParentDrawnAttributes(true);
  MouseTrackingChanged();
}

void UICustomControlBase::ChangeActivationCount(int32_t delta) {
  // Unlike the mouse count, every change re-registers, whatever the count was.
  WindowActivationTrackingChanged(0);
  UpdateParentDrawnAttributes(false);
  m_activationDescendants += delta;
  UpdateParentDrawnAttributes(true);
  WindowActivationTrackingChanged(1);
}

void UICustomControlBase::UpdateParentDrawnAttributes(bool doRegister) {
  UIElement* element = GetControlElement();
  // Only a visible windowless control (kinds 4 and 5 excluded) may be counted in its parent;
  // otherwise a register request becomes an unregister.
  if (doRegister && !(element->IsVisible() && AsWindowless(element, false) != nullptr)) {
    doRegister = false;
  }
  // m_registered keeps each control counted at most once, so repeated register or unregister calls
  // do nothing.
  if (doRegister == m_registered) {
    return;
  }
  UICustomControlBase* parent = FromElement(element->GetParent());
  if (doRegister) {
    // With no custom parent, registering does nothing and m_registered stays false.
    if (parent == nullptr) {
      return;
    }
    parent->ChangeDragTypes({}, ContributedDragTypes());
    if (WantsHoverEvents()) {
      parent->ChangeMouseTrackingCount(1);
    }
    if (TracksActivation()) {
      parent->ChangeActivationCount(1);
    }
    m_registered = true;
    return;
  }
  // Unregistering removes exactly what registering added and clears the flag even when there is no
  // custom parent.
  if (parent != nullptr) {
    parent->ChangeDragTypes(ContributedDragTypes(), {});
    if (WantsHoverEvents()) {
      parent->ChangeMouseTrackingCount(-1);
    }
    if (TracksActivation()) {
      parent->ChangeActivationCount(-1);
    }
  }
  m_registered = false;
}

// ---- Drag types ----

std::vector<CXString> UICustomControlBase::ContributedDragTypes() const {
  // A type that is both accepted here and contributed by a descendant appears twice, and the
  // parent counts each occurrence.
  std::vector<CXString> names = m_acceptedDragTypes;
  for (const auto& entry : m_descendantDragTypes) {
    names.push_back(entry.first);
  }
  return names;
}

void UICustomControlBase::ChangeDragTypes(const std::vector<CXString>& removed,
                                          const std::vector<CXString>& added) {
  // Equal lists, in the same order, change nothing.
  if (removed == added) {
    return;
  }
  // Unregisters first so that the parent drops this control's old contribution before the map
  // changes.
  UpdateParentDrawnAttributes(false);
  for (const CXString& name : added) {
    // Additions are applied before removals, so a name in both lists keeps its count.
    ++m_descendantDragTypes[name];
  }
  for (const CXString& name : removed) {
    const auto entry = m_descendantDragTypes.find(name);
    // A name that is not present is ignored, and a count reaching zero or below removes the name.
    if (entry != m_descendantDragTypes.end() && --entry->second <= 0) {
      m_descendantDragTypes.erase(entry);
    }
  }
  UpdateParentDrawnAttributes(true);
  SetAcceptsDrops();
}

void UICustomControlBase::SetAcceptedDragTypes(std::vector<CXString> types) {
  if (types == m_acceptedDragTypes) {
    return;
  }
  // Same unregister, change and register pattern, so the parent's counts move from the old list to
  // the new one.
  UpdateParentDrawnAttributes(false);
  m_acceptedDragTypes = std::move(types);
  UpdateParentDrawnAttributes(true);
  SetAcceptsDrops();
}

// ---- Content offset ----

void UICustomControlBase::SetContentOffset(Vector2i offset) {
  // Equal offsets return early, so nothing is scrolled or laid out.
  if (offset == m_contentOffset) {
    return;
  }
  const Vector2i old = m_contentOffset;
  m_contentOffset = offset;
  ScrollContent(old, offset);
}

void UICustomControlBase::ScrollContent(Vector2i oldOffset, Vector2i newOffset) {
  // Window coordinates are 16-bit on some paths; far offsets are repainted instead.
  constexpr int32_t kLargestMovedOffset = 8191;
  auto isFar = [](Vector2i offset) {
    return offset.m_x > kLargestMovedOffset || offset.m_x < -kLargestMovedOffset ||
           offset.m_y > kLargestMovedOffset || offset.m_y < -kLargestMovedOffset;
  };
  UIElement* element = GetControlElement();
  bool moved = false;
  // Generic-appearance controls only invalidate, and never move pixels or force an immediate
  // redraw.
  if (element->GetAppearanceImplementation(nullptr) == &UIAppearanceGeneric_Implementation) {
    Invalidate();
  } else if (m_noBlit || isFar(oldOffset) || isFar(newOffset)) {
    Invalidate();
    RedrawAsNecessary();
  } else {
    // Pixels move by old minus new. Example: old (0,0) and new (0,30) give (0,-30), so the content
    // moves up 30 pixels. A failed move falls back to invalidation.
    moved = MoveDrawnPixels(Vector2i(SaturatingSubtract(oldOffset.m_x, newOffset.m_x),
                                     SaturatingSubtract(oldOffset.m_y, newOffset.m_y)));
    if (!moved) {
      Invalidate();
    }
  }
  for (UIElement* child = element->GetFirstChild(); child != nullptr;
       child = child->GetNextSibling()) {
    const Box2i before = child->GetFrameBox();
    // Children are positioned from the content offset, so each one recomputes its frame. Only a
    // live, placed child with a settled frame that moved or needs layout lays out its children
    // again.
    child->UpdateFrameFromAnchors();
    if (child->IsLive() && child->IsPlaced() && UIElement::HasSettledFrame(child) &&
        (child->GetFrameBox() != before || child->NeedsLayoutPass())) {
      child->LayoutChildren();
    }
    // After a pixel move every child is also invalidated.
    if (moved) {
      child->Invalidate();
    }
  }
}

// ---- Painting ----

void UICustomControlBase::PaintChildren(ZarnGraf& graf) {
  UIElement* element = GetControlElement();
  Box2i limit(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
  // Without drawing in its parent the clip is left unbounded; otherwise it is limited to the
  // visible content box, from the offset to the offset plus the size.
  if (element->DrawsInParent()) {
    limit = Box2i(m_contentOffset.m_x, m_contentOffset.m_y,
                  SaturatingAdd(m_contentOffset.m_x, element->GetWidth()),
                  SaturatingAdd(m_contentOffset.m_y, element->GetHeight()));
  }
  const Box2i clip = graf.GetClipBounds(limit);
  // An empty or inverted clip means nothing is painted.
  if (clip.m_isEmpty || clip.m_y1 < clip.m_y0 || clip.m_x1 < clip.m_x0) {
    return;
  }
  // Children are painted from last to first, so the first child ends on top, which matches
  // HitTestChild testing the first child first.
  for (UIElement* child = element->GetLastChild(); child != nullptr;
       child = child->GetPreviousSibling()) {
    if (!child->IsVisible()) {
      continue;
    }
    Box2i area = clip;
    // A child that draws in its parent is clipped to its frame and skipped when outside; other
    // children receive the whole clip.
    if (child->DrawsInParent()) {
      area = Box2i::Intersect(child->GetFrameBox(), clip);
      if (Box2i::IsEmpty(area)) {
        continue;
      }
    }
    UICustomControlBase* windowless = AsWindowless(child, true);
    if (windowless == nullptr) {
      continue;
    }
    UIElement::PushAppearanceOverride(child);
    const Vector2i offset = child->GetContentOffset();
    // The clip's origin is the child's frame origin minus its content offset, so the child paints
    // in its content coordinates. The override and the clip are popped in reverse order of
    // pushing.
    graf.PushClip(ZarnRegion::FromBox(area),
                  Vector2i(SaturatingSubtract(child->GetFrameBox().m_x0, offset.m_x),
                           SaturatingSubtract(child->GetFrameBox().m_y0, offset.m_y)));
    windowless->Paint(graf);
    graf.PopClip();
    UIElement::PopAppearanceOverride(child);
  }
}

// ---- Subtree helpers ----

void ClearWindowActiveInSubtree(UIElement* element) {
  // Children are cleared before their parent, so the parent's SetWindowActive(false) finds them
  // already inactive and does not visit them again.
  for (UIElement* child = element->GetFirstChild(); child != nullptr;
       child = child->GetNextSibling()) {
    ClearWindowActiveInSubtree(child);
  }
  UICustomControlBase* control = UICustomControlBase::FromElement(element);
  if (control != nullptr && control->TracksActivation() && control->IsWindowActiveState()) {
    // The state is stored before the call, for the same reason.
    control->StoreWindowActive(false);
    control->SetWindowActive(false);
  }
}

// ---- Wheel and scroll input ----

namespace {

struct WheelEntry {
  UICustomControlBase* control;
  // Selects separate sums per axis kind, so pixel and line fractions never mix.
  uint8_t key;
  float x;
  float y;
};

struct WheelAccumulator {
  WheelAccumulator() { CXInitialiseCriticalSection(&lock); }
  CRITICAL_SECTION lock;
  std::deque<WheelEntry> entries;
};

WheelAccumulator& GetWheelAccumulator() {
  static WheelAccumulator* accumulator = new WheelAccumulator();  // Lives to the end.
  return *accumulator;
}

// Once 16 entries exist, the oldest inserted entry is dropped for a new one, whatever its control.
constexpr size_t kWheelEntryLimit = 16;

}  // namespace

void UIScrollInput::SetDelta(Vector2 delta) {
  kind = kExactScroll;
  exactDelta = delta;
  // Example: delta (2.5,-37.5) gives pixels (3,-38) and lines (0,-2), because integer division
  // truncates toward zero.
  pixelDelta = Vector2i(static_cast<int32_t>(RoundHalfAwayFromZero(delta.m_x)),
                        static_cast<int32_t>(RoundHalfAwayFromZero(delta.m_y)));
  lineDelta = Vector2i(pixelDelta.m_x / 16, pixelDelta.m_y / 16);
}

Vector2i AccumulateWheelDelta(UICustomControlBase* control, uint8_t key, Vector2 delta) {
  WheelAccumulator& accumulator = GetWheelAccumulator();
  CXScopedLock hold(&accumulator.lock);
  WheelEntry* entry = nullptr;
  for (WheelEntry& candidate : accumulator.entries) {
    if (candidate.control == control && candidate.key == key) {
      entry = &candidate;
      break;
    }
  }
  // A new control and key pair starts from zero sums.
  if (entry == nullptr) {
    while (accumulator.entries.size() >= kWheelEntryLimit) {
      accumulator.entries.pop_front();
    }
    accumulator.entries.push_back(WheelEntry{control, key, 0, 0});
    entry = &accumulator.entries.back();
  }
  entry->x += delta.m_x;
  entry->y += delta.m_y;
  // Whole steps truncate toward zero, so the fraction kept has the sign of the sum. Example: 0.6
  // twice gives 1 and keeps 0.2, while -0.7 twice gives -1 and keeps -0.4.
  const auto wholeX = static_cast<int32_t>(entry->x);
  const auto wholeY = static_cast<int32_t>(entry->y);
  entry->x -= static_cast<float>(wholeX);
  entry->y -= static_cast<float>(wholeY);
  return Vector2i(wholeX, wholeY);
}

void DiscardWheelDeltas(UICustomControlBase* control) {
  WheelAccumulator& accumulator = GetWheelAccumulator();
  CXScopedLock hold(&accumulator.lock);
  // Removes every entry of the control, under both keys.
  std::erase_if(accumulator.entries,
                [control](const WheelEntry& entry) { return entry.control == control; });
}

void UICustomControlBase::DispatchPointerEvent(const UIScrollInput& input) {
  // The whole descent runs inside one autolayout batch, and nested dispatches open nested batches.
  UIElement::BeginAutolayoutBatch();
  // The topmost windowless child under the position receives a copy naming it as source, in its
  // own content coordinates, and may pass it on further. Only when no such child exists does this
  // element's ScrollWheel get the input, unchanged.
  if (UICustomControlBase* child = HitTestChild(input.position, kRegionShape)) {
    UIScrollInput forwarded = input;
    forwarded.source = child->GetControlElement();
    forwarded.position = PointIntoChild(child->GetControlElement(), input.position);
    child->DispatchPointerEvent(forwarded);
  } else {
    GetControlElement()->ScrollWheel(input);
  }
  UIElement::EndAutolayoutBatch();
}
