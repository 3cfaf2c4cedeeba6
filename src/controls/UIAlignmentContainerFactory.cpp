// UIAlignmentContainerFactory.cpp - making alignment containers from UX descriptions.
#include "controls/UIAlignmentContainerFactory.h"

#include "ui/UIAlignmentContainer.h"
#include "datanodes/DNValue.h"

// Registers under the class name CXAlignmentContainer.
CXUIElementFactory_Native_CXAlignmentContainer::CXUIElementFactory_Native_CXAlignmentContainer()
    : CXUIElementFactory(nullptr, "CXAlignmentContainer", "") {}

// The container is named after the current UX load scope. It is made live and joined to the
// parent, when there is one, before its description is loaded.
UIElement* CXUIElementFactory_Native_CXAlignmentContainer::Create(
    UIElement* parent,
    DNValueRef description,
    UIAlignmentParent* alignmentParent) {
  const CXString name = UXLoadContext::GetScopeName();
  auto* container = new UIAlignmentContainer(name.AsArgument());
  container->Create();
  if (parent != nullptr) {
    parent->AddChild(container, parent->GetFirstChild());
  }
  container->LoadUXDescription(description, alignmentParent);
  return container;
}
