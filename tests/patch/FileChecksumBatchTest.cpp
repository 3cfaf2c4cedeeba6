// FileChecksumBatchTest.cpp - files hashed side by side, answered in list order.
#include "patch/PatchChecksums.h"

#include "HeldHashing.h"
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

// A reader that stops waiting ends the hashing: WaitFor answers false once its question
// turns true, the thread hashing the held file is stopped, and a later Get answers false at
// once instead of waiting for a file no thread will hash. A file hashed before still
// answers, stopped or not.
TEST(FileChecksumBatch, ReaderThatStopsWaitingEndsTheHashing) {
  TestFolder folder;
  const std::string first = folder.PathOf("first.txt");
  const std::string held = folder.PathOf("held.bin");
  std::ofstream(first, std::ios::binary) << "abc";
  std::ofstream(held, std::ios::binary) << "abc";
  const HeldHashing hold("held.bin", 60000);
  FileChecksumBatch batch({CXString(CXStringArgument(FrameworkPath(first))),
                           CXString(CXStringArgument(FrameworkPath(held)))},
                          1);
  EXPECT_TRUE(batch.WaitFor(0, {}));
  int asked = 0;
  EXPECT_FALSE(batch.WaitFor(1, [&asked] { return ++asked == 3; }));
  EXPECT_EQ(asked, 3);
  for (int waited = 0; hold.Stopped() == 0 && waited < 30000; waited += 5) {
    ::Sleep(5);
  }
  EXPECT_EQ(hold.Held(), 1);
  EXPECT_EQ(hold.Stopped(), 1);
  CXString checksum("preset");
  uint64_t size = 99;
  EXPECT_FALSE(batch.Get(1, checksum, size));
  EXPECT_TRUE(checksum.IsEmpty());
  EXPECT_EQ(size, 0u);
  EXPECT_TRUE(batch.WaitFor(0, [] { return true; }));
  EXPECT_TRUE(batch.Get(0, checksum, size));
  EXPECT_EQ(Text(checksum), kMD5OfAbc);
}

// Small files are hashed on one thread, which a held file holds up; a large file brings in
// another, which goes on past it.
TEST(FileChecksumBatch, AnotherThreadJoinsOnlyAfterALargeFile) {
  const struct {
    const char* name;
    size_t firstSize;
    bool othersGoOn;
  } cases[] = {
      {"SmallFirst", 3, false},
      {"LargeFirst", static_cast<size_t>(FileChecksumBatch::kParallelFileBytes), true},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    TestFolder folder;
    const std::string first = folder.PathOf("first.bin");
    const std::string held = folder.PathOf("held.bin");
    const std::string last = folder.PathOf("last.txt");
    std::ofstream(first, std::ios::binary) << std::string(row.firstSize, 'a');
    std::ofstream(held, std::ios::binary) << "abc";
    std::ofstream(last, std::ios::binary) << "abc";
    const HeldHashing hold("held.bin", 60000);
    FileChecksumBatch batch({CXString(CXStringArgument(FrameworkPath(first))),
                             CXString(CXStringArgument(FrameworkPath(held))),
                             CXString(CXStringArgument(FrameworkPath(last)))},
                            4);
    EXPECT_TRUE(batch.WaitFor(0, {}));
    const ULONGLONG giveUp = ::GetTickCount64() + (row.othersGoOn ? 20000 : 500);
    EXPECT_EQ(batch.WaitFor(2, [giveUp] { return ::GetTickCount64() >= giveUp; }), row.othersGoOn);
  }
}

}  // namespace
