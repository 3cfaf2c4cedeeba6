// DorvaneWindow.cpp - building the wizard window, its product configuration and target.
#include "wizard/DorvaneWindow.h"

#include "wizard/DorvaneHandOff.h"
#include "wizard/DorvaneShownTexts.h"
#include "wizard/DorvaneTestLog.h"
#include "wizard/DorvaneWindowPage.h"
#include "wizard/LoadPatchConfigAndLocale.h"
#include "controls/TextPromptSheet.h"
#include "controls/UIIconControl.h"
#include "window/CXUIWindow.h"
#include "patch/DorvanePatchConfig.h"
#include "patch/DorvaneRunOptions.h"
#include "io/CXApplicationFolder.h"
#include "io/CXFileSystem.h"
#include "io/CXLocalisation.h"
#include "io/CXPath.h"
#include "io/CXShellExecute.h"
#include "datanodes/DNKind.h"
#include "datanodes/DNValue.h"
#include "foundation/CXLog.h"
#include "foundation/CXScopedHandle.h"
#include "foundation/CXStringUTF16.h"
#include "foundation/CXUnicode.h"

#include <windows.h>

#include <string>

namespace {

// The most bytes read from the association value. The buffer below holds 1024 / 2 = 512 wide
// characters plus one slot for a terminator.
constexpr DWORD kAssociationValueBytes = 1024;
// What follows the host's program folder in its content-package command.
constexpr char kHostCommandTail[] = "\\ORVE.exe\" --installcontent \"%1\"";

// The default value of the association key, as UTF-8; empty when it cannot be read.
CXString ReadHostAssociationValue() {
  // A missing key gives an empty text, and ChooseDefaultTarget then leaves the target unset.
  HKEY opened = nullptr;
  if (::RegOpenKeyExW(HKEY_CLASSES_ROOT, kHostAssociationKey, 0, KEY_QUERY_VALUE, &opened) !=
      ERROR_SUCCESS) {
    return CXString();
  }
  // The scoped key closes the opened registry key on every return path below.
  const CXScopedRegKey key(opened);
  wchar_t value[kAssociationValueBytes / sizeof(wchar_t) + 1] = {};
  DWORD size = kAssociationValueBytes;
  DWORD type = 0;
  if (::RegQueryValueExW(key.Get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value),
                         &size) != ERROR_SUCCESS ||
      size == 0) {
    return CXString();
  }
  // size is at most 1024 bytes, so the index is at most 512, which is the extra slot the buffer
  // reserves.
  value[size / sizeof(wchar_t)] = L'\0';  // The stored value need not end with a zero.
  return CXStringUTF16::FromWideText(value).ToUTF8();
}

}  // namespace

// Example: "\"C:\\Games\\Host\\ORVE.exe\" --installcontent \"%1\"" gives the folder C:\Games\Host,
// which is converted to the framework's path form.
CXString ParseHostAssociationFolder(const CXString& commandValue) {
  const std::string value(commandValue.GetData(), static_cast<size_t>(commandValue.GetLength()));
  // The value must start with the opening quote, because the folder is taken from the character
  // after it.
  if (value.empty() || value[0] != '"') {
    return CXString();
  }
  const size_t tail = value.find(kHostCommandTail);
  if (tail == std::string::npos || tail < 1) {
    return CXString();
  }
  // The folder spans from just after the opening quote up to the tail. A tail found at index 1
  // gives an empty folder.
  const std::string folder = value.substr(1, tail - 1);
  return CXFileSystem::FromWindowsPath(CXStringArgument(folder.data(), folder.size()));
}

CXString GetTargetProgramToLaunch(CXStringArgument target, CXStringArgument anchorFile) {
  if (target.GetLength() == 0 || anchorFile.GetLength() == 0) {
    return CXString();
  }
  CXString program(target);
  AppendPathComponent(program, anchorFile);
  NormalisePath(program);
  // Only a program is started: a folder would open in the desktop's file browser.
  if (!CXFileSystem::Exists(program) || CXFileSystem::IsFolder(program)) {
    return CXString();
  }
  return program;
}

void LaunchTargetNonElevated(CXStringArgument target, CXStringArgument anchorFile) {
  // An empty result means there is nothing suitable to start, so the launch is dropped silently.
  const CXString program = GetTargetProgramToLaunch(target, anchorFile);
  if (program.IsEmpty()) {
    return;
  }
  // The program is started with its own folder as the working folder. A failure is only logged.
  const CXString folder = GetParentPath(program);
  if (ShellExecuteViaDesktop(program, "", folder) != CXResult::OK) {
    WriteLogLine("LaunchTargetNonElevated> could not start the target's program");
  }
}

DorvaneWindow::DorvaneWindow() {
  SetResizable(false);
}

DorvaneWindow::~DorvaneWindow() = default;

bool DorvaneWindow::ApplyPatchConfig() {
  return ApplyPatchConfigFrom(GetGlobalPatchConfig());
}

bool DorvaneWindow::ApplyPatchConfigFrom(const DNValueRef& config) {
  // Without a folder node that holds at least one entry, the function returns before any field or
  // the title is touched.
  if (config->GetKind() != kDNKindFolder || config->GetChildCount() == 0) {
    return false;
  }
  DorvaneRunOptions& options = GetRunOptions();
  m_anchorFile = GetPatchConfigString(config, "patch-anchor-file");
  m_newAnchorFile = GetPatchConfigString(config, "patch-anchor-file-new");
  // A new anchor name that matches the current one, ignoring case, is cleared. After this, a
  // non-empty m_newAnchorFile always differs from m_anchorFile.
  if (CompareNoCase(m_newAnchorFile, m_anchorFile) == 0) {
    m_newAnchorFile = CXString();
  }
  m_applicationBundleId = GetPatchConfigString(config, "application-bundle-id");
  m_installationFolderName =
      FindChildValue(config, "installation-folder-name")->GetString(CXString("untitled.app"));
  m_installationId = GetPatchConfigString(config, "installation-id");
  const CXString controlFile = GetPatchConfigString(config, "patch-control-file");
  // Offline mode is derived only from whether a patch-control-file is configured.
  m_offline = !controlFile.IsEmpty();
  m_installationMode = FindChildValue(config, "patch-is-installation")->GetBool(false);
  if (m_installationMode) {
    // An installation always launches the target on exit. This sets the run option and never
    // clears it.
    options.launchTargetOnExit = true;
  }
  if (m_offline) {
    // The control file and data file are data-folder files turned into file URLs in the settings
    // record. A missing data file leaves its URL empty.
    m_settings.patchControlFileUrl = PathToFileURL(GetDataFilePath(controlFile));
    const CXString dataFile = GetPatchConfigString(config, "patch-data-file");
    m_settings.patchDataFileUrl =
        dataFile.IsEmpty() ? CXString() : PathToFileURL(GetDataFilePath(dataFile));
    if (!m_installationMode) {
      m_anchorChecksum = GetPatchConfigString(config, "patch-anchor-checksum");
    }
    m_offlineDescription = LookupLocalisedString(CXString("$dorvane_offline_description"));
  }
  m_registryEdits = FindChildValue(config, "registry-edits");
  m_startMenuShortcutFolder = GetPatchConfigString(config, "start-menu-shortcut-folder");
  m_shortcutFileName = GetPatchConfigString(config, "shortcut-filename");
  m_installedPatcherFileName = GetPatchConfigString(config, "installed-patcher-filename");
  // Uninstalling forces both offline and installation mode after the values above have been read.
  // The title below therefore always takes the "_install_offline" form in that case.
  if (options.uninstallMode) {
    m_offline = true;
    m_installationMode = true;
  }
  const CXString productName = GetPatchConfigString(config, "product-name");
  // Example: installation mode while offline gives the key "$dorvane_window_name_install_offline".
  // Online patching keeps the plain key. The product name is filled into the localised title.
  std::string key = "$dorvane_window_name";
  if (m_installationMode) {
    key += "_install";
  }
  if (m_offline) {
    key += "_offline";
  }
  m_titleKey = CXString::FromRange(key.data(), key.data() + key.size());
  SetTitle(Localise1Str(m_titleKey, productName));
  return true;
}

void DorvaneWindow::TakeOverTarget(CXStringArgument path) {
  m_targetPath = CXString(path);
  ReloadTargetSettings();  // Without a configuration the fields stay as they are.
}

bool DorvaneWindow::SetTarget(CXStringArgument path) {
  // The comparison is exact. The same path in the same case neither reloads the settings nor
  // reapplies the configuration.
  if (m_targetPath == CXString(path)) {
    return true;
  }
  TakeOverTarget(path);
  return true;
}

void DorvaneWindow::ChooseDefaultTarget() {
  // Uninstalling always targets the program's own folder.
  if (GetRunOptions().uninstallMode) {
    SetTarget(GetApplicationFolder());
    return;
  }
  if (m_installationMode) {
    // kDefaultInstallationRoot followed by the configured folder name, or untitled.app when the
    // configuration gives none.
    CXString target(kDefaultInstallationRoot);
    AppendPathComponent(target, m_installationFolderName);
    SetTarget(target);
    return;
  }
  // Otherwise the host's folder is read from its shell association. When it cannot be parsed, the
  // target stays empty.
  const CXString folder = ParseHostAssociationFolder(ReadHostAssociationValue());
  if (!folder.IsEmpty()) {
    SetTarget(folder);
  }
}

void DorvaneWindow::Create() {
  // The windowable is created before the configuration is applied, because the configuration sets
  // the title of the existing window.
  CXUIWindowable::Create();
  // This result is kept for HasUsableConfig. Later reapplications through SetTarget do not change
  // it.
  m_configUsable = ApplyPatchConfig();
  DorvaneRunOptions& options = GetRunOptions();
  if (!options.targetPath.IsEmpty()) {
    // Setting the target reloads its settings and applies the configuration a second time.
    SetTarget(options.targetPath);
  }
  options.targetPath = CXString();  // Taken over once: a later hand-off does not move it.
  const CXString background = GetDataFilePath(CXString("dorvane-background.bmp"));
  if (CXFileSystem::Exists(background)) {
    // The background picture is optional and stretched over the window. The product picture is
    // always made and sits at a fixed place.
    m_backgroundPicture = MakePicture(background, Box2i(0, 0, 0, 0), kAnchorStretch);
  }
  m_productPicture =
      MakePicture(GetDataFilePath(CXString("patch.bmp")), Box2i(13, 13, 77, 77), kAnchorNear);
  SetSize(kContentWidth, kContentHeight);
  // The pages place their controls in fixed frames: wide titles must not stretch the window.
  SetMinimumWindowSize(kContentWidth, kContentHeight);
  if (m_targetPath.IsEmpty()) {
    ChooseDefaultTarget();
  }
  // Starting immediately needs a target, whether it came from the option or was chosen by default.
  if (!m_targetPath.IsEmpty() && options.startImmediately) {
    ShowPage(DorvaneWindowPage::kPatchPage);
  }
  // m_page is still null when no page was shown above, or when the Patch page could not be made.
  // In that case the first page of the mode is shown.
  if (m_page == nullptr) {
    ShowPage(m_installationMode ? DorvaneWindowPage::kWelcomePage : DorvaneWindowPage::kTargetPage);
  }
}

UIIconControl* DorvaneWindow::MakePicture(const CXString& path,
                                          const Box2i& rectangle,
                                          int32_t mode) {
  // The picture is created and inserted before the current first child, then given its bitmap and
  // frame.
  auto* picture = new UIIconControl();
  static_cast<UIElement*>(picture)->Create();
  AddChild(picture, GetFirstChild());
  picture->SetIconBitmap(path);
  picture->SetFrame(rectangle.m_x0, rectangle.m_y0, rectangle.m_x1, rectangle.m_y1, mode, mode);
  return picture;
}

bool DorvaneWindow::IsBusy() const {
  return m_page != nullptr && m_page->IsBusy();
}

void DorvaneWindow::StopPageWork() {
  if (m_page != nullptr) {
    m_page->StopWork();
  }
}

// Indexes that no case names count as not skipped, so StepPage's loop always ends.
bool DorvaneWindow::IsPageSkipped(int32_t index) const {
  const DorvaneRunOptions& options = GetRunOptions();
  switch (index) {
    case DorvaneWindowPage::kWelcomePage:
      // The Welcome page appears only in installation mode. The Account and Stream pages appear
      // only online.
      return !m_installationMode;
    case DorvaneWindowPage::kAccountPage:
    case DorvaneWindowPage::kStreamPage:
      return m_offline;
    case DorvaneWindowPage::kCheckPatchPage:
      return options.uninstallMode || options.streamSetupOnly;
    case DorvaneWindowPage::kPatchPage:
      return options.streamSetupOnly;
    default:
      return false;
  }
}

// Example: when delta reaches a skipped page, the loop keeps adding delta until it finds an index
// that is not skipped. Stepping off either end reaches ShowPage, which closes the window when no
// page is made.
void DorvaneWindow::StepPage(int32_t delta) {
  int32_t index = m_pageIndex + delta;
  while (IsPageSkipped(index)) {
    index += delta;
  }
  ShowPage(index);
}

void DorvaneWindow::ShowPage(int32_t index) {
  // Showing the current index again keeps the page and its state.
  if (index == m_pageIndex) {
    return;
  }
  if (m_page != nullptr) {
    // m_page is cleared before the old page is destroyed, so IsBusy and StopPageWork no longer
    // reach it through this window.
    DorvaneWindowPage* old = m_page;
    m_page = nullptr;
    old->Destroy();
  }
  m_pageIndex = index;
  m_page = GetWizardPageMaker()(index, this);
  if (m_page == nullptr) {
    // When no page exists for the index, the window is asked to close and m_pageIndex keeps the
    // index that was asked for.
    NoteTestLog("page", "none");
    static_cast<void>(RequestClose());
    return;
  }
  m_page->SetWindowKind(4);
  m_page->Create();
  m_page->SetFrame(kPageFrame.m_x0, kPageFrame.m_y0, kPageFrame.m_x1, kPageFrame.m_y1, kAnchorNear,
                   kAnchorNear);
  // The page is inserted before the window's current first child.
  AddChild(m_page, GetFirstChild());
  m_page->SetVisible(true);
  const std::string text = std::to_string(index);
  // Each page shown is noted with its index, for example "page 2".
  NoteTestLog("page", CXStringArgument(text.data(), text.size()));
}

int32_t DorvaneWindow::HandleMessage(CXMessage& message) {
  const CXString& name = message.GetName();
  // Once a relaunch has started, Close passes through without the question, so the ending copy is
  // never held open.
  if (name == "Close" && IsBusy() && !IsRelaunchStarted()) {
    static constexpr char kQuitQuestion[] = "Cancel patch attempt and revert changes?";
    NoteTestLog("sheet", kQuitQuestion);
    TextPromptSheet* sheet = TextPromptSheet::ShowQuestion(this, kQuitQuestion, "ForceClose",
                                                           "Quit", "Continue Patching");
    // The sheet's answers come back as messages. "ForceClose" stops the work and closes, while
    // "Cancel-Close" is swallowed below.
    sheet->SetCancelMessage("Cancel-Close");
    return static_cast<int32_t>(CXResult::Cancelled);  // The window stays open.
  }
  if (name == "Cancel-Close") {
    return 0;
  }
  // ForceClose falls through to the windowable's handling after the work has been told to stop.
  if (name == "ForceClose") {
    // The work stops now rather than once the window is gone: the page is destroyed only
    // after the window has been hidden, which is not instant.
    StopPageWork();
  }
  if (name == "next-page") {
    StepPage(+1);
    return 0;
  }
  // At index 0, "prev-page" is not handled here and goes to the windowable.
  if (name == "prev-page" && m_pageIndex > 0) {
    StepPage(-1);
    return 0;
  }
  return CXUIWindowable::HandleMessage(message);
}

void DorvaneWindow::ReportDamagedInstallation() {
  static constexpr char kDamagedMessage[] = "This application is damaged. Please redownload it.";
  static_cast<void>(ShowMessageThatEndsApplication(this, kDamagedMessage));
}

void DorvaneWindow::Paint(ZarnGraf& graf) {
  CXUIWindowable::Paint(graf);
  // Only the first paint is noted, so the log holds a single "painted" line however often the
  // window repaints.
  if (!m_paintNoted) {
    m_paintNoted = true;
    NoteTestLog("painted", "");
  }
}

void DorvaneWindow::SaveTargetSettings() {
  // Without a target nothing is saved. A failed save is only logged.
  if (!m_targetPath.IsEmpty() &&
      m_settings.Save(m_applicationBundleId, m_targetPath) != CXResult::OK) {
    WriteLogLine("DorvaneWindow> could not save the target's settings");
  }
}

void DorvaneWindow::ReloadTargetSettings() {
  // Loading may change the record's URLs. The configuration is reapplied afterwards and the load
  // counter goes up.
  m_settings.Load(m_applicationBundleId, m_targetPath);
  ++m_settingsLoads;
  static_cast<void>(ApplyPatchConfig());
}

bool DorvaneWindow::UsesLocatedInstallationData() const {
  // Online mode always counts as using located data. Offline mode needs a patch-data-file URL in
  // the record.
  return !m_offline || !m_settings.patchDataFileUrl.IsEmpty();
}

void DorvaneWindow::Destroy() {
  // The settings are saved first, while the target and record are still in place.
  SaveTargetSettings();
  if (m_productPicture != nullptr) {
    m_productPicture->Destroy();
    m_productPicture = nullptr;
  }
  if (m_backgroundPicture != nullptr) {
    m_backgroundPicture->Destroy();
    m_backgroundPicture = nullptr;
  }
  m_page = nullptr;  // The windowable destroys its children.
  // The target and anchor name are copied before the windowable's Destroy, so the launch below
  // does not read this object's members afterwards.
  const CXString target = m_targetPath;
  const CXString anchorFile = m_anchorFile;
  CXUIWindowable::Destroy();
  // Any other visible window apart from the holding window keeps the application running, and no
  // launch happens.
  for (CXUIWindow* window : CXUIWindow::GetWindowList()) {
    if (window != CXUIWindow::GetHoldingWindow() && window->IsVisible()) {
      return;
    }
  }
  // The quit is posted before the target is launched, so the launch runs only as this window's
  // application is ending.
  CXUIWindow::PostQuit();
  if (GetRunOptions().launchTargetOnExit) {
    LaunchTargetNonElevated(target, anchorFile);
  }
}
