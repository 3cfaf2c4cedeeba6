// UIAlignmentContainerFactory.h - the element factory of "CXAlignmentContainer": an alignment
// container made from a UX description, for any appearance family.
//
// A singleton held by a CXGlobal in UIScrollFrame.cpp, whose panorama factory makes containers
// too, so it registers at framework start-up wherever scroll frames are linked. Threads: the
// main thread.
#pragma once

#include "ui/CXUIElementFactory.h"

class CXUIElementFactory_Native_CXAlignmentContainer final : public CXUIElementFactory {
 public:
  CXUIElementFactory_Native_CXAlignmentContainer();
  // A live UIAlignmentContainer whose debug name is the current UX scope name, attached in front of
  // parent's first child when a parent is given, that has then read the whole description.
  UIElement* Create(UIElement* parent,
                    DNValueRef description,
                    UIAlignmentParent* alignmentParent) override;
};
