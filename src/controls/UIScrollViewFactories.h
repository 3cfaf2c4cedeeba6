// UIScrollViewFactories.h - the element factories of the scrolling views, both of any family:
// "CXColumnView" (a column header) and "CXPanorama" (a scroll frame around an alignment
// container, with its scroll bars and optionally a list, its column header and a primary
// view).
//
// Each factory is a singleton held by a CXGlobal in its view's own source file (UIColumnView.cpp,
// UIScrollFrame.cpp), so it is registered at framework start-up wherever the view is linked.
// Threads: made, used and destroyed on the main thread.
#pragma once

#include "ui/CXUIElementFactory.h"

class CXUIElementFactory_Native_CXColumnView final : public CXUIElementFactory {
 public:
  CXUIElementFactory_Native_CXColumnView();
  // A live UIColumnView; no attributes.
  UIElement* Create(UIElement* parent,
                    DNValueRef description,
                    UIAlignmentParent* alignmentParent) override;
};

class UIScrollBase;

class CXUIElementFactory_Native_CXPanorama final : public CXUIElementFactory {
 public:
  // Ties a primary view of a kind a later library knows (the rich-text view) to the frame's
  // bars (either may be null); any other view it leaves alone.
  using PrimaryViewBinder = void (*)(UIElement* primary,
                                     UIScrollBase* horizontal,
                                     UIScrollBase* vertical);

  CXUIElementFactory_Native_CXPanorama();
  // A live UIScrollFrame holding a container named "*" that has read the description, and
  // the scroll bars asked for (both by default). Unless the description names one of the
  // "dont-allow-parent-to-override-minimum-..." keys, it gains
  // "dont-allow-parent-to-override-minimum-size" = 1 before the container reads it. The
  // primary view goes to the binder in force, if any.
  UIElement* Create(UIElement* parent,
                    DNValueRef description,
                    UIAlignmentParent* alignmentParent) override;

  // Puts binder in force (null: none) and answers the one replaced. The library that knows
  // the view installs it at framework start-up. Main thread.
  static PrimaryViewBinder ExchangePrimaryViewBinder(PrimaryViewBinder binder);
};
