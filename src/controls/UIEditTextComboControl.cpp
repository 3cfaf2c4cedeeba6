// UIEditTextComboControl.cpp - the combo-box text entry: window, edit child, text, keys.
#include "controls/UIEditTextComboControl.h"

#include "controls/NativeControlSupport.h"
#include "concurrency/CXMessage.h"
#include "foundation/CXSafePointer.h"
#include "foundation/CXStringEdit.h"
#include "foundation/CXStringUTF16.h"
#include "foundation/CXTextUtilities.h"

#include <windows.h>

#include <string>

namespace {

// WS_CHILD | WS_CLIPSIBLINGS | WS_BORDER | WS_TABSTOP, with no combo type bits: the combo box
// still makes the edit child that the control types into.
constexpr DWORD kComboStyle = 0x44810000;
// DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTALLKEYS | DLGC_WANTCHARS.
constexpr LRESULT kEditDialogCode = 0x87;

// Rewrites every line ending in text to lineEnd. The window side uses "\r\n" and the stored text
// uses "\n".
CXString WithLineEnds(CXStringArgument text, const char* lineEnd) {
  CXStringEdit normalised;
  NormaliseLineEndings(normalised, text, lineEnd);
  return FromEdit(normalised);
}

}  // namespace

UIEditTextComboControl::~UIEditTextComboControl() = default;

// The limit counts code points, not bytes, and is inclusive: with a limit of 3, "héé" is accepted
// even though it is five bytes.
bool UIEditTextComboControl::AcceptsText(CXStringArgument text) const {
  const CXStringEdit edit(text);
  return edit.CountCodePoints() <= m_textLimit;
}

void UIEditTextComboControl::SetText(CXStringArgument text) {
  // Over-long text is dropped without notice, and equal text does nothing.
  if (!AcceptsText(text) || m_text.EqualsArgument(text)) {
    return;
  }
  // Stored before the window check, so text set before the window exists becomes its initial text
  // in CreateNativeControl.
  m_text = CXString(text);
  const HWND window = GetHWND();
  if (window == nullptr) {
    return;
  }
  HoldNotifications(1);  // The combo box's own change report must not look like typing.
  const CXString windowText = WithLineEnds(m_text.AsArgument(), "\r\n");
  const CXStringUTF16 wide(windowText.AsArgument());
  ::SetWindowTextW(window, wide.c_str());
  ::SendMessageW(window, CB_SETEDITSEL, 0, MAKELPARAM(-1, -1));
  // Balances the hold above. HandleTextChange's HoldNotifications(0) check then sees no hold
  // again.
  HoldNotifications(-1);
}

// With a window, the stored text is refreshed from the window and converted to "\n" endings.
// Without one, the last stored text is returned.
CXString UIEditTextComboControl::GetText() {
  if (const HWND window = GetHWND()) {
    m_text = WithLineEnds(ReadWindowTextUTF8(window).AsArgument(), "\n");
  }
  return m_text;
}

// Returns the handlers' answer, which EditWindowProc compares with kMessageNotHandled.
int32_t UIEditTextComboControl::Notify(const char* name) {
  CXMessage message(name, this);
  return HandleMessage(message);
}

void UIEditTextComboControl::FocusGained() {
  Notify("UIEditTextComboControl::text-opened");
}

void UIEditTextComboControl::FocusLost() {
  Notify("UIEditTextComboControl::text-closed");
}

// ---- Window ----

void UIEditTextComboControl::CreateNativeControl() {
  const Box2i frame = GetFrameBox();
  const CXString windowText = WithLineEnds(m_text.AsArgument(), "\r\n");
  const CXStringUTF16 wide(windowText.AsArgument());
  const HWND window =
      ::CreateWindowExW(0, L"COMBOBOX", wide.c_str(), kComboStyle, frame.m_x0, frame.m_y0,
                        GetWidth(), GetHeight(), GetParentWindowForCreation(), nullptr,
                        ::GetModuleHandleW(nullptr), static_cast<UIElement*>(this));
  if (window == nullptr) {
    return;
  }
  SetHWND(window);
  // The combo box's children are searched for the first one of class "Edit". Only that one is
  // subclassed.
  for (HWND child = ::GetWindow(window, GW_CHILD); child != nullptr;
       child = ::GetWindow(child, GW_HWNDNEXT)) {
    wchar_t className[32] = {};
    ::GetClassNameW(child, className, 32);
    if (std::wstring(className) == L"Edit") {
      m_editWindow = child;
      m_previousEditProc = reinterpret_cast<WNDPROC>(
          ::SetWindowLongPtrW(child, GWLP_WNDPROC,
                              reinterpret_cast<LONG_PTR>(&UIEditTextComboControl::EditWindowProc)));
      break;
    }
  }
}

void UIEditTextComboControl::DestroyNativeWindow() {
  // The edit child gets its own procedure back before the base class destroys the windows.
  if (m_editWindow != nullptr && m_previousEditProc != nullptr) {
    ::SetWindowLongPtrW(m_editWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_previousEditProc));
  }
  m_editWindow = nullptr;
  m_previousEditProc = nullptr;
  CXUIControl::DestroyNativeWindow();
}

WNDPROC UIEditTextComboControl::SwapSavedEditProcedure(WNDPROC procedure) {
  const WNDPROC previous = m_previousEditProc;
  m_previousEditProc = procedure;
  return previous;
}

// ---- Messages ----

LRESULT UIEditTextComboControl::HandleWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // The notification code is taken only from WM_COMMAND. For every other message it is 0, which
  // matches none of the CBN codes tested.
  const UINT code = message == WM_COMMAND ? HIWORD(wParam) : 0;
  if (message == WM_SETFOCUS || code == CBN_SETFOCUS) {
    FocusGained();
    return 0;
  }
  if (message == WM_KILLFOCUS || code == CBN_KILLFOCUS) {
    FocusLost();
    return 0;
  }
  if (code == CBN_EDITCHANGE) {
    HandleTextChange();
    return 0;
  }
  return NativeUIElement::HandleWindowMessage(message, wParam, lParam);
}

void UIEditTextComboControl::HandleTextChange() {
  // Copied before GetText overwrites the stored text with the window's text.
  const CXString previous = m_text;
  const CXString current = GetText();
  if (current == previous) {
    return;
  }
  // Refused text is put back. Because GetText already stored the refused text, SetText does not
  // treat previous as unchanged and rewrites the window under a notification hold.
  if (!AcceptsText(current.AsArgument())) {
    SetText(previous.AsArgument());  // The stored text is the refused one now.
    return;
  }
  // Nothing is reported while a hold is in place, which keeps SetText's own window change from
  // looking like typing.
  if (HoldNotifications(0) <= 0) {
    Notify("UIEditTextComboControl::text-changed");
  }
}

LRESULT CALLBACK UIEditTextComboControl::EditWindowProc(HWND window,
                                                        UINT message,
                                                        WPARAM wParam,
                                                        LPARAM lParam) {
  // The control is found through the combo box, the edit child's parent. Without it, the message
  // is swallowed and returns 0.
  auto* control =
      dynamic_cast<UIEditTextComboControl*>(NativeUIElement::FromHWND(::GetParent(window)));
  if (control == nullptr) {
    return 0;
  }
  // Kept aside: a handler may destroy the control.
  const WNDPROC previous = control->m_previousEditProc;
  if (message == WM_GETDLGCODE) {
    return kEditDialogCode;  // Every key, Tab and Return included.
  }
  if (message == WM_KEYDOWN) {
    const char* name = nullptr;
    switch (wParam) {
      case VK_TAB:
        // A negative GetKeyState means Shift is down, which turns Tab into backtab.
        name = ::GetKeyState(VK_SHIFT) < 0 ? "UIEditTextComboControl::backtab"
                                           : "UIEditTextComboControl::tab";
        break;
      case VK_RETURN:
        name = "UIEditTextComboControl::enter";
        break;
      case VK_ESCAPE:
        name = "UIEditTextComboControl::escape-key";
        break;
      default:
        break;
    }
    // Only the four named keys are offered to handlers. A key no handler takes still reaches the
    // edit child's own procedure.
    if (name != nullptr && control->Notify(name) != kMessageNotHandled) {
      return 0;  // Taken by a handler.
    }
  }
  // If no earlier procedure was saved, the message is swallowed and returns 0.
  return previous != nullptr ? ::CallWindowProcW(previous, window, message, wParam, lParam) : 0;
}
