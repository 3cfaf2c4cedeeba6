// UIPopupMenuButton.h - a drop-down list (a native combo box) whose entries are the items of a
// menu the button owns: choosing an entry performs its item, with "preclick" and "click"
// around it as for a push button.
//
// The selected index survives the native window and is applied again when it is made.
// Threads: the GUI thread.
#pragma once

#include "window/CXMenu.h"
#include "ui/CXUIControl.h"
#include "foundation/CXRefPtr.h"

#include <windows.h>

#include <cstdint>

class CXUIPopupMenuButtonInterface {
 public:
  CXUIPopupMenuButtonInterface() = default;
  CXUIPopupMenuButtonInterface(const CXUIPopupMenuButtonInterface&) = delete;
  CXUIPopupMenuButtonInterface& operator=(const CXUIPopupMenuButtonInterface&) = delete;
  virtual ~CXUIPopupMenuButtonInterface() = default;

  // A new reference to the button's menu; callers add its items.
  virtual CXRefPtr<CXMenu> GetMenu() = 0;
  // Fills the native list from the menu again; nothing without a window.
  virtual void SetMenu() = 0;
  // The list's selection (read from the window when there is one); -1 for none.
  virtual int32_t GetSelectedIndex() = 0;
  virtual void SetSelectedIndex(int32_t index) = 0;
  // Stored and answered; the button does not read it.
  virtual void SetAuxiliaryFlag(bool on) { m_auxiliaryFlag = on; }
  virtual bool GetAuxiliaryFlag() { return m_auxiliaryFlag; }

 protected:
  CXRefPtr<CXMenu> m_menu;
  bool m_auxiliaryFlag = true;
  int32_t m_selectedIndex = -1;
};

// The number of entries a list of itemCount entries shows at a time: three quarters, again,
// while more than 35 would show.
int32_t PopupMenuVisibleEntries(int32_t itemCount);

class UIPopupMenuButton : public CXUIControl, public CXUIPopupMenuButtonInterface {
 public:
  // A new popup menu whose messages go to the button; no selection.
  UIPopupMenuButton();

  // ---- CXUIPopupMenuButtonInterface ----
  CXRefPtr<CXMenu> GetMenu() override { return m_menu; }
  void SetMenu() override;
  int32_t GetSelectedIndex() override;
  // Refills the list, then selects.
  void SetSelectedIndex(int32_t index) override;

  // ---- UIElement ----
  int32_t GetMetric(UIElementMetric code, void* context) override;

  // ---- CXUIControl ----
  void CreateNativeControl() override;

  // ---- NativeUIElement ----
  // A choice sends "preclick", then performs its item and sends "click" unless vetoed (the
  // previous selection comes back); the wheel never changes the selection.
  LRESULT HandleWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  // The loop drops wheel messages for the list.
  bool PassesToNative(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  ~UIPopupMenuButton() override;

 private:
  // Sends "preclick"; whether the press may go on (answer 0 or not handled).
  bool SendPreclick();
};
