// DorvaneWindow.h - the wizard: the content of the program's one top-level window, holding
// the settings record of the target folder and the product configuration copied from
// data/patch-config.txt, with the title, mode and target choice that follow from them.
//
// Ownership: made with new by the application object and ended through Destroy like every
// element. Threads: the GUI thread only.
#pragma once

#include "window/CXUIWindowable.h"
#include "graphics/Box2i.h"
#include "patch/DorvanePatchSettings.h"
#include "datanodes/DNValue.h"
#include "foundation/CXString.h"

#include <cstdint>

class DorvaneWindowPage;
class UIIconControl;
class ZarnGraf;

// The registry value that names the host application's program: the shell command that
// opens its content packages.
inline constexpr const wchar_t* kHostAssociationKey = L"yxkfile\\shell\\open\\command";
// The default installation root; the installation folder name goes below it.
inline constexpr const char* kDefaultInstallationRoot = "C:/Program Files/Hobrin Games";

class DorvaneWindow : public CXUIWindowable {
 public:
  static constexpr int32_t kContentWidth = 550;
  static constexpr int32_t kContentHeight = 260;

  // Empty record and texts, no page; not resizable.
  DorvaneWindow();

  // ---- UIElement ----
  // Applies the configuration, takes over the target option once, sizes the content and
  // chooses a default target when none was given.
  void Create() override;
  // Saves the target's settings, and when no visible window remains quits the application
  // and launches the target when the run options ask for it.
  void Destroy() override;
  // "Close" asks first while a page is busy; "next-page" and "prev-page" step the pages.
  int32_t HandleMessage(CXMessage& message) override;
  // Paints as a windowable does; the first paint is noted in the test log, which is how the
  // start-up benchmark sees the wizard on screen.
  void Paint(ZarnGraf& graf) override;

  // ---- Product configuration and target ----
  // Fills the fields from the global configuration and sets the title; false, changing
  // nothing, without a folder holding at least one entry.
  bool ApplyPatchConfig();
  bool ApplyPatchConfigFrom(const DNValueRef& config);
  // Takes the path (framework form) over unless it equals the current target, loading its
  // settings and applying the configuration again. Always true.
  bool SetTarget(CXStringArgument path);
  // Sets a target where one can be found: the program's folder when uninstalling, the
  // default installation folder in installation mode, else the host's folder from its shell
  // association.
  void ChooseDefaultTarget();
  // Whether the configuration applied when the window was built.
  bool HasUsableConfig() const { return m_configUsable; }
  // The message sheet for a missing or unusable product configuration; dismissing it, with
  // whichever button, ends the application. Shown once the window is on screen, so that the
  // sheet stands over it rather than behind it.
  void ReportDamagedInstallation();
  // The shown page's work is running.
  bool IsBusy() const;
  // Tells the page's work to stop at its next step (DorvaneWindowPage::StopWork).
  void StopPageWork();

  // ---- Page flow ----
  // Moves by delta (+1 or -1) past the pages the current mode skips; beyond either end the
  // window closes.
  void StepPage(int32_t delta);
  // Replaces the page by the one of the index; an index without a page closes the window.
  void ShowPage(int32_t index);
  // Whether the page of the index is skipped in the current mode.
  bool IsPageSkipped(int32_t index) const;
  int32_t GetPageIndex() const { return m_pageIndex; }
  DorvaneWindowPage* GetPage() const { return m_page; }
  // Where every page is placed.
  static constexpr Box2i kPageFrame = Box2i(77, 0, 550, 260);

  // ---- Settings of the target ----
  // Saves the record for the target, when there is one.
  void SaveTargetSettings();
  // Loads the record for the target and applies the configuration again.
  void ReloadTargetSettings();
  // False only when offline without a patch-data-file URL in the record.
  bool UsesLocatedInstallationData() const;

  const DorvanePatchSettings& GetSettings() const { return m_settings; }
  DorvanePatchSettings& GetSettings() { return m_settings; }
  const CXString& GetTargetPath() const { return m_targetPath; }
  const CXString& GetTitleKey() const { return m_titleKey; }
  bool IsInstallationMode() const { return m_installationMode; }
  bool IsOffline() const { return m_offline; }
  const CXString& GetAnchorFile() const { return m_anchorFile; }
  const CXString& GetNewAnchorFile() const { return m_newAnchorFile; }
  const CXString& GetApplicationBundleId() const { return m_applicationBundleId; }
  const CXString& GetInstallationId() const { return m_installationId; }
  const CXString& GetInstallationFolderName() const { return m_installationFolderName; }
  const CXString& GetAnchorChecksum() const { return m_anchorChecksum; }
  const CXString& GetOfflineDescription() const { return m_offlineDescription; }
  const DNValueRef& GetRegistryEdits() const { return m_registryEdits; }
  const CXString& GetStartMenuShortcutFolder() const { return m_startMenuShortcutFolder; }
  const CXString& GetShortcutFileName() const { return m_shortcutFileName; }
  // The name of the program's copy that an installation puts into the target; empty: none.
  const CXString& GetInstalledPatcherFileName() const { return m_installedPatcherFileName; }
  // How many times the settings record was loaded for a new target.
  int32_t GetSettingsLoadCount() const { return m_settingsLoads; }

 protected:
  ~DorvaneWindow() override;

 private:
  void TakeOverTarget(CXStringArgument path);
  // A picture child from the file, placed at the rectangle with both anchoring modes.
  UIIconControl* MakePicture(const CXString& path, const Box2i& rectangle, int32_t mode);

  DorvanePatchSettings m_settings;
  UIIconControl* m_backgroundPicture = nullptr;  // Children; may be null.
  UIIconControl* m_productPicture = nullptr;
  DorvaneWindowPage* m_page = nullptr;  // A child; null before the first page.
  int32_t m_pageIndex = -1;
  bool m_installationMode = false;
  CXString m_targetPath;
  CXString m_anchorFile;
  CXString m_newAnchorFile;
  CXString m_applicationBundleId;
  CXString m_installationId;
  CXString m_installationFolderName;
  bool m_offline = false;
  CXString m_anchorChecksum;
  CXString m_offlineDescription;
  DNValueRef m_registryEdits;
  CXString m_startMenuShortcutFolder;
  CXString m_shortcutFileName;
  CXString m_installedPatcherFileName;
  CXString m_titleKey;
  bool m_configUsable = false;
  int32_t m_settingsLoads = 0;
  bool m_paintNoted = false;
};

// The host's program folder named by an association command value (Windows form, the
// opening quote first): the text between that quote and the "\ORVE.exe" of the host's
// content-package command; empty when the value has no such form.
CXString ParseHostAssociationFolder(const CXString& commandValue);

// <target>/<anchor file>, normalised, when neither is empty and it names an existing file
// that is no folder; else empty.
CXString GetTargetProgramToLaunch(CXStringArgument target, CXStringArgument anchorFile);
// Starts that program through the desktop shell in its folder; failures are ignored.
void LaunchTargetNonElevated(CXStringArgument target, CXStringArgument anchorFile);
