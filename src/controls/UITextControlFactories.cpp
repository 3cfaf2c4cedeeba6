// UITextControlFactories.cpp - making the text controls from UX descriptions.
#include "controls/UITextControlFactories.h"

#include "controls/UIEditTextControl.h"
#include "controls/UIPopupMenuButton.h"
#include "controls/UIZarnStaticText.h"
#include "controls/UXAttributes.h"
#include "window/CXMenu.h"
#include "ui/UIAppearanceFamilies.h"
#include "datanodes/DNValue.h"

// Unlike the other two factories, this one is registered with no appearance family.
CXUIElementFactory_Native_CXStaticText::CXUIElementFactory_Native_CXStaticText()
    : CXUIElementFactory(nullptr, "CXStaticText", "") {}

UIElement* CXUIElementFactory_Native_CXStaticText::Create(UIElement* /*parent*/,
                                                          DNValueRef description,
                                                          UIAlignmentParent* alignmentParent) {
  // The parent is not used: the element is made live first and then reads the description with its
  // own loader.
  auto* label = new UIZarnStaticText();
  label->Create();
  label->LoadAttributes(description, alignmentParent);
  return label;
}

CXUIElementFactory_Native_CXEditText::CXUIElementFactory_Native_CXEditText()
    : CXUIElementFactory(&UIAppearanceWin32_Implementation, "CXEditText", "") {}

UIElement* CXUIElementFactory_Native_CXEditText::Create(UIElement* /*parent*/,
                                                        DNValueRef description,
                                                        UIAlignmentParent* alignmentParent) {
  auto* edit = new UIEditTextControl();
  edit->Create();
  // The "text" value is localised through the edit and the alignment parent before it is shown.
  const CXString text = LocaliseUXString(edit, alignmentParent, ReadUXString(description, "text"));
  edit->SetText(text.AsArgument());
  // GetBool is given true for "enabled" and false for "password-field", and each result is applied
  // as the control's setting.
  edit->SetEnabled(FindChildValue(description, "enabled")->GetBool(true));
  edit->SetPasswordMode(FindChildValue(description, "password-field")->GetBool(false));
  // The style name is applied after the text and flags.
  ApplyUXStyleName(edit, description);
  return edit;
}

CXUIElementFactory_Native_CXPopupMenuButton::CXUIElementFactory_Native_CXPopupMenuButton()
    : CXUIElementFactory(&UIAppearanceWin32_Implementation, "CXPopupMenuButton", "") {}

UIElement* CXUIElementFactory_Native_CXPopupMenuButton::Create(UIElement* /*parent*/,
                                                               DNValueRef description,
                                                               UIAlignmentParent* alignmentParent) {
  auto* button = new UIPopupMenuButton();
  button->Create();
  button->SetEnabled(FindChildValue(description, "enabled")->GetBool(true));
  ApplyUXStyleName(button, description);
  // Menu items are loaded only when the description has them, and each item's key passes through
  // the lambda, which localises it with the captured button and alignment parent.
  const DNValueRef items = FindChildValue(description, "menu-items");
  if (IsUXValuePresent(items)) {
    button->GetMenu()->LoadItems(items, [button, alignmentParent](const CXString& key) {
      return LocaliseUXString(button, alignmentParent, key);
    });
  }
  return button;
}
