// UIControlFactories.cpp - making the buttons, check box, progress and date controls, scroll
// bar, picture and spinner from UX descriptions.
#include "controls/UIControlFactories.h"

#include "controls/UICheckbox.h"
#include "controls/UIDateTimeControl.h"
#include "controls/UIIconControl.h"
#include "controls/UIProgressBar.h"
#include "controls/UIProgressSpinner.h"
#include "controls/UIPushButton.h"
#include "controls/UIScrollBar.h"
#include "controls/UXAttributes.h"
#include "ui/UIAlignmentParent.h"
#include "ui/UIAppearanceFamilies.h"
#include "datanodes/DNValue.h"

namespace {

// Looks the key up among the description's children and lets GetBool fall back on defaultValue, so
// the caller's default decides what an absent or non-boolean entry gives. For example, "enabled"
// reads true unless the description sets it.
bool ReadBool(const DNValueRef& description, const char* key, bool defaultValue) {
  return FindChildValue(description, key)->GetBool(defaultValue);
}

// Same lookup as ReadBool for whole numbers. The progress bar's "maximum" reads 1000 unless the
// description gives another number.
int32_t ReadInt(const DNValueRef& description, const char* key, int32_t defaultValue) {
  return FindChildValue(description, key)->GetInt(defaultValue);
}

}  // namespace

CXUIElementFactory_Native_CXPushButton::CXUIElementFactory_Native_CXPushButton()
    : CXUIElementFactory(&UIAppearanceWin32_Implementation, "CXPushButton", "") {}

UIElement* CXUIElementFactory_Native_CXPushButton::Create(UIElement* /*parent*/,
                                                          DNValueRef description,
                                                          UIAlignmentParent* alignmentParent) {
  // Read once and used twice. It chooses the kind, and it separately sets the help flag.
  const CXString style = ReadUXString(description, "button-style");
  // Any other style, the empty string and "help" included, leaves the plain kind. "help" changes
  // only the constructor flag below.
  int32_t kind = kPushButtonPlain;
  if (style == "default-action") {
    kind = kPushButtonDefault;
  } else if (style == "cancel-action") {
    kind = kPushButtonCancel;
  }
  // The help flag goes to the constructor, so it is fixed before Create makes the control live.
  // Every setter in these factories runs after Create.
  auto* button = new UIPushButton(style == "help");
  button->Create();
  // The title is read as a raw UX string and then localised against this button and its alignment
  // parent before it is set.
  button->SetTitle(
      LocaliseUXString(button, alignmentParent, ReadUXString(description, "title")).AsArgument());
  button->SetEnabled(ReadBool(description, "enabled", true));
  button->SetButtonKind(kind);
  ApplyUXStyleName(button, description);
  // Presence is tested on the raw child value, not on an empty string, and an alignment parent is
  // also needed to load the image. Without either, the button simply has no image.
  const DNValueRef imagePath = FindChildValue(description, "image-filepath");
  if (IsUXValuePresent(imagePath) && alignmentParent != nullptr) {
    // GetString falls back on an empty CXString if the value holds no string.
    button->SetImage(alignmentParent->LoadImage(imagePath->GetString(CXString()).AsArgument()));
  }
  return button;
}

CXUIElementFactory_Native_CXCheckbox::CXUIElementFactory_Native_CXCheckbox()
    : CXUIElementFactory(&UIAppearanceWin32_Implementation, "CXCheckbox", "") {}

UIElement* CXUIElementFactory_Native_CXCheckbox::Create(UIElement* /*parent*/,
                                                        DNValueRef description,
                                                        UIAlignmentParent* alignmentParent) {
  auto* checkbox = new UICheckbox();
  checkbox->Create();
  checkbox->SetTitle(
      LocaliseUXString(checkbox, alignmentParent, ReadUXString(description, "title")).AsArgument());
  checkbox->SetEnabled(ReadBool(description, "enabled", true));
  ApplyUXStyleName(checkbox, description);
  return checkbox;
}

CXUIElementFactory_Native_CXDateTimeControl::CXUIElementFactory_Native_CXDateTimeControl()
    : CXUIElementFactory(&UIAppearanceWin32_Implementation, "CXDateTimePicker", "") {}

UIElement* CXUIElementFactory_Native_CXDateTimeControl::Create(
    UIElement* /*parent*/,
    DNValueRef description,
    UIAlignmentParent* /*alignmentParent*/) {
  // Only "enabled" is read. No date is set here, so the picker starts with whatever the native
  // control shows by default.
  auto* picker = new UIDateTimeControl();
  picker->Create();
  picker->SetEnabled(ReadBool(description, "enabled", true));
  return picker;
}

CXUIElementFactory_Native_CXProgressBar::CXUIElementFactory_Native_CXProgressBar()
    : CXUIElementFactory(&UIAppearanceWin32_Implementation, "CXProgressBar", "") {}

UIElement* CXUIElementFactory_Native_CXProgressBar::Create(UIElement* /*parent*/,
                                                           DNValueRef description,
                                                           UIAlignmentParent* /*alignmentParent*/) {
  auto* bar = new UIProgressBar();
  bar->Create();
  // Determinacy is set first, then the range, then the value. The value therefore lands in the
  // range already applied: a description with only "value" 250 gives 250 out of 0 to 1000.
  bar->SetDeterminate(ReadBool(description, "determinate", true));
  bar->SetMinimum(ReadInt(description, "minimum", 0));
  bar->SetMaximum(ReadInt(description, "maximum", 1000));
  bar->SetValue(ReadInt(description, "value", 0));
  return bar;
}

CXUIElementFactory_Native_CXProgressSpinner::CXUIElementFactory_Native_CXProgressSpinner()
    : CXUIElementFactory(&UIAppearanceWin32_Implementation, "CXProgressSpinner", "") {}

UIElement* CXUIElementFactory_Native_CXProgressSpinner::Create(
    UIElement* /*parent*/,
    DNValueRef /*description*/,
    UIAlignmentParent* /*alignmentParent*/) {
  // The description is ignored entirely, so every spinner comes out the same.
  auto* spinner = new UIProgressSpinner();
  spinner->Create();
  return spinner;
}

CXUIElementFactory_Native_CXScrollBar::CXUIElementFactory_Native_CXScrollBar()
    : CXUIElementFactory(&UIAppearanceWin32_Implementation, "CXScrollBar", "") {}

UIElement* CXUIElementFactory_Native_CXScrollBar::Create(UIElement* /*parent*/,
                                                         DNValueRef description,
                                                         UIAlignmentParent* /*alignmentParent*/) {
  // The orientation can be chosen only at construction. Without "horizontal" the bar is vertical.
  auto* bar = new UIScrollBar(ReadBool(description, "horizontal", false));
  static_cast<UIElement*>(bar)->Create();  // UIScrollBase::Create would make another bar.
  return bar;
}

CXUIElementFactory_Native_CXImage::CXUIElementFactory_Native_CXImage()
    : CXUIElementFactory(nullptr, "CXImage", "") {}

UIElement* CXUIElementFactory_Native_CXImage::Create(UIElement* /*parent*/,
                                                     DNValueRef description,
                                                     UIAlignmentParent* alignmentParent) {
  auto* icon = new UIIconControl();
  icon->Create();
  // Here the path is read as a string and tested for emptiness, while the push button tests
  // whether the value is present. An empty path or a null alignment parent leaves the icon without
  // a bitmap.
  const CXString path = ReadUXString(description, "image-filepath");
  if (path.IsNotEmpty() && alignmentParent != nullptr) {
    icon->SetBitmap(alignmentParent->LoadBitmap(path.AsArgument()));
  }
  icon->SetClickThrough(ReadBool(description, "click-through", false));
  // Whatever ReadUXString gives for a missing "render-mode" still goes through
  // IconRenderModeFromName. The icon always gets a render mode set.
  icon->SetRenderMode(
      IconRenderModeFromName(ReadUXString(description, "render-mode").AsArgument()));
  const DNValueRef message = FindChildValue(description, "command-message");
  // A command message is set only when the description has one, so icons without it keep the
  // control's default.
  if (IsUXValuePresent(message)) {
    icon->SetCommandMessage(message->GetString(CXString()).AsArgument());
  }
  return icon;
}
