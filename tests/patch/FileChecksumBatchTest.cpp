// FileChecksumBatchTest.cpp - files hashed side by side, answered in list order.
#include "patch/PatchChecksums.h"

#include "PatchTestSupport.h"
#include "foundation/support/TestFolder.h"
#include "foundation/support/TestText.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace {

// RFC 1321's test suite.
constexpr char kMD5OfAbc[] = "900150983cd24fb0d6963f7d28e17f72";
constexpr char kMD5OfNothing[] = "d41d8cd98f00b204e9800998ecf8427e";

// More files than are hashed ahead of the reader, each answered with its own result: a
// missing file fails alone, and an empty one has the MD5 of nothing.
TEST(FileChecksumBatch, AnswersEachFileWithItsOwnChecksum) {
  TestFolder folder;
  constexpr size_t kFiles = FileChecksumBatch::kLookAhead * 2 + 3;
  std::vector<CXString> paths;
  for (size_t i = 0; i < kFiles; ++i) {
    const std::string path = folder.PathOf("f" + std::to_string(i) + ".txt");
    if (i % 7 == 3) {
      // Missing.
    } else if (i % 7 == 5) {
      std::ofstream(path, std::ios::binary).flush();
    } else {
      std::ofstream(path, std::ios::binary) << "abc";
    }
    paths.push_back(CXString(CXStringArgument(FrameworkPath(path))));
  }
  for (const int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    FileChecksumBatch batch(paths, threads);
    for (size_t i = 0; i < kFiles; ++i) {
      SCOPED_TRACE(i);
      CXString checksum("preset");
      uint64_t size = 99;
      const bool ok = batch.Get(i, checksum, size);
      if (i % 7 == 3) {
        EXPECT_FALSE(ok);
        EXPECT_TRUE(checksum.IsEmpty());
        EXPECT_EQ(size, 0u);
      } else {
        EXPECT_TRUE(ok);
        EXPECT_EQ(Text(checksum), i % 7 == 5 ? kMD5OfNothing : kMD5OfAbc);
        EXPECT_EQ(size, i % 7 == 5 ? 0u : 3u);
      }
    }
  }
}

// A batch given up early stops its threads and closes its files.
TEST(FileChecksumBatch, DestructionStopsTheHashingAndClosesTheFiles) {
  TestFolder folder;
  std::vector<CXString> paths;
  for (int i = 0; i < 8; ++i) {
    const std::string path = folder.PathOf("big" + std::to_string(i) + ".bin");
    std::ofstream(path, std::ios::binary) << std::string(4 << 20, static_cast<char>(i));
    paths.push_back(CXString(CXStringArgument(FrameworkPath(path))));
  }
  {
    FileChecksumBatch batch(paths, 3);
    CXString checksum;
    uint64_t size = 0;
    EXPECT_TRUE(batch.Get(0, checksum, size));
  }
  for (int i = 0; i < 8; ++i) {
    const std::string path = folder.PathOf("big" + std::to_string(i) + ".bin");
    EXPECT_TRUE(::DeleteFileA(path.c_str())) << path << " " << ::GetLastError();
  }
}

}  // namespace
