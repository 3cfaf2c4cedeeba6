// UIPopupMenuButtonEditControl.cpp - the in-place drop-down editor of a tree view row.
#include "controls/UIPopupMenuButtonEditControl.h"

#include "controls/UITreeView.h"

int32_t UIPopupMenuButtonEditControl::HandleMessage(CXMessage& message) {
  return UIElement::HandleMessage(message);
}

void UIPopupMenuButtonEditControl::FocusLost() {
  m_treeView->PostCommitEdit();
}
