// ZarnGrafBitmap.cpp - bitmap and image drawing of the drawing context.
#include "graphics/ZarnGraf.h"

#include "graphics/CXImage.h"
#include "graphics/GeometryMath.h"
#include "graphics/UIBitmap.h"
#include "graphics/ZarnDibSection.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// A top-down 32-bit DIB section holding the picture's prepared pixels row by row, whatever
// the store's row padding and whatever the screen's depth. Null when it cannot be made.
HBITMAP MakeGdiBitmap(UIBitmap& bitmap, int32_t width, int32_t height) {
  void* bits = nullptr;
  const HBITMAP section = CreateTopDownDibSection(nullptr, width, height, &bits);
  if (section == nullptr || bits == nullptr) {
    return section;
  }
  const Box2i box = bitmap.GetAllocatedBounds();
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  std::vector<float> row(static_cast<size_t>(width) * 4);
  CXBitmapPixelBuffer buffer;
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* out = static_cast<uint8_t*>(bits) + rowBytes * static_cast<size_t>(y);
    if (!bitmap.ReadPixels(box.m_x0, box.m_y0 + y, static_cast<uint32_t>(width), row.data(),
                           &buffer)) {
      std::memset(out, 0, rowBytes);
      continue;
    }
    // The prepared pixels already read blue, green, red, alpha in the bytes of the packed
    // colour: copied over as they are.
    for (int32_t x = 0; x < width; ++x) {
      const float* rgba = row.data() + static_cast<size_t>(x) * 4;
      const uint32_t value = CXColor::ToPacked(CXColor(rgba[0], rgba[1], rgba[2], rgba[3]));
      std::memcpy(out + static_cast<size_t>(x) * 4, &value, 4);
    }
  }
  ::GdiFlush();
  return section;
}

}  // namespace

void ZarnGraf::DrawBitmap(UIBitmap* bitmap, const Box2i& destination, float opacity) {
  if (bitmap == nullptr || !bitmap->HasPixels()) {
    FillRect(destination, CXColor(1.0f, 0.0f, 0.0f, opacity));
    return;
  }
  const Box2i target = Box2i::Translated(destination, m_offset);
  int32_t width = 0;
  int32_t height = 0;
  bitmap->GetSize(width, height);
  if (width <= 0 || height <= 0) {
    return;
  }
  if (bitmap->GetHBITMAP() == nullptr) {
    ::SetStretchBltMode(m_dc, COLORONCOLOR);
    bitmap->SetHBITMAP(MakeGdiBitmap(*bitmap, width, height));
  }
  const HDC memory = ::CreateCompatibleDC(m_dc);
  if (memory == nullptr) {
    return;
  }
  const HGDIOBJ previous = ::SelectObject(memory, bitmap->GetHBITMAP());
  BLENDFUNCTION blend = {};
  blend.BlendOp = AC_SRC_OVER;
  blend.BlendFlags = 0;
  blend.SourceConstantAlpha =
      static_cast<BYTE>(std::clamp(FloatToInt32(static_cast<double>(opacity) * 255.0), 0, 255));
  blend.AlphaFormat = AC_SRC_ALPHA;
  ::AlphaBlend(m_dc, target.m_x0, target.m_y0, WidthOf(target), HeightOf(target), memory, 0, 0,
               width, height, blend);
  ::SelectObject(memory, previous);
  ::DeleteDC(memory);
}

void ZarnGraf::DrawImage(const CXRefPtr<CXImage>& image, const Box2i& destination, float opacity) {
  if (!image) {
    return;
  }
  const CXRefPtr<UIBitmap> bitmap =
      image->GetUIBitmapForSize(WidthOf(destination), HeightOf(destination));
  if (bitmap) {
    DrawBitmap(bitmap.Get(), destination, opacity);
  }
}
