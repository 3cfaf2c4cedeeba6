// FileChecksumMemoTest.cpp - remembered checksums are forgotten under any spelling of a path.
#include "patch/PatchChecksums.h"

#include "foundation/CXString.h"

#include "PatchTestSupport.h"
#include "foundation/support/TestFolder.h"
#include "foundation/support/TestText.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// RFC 1321's test suite.
constexpr char kMD5OfAbc[] = "900150983cd24fb0d6963f7d28e17f72";
constexpr char kMD5OfA[] = "0cc175b9c0f1b6a831c399e269772661";

CXString PathText(const std::string& path) {
  return CXString(CXStringArgument(path));
}

// The short 8.3 form of an existing path; empty when the system gives none.
std::string ShortPathOf(const std::string& path) {
  wchar_t shortPath[MAX_PATH];
  const DWORD length = ::GetShortPathNameW(fs::path(path).c_str(), shortPath, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) {
    return std::string();
  }
  return fs::path(shortPath).string();
}

// A file read through one spelling of its path, rewritten and forgotten through another, is
// read again through the first: no spelling keeps the old checksum.
TEST(FileChecksumMemo, ForgettingAnySpellingForgetsTheFile) {
  TestFolder folder;
  const std::string subfolder = folder.PathOf("Long Folder Name");
  fs::create_directory(subfolder);
  const std::string file = subfolder + "\\Long File Name.txt";
  std::ofstream(file, std::ios::binary) << "abc";
  const std::string shortPath = ShortPathOf(file);
  const std::string shortFolder = ShortPathOf(subfolder);
  ASSERT_NE(shortPath.find('~'), std::string::npos) << shortPath;
  ASSERT_NE(shortFolder.find('~'), std::string::npos) << shortFolder;
  const struct {
    const char* name;
    std::string forgotten;
  } cases[] = {
      {"SameSpelling", FrameworkPath(file)},
      {"WindowsForm", file},
      {"LetterCase", FrameworkPath(folder.PathOf("LONG FOLDER NAME\\LONG FILE NAME.TXT"))},
      {"ShortName", shortPath},
      // Only a folder on the way is spelt short: what follows it is kept as it is.
      {"ShortFolderName", shortFolder + "\\Long File Name.txt"},
      {"DotDot", FrameworkPath(subfolder + "\\sub\\..\\long file name.txt")},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    std::ofstream(file, std::ios::binary) << "abc";
    FileChecksumMemo memo;
    CXString checksum;
    ASSERT_TRUE(memo.Get(PathText(FrameworkPath(file)), checksum, {}));
    EXPECT_EQ(Text(checksum), kMD5OfAbc);
    memo.Forget(PathText(row.forgotten));
    std::ofstream(file, std::ios::binary) << "a";
    ASSERT_TRUE(memo.Get(PathText(FrameworkPath(file)), checksum, {}));
    EXPECT_EQ(Text(checksum), kMD5OfA);
  }
}

}  // namespace
