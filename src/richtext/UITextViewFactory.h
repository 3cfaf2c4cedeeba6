// UITextViewFactory.h - the element factory of "CXEditTextView": a rich-text view made from
// a UX description, for any appearance family.
//
// A singleton held by a CXGlobal in UITextView.cpp, so that a program linking the view also
// registers the factory at framework start-up; a second one there puts the scroll frame's
// binding of a rich-text primary view in force. Threads: the main thread.
#pragma once

#include "controls/UIScrollViewFactories.h"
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

// While it lives, a "CXPanorama" whose primary view is a rich-text view links the frame's bars
// with the view's scroll rings and leaves the wheel to the frame.
class UITextViewScrollFrameBinding final {
 public:
  UITextViewScrollFrameBinding();
  ~UITextViewScrollFrameBinding();
  UITextViewScrollFrameBinding(const UITextViewScrollFrameBinding&) = delete;
  UITextViewScrollFrameBinding& operator=(const UITextViewScrollFrameBinding&) = delete;

 private:
  CXUIElementFactory_Native_CXPanorama::PrimaryViewBinder m_previous = nullptr;
};
