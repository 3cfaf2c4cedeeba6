// UITextViewFactory.h - the element factory of "CXEditTextView": a rich-text view made from
// a UX description, for any appearance family.
//
// A singleton held by a CXGlobal in UITextView.cpp, so that a program linking the view also
// registers the factory at framework start-up. Threads: the main thread.
#pragma once

#include "ui/CXUIElementFactory.h"

class CXUIElementFactory_Native_CXEditTextView final : public CXUIElementFactory {
 public:
  CXUIElementFactory_Native_CXEditTextView();
  // A live UITextView with "text" (localised), "frame", "editable", "multiline" (plain text
  // exactly when single-line), "requires-shift-enter", "transparent-background", "style" and
  // "text-style" (a text style of the alignment parent) applied in that order.
  UIElement* Create(UIElement* parent,
                    DNValueRef description,
                    UIAlignmentParent* alignmentParent) override;
};
