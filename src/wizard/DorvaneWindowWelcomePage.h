// DorvaneWindowWelcomePage.h - page 0 of the wizard, shown in installation and uninstall
// modes: a greeting naming the product and its folder (or, when uninstalling, the name the
// installation is registered under) and a button that opens the licence agreement first, or
// goes straight on when uninstalling.
//
// Threads: the GUI thread.
#pragma once

#include "wizard/DorvaneWindowPage.h"
#include "foundation/CXString.h"
#include "foundation/CXStringArgument.h"

#include <cstdint>

class UIPushButton;
class UIZarnStaticText;

class DorvaneWindowWelcomePage : public DorvaneWindowPage {
 public:
  explicit DorvaneWindowWelcomePage(DorvaneWindow* window);

  // ---- UIElement ----
  // The greeting and the next button (the default button).
  void Create() override;
  void LayoutChildren() override;
  // The next button's "click" and the agreement's "eula-agree".
  int32_t HandleMessage(CXMessage& message) override;

 protected:
  ~DorvaneWindowWelcomePage() override;

 private:
  friend class DorvaneWindowWelcomePageTestApi;

  // Opens the agreement in a window of its own, centred over the wizard.
  void OpenAgreement();

  // Children: the element tree destroys them.
  UIZarnStaticText* m_welcomeText = nullptr;
  UIPushButton* m_nextButton = nullptr;
};

// The uninstall entry of an installation, under HKEY_LOCAL_MACHINE: the key
// "SOFTWARE/Wow6432Node/Microsoft/Windows/CurrentVersion/Uninstall/<id>-<md5>" ('\\' in
// place of '/'), id the installation id, md5 the lower-hex MD5 of the target made a valid
// file name; its last component is the name the installation's registry edits give it.
CXString MakeUninstallEntryKey(CXStringArgument installationId, CXStringArgument targetPath);
// The entry's "DisplayName" as UTF-8; empty when the key or value cannot be read.
CXString ReadUninstallDisplayName(CXStringArgument installationId, CXStringArgument targetPath);
