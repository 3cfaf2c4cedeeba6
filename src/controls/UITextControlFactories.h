// UITextControlFactories.h - the element factories of the text controls: "CXStaticText"
// (any family), "CXEditText" and "CXPopupMenuButton" (native family).
//
// Each factory is a singleton held by a CXGlobal in its control's own source file, so a
// program that links the control also registers its factory at framework start-up.
// Threads: made, used and destroyed on the main thread.
#pragma once

#include "ui/CXUIElementFactory.h"

class CXUIElementFactory_Native_CXStaticText final : public CXUIElementFactory {
 public:
  CXUIElementFactory_Native_CXStaticText();
  // A live UIZarnStaticText that has read the description with its own loader.
  UIElement* Create(UIElement* parent,
                    DNValueRef description,
                    UIAlignmentParent* alignmentParent) override;
};

class CXUIElementFactory_Native_CXEditText final : public CXUIElementFactory {
 public:
  CXUIElementFactory_Native_CXEditText();
  // A live UIEditTextControl with "text" (localised), "enabled", "password-field" and
  // "text-style" applied in that order.
  UIElement* Create(UIElement* parent,
                    DNValueRef description,
                    UIAlignmentParent* alignmentParent) override;
};

class CXUIElementFactory_Native_CXPopupMenuButton final : public CXUIElementFactory {
 public:
  CXUIElementFactory_Native_CXPopupMenuButton();
  // A live UIPopupMenuButton with "enabled", "text-style" and "menu-items" (titles
  // localised) applied in that order; the native list is not refilled here.
  UIElement* Create(UIElement* parent,
                    DNValueRef description,
                    UIAlignmentParent* alignmentParent) override;
};
