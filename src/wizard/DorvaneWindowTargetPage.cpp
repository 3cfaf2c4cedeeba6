// DorvaneWindowTargetPage.cpp - showing, choosing and checking the target folder.
#include "wizard/DorvaneWindowTargetPage.h"

#include "wizard/DorvaneShownTexts.h"
#include "wizard/DorvaneTestLog.h"
#include "wizard/DorvaneWindow.h"
#include "controls/NativeControlSupport.h"
#include "controls/TextPromptSheet.h"
#include "controls/UICheckbox.h"
#include "controls/UIEditTextControl.h"
#include "controls/UIPushButton.h"
#include "controls/UIZarnStaticText.h"
#include "window/CXFileDialog.h"
#include "patch/DorvaneRunOptions.h"
#include "io/CXFileSystem.h"
#include "io/CXLocalisation.h"
#include "io/CXPath.h"
#include "concurrency/CXMessage.h"
#include "foundation/CXResult.h"
#include "foundation/CXUnicode.h"

namespace {

// The answers of a handled click: a refused folder, and a dialog closed without a choice.
constexpr int32_t kAnswerRefused = -5;
constexpr int32_t kAnswerNothingChosen = -16;

}  // namespace

// Both copies lose one trailing component per round, anchor first, so the loop runs once per
// component of the anchor. For example, chosen "C:/Games/Host/bin/host.exe" and anchor
// "bin/host.exe" pop "host.exe" twice and then "bin" twice, matching ignoring case; the anchor is
// then empty, and folder becomes the chosen path less those two components.
bool FindFolderOfChosenAnchor(CXStringArgument chosenFile,
                              CXStringArgument anchorFile,
                              CXString& folder) {
  // Local copies, because PopLastPathComponent shortens the string it is given.
  CXString chosen(chosenFile);
  CXString anchor(anchorFile);
  while (!anchor.IsEmpty()) {
    // Kept so that a pop that did not shorten the anchor can be seen below; otherwise a root-only
    // anchor would keep the loop running.
    const int64_t lengthBefore = anchor.GetLength();
    const CXString anchorPart = PopLastPathComponent(anchor);
    const CXString chosenPart = PopLastPathComponent(chosen);
    if (!EqualsNoCase(anchorPart, chosenPart)) {
      return false;
    }
    if (anchor.GetLength() == lengthBefore) {
      break;  // Only a root is left of the anchor path ("/"): nothing more to remove.
    }
  }
  // Written only on success, so a false result leaves the caller's folder as it was.
  folder = chosen;
  return true;
}

DorvaneWindowTargetPage::DorvaneWindowTargetPage(DorvaneWindow* window)
    : DorvaneWindowPage(window) {}

DorvaneWindowTargetPage::~DorvaneWindowTargetPage() = default;

bool DorvaneWindowTargetPage::IsInstalling() const {
  return GetWizard()->IsInstallationMode() && !GetRunOptions().uninstallMode;
}

// The mode sets up every child. Uninstalling gives a read-only field, a delete prompt and no
// choose button. Installing gives an editable field, a "browse" choose button and the shortcut
// checkbox. Otherwise the field is read-only and the choose button keeps its change-target title.
void DorvaneWindowTargetPage::Create() {
  DorvaneWindowPage::Create();
  DorvaneWindow* wizard = GetWizard();
  const bool uninstalling = GetRunOptions().uninstallMode;
  const bool installing = IsInstalling();

  m_prompt = new UIZarnStaticText();
  static_cast<UIElement*>(m_prompt)->Create();
  AddChild(m_prompt, GetFirstChild());
  m_prompt->SetWordWrap(true);
  m_prompt->SetVisible(true);

  m_folderField = new UIEditTextControl();
  static_cast<UIElement*>(m_folderField)->Create();
  AddChild(m_folderField, GetFirstChild());
  m_folderField->SetVisible(true);
  // Outside installation the folder comes only from HandleChoose or the window, so typing is
  // blocked.
  if (!installing) {
    m_folderField->SetEditable(false);
  }

  if (uninstalling) {
    m_prompt->SetText(Localised("$dorvane_target_will_delete_1"));
  } else {
    const CXString key(installing ? "$dorvane_target_will_install_1"
                                  : "$dorvane_target_will_target_1");
    m_prompt->SetText(Localise1Str(key, wizard->GetInstallationFolderName()));
  }

  // Made in reading order, which Tab follows: the choose button beside the field (or left of
  // the next button) comes before the checkbox below the field.
  m_chooseButton = AddPageButton("$dorvane_target_change_targets");
  m_chooseButton->SetVisible(!uninstalling);
  if (installing) {
    m_chooseButton->SetTitle(Localised("$dorvane_target_browse"));
  }

  m_desktopShortcut = new UICheckbox();
  static_cast<UIElement*>(m_desktopShortcut)->Create();
  m_desktopShortcut->SetTitle(Localised("$dorvane_target_desktop_shortcut"));
  // Starts from the run options; HandleNext writes the box back only when it accepts a folder.
  m_desktopShortcut->SetChecked(GetRunOptions().desktopShortcutWanted);
  m_desktopShortcut->SetVisible(installing);
  AddChild(m_desktopShortcut, GetFirstChild());

  m_nextButton = AddPageButton("$dorvane_target_next");
  m_nextButton->SetButtonKind(1);  // The default button: Enter presses it.
  // Disabled while the window has no target; HandleChoose re-evaluates this after a successful
  // pick.
  m_nextButton->SetEnabled(!wizard->GetTargetPath().IsEmpty());
  m_nextButton->SetVisible(true);

  // The field is filled before focus is queued, so the focused field already shows the target.
  UpdateTargetField();
  // A read-only folder is nothing to fill in; without a target the next button is disabled.
  if (installing) {
    FocusFirstUsableLater(this, {m_folderField, m_nextButton, m_chooseButton});
  } else {
    FocusFirstUsableLater(this, {m_nextButton, m_chooseButton});
  }
}

// Example at width 600 when installing: the field spans 24 to 464 and the choose button 476 to
// 576, 12 to the right of it. Otherwise the choose button spans 316 to 456 in the bottom row, 20
// left of the next button at 476 to 576.
void DorvaneWindowTargetPage::LayoutChildren() {
  DorvaneWindowPage::LayoutChildren();
  const int32_t width = GetWidth();
  const int32_t height = GetHeight();
  const bool installing = IsInstalling();
  const int32_t fieldRight = installing ? width - 136 : width - 24;
  m_prompt->SetFrame(24, 15, width - 24, 66, kAnchorNear, kAnchorNear);
  m_folderField->SetFrame(24, 79, fieldRight, 100, kAnchorNear, kAnchorNear);
  if (installing) {
    m_chooseButton->SetFrame(fieldRight + 12, 79, width - 24, 103, kAnchorNear, kAnchorNear);
  } else {
    m_chooseButton->SetFrame(width - 284, height - 44, width - 144, height - 20, kAnchorNear,
                             kAnchorNear);
  }
  m_desktopShortcut->SetFrame(24, 110, width - 24, 128, kAnchorNear, kAnchorNear);
  m_nextButton->SetFrame(width - 124, height - 44, width - 24, height - 20, kAnchorNear,
                         kAnchorNear);
}

void DorvaneWindowTargetPage::UpdateTargetField() {
  const CXString& target = GetWizard()->GetTargetPath();
  m_folderField->SetText(target.IsEmpty() ? Localised("$dorvane_target_no_target")
                                          : CXFileSystem::ToWindowsPath(target));
}

void DorvaneWindowTargetPage::ShowMessage(const CXString& text) {
  static_cast<void>(ShowNotedMessage(this, text));
}

// A question answer other than OK, or a sender that is not a TextPromptSheet, leaves the page as
// it is. The target that HandleNext already set stays.
int32_t DorvaneWindowTargetPage::HandleMessage(CXMessage& message) {
  const CXString& name = message.GetName();
  if (name == "click" && message.GetSender() == m_nextButton) {
    return HandleNext();
  }
  if (name == "click" && message.GetSender() == m_chooseButton) {
    return HandleChoose();
  }
  if (name == "confirm-existing-folder") {
    auto* sheet = dynamic_cast<TextPromptSheet*>(message.GetSender());
    if (sheet != nullptr && sheet->GetPressedButton() == TextPromptSheet::kOkButton) {
      PostNextPage();
    }
    return 0;
  }
  return DorvaneWindowPage::HandleMessage(message);
}

// In the host-targeting mode the field is read-only and the target comes from HandleChoose, so the
// page moves on without checks.
int32_t DorvaneWindowTargetPage::HandleNext() {
  DorvaneRunOptions& options = GetRunOptions();
  if (!GetWizard()->IsInstallationMode() && !options.uninstallMode) {
    PostNextPage();
    return 0;
  }
  // The field shows the Windows form, so the text is turned back into the internal form before any
  // check.
  const CXString folder = CXFileSystem::FromWindowsPath(m_folderField->GetText());
  if (folder.IsEmpty() || !IsAbsolutePath(folder)) {
    ShowMessage(Localised("$dorvane_target_please_select"));
    return kAnswerRefused;
  }
  if (IsRootPath(folder)) {
    ShowMessage(Localised("$dorvane_target_root"));
    return kAnswerRefused;
  }
  // The target and the shortcut choice are stored before the question, so the question's answer
  // only has to move the page on.
  GetWizard()->SetTarget(folder);
  options.desktopShortcutWanted = m_desktopShortcut->IsChecked();
  // Only an installation asks about an existing folder; an uninstall goes straight on.
  if (!options.uninstallMode && CXFileSystem::Exists(folder)) {
    const CXString question = Localised("$dorvane_target_exists");
    NoteTestLog("sheet", question);
    static_cast<void>(TextPromptSheet::ShowQuestion(this, question, "confirm-existing-folder",
                                                    Localised("$dorvane_target_yes"),
                                                    Localised("$dorvane_target_cancel")));
    // The page change waits for the "confirm-existing-folder" answer that HandleMessage handles.
    return 0;
  }
  PostNextPage();
  return 0;
}

int32_t DorvaneWindowTargetPage::HandleChoose() {
  DorvaneWindow* wizard = GetWizard();
  const bool installing = IsInstalling();
  CXFileDialog dialog;
  CXString folder;
  if (!installing) {
    // The dialog is filtered on the anchor's file name, so only files with that name are offered.
    dialog.SetExtensions({GetLastPathComponent(wizard->GetAnchorFile())});
    dialog.Run();
    const CXString chosen = dialog.GetFirstPath();
    if (chosen.IsEmpty()) {
      return kAnswerNothingChosen;
    }
    // Takes the folder the anchor sits under. A file whose trailing components differ from the
    // anchor's is refused with the chosen path in the message.
    if (!FindFolderOfChosenAnchor(chosen, wizard->GetAnchorFile(), folder)) {
      ShowMessage(Localise1Path(CXString("$dorvane_target_not_valid"), chosen));
      return kAnswerRefused;
    }
  } else {
    dialog.SetFolderMode(true);
    dialog.SetInitialFolder(wizard->GetTargetPath());
    dialog.SetTitle(
        Localise1Str(CXString("$dorvane_target_select_1"), wizard->GetInstallationFolderName()));
    dialog.Run();
    folder = dialog.GetFirstPath();
    if (folder.IsEmpty()) {
      return kAnswerNothingChosen;
    }
  }
  if (!IsAbsolutePath(folder)) {
    ShowMessage(Localise1Path(CXString("$dorvane_target_not_valid"), folder));
    return kAnswerRefused;
  }
  // Checks again that the anchor really exists under the derived folder, not just that the path
  // has the right shape.
  if (!installing) {
    CXString anchorPath = folder;
    AppendPathComponent(anchorPath, wizard->GetAnchorFile());
    if (!CXFileSystem::Exists(anchorPath)) {
      ShowMessage(Localise1Path(CXString("$dorvane_target_not_valid"), folder));
      return kAnswerRefused;
    }
  } else {
    // The picked folder is the parent: choosing "D:/Apps" makes the target "D:/Apps" followed by
    // the installation folder name.
    AppendPathComponent(folder, wizard->GetInstallationFolderName());
  }
  wizard->SetTarget(folder);
  UpdateTargetField();
  // Same rule as in Create, now with the new target.
  m_nextButton->SetEnabled(!wizard->GetTargetPath().IsEmpty());
  return 0;
}
