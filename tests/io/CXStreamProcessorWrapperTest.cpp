#include "io/CXStreamProcessorWrapper.h"

#include "io/CXStreamDynamicBuffer.h"
#include "io/CXStreamFile.h"
#include "io/CXStreamStaticBuffer.h"
#include "io/CXStreamSubfile.h"
#include "io/FileTestSupport.h"
#include "io/StreamProcessor.h"
#include "io/StreamTestSupport.h"
#include "foundation/support/TestFolder.h"
#include "foundation/support/TestText.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// zlib's own one-shot compression: the reference the wrapper must agree with.
std::string Compress(const std::string& plain) {
  uLongf length = compressBound(static_cast<uLong>(plain.size()));
  std::string packed(length, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(packed.data()), &length,
                      reinterpret_cast<const Bytef*>(plain.data()),
                      static_cast<uLong>(plain.size()), Z_BEST_COMPRESSION),
            Z_OK);
  packed.resize(length);
  return packed;
}

std::string Uncompress(const std::string& packed, size_t plainLength) {
  std::string plain(plainLength, '\0');
  uLongf length = static_cast<uLongf>(plainLength);
  EXPECT_EQ(
      uncompress(reinterpret_cast<Bytef*>(plain.data()), &length,
                 reinterpret_cast<const Bytef*>(packed.data()), static_cast<uLong>(packed.size())),
      Z_OK);
  plain.resize(length);
  return plain;
}

// Compressible but not trivial: text-like runs with a changing counter.
std::string SampleText(size_t length) {
  std::string text;
  for (int line = 0; text.size() < length; ++line) {
    text += "record " + std::to_string(line) + ": " + PatternBytes(static_cast<size_t>(line % 37));
  }
  text.resize(length);
  return text;
}

std::string ReadAll(CXStream& stream, uint64_t n) {
  std::string bytes(n, '\0');
  bytes.resize(stream.Read(bytes.data(), n));
  return bytes;
}

TEST(CXStreamProcessorWrapper, ReadsInPiecesUntilTheEnd) {
  const std::string packed = Compress("0123456789");
  CXStreamStaticBuffer source;
  source.OpenReadOnly(packed.data(), packed.size());
  StreamProcessorZLibDecompress inflater;
  CXStreamProcessorWrapper wrapper(&source, &inflater);
  EXPECT_EQ(wrapper.GetFlags(), 0x111u);
  const struct {
    const char* expected;
    CXResult result;
  } reads[] = {{"0123", CXResult::OK},
               {"4567", CXResult::OK},
               {"89", CXResult::EndOfData},
               {"", CXResult::EndOfData}};
  for (const auto& read : reads) {
    SCOPED_TRACE(read.expected);
    EXPECT_EQ(ReadAll(wrapper, 4), read.expected);
    EXPECT_EQ(wrapper.GetResult(), read.result);
  }
  EXPECT_EQ(wrapper.GetPosition(), 10);
}

TEST(CXStreamProcessorWrapper, CorruptDataIsWrongKind) {
  std::string damagedHeader = Compress("0123456789");
  damagedHeader[0] = 0x12;
  CXStreamStaticBuffer source;
  source.OpenReadOnly(damagedHeader.data(), damagedHeader.size());
  StreamProcessorZLibDecompress inflater;
  CXStreamProcessorWrapper wrapper(&source, &inflater);
  EXPECT_EQ(ReadAll(wrapper, 4), "");
  EXPECT_EQ(wrapper.GetResult(), CXResult::WrongKind);

  // A damaged checksum at the very end: the bytes of the steps before the failing one still
  // arrive (the failing step's own output does not).
  const std::string plain = SampleText(200000);
  std::string damagedCheck = Compress(plain);
  damagedCheck.back() = static_cast<char>(damagedCheck.back() ^ 0x5a);
  CXStreamStaticBuffer checkSource;
  checkSource.OpenReadOnly(damagedCheck.data(), damagedCheck.size());
  StreamProcessorZLibDecompress checkInflater;
  CXStreamProcessorWrapper checkWrapper(&checkSource, &checkInflater);
  const std::string decoded = ReadAll(checkWrapper, plain.size() + 1);
  EXPECT_EQ(checkWrapper.GetResult(), CXResult::WrongKind);
  EXPECT_GT(decoded.size(), plain.size() - 4096);
  EXPECT_TRUE(decoded == plain.substr(0, decoded.size()));
}

// Bytes after the zlib stream that were fed into the input window are consumed and never
// returned.
TEST(CXStreamProcessorWrapper, StopsAtTheEndOfTheCompressedData) {
  const std::string packed = Compress("payload") + "trailing bytes";
  CXStreamStaticBuffer source;
  source.OpenReadOnly(packed.data(), packed.size());
  StreamProcessorZLibDecompress inflater;
  CXStreamProcessorWrapper wrapper(&source, &inflater);
  EXPECT_EQ(ReadAll(wrapper, 100), "payload");
  EXPECT_EQ(wrapper.GetResult(), CXResult::EndOfData);
  EXPECT_EQ(source.GetPosition(), static_cast<int64_t>(packed.size()));
  EXPECT_EQ(ReadAll(wrapper, 1), "");
}

TEST(CXStreamProcessorWrapper, SkipDecodesAndDiscards) {
  const std::string plain = SampleText(5000);
  const std::string packed = Compress(plain);
  CXStreamStaticBuffer source;
  source.OpenReadOnly(packed.data(), packed.size());
  StreamProcessorZLibDecompress inflater;
  CXStreamProcessorWrapper wrapper(&source, &inflater);
  EXPECT_EQ(wrapper.Skip(1000), 1000u);
  EXPECT_EQ(wrapper.GetPosition(), 1000);
  EXPECT_EQ(ReadAll(wrapper, 10), plain.substr(1000, 10));
}

// Small reads go through the processor's windows, large ones straight from staged source
// bytes into the caller's memory; any mix of the two gives the bytes in order.
TEST(CXStreamProcessorWrapper, MixedReadSizesGiveTheBytesInOrder) {
  const std::string plain = SampleText(600000) + PatternBytes(300000);
  const std::string packed = Compress(plain);
  const struct {
    const char* name;
    std::vector<uint64_t> sizes;  // Repeated until the data ends.
  } cases[] = {
      {"large only", {1u << 20}},
      {"window sized", {4096}},
      {"one short of a window", {4095}},
      {"small then large", {3, 70000}},
      {"large then small", {100000, 1, 4095, 4096}},
      {"stage sized", {65536, 65537, 7}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CXStreamStaticBuffer source;
    source.OpenReadOnly(packed.data(), packed.size());
    StreamProcessorZLibDecompress inflater;
    CXStreamProcessorWrapper wrapper(&source, &inflater);
    std::string decoded;
    for (size_t i = 0; decoded.size() < plain.size() + 1; ++i) {
      const uint64_t size = c.sizes[i % c.sizes.size()];
      const std::string piece = ReadAll(wrapper, size);
      decoded += piece;
      if (piece.size() < size) {
        break;
      }
    }
    EXPECT_EQ(wrapper.GetResult(), CXResult::EndOfData);
    EXPECT_EQ(decoded.size(), plain.size());
    EXPECT_TRUE(decoded == plain);
    EXPECT_EQ(wrapper.GetPosition(), static_cast<int64_t>(plain.size()));
  }
}

// Bytes that reach the source after the wrapper was made are not its input, however far
// ahead a large read takes the source.
TEST(CXStreamProcessorWrapper, LargeReadsStopAtTheSourceSizeAtConstruction) {
  const std::string plain = SampleText(300000);
  const std::string packed = Compress(plain);
  CXStreamDynamicBuffer source;
  source.Write(packed.data(), packed.size() - 10);
  source.Seek(0, CXStreamSeekOrigin::Absolute);
  StreamProcessorZLibDecompress inflater;
  CXStreamProcessorWrapper wrapper(&source, &inflater);
  source.Seek(0, CXStreamSeekOrigin::FromEnd);
  source.Write(packed.data() + packed.size() - 10, 10);
  source.Seek(0, CXStreamSeekOrigin::Absolute);

  const std::string decoded = ReadAll(wrapper, plain.size());
  EXPECT_EQ(wrapper.GetResult(), CXResult::EndOfData);
  EXPECT_LT(decoded.size(), plain.size());
  EXPECT_TRUE(decoded == plain.substr(0, decoded.size()));
  EXPECT_EQ(source.GetPosition(), static_cast<int64_t>(packed.size() - 10));
}

// A source that answers with what it has at once is asked for no more than a window at a
// time, as before large reads were staged: a stage could come up short where a window does not.
TEST(CXStreamProcessorWrapper, PartialReadSourcesAreReadAWindowAtATime) {
  const std::string plain = SampleText(300000);
  FakeStream source(Compress(plain), CXStreamFlags::Readable | CXStreamFlags::SizeKnown |
                                         CXStreamFlags::Positioned | CXStreamFlags::PartialReads);
  source.maxReadPiece = 4096;
  StreamProcessorZLibDecompress inflater;
  CXStreamProcessorWrapper wrapper(&source, &inflater);
  EXPECT_TRUE(ReadAll(wrapper, plain.size()) == plain);
  EXPECT_EQ(wrapper.GetResult(), CXResult::OK);
  EXPECT_LE(*std::max_element(source.readSizes.begin(), source.readSizes.end()), 4096u);
}

// The installation data's shape: one zlib stream of records, each a 4-byte big-endian
// length and its payload, read from a file through sub-ranges of the inflating wrapper.
TEST(CXStreamProcessorWrapper, RecordsReadThroughSubRanges) {
  const std::vector<std::string> payloads = {SampleText(10), "", SampleText(70000),
                                             PatternBytes(4096), SampleText(3)};
  std::string plain;
  for (const std::string& payload : payloads) {
    const uint32_t length = static_cast<uint32_t>(payload.size());
    const char header[4] = {static_cast<char>(length >> 24), static_cast<char>(length >> 16),
                            static_cast<char>(length >> 8), static_cast<char>(length)};
    plain.append(header, 4);
    plain += payload;
  }
  TestFolder folder;
  const std::string path = PathIn(folder, "installation.dat");
  ASSERT_TRUE(WriteFileBytes(path, Compress(plain)));

  CXStreamFile file;
  ASSERT_TRUE(file.Open(path, CXStreamFileMode::ReadExisting));
  StreamProcessorZLibDecompress inflater;
  CXStreamProcessorWrapper wrapper(&file, &inflater);
  for (size_t i = 0; i < payloads.size(); ++i) {
    SCOPED_TRACE(i);
    uint8_t header[4] = {};
    ASSERT_EQ(wrapper.Read(header, 4), 4u);
    const uint64_t length = (uint64_t{header[0]} << 24) | (uint64_t{header[1]} << 16) |
                            (uint64_t{header[2]} << 8) | header[3];
    ASSERT_EQ(length, payloads[i].size());
    CXStreamSubfile record;
    record.Open(&wrapper, length);
    // Read only the front of the large record: closing the range skips the rest.
    const uint64_t readLength = i == 2 ? 100 : length;
    EXPECT_TRUE(ReadAll(record, readLength) == payloads[i].substr(0, readLength));
    record.Close();
    EXPECT_EQ(record.GetResult(), CXResult::OK);
  }
  EXPECT_EQ(wrapper.GetResult(), CXResult::OK);
  EXPECT_EQ(ReadAll(wrapper, 1), "");
  EXPECT_EQ(wrapper.GetResult(), CXResult::EndOfData);
}

TEST(CXStreamProcessorWrapper, WritesCompressedDataThroughAWriteProcessor) {
  const std::string plain = SampleText(100000);
  CXStreamDynamicBuffer packed;
  StreamProcessorZLibCompress deflater;
  CXStreamProcessorWrapper wrapper(&packed, nullptr);
  wrapper.SetWriteProcessor(&deflater);
  for (size_t done = 0; done < plain.size(); done += 777) {
    const size_t piece = std::min<size_t>(777, plain.size() - done);
    EXPECT_EQ(wrapper.Write(plain.data() + done, piece), piece);
  }
  wrapper.FinishWriting();
  EXPECT_EQ(wrapper.GetResult(), CXResult::OK);
  EXPECT_EQ(wrapper.GetPosition(), static_cast<int64_t>(plain.size()));
  packed.Seek(0, CXStreamSeekOrigin::Absolute);
  const std::string bytes = ReadAll(packed, packed.GetSize());
  EXPECT_LT(bytes.size(), plain.size());
  EXPECT_TRUE(Uncompress(bytes, plain.size()) == plain);
}

TEST(CXStreamProcessorWrapper, NoProcessorIsNotSupported) {
  CXStreamDynamicBuffer stream;
  CXStreamProcessorWrapper wrapper(&stream, nullptr);
  EXPECT_EQ(wrapper.GetFlags(), 0x110u);
  char byte = 0;
  EXPECT_EQ(wrapper.BufferedRead(&byte, 1), 0u);
  EXPECT_EQ(wrapper.GetResult(), CXResult::NotSupported);
  CXStreamProcessorWrapper writer(&stream, nullptr);
  EXPECT_EQ(writer.BufferedWrite("x", 1), 0u);
  EXPECT_EQ(writer.GetResult(), CXResult::NotSupported);
}

TEST(StreamProcessorZLib, WindowBoundsAreChecked) {
  StreamProcessorZLibDecompress inflater;
  EXPECT_EQ(inflater.GetInputSpace(), 4096u);
  EXPECT_EQ(inflater.GetOutputPending(), 0u);
  const std::string bytes = PatternBytes(5000);
  CXStreamStaticBuffer source;
  source.OpenReadOnly(bytes.data(), bytes.size());
  EXPECT_EQ(inflater.ReadInputFrom(&source, 4097), CXResult::InvalidArgument);
  EXPECT_EQ(inflater.ReadInputFrom(&source, 4000), CXResult::OK);
  EXPECT_EQ(inflater.GetInputSpace(), 96u);
  EXPECT_EQ(inflater.ReadInputFrom(&source, 97), CXResult::InvalidArgument);
  char out[1];
  EXPECT_EQ(inflater.TakeOutput(out, 1), CXResult::InvalidArgument);
  EXPECT_EQ(inflater.TakeOutput(out, 0), CXResult::OK);
  // A source short of the bytes asked passes its result on.
  CXStreamStaticBuffer shortSource;
  shortSource.OpenReadOnly(bytes.data(), 10);
  StreamProcessorZLibDecompress other;
  EXPECT_EQ(other.ReadInputFrom(&shortSource, 20), CXResult::EndOfData);
  EXPECT_EQ(other.GetInputSpace(), 4096u);
}

// A step between the caller's buffers moves both past what it used, and refuses while the
// input window holds bytes that would be overtaken.
TEST(StreamProcessorZLib, ProcessBetweenUsesTheCallersMemory) {
  const std::string plain = SampleText(50000);
  const std::string packed = Compress(plain);
  StreamProcessorZLibDecompress inflater;
  std::string out(plain.size() + 10, '\0');
  StreamProcessorBuffers buffers;
  buffers.input = reinterpret_cast<const uint8_t*>(packed.data());
  buffers.inputLength = 100;
  buffers.output = reinterpret_cast<uint8_t*>(out.data());
  buffers.outputRoom = out.size();
  EXPECT_EQ(inflater.ProcessBetween(buffers), CXResult::OK);
  EXPECT_EQ(buffers.inputLength, 0u);
  const uint64_t firstOutput = out.size() - buffers.outputRoom;
  EXPECT_EQ(buffers.output, reinterpret_cast<uint8_t*>(out.data()) + firstOutput);

  buffers.inputLength = packed.size() - 100 + 5;  // Five bytes beyond the stream's end.
  EXPECT_EQ(inflater.ProcessBetween(buffers), CXResult::EndOfData);
  EXPECT_EQ(buffers.inputLength, 5u);
  EXPECT_EQ(buffers.outputRoom, 10u);
  out.resize(plain.size());
  EXPECT_TRUE(out == plain);

  StreamProcessorZLibDecompress waiting;
  CXStreamStaticBuffer source;
  source.OpenReadOnly(packed.data(), packed.size());
  ASSERT_EQ(waiting.ReadInputFrom(&source, 10), CXResult::OK);
  StreamProcessorBuffers refused;
  refused.input = reinterpret_cast<const uint8_t*>(packed.data()) + 10;
  refused.inputLength = 20;
  refused.output = reinterpret_cast<uint8_t*>(out.data());
  refused.outputRoom = 100;
  EXPECT_EQ(waiting.ProcessBetween(refused), CXResult::WrongState);
  EXPECT_EQ(refused.inputLength, 20u);
  EXPECT_EQ(refused.outputRoom, 100u);
  EXPECT_EQ(waiting.GetInputSpace(), 4086u);
}

// zlib must get every byte it asks for, whatever the alignment of the block behind it.
TEST(StreamProcessorZLib, AllocatorGivesTheWholeRequest) {
  const uInt sizes[] = {1, 10, 15, 16, 17, 100, 1000, 7160, 32768, 65536};
  for (const uInt size : sizes) {
    SCOPED_TRACE(size);
    for (int repeat = 0; repeat < 8; ++repeat) {
      auto* address = static_cast<uint8_t*>(StreamProcessorZLibAlloc(nullptr, 1, size));
      ASSERT_NE(address, nullptr);
      uint32_t stored = 0;
      std::memcpy(&stored, address - 4, 4);
      const uint8_t* block = address - 8;
      if (size < 16) {
        EXPECT_EQ(stored, size + 8);
      } else {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(address) % 16, 0u);
        block = address - 5;
        while (*block != 1) {
          --block;
        }
        EXPECT_GE(address - block, 20);
      }
      // The block's end, by the size it will be freed with, lies at or beyond the request.
      EXPECT_GE(block + stored, address + size);
      std::memset(address, 0xA5, size);
      StreamProcessorZLibFree(nullptr, address);
    }
  }
}

}  // namespace
