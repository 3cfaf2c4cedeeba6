// UITabControl.h - the native tab control: one page element per tab, laid into the control's
// display area (the pages lie in the control's parent); picking a tab shows its page, hides
// the others and sends "UITabControl::selected-tab-changed".
//
// Threads: the GUI thread.
#pragma once

#include "ui/CXUIControl.h"
#include "foundation/CXSafePointer.h"
#include "foundation/CXString.h"
#include "foundation/CXStringArgument.h"

#include <windows.h>

#include <cstdint>
#include <vector>

class UITabControl : public CXUIControl {
 public:
  UITabControl() = default;

  // Appends a tab with its page; page i belongs to tab i. The page is not adopted: the caller
  // puts it in the tab control's parent and keeps its lifetime; a page destroyed first leaves
  // its tab without a page. A window made later gets the tabs added so far.
  void AddTab(CXStringArgument label, UIElement* page);
  // The page of tab index; null once destroyed.
  UIElement* GetPage(int32_t index) const { return m_pages.at(static_cast<size_t>(index)).Get(); }

  // ---- UIElement ----
  // The frame as the base derives it, then every page gets the display area below the tabs.
  void UpdateFrameFromAnchors() override;

  // ---- CXUIControl ----
  void CreateNativeControl() override;
  // TCN_SELCHANGE shows the selected tab's page only; focus changes go to the control.
  LRESULT HandleWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  ~UITabControl() override = default;

 private:
  void InsertNativeTab(int32_t index);
  void LayOutPages();

  std::vector<CXSafePointer<UIElement>> m_pages;  // Not owned: null once destroyed.
  std::vector<CXString> m_labels;                 // One per page.
};
