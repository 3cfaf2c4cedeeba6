// CXFileDialog.cpp - the open-file dialog (comdlg32) and the folder picker (IFileOpenDialog).
#include "window/CXFileDialog.h"

#include "window/CXUIWindow.h"
#include "patch/DorvaneTaskTexts.h"
#include "patch/PatchDataParts.h"
#include "io/CXFileSystem.h"
#include "io/CXPath.h"
#include "concurrency/CXProcAddress.h"
#include "foundation/CXScopedHandle.h"
#include "foundation/CXStringUTF16.h"

#include <absl/cleanup/cleanup.h>

#include <windows.h>
#include <cderr.h>
#include <commdlg.h>
#include <objbase.h>
#include <shobjidl.h>

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <vector>

namespace {

// Wide-character units of the first file-name buffer; a larger selection goes through the single
// retry below.
constexpr size_t kInitialBufferUnits = 4096;

// Test replacements; a null member means the real function is used.
CXFileDialogCalls g_calls;

// comdlg32 is loaded when a dialog is first shown: most runs never show one.
struct CommonDialogFunctions {
  using GetOpenFileNameFunction = BOOL(WINAPI*)(OPENFILENAMEW*);
  using ExtendedErrorFunction = DWORD(WINAPI*)();

  // The injected pair is used only when both functions are set. Otherwise comdlg32 is loaded and
  // both functions are looked up, replacing a lone injected one. The module handle lives as long
  // as this object.
  CommonDialogFunctions() {
    getOpenFileName = g_calls.getOpenFileName;
    extendedError = g_calls.extendedError;
    if (getOpenFileName != nullptr && extendedError != nullptr) {
      return;
    }
    module = CXScopedModule(::LoadLibraryW(L"comdlg32.dll"));
    getOpenFileName = CXGetProcAddress<GetOpenFileNameFunction>(module.Get(), "GetOpenFileNameW");
    extendedError = CXGetProcAddress<ExtendedErrorFunction>(module.Get(), "CommDlgExtendedError");
  }

  CXScopedModule module;
  GetOpenFileNameFunction getOpenFileName = nullptr;
  ExtendedErrorFunction extendedError = nullptr;
};

// Copies exactly the converted unit count.
std::wstring Widen(CXStringArgument text) {
  const CXStringUTF16 wide(text);
  return std::wstring(wide.c_str(), static_cast<size_t>(wide.GetUnitCount()));
}

// Releases a COM interface when the scope ends.
template <class Interface>
class ScopedComPointer {
 public:
  // Receive and ReceiveVoid expect an empty pointer: an interface already held would be
  // overwritten without Release.
  ScopedComPointer() = default;
  ~ScopedComPointer() {
    if (m_pointer != nullptr) {
      m_pointer->Release();
    }
  }
  ScopedComPointer(const ScopedComPointer&) = delete;
  ScopedComPointer& operator=(const ScopedComPointer&) = delete;

  Interface* Get() const { return m_pointer; }
  Interface* operator->() const { return m_pointer; }
  Interface** Receive() { return &m_pointer; }
  void** ReceiveVoid() { return reinterpret_cast<void**>(&m_pointer); }

 private:
  Interface* m_pointer = nullptr;
};

// Answers 0 with path set, 1 when the user cancels, and -1 on any COM failure. The caller must
// have initialised COM, as RunFolderPicker does.
int ShowFolderPicker(HWND owner,
                     CXStringArgument title,
                     CXStringArgument initialFolder,
                     std::wstring& path) {
  ScopedComPointer<IFileOpenDialog> dialog;
  if (FAILED(::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IFileOpenDialog, dialog.ReceiveVoid()))) {
    return -1;
  }
  FILEOPENDIALOGOPTIONS options = 0;
  // Keeps the dialog's existing options and adds folder picking.
  if (FAILED(dialog->GetOptions(&options)) ||
      FAILED(dialog->SetOptions(options | FOS_PICKFOLDERS))) {
    return -1;
  }
  const std::wstring wideTitle = Widen(title);
  if (FAILED(dialog->SetTitle(wideTitle.c_str()))) {
    return -1;
  }
  if (initialFolder.GetLength() > 0) {
    static_cast<void>(dialog->ClearClientData());  // Forget a folder remembered earlier.
    const CXStringUTF16 folder = CXFileSystem::ToNativePath(initialFolder);
    ScopedComPointer<IShellItem> item;
    if (SUCCEEDED(::SHCreateItemFromParsingName(folder.c_str(), nullptr, IID_IShellItem,
                                                item.ReceiveVoid()))) {
      static_cast<void>(dialog->SetDefaultFolder(item.Get()));  // Only a hint.
    }
  }
  // Cancellation is told apart from failure before the general FAILED check.
  const HRESULT shown = dialog->Show(owner);
  if (shown == HRESULT_FROM_WIN32(ERROR_CANCELLED)) {
    return 1;
  }
  if (FAILED(shown)) {
    return -1;
  }
  ScopedComPointer<IShellItem> result;
  if (FAILED(dialog->GetResult(result.Receive()))) {
    return -1;
  }
  wchar_t* name = nullptr;
  // Fails for a chosen item that has no file-system path, which answers -1.
  if (FAILED(result->GetDisplayName(SIGDN_FILESYSPATH, &name)) || name == nullptr) {
    return -1;
  }
  // The name comes from the COM allocator and is freed once it has been copied.
  path = name;
  ::CoTaskMemFree(name);
  return 0;
}

}  // namespace

// Answers the previous calls so that a test can put them back.
CXFileDialogCalls ExchangeCXFileDialogCalls(const CXFileDialogCalls& calls) {
  const CXFileDialogCalls previous = g_calls;
  g_calls = calls;
  return previous;
}

// Walks up to the nearest existing folder. For example, when only C:\a exists, C:\a\b\c loses c
// and then b and becomes C:\a. An empty path stays empty.
void CXFileDialog::SetInitialFolder(CXStringArgument path) {
  CXString folder(path);
  static_cast<void>(NormalisePath(folder));  // A path it cannot resolve is tried as it is.
  while (folder.IsNotEmpty() && !CXFileSystem::Exists(folder)) {
    if (IsRootPath(folder)) {
      folder.Clear();  // A drive that is not there: let the system choose.
      break;
    }
    static_cast<void>(PopLastPathComponent(folder));  // The missing component goes.
  }
  m_initialFolder = folder;
}

CXString CXFileDialog::GetFirstPath() const {
  return m_chosenPaths.empty() ? CXString() : m_chosenPaths.front();
}

// Builds a comdlg32 filter: description NUL pattern NUL, closed by a second NUL. All patterns form
// one entry: {*.bin, *.img} gives "*.bin, *.img\0*.bin;*.img\0\0". The default's length of 15
// counts its embedded NULs: 9 + 1 + 3 + 1 + 1.
std::wstring CXFileDialog::BuildFilter() const {
  if (m_patterns.empty()) {
    return std::wstring(L"All Files\0*.*\0\0", 15);
  }
  std::wstring description;
  std::wstring patterns;
  for (size_t i = 0; i < m_patterns.size(); ++i) {
    if (i > 0) {
      description += L", ";
      patterns += L";";
    }
    description += Widen(m_patterns[i]);
    patterns += Widen(m_patterns[i]);
  }
  std::wstring filter = description;
  filter.push_back(L'\0');
  filter += patterns;
  filter.push_back(L'\0');
  filter.push_back(L'\0');
  return filter;
}

// Results of an earlier run are cleared first, so a cancelled run leaves GetFirstPath empty.
void CXFileDialog::Run() {
  m_chosenPaths.clear();
  CXUIWindow* front = CXUIWindow::GetFirstVisibleWindow();
  const HWND owner = front != nullptr ? front->GetHWND() : nullptr;
  // The front window is modal for the question, and afterwards as modal as before.
  CXSafePointer<CXUIWindow> madeModal(front != nullptr && !front->IsModal() ? front : nullptr);
  if (CXUIWindow* window = madeModal.Get()) {
    window->SetModal(true);
  }
  // Runs on every return, including the early one after the file dialog, and undoes only a modal
  // state that Run itself set.
  absl::Cleanup endModal = [&madeModal] {
    if (CXUIWindow* window = madeModal.Get()) {
      window->SetModal(false);
    }
  };
  if (!m_folderMode) {
    RunFileDialog(owner);
    return;
  }
  std::wstring path;
  const CXString title = m_title.IsEmpty() ? CXString("Select a Folder") : m_title;
  const auto picker =
      g_calls.runFolderPicker != nullptr ? g_calls.runFolderPicker : &CXFileDialog::RunFolderPicker;
  // Only an answer of 0 yields a path; cancel and failure leave the list empty.
  if (picker(owner, title.AsArgument(), m_initialFolder.AsArgument(), path) == 0) {
    m_chosenPaths.push_back(CXFileSystem::FromNativePath(path.c_str()));
  }
}

// Any missing function, cancellation or failure returns with no paths chosen.
void CXFileDialog::RunFileDialog(HWND owner) {
  const CommonDialogFunctions functions;
  if (functions.getOpenFileName == nullptr || functions.extendedError == nullptr) {
    return;
  }
  const std::wstring filter = BuildFilter();
  const std::wstring title = Widen(m_title.IsEmpty() ? CXString("Open") : m_title);
  const CXStringUTF16 initialFolder = CXFileSystem::ToNativePath(m_initialFolder);
  std::vector<wchar_t> buffer(kInitialBufferUnits, L'\0');

  OPENFILENAMEW request = {};
  request.lStructSize = sizeof(request);
  request.hwndOwner = owner;
  request.lpstrFilter = filter.c_str();
  request.lpstrInitialDir = m_initialFolder.IsEmpty() ? nullptr : initialFolder.c_str();
  request.lpstrTitle = title.c_str();
  request.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
  if (m_multipleSelection) {
    request.Flags |= OFN_ALLOWMULTISELECT;
  }
  if (m_keepShortcuts) {
    request.Flags |= OFN_NODEREFERENCELINKS;
  }
  request.lpstrFile = buffer.data();
  request.nMaxFile = static_cast<DWORD>(buffer.size());
  if (!functions.getOpenFileName(&request)) {
    if (functions.extendedError() != FNERR_BUFFERTOOSMALL) {
      return;  // Cancelled, or the dialog failed.
    }
    // The first unit holds the size the selection needs. Asking again with no more room
    // would fail the same way, and a second shortage ends the question.
    const size_t needed = static_cast<uint16_t>(buffer[0]);
    // A stated need no larger than the current buffer would not help.
    if (needed <= buffer.size()) {
      return;
    }
    buffer.assign(needed, L'\0');
    request.lpstrFile = buffer.data();
    request.nMaxFile = static_cast<DWORD>(buffer.size());
    if (!functions.getOpenFileName(&request)) {
      return;
    }
  }

  // One file: the full path, the name at nFileOffset. Several: the folder, NUL, each name
  // followed by NUL, and a final NUL.
  buffer.back() = L'\0';  // Every read below stops inside the buffer.
  // Clamped so that a bogus offset still indexes inside the buffer.
  const size_t nameOffset = std::min<size_t>(request.nFileOffset, buffer.size() - 1);
  size_t folderLength = nameOffset;
  // With several files the offset lies just past the NUL after the folder. For "C:\d\0a\0b\0\0" at
  // offset 5, buffer[4] is NUL, which gives folder C:\d and several is true. For one file,
  // "C:\d\x.txt" at offset 5, buffer[4] is a backslash, so the folder is "C:\d\" and the loop
  // takes one name.
  if (folderLength > 0 && buffer[folderLength - 1] == L'\0') {
    --folderLength;
  }
  const bool several = folderLength < nameOffset;
  const std::wstring folderText(buffer.data(), folderLength);
  const CXString folder = CXFileSystem::FromNativePath(folderText.c_str());
  size_t position = nameOffset;
  while (position < buffer.size() && buffer[position] != L'\0') {
    const wchar_t* name = buffer.data() + position;
    CXString path = folder;
    AppendPathComponent(path, CXFileSystem::FromNativePath(name));
    m_chosenPaths.push_back(path);
    if (!several) {
      break;
    }
    // The bounded length keeps the step inside the buffer. The loop ends at the empty name formed
    // by the closing double NUL.
    position += wcsnlen(name, buffer.size() - position) + 1;
  }
}

int CXFileDialog::RunFolderPicker(HWND owner,
                                  CXStringArgument title,
                                  CXStringArgument initialFolder,
                                  std::wstring& path) {
  // Cleared first, so every answer other than 0 leaves path empty.
  path.clear();
  // Each successful initialisation (S_FALSE too: already initialised) is balanced, after
  // the dialog object has gone.
  const bool initialised = SUCCEEDED(::CoInitialize(nullptr));
  const int answer = ShowFolderPicker(owner, title, initialFolder, path);
  if (initialised) {
    ::CoUninitialize();
  }
  return answer;
}

void UseFileDialogForPatchDataPrompt() {
  SetPatchDataPartPromptHook([](const CXString& folder, int32_t place) {
    CXFileDialog dialog;
    dialog.SetTitle(LocaliseWithIntArgument("$please_insert_disc", place + 1));
    dialog.SetExtensions({CXString("*.bin")});
    dialog.SetInitialFolder(folder);
    dialog.Run();
    return dialog.GetFirstPath();
  });
}
