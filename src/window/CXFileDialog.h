// CXFileDialog.h - asking the user for files or a folder with the system's common dialogs,
// over the front window, which is modal while the question is open.
//
// A plain record: fill it, Run it on the GUI thread, read the chosen paths (framework form,
// '/' separators). Texts are UTF-8 here and UTF-16 at every system call.
#pragma once

#include "foundation/CXString.h"
#include "foundation/CXStringArgument.h"

#include <windows.h>
#include <commdlg.h>

#include <string>
#include <vector>

class CXFileDialog {
 public:
  // An empty title gives "Open" for files and "Select a Folder" for folders.
  void SetTitle(CXStringArgument title) { m_title = CXString(title); }
  // File patterns offered together as one filter entry, such as "*.bin"; none offers
  // "All Files".
  void SetExtensions(const std::vector<CXString>& patterns) { m_patterns = patterns; }
  // The nearest existing ancestor of the path (the path itself when it exists); empty when
  // none exists short of the root, which lets the system choose.
  void SetInitialFolder(CXStringArgument path);
  void SetFolderMode(bool folderMode) { m_folderMode = folderMode; }
  void SetMultipleSelection(bool multiple) { m_multipleSelection = multiple; }
  // A chosen shortcut file is returned as such, not as its target.
  void SetKeepShortcuts(bool keep) { m_keepShortcuts = keep; }

  // Asks the question and replaces the chosen paths with the answer: none when the user
  // cancelled or the dialog failed (nothing is logged). The front window owns the dialog and
  // is modal meanwhile; afterwards it is exactly as modal as it was before.
  // GUI thread only. Blocks: until the user closes the dialog (the dialog runs its own
  // message loop, so the framework's loop does not turn meanwhile).
  void Run();

  const std::vector<CXString>& GetChosenPaths() const { return m_chosenPaths; }
  // The first chosen path, or empty.
  CXString GetFirstPath() const;
  const CXString& GetInitialFolder() const { return m_initialFolder; }

  // The filter of the file dialog, as GetOpenFileNameW takes it: description, NUL, the
  // patterns joined by ';', NUL, NUL; the description is the patterns joined by ", ".
  std::wstring BuildFilter() const;

  // The shell's folder picker: 0 with path set when a folder was chosen, 1 when cancelled,
  // -1 when it failed.
  static int RunFolderPicker(HWND owner,
                             CXStringArgument title,
                             CXStringArgument initialFolder,
                             std::wstring& path);

 private:
  void RunFileDialog(HWND owner);

  CXString m_title;
  std::vector<CXString> m_chosenPaths;  // In the dialog's order.
  std::vector<CXString> m_patterns;
  bool m_folderMode = false;
  bool m_multipleSelection = false;
  bool m_keepShortcuts = false;
  CXString m_initialFolder;  // Framework form; empty lets the system choose.
};

// The system calls behind the dialogs; tests put fakes in force. Null: the system's own.
struct CXFileDialogCalls {
  BOOL(WINAPI* getOpenFileName)(OPENFILENAMEW* request) = nullptr;
  DWORD(WINAPI* extendedError)() = nullptr;
  int (*runFolderPicker)(HWND owner,
                         CXStringArgument title,
                         CXStringArgument initialFolder,
                         std::wstring& path) = nullptr;
};
// Puts calls in force and answers the ones replaced. GUI thread, while no dialog runs.
CXFileDialogCalls ExchangeCXFileDialogCalls(const CXFileDialogCalls& calls);

// Makes the patch engine ask for a missing part of the installation data with this dialog.
// Called once at start-up.
void UseFileDialogForPatchDataPrompt();
