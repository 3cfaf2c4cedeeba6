// UIControlFactories.h - the element factories of the buttons, check box, progress and date
// controls, scroll bar, picture and spinner: "CXPushButton", "CXCheckbox",
// "CXDateTimePicker", "CXProgressBar", "CXProgressSpinner" and "CXScrollBar" (native family)
// and "CXImage" (any family).
//
// Each factory is a singleton held by a CXGlobal in its control's own source file, so a
// program that links the control also registers its factory at framework start-up.
// Threads: made, used and destroyed on the main thread.
#pragma once

#include "ui/CXUIElementFactory.h"

class CXUIElementFactory_Native_CXPushButton final : public CXUIElementFactory {
 public:
  CXUIElementFactory_Native_CXPushButton();
  // A live UIPushButton: "button-style" (kind, help flag), "title" (localised), "enabled",
  // the kind, "text-style", "image-filepath".
  UIElement* Create(UIElement* parent,
                    DNValueRef description,
                    UIAlignmentParent* alignmentParent) override;
};

class CXUIElementFactory_Native_CXCheckbox final : public CXUIElementFactory {
 public:
  CXUIElementFactory_Native_CXCheckbox();
  // A live UICheckbox: "title" (localised), "enabled", "text-style".
  UIElement* Create(UIElement* parent,
                    DNValueRef description,
                    UIAlignmentParent* alignmentParent) override;
};

class CXUIElementFactory_Native_CXDateTimeControl final : public CXUIElementFactory {
 public:
  CXUIElementFactory_Native_CXDateTimeControl();
  // A live UIDateTimeControl: "enabled".
  UIElement* Create(UIElement* parent,
                    DNValueRef description,
                    UIAlignmentParent* alignmentParent) override;
};

class CXUIElementFactory_Native_CXProgressBar final : public CXUIElementFactory {
 public:
  CXUIElementFactory_Native_CXProgressBar();
  // A live UIProgressBar: "determinate" (true), "minimum" (0), "maximum" (1000), "value" (0).
  UIElement* Create(UIElement* parent,
                    DNValueRef description,
                    UIAlignmentParent* alignmentParent) override;
};

class CXUIElementFactory_Native_CXProgressSpinner final : public CXUIElementFactory {
 public:
  CXUIElementFactory_Native_CXProgressSpinner();
  // A live UIProgressSpinner; no attributes.
  UIElement* Create(UIElement* parent,
                    DNValueRef description,
                    UIAlignmentParent* alignmentParent) override;
};

class CXUIElementFactory_Native_CXScrollBar final : public CXUIElementFactory {
 public:
  CXUIElementFactory_Native_CXScrollBar();
  // A live UIScrollBar, horizontal when "horizontal" is true.
  UIElement* Create(UIElement* parent,
                    DNValueRef description,
                    UIAlignmentParent* alignmentParent) override;
};

class CXUIElementFactory_Native_CXImage final : public CXUIElementFactory {
 public:
  CXUIElementFactory_Native_CXImage();
  // A live UIIconControl: "image-filepath", "click-through", "render-mode",
  // "command-message".
  UIElement* Create(UIElement* parent,
                    DNValueRef description,
                    UIAlignmentParent* alignmentParent) override;
};
