// PostInstallTasks.cpp - the post-install sequence and its shortcut rules.
#include "patch/PostInstallTasks.h"

#include "patch/ApplyRegistryEdits.h"
#include "patch/DorvanePatchConfig.h"
#include "patch/DorvaneRunOptions.h"
#include "patch/DorvaneUninstallRecord.h"
#include "patch/FolderOperations.h"
#include "io/CXFileSystem.h"
#include "io/CXPath.h"
#include "datanodes/DNMemoryValue.h"
#include "datanodes/DNValue.h"
#include "foundation/CXStringFormat.h"
#include "foundation/CXUnicode.h"

#include <windows.h>
#include <knownfolders.h>

namespace {

// "name.lnk", then "name (2).lnk" to "name (10).lnk".
constexpr int kLastShortcutNumber = 10;

// The result of NormalisePath is ignored, so a path it cannot reduce is used as joined.
CXString JoinNormalised(CXStringArgument folder, CXStringArgument name) {
  CXString path(folder);
  AppendPathComponent(path, name);
  static_cast<void>(NormalisePath(path));  // A ".." above the start stays in the path.
  return path;
}

// Whether a shortcut to linkTarget is in the folder afterwards: an existing one, or a new
// one that is then appended to the record.
bool PlaceShortcut(CXStringArgument folder,
                   const CXString& name,
                   const CXString& linkTarget,
                   DorvaneUninstallRecord& record,
                   bool& created) {
  // Number 1 gives "name.lnk"; from 2 on, the positional format puts the name first, so 2 gives
  // "name (2).lnk", up to ten names per folder.
  for (int number = 1; number <= kLastShortcutNumber; ++number) {
    const CXString fileName = number == 1 ? FormatStrStr("%s%s", name, ".lnk")
                                          : FormatIntStr("%2$s (%1$d).lnk", number, name);
    const CXString path = JoinNormalised(folder, fileName);
    if (CXFileSystem::Exists(path)) {
      // An exact string comparison: a shortcut to the same file spelt another way counts as
      // somebody else's, and the next number is tried.
      if (CXFileSystem::GetShortcutTarget(path) == linkTarget) {
        return true;  // In place from an earlier run.
      }
      continue;  // Somebody else's shortcut keeps its name.
    }
    // A failed creation is logged and the next number tried, so one failure does not end the
    // search.
    if (CXFileSystem::CreateShortcut(path, linkTarget) == CXResult::OK) {
      // Only a newly made shortcut is recorded; one reused from an earlier run is not appended
      // again.
      record.installedPaths.push_back(path);
      created = true;
      return true;
    }
    LogFormatted1Str("CreateShortcuts> cannot create %s", path);
  }
  // Every one of the ten names was taken or could not be made; the callers ignore this.
  return false;
}

}  // namespace

DorvaneInstallConfig DorvaneInstallConfig::FromPatchConfig(const DNValueRef& config) {
  DorvaneInstallConfig values;
  values.anchorFile = GetPatchConfigString(config, "patch-anchor-file");
  values.anchorFileNew = GetPatchConfigString(config, "patch-anchor-file-new");
  values.installationId = GetPatchConfigString(config, "installation-id");
  // Kept as a node, not text, so the edits can later be merged into the record.
  values.registryEdits = FindChildValue(config, "registry-edits");
  values.startMenuShortcutFolder = GetPatchConfigString(config, "start-menu-shortcut-folder");
  values.shortcutFileName = GetPatchConfigString(config, "shortcut-filename");
  return values;
}

DorvaneShortcutFolders DorvaneShortcutFolders::FromShell() {
  DorvaneShortcutFolders folders;
  // The all-users programs folder, while the desktop is the current user's.
  folders.startMenuPrograms = GetKnownFolderPath(FOLDERID_CommonPrograms);
  folders.desktop = GetKnownFolderPath(FOLDERID_Desktop);
  return folders;
}

// Reads the process-wide run options, so it must run after the command line has been processed.
DorvanePostInstallOptions DorvanePostInstallOptions::FromRunOptions() {
  const DorvaneRunOptions& runOptions = GetRunOptions();
  DorvanePostInstallOptions options;
  options.uninstallMode = runOptions.uninstallMode;
  options.desktopShortcutWanted = runOptions.desktopShortcutWanted;
  options.folders = DorvaneShortcutFolders::FromShell();
  return options;
}

void RunPostInstallTasks(const DorvaneInstallConfig& config,
                         CXStringArgument targetPath,
                         const DorvanePostInstallOptions& options) {
  // Normalised once here; each helper below normalises its argument and reads the record again on
  // its own.
  const CXString target = NormaliseTargetPath(targetPath);
  DorvaneUninstallRecord record;
  record.Read(target);
  if (record.HasRegistryEdits()) {
    // The previous installation's edits are undone with the id stored in the record, while the
    // anchor name comes from the current config's old "patch-anchor-file".
    ApplyRegistryEdits(record.registryEdits, target, config.anchorFile, record.installationId,
                       RegistryEditMode::Undo);
    record.registryEdits = DNValue::GetEmpty();
  }
  // Uninstall mode returns before any write, so the record on disk still lists the edits just
  // undone.
  if (options.uninstallMode) {
    return;
  }

  CXString anchorFile = config.anchorFile;
  if (config.anchorFileNew.IsNotEmpty()) {
    // Old shortcuts are moved to the new anchor first, so CreateShortcuts then finds them already
    // leading to the same link target and reuses them instead of adding numbered duplicates.
    RetargetShortcuts(config, target);
    anchorFile = config.anchorFileNew;
  }
  ApplyRegistryEdits(config.registryEdits, target, anchorFile, config.installationId,
                     RegistryEditMode::Apply);

  // The record takes this config's id and a copy of its edits in a fresh memory value, so the next
  // run can undo exactly these.
  record.installationId = config.installationId;
  record.registryEdits = DNMemoryValue::Create();
  DNValue::MergeTree(record.registryEdits, config.registryEdits, 0);
  // Written before CreateShortcuts, which reads the record back from disk and writes it again; its
  // later write then carries these edits along.
  static_cast<void>(record.Write(target));  // Logged; the installation itself stands.

  CreateShortcuts(config, target, anchorFile, options);
}

void RetargetShortcuts(const DorvaneInstallConfig& config, CXStringArgument targetPath) {
  // Without both names there is nothing to match and nothing to point at.
  if (config.anchorFile.IsEmpty() || config.anchorFileNew.IsEmpty()) {
    return;
  }
  const CXString target = NormaliseTargetPath(targetPath);
  const CXString newLinkTarget = JoinNormalised(target, config.anchorFileNew);
  DorvaneUninstallRecord record;
  record.Read(target);
  for (const CXString& path : record.installedPaths) {
    if (!PathHasExtension(path, "lnk")) {
      continue;
    }
    // The shortcut's target is made relative to the target folder and compared case-insensitively
    // with the old anchor name; an empty result is skipped.
    const CXString relative = MakeRelativePath(CXFileSystem::GetShortcutTarget(path), target);
    if (relative.IsEmpty() || CompareNoCase(relative, config.anchorFile) != 0) {
      continue;  // Leads elsewhere: not ours to change.
    }
    // The new shortcut takes the same path, so the recorded path stays right and the record need
    // not be written.
    if (CXFileSystem::Delete(path) != CXResult::OK ||
        CXFileSystem::CreateShortcut(path, newLinkTarget) != CXResult::OK) {
      LogFormatted1Str("RetargetShortcuts> cannot renew %s", path);
    }
  }
}

void CreateShortcuts(const DorvaneInstallConfig& config,
                     CXStringArgument targetPath,
                     CXStringArgument anchorFile,
                     const DorvanePostInstallOptions& options) {
  // Without a configured name no shortcut is made anywhere.
  if (config.shortcutFileName.IsEmpty()) {
    return;
  }
  const CXString target = NormaliseTargetPath(targetPath);
  DorvaneUninstallRecord record;
  record.Read(target);
  CXString name = config.shortcutFileName;
  // The extension is dropped, so a configured "Game.lnk" and "Game" both give the base "Game";
  // PlaceShortcut adds ".lnk" itself.
  SetPathExtension(name, "");
  // Built from the anchorFile argument, which is the new name when the patch renames the program.
  const CXString linkTarget = JoinNormalised(target, anchorFile);

  bool created = false;
  // Skipped when either the config's subfolder or the shell's folder is empty.
  if (config.startMenuShortcutFolder.IsNotEmpty() &&
      options.folders.startMenuPrograms.IsNotEmpty()) {
    const CXString folder =
        JoinNormalised(options.folders.startMenuPrograms, config.startMenuShortcutFolder);
    static_cast<void>(CreateFolderPath(folder));  // Placing the shortcut fails without it.
    static_cast<void>(PlaceShortcut(folder, name, linkTarget, record, created));
  }
  if (options.desktopShortcutWanted && options.folders.desktop.IsNotEmpty()) {
    static_cast<void>(PlaceShortcut(options.folders.desktop, name, linkTarget, record, created));
  }
  // One flag for both folders: the record is written once, and only when at least one shortcut is
  // new.
  if (created) {
    static_cast<void>(record.Write(target));  // Logged; the shortcuts stay all the same.
  }
}
