// UICustomControlGenericNativeAdapter.cpp - a native control's window hosted under a drawn
// parent.
#include "ui/UICustomControlGenericNativeAdapter.h"

#include "ui/NativeUIElement.h"
#include "ui/UIAppearanceFamilies.h"
#include "graphics/GeometryMath.h"

namespace {

// The z-order step of re-parenting: to the bottom, nothing else changes.
constexpr UINT kBottomFlags =
    SWP_NOOWNERZORDER | SWP_NOCOPYBITS | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE;

// The box's corners become position and size; saturating subtraction keeps a huge box from
// wrapping to a negative size.
void PlaceAt(HWND window, const Box2i& box) {
  ::SetWindowPos(window, nullptr, box.m_x0, box.m_y0, SaturatingSubtract(box.m_x1, box.m_x0),
                 SaturatingSubtract(box.m_y1, box.m_y0), kNativePlacementFlags);
}

}  // namespace

// Private: adapters are made only by Wrap.
UICustomControlGenericNativeAdapter::UICustomControlGenericNativeAdapter() {
  SetWindowKind(kWindowKindParentPainted);
}

UICustomControlGenericNativeAdapter::~UICustomControlGenericNativeAdapter() = default;

// Adapters and non-controls are refused, so a control is never wrapped twice.
UIElement* UICustomControlGenericNativeAdapter::Wrap(UIElement* child) {
  auto* control = dynamic_cast<CXUIControl*>(child);
  if (control == nullptr || dynamic_cast<UICustomControlGenericNativeAdapter*>(child) != nullptr) {
    return nullptr;
  }
  child->RemoveFromParent();
  auto* adapter = new UICustomControlGenericNativeAdapter();
  // The adapter is live before the child arrives.
  adapter->Create();
  // Carries the control's name too, so that lookups by name find it through the adapter.
  adapter->UIElement::SetName(child->GetNameText());
  // m_wrapped is set before AddChild, so the ChildListChanged raised by AddChild finds the control
  // among the children and copies its layout rather than destroying the adapter.
  adapter->m_wrapped = control;
  adapter->AddChild(child, nullptr);
  adapter->SetVisible(child->IsVisible());
  return adapter;
}

// ---- Naming, metrics, size ----

CXString UICustomControlGenericNativeAdapter::GetName() {
  // The name stored on the adapter is not used here; only the wrapped control's counts.
  return m_wrapped != nullptr ? m_wrapped->GetName() : CXString();
}

void UICustomControlGenericNativeAdapter::SetName(CXStringArgument name) {
  UICustomControl::SetName(name);
  if (m_wrapped != nullptr) {
    m_wrapped->SetName(name);
  }
}

int32_t UICustomControlGenericNativeAdapter::GetMetric(UIElementMetric code, void* context) {
  if (m_wrapped == nullptr) {
    return UICustomControl::GetMetric(code, context);
  }
  return m_wrapped->GetMetric(code, context);
}

// Zero without a parent. The wrapped control's far and stretch anchors read its parent's width, so
// the adapter passes on its own parent's width.
int32_t UICustomControlGenericNativeAdapter::GetWidth() {
  return GetParent() != nullptr ? GetParent()->GetWidth() : 0;
}

int32_t UICustomControlGenericNativeAdapter::GetHeight() {
  return GetParent() != nullptr ? GetParent()->GetHeight() : 0;
}

// Content starts at the wrapped control's frame origin. Converting a point through the adapter
// then subtracts that origin and adds the adapter's own position, which mirrors the control's.
// Example: a control at (30, 40) maps to the same parent point as if it sat in the parent
// directly.
Vector2i UICustomControlGenericNativeAdapter::GetContentOffset() {
  if (m_wrapped == nullptr) {
    return Vector2i(0, 0);
  }
  const Box2i frame = m_wrapped->GetFrameBox();
  return Vector2i(frame.m_x0, frame.m_y0);
}

// ---- Layout ----

void UICustomControlGenericNativeAdapter::NotifyChildBoundsChanged() {
  CXUIControl* wrapped = m_wrapped;
  if (wrapped == nullptr) {
    return;
  }
  const Box2i rect = wrapped->GetLayoutRect();
  // Nothing changes when all four match, which keeps SetFrame from restarting layout that would
  // report bounds again.
  if (rect == GetLayoutRect() && wrapped->GetHorizontalMode() == GetHorizontalMode() &&
      wrapped->GetVerticalMode() == GetVerticalMode() &&
      wrapped->IsAnchoringEnabled() == IsAnchoringEnabled()) {
    return;
  }
  // Anchoring is copied before SetFrame, because SetFrame's frame update reads it.
  SetAnchoringEnabled(wrapped->IsAnchoringEnabled());
  SetFrame(rect.m_x0, rect.m_y0, rect.m_x1, rect.m_y1, wrapped->GetHorizontalMode(),
           wrapped->GetVerticalMode());
}

void UICustomControlGenericNativeAdapter::UpdateFrameFromAnchors() {
  // Only the frame: the adapter places its own window, in the host's client area.
  UIElement::UpdateFrameFromAnchors();
  // Before the adapter has a window, only the frame is updated.
  if (const HWND window = GetHWND()) {
    PlaceAt(window, WindowBox());
  }
}

void UICustomControlGenericNativeAdapter::LayoutChildren() {
  UICustomControl::LayoutChildren();
  const Box2i frame = GetFrameBox();
  const int32_t width = SaturatingSubtract(frame.m_x1, frame.m_x0);
  const int32_t height = SaturatingSubtract(frame.m_y1, frame.m_y0);
  // The wrapped control is laid out only when the adapter's size differs from the last pass.
  // Because the stored size starts at 0 by 0, a first frame of zero size is skipped.
  if (width == m_lastWidth && height == m_lastHeight) {
    return;
  }
  m_lastWidth = width;
  m_lastHeight = height;
  if (m_wrapped != nullptr) {
    m_wrapped->LayoutChildren();
  }
}

// ---- Host window ----

bool UICustomControlGenericNativeAdapter::FindHostWindow(UIElement*& host, Box2i& boxInHost) {
  host = nullptr;
  boxInHost = Box2i::Empty();
  // The host is the nearest ancestor that has a window and uses the Win32 appearance
  // implementation; windowless or differently drawn ancestors are passed over.
  for (UIElement* walk = GetParent(); walk != nullptr; walk = walk->GetParent()) {
    if (GetElementHWND(walk) != nullptr &&
        walk->GetAppearanceImplementation(nullptr) == &UIAppearanceWin32_Implementation) {
      host = walk;
      break;
    }
  }
  if (host == nullptr) {
    return false;
  }
  // The adapter's content origin is taken into the host, then the host's content offset is
  // subtracted to get client coordinates. Width and height come from the frame.
  const Vector2i inHost = ConvertPointToAncestor(GetContentOffset(), host);
  const Vector2i hostOffset = host->GetContentOffset();
  const int32_t x = SaturatingSubtract(inHost.m_x, hostOffset.m_x);
  const int32_t y = SaturatingSubtract(inHost.m_y, hostOffset.m_y);
  const Box2i frame = GetFrameBox();
  boxInHost = Box2i(x, y, SaturatingAdd(x, SaturatingSubtract(frame.m_x1, frame.m_x0)),
                    SaturatingAdd(y, SaturatingSubtract(frame.m_y1, frame.m_y0)));
  return true;
}

Box2i UICustomControlGenericNativeAdapter::WindowBox() {
  UIElement* host = nullptr;
  Box2i box;
  if (FindHostWindow(host, box)) {
    return box;
  }
  return GetFrameBox();
}

void UICustomControlGenericNativeAdapter::ShownChanged(bool shown) {
  // The window is parked before anything else. It is moved, re-parented under the host and sent to
  // the bottom only when shown with a window and a host.
  ParkWindow();
  UIElement* host = nullptr;
  Box2i box;
  const HWND window = GetHWND();
  if (shown && window != nullptr && FindHostWindow(host, box)) {
    PlaceAt(window, box);
    ::SetParent(window, GetElementHWND(host));
    ::SetWindowPos(window, HWND_BOTTOM, 0, 0, 0, 0, kBottomFlags);
  }
  CXUIControl::ShownChanged(shown);
}

// ---- Children ----

void UICustomControlGenericNativeAdapter::ChildVisibilityChanged() {
  // The adapter's visibility follows the wrapped control's.
  if (m_wrapped != nullptr) {
    SetVisible(m_wrapped->IsVisible());
  }
}

void UICustomControlGenericNativeAdapter::ChildListChanged() {
  UICustomControl::ChildListChanged();
  if (m_wrapped == nullptr) {
    return;
  }
  // While the control is still a child, the adapter just follows its bounds; once it has left, the
  // adapter destroys itself.
  for (UIElement* child = GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
    if (child == m_wrapped) {
      NotifyChildBoundsChanged();
      return;
    }
  }
  // The control left: nothing is left to host.
  m_wrapped = nullptr;
  Destroy();
}

void UICustomControlGenericNativeAdapter::Destroy() {
  // m_wrapped is cleared first, so the ChildListChanged raised while the base Destroy removes the
  // child returns at once instead of calling Destroy again.
  m_wrapped = nullptr;
  UICustomControl::Destroy();
}
