// UIPopupPanel.h - a small transient window content: hides its window and closes itself the
// first time the window is deactivated; its content area does not scroll and is painted with
// the background colour inside a black frame.
//
// Threads: the GUI thread.
#pragma once

#include "window/CXUIWindowable.h"
#include "ui/UIPanorama.h"

class UIPopupPanelContent : public UIPanorama {
 public:
  // The background colour (colour 0) inside a black frame, then the windowless children.
  void Paint(ZarnGraf& graf) override;

 protected:
  ~UIPopupPanelContent() override = default;
};

class UIPopupPanel : public CXUIWindowable {
 public:
  UIPopupPanel() = default;

  // A live, non-scrolling content area added as the panel's child, filling it.
  UIPopupPanelContent* CreateContent();

  // ---- UIElement ----
  // Its own "deactivate": the window hides and "Close" is posted to the panel (answer 0).
  int32_t HandleMessage(CXMessage& message) override;

 protected:
  ~UIPopupPanel() override = default;
};
