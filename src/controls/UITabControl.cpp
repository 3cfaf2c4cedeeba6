// UITabControl.cpp - the native tab control and its pages.
#include "controls/UITabControl.h"

#include "controls/NativeControlSupport.h"
#include "concurrency/CXMessage.h"
#include "foundation/CXStringUTF16.h"

#include <commctrl.h>

#include <algorithm>

// The page and label go in at the same index, so tab i always names page i; the native tab is
// inserted only when a window exists, and otherwise CreateNativeControl inserts it later. Laying
// out afterwards gives the new page the display area at once.
void UITabControl::AddTab(CXStringArgument label, UIElement* page) {
  m_pages.emplace_back(page);
  m_labels.emplace_back(label);
  if (HasHWND()) {
    InsertNativeTab(static_cast<int32_t>(m_pages.size()) - 1);
  }
  LayOutPages();
}

void UITabControl::InsertNativeTab(int32_t index) {
  // The UTF-16 copy lives until the function returns, so the pointer handed to TCM_INSERTITEMW
  // stays valid for the whole synchronous send.
  CXStringUTF16 text(m_labels[static_cast<size_t>(index)].AsArgument());
  TCITEMW item = {};
  item.mask = TCIF_TEXT;
  item.pszText = const_cast<wchar_t*>(text.c_str());
  ::SendMessageW(GetHWND(), TCM_INSERTITEMW, static_cast<WPARAM>(index),
                 reinterpret_cast<LPARAM>(&item));
}

void UITabControl::CreateNativeControl() {
  InitCommonControlClassesOnce(ICC_TAB_CLASSES);
  const Box2i frame = GetFrameBox();
  const HWND window =
      ::CreateWindowExW(0, WC_TABCONTROLW, L"", WS_CHILD | WS_VISIBLE | TCS_MULTILINE, frame.m_x0,
                        frame.m_y0, GetWidth(), GetHeight(), GetParentWindowForCreation(), nullptr,
                        ::GetModuleHandleW(nullptr), static_cast<UIElement*>(this));
  // If creation fails, no window is set and no tabs are inserted.
  if (window == nullptr) {
    return;
  }
  SetHWND(window);
  // Tabs added before the window existed are inserted here in their original order.
  for (int32_t i = 0; i < static_cast<int32_t>(m_pages.size()); ++i) {
    InsertNativeTab(i);
  }
}

void UITabControl::UpdateFrameFromAnchors() {
  CXUIControl::UpdateFrameFromAnchors();
  LayOutPages();
}

void UITabControl::LayOutPages() {
  // In the parent's coordinates, held to the 16-bit range the native control works in.
  const Box2i frame = GetFrameBox();
  // The 64-bit sums keep x plus width from overflowing before the clamp; for example, x0 = -40000
  // becomes left -32768.
  const int64_t x = frame.m_x0;
  const int64_t y = frame.m_y0;
  RECT area;
  area.left = static_cast<LONG>(std::max<int64_t>(x, -32768));
  area.top = static_cast<LONG>(std::max<int64_t>(y, -32768));
  area.right = static_cast<LONG>(std::min<int64_t>(x + GetWidth(), 32767));
  area.bottom = static_cast<LONG>(std::min<int64_t>(y + GetHeight(), 32767));
  // TCM_ADJUSTRECT with FALSE shrinks the window rectangle to the area below the tabs; without a
  // window, the pages get the whole frame.
  if (HasHWND()) {
    ::SendMessageW(GetHWND(), TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
  }
  for (const CXSafePointer<UIElement>& page : m_pages) {
    // Pages that have already been destroyed read as null and are skipped.
    if (page) {
      page->SetFrame(area.left, area.top, area.right, area.bottom, kAnchorNear, kAnchorNear);
    }
  }
}

LRESULT UITabControl::HandleWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      // Notifications from other windows, and every code except a selection change, fall through
      // to the base.
      if (header == nullptr || header->hwndFrom != GetHWND() || header->code != TCN_SELCHANGE) {
        break;
      }
      // TCM_GETCURSEL answers -1 when no tab is selected, and then every page is hidden.
      const auto selected = static_cast<int32_t>(::SendMessageW(GetHWND(), TCM_GETCURSEL, 0, 0));
      for (size_t i = 0; i < m_pages.size(); ++i) {
        if (UIElement* page = m_pages[i].Get()) {
          page->SetVisible(static_cast<int32_t>(i) == selected);
        }
      }
      // The message goes out only after visibility is updated, so handlers already see the new
      // page shown.
      CXMessage changed("UITabControl::selected-tab-changed", this);
      static_cast<void>(HandleMessage(changed));  // Whoever handles it acts.
      return 0;
    }
    default:
      break;
  }
  return CXUIControl::HandleWindowMessage(message, wParam, lParam);
}
