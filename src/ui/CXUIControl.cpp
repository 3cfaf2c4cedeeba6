// CXUIControl.cpp - native window life, placement, focus and font of controls.
#include "ui/CXUIControl.h"

#include "concurrency/CXWorkerHost.h"
#include "foundation/CXSafePointer.h"
#include "foundation/CXStringUTF16.h"
#include "graphics/GeometryMath.h"
#include "ui/UIAppearanceFamilies.h"
#include "ui/UIWindowServices.h"

#include <algorithm>
#include <string>

namespace {

// True when the element's appearance implementation is the generic one; such a control gets no
// native window (NeedsNativeWindow) and does not add the native shift to its content offset.
bool IsGenericFamily(UIElement* element) {
  return element->GetAppearanceImplementation(nullptr) == &UIAppearanceGeneric_Implementation;
}

// Empty when flagged so or when either axis has no positive extent; for example (5, 0, 5, 10) is
// empty because x0 equals x1.
bool IsEmptyRect(const Box2i& box) {
  return box.m_isEmpty || box.m_x0 >= box.m_x1 || box.m_y0 >= box.m_y1;
}

}  // namespace

// Clips each edge into [kNativeMinimumCoordinate, kNativeMaximumCoordinate]: wanted (-10000, 0,
// 100, 50) becomes (-8192, 0, 100, 50), while wanted (20000, 0, 20100, 50) clips to (20000, 0,
// 16383, 50), which is empty, so the far-away 1 x 1 box is used instead.
Box2i ClampNativePlacement(const Box2i& wanted) {
  // An empty request is passed through unchanged rather than sent far away.
  if (IsEmptyRect(wanted)) {
    return wanted;
  }
  const Box2i clamped(std::max(wanted.m_x0, kNativeMinimumCoordinate),
                      std::max(wanted.m_y0, kNativeMinimumCoordinate),
                      std::min(wanted.m_x1, kNativeMaximumCoordinate),
                      std::min(wanted.m_y1, kNativeMaximumCoordinate));
  if (IsEmptyRect(clamped)) {
    return Box2i(kNativeFarAway, kNativeFarAway, kNativeFarAway + 1, kNativeFarAway + 1);
  }
  return clamped;
}

// Reports whether the stored flag changed, so callers can skip native work; setting the current
// value returns false.
bool CXUIEnableInterface::SetEnabled(bool enabled) {
  if (m_enabled == enabled) {
    return false;
  }
  m_enabled = enabled;
  return true;
}

CXUIControl::CXUIControl() {
  // Seeds the explicit style that SetTextStyle merges into; GetTextStyle reads it only after
  // SetTextStyle has set m_hasExplicitStyle.
  m_explicitStyle.SetFontName(CXString("Segoe UI"));
  m_explicitStyle.SetSize(12);
  RefreshAppearance(this, &UIAppearanceWin32_Implementation, nullptr);
}

CXUIControl::~CXUIControl() = default;

// ---- Window life ----

bool CXUIControl::NeedsNativeWindow() {
  return !IsGenericFamily(this);
}

UIAppearanceImplementationKey CXUIControl::ChooseAppearanceImplementation(
    UIAppearanceImplementationKey /*candidate*/,
    UIElement* /*parent*/) {
  // Ignores the candidate and parent: every control resolves to the Win32 implementation.
  return &UIAppearanceWin32_Implementation;
}

HWND CXUIControl::GetParentWindowForCreation() {
  if (const HWND parentWindow = GetElementHWND(GetParent())) {
    return parentWindow;
  }
  return UIWindowServices::Get().GetHoldingWindow();
}

// Order matters: the window is created and given parent, font, enabled and shown states that
// mirror the element before the base call runs.
void CXUIControl::CreateSystemContext() {
  if (NeedsNativeWindow()) {
    // The result is discarded; the call comes before CreateNativeControl, whose window may be
    // parented to the holding window.
    UIWindowServices::Get().GetHoldingWindow();
    // Resets the remembered placement so that the new window's first PlaceWindow compares against
    // this inverted box, not the old window's placement.
    m_lastPlacement = Box2i(0, 0, -1, -1);
    CreateNativeControl();
    if (const HWND window = GetHWND()) {
      AttachNativeWindowToParent();
      ApplyFont();
      ::EnableWindow(window, m_enabled ? TRUE : FALSE);
      ::ShowWindow(window, IsVisible() ? SW_SHOW : SW_HIDE);
    }
  }
  UIElement::CreateSystemContext();
}

void CXUIControl::DestroySystemContext() {
  // The base runs first, then this control's own window goes; the handle is cleared even when
  // there was none.
  UIElement::DestroySystemContext();
  if (HasHWND()) {
    DestroyNativeWindow();
  }
  SetHWND(nullptr);
}

// Parks the window and clears the handle before DestroyWindow, so GetHWND no longer yields the
// dying window; the brush is deleted only after the window that used it.
void CXUIControl::DestroyNativeWindow() {
  const HWND window = GetHWND();
  ParkWindow();
  SetHWND(nullptr);
  ::DestroyWindow(window);
  if (m_brush != nullptr) {
    ::DeleteObject(m_brush);
    m_brush = nullptr;
  }
  // Dropping the reference may release the font only now that no window uses it.
  m_font = nullptr;
}

// Walks earlier siblings for the nearest one whose window already sits in the same parent window
// and orders this window just after it (below it); with none it goes to the bottom, leaving
// position and size alone.
void CXUIControl::AttachNativeWindowToParent() {
  const HWND parentWindow = GetElementHWND(GetParent());
  const HWND window = GetHWND();
  if (parentWindow == nullptr || window == nullptr) {
    return;
  }
  ::SetParent(window, parentWindow);
  HWND after = HWND_BOTTOM;
  for (UIElement* sibling = GetPreviousSibling(); sibling != nullptr;
       sibling = sibling->GetPreviousSibling()) {
    const HWND siblingWindow = GetElementHWND(sibling);
    // A sibling whose window is parked elsewhere cannot serve as the z-order anchor, so the walk
    // continues past it.
    if (siblingWindow != nullptr && ::GetParent(siblingWindow) == parentWindow) {
      after = siblingWindow;
      break;
    }
  }
  ::SetWindowPos(window, after, 0, 0, 0, 0,
                 SWP_NOOWNERZORDER | SWP_NOCOPYBITS | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
}

void CXUIControl::ParentSystemContextCreated() {
  AttachNativeWindowToParent();
}

void CXUIControl::ParentSystemContextDestroyed() {
  ParkWindow();
}

// ---- Tree ----

void CXUIControl::AttachInsertedChildWindow(UIElement* inserted, UIElement* before) {
  // Appending (before null) puts the child's window at the bottom; inserting puts it after the
  // preceding sibling's window, and a null insert-after handle (no preceding sibling or one
  // without a window) means HWND_TOP.
  const HWND childWindow = GetElementHWND(inserted);
  const HWND window = GetHWND();
  if (childWindow == nullptr || window == nullptr) {
    return;
  }
  ::SetParent(childWindow, window);
  HWND after = HWND_BOTTOM;
  if (before != nullptr) {
    UIElement* preceding = inserted->GetPreviousSibling();
    after = preceding != nullptr ? GetElementHWND(preceding) : nullptr;
  }
  ::SetWindowPos(childWindow, after, 0, 0, 0, 0,
                 SWP_NOOWNERZORDER | SWP_NOCOPYBITS | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
}

UIElement* CXUIControl::AddChild(UIElement* child, UIElement* before) {
  // The base may refuse the insertion; then no native work is done.
  UIElement* inserted = UIElement::AddChild(child, before);
  if (inserted == nullptr) {
    return nullptr;
  }
  AttachInsertedChildWindow(inserted, before);
  UIWindowServices& services = UIWindowServices::Get();
  // The inserted subtree takes on the enclosing window's active state at once.
  if (UIElement* window = services.FindEnclosingWindow(inserted)) {
    services.PropagateActiveState(inserted, window->IsActive());
  }
  return inserted;
}

void CXUIControl::RemoveFromParent() {
  // Parking happens even for an element without a parent, so a detached window never stays inside
  // another window.
  ParkWindow();
  if (GetParent() == nullptr) {
    return;
  }
  UIElement::RemoveFromParent();
  // The removed subtree is no longer under an active window, so its window-active state is
  // cleared.
  ClearWindowActiveInSubtree(this);
}

// ---- Visibility, enabling, repainting ----

void CXUIControl::SetVisible(bool visible) {
  // Skips redundant ShowWindow calls when nothing changes.
  if (visible == IsVisible()) {
    return;
  }
  UIElement::SetVisible(visible);
  if (const HWND window = GetHWND()) {
    ::ShowWindow(window, visible ? SW_SHOW : SW_HIDE);
  }
}

bool CXUIControl::SetEnabled(bool enabled) {
  // Only a real change reaches EnableWindow.
  if (!CXUIEnableInterface::SetEnabled(enabled)) {
    return false;
  }
  if (const HWND window = GetHWND()) {
    ::EnableWindow(window, enabled ? TRUE : FALSE);
  }
  return true;
}

void CXUIControl::Invalidate() {
  // Marks the whole client area for repaint without erasing the background; a windowless control
  // does nothing here.
  if (const HWND window = GetHWND()) {
    ::InvalidateRect(window, nullptr, FALSE);
  }
}

void CXUIControl::ShownChanged(bool shown) {
  // Only visible children hear of the change; a hidden child stays unshown either way. The
  // resolved text style becomes stale.
  for (UIElement* child = GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
    if (child->IsVisible()) {
      child->ShownChanged(shown);
    }
  }
  m_resolvedValid = false;
}

void CXUIControl::InvalidateMetrics() {
  m_resolvedValid = false;
  // Only a live element with a parent asks the parent to re-lay out.
  if (IsLive() && GetParent() != nullptr) {
    GetParent()->NotifyChildBoundsChanged();
  }
}

// ---- Placement ----

Vector2i CXUIControl::GetNativeContentOffset() {
  // Children of a clamped window are placed relative to it, so the shift is added: a frame at x0
  // -10000 clamped to -8192 gives shift 1808, and each child's native x is then 1808 further left,
  // keeping it at its true spot.
  const Vector2i content = GetContentOffset();
  if (IsGenericFamily(this)) {
    return content;
  }
  return Vector2i(SaturatingAdd(content.m_x, m_nativeShift.m_x),
                  SaturatingAdd(content.m_y, m_nativeShift.m_y));
}

// GetWindowRect gives screen coordinates; mapping both RECT corners as two POINTs into the parent
// window gives client coordinates.
Box2i CXUIControl::ReadWindowRect() const {
  RECT rect{};
  ::GetWindowRect(GetHWND(), &rect);
  ::MapWindowPoints(nullptr, ::GetParent(GetHWND()), reinterpret_cast<POINT*>(&rect), 2);
  return Box2i(rect.left, rect.top, rect.right, rect.bottom);
}

void CXUIControl::UpdateFrameFromAnchors() {
  // A windowless control only repaints: the parent's old area and itself, when visible and its
  // frame moved.
  if (!HasHWND()) {
    const Box2i old = GetFrameBox();
    UIElement::UpdateFrameFromAnchors();
    if (!IsVisible() || GetFrameBox() == old) {
      return;
    }
    if (GetParent() != nullptr) {
      GetParent()->InvalidateRect(old);
    }
    Invalidate();
    return;
  }
  UIElement::UpdateFrameFromAnchors();
  PlaceWindow();
}

// Converts the frame into the parent window's client space, clamps it, records how far clamping
// moved the top-left as the native shift, moves the window only when the placement changed,
// repaints by hand because the placement flags suppress redraw, and re-anchors children when the
// shift changed.
void CXUIControl::PlaceWindow() {
  UIElement* parent = GetParent();
  const Vector2i parentOffset =
      parent != nullptr ? parent->GetNativeContentOffset() : Vector2i(0, 0);
  const Box2i before = ReadWindowRect();
  // Undoes the shift to compare where the element appears, rather than where its clamped window
  // sits.
  auto toElementSpace = [this](const Box2i& rect) {
    Box2i moved(SaturatingSubtract(rect.m_x0, m_nativeShift.m_x),
                SaturatingSubtract(rect.m_y0, m_nativeShift.m_y),
                SaturatingSubtract(rect.m_x1, m_nativeShift.m_x),
                SaturatingSubtract(rect.m_y1, m_nativeShift.m_y));
    moved.m_isEmpty = moved.m_x0 >= moved.m_x1 || moved.m_y0 >= moved.m_y1;
    return moved;
  };
  const Box2i oldElementRect = toElementSpace(before);

  const Box2i frame = GetFrameBox();
  const Box2i wanted(SaturatingSubtract(frame.m_x0, parentOffset.m_x),
                     SaturatingSubtract(frame.m_y0, parentOffset.m_y),
                     SaturatingSubtract(frame.m_x1, parentOffset.m_x),
                     SaturatingSubtract(frame.m_y1, parentOffset.m_y));
  const Box2i placed = ClampNativePlacement(wanted);
  const Vector2i oldShift = m_nativeShift;
  // Zero when unclamped; for wanted x0 20000 sent far away the shift is -32768 - 20000 = -52768.
  m_nativeShift = Vector2i(SaturatingSubtract(placed.m_x0, wanted.m_x0),
                           SaturatingSubtract(placed.m_y0, wanted.m_y0));
  // m_lastPlacement avoids a SetWindowPos when the clamped box is unchanged.
  if (!(placed == m_lastPlacement)) {
    m_lastPlacement = placed;
    ::SetWindowPos(GetHWND(), nullptr, placed.m_x0, placed.m_y0, placed.m_x1 - placed.m_x0,
                   placed.m_y1 - placed.m_y0, kNativePlacementFlags);
  }

  const Box2i after = ReadWindowRect();
  // Compares rectangles read back from the system, so a placement that did not take effect
  // triggers no repaint.
  if (!(after == before) && IsVisible() && parent != nullptr) {
    const Box2i newElementRect = toElementSpace(after);
    // A window move that only follows a change of shift leaves the element's apparent rectangle
    // the same and needs no repaint.
    if (!(newElementRect == oldElementRect)) {
      Invalidate();
      parent->InvalidateRect(Box2i::Translated(oldElementRect, parentOffset));
    }
  }

  // Children's native offset includes this shift, so they must be re-placed; those whose frame
  // changed or that need a layout pass are laid out again.
  if (!(oldShift == m_nativeShift)) {
    for (UIElement* child = GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
      const Box2i childBefore = child->GetFrameBox();
      child->UpdateFrameFromAnchors();
      if (child->IsLive() && HasSettledFrame(child) &&
          (!(child->GetFrameBox() == childBefore) || child->NeedsLayoutPass())) {
        child->LayoutChildren();
      }
    }
  }
}

// ---- Focus ----

bool CXUIControl::HasFocus() {
  return HasHWND() && ::GetFocus() == GetHWND();
}

// Clears the remembered focus as well, so activating the window does not put the focus back here.
void CXUIControl::ResignFocus() {
  if (!HasFocus()) {
    return;
  }
  ::SetFocus(nullptr);
  UIWindowServices& services = UIWindowServices::Get();
  if (UIElement* window = services.FindEnclosingWindow(this)) {
    services.SetRememberedFocus(window, nullptr);
  }
}

void CXUIControl::SetFocus() {
  // The step re-reads the control through self and stops when that gives no CXUIControl.
  CXSafePointer<UIElement> self(this);
  auto step = [self]() {
    auto* control = dynamic_cast<CXUIControl*>(self.Get());
    if (control == nullptr) {
      return;
    }
    UIWindowServices& services = UIWindowServices::Get();
    UIElement* window = services.FindEnclosingWindow(control);
    if (window == nullptr || !control->IsShown()) {
      return;
    }
    // In an inactive window only the request is stored; activation applies it.
    if (!window->IsActive()) {
      services.SetRememberedFocus(window, control);  // Its activation puts the focus here.
      return;
    }
    const HWND own = control->GetHWND();
    // A window parked under the holding window is not focused.
    if (own != nullptr && ::GetParent(own) != services.GetHoldingWindow()) {
      ::SetFocus(own);
    }
    // A change the system refused (another program took the activation meanwhile) keeps the
    // request for the next activation rather than leaving the window nothing to restore.
    UIElement* focused = services.GetFocusedElementWithin(window);
    services.SetRememberedFocus(window, focused != nullptr ? focused : control);
  };
  CXWorkerHost* host = CXWorkerHost::GetGlobal();
  // When there is no global host or it does not accept the work, the step runs at once.
  if (host == nullptr || !host->QueueWork(static_cast<int64_t>(::GetCurrentThreadId()), nullptr,
                                          step, CXWorkerHost::kInheritPriority, true)) {
    step();
  }
}

LRESULT CXUIControl::HandleWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // Focus messages are answered here with 0 and not passed to the base.
  if (message == WM_SETFOCUS) {
    FocusGained();
    return 0;
  }
  if (message == WM_KILLFOCUS) {
    FocusLost();
    return 0;
  }
  return NativeUIElement::HandleWindowMessage(message, wParam, lParam);
}

// ---- Text style ----

CXString CXUIControl::GetNativeTitle() const {
  // Doubles each "&" byte by byte, so "A&B" becomes "A&&B"; the reserve is only the original
  // length, and the string grows past it per ampersand.
  const CXString& title = GetTitle();
  std::string doubled;
  doubled.reserve(static_cast<size_t>(title.GetLength()));
  for (int64_t i = 0; i < title.GetLength(); ++i) {
    const char c = title.GetData()[i];
    doubled.push_back(c);
    if (c == '&') {
      doubled.push_back('&');
    }
  }
  return CXString(CXStringArgument(doubled.data(), static_cast<int64_t>(doubled.size())));
}

void CXUIControl::SetTextStyle(const CXTextStyle& style) {
  // The cached resolved style is dropped before ApplyFont so the font reflects the merge.
  m_hasExplicitStyle = true;
  m_explicitStyle.MergeFrom(style);
  m_resolvedValid = false;
  ApplyFont();
}

CXTextStyle CXUIControl::GetTextStyle() {
  // Layers are applied in order: appearance default text, explicit style, then style-sheet values
  // for this element, and finally the appearance completes the style.
  if (!m_resolvedValid) {
    const UIAppearance appearance = GetAppearance(nullptr);
    CXTextStyle style;
    style.Assign(appearance.GetDefaultText());
    if (m_hasExplicitStyle) {
      style.MergeFrom(m_explicitStyle);
    }
    if (appearance.GetStyleSheet() != nullptr) {
      const CXStyleSheet::ValueMap values =
          appearance.GetStyleSheet()->Lookup(MakeElementStyleSheetQuery(this, 0));
      if (!values.IsEmpty()) {
        style.LoadFromDNValue(values);
      }
    }
    m_resolvedStyle.Assign(appearance.ResolveTextStyle(style));
    m_resolvedValid = true;
  }
  // Returns a copy so callers cannot alter the cache.
  CXTextStyle copy;
  copy.Assign(m_resolvedStyle);
  return copy;
}

void CXUIControl::ApplyFont() {
  const HWND window = GetHWND();
  if (window == nullptr) {
    return;
  }
  CXTextStyle style = GetTextStyle();
  const CXRefPtr<CXTextStyle::HFONTRef> font = style.GetFont(nullptr);
  // Keeps a reference, since WM_SETFONT does not take ownership of the font handle; the final 1
  // asks the window to redraw.
  m_font = font;
  ::SendMessageW(window, WM_SETFONT,
                 reinterpret_cast<WPARAM>(font != nullptr ? font->GetHandle() : nullptr), 1);
}
