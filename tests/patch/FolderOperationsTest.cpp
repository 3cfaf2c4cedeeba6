// FolderOperationsTest.cpp - folder sizes and folder-path creation.
#include "patch/FolderOperations.h"

#include "PatchTestSupport.h"
#include "io/CXFileSystem.h"
#include "foundation/support/TestFolder.h"
#include "foundation/support/TestText.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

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
  EXPECT_EQ(CalculateFolderSize(CXString((root + "/missing").c_str())), 0u);
}

TEST(FolderOperations, CreateFolderPathMakesEveryMissingFolder) {
  TestFolder folder;
  const std::string root = FrameworkPath(folder.Path());
  EXPECT_TRUE(CreateFolderPath(CXString((root + "/x/y/z").c_str())));
  EXPECT_TRUE(CXFileSystem::IsFolder(CXString((root + "/x/y/z").c_str())));
  EXPECT_TRUE(CreateFolderPath(CXString((root + "/x/y").c_str())));  // Already there.

  std::ofstream(root + "/file", std::ios::binary) << "x";
  EXPECT_FALSE(CreateFolderPath(CXString((root + "/file/sub").c_str())));
}

TEST(FolderOperations, NormaliseTargetPathDropsTrailingSlashes) {
  EXPECT_EQ(Text(NormaliseTargetPath("C:/Games/Host///")), "C:/Games/Host");
  EXPECT_EQ(Text(NormaliseTargetPath("C:/Games/Host")), "C:/Games/Host");
  EXPECT_EQ(Text(NormaliseTargetPath("")), "");
}

}  // namespace
