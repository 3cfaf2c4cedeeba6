// DorvaneWindowTargetPage.h - page 1 of the wizard, shown in every mode: the folder the
// wizard works on, a way to change it (a parent folder under which an installation goes, or
// the host application's program file to patch), the desktop-shortcut choice of an
// installation, and a next button that checks the folder before it moves on.
//
// Threads: the GUI thread.
#pragma once

#include "wizard/DorvaneWindowPage.h"
#include "foundation/CXString.h"
#include "foundation/CXStringArgument.h"

#include <cstdint>

class UICheckbox;
class UIEditTextControl;
class UIPushButton;
class UIZarnStaticText;

class DorvaneWindowTargetPage : public DorvaneWindowPage {
 public:
  explicit DorvaneWindowTargetPage(DorvaneWindow* window);

  // ---- UIElement ----
  // The prompt, the folder field (read-only unless installing), the shortcut checkbox
  // (installing only), the choose button (hidden when uninstalling) and the next button.
  void Create() override;
  void LayoutChildren() override;
  // The two buttons' "click" and the existing-folder question's "confirm-existing-folder".
  int32_t HandleMessage(CXMessage& message) override;

  // Shows the window's target in Windows form, or "$dorvane_target_no_target" without one.
  void UpdateTargetField();

 protected:
  ~DorvaneWindowTargetPage() override;

 private:
  friend class DorvaneWindowTargetPageTestApi;

  // Installation mode as the page sees it: the window's, outside uninstall mode.
  bool IsInstalling() const;
  // Checks the typed folder and moves on, asks about an existing one, or says what is wrong.
  int32_t HandleNext();
  // Lets the user pick the host's program file, or the parent of the installation folder.
  int32_t HandleChoose();
  void ShowMessage(const CXString& text);

  // Children: the element tree destroys them.
  UIZarnStaticText* m_prompt = nullptr;
  UIEditTextControl* m_folderField = nullptr;
  UICheckbox* m_desktopShortcut = nullptr;
  UIPushButton* m_nextButton = nullptr;
  UIPushButton* m_chooseButton = nullptr;
};

// The host's folder from a chosen program file: the chosen path less as many trailing
// components as the anchor file has, each removed pair equal ignoring ASCII case. False,
// folder left alone, on a difference or when the chosen path runs out first.
bool FindFolderOfChosenAnchor(CXStringArgument chosenFile,
                              CXStringArgument anchorFile,
                              CXString& folder);
