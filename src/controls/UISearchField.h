// UISearchField.h - a one-line search entry: an edit field that shows a grey placeholder
// while it is empty and unfocused, keeps the search term apart from what its window shows,
// carries a search-icon window at its right end and reports "UISearchField::value-changed".
//
// The icon window and its bitmap belong to the field. Threads: the GUI thread.
#pragma once

#include "controls/UIEditTextControl.h"
#include "window/CXMenu.h"
#include "ui/CXUIElementFactory.h"
#include "graphics/CXTextStyle.h"
#include "foundation/CXRefPtr.h"
#include "foundation/CXString.h"

#include <windows.h>

class CXUISearchFieldInterface {
 public:
  CXUISearchFieldInterface() = default;
  virtual ~CXUISearchFieldInterface() = default;
  virtual void SetPlaceholderText(const CXString& text) = 0;
  // A menu owned by the field; the field adds no items of its own.
  virtual CXRefPtr<CXMenu> GetSearchFieldMenu() = 0;
  // Kept for fields of other kinds; nothing calls it.
  virtual void SearchFieldReserved() = 0;
};

class UISearchField : public UIEditTextControl, public CXUISearchFieldInterface {
 public:
  // Placeholder " Search", shown at once (the field has no focus yet).
  UISearchField();

  // ---- CXUISearchFieldInterface ----
  void SetPlaceholderText(const CXString& text) override;
  CXRefPtr<CXMenu> GetSearchFieldMenu() override;
  void SearchFieldReserved() override {}

  // Stores the term and shows it (or the placeholder while it is empty and unfocused).
  void SetSearchText(CXStringArgument text);
  const CXString& GetPlaceholderText() const { return m_placeholderText; }
  // Whether the window shows the placeholder rather than the term.
  bool IsShowingPlaceholder() const { return m_showingPlaceholder; }
  // The search-icon window; null until the edit window exists.
  HWND GetIconWindow() const { return m_iconWindow; }
  // Placeholder while unfocused with an empty term, else the term, each in its own style.
  void UpdatePlaceholder();

  // ---- ZarnTextEditInterface ----
  // The search term, never the placeholder the window may show.
  CXString GetText() override;

  // ---- UIElement ----
  // "UIEditTextControl::text-changed" becomes "UISearchField::value-changed".
  int32_t HandleMessage(CXMessage& message) override;
  void SetVisible(bool visible) override;
  void Invalidate() override;
  void RemoveFromParent() override;
  void ParentSystemContextDestroyed() override;
  void UpdateFrameFromAnchors() override;

  // ---- CXUIControl ----
  // Re-evaluate the placeholder; no "text-opened" or "text-closed".
  void FocusGained() override;
  void FocusLost() override;
  // The explicit style takes the style; the term's and placeholder's styles follow it, the
  // placeholder staying grey. Shown at the next UpdatePlaceholder.
  void SetTextStyle(const CXTextStyle& style) override;
  void CreateNativeControl() override;
  void DestroyNativeWindow() override;
  void AttachNativeWindowToParent() override;
  bool SetEnabled(bool enabled) override;

  // ---- NativeUIElement ----
  LRESULT HandleWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  // The edit window's own focus messages re-evaluate the placeholder as well: not every
  // rich-edit control reports its focus to the parent.
  LRESULT CallDefaultProcedure(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  ~UISearchField() override;

  // The icon's bitmap file: "search-icon.bmp" in the "data" folder of the program's folder.
  virtual CXString GetIconPath();

 private:
  // Typing or pasting changed the window's text.
  void HandleWindowTextChange();
  void PlaceIconWindow();
  void DestroyIconWindow();

  CXTextStyle m_normalStyle;
  CXTextStyle m_placeholderStyle;
  CXString m_searchText;
  CXString m_placeholderText;
  HWND m_iconWindow = nullptr;     // Owned; a child of the parent's window or the holding window.
  HBITMAP m_iconBitmap = nullptr;  // Owned; shown by m_iconWindow, deleted after it.
  CXRefPtr<CXMenu> m_menu;
  bool m_showingPlaceholder = false;
};

class CXUIElementFactory_Native_CXSearchField final : public CXUIElementFactory {
 public:
  CXUIElementFactory_Native_CXSearchField();
  // A live UISearchField with "placeholder-text" (localised; empty when absent),
  // "search-text" (localised), "enabled" and "text-style" applied in that order.
  UIElement* Create(UIElement* parent,
                    DNValueRef description,
                    UIAlignmentParent* alignmentParent) override;
};
