// UISearchField.cpp - the search field: placeholder, search term, icon window, factory.
#include "controls/UISearchField.h"

#include "controls/UXAttributes.h"
#include "ui/UIAppearanceFamilies.h"
#include "ui/UIWindowServices.h"
#include "io/CXApplicationFolder.h"
#include "datanodes/DNValue.h"
#include "concurrency/CXMessage.h"
#include "foundation/CXGlobal.h"
#include "foundation/CXStringFormat.h"
#include "foundation/CXStringUTF16.h"

#include <windows.h>
#include <richedit.h>

#include <algorithm>

namespace {

// Registers with the control, wherever it is linked.
CXGlobal<CXUIElementFactory_Native_CXSearchField> g_searchFieldFactory;

const CXColor kPlaceholderColor(0.5f, 0.5f, 0.5f, 1.0f);

}  // namespace

UISearchField::UISearchField() {
  // The edit field's own explicit style: its native font starts as this.
  m_normalStyle.SetFontName(CXString("Segoe UI"));
  m_normalStyle.SetSize(12);
  m_placeholderStyle.Assign(m_normalStyle);
  m_placeholderStyle.SetColor(kPlaceholderColor);
  m_placeholderText = CXString(" Search");
  UpdatePlaceholder();
}

UISearchField::~UISearchField() {
  DestroyIconWindow();
}

// ---- Term and placeholder ----

void UISearchField::UpdatePlaceholder() {
  const bool placeholder = !HasFocus() && m_searchText.IsEmpty();
  m_showingPlaceholder = placeholder;
  // The qualified calls keep the stored styles as they are.
  UIEditTextControl::SetTextStyle(placeholder ? m_placeholderStyle : m_normalStyle);
  ApplyFont();
  HoldNotifications(1);
  UIEditTextControl::SetText((placeholder ? m_placeholderText : m_searchText).AsArgument());
  HoldNotifications(-1);
}

void UISearchField::SetPlaceholderText(const CXString& text) {
  m_placeholderText = text;
  UpdatePlaceholder();
}

void UISearchField::SetSearchText(CXStringArgument text) {
  m_searchText = CXString(text);
  HoldNotifications(1);
  UIEditTextControl::SetText(text);
  HoldNotifications(-1);
  UpdatePlaceholder();
}

CXRefPtr<CXMenu> UISearchField::GetSearchFieldMenu() {
  LogFormatted0("UISearchField::GetSearchFieldMenu> TODO");
  if (m_menu == nullptr) {
    m_menu = CXRefPtr<CXMenu>::Adopt(new CXMenu(this));
  }
  return m_menu;
}

CXString UISearchField::GetText() {
  return m_searchText;
}

int32_t UISearchField::HandleMessage(CXMessage& message) {
  if (message.GetName().Equals("UIEditTextControl::text-changed")) {
    m_searchText = UIEditTextControl::GetText();  // What the window shows now.
    CXMessage changed("UISearchField::value-changed", this);
    return HandleMessage(changed);
  }
  return UIEditTextControl::HandleMessage(message);
}

void UISearchField::FocusGained() {
  UpdatePlaceholder();
}

void UISearchField::FocusLost() {
  UpdatePlaceholder();
}

void UISearchField::SetTextStyle(const CXTextStyle& style) {
  UIEditTextControl::SetTextStyle(style);
  // The explicit style was the normal or the placeholder style, which differ only in colour,
  // and the merge overlays the colour: the normal style merged alike equals it.
  m_normalStyle.MergeFrom(style);
  m_placeholderStyle.Assign(m_normalStyle);
  m_placeholderStyle.SetColor(kPlaceholderColor);
}

LRESULT UISearchField::HandleWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && HIWORD(wParam) == EN_CHANGE) {
    HandleWindowTextChange();
    return 0;
  }
  return UIEditTextControl::HandleWindowMessage(message, wParam, lParam);
}

LRESULT UISearchField::CallDefaultProcedure(UINT message, WPARAM wParam, LPARAM lParam) {
  const LRESULT answer = UIEditTextControl::CallDefaultProcedure(message, wParam, lParam);
  if (message == WM_SETFOCUS || message == WM_KILLFOCUS) {
    UpdatePlaceholder();  // Does nothing when the focus notification already did it.
  }
  return answer;
}

void UISearchField::HandleWindowTextChange() {
  // The edit field's own change handling would compare through GetText, which answers the
  // term here; compare the window's text with the term instead.
  ApplyFont();
  const CXString now = UIEditTextControl::GetText();
  if (HoldNotifications(0) > 0 || m_showingPlaceholder || now == m_searchText) {
    return;
  }
  if (!AcceptsText(now.AsArgument())) {
    HoldNotifications(1);
    UIEditTextControl::SetText(m_searchText.AsArgument());
    HoldNotifications(-1);
    return;
  }
  CXMessage changed("UIEditTextControl::text-changed", this);
  static_cast<void>(HandleMessage(changed));  // Its answer is the value-changed handler's.
}

// ---- The icon window ----

CXString UISearchField::GetIconPath() {
  return GetDataFilePath("search-icon.bmp");
}

void UISearchField::PlaceIconWindow() {
  if (m_iconWindow == nullptr) {
    return;
  }
  const Box2i frame = GetFrameBox();
  const int32_t height = GetHeight();
  const int32_t side = std::max(height - 2, 0);
  ::SetWindowPos(m_iconWindow, nullptr, frame.m_x0 + GetWidth() - height - 2, frame.m_y0 + 1, side,
                 side, SWP_NOACTIVATE | SWP_NOREDRAW | SWP_NOZORDER);
}

void UISearchField::CreateNativeControl() {
  UIEditTextControl::CreateNativeControl();
  if (GetHWND() == nullptr || m_iconWindow != nullptr) {
    return;
  }
  const Box2i frame = GetFrameBox();
  const int32_t height = GetHeight();
  const int32_t side = std::max(height - 2, 0);
  m_iconWindow = ::CreateWindowExW(0, L"Static", L"search icon", WS_CHILD | SS_BITMAP,
                                   frame.m_x0 + GetWidth() - height - 2, frame.m_y0 + 1, side, side,
                                   GetParentWindowForCreation(), nullptr,
                                   ::GetModuleHandleW(nullptr), nullptr);
  if (m_iconWindow == nullptr) {
    return;
  }
  // Wide: the program's folder may hold characters outside the ANSI code page.
  const CXString path = GetIconPath();
  const CXStringUTF16 widePath(path.AsArgument());
  m_iconBitmap = static_cast<HBITMAP>(::LoadImageW(nullptr, widePath.c_str(), IMAGE_BITMAP, 0, 0,
                                                   LR_DEFAULTSIZE | LR_LOADFROMFILE));
  if (m_iconBitmap != nullptr) {
    ::SendMessageW(m_iconWindow, STM_SETIMAGE, IMAGE_BITMAP,
                   reinterpret_cast<LPARAM>(m_iconBitmap));
  }
  // The icon follows the field from the start, not only from the first change.
  ::EnableWindow(m_iconWindow, m_enabled ? TRUE : FALSE);
  ::ShowWindow(m_iconWindow, IsVisible() ? SW_SHOWNA : SW_HIDE);
}

void UISearchField::DestroyIconWindow() {
  if (m_iconWindow != nullptr) {
    ::DestroyWindow(m_iconWindow);
    m_iconWindow = nullptr;
  }
  if (m_iconBitmap != nullptr) {
    ::DeleteObject(m_iconBitmap);  // Only now: the window showed it until it was destroyed.
    m_iconBitmap = nullptr;
  }
}

void UISearchField::DestroyNativeWindow() {
  UIEditTextControl::DestroyNativeWindow();
  DestroyIconWindow();
}

void UISearchField::UpdateFrameFromAnchors() {
  UIEditTextControl::UpdateFrameFromAnchors();
  PlaceIconWindow();
}

void UISearchField::AttachNativeWindowToParent() {
  UIEditTextControl::AttachNativeWindowToParent();
  const HWND parentWindow = GetElementHWND(GetParent());
  if (m_iconWindow != nullptr && parentWindow != nullptr) {
    ::SetParent(m_iconWindow, parentWindow);
  }
}

void UISearchField::RemoveFromParent() {
  UIEditTextControl::RemoveFromParent();
  if (m_iconWindow != nullptr) {
    ::SetParent(m_iconWindow, UIWindowServices::Get().GetHoldingWindow());
  }
}

void UISearchField::ParentSystemContextDestroyed() {
  UIEditTextControl::ParentSystemContextDestroyed();
  // Parked with the edit window, so that the parent window's end does not take the icon.
  if (m_iconWindow != nullptr) {
    ::SetParent(m_iconWindow, UIWindowServices::Get().GetHoldingWindow());
  }
}

void UISearchField::SetVisible(bool visible) {
  UIEditTextControl::SetVisible(visible);
  if (m_iconWindow != nullptr) {
    ::ShowWindow(m_iconWindow, visible ? SW_SHOWNA : SW_HIDE);
  }
}

void UISearchField::Invalidate() {
  UIEditTextControl::Invalidate();
  if (m_iconWindow != nullptr) {
    ::InvalidateRect(m_iconWindow, nullptr, FALSE);
  }
}

bool UISearchField::SetEnabled(bool enabled) {
  if (!UIEditTextControl::SetEnabled(enabled)) {
    return false;
  }
  if (m_iconWindow != nullptr) {
    ::EnableWindow(m_iconWindow, enabled ? TRUE : FALSE);
  }
  return true;
}

// ---- Factory ----

CXUIElementFactory_Native_CXSearchField::CXUIElementFactory_Native_CXSearchField()
    : CXUIElementFactory(&UIAppearanceWin32_Implementation, "CXSearchField", "") {}

UIElement* CXUIElementFactory_Native_CXSearchField::Create(UIElement* /*parent*/,
                                                           DNValueRef description,
                                                           UIAlignmentParent* alignmentParent) {
  auto* field = new UISearchField();
  field->Create();
  // Set even when absent: a described field has no placeholder unless it names one.
  field->SetPlaceholderText(
      LocaliseUXString(field, alignmentParent, ReadUXString(description, "placeholder-text")));
  const CXString text =
      LocaliseUXString(field, alignmentParent, ReadUXString(description, "search-text"));
  field->SetSearchText(text.AsArgument());
  field->SetEnabled(FindChildValue(description, "enabled")->GetBool(true));
  ApplyUXStyleName(field, description);
  return field;
}
