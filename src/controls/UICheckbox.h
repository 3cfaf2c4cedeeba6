// UICheckbox.h - a native check box wrapped as a control: the label is the element title,
// the check mark lives in the native window, and a click sends "preclick" / "click".
//
// The label is painted on the background of the surface the box lies on (the panorama's
// colour, else the appearance's background). Threads: the GUI thread.
#pragma once

#include "graphics/CXTextStyle.h"
#include "ui/CXUIControl.h"

#include <windows.h>

#include <cstdint>

class UICheckboxInterface {
 public:
  virtual ~UICheckboxInterface() = default;
  virtual void SetChecked(bool checked) = 0;
  virtual bool IsChecked() = 0;
};

class UICheckbox : public CXUIControl, public UICheckboxInterface {
 public:
  UICheckbox() = default;

  // ---- UICheckboxInterface ----
  // BM_SETCHECK; nothing without a window.
  void SetChecked(bool checked) override;
  // False without a window.
  bool IsChecked() override;

  // ---- UIElement ----
  int32_t GetMetric(UIElementMetric code, void* context) override;
  void SetTitle(CXStringArgument title) override;

  // ---- CXUIControl ----
  void SetTextStyle(const CXTextStyle& style) override;
  void CreateNativeControl() override;

  // ---- NativeUIElement ----
  // BN_CLICKED sends "preclick" and, unless vetoed, "click" (the mark has toggled already
  // and stays so); WM_CTLCOLORSTATIC of the own window answers the background brush.
  LRESULT HandleWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  ~UICheckbox() override = default;

 private:
  CXTextStyle m_explicitStyle;  // What SetTextStyle merged in: the label's colour.
};
