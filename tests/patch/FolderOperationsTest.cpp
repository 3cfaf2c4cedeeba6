// FolderOperationsTest.cpp - folder sizes, folder-path creation and folder chains.
#include "patch/FolderOperations.h"

#include "PatchTestSupport.h"
#include "io/CXFileSystem.h"
#include "io/CXStreamFile.h"
#include "foundation/support/TestFolder.h"
#include "foundation/support/TestText.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The sizes 1000 + 2000 + 3 give 3003, counted through two levels of subfolders.
TEST(FolderOperations, CalculateFolderSizeCountsFilesInSubFolders) {
  TestFolder folder;
  const std::string root = FrameworkPath(folder.Path());
  ASSERT_TRUE(CreateFolderPath(CXString((root + "/a/b").c_str())));
  ASSERT_TRUE(CreateFolderPath(CXString((root + "/empty").c_str())));
  std::ofstream(root + "/one.bin", std::ios::binary) << std::string(1000, 'x');
  std::ofstream(root + "/a/two.bin", std::ios::binary) << std::string(2000, 'x');
  std::ofstream(root + "/a/b/three.bin", std::ios::binary) << std::string(3, 'x');
  EXPECT_EQ(CalculateFolderSize(CXString(root.c_str())), 3003u);
  EXPECT_EQ(CalculateFolderSize(CXString((root + "/empty").c_str())), 0u);
  // A missing folder counts as 0 rather than failing.
  EXPECT_EQ(CalculateFolderSize(CXString((root + "/missing").c_str())), 0u);
}

TEST(FolderOperations, CreateFolderPathMakesEveryMissingFolder) {
  TestFolder folder;
  const std::string root = FrameworkPath(folder.Path());
  EXPECT_TRUE(CreateFolderPath(CXString((root + "/x/y/z").c_str())));
  EXPECT_TRUE(CXFileSystem::IsFolder(CXString((root + "/x/y/z").c_str())));
  // A path that already exists counts as success.
  EXPECT_TRUE(CreateFolderPath(CXString((root + "/x/y").c_str())));  // Already there.

  std::ofstream(root + "/file", std::ios::binary) << "x";
  // A file standing where a folder must go makes the call fail.
  EXPECT_FALSE(CreateFolderPath(CXString((root + "/file/sub").c_str())));
}

// The names in a folder, sorted.
std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA entry;
  HANDLE find = ::FindFirstFileA((folder + "\\*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) {
    return names;
  }
  do {
    const std::string name = entry.cFileName;
    if (name != "." && name != "..") {
      names.push_back(name);
    }
  } while (::FindNextFileA(find, &entry));
  ::FindClose(find);
  std::sort(names.begin(), names.end());
  return names;
}

// Files at paths of any length, through the framework's own file stream.
bool WriteText(const std::string& path, const std::string& bytes) {
  CXStreamFile file;
  if (!file.Open(CXString(path.c_str()), CXStreamFileMode::CreateOrEmpty)) {
    return false;
  }
  file.Write(bytes.data(), bytes.size());
  file.Close();
  // The result is read after Close, so a failed write or close also returns false.
  return file.GetResult() == CXResult::OK;
}

std::string ReadText(const std::string& path) {
  CXStreamFile file;
  if (!file.Open(CXString(path.c_str()), CXStreamFileMode::ReadExisting)) {
    // This sentinel tells an unopenable file apart from an empty one.
    return "<missing>";
  }
  std::string bytes(static_cast<size_t>(file.GetSize()), '\0');
  // Trimmed to the number of bytes Read reports, in case it returns fewer than the size.
  bytes.resize(static_cast<size_t>(file.Read(bytes.data(), bytes.size())));
  return bytes;
}

// A chain deeper than the classic 260-character limit: its paths need the long form.
std::vector<CXString> DeepNames(int depth) {
  // Each level adds "/level", six characters, so 120 levels add 720 characters to the root.
  return std::vector<CXString>(static_cast<size_t>(depth), CXString("level"));
}

// The folder paths of names below root, outer first.
std::vector<std::string> ChainPaths(const std::string& root, const std::vector<CXString>& names) {
  std::vector<std::string> paths;
  std::string path = root;
  for (const CXString& name : names) {
    path += "/" + Text(name);
    paths.push_back(path);
  }
  return paths;
}

TEST(FolderOperations, CreateFolderChainMakesEveryFolderAndNothingBeside) {
  struct Case {
    const char* name;
    std::vector<CXString> names;
  };
  const Case cases[] = {
      {"One", {CXString("a")}},
      {"Three", {CXString("a"), CXString("b b"), CXString("c.d")}},
      {"Deep", DeepNames(120)},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    TestFolder folder;
    const std::string root = FrameworkPath(folder.Path());
    // Preset so the test shows that the call replaces the vector's contents rather than appending.
    std::vector<CXString> created{CXString("preset")};
    ASSERT_TRUE(CreateFolderChain(CXString(root.c_str()), row.names, created));
    const std::vector<std::string> expected = ChainPaths(root, row.names);
    ASSERT_EQ(created.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(Text(created[i]), expected[i]);
    }
    EXPECT_TRUE(CXFileSystem::IsFolder(CXString(expected.back().c_str())));
    // The test folder holds only the first name, and the first folder only the second: nothing was
    // made beside the chain.
    EXPECT_EQ(NamesIn(folder.Path()), std::vector<std::string>{Text(row.names[0])});
    if (row.names.size() > 1) {
      EXPECT_EQ(NamesIn(folder.PathOf(Text(row.names[0]))),
                std::vector<std::string>{Text(row.names[1])});
    }
    // The deep chain goes again the same way, so the folder's own clean-up stays quick.
    ASSERT_TRUE(RemoveFolderChain(
        created, [](const CXString& path, const CXString&) { return CXFileSystem::Delete(path); }));
  }
}

// A chain that cannot be made whole is not made at all: nothing stays beside it either.
TEST(FolderOperations, CreateFolderChainThatCannotBeMadeLeavesNothing) {
  // A chain to create under a parent folder named relative to the test folder.
  struct Case {
    const char* name;
    const char* parent;  // Below the test folder.
    std::vector<CXString> names;
  };
  const Case cases[] = {
      {"NameTakenByAFile", "", {CXString("file"), CXString("b")}},
      {"InvalidInnerName", "", {CXString("a"), CXString("b<c"), CXString("d")}},
      {"InvalidOuterName", "", {CXString("a|b"), CXString("c")}},
      {"ParentIsAFile", "file", {CXString("a"), CXString("b")}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    TestFolder folder;
    // Every row has this file: NameTakenByAFile reuses its name for the chain, and ParentIsAFile
    // uses it as the parent.
    std::ofstream(folder.PathOf("file"), std::ios::binary) << "x";
    const std::string root = FrameworkPath(folder.Path());
    // An empty parent string means the test folder itself.
    const std::string parent = *row.parent == 0 ? root : root + "/" + row.parent;
    std::vector<CXString> created{CXString("preset")};
    EXPECT_FALSE(CreateFolderChain(CXString(parent.c_str()), row.names, created));
    // Even the preset entry is gone: a failed chain reports no folders.
    EXPECT_TRUE(created.empty());
    // Only the file remains, so a chain that failed partway left none of its folders.
    EXPECT_EQ(NamesIn(folder.Path()), std::vector<std::string>{"file"});
  }
}

// As removing the folders one by one from the innermost would: the empty ones go, the
// first that cannot go stays in its place with every folder around it.
TEST(FolderOperations, RemoveFolderChainRemovesEmptyFoldersInnermostFirst) {
  // A chain depth and which folder in it is kept from going by a file.
  struct Case {
    const char* name;
    int depth;
    int holding;  // The folder (from 1, outermost) that holds a file; 0 for none.
  };
  const Case cases[] = {
      {"AllEmpty", 4, 0},           {"FileInTheMiddle", 5, 3}, {"FileInTheOutermost", 3, 1},
      {"FileInTheInnermost", 3, 3}, {"Deep", 120, 0},          {"DeepWithAFile", 120, 100},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    TestFolder folder;
    const std::string root = FrameworkPath(folder.Path());
    std::vector<CXString> chain;
    ASSERT_TRUE(CreateFolderChain(CXString(root.c_str()), DeepNames(row.depth), chain));
    // Folder numbers start at 1, so the file goes into chain[holding - 1].
    const std::string kept = row.holding > 0 ? Text(chain[row.holding - 1]) + "/kept.txt" : "";
    if (!kept.empty()) {
      ASSERT_TRUE(WriteText(kept, "kept"));
    }
    std::vector<std::string> shown;
    // The callback receives the path to delete and a second path that the test records; the
    // expected list below is made of chain entries, one per attempt.
    ASSERT_TRUE(RemoveFolderChain(chain, [&shown](const CXString& path, const CXString& where) {
      shown.push_back(Text(where));
      return CXFileSystem::Delete(path);
    }));
    // Tried innermost first, down to the one that holds the file.
    const int stop = row.holding > 0 ? row.holding : 1;
    std::vector<std::string> expected;
    // With depth 5 and a file in folder 3, folders 5, 4 and 3 are tried and 1 and 2 are never
    // reached; with no file, all of them are tried down to 1.
    for (int i = row.depth; i >= stop; --i) {
      expected.push_back(Text(chain[static_cast<size_t>(i - 1)]));
    }
    EXPECT_EQ(shown, expected);
    if (row.holding > 0) {
      EXPECT_EQ(ReadText(kept), "kept");
      // Only the outermost folder remains in the test folder, with the kept file inside the chain.
      EXPECT_EQ(NamesIn(folder.Path()), std::vector<std::string>{"level"});
      ASSERT_EQ(CXFileSystem::Delete(CXString(kept.c_str())), CXResult::OK);
      // Once the file is gone, the folders that were left are removed through the first holding
      // entries of the chain.
      ASSERT_TRUE(RemoveFolderChain(
          std::vector<CXString>(chain.begin(), chain.begin() + row.holding),
          [](const CXString& path, const CXString&) { return CXFileSystem::Delete(path); }));
    }
    EXPECT_TRUE(NamesIn(folder.Path()).empty());
  }
}

// A chain whose outermost folder is gone is left to the caller, untouched.
TEST(FolderOperations, RemoveFolderChainWithoutItsOutermostFolderDoesNothing) {
  TestFolder folder;
  const std::string root = FrameworkPath(folder.Path());
  int calls = 0;
  // The outermost folder is missing, so the call returns false without invoking the callback at
  // all.
  EXPECT_FALSE(RemoveFolderChain(
      {CXString((root + "/gone").c_str()), CXString((root + "/gone/inner").c_str())},
      [&calls](const CXString&, const CXString&) {
        ++calls;
        return CXResult::OK;
      }));
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(NamesIn(folder.Path()).empty());
}

TEST(FolderOperations, NormaliseTargetPathDropsTrailingSlashes) {
  // Every trailing slash goes, not just one; a path without one and an empty path come back as
  // they went in.
  EXPECT_EQ(Text(NormaliseTargetPath("C:/Games/Host///")), "C:/Games/Host");
  EXPECT_EQ(Text(NormaliseTargetPath("C:/Games/Host")), "C:/Games/Host");
  EXPECT_EQ(Text(NormaliseTargetPath("")), "");
}

}  // namespace
