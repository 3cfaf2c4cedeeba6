/*
 * Tests the file-system wrapper against real files in a fresh TestFolder per test. It covers
 * existence and attribute checks and the result codes of create, delete, move and copy. It also
 * covers replacing a file through a ".abku" backup, numbered and random unique names, permissions
 * carried as text, shortcuts, known folders, volumes and directory listing. Fixtures are built and
 * read back with PathIn, WriteFileBytes, ReadFileBytes and MakeFolder, and results are compared in
 * the wrapper's '/' path form. Tests needing links skip when links cannot be made. Link deletion
 * results are checked against what stayed on disk, so both Windows and Wine outcomes pass.
 */
#include "io/CXFileSystem.h"

#include "io/CXDirectoryIterator.h"
#include "io/FileTestSupport.h"
#include "io/FolderLink.h"
#include "io/StreamTestSupport.h"
#include "foundation/support/TestFolder.h"
#include "foundation/support/TestText.h"
#include "foundation/support/TestThreads.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// Gives the sorted last path components of a folder's entries. A folder that cannot be listed
// gives an empty vector, the same as an empty folder.
std::vector<std::string> ListNames(const std::string& folder) {
  std::vector<std::string> names;
  CXDirectoryIterator entries;
  if (entries.Begin(folder) != CXResult::OK) {
    return names;
  }
  for (; entries.IsValid(); entries.Next()) {
    names.push_back(Text(GetLastPathComponent(entries.GetPath())));
  }
  std::sort(names.begin(), names.end());
  return names;
}

// ---- Long names and attributes ----

// Whatever short (8.3) names the system gave, the long form names each component as it
// was made; a missing path is NotFound with the out-parameter cleared.
TEST(CXFileSystem, GetLongPathSpellsOutShortNames) {
  TestFolder folder;
  const std::string longPath = PathIn(folder, "a long folder name/another long name.txt");
  ASSERT_TRUE(MakeFolder(PathIn(folder, "a long folder name")));
  ASSERT_TRUE(WriteFileBytes(longPath, "x"));
  // 32768 wide characters covers the longest path Windows allows, so the call cannot run short of
  // room.
  std::vector<wchar_t> shortPath(32768);
  const DWORD length = ::GetShortPathNameW(WidePath(longPath).c_str(), shortPath.data(),
                                           static_cast<DWORD>(shortPath.size()));
  ASSERT_GT(length, 0u);
  // The native short form is converted to '/' form before it is handed to GetLongPath.
  const CXString shortForm = CXFileSystem::FromNativePath(shortPath.data());

  // The preset text shows the out-parameter is overwritten on success and cleared on failure.
  CXString found("preset");
  ASSERT_EQ(CXFileSystem::GetLongPath(shortForm, found), CXResult::OK);
  EXPECT_EQ(Text(found), longPath) << Text(shortForm);

  found = CXString("preset");
  EXPECT_EQ(CXFileSystem::GetLongPath(PathIn(folder, "missing/name.txt"), found),
            CXResult::NotFound);
  EXPECT_TRUE(found.IsEmpty());
}

// A link's own attributes are read, not those of what it leads to.
TEST(CXFileSystem, GetAttributesDoesNotFollowALink) {
  TestFolder folder;
  const std::string outside = PathIn(folder, "outside");
  ASSERT_TRUE(MakeFolder(outside));
  FolderLink link(PathIn(folder, "link"), outside);
  if (!link.IsMade()) {
    GTEST_SKIP() << "links cannot be made here";
  }
  // The link itself carries FILE_ATTRIBUTE_REPARSE_POINT while the folder it leads to does not. A
  // missing path gives INVALID_FILE_ATTRIBUTES rather than zero.
  EXPECT_NE(CXFileSystem::GetAttributes(PathIn(folder, "link")) & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
  EXPECT_EQ(CXFileSystem::GetAttributes(outside) & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
  EXPECT_EQ(CXFileSystem::GetAttributes(PathIn(folder, "missing")), INVALID_FILE_ATTRIBUTES);
}

// ---- Existence and folders ----

TEST(CXFileSystem, ExistsAndIsFolder) {
  TestFolder folder;
  ASSERT_TRUE(WriteFileBytes(PathIn(folder, "file.txt"), "x"));
  ASSERT_TRUE(MakeFolder(PathIn(folder, "sub")));
  // A missing parent and a name containing '?', which Windows does not allow, both make both
  // checks report false rather than fail.
  const struct {
    const char* name;
    std::string path;
    bool exists;
    bool isFolder;
  } cases[] = {
      {"File", PathIn(folder, "file.txt"), true, false},
      {"Folder", PathIn(folder, "sub"), true, true},
      {"Missing", PathIn(folder, "missing"), false, false},
      {"MissingParent", PathIn(folder, "missing/deeper/x"), false, false},
      {"InvalidName", PathIn(folder, "a?b"), false, false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(CXFileSystem::Exists(row.path), row.exists);
    EXPECT_EQ(CXFileSystem::IsFolder(row.path), row.isFolder);
  }
}

TEST(CXFileSystem, CreateFolderCodes) {
  TestFolder folder;
  EXPECT_EQ(CXFileSystem::CreateFolder(PathIn(folder, "new")), CXResult::OK);
  EXPECT_TRUE(CXFileSystem::IsFolder(PathIn(folder, "new")));
  // Creating an existing folder is AlreadyExists. A missing parent is reported as AccessDenied,
  // not NotFound, and no parent is made.
  EXPECT_EQ(CXFileSystem::CreateFolder(PathIn(folder, "new")), CXResult::AlreadyExists);
  EXPECT_EQ(CXFileSystem::CreateFolder(PathIn(folder, "missing/child")), CXResult::AccessDenied);
}

// ---- Deleting ----

TEST(CXFileSystem, DeleteCodes) {
  TestFolder folder;
  ASSERT_TRUE(WriteFileBytes(PathIn(folder, "file.txt"), "x"));
  ASSERT_TRUE(MakeFolder(PathIn(folder, "full")));
  ASSERT_TRUE(WriteFileBytes(PathIn(folder, "full/inner.txt"), "x"));
  ASSERT_TRUE(MakeFolder(PathIn(folder, "empty")));

  EXPECT_EQ(CXFileSystem::Delete(PathIn(folder, "missing")), CXResult::NotFound);
  // Delete does not recurse: a folder with contents is AccessDenied and its file stays.
  EXPECT_EQ(CXFileSystem::Delete(PathIn(folder, "full")), CXResult::AccessDenied);
  EXPECT_TRUE(PathExists(PathIn(folder, "full/inner.txt")));
  EXPECT_EQ(CXFileSystem::Delete(PathIn(folder, "empty")), CXResult::OK);
  EXPECT_EQ(CXFileSystem::Delete(PathIn(folder, "file.txt")), CXResult::OK);
  EXPECT_FALSE(PathExists(PathIn(folder, "empty")));
  EXPECT_FALSE(PathExists(PathIn(folder, "file.txt")));
  // DeleteFile reports NotFound for a file Delete has already removed.
  EXPECT_EQ(CXFileSystem::DeleteFile(PathIn(folder, "file.txt")), CXResult::NotFound);
}

TEST(CXFileSystem, DeleteTreeRemovesFilesBeforeFolders) {
  TestFolder folder;
  const std::string root = PathIn(folder, "tree");
  ASSERT_TRUE(MakeFolder(root));
  ASSERT_TRUE(MakeFolder(root + "/a"));
  ASSERT_TRUE(MakeFolder(root + "/a/b"));
  ASSERT_TRUE(MakeFolder(root + "/empty"));
  ASSERT_TRUE(WriteFileBytes(root + "/top.txt", "1"));
  ASSERT_TRUE(WriteFileBytes(root + "/a/mid.txt", "2"));
  ASSERT_TRUE(WriteFileBytes(root + "/a/b/deep.txt", "3"));
  // The trailing "a/../" resolves to the tree itself, so the whole tree is removed, its own folder
  // included.
  EXPECT_EQ(CXFileSystem::DeleteRecursive(root + "/a/../"), CXResult::OK);
  EXPECT_FALSE(PathExists(root));
  // DeleteTree on a missing path is NotFound, and on a plain file it deletes that file.
  EXPECT_EQ(CXFileSystem::DeleteTree(PathIn(folder, "file-alone")), CXResult::NotFound);
  ASSERT_TRUE(WriteFileBytes(PathIn(folder, "file-alone"), "x"));
  EXPECT_EQ(CXFileSystem::DeleteTree(PathIn(folder, "file-alone")), CXResult::OK);
}

// Roots that do not exist here, so a fault could not touch anything: a missing path that is
// not a root would give NotFound instead.
TEST(CXFileSystem, DeleteTreeRefusesRoots) {
  // The empty path, a missing drive root and a share root with or without a trailing '/' are each
  // refused as AccessDenied. The "Q:/folder" check below shows that an ordinary missing path is
  // NotFound.
  const char* const roots[] = {"", "Q:/", "//nosuchserver/share", "//nosuchserver/share/"};
  for (const char* root : roots) {
    SCOPED_TRACE(root);
    EXPECT_EQ(CXFileSystem::DeleteTree(root), CXResult::AccessDenied);
  }
  EXPECT_EQ(CXFileSystem::DeleteTree("Q:/folder"), CXResult::NotFound);
}

TEST(CXFileSystem, DeleteTreeNeverEntersALink) {
  TestFolder folder;
  const std::string outside = PathIn(folder, "outside");
  ASSERT_TRUE(MakeFolder(outside));
  ASSERT_TRUE(WriteFileBytes(outside + "/keep.txt", "keep"));
  const std::string tree = PathIn(folder, "tree");
  ASSERT_TRUE(MakeFolder(tree));
  ASSERT_TRUE(WriteFileBytes(tree + "/own.txt", "own"));
  FolderLink inside(tree + "/link", outside);
  FolderLink start(PathIn(folder, "start-link"), outside);
  if (!inside.IsMade() || !start.IsMade()) {
    GTEST_SKIP() << "links cannot be made here";
  }
  // Confirms the link inside the tree really is a reparse point, so the later results test how
  // links are handled.
  ASSERT_EQ(::GetFileAttributesW(WidePath(tree + "/link").c_str()) & FILE_ATTRIBUTE_REPARSE_POINT,
            static_cast<DWORD>(FILE_ATTRIBUTE_REPARSE_POINT));

  // Given a link as its start, DeleteTree must leave the linked folder's file intact.
  const CXResult startResult = CXFileSystem::DeleteTree(PathIn(folder, "start-link"));
  EXPECT_EQ(ReadFileBytes(outside + "/keep.txt"), "keep");
  // Wine cannot remove a Unix link; where the link stays, the failure must show.
  EXPECT_EQ(startResult == CXResult::OK, !PathExists(PathIn(folder, "start-link")));

  // In a tree holding a link, the tree's own files go while the file reached through the link
  // stays.
  const CXResult treeResult = CXFileSystem::DeleteTree(tree);
  EXPECT_EQ(ReadFileBytes(outside + "/keep.txt"), "keep");
  EXPECT_FALSE(PathExists(tree + "/own.txt"));
  // OK must mean the link and the tree are gone; any other result must leave them in place.
  EXPECT_EQ(treeResult == CXResult::OK, !PathExists(tree + "/link"));
  EXPECT_EQ(treeResult == CXResult::OK, !PathExists(tree));
}

// ---- Moving and copying ----

TEST(CXFileSystem, MoveCodes) {
  TestFolder folder;
  ASSERT_TRUE(WriteFileBytes(PathIn(folder, "a.txt"), "a"));
  ASSERT_TRUE(WriteFileBytes(PathIn(folder, "b.txt"), "b"));
  // The destination comes first and the source second. Moving onto an existing file is
  // AlreadyExists, and both files keep their content.
  EXPECT_EQ(CXFileSystem::Move(PathIn(folder, "b.txt"), PathIn(folder, "a.txt")),
            CXResult::AlreadyExists);
  EXPECT_EQ(ReadFileBytes(PathIn(folder, "a.txt")), "a");
  EXPECT_EQ(ReadFileBytes(PathIn(folder, "b.txt")), "b");
  // A missing source is NotFound; the same call shape then moves a file, and after that a folder.
  EXPECT_EQ(CXFileSystem::Move(PathIn(folder, "c.txt"), PathIn(folder, "missing")),
            CXResult::NotFound);
  EXPECT_EQ(CXFileSystem::Move(PathIn(folder, "c.txt"), PathIn(folder, "a.txt")), CXResult::OK);
  EXPECT_EQ(ReadFileBytes(PathIn(folder, "c.txt")), "a");
  EXPECT_FALSE(PathExists(PathIn(folder, "a.txt")));
  ASSERT_TRUE(MakeFolder(PathIn(folder, "dir")));
  EXPECT_EQ(CXFileSystem::Move(PathIn(folder, "dir2"), PathIn(folder, "dir")), CXResult::OK);
  EXPECT_TRUE(CXFileSystem::IsFolder(PathIn(folder, "dir2")));
}

TEST(CXFileSystem, CopyFileCopiesAndRefusesToOverwrite) {
  TestFolder folder;
  // 100000 bytes of pattern make the copy checked over a file of many bytes, not a few.
  const std::string bytes = PatternBytes(100000);
  ASSERT_TRUE(WriteFileBytes(PathIn(folder, "source.bin"), bytes));
  // The destination comes first and the source second. With false, an existing destination is
  // AlreadyExists and keeps its content.
  EXPECT_EQ(CXFileSystem::CopyFile(PathIn(folder, "copy.bin"), PathIn(folder, "source.bin"), true),
            CXResult::OK);
  EXPECT_EQ(ReadFileBytes(PathIn(folder, "copy.bin")), bytes);

  ASSERT_TRUE(WriteFileBytes(PathIn(folder, "other.bin"), "other"));
  EXPECT_EQ(
      CXFileSystem::CopyFile(PathIn(folder, "other.bin"), PathIn(folder, "source.bin"), false),
      CXResult::AlreadyExists);
  EXPECT_EQ(ReadFileBytes(PathIn(folder, "other.bin")), "other");
  // A missing source is NotFound and leaves no destination file behind.
  EXPECT_EQ(CXFileSystem::CopyFile(PathIn(folder, "new.bin"), PathIn(folder, "missing"), false),
            CXResult::NotFound);
  EXPECT_FALSE(PathExists(PathIn(folder, "new.bin")));
}

TEST(CXFileSystem, CopyFolderCopiesTheTree) {
  TestFolder folder;
  const std::string source = PathIn(folder, "source");
  ASSERT_TRUE(MakeFolder(source));
  ASSERT_TRUE(MakeFolder(source + "/sub"));
  ASSERT_TRUE(WriteFileBytes(source + "/a.txt", "a"));
  ASSERT_TRUE(WriteFileBytes(source + "/sub/b.txt", "b"));
  const std::string copy = PathIn(folder, "copy");
  EXPECT_EQ(CXFileSystem::CopyFolder(copy, source), CXResult::OK);
  EXPECT_EQ(ReadFileBytes(copy + "/a.txt"), "a");
  EXPECT_EQ(ReadFileBytes(copy + "/sub/b.txt"), "b");
  // Into an existing copy, the first file that is already there stops it.
  EXPECT_EQ(CXFileSystem::CopyFolder(copy, source), CXResult::AlreadyExists);
  // A missing source folder is NotFound.
  EXPECT_EQ(CXFileSystem::CopyFolder(PathIn(folder, "x"), PathIn(folder, "missing")),
            CXResult::NotFound);
}

// ---- Replacing through a backup ----

TEST(CXFileSystem, ReplaceFileSwapsInTheReplacement) {
  TestFolder folder;
  const std::string target = PathIn(folder, "a.dat");
  const std::string replacement = PathIn(folder, "a.new");
  ASSERT_TRUE(WriteFileBytes(target, "old"));
  ASSERT_TRUE(WriteFileBytes(replacement, "new"));
  // A leftover backup is not in the way and is gone after a successful replace.
  ASSERT_TRUE(WriteFileBytes(target + ".abku", "stale backup"));
  // The target comes first: its content becomes the replacement's, and the replacement's name
  // disappears.
  EXPECT_EQ(CXFileSystem::ReplaceFile(target, replacement), CXResult::OK);
  EXPECT_EQ(ReadFileBytes(target), "new");
  EXPECT_FALSE(PathExists(replacement));
  EXPECT_FALSE(PathExists(target + ".abku"));

  // No target yet: the replacement simply moves in.
  const std::string fresh = PathIn(folder, "fresh.dat");
  ASSERT_TRUE(WriteFileBytes(replacement, "first"));
  EXPECT_EQ(CXFileSystem::ReplaceFile(fresh, replacement), CXResult::OK);
  EXPECT_EQ(ReadFileBytes(fresh), "first");
  EXPECT_FALSE(PathExists(fresh + ".abku"));
}

TEST(CXFileSystem, FailedReplaceFilePutsTheOldTargetBack) {
  TestFolder folder;
  const std::string target = PathIn(folder, "a.dat");
  ASSERT_TRUE(WriteFileBytes(target, "old"));
  // The replacement is missing: the second move fails after the backup was made.
  EXPECT_EQ(CXFileSystem::ReplaceFile(target, PathIn(folder, "missing")), CXResult::NotFound);
  // The old content is moved back from the backup, and no backup is left.
  EXPECT_EQ(ReadFileBytes(target), "old");
  EXPECT_FALSE(PathExists(target + ".abku"));

  // The target cannot be moved to its backup: it is untouched, the replacement deleted.
  const std::string replacement = PathIn(folder, "a.new");
  ASSERT_TRUE(WriteFileBytes(replacement, "new"));
  // Opening the target with only FILE_SHARE_READ blocks renaming or deleting it while the handle
  // is open, so moving it to the backup fails.
  HANDLE holder = ::CreateFileW(WidePath(target).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  // Any failure code is accepted here; only the state of the files afterwards is pinned down.
  EXPECT_NE(CXFileSystem::ReplaceFile(target, replacement), CXResult::OK);
  ::CloseHandle(holder);
  EXPECT_EQ(ReadFileBytes(target), "old");
  EXPECT_FALSE(PathExists(replacement));
  EXPECT_FALSE(PathExists(target + ".abku"));
}

TEST(CXFileSystem, RestoreBackupRenamesALoneBackup) {
  TestFolder folder;
  const std::string path = PathIn(folder, "x");
  EXPECT_EQ(CXFileSystem::RestoreBackup(path), CXResult::OK);  // Neither is there.
  // A lone backup is renamed back to the path.
  ASSERT_TRUE(WriteFileBytes(path + ".abku", "backup"));
  EXPECT_EQ(CXFileSystem::RestoreBackup(path), CXResult::OK);
  EXPECT_EQ(ReadFileBytes(path), "backup");
  EXPECT_FALSE(PathExists(path + ".abku"));
  ASSERT_TRUE(WriteFileBytes(path + ".abku", "other"));
  EXPECT_EQ(CXFileSystem::RestoreBackup(path), CXResult::OK);  // Both: nothing changes.
  EXPECT_EQ(ReadFileBytes(path), "backup");
  // With both files present, each keeps its own content.
  EXPECT_EQ(ReadFileBytes(path + ".abku"), "other");
}

// ---- Unique names ----

TEST(CXFileSystem, CreateUniqueFileNameNumbersTakenNames) {
  TestFolder folder;
  const std::string base = FrameworkPath(folder.Path());
  ASSERT_TRUE(WriteFileBytes(PathIn(folder, "a.txt"), "taken"));
  ASSERT_TRUE(WriteFileBytes(PathIn(folder, "a-1.txt"), "taken"));
  ASSERT_TRUE(WriteFileBytes(PathIn(folder, "report"), "taken"));
  // In the rows, "a.TXT" meets a.txt regardless of case and a-1.txt is taken, so the number 2
  // gives "a-2.txt". "con" is a reserved device name and gets a leading '_'. "report", with no
  // extension, becomes "report-1". A free name is kept as given, case included.
  const struct {
    const char* wanted;
    std::string expected;
  } cases[] = {
      {"a.TXT", base + "/a-2.txt"},
      {"con", base + "/_con"},
      {"report", base + "/report-1"},
      {"fresh.Bin", base + "/fresh.Bin"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.wanted);
    const CXString path = CXFileSystem::CreateUniqueFileName(base, row.wanted);
    EXPECT_EQ(Text(path), row.expected);
    // Each returned name is made as an empty file, reserving it.
    EXPECT_EQ(ReadFileBytes(row.expected), "");  // Created, empty.
  }
  // The file that was already taken keeps its content.
  EXPECT_EQ(ReadFileBytes(PathIn(folder, "a.txt")), "taken");
}

TEST(CXFileSystem, CreateUniqueFileNameTurnsRandomAfter499) {
  TestFolder folder;
  const std::string base = FrameworkPath(folder.Path());
  ASSERT_TRUE(WriteFileBytes(PathIn(folder, "n.log"), ""));
  // n.log and n-1.log through n-499.log are all taken, so numbering runs out. The name then falls
  // back to "temp-" plus further text, keeping the ".log" extension.
  for (int i = 1; i <= 499; ++i) {
    ASSERT_TRUE(WriteFileBytes(PathIn(folder, "n-" + std::to_string(i) + ".log"), ""));
  }
  const std::string path = Text(CXFileSystem::CreateUniqueFileName(base, "n.log"));
  const std::string prefix = base + "/temp-";
  EXPECT_EQ(path.substr(0, prefix.size()), prefix);
  EXPECT_EQ(path.substr(path.size() - 4), ".log");
  EXPECT_TRUE(PathExists(path));
}

TEST(CXFileSystem, CreateUniqueFileNameFailuresAreEmpty) {
  CapturedLog log;
  // An empty parent folder yields an empty path and one log line.
  EXPECT_EQ(Text(CXFileSystem::CreateUniqueFileName("", "a.txt")), "");
  ASSERT_EQ(log.Get().size(), 1u);
  EXPECT_EQ(log.Get()[0], "CXFileSystem::CreateUniqueFileName> null parent folder path");
}

// Two threads asking for the same name at once never get the same file.
TEST(CXFileSystem, CreateUniqueFileNameNeverHandsOutANameTwice) {
  TestFolder folder;
  const std::string base = FrameworkPath(folder.Path());
  // 40 names per thread makes 80 in all. 80 distinct names and 80 entries in the otherwise empty
  // folder mean every call made its own file.
  constexpr int kPerThread = 40;
  std::vector<std::string> names[2];
  auto create = [&](std::vector<std::string>& out) {
    for (int i = 0; i < kPerThread; ++i) {
      out.push_back(Text(CXFileSystem::CreateUniqueFileName(base, "race.txt")));
    }
  };
  ASSERT_TRUE(RunOnThread([&] {
    // The second thread starts inside the RunOnThread body, so both loops run at once.
    std::thread other([&] { create(names[1]); });
    create(names[0]);
    other.join();
  }));
  std::set<std::string> distinct;
  for (const auto& list : names) {
    for (const std::string& name : list) {
      EXPECT_FALSE(name.empty());
      distinct.insert(name);
    }
  }
  EXPECT_EQ(distinct.size(), static_cast<size_t>(2 * kPerThread));
  // ListNames counts the files actually on disk.
  EXPECT_EQ(ListNames(base).size(), static_cast<size_t>(2 * kPerThread));
}

// ---- Permissions ----

TEST(CXFileSystem, SetFilePermissionsChecksThePrefix) {
  TestFolder folder;
  ASSERT_TRUE(WriteFileBytes(PathIn(folder, "a.txt"), "x"));
  // Only the prefix decides here. An empty text and any text after "win32:" are accepted, while
  // another prefix such as "acl:" is InvalidArgument.
  const struct {
    const char* text;
    CXResult expected;
  } cases[] = {
      {"", CXResult::OK},
      {"win32:anything", CXResult::OK},
      {"acl:x", CXResult::InvalidArgument},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(CXFileSystem::SetFilePermissions(PathIn(folder, "a.txt"), row.text), row.expected);
  }
}

TEST(CXFileSystem, PermissionsTravelAsText) {
  TestFolder folder;
  ASSERT_TRUE(WriteFileBytes(PathIn(folder, "a.txt"), "x"));
  ASSERT_TRUE(WriteFileBytes(PathIn(folder, "b.txt"), "y"));
  CXString text = "preset";
  const CXResult read = CXFileSystem::GetFilePermissions(PathIn(folder, "a.txt"), text);
  // Without the privilege the out text is cleared and the test is skipped.
  if (read == CXResult::AccessDenied) {
    EXPECT_EQ(Text(text), "");
    GTEST_SKIP() << "the process lacks the security privilege";
  }
  ASSERT_EQ(read, CXResult::OK);
  const std::string sddl = Text(text);
  // The text is "w32acl:" followed by a security descriptor string with an owner ("O:") and a
  // discretionary list ("D:"). It is then written to b.txt and must read back unchanged.
  EXPECT_EQ(sddl.substr(0, 9), "w32acl:O:");
  EXPECT_NE(sddl.find("D:"), std::string::npos);
  EXPECT_EQ(CXFileSystem::SetFilePermissions(PathIn(folder, "b.txt"), text), CXResult::OK);
  CXString copied;
  ASSERT_EQ(CXFileSystem::GetFilePermissions(PathIn(folder, "b.txt"), copied), CXResult::OK);
  EXPECT_EQ(Text(copied), sddl);
  // A missing file is NotFound and clears the out text.
  EXPECT_EQ(CXFileSystem::GetFilePermissions(PathIn(folder, "missing"), copied),
            CXResult::NotFound);
  EXPECT_EQ(Text(copied), "");
}

// ---- Shortcuts and known folders ----

TEST(CXFileSystem, ShortcutLeadsToItsTarget) {
  TestFolder folder;
  const std::string target = PathIn(folder, "program.exe");
  ASSERT_TRUE(WriteFileBytes(target, "MZ"));
  // The ".lnk" extension is added to the given name, and the target reads back as the same '/'
  // path.
  EXPECT_EQ(CXFileSystem::CreateShortcut(PathIn(folder, "Program"), target), CXResult::OK);
  EXPECT_TRUE(PathExists(PathIn(folder, "Program.lnk")));
  EXPECT_EQ(Text(CXFileSystem::GetShortcutTarget(PathIn(folder, "Program.lnk"))), target);
  // A path that is not a shortcut gives an empty target.
  EXPECT_EQ(Text(CXFileSystem::GetShortcutTarget(PathIn(folder, "missing"))), "");
}

TEST(CXFileSystem, KnownFolders) {
  const std::string executable = Text(CXFileSystem::GetExecutablePath());
  // 13 is the length of "/io_tests.exe", so the path must end with the test binary's name after a
  // '/'.
  EXPECT_EQ(executable.substr(executable.size() - 13), "/io_tests.exe");
  EXPECT_TRUE(IsAbsolutePath(executable));

  const std::string temporary = Text(CXFileSystem::GetTemporaryFolder());
  ASSERT_FALSE(temporary.empty());
  // The temporary folder ends with '/', so names can be appended to it directly.
  EXPECT_EQ(temporary.back(), '/');
  EXPECT_TRUE(CXFileSystem::IsFolder(temporary));

  // The process id keeps the subfolder apart from parallel test processes. The call creates the
  // subfolder, and since it is empty, Delete can remove it.
  const std::string sub = "cxtest-appdata-" + std::to_string(::GetCurrentProcessId());
  const std::string appData = Text(CXFileSystem::GetLocalAppDataFolder(sub));
  EXPECT_EQ(appData.substr(appData.size() - sub.size() - 1), "/" + sub);
  EXPECT_TRUE(CXFileSystem::IsFolder(appData));
  EXPECT_EQ(CXFileSystem::Delete(appData), CXResult::OK);
}

TEST(CXFileSystem, SetCurrentFolderMakesRelativePathsResolveThere) {
  TestFolder folder;
  ASSERT_TRUE(WriteFileBytes(PathIn(folder, "here.txt"), "x"));
  EXPECT_EQ(CXFileSystem::SetCurrentFolder(FrameworkPath(folder.Path())), CXResult::OK);
  EXPECT_TRUE(CXFileSystem::Exists("here.txt"));
  EXPECT_EQ(CXFileSystem::SetCurrentFolder(PathIn(folder, "missing")), CXResult::NotFound);
  // Moves the current folder out of the test folder, so the test folder is no longer in use as the
  // current folder.
  EXPECT_EQ(CXFileSystem::SetCurrentFolder(CXFileSystem::GetTemporaryFolder()), CXResult::OK);
}

// ---- Volumes ----

TEST(CXFileSystem, EnumerateVolumesFindsTheSystemDriveAndRestoresTheErrorMode) {
  // A known mode is set first. Whatever EnumerateVolumes sets while probing drives, this mode must
  // be back afterwards.
  const UINT callersMode = SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX;
  ::SetErrorMode(callersMode);
  std::vector<CXVolumeInfo> volumes;
  CXFileSystem::EnumerateVolumes(volumes);
  EXPECT_EQ(::GetErrorMode(), callersMode);
  const auto system = std::find_if(volumes.begin(), volumes.end(), [](const CXVolumeInfo& volume) {
    // The system drive is expected at "C:/" in '/' form.
    return Text(volume.root) == "C:/";
  });
  ASSERT_NE(system, volumes.end());
  EXPECT_GT(system->totalBytes, 0u);
  EXPECT_LE(system->freeBytes, system->totalBytes);
  EXPECT_FALSE(system->removable);
  EXPECT_FALSE(system->fileSystemName.IsEmpty());
  // The file system name is reported in lower case, so lowering it changes nothing.
  std::string lowered = Text(system->fileSystemName);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](char c) {
    return static_cast<char>(::tolower(static_cast<unsigned char>(c)));
  });
  EXPECT_EQ(Text(system->fileSystemName), lowered);

  TestFolder folder;
  // The test folder lies on C:, and a relative path has no volume root.
  EXPECT_EQ(Text(CXFileSystem::GetVolumeRoot(PathIn(folder, "x"))), "C:/");
  EXPECT_EQ(Text(CXFileSystem::GetVolumeRoot("relative/path")), "");
}

TEST(CXFileSystem, FindVolumeRootPrefersTheLongestMountPath) {
  // The rows show the matching rules. Letter case is ignored and ".." is resolved, and the longest
  // matching root wins. "C:/data" matches "C:/Data/" without its trailing '/'. "C:/Database/x"
  // falls back to "C:/" because "C:/Data/" is not a match there. A path under no root, or a
  // relative path, gives "".
  std::vector<CXVolumeInfo> volumes(3);
  volumes[0].root = "C:/";
  volumes[1].root = "C:/Data/";
  volumes[2].root = "//server/share/";
  const struct {
    const char* path;
    const char* expected;
  } cases[] = {
      {"c:/Work/../Data/x", "C:/Data/"},
      {"C:/data", "C:/Data/"},
      {"C:/Database/x", "C:/"},
      {"C:/", "C:/"},
      {"D:/x", ""},
      {"relative/x", ""},
      {"//SERVER/share/a", "//server/share/"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(Text(CXFileSystem::FindVolumeRoot(row.path, volumes)), row.expected);
  }
}

// ---- Directory listing ----

TEST(CXDirectoryIterator, ListsEntriesWithoutDotEntries) {
  TestFolder folder;
  const std::string base = FrameworkPath(folder.Path());
  ASSERT_TRUE(MakeFolder(PathIn(folder, "sub")));
  ASSERT_TRUE(WriteFileBytes(PathIn(folder, "b.txt"), ""));
  // A name with a non-ASCII UTF-8 sequence checks that names come back in the same encoding.
  ASSERT_TRUE(WriteFileBytes(PathIn(folder, "d\xc3\xbc.txt"), ""));
  // Both spellings must give paths with a single '/' between folder and name.
  const char* const spellings[] = {"", "/"};  // With and without a trailing '/'.
  for (const char* suffix : spellings) {
    SCOPED_TRACE(suffix);
    CXDirectoryIterator entries;
    ASSERT_EQ(entries.Begin(base + suffix), CXResult::OK);
    std::vector<std::string> paths;
    for (; entries.IsValid(); entries.Next()) {
      // Folders are marked " folder", so the comparison also checks IsFolder.
      paths.push_back(Text(entries.GetPath()) + (entries.IsFolder() ? " folder" : ""));
    }
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{base + "/b.txt", base + "/d\xc3\xbc.txt",
                                               base + "/sub folder"}));
    // After the last entry the iterator is invalid and its path is empty.
    EXPECT_FALSE(entries.IsValid());
    EXPECT_EQ(Text(entries.GetPath()), "");
  }
}

TEST(CXDirectoryIterator, MissingAndEmptyFolders) {
  TestFolder folder;
  CXDirectoryIterator entries;
  // Begin on a missing folder is NotFound and leaves the iterator invalid.
  EXPECT_EQ(entries.Begin(PathIn(folder, "missing")), CXResult::NotFound);
  EXPECT_FALSE(entries.IsValid());
  ASSERT_TRUE(MakeFolder(PathIn(folder, "empty")));
  // An empty folder begins with OK but yields no entry, and IsFolder is false when there is no
  // entry.
  EXPECT_EQ(entries.Begin(PathIn(folder, "empty")), CXResult::OK);
  EXPECT_FALSE(entries.IsValid());
  EXPECT_FALSE(entries.IsFolder());
}

}  // namespace
