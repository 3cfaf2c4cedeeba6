// CXImageTest.cpp - decoding by type, sniffing, prepared pictures per size and the GDI
// bitmaps handed to native controls.
#include "graphics/CXImage.h"

#include "graphics/ZarnDibSection.h"
#include "foundation/support/TestFolder.h"
#include "support/TestBmpFile.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

// Takes an explicit length because several signatures contain NUL bytes, which a C string length
// would cut short.
std::vector<uint8_t> Bytes(const char* text, size_t length) {
  return std::vector<uint8_t>(text, text + length);
}

// Sniffing needs more bytes than the signature alone: the unpadded PNG case below gets no type, so
// each known signature gets one extra byte.
std::vector<uint8_t> Padded(std::vector<uint8_t> bytes) {
  bytes.push_back(0);  // One byte past the signature.
  return bytes;
}

// A 24-bit BMP two pixels wide and one high. It is the only data here expected to decode, so the
// other signature cases check just the reported type.
std::vector<uint8_t> TwoByOneBmp() {
  return MakeTestBmp24({{{0x10, 0x20, 0x30}, {0x40, 0x50, 0x60}}});
}

TEST(CXImage, DecodeSniffsTheTypeFromTheSignature) {
  const struct {
    const char* name;
    std::vector<uint8_t> data;
    const char* type;
    bool decodes;
  } kCases[] = {
      {"Png", Padded(Bytes("\x89PNG\r\n\x1a\n", 8)), "public.png", false},
      {"Jpeg", Padded(Bytes("\xFF\xD8\xFF", 3)), "public.jpeg", false},
      {"Jpeg2000", Padded(Bytes("\x00\x00\x00\x0C\x6A\x50\x20\x20", 8)), "public.jpeg", false},
      {"TiffShort", Padded(Bytes("\x0C\xED", 2)), "public.tiff", false},
      {"TiffIntel", Padded(Bytes("II*\x00", 4)), "public.tiff", false},
      {"TiffMotorola", Padded(Bytes("MM\x00+", 4)), "public.tiff", false},
      {"Tga", Padded(Bytes("\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00", 12)), "image/x-tga",
       false},
      {"SignatureAloneIsNotEnough", Bytes("\x89PNG\r\n\x1a\n", 8), "", false},
      {"TwoByteBm", Bytes("BM", 2), "", false},
      {"Bmp", TwoByOneBmp(), "com.microsoft.bmp", true},
      {"Unknown", Bytes("GIF89a", 6), "", false},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    CXString type;
    // The type starts empty, which lets Decode sniff the data and write the type it found back
    // into it.
    const CXRefPtr<CXImage> image = CXImage::Decode(row.data.data(), row.data.size(), type);
    EXPECT_EQ(std::string(type.GetData()), row.type);
    EXPECT_EQ(static_cast<bool>(image), row.decodes);
  }
  CXString given("public.png");  // A given type is not sniffed: BMP bytes stay unread.
  EXPECT_FALSE(CXImage::Decode(TwoByOneBmp().data(), TwoByOneBmp().size(), given));
  CXString none;
  // Null data gives no image even when the size is not zero.
  EXPECT_FALSE(CXImage::Decode(nullptr, 10, none));
}

// Every file holds the same BMP bytes, so only the name decides. The upper-case .PNG still selects
// a type other than BMP, since the bytes then fail to decode. A name without an extension falls
// back to sniffing and decodes.
TEST(CXImage, LoadFromFileTypesByExtension) {
  TestFolder folder;
  const struct {
    const char* name;
    const char* file;
    bool decodes;
  } kCases[] = {
      {"Bmp", "picture.bmp", true},
      {"UpperCasePng", "picture.PNG", false},
      {"NoExtensionSniffed", "picture", true},
      {"Jpeg", "picture.jpeg", false},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(WriteTestFile(folder.PathOf(row.file), TwoByOneBmp()));
    const CXRefPtr<CXImage> image = CXImage::LoadFromFile(folder.PathOf(row.file).c_str(), "");
    ASSERT_EQ(static_cast<bool>(image), row.decodes);
    if (image) {
      int32_t width = 0;
      int32_t height = 0;
      image->GetSize(width, height);
      EXPECT_EQ(width, 2);
      EXPECT_EQ(height, 1);
    }
  }
  // A missing file and a zero-byte file both give no image.
  EXPECT_FALSE(CXImage::LoadFromFile(folder.PathOf("missing.bmp").c_str(), ""));
  ASSERT_TRUE(WriteTestFile(folder.PathOf("empty.bmp"), {}));
  EXPECT_FALSE(CXImage::LoadFromFile(folder.PathOf("empty.bmp").c_str(), ""));
}

// Builds a BMP of the given width with one colour per row, rows[0] on top, and decodes it with a
// sniffed type.
CXRefPtr<CXImage> StripedImage(uint32_t width, const std::vector<TestBgr>& rows) {
  const std::vector<uint8_t> file = MakeStripedTestBmp(width, rows);
  CXString type;
  return CXImage::Decode(file.data(), file.size(), type);
}

// Zero or negative sizes give nothing. The image's own size returns the very bitmap GetUIBitmap
// gives. Each other size is made once and returned again, and 20x5 and 5x20 are separate entries.
TEST(CXImage, PreparedPicturesAreMadeOncePerSize) {
  const CXRefPtr<CXImage> image = StripedImage(10, std::vector<TestBgr>(10, {1, 2, 3}));
  ASSERT_TRUE(image);
  EXPECT_FALSE(image->GetUIBitmapForSize(0, 10));
  EXPECT_FALSE(image->GetUIBitmapForSize(10, -1));
  const CXRefPtr<UIBitmap> own = image->GetUIBitmap();
  ASSERT_TRUE(own);
  EXPECT_EQ(image->GetUIBitmapForSize(10, 10).Get(), own.Get());
  const CXRefPtr<UIBitmap> scaled = image->GetUIBitmapForSize(20, 5);
  ASSERT_TRUE(scaled);
  EXPECT_NE(scaled.Get(), own.Get());
  EXPECT_EQ(image->GetUIBitmapForSize(20, 5).Get(), scaled.Get());
  int32_t width = 0;
  int32_t height = 0;
  scaled->GetSize(width, height);
  EXPECT_EQ(width, 20);
  EXPECT_EQ(height, 5);
  EXPECT_NE(image->GetUIBitmapForSize(5, 20).Get(), scaled.Get());

  // Scaling to the own size passes the same object through.
  CXImage* source = image.Get();
  // Scaled returns the source object itself at its own size, and nothing at a zero width.
  EXPECT_EQ(CXImage::Scaled(image, 10, 10).Get(), source);
  EXPECT_FALSE(CXImage::Scaled(image, 0, 10));
}

TEST(CXImage, GdiBitmapHoldsPackedRowsOfBlueGreenRedAlpha) {
  // Ten pixels wide: the store pads its rows, GDI must get them packed.
  const std::vector<TestBgr> rows = {{0x11, 0x22, 0x33}, {0x44, 0x55, 0x66}, {0x77, 0x88, 0x99}};
  const CXRefPtr<CXImage> image = StripedImage(10, rows);
  ASSERT_TRUE(image);
  // The scaled and unscaled paths must both give the same packed layout.
  for (const bool scaled : {false, true}) {
    SCOPED_TRACE(scaled);
    const HBITMAP bitmap = scaled ? image->CreateHBITMAP() : image->CreateHBITMAPUnscaled();
    ASSERT_NE(bitmap, nullptr);
    // The read-back buffer holds 4 bytes per pixel with row y holding rows[y], so pixel (x, y)
    // starts at (y * 10 + x) * 4, that is 40 bytes per row.
    BITMAPINFO info = TopDownDibInfo(10, 3);
    // 0xCD fills the buffer so any byte GetDIBits leaves unwritten fails the comparisons.
    std::vector<uint8_t> bits(10 * 3 * 4, 0xCD);
    const HDC dc = ::GetDC(nullptr);
    // GetDIBits returns the number of scan lines copied, so 3 means every row arrived.
    EXPECT_EQ(::GetDIBits(dc, bitmap, 0, 3, bits.data(), &info, DIB_RGB_COLORS), 3);
    ::ReleaseDC(nullptr, dc);
    ::DeleteObject(bitmap);  // The caller's.
    for (int y = 0; y < 3; ++y) {
      // Checking both ends of each row catches a stride that still includes the store's padding,
      // which would shift every later row.
      for (int x : {0, 9}) {
        SCOPED_TRACE(::testing::Message() << "(" << x << ", " << y << ")");
        const uint8_t* pixel = bits.data() + (y * 10 + x) * 4;
        EXPECT_EQ(pixel[0], rows[y].b);
        EXPECT_EQ(pixel[1], rows[y].g);
        EXPECT_EQ(pixel[2], rows[y].r);
        EXPECT_EQ(pixel[3], 0xFF);
      }
    }
  }
}

}  // namespace
