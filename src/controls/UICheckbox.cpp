// UICheckbox.cpp - the native check box.
#include "controls/UICheckbox.h"

#include "controls/NativeControlSupport.h"
#include "controls/UIControlFactories.h"
#include "ui/UIPanorama.h"
#include "graphics/UIAppearanceColors.h"
#include "foundation/CXGlobal.h"
#include "foundation/CXStringUTF16.h"

namespace {

// The factory for UX descriptions; it lives here so that every program using the control
// registers it (a holder in a file of its own would be left out of the static library).
CXGlobal<CXUIElementFactory_Native_CXCheckbox> g_checkboxFactory;

}  // namespace

// Without a native window, nothing changes; the mark lives only in the window.
void UICheckbox::SetChecked(bool checked) {
  if (const HWND window = GetHWND()) {
    ::SendMessageW(window, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
  }
}

bool UICheckbox::IsChecked() {
  const HWND window = GetHWND();
  return window != nullptr && ::SendMessageW(window, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void UICheckbox::SetTitle(CXStringArgument title) {
  // An unchanged title returns at once, so the parent is not notified and the window text is not
  // reset.
  if (GetTitle().EqualsArgument(title)) {
    return;
  }
  UIElement::SetTitle(title);
  // The element title changes first, then the parent is told, then the native text follows when a
  // window exists.
  if (GetParent() != nullptr) {
    GetParent()->NotifyChildBoundsChanged();
  }
  if (const HWND window = GetHWND()) {
    const CXStringUTF16 text(GetNativeTitle().AsArgument());
    ::SetWindowTextW(window, text.c_str());
  }
}

void UICheckbox::SetTextStyle(const CXTextStyle& style) {
  // The merged style is kept apart from the base's copy because WM_CTLCOLORSTATIC reads its colour
  // for the label.
  m_explicitStyle.MergeFrom(style);
  CXUIControl::SetTextStyle(style);
}

void UICheckbox::CreateNativeControl() {
  const CXStringUTF16 title(GetNativeTitle().AsArgument());
  const Box2i frame = GetFrameBox();
  // The element is passed as the creation parameter. SetHWND runs only when creation succeeds, so
  // after a failure SetChecked and IsChecked act as if there were no window.
  const HWND window = ::CreateWindowExW(
      0, L"button", title.c_str(), WS_CHILD | WS_TABSTOP | BS_AUTOCHECKBOX, frame.m_x0, frame.m_y0,
      GetWidth(), GetHeight(), GetParentWindowForCreation(), nullptr, ::GetModuleHandleW(nullptr),
      static_cast<UIElement*>(this));
  if (window != nullptr) {
    SetHWND(window);
  }
}

LRESULT UICheckbox::HandleWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // A click arrives as WM_COMMAND with BN_CLICKED in the high word of wParam.
  if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
    SendPreclickAndClick(this);
    return 0;
  }
  // Colour requests for any other window go on to the base handler.
  if (message == WM_CTLCOLORSTATIC && reinterpret_cast<HWND>(lParam) == GetHWND() &&
      GetHWND() != nullptr) {
    const HDC dc = reinterpret_cast<HDC>(wParam);
    ::SetTextColor(dc, CXColor::ToCOLORREF(m_explicitStyle.GetColor()));
    CXColor background;
    auto* panorama = dynamic_cast<UIPanorama*>(GetParent());
    // The panorama's colour is used only when it has some opacity. Otherwise the appearance's
    // first colour is used, or opaque white without appearance colours.
    if (panorama != nullptr && panorama->GetBackgroundColor().m_a > 0.0f) {
      background = panorama->GetBackgroundColor();
    } else {
      const CXRefPtr<UIAppearanceColors> colors = GetAppearanceColors();
      background = colors != nullptr ? colors->GetColor(0) : CXColor(1.0f, 1.0f, 1.0f, 1.0f);
    }
    const COLORREF backgroundRef = CXColor::ToCOLORREF(background);
    ::SetBkColor(dc, backgroundRef);
    // Made once per window and kept: the base deletes it with the window.
    if (m_brush == nullptr) {
      m_brush = ::CreateSolidBrush(backgroundRef);
    }
    return reinterpret_cast<LRESULT>(m_brush);
  }
  return CXUIControl::HandleWindowMessage(message, wParam, lParam);
}

int32_t UICheckbox::GetMetric(UIElementMetric code, void* context) {
  int32_t value = 0;
  if (GetButtonMetric(this, code, ButtonMetrics{8, 6, 18}, value)) {
    return value;
  }
  return CXUIControl::GetMetric(code, context);
}
