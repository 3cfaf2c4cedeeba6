/*
 * Tests pixel encodings that turn four floats per pixel (red, green, blue, alpha) into packed
 * bytes in a CXBitmapPixelBuffer and back again. Encode and Decode run a float vector or a byte
 * vector through a buffer, and HalfAt reads one 16-bit value from encoded bytes. The cases pin
 * each encoding's byte order, how 8-bit channels clamp and truncate, how half floats saturate and
 * flush, round trips, clones, refusal of short buffers, and how the buffer grows.
 */
#include "graphics/CXBitmapPixelEncoding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

const float kInfinity = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

std::vector<uint8_t> Encode(const CXBitmapPixelEncoding& encoding, const std::vector<float>& rgba) {
  CXBitmapPixelBuffer buffer;
  // EXPECT is used rather than ASSERT, because gtest's fatal assertions only compile inside
  // functions returning void.
  EXPECT_TRUE(encoding.EncodePixels(buffer, static_cast<uint32_t>(rgba.size() / 4), rgba.data()));
  return std::vector<uint8_t>(buffer.GetData(), buffer.GetData() + buffer.GetSize());
}

std::vector<float> Decode(const CXBitmapPixelEncoding& encoding,
                          const std::vector<uint8_t>& bytes) {
  CXBitmapPixelBuffer buffer;
  EXPECT_TRUE(buffer.Fill(bytes.data(), bytes.size()));
  const uint32_t count = static_cast<uint32_t>(bytes.size() / encoding.GetBytesPerPixel());
  std::vector<float> rgba(count * 4, -7.0f);  // Preset: every channel must be written.
  EXPECT_TRUE(encoding.DecodePixels(buffer, count, rgba.data()));
  return rgba;
}

// memcpy reads the value in host byte order without an unaligned 16-bit load.
uint16_t HalfAt(const std::vector<uint8_t>& bytes, size_t index) {
  uint16_t half;
  std::memcpy(&half, bytes.data() + index * 2, 2);
  return half;
}

// ABGR8888 writes bytes R, G, B, A and RGBA8888 writes A, B, G, R. Channels are scaled by 255 and
// truncated, so 0.5 gives 127, 0.2 gives 51 and 0.999 gives 254. Out-of-range values clamp: NaN
// and minus infinity give 0, and plus infinity gives 255.
TEST(CXBitmapPixelEncoding, EightBitChannelOrderAndClamping) {
  const CXBitmapPixelEncoding_ABGR8888 abgr;
  const CXBitmapPixelEncoding_RGBA8888 rgba;
  const struct {
    const char* name;
    std::vector<float> pixel;
    std::vector<uint8_t> abgrBytes;
    std::vector<uint8_t> rgbaBytes;
  } cases[] = {
      {"HalfTruncates",
       {1.0f, 0.5f, 0.0f, 1.0f},
       {0xFF, 0x7F, 0x00, 0xFF},
       {0xFF, 0x00, 0x7F, 0xFF}},
      {"Clamps", {1.5f, -0.2f, 0.2f, 0.0f}, {0xFF, 0x00, 0x33, 0x00}, {0x00, 0x33, 0x00, 0xFF}},
      {"NaNAndInfinities",
       {kNaN, kInfinity, -kInfinity, 0.999f},
       {0x00, 0xFF, 0x00, 0xFE},
       {0xFE, 0x00, 0xFF, 0x00}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Encode(abgr, row.pixel), row.abgrBytes);
    EXPECT_EQ(Encode(rgba, row.pixel), row.rgbaBytes);
  }
  const std::vector<float> decoded = Decode(abgr, {0xFF, 0x7F, 0x00, 0xFF});
  // Decoding divides by 255, so 127 comes back as exactly 127 / 255.
  EXPECT_EQ(decoded, (std::vector<float>{1.0f, 127.0f / 255.0f, 0.0f, 1.0f}));
  EXPECT_EQ(Decode(rgba, {0xFF, 0x00, 0x7F, 0xFF}), decoded);
}

// Values past 65504, infinities and NaN saturate to the largest finite half, 0x7BFF, or 0xFBFF
// when negative. Values below the smallest normal half, 2^-14, flush to a signed zero. Extra
// mantissa bits are cut: 1 + 1/2048 is half the lowest half step and still gives 0x3C00, while 1 +
// 1/1024 sets the lowest bit.
TEST(CXBitmapPixelEncoding, HalfFloatConversion) {
  const CXBitmapPixelEncoding_ABGRf16 f16;
  const struct {
    const char* name;
    float value;
    uint16_t half;
  } cases[] = {
      {"One", 1.0f, 0x3C00},
      {"MinusTwo", -2.0f, 0xC000},
      {"TooLarge", 70000.0f, 0x7BFF},
      {"Largest", 65504.0f, 0x7BFF},
      {"PlusInfinity", kInfinity, 0x7BFF},
      {"MinusInfinity", -kInfinity, 0xFBFF},
      {"NaN", kNaN, 0x7BFF},
      {"TooSmall", 1e-6f, 0x0000},
      {"TooSmallNegative", -1e-6f, 0x8000},
      {"SubnormalFloat", std::numeric_limits<float>::denorm_min(), 0x0000},
      {"SmallestNormalHalf", 6.103515625e-05f, 0x0400},
      {"LowBitsCut", 1.0f + 1.0f / 2048.0f, 0x3C00},
      {"LowestMantissaBit", 1.0f + 1.0f / 1024.0f, 0x3C01},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // Red only; the halves are stored alpha, blue, green, red.
    const std::vector<uint8_t> bytes = Encode(f16, {row.value, 0.0f, 0.0f, 1.0f});
    ASSERT_EQ(bytes.size(), 8u);
    // Index 3 is red; index 0 is alpha, whose 1.0 encodes as 0x3C00.
    EXPECT_EQ(HalfAt(bytes, 3), row.half);
    EXPECT_EQ(HalfAt(bytes, 0), 0x3C00);
  }
  // Exponent 31 decodes as an ordinary power of two, so 0x7C00 gives 65536 rather than infinity,
  // and subnormal halves decode as zero.
  const struct {
    const char* name;
    uint16_t half;
    float value;
  } decodes[] = {
      {"One", 0x3C00, 1.0f},
      {"LowestMantissaBit", 0x3C01, 1.0f + 1.0f / 1024.0f},
      {"ExponentThirtyOneIsFinite", 0x7C00, 65536.0f},
      {"SubnormalHalfIsZero", 0x0001, 0.0f},
      {"MinusTwo", 0xC000, -2.0f},
  };
  for (const auto& row : decodes) {
    SCOPED_TRACE(row.name);
    std::vector<uint8_t> bytes(8, 0);
    std::memcpy(bytes.data() + 6, &row.half, 2);
    EXPECT_EQ(Decode(f16, bytes)[0], row.value);
  }
  // Read little-endian, the red half is 0x8001, a negative subnormal, so it decodes to zero with
  // its sign kept. signbit checks that sign, since -0 compares equal to 0.
  const std::vector<float> negativeZero = Decode(f16, {0, 0, 0, 0, 0, 0, 0x01, 0x80});
  EXPECT_EQ(negativeZero[0], 0.0f);
  EXPECT_TRUE(std::signbit(negativeZero[0]));
}

TEST(CXBitmapPixelEncoding, EveryEncodingRoundTrips) {
  // Two pixels; 51 / 255 is exact in the byte and float forms but not as a half.
  const std::vector<float> pixels = {1.0f, 0.0f, 51.0f / 255.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f};
  const struct {
    const char* name;
    std::unique_ptr<CXBitmapPixelEncoding> encoding;
    uint32_t kind;
    uint32_t bytesPerPixel;
  } cases[] = {
      {"ABGR8888", std::make_unique<CXBitmapPixelEncoding_ABGR8888>(), 0x41523332, 4},
      {"RGBA8888", std::make_unique<CXBitmapPixelEncoding_RGBA8888>(), 0x52413332, 4},
      {"ABGRf16", std::make_unique<CXBitmapPixelEncoding_ABGRf16>(), 0x41526632, 8},
      {"ABGRf32", std::make_unique<CXBitmapPixelEncoding_ABGRf32>(), 0x41526634, 16},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.encoding->GetKind(), row.kind);
    EXPECT_EQ(row.encoding->GetBytesPerPixel(), row.bytesPerPixel);
    const std::vector<uint8_t> bytes = Encode(*row.encoding, pixels);
    EXPECT_EQ(bytes.size(), 2u * row.bytesPerPixel);
    const std::vector<float> decoded = Decode(*row.encoding, bytes);
    // Only the half encoding loses 51 / 255, so that channel gets a tolerance of 1/1024 while its
    // exact 1.0 channels are still compared exactly.
    if (row.kind == 0x41526632) {
      EXPECT_NEAR(decoded[2], pixels[2], 1.0 / 1024);
      EXPECT_EQ(decoded[0], pixels[0]);
      EXPECT_EQ(decoded[5], pixels[5]);
    } else {
      EXPECT_EQ(decoded, pixels);
    }
    const std::unique_ptr<CXBitmapPixelEncoding> clone = row.encoding->Clone();
    EXPECT_EQ(clone->GetKind(), row.kind);
    EXPECT_TRUE(clone->IsSameEncoding(*row.encoding));
    // Too short a buffer for the pixels asked for is refused.
    CXBitmapPixelBuffer shortBuffer;
    ASSERT_TRUE(shortBuffer.Fill(bytes.data(), bytes.size() - 1));
    std::vector<float> out(8);
    EXPECT_FALSE(row.encoding->DecodePixels(shortBuffer, 2, out.data()));
  }
  EXPECT_FALSE(CXBitmapPixelEncoding_ABGR8888().IsSameEncoding(CXBitmapPixelEncoding_RGBA8888()));
  // ABGRf32 keeps alpha first in memory.
  const std::vector<uint8_t> floats = Encode(CXBitmapPixelEncoding_ABGRf32(), {1, 2, 3, 4});
  float first;
  std::memcpy(&first, floats.data(), 4);
  EXPECT_EQ(first, 4.0f);
}

// Rf32 keeps only red at 4 bytes per pixel, and decoding copies that red into all four channels,
// alpha included.
TEST(CXBitmapPixelEncoding, SingleFloatDecodesToAllChannels) {
  const CXBitmapPixelEncoding_Rf32 rf32;
  EXPECT_EQ(rf32.GetKind(), 0x5266345Fu);
  const std::vector<uint8_t> bytes = Encode(rf32, {0.25f, 0.9f, 0.9f, 0.9f});
  ASSERT_EQ(bytes.size(), 4u);
  EXPECT_EQ(Decode(rf32, bytes), (std::vector<float>{0.25f, 0.25f, 0.25f, 0.25f}));
}

// Up to 16 bytes fit without heap storage. Past that, the capacity grows to the next multiple of
// 16, so 20 bytes take 32 and 40 take 48. A refused size of 2^33 leaves the size at 40.
TEST(CXBitmapPixelEncoding, BufferGrowsInSixteenByteSteps) {
  CXBitmapPixelBuffer buffer;
  ASSERT_TRUE(buffer.Fill(nullptr, 16));
  EXPECT_FALSE(buffer.HasHeapStorage());
  ASSERT_TRUE(buffer.Fill(nullptr, 20));
  EXPECT_TRUE(buffer.HasHeapStorage());
  EXPECT_EQ(buffer.GetCapacity(), 32u);
  EXPECT_EQ(buffer.GetSize(), 20u);
  const uint8_t* heap = buffer.GetData();
  ASSERT_TRUE(buffer.Fill(nullptr, 8));  // Smaller: the heap storage stays.
  EXPECT_EQ(buffer.GetData(), heap);
  const std::vector<uint8_t> bytes(40, 0xAB);
  ASSERT_TRUE(buffer.Fill(bytes.data(), bytes.size()));
  EXPECT_EQ(buffer.GetCapacity(), 48u);
  EXPECT_EQ(std::vector<uint8_t>(buffer.GetData(), buffer.GetData() + 40), bytes);
  ASSERT_TRUE(buffer.Fill(nullptr, 40));  // Zero-fill flag set: zeroed again.
  EXPECT_EQ(buffer.GetData()[39], 0);
  EXPECT_FALSE(buffer.Fill(nullptr, uint64_t{1} << 33));
  EXPECT_EQ(buffer.GetSize(), 40u);
}

}  // namespace
