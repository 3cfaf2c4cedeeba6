// UINativeStaticText.cpp - the native label.
#include "controls/UINativeStaticText.h"

#include "controls/UIDivider.h"
#include "ui/UIPanorama.h"
#include "graphics/UIAppearanceColors.h"
#include "foundation/CXStringEdit.h"
#include "foundation/CXStringUTF16.h"
#include "foundation/CXTextUtilities.h"

namespace {

// Both bits are cleared before the new alignment is ORed in. SS_LEFT is 0 in Win32, so clearing
// them is what yields left alignment.
constexpr DWORD kAlignmentBits = SS_CENTER | SS_RIGHT;

CXStringUTF16 NativeText(const CXString& text) {
  CXStringEdit lines;
  // Any mix of LF, CR and CR LF becomes CR LF, then the text is converted to UTF-16 for the wide
  // Win32 calls.
  NormaliseLineEndings(lines, text.AsArgument(), "\r\n");
  return CXStringUTF16(lines.AsArgument());
}

}  // namespace

DWORD UINativeStaticText::AlignmentStyle() const {
  // Only the explicitly merged style is read, so alignment set through other paths does not count
  // here.
  switch (m_explicitStyle.GetAlign()) {
    case 1:
      return SS_CENTER;
    case 2:
      return SS_RIGHT;
    default:
      return SS_LEFT;
  }
}

void UINativeStaticText::SetText(CXStringArgument text) {
  m_text = CXString(text);
  // The text is kept even before a window exists; CreateNativeControl uses it later.
  if (HasHWND()) {
    const CXStringUTF16 native = NativeText(m_text);
    ::SetWindowTextW(GetHWND(), native.c_str());
  }
}

void UINativeStaticText::SetTextStyle(const CXTextStyle& style) {
  // The style is merged into m_explicitStyle so that alignment and text colour can be read later.
  // The base receives the same style as well.
  m_explicitStyle.MergeFrom(style);
  CXUIControl::SetTextStyle(style);
}

void UINativeStaticText::ApplyAlignment() {
  if (HasHWND()) {
    // The current style is read back so that only the alignment bits change and every other bit is
    // kept.
    const auto style = static_cast<DWORD>(::GetWindowLongPtrW(GetHWND(), GWL_STYLE));
    ::SetWindowLongPtrW(GetHWND(), GWL_STYLE,
                        static_cast<LONG_PTR>((style & ~kAlignmentBits) | AlignmentStyle()));
  }
  Invalidate();
  // The font is applied again after the style change.
  ApplyFont();
}

void UINativeStaticText::CreateNativeControl() {
  const CXStringUTF16 text = NativeText(m_text);
  const Box2i frame = GetFrameBox();
  // The last argument passes this element as the creation parameter of the window.
  const HWND window = ::CreateWindowExW(
      0, L"STATIC", text.c_str(), WS_CHILD | SS_NOPREFIX | AlignmentStyle(), frame.m_x0, frame.m_y0,
      GetWidth(), GetHeight(), GetParentWindowForCreation(), nullptr, ::GetModuleHandleW(nullptr),
      static_cast<UIElement*>(this));
  // If creation fails, no HWND is set and the control has no native window.
  if (window == nullptr) {
    return;
  }
  SetHWND(window);
}

CXColor UINativeStaticText::FindBackgroundColor() {
  // Each ancestor is checked in turn. A panorama or divider with a fully transparent colour, or
  // any other kind of ancestor, offers alpha 0 and is passed over.
  for (UIElement* ancestor = GetParent(); ancestor != nullptr; ancestor = ancestor->GetParent()) {
    CXColor offered(0.0f, 0.0f, 0.0f, 0.0f);
    if (auto* panorama = dynamic_cast<UIPanorama*>(ancestor)) {
      offered = panorama->GetBackgroundColor();
    } else if (auto* divider = dynamic_cast<UIDivider*>(ancestor)) {
      offered = divider->GetDividerColor();
    }
    if (offered.m_a > 0.0f) {
      return offered;
    }
  }
  const CXRefPtr<UIAppearanceColors> colors = GetAppearanceColors();
  // With no panorama or divider colour, the appearance's colour 0 is used, or opaque white when
  // there are no appearance colours.
  return colors != nullptr ? colors->GetColor(0) : CXColor(1.0f, 1.0f, 1.0f, 1.0f);
}

LRESULT UINativeStaticText::HandleWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CTLCOLORSTATIC: {
      // The notification can concern other static windows; only this control's own HWND is
      // coloured here.
      if (reinterpret_cast<HWND>(lParam) != GetHWND() || GetHWND() == nullptr) {
        break;
      }
      const HDC dc = reinterpret_cast<HDC>(wParam);
      ::SetTextColor(dc, CXColor::ToCOLORREF(m_explicitStyle.GetColor()));
      const COLORREF background = CXColor::ToCOLORREF(FindBackgroundColor());
      ::SetBkColor(dc, background);
      // Made once per window and kept: the base deletes it with the window.
      if (m_brush == nullptr) {
        m_brush = ::CreateSolidBrush(background);
      }
      // The returned brush paints the control's background behind the text.
      return reinterpret_cast<LRESULT>(m_brush);
    }
    default:
      break;
  }
  return CXUIControl::HandleWindowMessage(message, wParam, lParam);
}
