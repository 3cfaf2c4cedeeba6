// UIWindowServices.cpp - the windowless default of the window services and its registration.
#include "ui/UIWindowServices.h"

#include "ui/NativeUIElement.h"
#include "ui/UICustomControlBase.h"
#include "ui/UIElement.h"

namespace {

UIWindowServices* g_services = nullptr;  // Set at start-up; the registrant keeps it alive.

// Recurses depth-first over the element and all its descendants. A control is changed only when it
// tracks activation and its stored state differs from the new one, so repeating a call with the
// same state changes no control, though every child is still visited.
void PropagateInSubtree(UIElement* element, bool active) {
  UICustomControlBase* control = UICustomControlBase::FromElement(element);
  if (control != nullptr && control->TracksActivation() &&
      control->IsWindowActiveState() != active) {
    control->StoreWindowActive(active);
    control->SetWindowActive(active);
  }
  for (UIElement* child = element->GetFirstChild(); child != nullptr;
       child = child->GetNextSibling()) {
    PropagateInSubtree(child, active);
  }
}

}  // namespace

HWND UIWindowServices::GetHoldingWindow() {
  return nullptr;
}

UIElement* UIWindowServices::FindEnclosingWindow(UIElement* /*element*/) {
  return nullptr;
}

void UIWindowServices::SetRememberedFocus(UIElement* /*window*/, UIElement* /*element*/) {}

UIElement* UIWindowServices::GetRememberedFocus(UIElement* /*window*/) {
  return nullptr;
}

// Starts from the element behind the Win32 focus window; null when that window maps to no element
// or when element is null.
UIElement* UIWindowServices::GetFocusedElementWithin(UIElement* element) {
  UIElement* focused = NativeUIElement::FromHWND(::GetFocus());
  if (focused == nullptr || element == nullptr) {
    return nullptr;
  }
  // Follows focused windowless children downward until it reaches an element that is not a custom
  // control or a control with no focused child.
  for (UICustomControlBase* control = UICustomControlBase::FromElement(focused);
       control != nullptr && control->GetFocusedChild() != nullptr;
       control = control->GetFocusedChild()) {
    focused = control->GetFocusedChild()->GetControlElement();
  }
  // The walk starts at focused itself, so element counts as containing itself.
  for (UIElement* walk = focused; walk != nullptr; walk = walk->GetParent()) {
    if (walk == element) {
      return focused;
    }
  }
  return nullptr;
}

void UIWindowServices::PropagateActiveState(UIElement* element, bool active) {
  if (element != nullptr) {
    PropagateInSubtree(element, active);
  }
}

bool UIWindowServices::HandleMenuCommand(HMENU /*menu*/, int32_t /*position*/) {
  return false;
}

void UIWindowServices::PrepareActiveMenus() {}

UIWindowServices& UIWindowServices::Get() {
  static UIWindowServices windowless;
  return g_services != nullptr ? *g_services : windowless;
}

void UIWindowServices::Set(UIWindowServices* services) {
  g_services = services;
}

HWND GetNextTabItemInReadingOrder(HWND dialog, HWND from, bool backwards) {
  // Later-made controls lie higher in the z-order, so reading order runs against it.
  return ::GetNextDlgTabItem(dialog, from, backwards ? FALSE : TRUE);
}

bool MoveFocusToNextTabItem(HWND dialog, HWND from, bool backwards) {
  const HWND next = GetNextTabItemInReadingOrder(dialog, from, backwards);
  if (next == nullptr) {
    return false;
  }
  // A control that answers DLGC_HASSETSEL gets its whole text selected, from 0 to its length,
  // before it takes the focus.
  if ((::SendMessageW(next, WM_GETDLGCODE, VK_TAB, 0) & DLGC_HASSETSEL) != 0) {
    const LRESULT length = ::SendMessageW(next, WM_GETTEXTLENGTH, 0, 0);
    ::SendMessageW(next, EM_SETSEL, 0, length);
  }
  ::SetFocus(next);
  // With the default services FindEnclosingWindow answers null, so nothing is remembered until a
  // window layer registers.
  UIWindowServices& services = UIWindowServices::Get();
  if (UIElement* element = NativeUIElement::FromHWND(next)) {
    if (UIElement* enclosing = services.FindEnclosingWindow(element)) {
      // A refused change still leaves the next activation somewhere to put the focus.
      UIElement* focused = services.GetFocusedElementWithin(enclosing);
      services.SetRememberedFocus(enclosing, focused != nullptr ? focused : element);
    }
  }
  // True once the focus has moved, even when next maps to no element.
  return true;
}
