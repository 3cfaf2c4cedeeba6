// UIPopupMenuButton.cpp - the native drop-down list over a menu.
#include "controls/UIPopupMenuButton.h"

#include "controls/UITextControlFactories.h"
#include "concurrency/CXMessage.h"
#include "foundation/CXGlobal.h"
#include "foundation/CXSafePointer.h"
#include "foundation/CXStringUTF16.h"

#include <windows.h>
#include <commctrl.h>

namespace {

// The factory for UX descriptions; it lives here so that every program using the control
// registers it (a holder in a file of its own would be left out of the static library).
CXGlobal<CXUIElementFactory_Native_CXPopupMenuButton> g_popupMenuButtonFactory;

// The style has no WS_VISIBLE, so the list is created hidden, and CBS_DROPDOWNLIST makes it a
// pick-only list with no editable text field.
constexpr DWORD kListStyle = WS_CHILD | WS_VSCROLL | WS_TABSTOP | CBS_HASSTRINGS | CBS_DROPDOWNLIST;

}  // namespace

// A count of 35 or fewer comes back unchanged, and 0 gives 0. For 100 items the loop goes 100, 75,
// 56, 42, 31 and stops, because 31 + 5 is no more than 40.
int32_t PopupMenuVisibleEntries(int32_t itemCount) {
  int32_t visible = itemCount;
  while (visible + 5 > 40) {
    visible = visible * 3 / 4;
  }
  return visible;
}

UIPopupMenuButton::UIPopupMenuButton() {
  m_menu = CXRefPtr<CXMenu>::Adopt(new CXMenu(this));
  m_menu->SetPopupState();
}

UIPopupMenuButton::~UIPopupMenuButton() = default;

// The list is cleared before it is refilled, so calling this again does not duplicate entries.
// Each title goes in at its menu index, and HandleWindowMessage relies on that when it maps a list
// position to an item.
void UIPopupMenuButton::SetMenu() {
  const HWND window = GetHWND();
  if (window == nullptr) {
    return;
  }
  ::SendMessageW(window, CB_RESETCONTENT, 0, 0);
  const int32_t count = m_menu->GetItemCount();
  for (int32_t index = 0; index < count; ++index) {
    const CXStringUTF16 title(m_menu->GetItemTitle(index).AsArgument());
    ::SendMessageW(window, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(title.c_str()));
  }
  ::SendMessageW(window, CB_SETMINVISIBLE, static_cast<WPARAM>(PopupMenuVisibleEntries(count)), 0);
}

// The value read from the window is cached in m_selectedIndex. That cache outlives the window and
// is applied again by CreateNativeControl. CB_GETCURSEL answers -1 (CB_ERR) when nothing is
// selected.
int32_t UIPopupMenuButton::GetSelectedIndex() {
  if (const HWND window = GetHWND()) {
    m_selectedIndex = static_cast<int32_t>(::SendMessageW(window, CB_GETCURSEL, 0, 0));
  }
  return m_selectedIndex;
}

// The index is stored even when there is no window. The list is refilled first so that the
// selection lands on current entries.
void UIPopupMenuButton::SetSelectedIndex(int32_t index) {
  SetMenu();
  m_selectedIndex = index;
  if (const HWND window = GetHWND()) {
    ::SendMessageW(window, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  }
}

// If creation fails, the button stays without a window and keeps its stored selection. SetHWND
// must come before SetMenu, because SetMenu does nothing until GetHWND returns the window.
void UIPopupMenuButton::CreateNativeControl() {
  const CXStringUTF16 title(GetNativeTitle().AsArgument());
  const Box2i frame = GetFrameBox();
  const HWND window =
      ::CreateWindowExW(0, L"COMBOBOX", title.c_str(), kListStyle, frame.m_x0, frame.m_y0,
                        GetWidth(), GetHeight(), GetParentWindowForCreation(), nullptr,
                        ::GetModuleHandleW(nullptr), static_cast<UIElement*>(this));
  if (window == nullptr) {
    return;
  }
  SetHWND(window);
  SetMenu();
  ::SendMessageW(window, CB_SETCURSEL, static_cast<WPARAM>(m_selectedIndex), 0);
}

// A handled, nonzero answer vetoes the press.
bool UIPopupMenuButton::SendPreclick() {
  CXMessage preclick("preclick", this);
  const int32_t answer = HandleMessage(preclick);
  return answer == 0 || answer == kMessageNotHandled;
}

LRESULT UIPopupMenuButton::HandleWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      if (HIWORD(wParam) == CBN_SELCHANGE) {
        // The safe pointer becomes null if a handler destroys the button, so the code checks it
        // after every message it sends.
        CXSafePointer<UIElement> self(this);
        // On a veto, m_selectedIndex still holds the previous choice, because GetSelectedIndex has
        // not yet read the new one. The window is put back to that choice.
        if (!SendPreclick()) {
          if (self.Get() != nullptr && HasHWND()) {
            ::SendMessageW(GetHWND(), CB_SETCURSEL, static_cast<WPARAM>(m_selectedIndex), 0);
          }
          return 0;
        }
        if (self.Get() == nullptr) {
          return 0;
        }
        const int32_t selected = GetSelectedIndex();
        const CXRefPtr<CXMenu> menu = m_menu;  // The item may replace the menu's items.
        // List position 0 is passed to the menu as item 1.
        static_cast<void>(CXMenu::SelectItem(menu.Get(), selected + 1));  // Its own answer.
        if (self.Get() != nullptr) {
          CXMessage click("click", this);
          static_cast<void>(HandleMessage(click));
        }
        return 0;
      }
      // A vetoed drop-down skips the base handling.
      if (HIWORD(wParam) == CBN_DROPDOWN) {
        if (!SendPreclick()) {
          return 0;
        }
      }
      return CXUIControl::HandleWindowMessage(message, wParam, lParam);
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
      return 0;  // The wheel never changes the selection.
    default:
      return CXUIControl::HandleWindowMessage(message, wParam, lParam);  // Focus messages too.
  }
}

bool UIPopupMenuButton::PassesToNative(UINT message, WPARAM /*wParam*/, LPARAM /*lParam*/) {
  return message == WM_MOUSEWHEEL || message == WM_MOUSEHWHEEL;
}

int32_t UIPopupMenuButton::GetMetric(UIElementMetric code, void* context) {
  switch (code) {
    case UIElementMetric::PaddingLeft:
    case UIElementMetric::PaddingRight:
      return 4;
    case UIElementMetric::PaddingTop:
    case UIElementMetric::PaddingBottom:
      return 7;
    case UIElementMetric::Baseline:
      // With a frame top of 10 and a height of 23, the baseline is 27.
      return GetFrameBox().m_y0 + GetHeight() - 6;
    case UIElementMetric::MinimumWidth:
      return 32;
    case UIElementMetric::PreferredWidth:
      return 0;
    case UIElementMetric::MinimumHeight:
    case UIElementMetric::MaximumHeight:
    case UIElementMetric::PreferredHeight:
      return 23;
    case UIElementMetric::InsetLeft:
      return 2;
    case UIElementMetric::InsetTop:
      return 0;
    case UIElementMetric::InsetRight:
      return 3;
    case UIElementMetric::InsetBottom:
      return 1;
    default:
      return CXUIControl::GetMetric(code, context);
  }
}
