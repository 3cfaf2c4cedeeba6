// UICustomControl.cpp - the window, input routing and painting of framework-drawn controls.
#include "ui/UICustomControl.h"

#include "concurrency/CXMessage.h"
#include "foundation/CXSafePointer.h"
#include "foundation/CXStringEdit.h"
#include "foundation/CXTime.h"
#include "graphics/GeometryMath.h"
#include "graphics/ZarnGraf.h"
#include "ui/UIAppearanceFamilies.h"
#include "ui/UICustomControlDropTarget.h"
#include "ui/UIWindowLayer.h"
#include "ui/UIWindowServices.h"

#include <vector>

namespace {

// The window-scroll call that MoveDrawnPixels goes through. ExchangeUICustomControlScrollCalls
// replaces it and returns the previous set, so a caller can put the old set back.
UICustomControlScrollCalls g_scrollCalls;
// The cursor, clip and raw-input calls used by relative mouse mode. ExchangeUIRelativeMouseCalls
// swaps them in the same way.
UIRelativeMouseCalls g_relativeMouseCalls;

// The cursor position saved when the relative mode hid the cursor.
bool g_cursorSaved = false;
// This is shared by every control. Because of the g_cursorSaved guard in EngageRelativeMouse, a
// second engage before a release keeps the first saved position. ReleaseRelativeMouse moves the
// cursor back there and clears the flag.
POINT g_savedCursor = {0, 0};

// Usage page 1, usage 2: the mouse.
RAWINPUTDEVICE MouseDevice(DWORD flags, HWND target) {
  // Zero-initialised, so every field not set below stays 0.
  RAWINPUTDEVICE device = {};
  device.usUsagePage = 1;
  device.usUsage = 2;
  device.dwFlags = flags;
  device.hwndTarget = target;
  return device;
}

// Signed client or screen coordinates of a mouse message.
int32_t PointX(LPARAM lParam) {
  // Going through int16_t keeps coordinates left of or above the origin negative. For example, a
  // low word of 0xFFFF gives -1, not 65535.
  return static_cast<int16_t>(LOWORD(lParam));
}

int32_t PointY(LPARAM lParam) {
  return static_cast<int16_t>(HIWORD(lParam));
}

// Both classes share one window procedure, icon and cursor. They differ only in class style, and
// CreateNativeControl picks the no-paint class for kWindowKindNoPaint.
constexpr wchar_t kClassName[] = L"UICustomControl";
constexpr wchar_t kNoPaintClassName[] = L"UICustomControlNoPaint";

// 0: not tried, 1: registered, -1: a registration failed (not retried).
int g_classesRegistered = 0;

// Registers the two classes once per process. If either registration fails, both count as failed
// and registration is never tried again, so from then on CreateNativeControl makes no window.
bool RegisterWindowClasses() {
  if (g_classesRegistered == 0) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &NativeUIElementWindowProc;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.hIcon = ::LoadIconW(nullptr, IDI_WINLOGO);
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.style = CS_DBLCLKS | CS_PARENTDC;
    windowClass.lpszClassName = kClassName;
    const bool first = ::RegisterClassExW(&windowClass) != 0;
    // The same structure is reused for the second class, with only the style and the name changed.
    windowClass.style = CS_DBLCLKS | CS_OWNDC;
    windowClass.lpszClassName = kNoPaintClassName;
    const bool second = ::RegisterClassExW(&windowClass) != 0;
    g_classesRegistered = first && second ? 1 : -1;
  }
  return g_classesRegistered == 1;
}

// Family keys are compared by address, so only the generic family object itself matches.
bool IsGeneric(UIElement* element) {
  return element->GetAppearanceImplementation(nullptr) == &UIAppearanceGeneric_Implementation;
}

bool KeyDown(int virtualKey) {
  // The high bit of GetKeyState is set while the key is down, as of the input message being
  // handled.
  return (::GetKeyState(virtualKey) & 0x8000) != 0;
}

// Reads modifiers from the keyboard state, for key events. MouseModifiers instead takes Shift and
// Ctrl from the mouse message's wParam.
uint32_t KeyModifierFlags() {
  uint32_t flags = 0;
  if (KeyDown(VK_SHIFT)) {
    flags |= UIInputModifiers::kShift;
  }
  if (KeyDown(VK_MENU)) {
    flags |= UIInputModifiers::kAlt;
  }
  if (KeyDown(VK_CONTROL)) {
    flags |= UIInputModifiers::kCtrl;
  }
  return flags;
}

// The element's own rectangle, with its origin at 0,0.
Box2i BoxOf(UIElement* element) {
  return Box2i(0, 0, element->GetWidth(), element->GetHeight());
}

bool Overlap(const Box2i& a, const Box2i& b) {
  return !Box2i::IsEmpty(Box2i::Intersect(a, b));
}

// Keeps each edge inside the signed 16-bit range before it goes into a GDI RECT. For example, x1 =
// 40000 becomes 32767 and x0 = -50000 becomes -32768.
Box2i ClampToGdi(const Box2i& box) {
  auto clamp = [](int32_t v) { return v < -32768 ? -32768 : (v > 32767 ? 32767 : v); };
  return Box2i(clamp(box.m_x0), clamp(box.m_y0), clamp(box.m_x1), clamp(box.m_y1));
}

// The origin of an element in another element's coordinates, through their common ancestor.
Vector2i OriginIn(UIElement* element, UIElement* ancestor, UIElement* target) {
  // Takes the frame origin in the parent's coordinates, converts it up to the root through
  // `ancestor`, then down into `target`'s coordinates.
  const Box2i frame = element->GetFrameBox();
  const Vector2i inAncestor = Vector2i(frame.m_x0, frame.m_y0);
  const Vector2i root = ancestor->ConvertPointToAncestor(inAncestor, nullptr);
  return target->ConvertPointFromAncestor(root, nullptr);
}

}  // namespace

// Every control starts in the native family; Create resolves the family again against the parent.
UICustomControl::UICustomControl() {
  RefreshAppearance(this, &UIAppearanceWin32_Implementation, nullptr);
}

UICustomControl::~UICustomControl() {
  // The drop target is detached first, so that a drag callback arriving later cannot reach the
  // destroyed control. The wheel deltas accumulated for this control are then dropped.
  ReleaseDropTarget();
  DiscardWheelDeltas(this);
}

void UICustomControl::SetAcceptsDrops() {
  // Without a window there is nothing to register with. CreateNativeControl calls this again once
  // the window exists.
  if (!HasHWND()) {
    return;
  }
  // Creates a single target lazily, and repeated calls keep it. Once the control stops accepting
  // drag types, the target is released.
  if (AcceptsDragTypes()) {
    if (m_dropTarget == nullptr) {
      m_dropTarget = new UICustomControlDropTarget(this);
    }
    return;
  }
  ReleaseDropTarget();
}

void UICustomControl::ReleaseDropTarget() {
  // The member is cleared before the target is released, so any call made during release finds no
  // target.
  UICustomControlDropTarget* target = m_dropTarget;
  if (target == nullptr) {
    return;
  }
  m_dropTarget = nullptr;
  target->ForgetOwner();  // A reference held elsewhere must not reach this control.
  target->Release();
}

// ---- Life ----

void UICustomControl::Create() {
  // Resolved against the parent's family; a control without a parent keeps its own.
  UIElement* parent = GetParent();
  // A parent's family wins over this control's own. ChooseAppearanceImplementation may still turn
  // the result into the generic family.
  RefreshAppearance(this,
                    parent != nullptr ? parent->GetAppearanceImplementation(nullptr)
                                      : GetAppearanceImplementation(nullptr),
                    nullptr);
  UIElement::Create();
}

UIAppearanceImplementationKey UICustomControl::ChooseAppearanceImplementation(
    UIAppearanceImplementationKey candidate,
    UIElement* parent) {
  // A windowless control under a framework control or under a window-layer window is always
  // generic. Otherwise the native key is kept only when it is the candidate, and any other
  // candidate becomes generic.
  if (m_windowKind == kWindowKindWindowless && parent != nullptr &&
      (FromElement(parent) != nullptr || UIWindowLayer::Get().IsWindow(parent))) {
    return &UIAppearanceGeneric_Implementation;
  }
  return candidate == &UIAppearanceWin32_Implementation ? candidate
                                                        : &UIAppearanceGeneric_Implementation;
}

void UICustomControl::CreateNativeControl() {
  // When no window is wanted or the classes could not be registered, the control stays without an
  // HWND, and every HasHWND-guarded path skips it.
  if (!NeedsNativeWindow() || !RegisterWindowClasses()) {
    return;
  }
  DWORD exStyle = 0;
  // WS_EX_CONTROLPARENT is set only for a container that is not itself a tab stop, so dialog tab
  // navigation steps into its child windows.
  if (!m_tabStop && m_controlsParent) {
    exStyle = WS_EX_CONTROLPARENT;
  }
  const Box2i frame = GetFrameBox();
  // The size comes from GetWidth and GetHeight. The element pointer is passed as the creation
  // parameter, which the window procedure receives in its CREATESTRUCT.
  const HWND window = ::CreateWindowExW(
      exStyle, m_windowKind == kWindowKindNoPaint ? kNoPaintClassName : kClassName, L"",
      WS_CHILD | (m_tabStop ? WS_TABSTOP : 0), frame.m_x0, frame.m_y0, GetWidth(), GetHeight(),
      GetParentWindowForCreation(), nullptr, ::GetModuleHandleW(nullptr),
      static_cast<UIElement*>(this));
  // If creation fails, no HWND is set, and neither text input nor the drop target is bound.
  if (window == nullptr) {
    return;
  }
  // SetHWND must come first, because SetAcceptsDrops returns early while the control has no HWND.
  SetHWND(window);
  BindTextInput();
  SetAcceptsDrops();
}

void UICustomControl::CreateSystemContext() {
  CXUIControl::CreateSystemContext();
  // Parent-drawn attributes are set after the base context exists. DestroySystemContext clears
  // them before the base tears the context down, in the reverse order.
  UpdateParentDrawnAttributes(true);
}

void UICustomControl::DestroySystemContext() {
  UpdateParentDrawnAttributes(false);
  CXUIControl::DestroySystemContext();
}

void UICustomControl::DestroyNativeWindow() {
  // The cursor must not stay hidden and held in a window that is gone.
  if (m_relativeMouseActive) {
    // Otherwise the cursor would stay hidden and clipped, and raw input would stay registered, for
    // a window that is gone.
    ReleaseRelativeMouse();
  }
  if (m_buttonsHeld != 0) {
    // Clearing the held-button bits first means a later button-up neither releases capture again
    // nor sends a release.
    m_buttonsHeld = 0;
    ReleaseMouse();
  }
  UnbindTextInput();
  // The memory DC was made by the first buffered paint, from this window's DC. It goes with the
  // window.
  if (m_memoryContext != nullptr) {
    ::DeleteDC(m_memoryContext);
    m_memoryContext = nullptr;
  }
  CXUIControl::DestroyNativeWindow();
}

void UICustomControl::SetWindowKind(int32_t kind) {
  m_windowKind = kind;
  // The next buffered paint creates a fresh memory DC with CreateCompatibleDC.
  if (m_memoryContext != nullptr) {
    ::DeleteDC(m_memoryContext);
    m_memoryContext = nullptr;
  }
}

void UICustomControl::AttachNativeWindowToParent() {
  UIElement* parent = GetParent();
  // Generic controls, and controls without a parent, never attach a native window here.
  if (parent == nullptr || IsGeneric(this)) {
    return;
  }
  if (UIWindowLayer::Get().IsWindow(parent)) {
    // Under a window-layer window, every kind except the windowless one attaches. Under any other
    // parent, IsWindowless decides.
    if (m_windowKind != kWindowKindWindowless) {
      CXUIControl::AttachNativeWindowToParent();
    }
    return;
  }
  if (!IsWindowless(this, false)) {
    CXUIControl::AttachNativeWindowToParent();
  }
}

int32_t UICustomControl::GetMetric(UIElementMetric code, void* context) {
  // A control that does not size to its children prefers its current size. For example, at 120x40
  // it caches and returns 120 and 40; any other metric goes to UIElement.
  if (!IsSizingToChildren()) {
    if (code == UIElementMetric::PreferredWidth) {
      CacheMetric(this, static_cast<int32_t>(code), GetWidth());
      return GetWidth();
    }
    if (code == UIElementMetric::PreferredHeight) {
      CacheMetric(this, static_cast<int32_t>(code), GetHeight());
      return GetHeight();
    }
  }
  return UIElement::GetMetric(code, context);
}

int32_t UICustomControl::HandleMessage(CXMessage& message) {
  // Messages named "action-event" stop here with 0 and never reach UIElement::HandleMessage.
  if (message.GetName().Equals("action-event")) {
    return 0;
  }
  return UIElement::HandleMessage(message);
}

// ---- Tree ----

UIElement* UICustomControl::AddChild(UIElement* child, UIElement* before) {
  // A null child returns null without calling the base.
  if (child == nullptr) {
    return nullptr;
  }
  UIElement* inserted = CXUIControl::AddChild(child, before);
  // A windowless child has no window to draw itself, so invalidating it makes the parent repaint
  // its area. Its parent-drawn attributes are also set.
  if (inserted != nullptr && IsWindowless(inserted, false)) {
    inserted->Invalidate();
    if (UICustomControlBase* control = FromElement(inserted)) {
      control->UpdateParentDrawnAttributes(true);
    }
  }
  return inserted;
}

void UICustomControl::WillRemoveChild(UIElement* child) {
  UIElement::WillRemoveChild(child);
  // Focus and hover pointers naming the leaving element are cleared, so later routing and focus
  // calls never reach it.
  if (m_focusedChild != nullptr && m_focusedChild->GetControlElement() == child) {
    m_focusedChild = nullptr;
  }
  if (m_hoveredChild != nullptr && m_hoveredChild->GetControlElement() == child) {
    m_hoveredChild = nullptr;
  }
}

void UICustomControl::ChildListChanged() {
  ForgetLostChildren();
}

void UICustomControl::RemoveFromParent() {
  // The parent repaints the area a visible windowless control covered. This is done before the
  // base removal, while the frame and the parent are still known.
  UpdateParentDrawnAttributes(false);
  if (IsWindowless(this, false) && IsVisible() && GetParent() != nullptr) {
    GetParent()->InvalidateRect(GetFrameBox());
  }
  CXUIControl::RemoveFromParent();
}

void UICustomControl::SetVisible(bool visible) {
  // A no-op when visibility does not change, so hover exit and invalidation are not repeated.
  if (visible == IsVisible()) {
    return;
  }
  // The pointer is cleared before MouseExited, so anything that runs inside it sees no hovered
  // child.
  if (UICustomControlBase* hovered = m_hoveredChild) {
    m_hoveredChild = nullptr;
    if (hovered->WantsHoverEvents()) {
      hovered->MouseExited();
    }
  }
  CXUIControl::SetVisible(visible);
  // The parent area is invalidated both when a windowless control appears and when it disappears.
  if (IsWindowless(this, false) && GetParent() != nullptr) {
    GetParent()->InvalidateRect(GetFrameBox());
  }
  UpdateParentDrawnAttributes(true);
}

int32_t UICustomControl::RouteCommand(int32_t kind, CXMessage* query) {
  // kRouteToSelf goes to the hovered child and kRouteToSelfAlso to the focused child, when there
  // is one. Everything else goes to UIElement.
  if (kind == kRouteToSelf && m_hoveredChild != nullptr) {
    return m_hoveredChild->GetControlElement()->RouteCommand(kind, query);
  }
  if (kind == kRouteToSelfAlso && m_focusedChild != nullptr) {
    return m_focusedChild->GetControlElement()->RouteCommand(kind, query);
  }
  return UIElement::RouteCommand(kind, query);
}

// ---- Focus ----

bool UICustomControl::HasFocus() {
  // While a child holds focus, the control itself reports no focus. A windowless control asks its
  // parent; a windowed one compares its HWND with GetFocus.
  if (m_focusedChild != nullptr) {
    return false;
  }
  if (IsWindowless(this, false)) {
    UICustomControlBase* parent = FromElement(GetParent());
    return parent != nullptr && parent->IsChildFocused(this);
  }
  return HasHWND() && ::GetFocus() == GetHWND();
}

void UICustomControl::FocusGained() {
  // Only the focused child is told; nothing else happens here on gaining focus.
  if (m_focusedChild != nullptr) {
    m_focusedChild->FocusGained();
  }
}

void UICustomControl::FocusLost() {
  // The child is cleared before its FocusLost runs, so HasFocus and routing during that call
  // already see no focused child.
  UICustomControlBase* child = m_focusedChild;
  if (child == nullptr) {
    return;
  }
  m_focusedChild = nullptr;
  child->FocusLost();
}

// ---- Repaint requests ----

void UICustomControl::Invalidate() {
  // Covers the whole content area, starting at the content offset. For example, offset (0,50) and
  // size 100x30 give the box (0,50)-(100,80); SaturatingAdd stops large offsets from wrapping.
  if (!IsVisible()) {
    return;
  }
  const Vector2i offset = m_contentOffset;
  InvalidateRect(Box2i(offset.m_x, offset.m_y, SaturatingAdd(offset.m_x, GetWidth()),
                       SaturatingAdd(offset.m_y, GetHeight())));
}

Vector2i UICustomControl::OffsetInParent() {
  // Frame origin minus content offset maps content coordinates to parent coordinates. For example,
  // frame x0 10 and content offset x 50 give -40, so content x 60 lands at parent x 20.
  const Box2i frame = GetFrameBox();
  return Vector2i(SaturatingSubtract(frame.m_x0, m_contentOffset.m_x),
                  SaturatingSubtract(frame.m_y0, m_contentOffset.m_y));
}

bool UICustomControl::HasUsableWindow() {
  const HWND window = GetHWND();
  // A window parked under the holding window, or a control with no parent, has no usable window
  // and gets no invalidation or scrolling.
  return window != nullptr && GetParent() != nullptr &&
         ::GetParent(window) != UIWindowServices::Get().GetHoldingWindow();
}

void UICustomControl::InvalidateRect(const Box2i& rectangle) {
  // Empty boxes, inverted boxes and hidden controls invalidate nothing.
  if (rectangle.m_isEmpty || rectangle.m_y1 < rectangle.m_y0 || rectangle.m_x1 < rectangle.m_x0 ||
      !IsVisible()) {
    return;
  }
  Box2i visible;
  // Only the part that ClipRectToVisible reports as visible goes on.
  if (!ClipRectToVisible(rectangle, visible)) {
    return;
  }
  UIElement* parent = GetParent();
  // A parent-painted control's own window draws nothing: its parent paints it.
  if (IsWindowless(this, true)) {
    if (parent == nullptr) {
      return;
    }
    const Box2i frame = GetFrameBox();
    // Moves the box into parent coordinates and keeps only the part inside this control's frame.
    const Box2i inParent = Box2i::Intersect(Box2i::Translated(visible, OffsetInParent()), frame);
    if (Box2i::IsEmpty(inParent)) {
      return;
    }
    // Framework parents get the box through their own InvalidateRect; a window-layer window gets
    // it through the element. Any other parent gets nothing.
    if (UICustomControlBase* custom = FromElement(parent)) {
      custom->InvalidateRect(inParent);
    } else if (UIWindowLayer::Get().IsWindow(parent)) {
      parent->InvalidateRect(inParent);
    }
    return;
  }
  if (!HasUsableWindow()) {
    return;
  }
  const HWND window = GetHWND();
  const Vector2i native = GetNativeContentOffset();
  // Subtracts the native content offset to get client coordinates, then clamps for GDI. FALSE
  // leaves the background un-erased.
  const Box2i client = ClampToGdi(Box2i::Translated(visible, Vector2i(-native.m_x, -native.m_y)));
  const RECT rect{client.m_x0, client.m_y0, client.m_x1, client.m_y1};
  ::InvalidateRect(window, &rect, FALSE);
}

void UICustomControl::InvalidateRegion(const ZarnRegion& region) {
  // Null, empty or hidden regions invalidate nothing.
  if (region.IsNull() || !ZarnRegion::IsNonEmpty(region) || !IsVisible()) {
    return;
  }
  UIElement* parent = GetParent();
  // A parent-painted control's own window draws nothing: its parent paints it.
  if (IsWindowless(this, true)) {
    if (parent == nullptr) {
      return;
    }
    // The same shift into parent coordinates and frame clip as InvalidateRect, done with regions.
    const ZarnRegion inParent = ZarnRegion::Intersect(ZarnRegion::Offset(region, OffsetInParent()),
                                                      ZarnRegion::FromBox(GetFrameBox()));
    if (FromElement(parent) != nullptr || UIWindowLayer::Get().IsWindow(parent)) {
      parent->InvalidateRegion(inParent);
    }
    return;
  }
  if (!HasUsableWindow()) {
    return;
  }
  const HWND window = GetHWND();
  const Vector2i native = GetNativeContentOffset();
  ZarnRegion client = ZarnRegion::Offset(region, Vector2i(-native.m_x, -native.m_y));
  // If no HRGN can be made from the region, nothing is invalidated.
  if (const HRGN handle = ZarnRegion::GetHRGN(client)) {
    ::InvalidateRgn(window, handle, FALSE);
  }
}

UICustomControlScrollCalls ExchangeUICustomControlScrollCalls(
    const UICustomControlScrollCalls& calls) {
  // Returns the previous calls, so a caller can restore them.
  const UICustomControlScrollCalls previous = g_scrollCalls;
  g_scrollCalls = calls;
  return previous;
}

bool UICustomControl::MoveDrawnPixels(Vector2i delta) {
  // Returns false for windowless controls and windows that are not usable, leaving the caller to
  // repaint. SW_INVALIDATE invalidates the exposed strip, and SW_SCROLLCHILDREN moves child
  // windows along.
  if (IsWindowless(this, false) || !HasUsableWindow()) {
    return false;
  }
  return g_scrollCalls.scrollWindowEx(GetHWND(), delta.m_x, delta.m_y, nullptr, nullptr, nullptr,
                                      nullptr, SW_INVALIDATE | SW_SCROLLCHILDREN) != ERROR;
}

void UICustomControl::RedrawAsNecessary() {
  // Only a visible control with a window queues a redraw.
  if (!IsVisible() || !HasHWND()) {
    return;
  }
  // The safe pointer and the dynamic_cast let the queued step skip a control that is gone or no
  // longer a UICustomControl by the time post-layout runs.
  CXSafePointer<UIElement> self(this);
  QueuePostLayout(this, "UICustomControl::RedrawAsNecessary", [self](uint32_t) {
    auto* control = dynamic_cast<UICustomControl*>(self.Get());
    if (control != nullptr && control->HasHWND() && control->IsVisible()) {
      ::RedrawWindow(control->GetHWND(), nullptr, nullptr, RDW_UPDATENOW | RDW_NOCHILDREN);
    }
  });
}

// ---- Painting ----

void UICustomControl::Paint(ZarnGraf& graf) {
  // Only a control that has its own pixels fills its background, with colour 0 of its appearance
  // or else of the graf. A parent-painted control leaves the parent's drawing in place; children
  // paint in both cases.
  if (!IsWindowless(this, true)) {
    const CXRefPtr<UIAppearanceColors> colors = GetAppearanceColors();
    const CXColor background = colors != nullptr ? colors->GetColor(0) : graf.GetColor(0);
    graf.FillRect(BoxOf(this), background);
  }
  PaintChildren(graf);
}

// Returns the part of the box at the native content offset that the element covers. Hidden
// elements cover nothing, and elements that are not framework controls cover their whole box. A
// control's own hit area counts only when asked for or when it is not parent-painted.
ZarnRegion UICustomControl::GetOpaqueRegion(UIElement* element, bool ownHitAreaAlwaysCounts) {
  if (!element->IsVisible()) {
    return ZarnRegion();
  }
  UICustomControlBase* custom = FromElement(element);
  if (custom == nullptr) {
    return ZarnRegion::FromBox(BoxOf(element));
  }
  ZarnRegion own;
  if (ownHitAreaAlwaysCounts || !IsWindowless(element, true)) {
    own = custom->GetContentRegion(kRegionHitArea);
  }
  const Vector2i n = element->GetNativeContentOffset();
  const ZarnRegion box =
      ZarnRegion::FromBox(Box2i(n.m_x, n.m_y, SaturatingAdd(n.m_x, element->GetWidth()),
                                SaturatingAdd(n.m_y, element->GetHeight())));
  if (element->GetFirstChild() != nullptr) {
    // When the control's own area already fills the box, the children cannot add anything and are
    // skipped.
    if (!ZarnRegion::IsNonEmpty(ZarnRegion::Subtract(box, own))) {
      return box;
    }
    // Each visible child is added at its frame origin. The recursion does not count a
    // parent-painted child's own hit area.
    for (UIElement* child = element->GetLastChild(); child != nullptr;
         child = child->GetPreviousSibling()) {
      if (!child->IsVisible()) {
        continue;
      }
      const Box2i frame = child->GetFrameBox();
      own = ZarnRegion::Union(
          own, ZarnRegion::Offset(GetOpaqueRegion(child, false), Vector2i(frame.m_x0, frame.m_y0)));
    }
  }
  return ZarnRegion::Intersect(own, box);
}

void UICustomControl::ExcludeCoveredAreas(UIElement* element, ZarnRegion& region) {
  // Removes from `region` whatever is covered. That is the earlier siblings of the element and of
  // each ancestor, whose full hit areas count, and then the element's own children.
  const Box2i ownBox = BoxOf(element);
  for (UIElement* ancestor = element; ancestor != nullptr && ancestor->GetParent() != nullptr;
       ancestor = ancestor->GetParent()) {
    for (UIElement* sibling = ancestor->GetPreviousSibling(); sibling != nullptr;
         sibling = sibling->GetPreviousSibling()) {
      // The sibling's origin in the element's coordinates, so its opaque region lines up with
      // `region`.
      const Vector2i origin = OriginIn(sibling, ancestor->GetParent(), element);
      const Box2i siblingBox =
          Box2i(origin.m_x, origin.m_y, SaturatingAdd(origin.m_x, sibling->GetWidth()),
                SaturatingAdd(origin.m_y, sibling->GetHeight()));
      // Siblings whose boxes miss the element are skipped without computing their regions.
      if (Overlap(siblingBox, ownBox)) {
        region = ZarnRegion::Subtract(region,
                                      ZarnRegion::Offset(GetOpaqueRegion(sibling, true), origin));
      }
    }
  }
  for (UIElement* child = element->GetLastChild(); child != nullptr;
       child = child->GetPreviousSibling()) {
    const Box2i frame = child->GetFrameBox();
    // A child counts only when its frame overlaps the element's box.
    if (Overlap(frame, ownBox)) {
      region = ZarnRegion::Subtract(region, ZarnRegion::Offset(GetOpaqueRegion(child, false),
                                                               Vector2i(frame.m_x0, frame.m_y0)));
    }
  }
}

void UICustomControl::PaintRegionBuffered(HDC target,
                                          UIElement* element,
                                          HDC* memoryContext,
                                          const ZarnRegion& clientRegion,
                                          const PaintCallback& paint) {
  // Paints only the uncovered part of the update region through an off-screen bitmap, then copies
  // it to the window.
  const Vector2i n = element->GetNativeContentOffset();
  // The memory DC is made on the first call and kept in the caller's slot. The owner deletes it in
  // DestroyNativeWindow or SetWindowKind.
  if (*memoryContext == nullptr) {
    *memoryContext = ::CreateCompatibleDC(target);
  }
  const Box2i box = BoxOf(element);
  // Area the control has grown into since its last paint is filled straight on the target with
  // CXColor(1, 1, 1, 1). For example, growing from 100x50 to 120x50 fills the strip from x 100 to
  // 120.
  if (auto* custom = dynamic_cast<UICustomControl*>(element)) {
    const ZarnRegion fresh = ZarnRegion::Subtract(ZarnRegion::FromBox(box),
                                                  ZarnRegion::FromBox(custom->m_lastPaintedBox));
    if (ZarnRegion::IsNonEmpty(fresh)) {
      ZarnGraf white(target, nullptr);
      white.FillRegion(fresh, CXColor(1, 1, 1, 1));
    }
    custom->m_lastPaintedBox = box;
  }
  // The region is shifted from client into content coordinates by the native offset, and covered
  // parts are removed. If nothing remains, nothing is drawn.
  ZarnRegion region = ZarnRegion::Offset(clientRegion, n);
  ExcludeCoveredAreas(element, region);
  if (region.IsNull() || !ZarnRegion::IsNonEmpty(region)) {
    return;
  }
  const Box2i bounds = ZarnRegion::GetBounds(region);
  // The bitmap is only as large as the bounds of what remains. For example, bounds (10,20)-(60,50)
  // with n = (0,0) give x0 10, y0 20 and a 50x30 bitmap.
  const int32_t x0 = SaturatingSubtract(bounds.m_x0, n.m_x);
  const int32_t y0 = SaturatingSubtract(bounds.m_y0, n.m_y);
  const int32_t width = SaturatingSubtract(SaturatingSubtract(bounds.m_x1, n.m_x), x0);
  const int32_t height = SaturatingSubtract(SaturatingSubtract(bounds.m_y1, n.m_y), y0);
  const HDC memory = *memoryContext;
  // This shift puts the top-left of the bounds at bitmap pixel 0,0.
  const Vector2i toBuffer(-SaturatingAdd(x0, n.m_x), -SaturatingAdd(y0, n.m_y));
  ZarnRegion inBuffer = ZarnRegion::Offset(region, toBuffer);
  ::SelectClipRgn(memory, ZarnRegion::GetHRGN(inBuffer));
  const HBITMAP buffer = ::CreateCompatibleBitmap(target, width, height);
  const HGDIOBJ previous = ::SelectObject(memory, buffer);
  {
    // The override is pushed so that colours resolve as this element's while it paints; it is
    // popped before the copy.
    UIElement::PushAppearanceOverride(element);
    ZarnGraf graf(memory, element->GetAppearanceColors());
    graf.PushClip(inBuffer, toBuffer);
    paint(graf);
    graf.PopClip();
    UIElement::PopAppearanceOverride(element);
  }
  // The copy is clipped to the same region in client coordinates. Both clips are reset and the old
  // bitmap is selected back in before the buffer is deleted, because GDI does not delete a bitmap
  // that is still selected.
  ZarnRegion inClient = ZarnRegion::Offset(region, Vector2i(-n.m_x, -n.m_y));
  ::SelectClipRgn(target, ZarnRegion::GetHRGN(inClient));
  ::BitBlt(target, x0, y0, width, height, memory, 0, 0, SRCCOPY);
  ::SelectClipRgn(target, nullptr);
  ::SelectClipRgn(memory, nullptr);
  ::SelectObject(memory, previous);
  ::DeleteObject(buffer);
}

void UICustomControl::HandParentPaintedUpdate(HWND window, UIElement* element) {
  // The window's own pixels are its parent's drawing: what Windows asks it to repaint (say,
  // where a child window was hidden or moved away) the parent must paint again.
  const HRGN update = ::CreateRectRgn(0, 0, 0, 0);
  // The update region is read before BeginPaint validates it. The empty Begin/EndPaint pair stops
  // Windows from sending WM_PAINT again for this window.
  const int complexity = ::GetUpdateRgn(window, update, FALSE);
  PAINTSTRUCT ps{};
  ::BeginPaint(window, &ps);
  ::EndPaint(window, &ps);
  // An error or an empty update region leaves nothing to hand on.
  if (complexity == ERROR || complexity == NULLREGION) {
    ::DeleteObject(update);
    return;
  }
  const ZarnRegion inClient = ZarnRegion::FromHRGN(update);  // Owns the handle from here.
  UIElement* parent = element->GetParent();
  if (parent == nullptr) {
    // From here the region owns the handle, so returning early does not leak it.
    return;
  }
  // Straight to the parent: asking the element itself could land on this window again.
  const Box2i frame = element->GetFrameBox();
  const Vector2i native = element->GetNativeContentOffset();
  const Vector2i content = element->GetContentOffset();
  // Client plus native offset gives content, and content minus the content offset plus the frame
  // origin gives parent. For example, n = 0, frame x0 30 and content offset 0 send client x 5 to
  // parent x 35.
  const Vector2i clientToParent(
      SaturatingAdd(native.m_x, SaturatingSubtract(frame.m_x0, content.m_x)),
      SaturatingAdd(native.m_y, SaturatingSubtract(frame.m_y0, content.m_y)));
  parent->InvalidateRegion(ZarnRegion::Intersect(ZarnRegion::Offset(inClient, clientToParent),
                                                 ZarnRegion::FromBox(frame)));
  // A parent window without WS_CLIPCHILDREN invalidates its children along, this window
  // included; left so, each paint here would ask for the next. Child windows keep theirs.
  ::RedrawWindow(window, nullptr, nullptr, RDW_VALIDATE | RDW_NOCHILDREN);
}

void UICustomControl::HandlePaint(HWND window,
                                  UIElement* element,
                                  int32_t kind,
                                  HDC* memoryContext,
                                  const PaintCallback& paint) {
  RECT update{};
  // With no update rectangle there is nothing to paint, and nothing is validated.
  if (!::GetUpdateRect(window, &update, FALSE)) {
    return;
  }
  if (kind == kWindowKindNoPaint) {
    ::ValidateRect(window, nullptr);
    return;
  }
  if (kind == kWindowKindParentPainted) {
    HandParentPaintedUpdate(window, element);
    return;
  }
  PAINTSTRUCT ps{};
  const HDC dc = ::BeginPaint(window, &ps);
  if (dc == nullptr || ::IsRectEmpty(&ps.rcPaint)) {
    ::EndPaint(window, &ps);
    return;
  }
  UIElement::PushAppearanceOverride(element);
  const Vector2i n = element->GetNativeContentOffset();
  // The direct kinds paint straight into the window DC, clipped to the element's box. Every other
  // kind goes through the buffered path.
  if (kind == kWindowKindDirect || kind == kWindowKindDirectAndParent) {
    ZarnGraf graf(dc, element->GetAppearanceColors());
    graf.PushClip(ZarnRegion::FromBox(BoxOf(element)), Vector2i(-n.m_x, -n.m_y));
    paint(graf);
    graf.PopClip();
  } else {
    ZarnRegion system;
    const HRGN systemRegion = ::CreateRectRgn(0, 0, 0, 0);
    // GetRandomRgn with SYSRGN reports the visible region in screen coordinates, hence the shift
    // by the client origin. If it does not return 1, the whole element box is used.
    if (::GetRandomRgn(dc, systemRegion, SYSRGN) == 1) {
      POINT origin{0, 0};
      ::ClientToScreen(window, &origin);
      ::OffsetRgn(systemRegion, -origin.x, -origin.y);
      system = ZarnRegion::FromHRGN(systemRegion);  // The region owns the handle from here.
    } else {
      ::DeleteObject(systemRegion);
      system = ZarnRegion::FromBox(BoxOf(element));
    }
    std::vector<Box2i> rectangles;
    ZarnRegion::GetRectangles(system, rectangles);
    // A single rectangle becomes a plain box. The result is then cut to the rectangle BeginPaint
    // reported.
    const ZarnRegion asRectangles = rectangles.size() == 1 ? ZarnRegion::FromBox(rectangles.front())
                                                           : ZarnRegion::FromRectangles(rectangles);
    const ZarnRegion clientRegion = ZarnRegion::Intersect(
        asRectangles, ZarnRegion::FromBox(Box2i(ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right,
                                                ps.rcPaint.bottom)));
    PaintRegionBuffered(dc, element, memoryContext, clientRegion, paint);
  }
  ::EndPaint(window, &ps);
  // Pushed after BeginPaint and popped after EndPaint, so the override spans the whole paint.
  UIElement::PopAppearanceOverride(element);
}

// ---- Input ----

void UICustomControl::CaptureMouse() {
  // Without a window there is nothing to capture. ReleaseMouse releases capture from whichever
  // window of this thread holds it.
  if (HasHWND()) {
    ::SetCapture(GetHWND());
  }
}

void UICustomControl::ReleaseMouse() {
  ::ReleaseCapture();
}

// ---- Relative mouse mode ----

UIRelativeMouseCalls ExchangeUIRelativeMouseCalls(const UIRelativeMouseCalls& calls) {
  const UIRelativeMouseCalls previous = g_relativeMouseCalls;
  g_relativeMouseCalls = calls;
  return previous;
}

double ScaleRawMouseMovement(int32_t d) {
  // Moves under 20 units are squared with their sign kept and scaled by 0.1. For example, 5 gives
  // 2.5, -10 gives -10 and 19 gives 36.1; moves of 20 or more pass unchanged.
  const double movement = d;
  if (d > -20 && d < 20) {
    return (movement < 0 ? -movement : movement) * movement * 0.1;
  }
  return movement;
}

void UICustomControl::SetRelativeMouseMode(int32_t mode) {
  // Only mode 1 engages. The change takes effect at once only for a focused window; otherwise
  // WM_SETFOCUS and WM_KILLFOCUS apply it later. The mode is stored either way.
  if (mode == m_relativeMouseMode) {
    return;
  }
  if (HasHWND()) {
    const bool focused = CXUIControl::HasFocus();
    if (m_relativeMouseMode == 1 && focused) {
      ReleaseRelativeMouse();
    }
    if (mode == 1 && focused) {
      EngageRelativeMouse();
    }
  }
  m_relativeMouseMode = mode;
}

void UICustomControl::EngageRelativeMouse() {
  // This is also called again on WM_SIZE. Each call hides the cursor once more, and the saved
  // position is taken only on the first call.
  const UIRelativeMouseCalls& calls = g_relativeMouseCalls;
  m_relativeMouseActive = true;
  RECT box = {};
  ::GetWindowRect(GetHWND(), &box);
  calls.showCursor(FALSE);
  if (!g_cursorSaved && calls.getCursorPos(&g_savedCursor)) {
    g_cursorSaved = true;
  }
  CaptureMouse();
  // Clips the cursor to the window rectangle in screen coordinates. Raw mouse input is then
  // registered to this window.
  calls.clipCursor(&box);
  const RAWINPUTDEVICE device = MouseDevice(0, GetHWND());
  calls.registerRawInputDevices(&device, 1, sizeof(device));
}

void UICustomControl::ReleaseRelativeMouse() {
  const UIRelativeMouseCalls& calls = g_relativeMouseCalls;
  // The clip is lifted before the cursor is moved back to where it was saved.
  calls.clipCursor(nullptr);
  if (g_cursorSaved) {
    calls.setCursorPos(g_savedCursor.x, g_savedCursor.y);
    g_cursorSaved = false;
  }
  // ShowCursor counts its calls, so the loop undoes as many hides as repeated engages made.
  while (calls.showCursor(TRUE) < 0) {
  }
  ReleaseMouse();
  m_relativeMouseActive = false;
  // RIDEV_REMOVE is used with a null target, as raw-input removal needs.
  const RAWINPUTDEVICE device = MouseDevice(RIDEV_REMOVE, nullptr);
  calls.registerRawInputDevices(&device, 1, sizeof(device));
}

void UICustomControl::HandleRawInput(LPARAM lParam, double time) {
  static_assert(sizeof(RAWINPUTHEADER) == 24 && sizeof(RAWINPUT) == 48);
  // Raw input is ignored unless relative mode is engaged.
  if (!m_relativeMouseActive) {
    return;
  }
  RAWINPUT input = {};
  UINT size = sizeof(input);
  const UINT read = g_relativeMouseCalls.getRawInputData(
      reinterpret_cast<HRAWINPUT>(lParam), RID_INPUT, &input, &size, sizeof(RAWINPUTHEADER));
  // A failed read, a short read or a non-mouse record is dropped, and so is a record with no
  // movement.
  if (read == static_cast<UINT>(-1) || read < sizeof(RAWINPUTHEADER) ||
      input.header.dwType != RIM_TYPEMOUSE) {
    return;
  }
  const LONG dx = input.data.mouse.lLastX;
  const LONG dy = input.data.mouse.lLastY;
  if (dx == 0 && dy == 0) {
    return;
  }
  POINT cursor = {0, 0};
  g_relativeMouseCalls.getCursorPos(&cursor);
  const Vector2i n = GetNativeContentOffset();
  // The position sent is the cursor's screen position plus the native content offset.
  CXMessageUserActionEvent event(time, this,
                                 Vector2(static_cast<float>(ScaleRawMouseMovement(dx)),
                                         static_cast<float>(ScaleRawMouseMovement(dy))),
                                 Vector2(static_cast<float>(SaturatingAdd(cursor.x, n.m_x)),
                                         static_cast<float>(SaturatingAdd(cursor.y, n.m_y))));
  SendAction(event);
}

Vector2i UICustomControl::ContentPoint(LPARAM lParam) {
  // Client coordinates plus the native content offset. For example, client (5,7) with n = (0,100)
  // gives (5,107).
  const Vector2i n = GetNativeContentOffset();
  return Vector2i(SaturatingAdd(PointX(lParam), n.m_x), SaturatingAdd(PointY(lParam), n.m_y));
}

// Shift and Ctrl come from the message's MK flags. Alt comes from GetKeyState, because mouse
// messages carry no Alt flag. The time is wall-clock milliseconds.
UIInputModifiers UICustomControl::MouseModifiers(WPARAM wParam) {
  UIInputModifiers modifiers;
  if ((wParam & MK_SHIFT) != 0) {
    modifiers.flags |= UIInputModifiers::kShift;
  }
  if ((wParam & MK_CONTROL) != 0) {
    modifiers.flags |= UIInputModifiers::kCtrl;
  }
  if (KeyDown(VK_MENU)) {
    modifiers.flags |= UIInputModifiers::kAlt;
  }
  modifiers.time = CXTime::Now().GetMilliseconds();
  return modifiers;
}

void UICustomControl::SendAction(CXMessageUserActionEvent& event) {
  // Delivered at once to this control's own HandleMessage.
  HandleMessage(event);
}

void UICustomControl::HandleMouseMove(WPARAM wParam, LPARAM lParam, double time) {
  const Vector2i p = ContentPoint(lParam);
  // On the first move after entering, the last position is reset, so that move's delta is zero.
  // TrackMouseEvent asks for WM_MOUSELEAVE, and the control counts as inside only if that request
  // succeeds.
  if (!m_pointerInside) {
    m_lastMousePosition = p;
    TRACKMOUSEEVENT track{};
    track.cbSize = sizeof(track);
    track.dwFlags = TME_LEAVE;
    track.hwndTrack = GetHWND();
    if (::TrackMouseEvent(&track)) {
      m_pointerInside = true;
      if (WantsHoverEvents()) {
        MouseEntered(p);
      }
    }
  }
  CXSafePointer<UIElement> self(this);
  const UIInputModifiers modifiers = MouseModifiers(wParam);
  // A move is a drag only while a button flag is set in wParam and the left bit is held here;
  // otherwise it is a hover, if hover events are wanted.
  if ((wParam & (MK_LBUTTON | MK_RBUTTON)) != 0 && (m_buttonsHeld & 0x1) != 0) {
    MouseEvent(p, modifiers, kMouseDrag);
  } else if (WantsHoverEvents()) {
    MouseEvent(p, modifiers, kMouseHover);
  }
  // Mouse handlers may destroy the control, so it is checked before its members are touched again.
  if (self.Get() == nullptr) {
    return;
  }
  const Vector2i delta(p.m_x - m_lastMousePosition.m_x, p.m_y - m_lastMousePosition.m_y);
  m_lastMousePosition = p;
  if (delta.m_x != 0 || delta.m_y != 0) {
    CXMessageUserActionEvent event(
        time, this, Vector2(static_cast<float>(delta.m_x), static_cast<float>(delta.m_y)),
        Vector2(static_cast<float>(p.m_x), static_cast<float>(p.m_y)));
    SendAction(event);
  }
}

void UICustomControl::HandleLeftDown(WPARAM wParam, LPARAM lParam, bool doubleClick, double time) {
  CXSafePointer<UIElement> self(this);
  // SetFocus can run focus handlers that destroy the control, hence the check after it.
  if (m_focusOnClick && HasHWND()) {
    ::SetFocus(GetHWND());
  }
  if (self.Get() == nullptr) {
    return;
  }
  const Vector2i p = ContentPoint(lParam);
  // Capture is taken only for the first held button. Bit 0x1 is the left button and 0x2 the right.
  if (m_buttonsHeld == 0) {
    CaptureMouse();
  }
  m_buttonsHeld |= 0x1;
  MouseEvent(p, MouseModifiers(wParam), doubleClick ? kMouseDoubleClick : kMousePress);
  if (self.Get() != nullptr) {
    CXMessageUserActionEvent event(time, this, CXMessageUserActionEvent::kButtonPressed, 0,
                                   Vector2(static_cast<float>(p.m_x), static_cast<float>(p.m_y)));
    SendAction(event);
  }
}

void UICustomControl::HandleLeftUp(WPARAM wParam, LPARAM lParam, double time) {
  CXSafePointer<UIElement> self(this);
  const Vector2i p = ContentPoint(lParam);
  // Capture is released and the release is sent only if the left press was seen. The action event
  // is sent either way.
  if ((m_buttonsHeld & 0x1) != 0) {
    m_buttonsHeld &= ~0x1u;
    if (m_buttonsHeld == 0) {
      ReleaseMouse();
    }
    MouseEvent(p, MouseModifiers(wParam), kMouseRelease);
  }
  if (self.Get() != nullptr) {
    CXMessageUserActionEvent event(time, this, CXMessageUserActionEvent::kButtonReleased, 0,
                                   Vector2(static_cast<float>(p.m_x), static_cast<float>(p.m_y)));
    SendAction(event);
  }
}

void UICustomControl::HandleRightDown(LPARAM lParam, double time) {
  CXSafePointer<UIElement> self(this);
  if (m_focusOnClick && HasHWND()) {
    ::SetFocus(GetHWND());
  }
  if (self.Get() == nullptr) {
    return;
  }
  // The context menu gets content coordinates plus a screen point. The action event carries the
  // plain client coordinates.
  POINT client{PointX(lParam), PointY(lParam)};
  if (m_buttonsHeld == 0) {
    CaptureMouse();
  }
  m_buttonsHeld |= 0x2;
  POINT screen = client;
  ::ClientToScreen(GetHWND(), &screen);
  ContextMenuEvent(ContentPoint(lParam), Vector2i(screen.x, screen.y));
  if (self.Get() != nullptr) {
    CXMessageUserActionEvent event(
        time, this, CXMessageUserActionEvent::kButtonPressed, 1,
        Vector2(static_cast<float>(client.x), static_cast<float>(client.y)));
    SendAction(event);
  }
}

void UICustomControl::HandleRightUp(LPARAM lParam, double time) {
  // Clears the right bit and releases capture once no button is held; the release action is always
  // sent.
  if (m_buttonsHeld != 0) {
    m_buttonsHeld &= ~0x2u;
    if (m_buttonsHeld == 0) {
      ReleaseMouse();
    }
  }
  CXMessageUserActionEvent event(
      time, this, CXMessageUserActionEvent::kButtonReleased, 1,
      Vector2(static_cast<float>(PointX(lParam)), static_cast<float>(PointY(lParam))));
  SendAction(event);
}

bool UICustomControl::ContextMenuEvent(Vector2i point, Vector2i screenPoint) {
  // The first visible windowless child, in child order, whose frame holds the point gets the event
  // in its own coordinates. With no such child the result is false.
  for (UIElement* child = GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
    if (!child->IsVisible()) {
      continue;
    }
    UICustomControlBase* windowless = AsWindowless(child, false);
    if (windowless != nullptr && Box2i::Contains(child->GetFrameBox(), point)) {
      return windowless->ContextMenuEvent(PointIntoChild(child, point), screenPoint);
    }
  }
  return false;
}

void UICustomControl::UpdateCursor() {
  // The cursor is set only while the pointer is inside, falling back to the arrow.
  if (!m_pointerInside) {
    return;
  }
  ::SetCursor(m_cursor != nullptr ? m_cursor->GetHandle() : ::LoadCursorW(nullptr, IDC_ARROW));
}

LRESULT UICustomControl::HandleSetCursor(WPARAM wParam, LPARAM lParam) {
  // Only the control's own window is handled here. If the "set-mouse-cursor" query is handled
  // (returns 0), the handler has set the cursor; otherwise m_cursor is used, and failing both the
  // base decides.
  if (reinterpret_cast<HWND>(wParam) == GetHWND()) {
    CXMessage query("set-mouse-cursor", this);
    if (HandleMessage(query) == 0) {
      return TRUE;
    }
    if (m_cursor != nullptr) {
      ::SetCursor(m_cursor->GetHandle());
      return TRUE;
    }
  }
  return CXUIControl::HandleWindowMessage(WM_SETCURSOR, wParam, lParam);
}

LRESULT UICustomControl::HandleHitTest(WPARAM wParam, LPARAM lParam) {
  // Goes from screen to client to content coordinates. Points outside the shape region return
  // HTTRANSPARENT, which passes the hit on to the window beneath in the same thread.
  POINT point{PointX(lParam), PointY(lParam)};
  ::MapWindowPoints(nullptr, GetHWND(), &point, 1);
  const Vector2i n = GetNativeContentOffset();
  const Vector2i content(SaturatingAdd(point.x, n.m_x), SaturatingAdd(point.y, n.m_y));
  if (RegionContainsPoint(content, kRegionShape)) {
    return CXUIControl::HandleWindowMessage(WM_NCHITTEST, wParam, lParam);
  }
  return HTTRANSPARENT;
}

// ---- Keys ----

void UICustomControl::SendKeyActionEvent(int32_t kind, int32_t virtualKey) {
  // The event time is monotonic seconds, while the modifier time is wall-clock milliseconds.
  UIInputModifiers modifiers;
  modifiers.flags = KeyModifierFlags();
  modifiers.time = CXTime::Now().GetMilliseconds();
  CXMessageUserActionEvent event(CXTime::GetMonotonicSeconds(), this, kind, virtualKey, modifiers);
  SendAction(event);
}

bool UICustomControl::SendCharacter(uint32_t codePoint, bool functionKey) {
  // Sends a one-code-point string. The result is KeyEvent's, where false means it was not handled.
  UIKeyInput input;
  input.modifiers.flags = KeyModifierFlags() | (functionKey ? UIInputModifiers::kFunctionKey : 0);
  input.modifiers.time = CXTime::Now().GetMilliseconds();
  CXStringEdit text;
  text.AppendCodePoint(codePoint);
  input.text = FromEdit(text);
  return KeyEvent(input);
}

void UICustomControl::HandleKeyDown(UINT /*message*/, WPARAM wParam, LPARAM /*lParam*/) {
  const auto virtualKey = static_cast<int32_t>(wParam);
  CXSafePointer<UIElement> self(this);
  // Order: action event, raw key event, then the mapped key. The control is checked after each
  // step, since any of them may destroy it.
  SendKeyActionEvent(CXMessageUserActionEvent::kKeyPressed, virtualKey);
  if (self.Get() == nullptr) {
    return;
  }
  UIInputModifiers raw;
  raw.flags = UIInputModifiers::kKeyPressed;
  raw.time = CXTime::Now().GetMilliseconds();
  RawKeyEvent(virtualKey, raw);
  if (self.Get() == nullptr) {
    return;
  }
  uint32_t code = 0;
  // These navigation keys become fixed code points, sent as function-key characters. Other keys
  // send nothing here.
  switch (virtualKey) {
    case VK_HOME:
      code = 1;
      break;
    case VK_END:
      code = 4;
      break;
    case VK_PRIOR:
      code = 11;
      break;
    case VK_NEXT:
      code = 12;
      break;
    case VK_LEFT:
      code = 28;
      break;
    case VK_RIGHT:
      code = 29;
      break;
    case VK_UP:
      code = 30;
      break;
    case VK_DOWN:
      code = 31;
      break;
    case VK_DELETE:
      code = 127;
      break;
    default:
      break;
  }
  if (code != 0) {
    SendCharacter(code, true);
  }
}

void UICustomControl::HandleCharacter(WPARAM wParam, LPARAM lParam) {
  const auto character = static_cast<uint32_t>(wParam);
  bool functionKey = false;
  // Code 8 counts as a function key only while Backspace is physically down. Otherwise bit 24 (the
  // extended-key flag) or code 127 marks a function key.
  if (character == 8) {
    functionKey = KeyDown(VK_BACK);
  } else {
    functionKey = (lParam & (1 << 24)) != 0 || character == 127;
  }
  CXSafePointer<UIElement> self(this);
  // A character KeyEvent leaves unhandled falls through to dialog handling.
  if (!SendCharacter(character, functionKey) && self.Get() != nullptr) {
    HandleDialogKey(character);
  }
}

void UICustomControl::HandleDialogKey(uint32_t character) {
  UIWindowServices& services = UIWindowServices::Get();
  UIElement* window = services.FindEnclosingWindow(this);
  if (window == nullptr) {
    return;
  }
  // Codes 13 and 27 are routed as hotkey messages to the enclosing window's children, code 9 moves
  // dialog focus, and any other code is dropped.
  if (character == 13 || character == 27) {
    CXMessage hotkey(character == 13 ? "win32-enter-hotkey" : "win32-escape-hotkey", this);
    window->RouteCommand(kRouteToChildren, &hotkey);
    return;
  }
  if (character != 9) {
    return;
  }
  const HWND dialog = GetElementHWND(window);
  if (dialog == nullptr) {
    return;
  }
  // When the dialog itself has focus, null is passed, so tabbing starts from the first item; Shift
  // reverses the direction.
  HWND focused = ::GetFocus();
  if (focused == dialog) {
    focused = nullptr;
  }
  static_cast<void>(MoveFocusToNextTabItem(dialog, focused, KeyDown(VK_SHIFT)));
}

// ---- Window procedure ----

LRESULT UICustomControl::HandleWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // The time is taken once and shared by every handler for this message.
  const double time = CXTime::GetMonotonicSeconds();
  switch (message) {
    case WM_SIZE:
      // WM_SIZE is consumed without reaching the base.
      if (m_relativeMouseActive) {
        EngageRelativeMouse();  // The cursor clip follows the new window rectangle.
      }
      return 0;
    case WM_SETFOCUS:
      if (m_relativeMouseMode == 1) {
        EngageRelativeMouse();
      }
      FocusGained();
      return 0;
    case WM_KILLFOCUS:
      if (m_relativeMouseMode == 1) {
        ReleaseRelativeMouse();
      }
      FocusLost();
      return 0;
    case WM_PAINT:
      HandlePaint(GetHWND(), this, m_windowKind, &m_memoryContext,
                  [this](ZarnGraf& graf) { Paint(graf); });
      return 0;
    // Returning 1 reports the background as erased, since painting covers the whole area itself.
    case WM_ERASEBKGND:
      return 1;
    case WM_SETCURSOR:
      return HandleSetCursor(wParam, lParam);
    case WM_NCHITTEST:
      return HandleHitTest(wParam, lParam);
    case WM_NCPAINT:
      return 0;
    // The dialog manager passes arrows, all keys and characters to this control. Tab therefore
    // arrives as WM_CHAR and is handled by HandleDialogKey.
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTALLKEYS | DLGC_WANTCHARS;
    case WM_INPUT:
      HandleRawInput(lParam, time);
      return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      // If the control survives, the base still sees the key-down.
      CXSafePointer<UIElement> self(this);
      HandleKeyDown(message, wParam, lParam);
      if (self.Get() == nullptr) {
        return 0;
      }
      return CXUIControl::HandleWindowMessage(message, wParam, lParam);
    }
    case WM_KEYUP:
    // Key-ups are not passed on to the base.
    case WM_SYSKEYUP: {
      CXSafePointer<UIElement> self(this);
      SendKeyActionEvent(CXMessageUserActionEvent::kKeyReleased, static_cast<int32_t>(wParam));
      if (self.Get() != nullptr) {
        UIInputModifiers raw;
        raw.flags = UIInputModifiers::kKeyReleased;
        raw.time = CXTime::Now().GetMilliseconds();
        RawKeyEvent(static_cast<int32_t>(wParam), raw);
      }
      return 0;
    }
    case WM_CHAR:
    case WM_SYSCHAR:
      HandleCharacter(wParam, lParam);
      return 0;
    case WM_MOUSEMOVE:
      HandleMouseMove(wParam, lParam, time);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      HandleLeftDown(wParam, lParam, message == WM_LBUTTONDBLCLK, time);
      return 0;
    case WM_LBUTTONUP:
      HandleLeftUp(wParam, lParam, time);
      return 0;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
      HandleRightDown(lParam, time);
      return 0;
    case WM_RBUTTONUP:
      HandleRightUp(lParam, time);
      return 0;
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
      HandleWheel(message, wParam, lParam);
      return 0;
    case WM_MOUSELEAVE: {
      // The flag is cleared first, so the next WM_MOUSEMOVE asks for leave tracking again.
      m_pointerInside = false;
      CXSafePointer<UIElement> self(this);
      if (WantsHoverEvents()) {
        MouseExited();
      }
      if (self.Get() == nullptr) {
        return 0;
      }
      return CXUIControl::HandleWindowMessage(message, wParam, lParam);
    }
    default:
      // Messages not handled above go to NativeUIElement rather than CXUIControl.
      return NativeUIElement::HandleWindowMessage(message, wParam, lParam);
  }
}

void UICustomControl::HandleWheel(UINT message, WPARAM wParam, LPARAM lParam) {
  CXSafePointer<UIElement> self(this);
  // One notch is 120 wheel units and 16 pixels. For example, +240 gives 2 notches and 32 pixels.
  const double notches = static_cast<int16_t>(HIWORD(wParam)) / 120.0;
  POINT point{PointX(lParam), PointY(lParam)};
  ::ScreenToClient(GetHWND(), &point);
  const Vector2i n = GetNativeContentOffset();
  UIScrollInput input;
  input.position = Vector2i(SaturatingAdd(point.x, n.m_x), SaturatingAdd(point.y, n.m_y));
  const auto pixels = static_cast<float>(notches * 16.0);
  if (message == WM_MOUSEWHEEL) {
    UINT lines = 0;
    // Vertical lines are notches times the system's lines per notch, or 1 if the query fails. With
    // 3 lines, 2 notches give 6 lines; horizontal lines equal the notches.
    if (!::SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0)) {
      lines = 1;
    }
    input.exactDelta = Vector2(0, pixels);
    // Pixel and line deltas are accumulated per control in slots 0 and 1, while exactDelta is the
    // raw value for this message.
    input.pixelDelta = AccumulateWheelDelta(this, 0, Vector2(0, pixels));
    input.lineDelta =
        AccumulateWheelDelta(this, 1, Vector2(0, static_cast<float>(lines * notches)));
  } else {
    input.exactDelta = Vector2(pixels, 0);
    input.pixelDelta = AccumulateWheelDelta(this, 0, Vector2(pixels, 0));
    input.lineDelta = AccumulateWheelDelta(this, 1, Vector2(static_cast<float>(notches), 0));
  }
  DispatchPointerEvent(input);
}
