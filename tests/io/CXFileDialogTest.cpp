/*
 * Tests the file dialog wrapper: the NUL-separated filter it builds, how the initial folder falls
 * back to an existing ancestor, and real modal dialogs that are cancelled, used to choose files,
 * or checked for disabling the process's other windows. Run blocks until the dialog closes, so
 * RunWithHelper starts a thread that finds the window by a per-process title. That thread drives
 * the dialog with posted clicks and typed text. Chosen paths come back with '/' separators and are
 * compared in lower case.
 */
#include "io/CXFileDialog.h"

#include "foundation/support/TestFolder.h"
#include "foundation/support/TestText.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// The helper polls every 20 ms, so it gives up after about 1500 tries.
constexpr DWORD kDialogTimeoutMilliseconds = 30000;

// Only swaps '\\' for '/'; letter case and the drive are left alone.
std::string FrameworkPath(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// Byte-wise tolower, enough for the ASCII test paths, so paths differing only in case compare
// equal.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::wstring Widen(const std::string& text) {
  return std::wstring(text.begin(), text.end());  // Test paths are ASCII.
}

// A title no dialog of a parallel test process shares.
std::string UniqueTitle(const char* name) {
  // The process id suffix, as in "Cancel me 1234", keeps FindWindowW from picking up a dialog of
  // another test process running at the same time.
  return std::string(name) + " " + std::to_string(::GetCurrentProcessId());
}

// Runs the dialog on this thread while a helper thread waits for its window (by title)
// and acts on it; the helper also sees the windows' states while the dialog is open.
void RunWithHelper(CXFileDialog& dialog,
                   const std::string& title,
                   const std::function<void(HWND)>& act) {
  std::atomic<bool> acted{false};
  std::thread helper([&] {
    const std::wstring wideTitle = Widen(title);
    // A found window must also be visible, since the window can exist before the dialog shows it.
    for (DWORD waited = 0; waited < kDialogTimeoutMilliseconds; waited += 20) {
      const HWND window = ::FindWindowW(nullptr, wideTitle.c_str());
      if (window != nullptr && ::IsWindowVisible(window)) {
        ::Sleep(200);  // Let the dialog finish setting itself up.
        // act runs on the helper thread. The actions post or send messages, so the dialog's own
        // thread does the work in its message loop.
        act(window);
        acted = true;
        return;
      }
      ::Sleep(20);
    }
  });
  // Run returns only after the dialog closes, and join then waits for the helper to finish.
  dialog.Run();
  helper.join();
  ASSERT_TRUE(acted.load()) << "no dialog titled " << title;
}

// Posted rather than sent, so the helper does not wait for the dialog to handle the click.
void Press(HWND dialog, int id) {
  ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
}

// The file name box of the explorer-style dialog (cmb13), or of the older layout (edt1).
void TypeFileName(HWND dialog, const std::string& text) {
  const std::wstring wide = Widen(text);
  // Both ids are tried, and the text is set on whichever control the dialog has.
  for (int id : {0x47c, 0x480}) {
    if (HWND box = ::GetDlgItem(dialog, id)) {
      ::SendMessageW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()));
    }
  }
}

// Each filter is a display name and a pattern, each ending in NUL, followed by one more NUL.
// Explicit lengths are needed because a literal would stop at its first NUL. For two extensions
// the name joins them with ", " and the pattern with ';': 12 + 1 + 11 + 1 + 1 = 26 characters.
TEST(CXFileDialog, BuildsTheFilter) {
  CXFileDialog dialog;
  EXPECT_EQ(dialog.BuildFilter(), std::wstring(L"All Files\0*.*\0\0", 15));
  dialog.SetExtensions({CXString("*.bin")});
  EXPECT_EQ(dialog.BuildFilter(), std::wstring(L"*.bin\0*.bin\0\0", 13));
  dialog.SetExtensions({CXString("*.bin"), CXString("*.txt")});
  EXPECT_EQ(dialog.BuildFilter(), std::wstring(L"*.bin, *.txt\0*.bin;*.txt\0\0", 26));
}

// The first drive letter that names no drive.
std::string MissingDrive() {
  // Bit n of the mask stands for drive 'A' + n. The scan runs from Z down to D, so it returns the
  // highest unused letter, such as "Z:", or an empty string if D to Z are all in use.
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
  // In the rows, a missing tail climbs back to "a", and ".." is resolved before climbing. A path
  // on a missing drive and an empty path have no existing ancestor and give "".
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

TEST(CXFileDialog, CancelLeavesNoPath) {
  const std::string title = UniqueTitle("Cancel me");
  // Cancel is checked in both file and folder mode.
  for (bool folderMode : {false, true}) {
    SCOPED_TRACE(folderMode);
    CXFileDialog dialog;
    dialog.SetTitle(title);
    dialog.SetFolderMode(folderMode);
    RunWithHelper(dialog, title, [](HWND window) { Press(window, IDCANCEL); });
    EXPECT_TRUE(dialog.GetChosenPaths().empty());
    EXPECT_TRUE(dialog.GetFirstPath().IsEmpty());
  }
}

TEST(CXFileDialog, ChosenFilesComeBackInFrameworkForm) {
  TestFolder folder;
  for (const char* name : {"one.bin", "two.bin", "three.bin"}) {
    // Each file holds its own name as content; the dialog only needs the files to exist.
    std::ofstream(folder.PathOf(name), std::ios::binary) << name;
  }
  const std::string base = FrameworkPath(folder.Path());
  const std::string title = UniqueTitle("Choose files");
  // The first row types PathOf's native form and expects it back in base's '/' form. The second
  // types quoted names relative to the initial folder, and the paths come back in the typed order.
  const struct {
    const char* name;
    bool multiple;
    std::string typed;
    std::vector<std::string> expected;
  } cases[] = {
      {"OneByFullPath", false, folder.PathOf("two.bin"), {base + "/two.bin"}},
      {"Several",
       true,
       "\"one.bin\" \"three.bin\" \"two.bin\"",
       {base + "/one.bin", base + "/three.bin", base + "/two.bin"}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    CXFileDialog dialog;
    dialog.SetTitle(title);
    dialog.SetExtensions({CXString("*.bin")});
    dialog.SetInitialFolder(base);
    dialog.SetMultipleSelection(row.multiple);
    RunWithHelper(dialog, title, [&](HWND window) {
      TypeFileName(window, row.typed);
      Press(window, IDOK);
    });
    std::vector<std::string> chosen;
    for (const CXString& path : dialog.GetChosenPaths()) {
      chosen.push_back(Lower(Text(path)));
    }
    std::vector<std::string> expected;
    for (const std::string& path : row.expected) {
      expected.push_back(Lower(path));
    }
    EXPECT_EQ(chosen, expected);
  }
}

LRESULT CALLBACK PlainWindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  return ::DefWindowProcW(window, message, w, l);
}

HWND MakeWindow(const wchar_t* name) {
  // The class is registered once for the process by a static initialiser, since a second
  // RegisterClassW for the same name would fail.
  static const ATOM kClass = [] {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = &PlainWindowProc;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"CXFileDialogTestWindow";
    return ::RegisterClassW(&windowClass);
  }();
  static_cast<void>(kClass);
  return ::CreateWindowExW(0, L"CXFileDialogTestWindow", name, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10,
                           10, 200, 100, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
}

// While the dialog is open, every other window of the process is disabled; afterwards each
// is as enabled as before, a window disabled before included.
TEST(CXFileDialog, OtherWindowsAreDisabledWhileTheDialogIsOpen) {
  // Made first, so it is not the front window that owns the dialog.
  const HWND disabled = MakeWindow(L"disabled");
  const HWND first = MakeWindow(L"first");
  const HWND second = MakeWindow(L"second");
  ASSERT_TRUE(first != nullptr && second != nullptr && disabled != nullptr);
  ::EnableWindow(disabled, FALSE);
  const std::string title = UniqueTitle("Modal");
  CXFileDialog dialog;
  dialog.SetTitle(title);
  // Starting true means a helper that never ran cannot make the disabled checks pass.
  bool firstEnabled = true;
  bool secondEnabled = true;
  HWND owner = nullptr;
  RunWithHelper(dialog, title, [&](HWND window) {
    firstEnabled = ::IsWindowEnabled(first) != FALSE;
    secondEnabled = ::IsWindowEnabled(second) != FALSE;
    // The dialog's owner is read while it is open, before the cancel is posted.
    owner = ::GetWindow(window, GW_OWNER);
    Press(window, IDCANCEL);
  });
  EXPECT_FALSE(firstEnabled);
  EXPECT_FALSE(secondEnabled);
  // Either window may own the dialog, so both are accepted.
  EXPECT_TRUE(owner == first || owner == second);
  EXPECT_TRUE(::IsWindowEnabled(first));
  EXPECT_TRUE(::IsWindowEnabled(second));
  // The window disabled beforehand stays disabled, so the dialog restores each window's earlier
  // state rather than enabling them all.
  EXPECT_FALSE(::IsWindowEnabled(disabled));
  ::DestroyWindow(first);
  ::DestroyWindow(second);
  ::DestroyWindow(disabled);
}

}  // namespace
