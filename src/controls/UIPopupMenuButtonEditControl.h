// UIPopupMenuButtonEditControl.h - the drop-down list a tree view opens over a row to choose a
// value in place; losing the focus commits through a close queued on the view.
//
// Made by a tree view subclass's CreateEditor. Threads: the GUI thread.
#pragma once

#include "controls/UIPopupMenuButton.h"

class UITreeView;

class UIPopupMenuButtonEditControl : public UIPopupMenuButton {
 public:
  explicit UIPopupMenuButtonEditControl(UITreeView* treeView) : m_treeView(treeView) {}

  // ---- UIElement ----
  // The element's handling only: the button's own is skipped.
  int32_t HandleMessage(CXMessage& message) override;

  // ---- CXUIControl ----
  // Queues a committed close and does nothing else.
  void FocusLost() override;

 protected:
  ~UIPopupMenuButtonEditControl() override = default;

 private:
  UITreeView* m_treeView;  // The parent: it outlives the editor.
};
