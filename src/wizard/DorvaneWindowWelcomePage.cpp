// DorvaneWindowWelcomePage.cpp - the greeting and the way to the agreement.
#include "wizard/DorvaneWindowWelcomePage.h"

#include "wizard/DorvaneEULASheet.h"
#include "wizard/DorvaneTestLog.h"
#include "wizard/DorvaneWindow.h"
#include "controls/NativeControlSupport.h"
#include "controls/UIPushButton.h"
#include "controls/UIZarnStaticText.h"
#include "window/CXUIWindow.h"
#include "patch/DorvaneRunOptions.h"
#include "patch/FolderOperations.h"
#include "io/CXLocalisation.h"
#include "io/CXPath.h"
#include "concurrency/CXMessage.h"
#include "foundation/CXMD5.h"
#include "foundation/CXScopedHandle.h"
#include "foundation/CXStringFormat.h"
#include "foundation/CXStringUTF16.h"

#include <windows.h>

namespace {

// The first %s takes the installation id and the second the MD5 hex of the target.
constexpr char kUninstallKeyFormat[] =
    "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\%s-%s";
// The value buffer in bytes; one more unit holds the terminating zero the value may lack.
constexpr DWORD kDisplayNameBytes = 510;

}  // namespace

// Normalising first makes "C:/X/" and "C:/X" give the same key. Turning the target into a valid
// file name before hashing makes the key match the one the registry edits wrote.
CXString MakeUninstallEntryKey(CXStringArgument installationId, CXStringArgument targetPath) {
  // The same name the registry edits give the entry: trailing '/' do not count.
  const CXString target = NormaliseTargetPath(targetPath);
  return FormatStrStr(kUninstallKeyFormat, installationId,
                      ComputeMD5Hex(MakeValidFileName(target)));
}

CXString ReadUninstallDisplayName(CXStringArgument installationId, CXStringArgument targetPath) {
  const CXStringUTF16 keyPath(MakeUninstallEntryKey(installationId, targetPath));
  HKEY opened = nullptr;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_QUERY_VALUE, &opened) !=
      ERROR_SUCCESS) {
    // An empty result makes Create fall back to the installation folder name.
    return CXString();
  }
  // From here the handle is closed on every return.
  const CXScopedRegKey key(opened);
  // 510 / 2 + 1 = 256 zeroed units: 255 for the value and one spare for the terminator.
  wchar_t name[kDisplayNameBytes / sizeof(wchar_t) + 1] = {};
  // Only 510 bytes are offered, so the spare last unit is never written by the query.
  DWORD size = kDisplayNameBytes;
  DWORD type = 0;
  if (::RegQueryValueExW(key.Get(), L"DisplayName", nullptr, &type, reinterpret_cast<BYTE*>(name),
                         &size) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ)) {
    return CXString();
  }
  // size now holds the bytes written, at most 510, so the index is at most 255, the spare unit. A
  // value that already ends in zero just gets a second one.
  name[size / sizeof(wchar_t)] = L'\0';
  return CXStringUTF16::FromWideText(name).ToUTF8();
}

DorvaneWindowWelcomePage::DorvaneWindowWelcomePage(DorvaneWindow* window)
    : DorvaneWindowPage(window) {}

DorvaneWindowWelcomePage::~DorvaneWindowWelcomePage() = default;

void DorvaneWindowWelcomePage::Create() {
  DorvaneWindowPage::Create();
  DorvaneWindow* wizard = GetWizard();

  m_welcomeText = new UIZarnStaticText();
  static_cast<UIElement*>(m_welcomeText)->Create();
  AddChild(m_welcomeText, GetFirstChild());
  m_welcomeText->SetWordWrap(true);
  CXString text;
  if (!GetRunOptions().uninstallMode) {
    static const CXString kKey("$dorvane_welcome_install");
    text = Localise2Str(kKey, wizard->GetTitle(), wizard->GetInstallationFolderName());
    // The test log gets the key and its arguments rather than the localised text, so it reads the
    // same in every locale.
    NoteTestLog("status", kKey, {wizard->GetTitle(), wizard->GetInstallationFolderName()});
  } else {
    // When uninstalling, the registered name is shown if it can be read.
    CXString name = ReadUninstallDisplayName(wizard->GetInstallationId(), wizard->GetTargetPath());
    if (name.IsEmpty()) {
      name = wizard->GetInstallationFolderName();
    }
    static const CXString kKey("$dorvane_welcome_uninstall");
    text = LocaliseWithArguments(kKey, {name});
    NoteTestLog("status", kKey, {name});
  }
  m_welcomeText->SetText(text);
  m_welcomeText->SetVisible(true);

  m_nextButton = AddPageButton("$dorvane_welcome_next");
  m_nextButton->SetButtonKind(1);  // The default button: Enter presses it.
  m_nextButton->SetVisible(true);
  FocusFirstUsableLater(this, {m_nextButton});
}

void DorvaneWindowWelcomePage::LayoutChildren() {
  DorvaneWindowPage::LayoutChildren();
  const int32_t width = GetWidth();
  const int32_t height = GetHeight();
  m_welcomeText->SetFrame(24, 15, width - 24, 100, kAnchorNear, kAnchorNear);
  m_nextButton->SetFrame(width - 124, height - 44, width - 24, height - 20, kAnchorNear,
                         kAnchorNear);
}

int32_t DorvaneWindowWelcomePage::HandleMessage(CXMessage& message) {
  const CXString& name = message.GetName();
  if (name == "click" && message.GetSender() == m_nextButton) {
    // An uninstall skips the licence agreement.
    if (GetRunOptions().uninstallMode) {
      PostNextPage();
    } else {
      OpenAgreement();
    }
    return 0;
  }
  // The agreement sheet's acceptance moves the wizard on; until then the page stays.
  if (name == "eula-agree") {
    PostNextPage();
    return 0;
  }
  return DorvaneWindowPage::HandleMessage(message);
}

// When no window can be opened for the sheet, it is destroyed here and the page stays where it is.
void DorvaneWindowWelcomePage::OpenAgreement() {
  auto* sheet = new DorvaneEULASheet(this);
  sheet->Create();
  CXUIWindow* window = CXUIWindow::OpenForWindowable(sheet, nullptr);
  if (window == nullptr) {
    sheet->Destroy();
    return;
  }
  window->SetVisible(true);
  CXUIWindow::CenterOver(window, CXUIWindow::FindEnclosingWindow(this));
}
