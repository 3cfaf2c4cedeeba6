// CXFileDialogTest.cpp - the file dialog's filter, initial folder, the buffers it reads back
// (one file, several, a retry with more room) and the front window's modality, with the
// system dialogs replaced by scripted answers.
#include "window/CXFileDialog.h"

#include "window/support/WindowTestSupport.h"
#include "foundation/support/TestFolder.h"
#include "foundation/support/TestText.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <cderr.h>
#include <commdlg.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::wstring Widen(const std::string& text) {
  return std::wstring(text.begin(), text.end());  // Test paths are ASCII.
}

// Turns the backslashes of a Windows path into forward slashes, the form in which the dialog
// reports its folders and chosen paths, so expected values can be built from the test folder's own
// path.
std::string FrameworkPath(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

TEST(CXFileDialog, BuildsTheFilter) {
  struct Case {
    const char* name;
    std::vector<CXString> patterns;
    std::wstring expected;
  };
  // Each expected filter is a list of description and pattern parts, each ended by a NUL, with one
  // more NUL ending the list. The length is given explicitly because the literals hold embedded
  // NULs. For example, "One" is 5 + 1 + 5 + 1 + 1 = 13 units. Two patterns are joined with ", " in
  // the description and ";" in the pattern part.
  const Case cases[] = {
      {"None", {}, std::wstring(L"All Files\0*.*\0\0", 15)},
      {"One", {"*.bin"}, std::wstring(L"*.bin\0*.bin\0\0", 13)},
      {"Two", {"*.bin", "*.txt"}, std::wstring(L"*.bin, *.txt\0*.bin;*.txt\0\0", 26)},
      // UTF-8 inside, UTF-16 at the call: no detour through the ANSI code page.
      {"Utf8", {"*.\xc3\xa9\xe2\x82\xac"}, std::wstring(L"*.\x00e9\x20ac\0*.\x00e9\x20ac\0\0", 11)},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    CXFileDialog dialog;
    dialog.SetExtensions(row.patterns);
    EXPECT_EQ(dialog.BuildFilter(), row.expected);
  }
}

// The first drive letter that names no drive.
std::string MissingDrive() {
  // Bit n of the mask is set when drive 'A' + n exists. The search runs from Z down to D, so A to
  // C are never offered. It returns empty when every one of those letters is in use.
  const DWORD drives = ::GetLogicalDrives();
  for (int letter = 25; letter >= 3; --letter) {
    if ((drives & (1u << letter)) == 0) {
      return std::string(1, static_cast<char>('A' + letter)) + ":";
    }
  }
  return std::string();
}

TEST(CXFileDialog, InitialFolderIsTheNearestExistingAncestor) {
  TestFolder folder;
  const std::string base = FrameworkPath(folder.Path());
  ::CreateDirectoryW(Widen(folder.PathOf("a")).c_str(), nullptr);
  const std::string missingDrive = MissingDrive();
  ASSERT_FALSE(missingDrive.empty());
  // The expected folder is the deepest existing one on the path. base/a/b/c falls back to base/a,
  // and a/../a/b resolves to a/b and then to base/a. A drive that does not exist, like an empty
  // path, leaves the folder empty.
  const struct {
    const char* name;
    std::string path;
    std::string expected;
  } cases[] = {
      {"Existing", base + "/a", base + "/a"},
      {"MissingTwoLevels", base + "/a/b/c", base + "/a"},
      {"DotDot", base + "/a/../a/b", base + "/a"},
      {"MissingDrive", missingDrive + "/x/y", ""},
      {"Empty", "", ""},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    CXFileDialog dialog;
    dialog.SetInitialFolder(row.path);
    EXPECT_EQ(Text(dialog.GetInitialFolder()), row.expected);
  }
}

// ---- The scripted dialog ----

struct Answer {
  bool success;
  DWORD error;          // CommDlgExtendedError after a failure.
  std::wstring buffer;  // Written to the start of the caller's buffer.
  WORD fileOffset;      // nFileOffset after a success.
};

// What the fake saw on each call. bufferUnits is nMaxFile, the room offered in wide characters,
// and frontModal tells whether the front visible window was modal while the question was open.
struct SeenCall {
  DWORD bufferUnits;
  DWORD flags;
  HWND owner;
  std::wstring title;
  bool initialFolderGiven;
  bool frontModal;
};

// next indexes the answer for the following call. Once the answers run out, every call reports a
// cancel. lastError is what the fake extended-error query returns, so each call must set it to
// match its answer.
struct Script {
  std::vector<Answer> answers;
  size_t next = 0;
  DWORD lastError = 0;
  std::vector<SeenCall> calls;
};

// The free fake functions carry no state of their own, so they reach the script through this
// pointer. FileDialogTest sets it before exchanging the calls and clears it after restoring them.
Script* g_script = nullptr;

BOOL WINAPI FakeGetOpenFileName(OPENFILENAMEW* request) {
  Script& script = *g_script;
  // The call is recorded before it is answered, so cancelled calls and failed calls are counted as
  // well.
  CXUIWindow* front = CXUIWindow::GetFirstVisibleWindow();
  script.calls.push_back({request->nMaxFile, request->Flags, request->hwndOwner,
                          request->lpstrTitle, request->lpstrInitialDir != nullptr,
                          front != nullptr && front->IsModal()});
  // A failure with extended error 0 is how the common dialogs report a cancel.
  if (script.next >= script.answers.size()) {
    script.lastError = 0;  // Cancelled.
    return FALSE;
  }
  const Answer& answer = script.answers[script.next++];
  // The whole buffer is first filled with a non-NUL unit, so the dialog under test cannot lean on
  // zeros beyond what the answer wrote.
  std::fill(request->lpstrFile, request->lpstrFile + request->nMaxFile, L'\x5555');
  // At most nMaxFile units are copied. A TooSmall answer writes one unit, the size needed, which
  // is where the common dialogs put that size on FNERR_BUFFERTOOSMALL.
  const size_t count = std::min<size_t>(answer.buffer.size(), request->nMaxFile);
  std::copy(answer.buffer.begin(), answer.buffer.begin() + count, request->lpstrFile);
  request->nFileOffset = answer.fileOffset;
  script.lastError = answer.error;
  return answer.success ? TRUE : FALSE;
}

DWORD WINAPI FakeExtendedError() {
  return g_script->lastError;
}

std::wstring g_pickedFolder;
int g_pickerAnswer = 0;
std::string g_pickerTitle;

// Records the title, hands back g_pickedFolder as the path and returns g_pickerAnswer. The cases
// use 0 for chosen, 1 for cancelled and -1 for failed.
int FakeFolderPicker(HWND, CXStringArgument title, CXStringArgument, std::wstring& path) {
  g_pickerTitle = std::string(title.GetData(), static_cast<size_t>(title.GetLength()));
  path = g_pickedFolder;
  return g_pickerAnswer;
}

// Puts the scripted dialogs in force for the test.
class FileDialogTest : public WindowTest {
 protected:
  // g_script points at this fixture's script before the calls are exchanged, so no fake runs
  // without a script. The calls that were in force are kept in previous, and TearDown puts them
  // back in the reverse order.
  void SetUp() override {
    WindowTest::SetUp();
    g_script = &script;
    CXFileDialogCalls calls;
    calls.getOpenFileName = &FakeGetOpenFileName;
    calls.extendedError = &FakeExtendedError;
    calls.runFolderPicker = &FakeFolderPicker;
    previous = ExchangeCXFileDialogCalls(calls);
  }
  void TearDown() override {
    ExchangeCXFileDialogCalls(previous);
    g_script = nullptr;
    WindowTest::TearDown();
  }

  std::vector<std::string> Paths(const CXFileDialog& dialog) {
    std::vector<std::string> paths;
    for (const CXString& path : dialog.GetChosenPaths()) {
      paths.push_back(Text(path));
    }
    return paths;
  }

  Script script;
  CXFileDialogCalls previous;
};

Answer Chosen(const std::wstring& buffer, WORD offset) {
  return {true, 0, buffer, offset};
}
// The single unit carries the room asked for: TooSmall(5000) asks for 5000 units.
Answer TooSmall(wchar_t needed) {
  return {false, FNERR_BUFFERTOOSMALL, std::wstring(1, needed), 0};
}

TEST_F(FileDialogTest, ReadsTheBufferTheDialogAnswers) {
  const std::wstring several(L"C:\\dir\0a.bin\0b b.bin\0c.bin\0\0", 28);
  struct Case {
    const char* name;
    std::vector<Answer> answers;
    std::vector<DWORD> bufferUnits;  // Of each call.
    std::vector<std::string> expected;
  };
  // The first call offers 4096 units. When the answer asks for 5000, the second call offers
  // exactly 5000. An answer asking for no more than was offered ends the run without a retry. Only
  // one retry is made, so in "OnlyOneRetry" the third answer is never read and nothing is chosen.
  // In the "Several" buffer, offset 7 skips "C:\dir" and its NUL to reach "a.bin".
  const Case cases[] = {
      {"One", {Chosen(std::wstring(L"C:\\dir\\one.bin\0", 15), 7)}, {4096}, {"C:/dir/one.bin"}},
      {"Several", {Chosen(several, 7)}, {4096}, {"C:/dir/a.bin", "C:/dir/b b.bin", "C:/dir/c.bin"}},
      {"Cancelled", {}, {4096}, {}},
      {"RetriedWithTheRoomAskedFor",
       {TooSmall(5000), Chosen(several, 7)},
       {4096, 5000},
       {"C:/dir/a.bin", "C:/dir/b b.bin", "C:/dir/c.bin"}},
      {"NoRetryWithoutMoreRoom", {TooSmall(4096)}, {4096}, {}},
      {"OnlyOneRetry", {TooSmall(5000), TooSmall(6000), Chosen(several, 7)}, {4096, 5000}, {}},
      {"OtherFailure", {{false, CDERR_GENERALCODES + 1, L"", 0}}, {4096}, {}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    // The script is reset for each row, because next, lastError and calls would otherwise carry
    // over from the previous row.
    script = Script();
    script.answers = row.answers;
    CXFileDialog dialog;
    // Multiple selection is on for every row, so the NUL-separated list in "Several" is split into
    // a folder and its file names.
    dialog.SetMultipleSelection(true);
    dialog.Run();
    EXPECT_EQ(Paths(dialog), row.expected);
    std::vector<DWORD> units;
    for (const SeenCall& call : script.calls) {
      units.push_back(call.bufferUnits);
    }
    EXPECT_EQ(units, row.bufferUnits);
  }
}

TEST_F(FileDialogTest, FlagsAndTitleFollowTheRecord) {
  struct Case {
    const char* name;
    bool multiple;
    bool keepShortcuts;
    const char* title;
    DWORD flags;
    std::wstring expectedTitle;
  };
  const DWORD base = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
  // An empty title falls back to "Open". No initial folder is set, so no lpstrInitialDir is
  // passed.
  const Case cases[] = {
      {"Plain", false, false, "", base, L"Open"},
      {"Multiple", true, false, "Pick", base | OFN_ALLOWMULTISELECT, L"Pick"},
      {"Shortcuts", false, true, "", base | OFN_NODEREFERENCELINKS, L"Open"},
  };
  EXPECT_EQ(base, 0x81800u);
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    script = Script();
    CXFileDialog dialog;
    dialog.SetMultipleSelection(row.multiple);
    dialog.SetKeepShortcuts(row.keepShortcuts);
    dialog.SetTitle(row.title);
    dialog.Run();
    ASSERT_EQ(script.calls.size(), 1u);
    EXPECT_EQ(script.calls[0].flags, row.flags);
    EXPECT_EQ(script.calls[0].title, row.expectedTitle);
    EXPECT_FALSE(script.calls[0].initialFolderGiven);
    EXPECT_EQ(script.calls[0].owner, nullptr);  // No window is shown.
  }
}

TEST_F(FileDialogTest, FrontWindowIsModalOnlyWhileTheQuestionIsOpen) {
  CXUIWindow* window = MakeWindow(40, 40, 200, 100);
  window->SetVisible(true);
  ASSERT_EQ(CXUIWindow::GetFirstVisibleWindow(), window);
  // In both cases the front window is modal while the question is open. Afterwards it returns to
  // the modality it had before, rather than simply being cleared.
  for (bool modalBefore : {false, true}) {
    SCOPED_TRACE(modalBefore);
    window->SetModal(modalBefore);
    script = Script();
    script.answers = {Chosen(std::wstring(L"C:\\x.bin\0", 9), 3)};
    CXFileDialog dialog;
    dialog.Run();
    ASSERT_EQ(script.calls.size(), 1u);
    EXPECT_TRUE(script.calls[0].frontModal);
    EXPECT_EQ(script.calls[0].owner, window->GetHWND());
    EXPECT_EQ(window->IsModal(), modalBefore);
    EXPECT_EQ(Paths(dialog), std::vector<std::string>{"C:/x.bin"});
  }
  // The window is left non-modal for the base fixture's tear-down.
  window->SetModal(false);
}

TEST_F(FileDialogTest, FolderModeAsksThePicker) {
  struct Case {
    const char* name;
    int answer;
    const char* title;
    std::string expectedTitle;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"Chosen", 0, "", "Select a Folder", {"C:/picked/dir"}},
      {"Cancelled", 1, "Where", "Where", {}},
      {"Failed", -1, "", "Select a Folder", {}},
  };
  // The picker answers with a long-path prefix and backslashes. The chosen path is expected
  // without the prefix and with forward slashes.
  g_pickedFolder = L"\\\\?\\C:\\picked\\dir";
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    g_pickerAnswer = row.answer;
    CXFileDialog dialog;
    dialog.SetFolderMode(true);
    dialog.SetTitle(row.title);
    dialog.Run();
    EXPECT_EQ(g_pickerTitle, row.expectedTitle);
    EXPECT_EQ(Paths(dialog), row.expected);
  }
}

// ---- One real dialog ----

struct EscapeState {
  int ticks = 0;
  bool escapePosted = false;
  bool frontModalMeanwhile = false;
};
EscapeState g_escape;

// Writes the first visible window of the standard dialog class through found. Returning FALSE
// stops the enumeration there.
BOOL CALLBACK FindDialog(HWND window, LPARAM found) {
  wchar_t className[16] = {};
  ::GetClassNameW(window, className, 16);
  if (::IsWindowVisible(window) && std::wstring(className) == L"#32770") {
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
  }
  return TRUE;
}

// Runs inside the dialog's own loop: presses Escape once the dialog is up. Should Escape not
// end it, the dialog is cancelled after about ten seconds, so a failing run still ends.
void CALLBACK PressEscapeWhenOpen(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND dialog = nullptr;
  ::EnumThreadWindows(::GetCurrentThreadId(), &FindDialog, reinterpret_cast<LPARAM>(&dialog));
  // The dialog is not up yet, so the callback tries again on the next tick.
  if (dialog == nullptr) {
    return;
  }
  CXUIWindow* front = CXUIWindow::GetFirstVisibleWindow();
  g_escape.frontModalMeanwhile = front != nullptr && front->IsModal();
  if (!g_escape.escapePosted) {
    const HWND focus = ::GetFocus();
    // A key press goes to the focused control inside the dialog when there is one, since that is
    // where keyboard input is routed.
    const HWND target = focus != nullptr && ::IsChild(dialog, focus) ? focus : dialog;
    ::PostMessageW(target, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
    g_escape.escapePosted = true;
    return;
  }
  // At 50 ms a tick, 200 ticks is about ten seconds before the fallback cancel.
  if (++g_escape.ticks > 200) {
    ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    ::KillTimer(nullptr, timer);
  }
}

// The real dialog, with windows but without scripted answers.
class CXFileDialogSmokeTest : public WindowTest {};

TEST_F(CXFileDialogSmokeTest, EscapeEndsTheDialogWithNoPathAndNoModalityLeft) {
  CXUIWindow* window = MakeWindow(40, 40, 200, 100);
  window->SetVisible(true);
  g_escape = EscapeState();
  // A thread timer with no window is delivered by whatever message loop runs on this thread, here
  // the dialog's own while Run blocks.
  const UINT_PTR timer = ::SetTimer(nullptr, 0, 50, &PressEscapeWhenOpen);
  ASSERT_NE(timer, 0u);
  CXFileDialog dialog;
  dialog.SetExtensions({"*.bin"});
  dialog.Run();
  ::KillTimer(nullptr, timer);
  EXPECT_TRUE(g_escape.escapePosted);
  EXPECT_TRUE(g_escape.frontModalMeanwhile);
  EXPECT_LE(g_escape.ticks, 200);  // Escape ended it, not the fallback.
  EXPECT_TRUE(dialog.GetChosenPaths().empty());
  EXPECT_FALSE(window->IsModal());
}

}  // namespace
