// UIEditTextControlEditControl.h - the text field a tree view opens over a row to edit it in
// place: it widens with its text, Enter gives the focus back to the view (which commits),
// Escape cancels, and losing the focus commits. Every close is queued on the view.
//
// Made by a tree view subclass's CreateEditor, which also sets its frame. Threads: the GUI
// thread.
#pragma once

#include "controls/UIEditTextControl.h"

#include <cstdint>

class UITreeView;

class UIEditTextControlEditControl : public UIEditTextControl {
 public:
  // widthLimit: the editor is at most this wide minus 20 (plus its 13 pixels of frame).
  // verticalAdjustment: how far a short editor moves when it is made 21 pixels tall.
  UIEditTextControlEditControl(UITreeView* treeView,
                               int32_t widthLimit,
                               int32_t verticalAdjustment);

  // ---- ZarnTextEditInterface ----
  void SetText(CXStringArgument text) override;

  // ---- UIElement ----
  int32_t HandleMessage(CXMessage& message) override;

  // ---- CXUIControl ----
  // Queues a committed close; the field's own "UIEditTextControl::text-closed" is not sent.
  void FocusLost() override;

  // Fits the width to the text and one "m" of slack, between 5 and the limit minus 20 (never
  // below 0) plus 13; a field under 21 pixels is made 21 tall.
  void FitToText();

 protected:
  ~UIEditTextControlEditControl() override = default;

 private:
  UITreeView* m_treeView;  // The parent: it outlives the editor.
  int32_t m_widthLimit;
  int32_t m_verticalAdjustment;
};
