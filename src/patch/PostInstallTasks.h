// PostInstallTasks.h - what a successful patch or installation does outside the target
// folder: takes back the previous installation's registry edits, applies the configured
// ones, points old shortcuts at the program's new name, creates the Start-menu and desktop
// shortcuts and writes "uninstall.dat".
//
// Nothing here reports a failure: a missing record reads as empty, a record that cannot be
// written is logged, and a shortcut or registry entry that fails is passed over.
// Threads: the GUI thread, after the task has finished; nothing else uses the record then.
#pragma once

#include "datanodes/DNValue.h"
#include "foundation/CXString.h"
#include "foundation/CXStringArgument.h"

// The values of patch-config.txt that the post-install tasks use.
struct DorvaneInstallConfig {
  CXString anchorFile;               // "patch-anchor-file": the program, relative to the target.
  CXString anchorFileNew;            // "patch-anchor-file-new": its name after this patch.
  CXString installationId;           // "installation-id".
  DNValueRef registryEdits;          // "registry-edits"; the shared empty value when absent.
  CXString startMenuShortcutFolder;  // "start-menu-shortcut-folder", below the programs folder.
  CXString shortcutFileName;         // "shortcut-filename"; empty: no shortcuts.

  static DorvaneInstallConfig FromPatchConfig(const DNValueRef& config);
};

// Where shortcuts are placed; an empty folder is skipped.
struct DorvaneShortcutFolders {
  CXString startMenuPrograms;  // The all-users Start menu's programs folder.
  CXString desktop;            // The user's desktop.

  // The shell's known folders; a folder the shell does not give stays empty.
  static DorvaneShortcutFolders FromShell();
};

// The run's choices that the post-install tasks follow.
struct DorvanePostInstallOptions {
  bool uninstallMode = false;
  bool desktopShortcutWanted = true;
  DorvaneShortcutFolders folders;

  // From the run options the command line set, with the shell's folders.
  static DorvanePostInstallOptions FromRunOptions();
};

// The whole sequence for the target folder. In uninstall mode only the recorded edits are
// taken back; nothing is written.
void RunPostInstallTasks(const DorvaneInstallConfig& config,
                         CXStringArgument targetPath,
                         const DorvanePostInstallOptions& options);

// For each recorded shortcut that leads to the old anchor file inside the target: the
// shortcut is made again at the same path, leading to the new anchor file. Only when both
// anchor names are set; the record is not changed.
void RetargetShortcuts(const DorvaneInstallConfig& config, CXStringArgument targetPath);

// Places a shortcut to the anchor file in the Start-menu folder (made when missing) and, when
// wanted, on the desktop, under the first of "name.lnk", "name (2).lnk" ... "name (10).lnk"
// that is free or already leads there; each new one is appended to the record, which is then
// written again. Only when "shortcut-filename" is set.
void CreateShortcuts(const DorvaneInstallConfig& config,
                     CXStringArgument targetPath,
                     CXStringArgument anchorFile,
                     const DorvanePostInstallOptions& options);
