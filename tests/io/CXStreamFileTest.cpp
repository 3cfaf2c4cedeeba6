/*
 * Tests CXStreamFile, a buffered file stream, against real files in a temporary folder. The tests
 * cover open modes, sharing between handles, the exclusive-name registry, result codes, and how
 * the read/write window chooses between buffering and direct transfers. RecordingFile logs the
 * size of every RawRead and RawWrite before passing the call to the base class, so tests can tell
 * buffered from direct transfers by count and size. The last test covers CXStreamCacheHelper's
 * pool of reusable buffers.
 */
#include "io/CXStreamFile.h"

#include "io/CXStreamCacheHelper.h"
#include "io/FileTestSupport.h"
#include "foundation/support/TestFolder.h"
#include "foundation/support/TestText.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Records every raw transfer, so a test can tell the window from the direct path.
class RecordingFile : public CXStreamFile {
 public:
  // Logs the requested count, not the count transferred, then forwards to the base implementation.
  uint64_t RawRead(void* data, uint64_t n, bool report) override {
    rawReads.push_back(n);
    return CXStreamFile::RawRead(data, n, report);
  }
  uint64_t RawWrite(const void* data, uint64_t n, bool report) override {
    rawWrites.push_back(n);
    return CXStreamFile::RawWrite(data, n, report);
  }
  std::vector<uint64_t> rawReads;
  std::vector<uint64_t> rawWrites;
};

// Reads up to n bytes and trims the string to the count actually returned, so a short read shows
// as a shorter string.
std::string ReadAll(CXStream& stream, uint64_t n) {
  std::string bytes(n, '\0');
  bytes.resize(stream.Read(bytes.data(), n));
  return bytes;
}

// Both modes require the file to exist. A failed open records NotFound, leaves the stream closed
// but still file-like, and must not create the file.
TEST(CXStreamFile, OpeningAMissingFileFails) {
  TestFolder folder;
  const uint32_t modes[] = {CXStreamFileMode::ReadExisting, CXStreamFileMode::WriteExisting};
  for (const uint32_t mode : modes) {
    SCOPED_TRACE(mode);
    CXStreamFile file;
    EXPECT_FALSE(file.Open(PathIn(folder, "missing.bin"), mode));
    EXPECT_EQ(file.GetResult(), CXResult::NotFound);
    EXPECT_TRUE(file.HasFlags(CXStreamFlags::FileLike));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(PathExists(PathIn(folder, "missing.bin")));
  }
}

// OpenOrCreate creates an empty file or keeps an existing one without truncating it. CreateOrEmpty
// cuts the file to zero.
TEST(CXStreamFile, ModesCreateEmptyOrKeepTheFile) {
  TestFolder folder;
  const std::string path = PathIn(folder, "a.bin");

  CXStreamFile created;
  ASSERT_TRUE(created.Open(path, CXStreamFileMode::OpenOrCreate));
  EXPECT_EQ(created.GetSize(), 0u);
  created.Close();
  EXPECT_EQ(ReadFileBytes(path), "");

  ASSERT_TRUE(WriteFileBytes(path, "0123456789"));
  CXStreamFile kept;
  ASSERT_TRUE(kept.Open(path, CXStreamFileMode::OpenOrCreate));
  EXPECT_EQ(kept.GetSize(), 10u);
  // Writing at position 0 replaces only '012', so the file becomes 'abc3456789'.
  kept.Write("abc", 3);
  kept.Close();
  EXPECT_EQ(kept.GetResult(), CXResult::OK);
  EXPECT_EQ(ReadFileBytes(path), "abc3456789");

  CXStreamFile emptied;
  ASSERT_TRUE(emptied.Open(path, CXStreamFileMode::CreateOrEmpty));
  EXPECT_EQ(emptied.GetSize(), 0u);
  emptied.Close();
  EXPECT_EQ(ReadFileBytes(path), "");
}

// A second Open on an open stream fails with WrongState and leaves the first file open and
// readable.
TEST(CXStreamFile, SecondOpenIsRefusedAndKeepsTheFirstFile) {
  TestFolder folder;
  ASSERT_TRUE(WriteFileBytes(PathIn(folder, "first.txt"), "first"));
  ASSERT_TRUE(WriteFileBytes(PathIn(folder, "second.txt"), "second"));
  CXStreamFile file;
  ASSERT_TRUE(file.Open(PathIn(folder, "first.txt"), CXStreamFileMode::ReadExisting));
  EXPECT_FALSE(file.Open(PathIn(folder, "second.txt"), CXStreamFileMode::ReadExisting));
  EXPECT_EQ(file.GetResult(), CXResult::WrongState);
  EXPECT_TRUE(file.IsOpen());
  EXPECT_EQ(ReadAll(file, 100), "first");
}

// Close resets the position to 0, and the next Open clears the sticky EndOfData back to OK.
TEST(CXStreamFile, ReopeningAfterCloseResetsTheResult) {
  TestFolder folder;
  ASSERT_TRUE(WriteFileBytes(PathIn(folder, "a.txt"), "abc"));
  CXStreamFile file;
  ASSERT_TRUE(file.Open(PathIn(folder, "a.txt"), CXStreamFileMode::ReadExisting));
  EXPECT_EQ(ReadAll(file, 10), "abc");
  EXPECT_EQ(file.GetResult(), CXResult::EndOfData);
  file.Close();
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(file.GetPosition(), 0);
  ASSERT_TRUE(file.Open(PathIn(folder, "a.txt"), CXStreamFileMode::ReadExisting));
  EXPECT_EQ(file.GetResult(), CXResult::OK);
  EXPECT_EQ(ReadAll(file, 3), "abc");
}

// Under Wine as on Windows: a file being written can be moved or deleted by others but not
// read or written; a file being read can also be read by others; an exclusive open shares
// nothing.
TEST(CXStreamFile, SharingFollowsTheOpenMode) {
  // Both streams are declared inside the loop body, so they close before the next row opens the
  // file again. The second open must succeed exactly when the row expects OK.
  const struct {
    const char* name;
    uint32_t firstMode;
    uint32_t secondMode;
    CXResult expected;
  } cases[] = {
      {"ReaderAndReader", CXStreamFileMode::ReadExisting, CXStreamFileMode::ReadExisting,
       CXResult::OK},
      {"WriterThenReader", CXStreamFileMode::OpenOrCreate, CXStreamFileMode::ReadExisting,
       CXResult::AccessDenied},
      {"ReaderThenWriter", CXStreamFileMode::ReadExisting, CXStreamFileMode::WriteExisting,
       CXResult::AccessDenied},
      {"WriterAndWriter", CXStreamFileMode::WriteExisting, CXStreamFileMode::WriteExisting,
       CXResult::AccessDenied},
      {"ExclusiveThenReader", CXStreamFileMode::Write | CXStreamFileMode::Exclusive,
       CXStreamFileMode::ReadExisting, CXResult::AccessDenied},
  };
  TestFolder folder;
  const std::string path = PathIn(folder, "shared.bin");
  ASSERT_TRUE(WriteFileBytes(path, "data"));
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    CXStreamFile first;
    ASSERT_TRUE(first.Open(path, row.firstMode));
    CXStreamFile second;
    EXPECT_EQ(second.Open(path, row.secondMode), row.expected == CXResult::OK);
    EXPECT_EQ(second.GetResult(), row.expected);
  }
}

// Flush pushes the buffered bytes to the file before the move. Close then runs on the moved file,
// whose contents appear under the new name.
TEST(CXStreamFile, FileBeingWrittenCanBeMovedAway) {
  TestFolder folder;
  const std::string path = PathIn(folder, "download.part");
  CXStreamFile file;
  ASSERT_TRUE(file.Open(path, CXStreamFileMode::CreateOrEmpty));
  file.Write("partial", 7);
  file.Flush(0);
  EXPECT_TRUE(::MoveFileExW(WidePath(path).c_str(), WidePath(PathIn(folder, "moved")).c_str(), 0));
  file.Close();
  EXPECT_EQ(file.GetResult(), CXResult::OK);
  EXPECT_EQ(ReadFileBytes(PathIn(folder, "moved")), "partial");
}

// A second exclusive open fails with Busy rather than a sharing error, and registering the same
// name directly fails too. Once the first stream closes, the name is free again. An empty path is
// refused by both calls without touching the result.
TEST(CXStreamFile, ExclusiveNameIsHeldByOneStream) {
  TestFolder folder;
  const std::string path = PathIn(folder, "exclusive.bin");
  const uint32_t mode = CXStreamFileMode::Write | CXStreamFileMode::Exclusive;
  ASSERT_TRUE(WriteFileBytes(path, ""));
  CXStreamFile first;
  ASSERT_TRUE(first.Open(path, mode));
  CXStreamFile second;
  EXPECT_FALSE(second.Open(path, mode));
  EXPECT_EQ(second.GetResult(), CXResult::Busy);
  EXPECT_FALSE(second.RegisterExclusiveName(path));
  first.Close();
  CXStreamFile third;
  EXPECT_TRUE(third.Open(path, mode));

  CXStreamFile unnamed;
  EXPECT_FALSE(unnamed.RegisterExclusiveName(""));
  EXPECT_FALSE(unnamed.Open("", mode));
  EXPECT_EQ(unnamed.GetResult(), CXResult::OK);  // An empty path fails before anything.
}

// Reading 10 bytes from a 5-byte file returns 5 and sets EndOfData. Seeking back clears the at-end
// state but not the result.
TEST(CXStreamFile, ReadingPastTheEndSetsEndOfData) {
  TestFolder folder;
  ASSERT_TRUE(WriteFileBytes(PathIn(folder, "five.bin"), "12345"));
  CXStreamFile file;
  ASSERT_TRUE(file.Open(PathIn(folder, "five.bin"), CXStreamFileMode::ReadExisting));
  char bytes[10];
  EXPECT_EQ(file.Read(bytes, 10), 5u);
  EXPECT_EQ(std::string(bytes, 5), "12345");
  EXPECT_EQ(file.GetResult(), CXResult::EndOfData);
  EXPECT_TRUE(file.IsAtEnd());
  EXPECT_EQ(file.Seek(1, CXStreamSeekOrigin::Absolute), 1);
  EXPECT_FALSE(file.IsAtEnd());
  EXPECT_EQ(file.GetResult(), CXResult::EndOfData);  // Sticky.
}

// Reads fill a 4096-byte window, so a 2048-byte read causes one raw read of 4096. A 3000-byte
// request, more than half the window, goes straight to the file as one raw read of exactly 3000.
// Writes split the same way: 2048 bytes wait until Close writes them as one 2048-byte transfer,
// while 3000 bytes are written at once.
TEST(CXStreamFile, LargeTransfersBypassTheWindow) {
  const struct {
    const char* name;
    uint64_t n;
    uint64_t expectedRaw;  // The one raw transfer the request causes.
  } cases[] = {
      {"HalfWindowIsBuffered", 2048, 4096},
      {"MoreThanHalfGoesDirect", 3000, 3000},
  };
  TestFolder folder;
  const std::string bytes = PatternBytes(10000);
  ASSERT_TRUE(WriteFileBytes(PathIn(folder, "data.bin"), bytes));
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    RecordingFile reader;
    ASSERT_TRUE(reader.Open(PathIn(folder, "data.bin"), CXStreamFileMode::ReadExisting));
    EXPECT_EQ(ReadAll(reader, row.n), bytes.substr(0, row.n));
    EXPECT_EQ(reader.rawReads, std::vector<uint64_t>{row.expectedRaw});

    RecordingFile writer;
    ASSERT_TRUE(writer.Open(PathIn(folder, "out.bin"), CXStreamFileMode::CreateOrEmpty));
    writer.Write(bytes.data(), row.n);
    EXPECT_EQ(writer.rawWrites.size(), row.n > 2048 ? 1u : 0u);
    writer.Close();
    EXPECT_EQ(writer.rawWrites.back(), row.n);
    EXPECT_EQ(ReadFileBytes(PathIn(folder, "out.bin")), bytes.substr(0, row.n));
  }
}

// After a refill the last 128 bytes read stay in front of the window.
TEST(CXStreamFile, ShortBackwardSeekAcrossARefillStaysInMemory) {
  // Reading 4100 bytes one at a time takes two raw reads. The refill reads 4096 − 128 = 3968 new
  // bytes, so the window then starts at file offset 3968. Seeking to 3980 lands inside it, and the
  // next 20 bytes need no third raw read.
  TestFolder folder;
  const std::string bytes = PatternBytes(10000);
  ASSERT_TRUE(WriteFileBytes(PathIn(folder, "data.bin"), bytes));
  RecordingFile file;
  ASSERT_TRUE(file.Open(PathIn(folder, "data.bin"), CXStreamFileMode::ReadExisting));
  std::string byteWise;
  for (int i = 0; i < 4100; ++i) {
    char byte = 0;
    ASSERT_EQ(file.Read(&byte, 1), 1u);
    byteWise += byte;
  }
  EXPECT_EQ(byteWise, bytes.substr(0, 4100));
  EXPECT_EQ(file.rawReads, (std::vector<uint64_t>{4096, 4096 - 128}));
  EXPECT_EQ(file.Seek(4100 - 120, CXStreamSeekOrigin::Absolute), 4100 - 120);
  EXPECT_EQ(ReadAll(file, 20), bytes.substr(4100 - 120, 20));
  EXPECT_EQ(file.rawReads.size(), 2u);
  EXPECT_EQ(file.GetResult(), CXResult::OK);
}

// Seeking back to 0 inside the unflushed write window and writing 'ab' keeps bytes 2 to 9. A later
// read sees '234' from the window, and Close writes 'ab23456789'.
TEST(CXStreamFile, SeekBackInsideTheWriteWindowKeepsLaterBytes) {
  TestFolder folder;
  const std::string path = PathIn(folder, "a.bin");
  CXStreamFile file;
  ASSERT_TRUE(file.Open(path, CXStreamFileMode::CreateOrEmpty));
  file.Write("0123456789", 10);
  EXPECT_EQ(file.Seek(0, CXStreamSeekOrigin::Absolute), 0);
  file.Write("ab", 2);
  EXPECT_EQ(file.GetPosition(), 2);
  EXPECT_EQ(ReadAll(file, 3), "234");  // A read after writes sees them.
  file.Close();
  EXPECT_EQ(file.GetResult(), CXResult::OK);
  EXPECT_EQ(ReadFileBytes(path), "ab23456789");
}

// GetSize must count bytes still in the write window and not yet on disk. This holds whether the
// bytes came in one 5000-byte call or byte by byte.
TEST(CXStreamFile, SizeCountsBytesStillInTheWindow) {
  const struct {
    const char* name;
    uint64_t piece;
  } cases[] = {{"OneCall", 5000}, {"ByteWise", 1}};
  TestFolder folder;
  const std::string bytes = PatternBytes(5000);
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    CXStreamFile file;
    ASSERT_TRUE(file.Open(PathIn(folder, row.name), CXStreamFileMode::CreateOrEmpty));
    for (uint64_t done = 0; done < bytes.size(); done += row.piece) {
      file.Write(bytes.data() + done, row.piece);
    }
    EXPECT_EQ(file.GetSize(), 5000u);
    file.Close();
    EXPECT_EQ(ReadFileBytes(PathIn(folder, row.name)), bytes);
  }
}

// SetSize puts the cursor at the new size, 100, even though it was at 10. The file keeps its first
// 100 bytes.
TEST(CXStreamFile, SetSizeCutsTheFileAndMovesThePosition) {
  TestFolder folder;
  const std::string path = PathIn(folder, "a.bin");
  const std::string bytes = PatternBytes(1000);
  ASSERT_TRUE(WriteFileBytes(path, bytes));
  CXStreamFile file;
  ASSERT_TRUE(file.Open(path, CXStreamFileMode::WriteExisting));
  EXPECT_EQ(ReadAll(file, 10), bytes.substr(0, 10));
  file.SetSize(100);
  EXPECT_EQ(file.GetPosition(), 100);
  EXPECT_EQ(file.GetSize(), 100u);
  file.Close();
  EXPECT_EQ(file.GetResult(), CXResult::OK);
  EXPECT_EQ(ReadFileBytes(path), bytes.substr(0, 100));
}

// Every operation on a never-opened stream does nothing, returns 0 and records NotOpen.
TEST(CXStreamFile, ClosedStreamRecordsNotOpen) {
  CXStreamFile file;
  char byte = 0;
  EXPECT_EQ(file.Read(&byte, 1), 0u);
  EXPECT_EQ(file.GetResult(), CXResult::NotOpen);
  CXStreamFile writer;
  EXPECT_EQ(writer.Write("x", 1), 0u);
  EXPECT_EQ(writer.GetResult(), CXResult::NotOpen);
  CXStreamFile sized;
  EXPECT_EQ(sized.GetSize(), 0u);
  EXPECT_EQ(sized.GetResult(), CXResult::NotOpen);
  CXStreamFile sought;
  EXPECT_EQ(sought.Seek(5, CXStreamSeekOrigin::Absolute), 0);
  EXPECT_EQ(sought.GetResult(), CXResult::NotOpen);
  sought.Close();  // Closing a closed stream records nothing new.
  EXPECT_EQ(sought.GetResult(), CXResult::NotOpen);
}

// A write-back that fails at Close still shows in the result.
TEST(CXStreamFile, FailedWriteBackShowsAfterClose) {
  TestFolder folder;
  const std::string path = PathIn(folder, "a.bin");
  ASSERT_TRUE(WriteFileBytes(path, "abc"));
  CXStreamFile file;
  ASSERT_TRUE(file.Open(path, CXStreamFileMode::ReadExisting));
  EXPECT_EQ(file.Write("xyz", 3), 3u);  // Buffered: nothing has reached the file yet.
  EXPECT_EQ(file.GetResult(), CXResult::OK);
  file.Close();
  EXPECT_EQ(file.GetResult(), CXResult::AccessDenied);
  EXPECT_EQ(ReadFileBytes(path), "abc");
}

// A window size of 0 turns buffering off, so each write and read reaches the file as its own raw
// transfer of exactly the requested size.
TEST(CXStreamFile, TurningBufferingOffWritesAndReadsDirectly) {
  TestFolder folder;
  const std::string path = PathIn(folder, "a.bin");
  RecordingFile writer;
  ASSERT_TRUE(writer.Open(path, CXStreamFileMode::CreateOrEmpty));
  writer.Control(CXStreamControlCode::WriteBufferSize, 0);
  writer.Write("ab", 2);
  writer.Write("c", 1);
  EXPECT_EQ(writer.rawWrites, (std::vector<uint64_t>{2, 1}));
  writer.Close();
  RecordingFile reader;
  ASSERT_TRUE(reader.Open(path, CXStreamFileMode::ReadExisting));
  reader.Control(CXStreamControlCode::ReadBufferSize, 0);
  EXPECT_EQ(ReadAll(reader, 2), "ab");
  EXPECT_EQ(ReadAll(reader, 1), "c");
  EXPECT_EQ(reader.rawReads, (std::vector<uint64_t>{2, 1}));
}

// Of 40 released 4096-byte buffers the pool keeps 32, and the next acquire returns the last one
// released. An 8192-byte request finds no buffer of that size, so it takes nothing from the pool.
TEST(CXStreamCacheHelper, PoolKeepsTheNewest32Buffers) {
  std::vector<uint8_t*> buffers;
  for (int i = 0; i < 40; ++i) {
    buffers.push_back(CXStreamCacheHelper::AcquireBuffer(4096));
  }
  for (uint8_t* buffer : buffers) {
    CXStreamCacheHelper::ReleaseBuffer(buffer, 4096);
  }
  EXPECT_EQ(CXStreamCacheHelper::CountPooledBuffers(), 32u);
  EXPECT_EQ(CXStreamCacheHelper::AcquireBuffer(3000), buffers.back());  // 3000 rounds to 4096.
  EXPECT_EQ(CXStreamCacheHelper::CountPooledBuffers(), 31u);
  uint8_t* other = CXStreamCacheHelper::AcquireBuffer(8192);  // No buffer of that size.
  EXPECT_EQ(CXStreamCacheHelper::CountPooledBuffers(), 31u);
  // Both buffers acquired here go back to the pool, each with the size it was requested at.
  CXStreamCacheHelper::ReleaseBuffer(other, 8192);
  CXStreamCacheHelper::ReleaseBuffer(buffers.back(), 3000);
}

}  // namespace
