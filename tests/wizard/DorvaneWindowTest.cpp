// DorvaneWindowTest.cpp - the wizard window's product configuration: modes, title keys,
// offline file locations, the target and its settings, and the default target.
#include "wizard/DorvaneWindow.h"

#include "ScopedHostAssociation.h"

#include "patch/DorvanePatchConfig.h"
#include "patch/DorvaneRunOptions.h"
#include "window/CXUIWindow.h"
#include "io/CXApplicationFolder.h"
#include "io/CXFileSystem.h"
#include "io/CXPath.h"
#include "io/TextConfig.h"
#include "concurrency/CXFramework.h"
#include "foundation/support/TestFolder.h"
#include "foundation/support/TestText.h"
#include "foundation/support/TestWide.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>

namespace {

// A wizard window without native window, destroyed at the end of the scope.
struct WindowDeleter {
  // Resetting the quit state after every Destroy means the next wizard created in the same test
  // process starts with that state cleared, which matters for the row loops below that build one
  // wizard per row.
  void operator()(DorvaneWindow* window) const {
    window->Destroy();
    CXUIWindow::ResetQuitState();  // Its Destroy quits when no window is visible.
  }
};
using ScopedWizard = std::unique_ptr<DorvaneWindow, WindowDeleter>;

// The framework for one test: the configuration's booleans need its data-node conversions.
struct FrameworkScope {
  // Declared first in a test, this object is destroyed after every ScopedWizard declared later in
  // the same scope, so each wizard is destroyed before the framework shuts down.
  FrameworkScope() { InitialiseFramework(); }
  ~FrameworkScope() { ShutDownFramework(); }
};

// The tests' configuration texts hold one key and its value per line, each line ending in a
// carriage return.
DNValueRef Config(const char* text) {
  return TextConfig::ReadFromString(CXString(text));
}

// The URL that the offline rows expect once their configuration names a control or data file.
CXString DataFileURL(const char* name) {
  return PathToFileURL(GetDataFilePath(name));
}

// Each row applies one configuration to a new wizard whose settings already hold "saved-control"
// and "saved-data", then checks its title key, modes, fields and both URLs. An omitted key is
// expected to give an empty string, except the folder name, which defaults to "untitled.app".
TEST(DorvaneWindow, ApplyPatchConfigSetsModesTitleKeyAndFields) {
  FrameworkScope framework;
  const struct {
    const char* name;
    const char* config;
    bool uninstall;
    const char* titleKey;
    bool installation;
    bool offline;
    const char* newAnchor;
    const char* folderName;
    const char* checksum;
    CXString controlUrl;
    CXString dataUrl;
  } cases[] = {
      {"NewAnchorEqualIgnoringCase",
       "patch-anchor-file \"Host.exe\"\rpatch-anchor-file-new "
       "\"HOST.EXE\"\r",
       false, "$dorvane_window_name", false, false, "", "untitled.app", "", "saved-control",
       "saved-data"},
      {"NewAnchorDiffers", "patch-anchor-file \"Host.exe\"\rpatch-anchor-file-new \"Host2.exe\"\r",
       false, "$dorvane_window_name", false, false, "Host2.exe", "untitled.app", "",
       "saved-control", "saved-data"},
      {"Installation", "patch-is-installation true\rinstallation-folder-name \"Foo\"\r", false,
       "$dorvane_window_name_install", true, false, "", "Foo", "", "saved-control", "saved-data"},
      {"OfflinePatch",
       "patch-control-file \"c.txt\"\rpatch-data-file \"d.bin\"\r"
       "patch-anchor-checksum \"abc\"\r",
       false, "$dorvane_window_name_offline", false, true, "", "untitled.app", "abc",
       DataFileURL("c.txt"), DataFileURL("d.bin")},
      {"OfflineInstallationWithoutDataFile",
       "patch-control-file \"c.txt\"\rpatch-is-installation "
       "true\rpatch-anchor-checksum \"abc\"\r",
       false, "$dorvane_window_name_install_offline", true, true, "", "untitled.app", "",
       DataFileURL("c.txt"), ""},
      {"UninstallKeepsSavedLocations", "product-name \"Foo\"\r", true,
       "$dorvane_window_name_install_offline", true, true, "", "untitled.app", "", "saved-control",
       "saved-data"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // Run options are global, so each row starts from defaults before setting uninstallMode;
    // otherwise one row's mode would carry into the next row.
    GetRunOptions() = DorvaneRunOptions();
    GetRunOptions().uninstallMode = row.uninstall;
    ScopedWizard wizard(new DorvaneWindow());
    // Presetting both URLs shows whether a configuration replaces or keeps them.
    // "OfflineInstallationWithoutDataFile" names only a control file and expects an empty data
    // URL. The uninstall row keeps both preset URLs.
    wizard->GetSettings().patchControlFileUrl = "saved-control";
    wizard->GetSettings().patchDataFileUrl = "saved-data";
    ASSERT_TRUE(wizard->ApplyPatchConfigFrom(Config(row.config)));
    EXPECT_EQ(Text(wizard->GetTitleKey()), row.titleKey);
    EXPECT_EQ(wizard->IsInstallationMode(), row.installation);
    EXPECT_EQ(wizard->IsOffline(), row.offline);
    // "NewAnchorEqualIgnoringCase" expects an empty new anchor, because "HOST.EXE" matches
    // "Host.exe" apart from case. "NewAnchorDiffers" keeps "Host2.exe".
    EXPECT_EQ(Text(wizard->GetNewAnchorFile()), row.newAnchor);
    EXPECT_EQ(Text(wizard->GetInstallationFolderName()), row.folderName);
    EXPECT_EQ(Text(wizard->GetAnchorChecksum()), row.checksum);
    EXPECT_EQ(wizard->GetSettings().patchControlFileUrl, row.controlUrl);
    EXPECT_EQ(wizard->GetSettings().patchDataFileUrl, row.dataUrl);
    // Installation mode from the configuration launches the target on exit.
    EXPECT_EQ(GetRunOptions().launchTargetOnExit, row.installation && !row.uninstall);
  }
  // Restores the default run options so that later tests do not inherit the last row's uninstall
  // mode.
  GetRunOptions() = DorvaneRunOptions();
}

// The first configuration is accepted and sets installation id "i1". Both the empty text and the
// empty node are then rejected with false, and the id and the plain title key stay as they were.
TEST(DorvaneWindow, UnusableConfigChangesNothing) {
  ScopedWizard wizard(new DorvaneWindow());
  ASSERT_TRUE(wizard->ApplyPatchConfigFrom(Config("installation-id \"i1\"\r")));
  for (const DNValueRef& config : {Config(""), DNValue::GetEmpty()}) {
    EXPECT_FALSE(wizard->ApplyPatchConfigFrom(config));
    EXPECT_EQ(Text(wizard->GetInstallationId()), "i1");
    EXPECT_EQ(Text(wizard->GetTitleKey()), "$dorvane_window_name");
  }
}

// SetTarget loads settings only when the path string changes. Repeating "a" leaves the load count
// at 1, while "A" counts as a change and raises it to 2.
TEST(DorvaneWindow, SettingSameTargetAgainLoadsNothing) {
  ScopedWizard wizard(new DorvaneWindow());
  EXPECT_TRUE(wizard->SetTarget("C:/DorvaneWindowTest/a"));
  EXPECT_TRUE(wizard->SetTarget("C:/DorvaneWindowTest/a"));
  EXPECT_EQ(wizard->GetSettingsLoadCount(), 1);
  EXPECT_TRUE(wizard->SetTarget("C:/DorvaneWindowTest/A"));  // Byte for byte, not by folder.
  EXPECT_EQ(wizard->GetSettingsLoadCount(), 2);
  EXPECT_EQ(Text(wizard->GetTargetPath()), "C:/DorvaneWindowTest/A");
}

// The parser takes the folder from a quoted path ending in ORVE.exe followed by --installcontent
// "%1", and converts its separators to forward slashes. Any other shape gives an empty string. In
// "FirstMatchWins" the text after the first match is ignored, which gives "D:/a b".
TEST(DorvaneWindow, HostAssociationNamesProgramFolder) {
  const struct {
    const char* name;
    const char* value;
    const char* folder;
  } cases[] = {
      {"Association", "\"C:\\Games\\Host\\ORVE.exe\" --installcontent \"%1\"", "C:/Games/Host"},
      {"FirstMatchWins",
       "\"D:\\a b\\ORVE.exe\" --installcontent \"%1\" \\ORVE.exe\" --installcontent \"%1\"",
       "D:/a b"},
      {"NoOpeningQuote", "C:\\Games\\Host\\ORVE.exe\" --installcontent \"%1\"", ""},
      {"OtherProgram", "\"C:\\Games\\Host\\Other.exe\" --installcontent \"%1\"", ""},
      {"OtherArguments", "\"C:\\Games\\Host\\ORVE.exe\" \"%1\"", ""},
      {"Empty", "", ""},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Text(ParseHostAssociationFolder(CXString(row.value))), row.folder);
  }
}

// The association in the classes root of the test prefix; removed at the end.
TEST(DorvaneWindow, DefaultTargetFollowsMode) {
  FrameworkScope framework;
  // This is the same value as the "Association" parsing row, so patch mode is expected to default
  // to "C:/Games/Host".
  ScopedHostAssociation association(L"\"C:\\Games\\Host\\ORVE.exe\" --installcontent \"%1\"");
  ASSERT_TRUE(association.IsReady());
  const struct {
    const char* name;
    const char* config;
    bool uninstall;
    CXString target;
  } cases[] = {
      {"Patch", "product-name \"Foo\"\r", false, "C:/Games/Host"},
      {"Installation", "patch-is-installation true\rinstallation-folder-name \"Foo\"\r", false,
       "C:/Program Files/Hobrin Games/Foo"},
      {"InstallationDefaultFolder", "patch-is-installation true\r", false,
       "C:/Program Files/Hobrin Games/untitled.app"},
      {"Uninstall", "product-name \"Foo\"\r", true, GetApplicationFolder()},
  };
  // Patch mode takes the association's folder. Installation mode takes "C:/Program Files/Hobrin
  // Games/" plus the folder name, falling back to "untitled.app". Uninstall mode takes the
  // application folder.
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    GetRunOptions() = DorvaneRunOptions();
    GetRunOptions().uninstallMode = row.uninstall;
    ScopedWizard wizard(new DorvaneWindow());
    ASSERT_TRUE(wizard->ApplyPatchConfigFrom(Config(row.config)));
    // Called after the configuration is applied, because the choice of target depends on the mode
    // that the configuration sets.
    wizard->ChooseDefaultTarget();
    EXPECT_EQ(wizard->GetTargetPath(), row.target);
  }
  GetRunOptions() = DorvaneRunOptions();
}

// A program path is expected only when target plus anchor names an existing file.
// "bin/../bin/host.exe" comes back as target + "/bin/host.exe", while the folder "bin" and an
// empty anchor both give an empty path.
TEST(DorvaneWindow, LaunchOnExitStartsOnlyAnExistingProgramFile) {
  TestFolder folder;
  ASSERT_TRUE(::CreateDirectoryW(Widen(folder.PathOf("bin")).c_str(), nullptr));
  // CREATE_NEW fails if the file already exists, so the assertion also requires a freshly created
  // file.
  const HANDLE file = ::CreateFileW(Widen(folder.PathOf("bin\\host.exe")).c_str(), GENERIC_WRITE, 0,
                                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  ::CloseHandle(file);
  const CXString target = CXFileSystem::FromWindowsPath(folder.Path().c_str());
  const struct {
    const char* name;
    const char* anchor;
    bool started;
  } cases[] = {
      {"Program", "bin/host.exe", true},   {"ProgramThroughDots", "bin/../bin/host.exe", true},
      {"Missing", "bin/other.exe", false}, {"Folder", "bin", false},
      {"EmptyAnchor", "", false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const CXString program = GetTargetProgramToLaunch(target, row.anchor);
    EXPECT_EQ(!program.IsEmpty(), row.started);
    if (row.started) {
      EXPECT_EQ(Text(program), Text(target) + "/bin/host.exe");
    }
  }
  // An empty target gives no program, even when the anchor names a file that exists.
  EXPECT_TRUE(GetTargetProgramToLaunch("", "bin/host.exe").IsEmpty());
}

}  // namespace
