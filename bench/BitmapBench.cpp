// BitmapBench.cpp - time of the bitmap paths as ratios to memcpy of the same pixel bytes.
//
// (a) CXBitmap::LoadBitmap of a 1920 x 1080 24-bit BMP from memory (goal: within 20x of
// memcpy of the picture's bytes into a new block, since each load allocates its picture); (b) the
// ABGR8888 decode and encode of the same pixels through float RGBA, row by row; (c) DrawBitmapRect
// of 512 x 512 onto 1024 x 1024, also against StretchBlt (HALFTONE) of the same sizes into a DIB
// section. (b) and (c) serve occasional use and are reported only.
#include "BenchTiming.h"
#include "graphics/CXBitmap.h"
#include "graphics/CXBitmapDraw.h"
#include "io/CXStreamStaticBuffer.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kRounds = 5;

uint32_t g_seed = 12345;
uint8_t NextByte() {
  g_seed = g_seed * 1103515245u + 12345u;
  return static_cast<uint8_t>(g_seed >> 24);
}

// A bottom-up 24-bit BMP of noise.
std::vector<uint8_t> MakeBmp(int32_t width, int32_t height, size_t& pixelBytes) {
  const size_t rowBytes = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
  pixelBytes = rowBytes * static_cast<size_t>(height);
  std::vector<uint8_t> file(54 + pixelBytes, 0);
  auto put32 = [&file](size_t at, uint32_t value) { std::memcpy(&file[at], &value, 4); };
  file[0] = 'B';
  file[1] = 'M';
  put32(2, static_cast<uint32_t>(file.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(width));
  put32(22, static_cast<uint32_t>(height));
  file[26] = 1;
  file[28] = 24;
  for (size_t index = 54; index < file.size(); ++index) {
    file[index] = NextByte();
  }
  return file;
}

double MemcpySeconds(size_t bytes) {
  std::vector<uint8_t> from(bytes, 1);
  std::vector<uint8_t> to(bytes);
  return BestSeconds(kRounds, [&] {
    std::memcpy(to.data(), from.data(), bytes);
    from[bytes / 2] = to[bytes / 3];  // Keeps the copies from being dropped.
  });
}

// memcpy into a block allocated for the copy, as a decoder fills a new picture: the first
// touch of fresh pages is part of both (and costs far more under Wine than the copy).
double FreshMemcpySeconds(size_t bytes) {
  std::vector<uint8_t> from(bytes, 1);
  return BestSeconds(kRounds, [&] {
    std::unique_ptr<uint8_t[]> to(new uint8_t[bytes]);
    std::memcpy(to.get(), from.data(), bytes);
    from[bytes / 2] = to[bytes / 3];
  });
}

void Report(const char* what, double seconds, double baseline, const char* goal) {
  std::printf("%s: %.2f ms, %.1fx memcpy%s\n", what, seconds * 1000, seconds / baseline, goal);
}

// A 32-bit top-down DIB section selected into a memory DC.
struct Dib {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  void* bits = nullptr;

  Dib(int32_t width, int32_t height) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    dc = ::CreateCompatibleDC(nullptr);
    bitmap = ::CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    old = ::SelectObject(dc, bitmap);
  }
  ~Dib() {
    ::SelectObject(dc, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(dc);
  }
  Dib(const Dib&) = delete;
  Dib& operator=(const Dib&) = delete;
};

}  // namespace

int main() {
  // (a) Decoding.
  size_t filePixelBytes = 0;
  const std::vector<uint8_t> file = MakeBmp(1920, 1080, filePixelBytes);
  CXBitmap decoded;
  bool decodedOK = true;
  const double decodeSeconds = BestSeconds(kRounds, [&] {
    CXStreamStaticBuffer stream;
    stream.OpenReadOnly(file.data(), file.size());
    decodedOK = decoded.LoadBitmap(stream) == CXResult::OK && decodedOK;
  });
  // The picture's own bytes (1920 x 4 per row), copied into a fresh block like the decoder's.
  const size_t pictureBytes = size_t{1920} * 4 * 1080;
  const double decodeBaseline = FreshMemcpySeconds(pictureBytes);
  Report("(a) LoadBitmap 1920x1080x24 vs memcpy into a new block", decodeSeconds, decodeBaseline,
         " (goal: within 20x)");
  Report("(a) LoadBitmap 1920x1080x24 vs memcpy of the file's rows, warm", decodeSeconds,
         MemcpySeconds(filePixelBytes), " (reference)");

  // (b) ABGR8888 through float RGBA, one row at a time with one buffer.
  const size_t bitmapBytes = size_t{1920} * 1080 * 4;
  std::vector<float> row(1920 * 4);
  CXBitmapPixelBuffer buffer;
  bool roundTripOK = true;
  const double roundTripSeconds = BestSeconds(kRounds, [&] {
    for (int32_t y = 0; y < 1080; ++y) {
      roundTripOK = decoded.ReadPixels(0, y, 1920, row.data(), &buffer) &&
                    decoded.WritePixels(0, y, 1920, row.data(), &buffer) && roundTripOK;
    }
  });
  Report("(b) ABGR8888 decode + encode 1920x1080", roundTripSeconds, MemcpySeconds(bitmapBytes),
         " (reported)");

  // (c) Drawing 512 x 512 onto 1024 x 1024.
  CXBitmap source;
  source.CopyFrom(decoded);
  static_cast<void>(source.SetBounds(Box2i(0, 0, 512, 512)));
  for (int32_t y = 0; y < 512; ++y) {
    for (int32_t x = 0; x < 512; ++x) {
      source.SetPixel(x, y, 0xFF000000u | NextByte() << 16 | NextByte() << 8 | NextByte());
    }
  }
  CXBitmap destination;
  static_cast<void>(destination.SetBounds(Box2i(0, 0, 1024, 1024)));
  const double drawSeconds =
      BestSeconds(2, [&] { DrawBitmapRect(destination, source, Box2i(0, 0, 1024, 1024)); });
  const double drawBaseline = MemcpySeconds(size_t{1024} * 1024 * 4);
  Report("(c) DrawBitmapRect 512x512 -> 1024x1024", drawSeconds, drawBaseline, " (reported)");

  Dib from(512, 512);
  Dib to(1024, 1024);
  std::memcpy(from.bits, source.GetPixelData(), size_t{512} * 512 * 4);
  ::SetStretchBltMode(to.dc, HALFTONE);
  ::SetBrushOrgEx(to.dc, 0, 0, nullptr);
  const double stretchSeconds = BestSeconds(kRounds, [&] {
    ::StretchBlt(to.dc, 0, 0, 1024, 1024, from.dc, 0, 0, 512, 512, SRCCOPY);
    ::GdiFlush();
  });
  std::printf(
      "(c) StretchBlt HALFTONE 512x512 -> 1024x1024: %.2f ms, %.1fx memcpy; "
      "DrawBitmapRect takes %.1fx its time\n",
      stretchSeconds * 1000, stretchSeconds / drawBaseline, drawSeconds / stretchSeconds);

  const bool withinGoal = decodeSeconds <= 20 * decodeBaseline;
  return decodedOK && roundTripOK && withinGoal ? 0 : 1;
}
