// UXAttributes.cpp - attribute reading shared by the controls' element factories.
#include "controls/UXAttributes.h"

#include "ui/UIAlignmentParent.h"
#include "ui/UIElement.h"
#include "datanodes/DNKind.h"
#include "datanodes/DNValue.h"

CXString ReadUXString(const DNValueRef& description, const char* key) {
  return FindChildValue(description, key)->GetString(CXString());
}

bool IsUXValuePresent(const DNValueRef& value) {
  return value.Get() != nullptr && value->GetKind() != kDNKindNone;
}

CXString LocaliseUXString(UIElement* element, UIAlignmentParent* parent, const CXString& key) {
  // An empty key is returned unchanged, with no lookup at all.
  if (key.IsEmpty()) {
    return key;
  }
  // A given alignment parent takes precedence over the element's own lookup; nullptr is passed as
  // its second argument.
  if (parent != nullptr) {
    return parent->LocaliseString(key, nullptr);
  }
  return UIAlignmentParent::LocaliseElementString(element, key);
}

void ApplyUXStyleName(UIElement* element, const DNValueRef& description) {
  const DNValueRef value = FindChildValue(description, "text-style");
  // A null reference or a value of kind 0 leaves the element's style as it was.
  if (!IsUXValuePresent(value)) {
    return;
  }
  const CXString name = value->GetString(CXString());
  // Setting the same name again is skipped, so an unchanged style causes no SetStyle call.
  if (name == element->GetStyleName()) {
    return;
  }
  element->SetStyle(name.AsArgument());
}
