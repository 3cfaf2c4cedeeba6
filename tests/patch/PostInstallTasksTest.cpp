// PostInstallTasksTest.cpp - the post-install sequence: registry edits, shortcuts and the
// record, and an install followed by an uninstall. Shortcut folders are the test's own.
#include "patch/PostInstallTasks.h"

#include "patch/DorvaneTask_Uninstall.h"
#include "patch/DorvaneUninstallRecord.h"
#include "PatchTestSupport.h"
#include "RegistryTestSupport.h"
#include "io/CXFileSystem.h"
#include "foundation/support/TestFolder.h"
#include "foundation/support/TestText.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

// Wine hands every saved shell link to its menu builder, a process of its own that writes
// desktop entries for the host system and can outlive the test; tests keep it from starting.
void KeepWineMenusAlone() {
  // Starts empty so that an unset variable reads as an empty list.
  wchar_t overrides[1024] = L"";
  ::GetEnvironmentVariableW(L"WINEDLLOVERRIDES", overrides, 1024);
  const std::wstring current = overrides;
  // Appends only when winemenubuilder is not named yet, so a setting already there is kept and
  // repeated constructions do not stack entries; the ';' goes only between entries, e.g. ""
  // becomes "winemenubuilder.exe=d" and "x=n" becomes "x=n;winemenubuilder.exe=d".
  if (current.find(L"winemenubuilder") == std::wstring::npos) {
    const std::wstring changed =
        current + (current.empty() ? L"" : L";") + L"winemenubuilder.exe=d";
    ::SetEnvironmentVariableW(L"WINEDLLOVERRIDES", changed.c_str());
  }
}

// A target folder holding the program "bin/Host.exe", with a Start menu and a desktop of
// its own beside it.
struct InstallFolders {
  // Must stay the first member: members are initialised in declaration order, and the paths below
  // are built from folder.Path().
  TestFolder folder;
  std::string root = FrameworkPath(folder.Path());
  std::string target = root + "/Host Game";
  // Unlike the desktop, the Start menu folder is not created here, so a test can tell whether the
  // code under test made it.
  std::string startMenu = root + "/StartMenu";
  std::string desktop = root + "/Desktop";

  InstallFolders() {
    KeepWineMenusAlone();
    ::CreateDirectoryW(WidenAscii(target).c_str(), nullptr);
    ::CreateDirectoryW(WidenAscii(target + "/bin").c_str(), nullptr);
    ::CreateDirectoryW(WidenAscii(desktop).c_str(), nullptr);
    // 4096 bytes give the anchor program a known size, which the first test expects to see as 4 in
    // EstimatedSize.
    std::ofstream(target + "/bin/Host.exe", std::ios::binary) << std::string(4096, 'x');
  }

  // Sets only the two shortcut folders; tests change other options, such as uninstallMode or
  // desktopShortcutWanted, on the returned copy.
  DorvanePostInstallOptions Options() const {
    DorvanePostInstallOptions options;
    options.folders.startMenuPrograms = startMenu.c_str();
    options.folders.desktop = desktop.c_str();
    return options;
  }
};

// The installation id reappears as the "host-live-" prefix of the $(TARGETPATHKEY) value, and the
// shortcut file name "Host.exe" gives links named "Host.lnk".
DorvaneInstallConfig HostConfig(DNValueRef edits) {
  DorvaneInstallConfig config;
  config.anchorFile = "bin/Host.exe";
  config.installationId = "host-live";
  config.registryEdits = edits;
  config.startMenuShortcutFolder = "Dorvane Host";
  config.shortcutFileName = "Host.exe";
  return config;
}

// The paths the uninstall record under the target lists, in their recorded order, so tests can
// compare the order as well.
std::vector<std::string> RecordedPaths(const std::string& target) {
  DorvaneUninstallRecord record;
  record.Read(CXString(target.c_str()));
  std::vector<std::string> paths;
  for (const CXString& path : record.installedPaths) {
    paths.push_back(Text(path));
  }
  return paths;
}

std::string ShortcutTarget(const std::string& link) {
  return Text(CXFileSystem::GetShortcutTarget(CXString(link.c_str())));
}

bool Exists(const std::string& path) {
  return CXFileSystem::Exists(CXString(path.c_str()));
}

// The four edits cover a placeholder in the default value, the target path, the install size as a
// DWORD and a placeholder value name; the uninstall must then remove the key, both links and the
// target folder.
TEST(PostInstallTasks, InstallThenUninstallLeavesNothingBehind) {
  InstallFolders folders;
  TestRegistryKey key;
  const DorvaneInstallConfig config = HostConfig(RegistryEditList({
      {"HKCU", key.Path(), "", "STRING", "$(ANCHORPATH)"},
      {"HKCU", key.Path(), "InstallLocation", "STRING", "$(TARGETPATH)"},
      {"HKCU", key.Path(), "EstimatedSize", "DWORD", "$(INSTALLSIZE)"},
      {"HKCU", key.Path(), "$(iterative_key)", "STRING", "$(TARGETPATHKEY)"},
  }));
  RunPostInstallTasks(config, CXString(folders.target.c_str()), folders.Options());

  // Registry values hold the target in Windows form, while the test's paths use '/'.
  const std::string windowsTarget = Text(CXFileSystem::ToWindowsPath(folders.target.c_str()));
  EXPECT_EQ(ReadRegistryString(key.Path(), ""), windowsTarget + "\\bin\\Host.exe");
  EXPECT_EQ(ReadRegistryString(key.Path(), "InstallLocation"), windowsTarget);
  EXPECT_EQ(ReadRegistryDword(key.Path(), "EstimatedSize"), 4u);  // 4096 bytes.
  // The value named by $(iterative_key) is expected to be called "3".
  const std::optional<std::string> pathKey = ReadRegistryString(key.Path(), "3");
  ASSERT_TRUE(pathKey.has_value());
  EXPECT_EQ(pathKey->substr(0, 10), "host-live-");

  const std::string startMenuLink = folders.startMenu + "/Dorvane Host/Host.lnk";
  const std::string desktopLink = folders.desktop + "/Host.lnk";
  EXPECT_EQ(ShortcutTarget(startMenuLink), folders.target + "/bin/Host.exe");
  EXPECT_EQ(ShortcutTarget(desktopLink), folders.target + "/bin/Host.exe");
  // Both links are recorded, the Start menu one first.
  EXPECT_EQ(RecordedPaths(folders.target), (std::vector<std::string>{startMenuLink, desktopLink}));

  // The wizard hands the uninstall the target as typed, here with a trailing '/'.
  DorvaneTask_Uninstall task("bin/Host.exe");
  ASSERT_TRUE(task.Start(CXString((folders.target + "/").c_str())));
  // Proceeds at once; the wait then polls every 10 ms for up to 30 s until the task reports
  // Succeeded.
  task.Proceed();
  DorvaneTaskStatus status;
  ASSERT_TRUE(WaitForState(task, DorvaneTaskState::Succeeded, status));
  EXPECT_EQ(Text(status.statusText), "Done.");
  EXPECT_FALSE(RegistryKeyExists(key.Path()));
  EXPECT_FALSE(Exists(startMenuLink));
  EXPECT_FALSE(Exists(desktopLink));
  EXPECT_FALSE(Exists(folders.target));
  // The Start-menu folder is not recorded, only the shortcut in it.
  EXPECT_TRUE(Exists(folders.startMenu + "/Dorvane Host"));
}

// A second install with another installation id first removes the edits recorded by the first run,
// then applies and records only its own.
TEST(PostInstallTasks, NextInstallTakesBackThePreviousEdits) {
  InstallFolders folders;
  TestRegistryKey key;
  const std::string oldKey = key.Path() + "\\Old";
  const std::string newKey = key.Path() + "\\New";
  RunPostInstallTasks(HostConfig(RegistryEditList({{"HKCU", oldKey, "v", "STRING", "old"}})),
                      CXString(folders.target.c_str()), folders.Options());
  ASSERT_EQ(ReadRegistryString(oldKey, "v"), "old");

  DorvaneInstallConfig next =
      HostConfig(RegistryEditList({{"HKCU", newKey, "v", "STRING", "new"}}));
  next.installationId = "host-next";
  RunPostInstallTasks(next, CXString(folders.target.c_str()), folders.Options());
  EXPECT_EQ(ReadRegistryString(oldKey, "v"), std::nullopt);
  EXPECT_EQ(ReadRegistryString(newKey, "v"), "new");

  DorvaneUninstallRecord record;
  record.Read(CXString(folders.target.c_str()));
  EXPECT_EQ(Text(record.installationId), "host-next");
  // Only the new install's single edit is recorded; the old one is not carried over.
  EXPECT_EQ(record.registryEdits->GetChildCount(), 1u);
  EXPECT_EQ(record.installedPaths.size(), 2u);  // The shortcuts were found in place.
}

// In uninstall mode the recorded edits are removed, the record file is left byte for byte as it
// was, and no shortcut is made even though a shortcut name is configured again.
TEST(PostInstallTasks, UninstallModeOnlyTakesBackTheRecordedEdits) {
  InstallFolders folders;
  TestRegistryKey key;
  DorvaneInstallConfig config =
      HostConfig(RegistryEditList({{"HKCU", key.Path(), "v", "STRING", "x"}}));
  // No shortcut in the first run, so the desktop holds no Host.lnk before the uninstall-mode run;
  // the last check shows that run made none.
  config.shortcutFileName = "";
  RunPostInstallTasks(config, CXString(folders.target.c_str()), folders.Options());
  ASSERT_EQ(ReadRegistryString(key.Path(), "v"), "x");
  const std::string recordBytes = ReadFileBytes(folders.target + "/uninstall.dat");

  config.shortcutFileName = "Host.exe";
  DorvanePostInstallOptions options = folders.Options();
  options.uninstallMode = true;
  RunPostInstallTasks(config, CXString(folders.target.c_str()), options);
  EXPECT_EQ(ReadRegistryString(key.Path(), "v"), std::nullopt);
  EXPECT_EQ(ReadFileBytes(folders.target + "/uninstall.dat"), recordBytes);
  EXPECT_FALSE(Exists(folders.desktop + "/Host.lnk"));
}

// The desktop already holds a Host.lnk for another program, so the install must take "Host
// (2).lnk" and leave the other link alone; the second pass must reuse that name instead of making
// "Host (3)", and record it once.
TEST(PostInstallTasks, ShortcutsTakeTheFirstFreeNameOnce) {
  InstallFolders folders;
  const std::string elsewhere = folders.root + "/Other.exe";
  std::ofstream(elsewhere, std::ios::binary) << "MZ";
  ASSERT_EQ(CXFileSystem::CreateShortcut(CXString((folders.desktop + "/Host.lnk").c_str()),
                                         CXString(elsewhere.c_str())),
            CXResult::OK);
  DorvaneInstallConfig config = HostConfig(DNValue::GetEmpty());
  // With no Start menu folder name, no Start menu shortcut is made and the Start menu folder is
  // never created.
  config.startMenuShortcutFolder = "";

  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    CreateShortcuts(config, CXString(folders.target.c_str()), config.anchorFile, folders.Options());
    EXPECT_EQ(ShortcutTarget(folders.desktop + "/Host (2).lnk"), folders.target + "/bin/Host.exe");
    EXPECT_EQ(ShortcutTarget(folders.desktop + "/Host.lnk"), elsewhere);
    EXPECT_EQ(RecordedPaths(folders.target),
              std::vector<std::string>{folders.desktop + "/Host (2).lnk"});
  }
  EXPECT_FALSE(Exists(folders.startMenu));

  // With the desktop shortcut turned off, deleting the old link and running again makes no new
  // one.
  DorvanePostInstallOptions noDesktop = folders.Options();
  noDesktop.desktopShortcutWanted = false;
  ASSERT_EQ(::DeleteFileW(WidenAscii(folders.desktop + "/Host (2).lnk").c_str()), TRUE);
  CreateShortcuts(config, CXString(folders.target.c_str()), config.anchorFile, noDesktop);
  EXPECT_FALSE(Exists(folders.desktop + "/Host (2).lnk"));
}

// Only a recorded shortcut that points at the old anchor is moved to anchorFileNew; a recorded
// link to another program keeps its target, and the record keeps both paths in order.
TEST(PostInstallTasks, RetargetShortcutsFollowTheNewProgramName) {
  InstallFolders folders;
  const std::string elsewhere = folders.root + "/Other.exe";
  std::ofstream(elsewhere, std::ios::binary) << "MZ";
  const std::string ours = folders.desktop + "/Host.lnk";
  const std::string theirs = folders.desktop + "/Other.lnk";
  ASSERT_EQ(CXFileSystem::CreateShortcut(CXString(ours.c_str()),
                                         CXString((folders.target + "/bin/Host.exe").c_str())),
            CXResult::OK);
  ASSERT_EQ(CXFileSystem::CreateShortcut(CXString(theirs.c_str()), CXString(elsewhere.c_str())),
            CXResult::OK);
  DorvaneUninstallRecord record;
  record.installedPaths = {CXString(ours.c_str()), CXString(theirs.c_str())};
  ASSERT_EQ(record.Write(CXString(folders.target.c_str())), CXResult::OK);

  DorvaneInstallConfig config = HostConfig(DNValue::GetEmpty());
  config.anchorFileNew = "bin/Host64.exe";
  RetargetShortcuts(config, CXString(folders.target.c_str()));
  EXPECT_EQ(ShortcutTarget(ours), folders.target + "/bin/Host64.exe");
  EXPECT_EQ(ShortcutTarget(theirs), elsewhere);
  EXPECT_EQ(RecordedPaths(folders.target), (std::vector<std::string>{ours, theirs}));
}

}  // namespace
