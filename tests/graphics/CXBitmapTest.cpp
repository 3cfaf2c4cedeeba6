/*
 * Tests CXBitmap's pixel access and its BMP reader. MakeBmp builds BMP files in memory, writing
 * the little-endian header fields through Put16 and Put32. Load feeds a file to LoadBitmap through
 * a read-only CXStreamStaticBuffer and returns the load result along with the stream's own result
 * and final position. TestLogCapture collects log lines for HasLine. PixelBytes measures the
 * allocated pixel memory, so tests can show that refused headers allocate nothing and that no
 * mutated file allocates past kMaxLoadedPixelBytes.
 */
#include "graphics/CXBitmap.h"

#include "io/CXStreamStaticBuffer.h"
#include "foundation/support/TestLogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// ---- BMP files made by the tests ----

void Put16(std::vector<uint8_t>& bytes, size_t at, uint16_t value) {
  bytes[at] = static_cast<uint8_t>(value);
  bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  for (int index = 0; index < 4; ++index) {
    bytes[at + index] = static_cast<uint8_t>(value >> (8 * index));
  }
}

// A BMP file: the 54-byte headers (padded with zeros up to the pixel data offset), then the
// pixel rows exactly as given, in file order.
std::vector<uint8_t> MakeBmp(int32_t width,
                             int32_t height,
                             uint16_t bits,
                             const std::vector<uint8_t>& rows,
                             uint32_t offset = 54) {
  // The file has at least the 54 header bytes, with zeros up to the pixel data offset. Offsets 2,
  // 10, 14, 18, 22, 26 and 28 hold the file size, the pixel data offset, the 40-byte info header
  // size, the width, the height, the plane count and the bits per pixel, as in the BMP format.
  std::vector<uint8_t> file(std::max<uint32_t>(offset, 54), 0);
  file[0] = 'B';
  file[1] = 'M';
  Put32(file, 2, static_cast<uint32_t>(file.size() + rows.size()));
  Put32(file, 10, offset);
  Put32(file, 14, 40);
  Put32(file, 18, static_cast<uint32_t>(width));
  Put32(file, 22, static_cast<uint32_t>(height));
  Put16(file, 26, 1);
  Put16(file, 28, bits);
  file.insert(file.end(), rows.begin(), rows.end());
  return file;
}

// 2 x 2, 24 bits, bottom-up: the file's first row is the bitmap's row 1.
std::vector<uint8_t> TwoByTwo24(int32_t height = 2) {
  // Each row is 2 pixels of 3 bytes plus 2 padding bytes, since BMP rows are padded to a multiple
  // of 4 bytes.
  return MakeBmp(2, height, 24,
                 {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0xEE, 0xEE,    // B G R, B G R, 2 pad
                  0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0xEE, 0xEE});  // Second row in the file.
}

struct LoadOutcome {
  CXResult result;
  CXResult streamResult;
  int64_t position;
};

LoadOutcome Load(CXBitmap& bitmap, const std::vector<uint8_t>& file) {
  CXStreamStaticBuffer stream;
  stream.OpenReadOnly(file.data(), file.size());
  const CXResult result = bitmap.LoadBitmap(stream);
  return {result, stream.GetResult(), stream.GetPosition()};
}

bool HasLine(const TestLogCapture& log, const std::string& line) {
  for (const std::string& written : log.Lines()) {
    if (written == line) {
      return true;
    }
  }
  return false;
}

// Stride times allocated rows, computed in 64 bits so large pictures cannot overflow; an empty
// allocated box counts as zero bytes.
uint64_t PixelBytes(const CXBitmap& bitmap) {
  const Box2i allocated = bitmap.GetAllocatedBounds();
  if (Box2i::IsEmpty(allocated)) {
    return 0;
  }
  return static_cast<uint64_t>(bitmap.GetRowStride()) *
         static_cast<uint64_t>(static_cast<int64_t>(allocated.m_y1) - allocated.m_y0);
}

// ---- The bitmap ----

TEST(CXBitmap, WithoutStoreAnswersEmpty) {
  // Without a store, writes vanish, reads give 0 or false, and the size is 0 by 0.
  CXBitmap bitmap;
  EXPECT_FALSE(bitmap.HasPixels());
  bitmap.SetPixel(0, 0, 0xFFFFFFFF);
  EXPECT_EQ(bitmap.GetPixel(0, 0), 0u);
  EXPECT_EQ(bitmap.GetBounds(), Box2i());
  int32_t width = -1;
  int32_t height = -1;
  EXPECT_EQ(bitmap.GetSize(width, height), 0);
  EXPECT_EQ(height, 0);
  float rgba[4];
  EXPECT_FALSE(bitmap.ReadPixels(0, 0, 1, rgba, nullptr));
  EXPECT_EQ(bitmap.GetPixelData(), nullptr);
  bitmap.Clear();  // Nothing to clear.
  EXPECT_FALSE(bitmap.HasPixels());
}

TEST(CXBitmap, PixelsRoundTripAsPackedAndFloats) {
  CXBitmap bitmap;
  ASSERT_EQ(bitmap.SetBounds(Box2i(0, 0, 5, 4)), CXResult::OK);
  int32_t width = 0;
  int32_t height = 0;
  EXPECT_EQ(bitmap.GetSize(width, height), 5);
  EXPECT_EQ(height, 4);
  // 5 pixels of 4 bytes need 20 bytes per row, and the store pads each row to a 32-byte stride.
  EXPECT_EQ(bitmap.GetRowStride(), 32u);
  bitmap.SetPixel(4, 3, 0x80FF4001);
  EXPECT_EQ(bitmap.GetPixel(4, 3), 0x80FF4001u);
  uint32_t stored;
  // Pixel (4, 3) sits 3 rows of 32 bytes plus 4 pixels of 4 bytes from the start.
  std::memcpy(&stored, bitmap.GetPixelData() + 3 * 32 + 16, 4);
  EXPECT_EQ(stored, 0x80FF4001u);     // ABGR8888 bytes R, G, B, A.
  bitmap.SetPixel(5, 0, 0xFFFFFFFF);  // Outside: nothing happens.
  EXPECT_EQ(bitmap.GetPixel(5, 0), 0u);

  CXBitmapPixelBuffer buffer;
  const float row[8] = {1, 0, 0, 1, 0, 0, 1, 0.5f};
  ASSERT_TRUE(bitmap.WritePixels(0, 1, 2, row, &buffer));
  float back[8] = {};
  ASSERT_TRUE(bitmap.ReadPixels(0, 1, 2, back, &buffer));
  EXPECT_EQ(back[0], 1.0f);
  // Alpha 0.5 is stored truncated as 127, so it reads back as 127 / 255 rather than 0.5.
  EXPECT_EQ(back[7], 127.0f / 255.0f);
  // Columns 4 and 5 run past the width of 5, so the read is refused.
  EXPECT_FALSE(bitmap.ReadPixels(4, 1, 2, back, nullptr));

  bitmap.Clear();
  EXPECT_EQ(bitmap.GetPixel(0, 0), 0x00FFFFFFu);
  EXPECT_EQ(bitmap.GetPixel(4, 3), 0x00FFFFFFu);
}

TEST(CXBitmap, CopyFromMakesAnIndependentCopy) {
  CXBitmap original;
  ASSERT_EQ(original.SetBounds(Box2i(0, 0, 3, 3)), CXResult::OK);
  original.SetPixel(1, 1, 0xFF0000FF);
  CXBitmap copy;
  copy.CopyFrom(original);
  EXPECT_EQ(copy.GetBounds(), original.GetBounds());
  EXPECT_EQ(copy.GetPixel(1, 1), 0xFF0000FFu);
  copy.SetPixel(1, 1, 0xFF00FF00);
  EXPECT_EQ(original.GetPixel(1, 1), 0xFF0000FFu);
  EXPECT_EQ(copy.GetPixel(1, 1), 0xFF00FF00u);
  copy.CopyFrom(copy);  // Itself: nothing happens.
  EXPECT_EQ(copy.GetPixel(1, 1), 0xFF00FF00u);
  CXBitmap empty;
  // Copying a bitmap that has no store leaves the copy without pixels too.
  copy.CopyFrom(empty);
  EXPECT_FALSE(copy.HasPixels());
  original.ReleasePixels();
  EXPECT_EQ(original.GetBounds(), Box2i(0, 0, 0, 0));
  EXPECT_EQ(original.GetPixel(1, 1), 0u);
}

// ---- The BMP reader ----

TEST(CXBitmap, LoadsTwentyFourBitRowsInFileOrder) {
  // A positive height stores rows bottom-up, so the file's first row becomes bitmap row 1. A
  // negative height stores them top-down, so it becomes row 0.
  const struct {
    const char* name;
    int32_t height;
    int32_t firstFileRow;  // Where the file's first row lands.
  } cases[] = {
      {"BottomUp", 2, 1},
      {"TopDown", -2, 0},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    CXBitmap bitmap;
    const std::vector<uint8_t> file = TwoByTwo24(row.height);
    const LoadOutcome outcome = Load(bitmap, file);
    ASSERT_EQ(outcome.result, CXResult::OK);
    EXPECT_EQ(outcome.position, static_cast<int64_t>(file.size()));  // Padding skipped.
    EXPECT_EQ(bitmap.GetBounds(), Box2i(0, 0, 2, 2));
    EXPECT_EQ(bitmap.GetPixel(0, row.firstFileRow), 0xFF102030u);  // Blue 0x10, red 0x30.
    EXPECT_EQ(bitmap.GetPixel(1, row.firstFileRow), 0xFF405060u);
    EXPECT_EQ(bitmap.GetPixel(0, 1 - row.firstFileRow), 0xFF010203u);
    EXPECT_EQ(bitmap.GetPixel(1, 1 - row.firstFileRow), 0xFF040506u);
  }
}

// 8-bit values load as grey with full alpha, so 128 gives 0xFF808080. 32-bit files keep their
// fourth byte as alpha, which is zero here. Offset 1078 leaves 1024 bytes between the headers and
// the pixels, and the single value 42 still loads as 0xFF2A2A2A. A zero width loads as an empty
// picture of height 5.
TEST(CXBitmap, LoadsEightAndThirtyTwoBitFiles) {
  const struct {
    const char* name;
    std::vector<uint8_t> file;
    Box2i bounds;
    std::vector<uint32_t> pixels;  // Row 0, left to right.
  } cases[] = {
      {"EightBitIsGrey",
       MakeBmp(3, 1, 8, {0, 128, 255, 0xEE}),
       Box2i(0, 0, 3, 1),
       {0xFF000000u, 0xFF808080u, 0xFFFFFFFFu}},
      {"ThirtyTwoBitAlphaZero",
       MakeBmp(2, 1, 32, {0x10, 0x20, 0x30, 0, 0x40, 0x50, 0x60, 0}),
       Box2i(0, 0, 2, 1),
       {0x00102030u, 0x00405060u}},
      {"ColourTableSkipped",
       [] {
         std::vector<uint8_t> file = MakeBmp(1, 1, 8, {}, 1078);
         std::fill(file.begin() + 54, file.end(), 0x77);  // The table is never read.
         file.insert(file.end(), {42, 0xEE, 0xEE, 0xEE});
         return file;
       }(),
       Box2i(0, 0, 1, 1),
       {0xFF2A2A2Au}},
      {"ZeroWidthIsEmptyPicture", MakeBmp(0, 5, 24, {}), Box2i(0, 0, 0, 5), {}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    CXBitmap bitmap;
    const LoadOutcome outcome = Load(bitmap, row.file);
    ASSERT_EQ(outcome.result, CXResult::OK);
    EXPECT_EQ(outcome.position, static_cast<int64_t>(row.file.size()));
    EXPECT_EQ(bitmap.GetBounds(), row.bounds);
    for (size_t column = 0; column < row.pixels.size(); ++column) {
      SCOPED_TRACE(column);
      EXPECT_EQ(bitmap.GetPixel(static_cast<int32_t>(column), 0), row.pixels[column]);
    }
  }
}

// Each refusal logs one line and leaves the bitmap holding a fresh, empty store, discarding the 4
// x 4 set up before. The logged bfType is the first two bytes read little-endian, so 'B' then 'A'
// shows as 0x4142, and an empty file shows 0x0.
TEST(CXBitmap, LoadFailuresLogAndLeaveAnEmptyStore) {
  std::vector<uint8_t> notBmp = TwoByTwo24();
  notBmp[1] = 'A';
  std::vector<uint8_t> sixteenBit = TwoByTwo24();
  Put16(sixteenBit, 28, 16);
  const struct {
    const char* name;
    std::vector<uint8_t> file;
    CXResult result;
    std::string line;
  } cases[] = {
      {"NotBM", notBmp, CXResult::NotSupported,
       "CXBitmap::LoadBitmap> Unrecognised BMP file header (possibly big-endian) or not BMP "
       "file (bfType=0x4142)"},
      {"SixteenBits", sixteenBit, CXResult::BadData,
       "CXBitmap::LoadBitmap> Unsupported bit count (16)"},
      {"EmptyFile",
       {},
       CXResult::NotSupported,
       "CXBitmap::LoadBitmap> Unrecognised BMP file header (possibly big-endian) or not BMP "
       "file (bfType=0x0)"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const TestLogCapture log;
    CXBitmap bitmap;
    ASSERT_EQ(bitmap.SetBounds(Box2i(0, 0, 4, 4)), CXResult::OK);
    EXPECT_EQ(Load(bitmap, row.file).result, row.result);
    EXPECT_TRUE(HasLine(log, row.line));
    EXPECT_TRUE(bitmap.HasPixels());                           // A fresh store...
    EXPECT_TRUE(Box2i::IsEmpty(bitmap.GetAllocatedBounds()));  // ...without pixels.
  }

  const TestLogCapture log;
  CXBitmap bitmap;
  CXStreamStaticBuffer closed;
  // A stream that was never opened is refused with BrokenPipe and its own log line.
  EXPECT_EQ(bitmap.LoadBitmap(closed), CXResult::BrokenPipe);
  EXPECT_TRUE(HasLine(log, "CXBitmap::LoadBitmap> stream not open"));
}

// Rows are top-down and 8 bytes each, so keeping 54 + 10 bytes leaves the first row whole and 2
// bytes of the second. The 32-bit pixel bytes 1, 2, 3, 4 are blue, green, red, alpha, giving
// 0x04010203. Pixel (1, 1) received none of its bytes, so it stays 0, alpha included, even in the
// 24-bit file, and the load returns the stream's EndOfData.
TEST(CXBitmap, TruncatedRowsGiveTheStreamCodeAndZeros) {
  const struct {
    const char* name;
    std::vector<uint8_t> file;
    size_t keep;            // The first file row whole, the second cut.
    uint32_t firstPixel;    // Bitmap (0, 0), read whole.
    uint32_t missingPixel;  // Bitmap (1, 1), none of its bytes in the file: zero.
  } cases[] = {
      {"ThirtyTwoBitRestIsZero",
       MakeBmp(2, -2, 32, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}), 54 + 10,
       0x04010203u, 0x00000000u},
      {"TwentyFourBitRestIsZero", TwoByTwo24(-2), 54 + 10, 0xFF102030u, 0x00000000u},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    std::vector<uint8_t> cut(row.file.begin(), row.file.begin() + row.keep);
    CXBitmap bitmap;
    const LoadOutcome outcome = Load(bitmap, cut);
    EXPECT_EQ(outcome.result, CXResult::EndOfData);
    EXPECT_EQ(outcome.result, outcome.streamResult);
    EXPECT_EQ(bitmap.GetBounds(), Box2i(0, 0, 2, 2));
    EXPECT_EQ(bitmap.GetPixel(0, 0), row.firstPixel);
    EXPECT_EQ(bitmap.GetPixel(1, 1), row.missingPixel);
  }
  // The pixel cut inside its bytes: blue 1 and green 2 arrived, red counts as 0.
  CXBitmap bitmap;
  const std::vector<uint8_t> file = TwoByTwo24(-2);
  EXPECT_EQ(Load(bitmap, std::vector<uint8_t>(file.begin(), file.begin() + 54 + 10)).result,
            CXResult::EndOfData);
  // This partly read pixel gets alpha 0xFF, unlike pixel (1, 1), which received none of its bytes.
  EXPECT_EQ(bitmap.GetPixel(0, 1), 0xFF010200u);
}

// Sizes are checked against the cap from the header alone. A 100000 x 100000 header backed by 6
// bytes, a negative width, the lowest int32 height (whose negation overflows) and 8192 x 8193 are
// all refused with no pixel memory allocated.
TEST(CXBitmap, HostileHeadersAreRefusedBeforeAllocating) {
  std::vector<uint8_t> offsetZero = TwoByTwo24();
  Put32(offsetZero, 10, 0);
  const struct {
    const char* name;
    std::vector<uint8_t> file;
    CXResult result;
    std::string line;
  } cases[] = {
      {"HugeInSixtyBytes", MakeBmp(100000, 100000, 32, {1, 2, 3, 4, 5, 6}), CXResult::BadData,
       "CXBitmap::LoadBitmap> Unsupported bitmap size (100000 x 100000)"},
      {"NegativeWidth", MakeBmp(-1, 2, 24, std::vector<uint8_t>(16, 0)), CXResult::BadData,
       "CXBitmap::LoadBitmap> Unsupported bitmap size (-1 x 2)"},
      {"LowestHeight", MakeBmp(2, std::numeric_limits<int32_t>::min(), 24, {}), CXResult::BadData,
       "CXBitmap::LoadBitmap> Unsupported bitmap size (2 x -2147483648)"},
      {"JustOverTheCap", MakeBmp(8192, 8193, 24, {}), CXResult::BadData,
       "CXBitmap::LoadBitmap> Unsupported bitmap size (8192 x 8193)"},
      // The skip to the rows wraps to about 4 GiB and ends at the end of the file.
      {"OffsetZero", offsetZero, CXResult::EndOfData,
       "CXBitmap::LoadBitmap> Stream read error while reading bitmap header"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const TestLogCapture log;
    CXBitmap bitmap;
    const LoadOutcome outcome = Load(bitmap, row.file);
    EXPECT_EQ(outcome.result, row.result);
    EXPECT_TRUE(HasLine(log, row.line));
    EXPECT_EQ(bitmap.GetPixelData(), nullptr);
    EXPECT_EQ(PixelBytes(bitmap), 0u);
  }
  // At the cap itself the picture is allocated; its missing rows read as zero bytes.
  CXBitmap atCap;
  // 8192 x 8192 passes, and its allocation equals kMaxLoadedPixelBytes exactly; the missing rows
  // end the load with EndOfData.
  EXPECT_EQ(Load(atCap, MakeBmp(8192, 8192, 32, {})).result, CXResult::EndOfData);
  EXPECT_EQ(PixelBytes(atCap), CXBitmap::kMaxLoadedPixelBytes);
}

// Only the two exact type names are accepted: case matters, and a trailing NUL byte counts as part
// of the name. A refused type leaves the bitmap's pixels untouched and the stream unread at
// position 0.
TEST(CXBitmap, LoadByTypeAcceptsOnlyItsTypeNames) {
  const std::vector<uint8_t> file = TwoByTwo24();
  const struct {
    const char* name;
    std::string type;
    CXResult result;
  } cases[] = {
      {"Lower", "bmp", CXResult::OK},
      {"Identifier", "com.microsoft.bmp", CXResult::OK},
      {"Capitals", "BMP", CXResult::NotSupported},
      {"TrailingZero", std::string("bmp\0", 4), CXResult::NotSupported},
      {"Empty", "", CXResult::NotSupported},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    CXBitmap bitmap;
    ASSERT_EQ(bitmap.SetBounds(Box2i(0, 0, 3, 3)), CXResult::OK);
    bitmap.SetPixel(2, 2, 0x12345678);
    CXStreamStaticBuffer stream;
    stream.OpenReadOnly(file.data(), file.size());
    EXPECT_EQ(bitmap.LoadByType(stream, row.type), row.result);
    if (row.result == CXResult::OK) {
      EXPECT_EQ(bitmap.GetBounds(), Box2i(0, 0, 2, 2));
    } else {
      EXPECT_EQ(bitmap.GetPixel(2, 2), 0x12345678u);  // Untouched.
      EXPECT_EQ(stream.GetPosition(), 0);
    }
  }
}

// Seeded: the same few thousand mutated files every run.
TEST(CXBitmap, MutatedFilesNeitherCrashNorOverAllocate) {
  // In each of 3000 rounds, one valid file is copied and 1 to 6 of its 54 header bytes are
  // overwritten with random values. Half the time the file is also cut to a random length from 0
  // to its full size. Every load must stay within kMaxLoadedPixelBytes and return a result that
  // casts to zero or below, and the fixed seed makes any failing round repeatable.
  const std::vector<std::vector<uint8_t>> valid = {
      TwoByTwo24(),
      TwoByTwo24(-2),
      MakeBmp(3, 1, 8, {0, 128, 255, 0xEE}),
      MakeBmp(2, 2, 32, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}),
      MakeBmp(2, 1, 8, std::vector<uint8_t>(1024 + 4, 9), 54),
  };
  std::mt19937 random(20261215u);
  const TestLogCapture log;  // Thousands of refusals: kept off the console.
  int loaded = 0;
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> file = valid[random() % valid.size()];
    const int changes = 1 + static_cast<int>(random() % 6);
    for (int change = 0; change < changes; ++change) {
      file[random() % 54] = static_cast<uint8_t>(random());
    }
    if (random() % 2 == 0) {
      file.resize(random() % (file.size() + 1));
    }
    CXBitmap bitmap;
    const LoadOutcome outcome = Load(bitmap, file);
    ASSERT_LE(PixelBytes(bitmap), CXBitmap::kMaxLoadedPixelBytes) << "round " << round;
    ASSERT_LE(static_cast<int32_t>(outcome.result), 0) << "round " << round;
    loaded += outcome.result == CXResult::OK ? 1 : 0;
  }
  EXPECT_GT(loaded, 0);  // Some mutations only touch unused header fields.
}

}  // namespace
