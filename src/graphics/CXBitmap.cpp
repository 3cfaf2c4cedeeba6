// CXBitmap.cpp - bitmaps over a data store and a pixel encoding.
#include "graphics/CXBitmap.h"

#include "graphics/CXBitmapDraw.h"
#include "graphics/CXColor.h"


CXBitmap::~CXBitmap() {
  // Not through the virtual table: a derived part is already gone.
  if (m_store != nullptr) {
    CXBitmap::ReleasePixels();
  }
  m_store.reset();
  m_encoding.reset();
  UnregisterFromAll();
}

void CXBitmap::EnsureStore(int32_t layoutMode) {
  // Either half alone also returns early; SetBounds is the caller that replaces a lone half.
  if (m_store != nullptr || m_encoding != nullptr) {
    return;
  }
  m_store = std::make_unique<CXBitmapDataStore_Traditional>(layoutMode);
  m_encoding = std::make_unique<CXBitmapPixelEncoding_ABGR8888>();
}

CXResult CXBitmap::SetBounds(const Box2i& box) {
  if (m_store == nullptr || m_encoding == nullptr) {
    FreeStore();  // A lone half of the pair is replaced with the other.
    EnsureStore(0);
  }
  // The pixel size comes from the encoding, so the store and the encoding agree on bytes per
  // pixel.
  m_store->SetBounds(box, m_encoding->GetBytesPerPixel());
  return CXResult::OK;
}

void CXBitmap::ReleasePixels() {
  if (m_store != nullptr) {
    m_store->SetBounds(Box2i(0, 0, 0, 0), 0);  // Allocates nothing.
  }
}

void CXBitmap::FreeStore() {
  m_store.reset();
  m_encoding.reset();
}

void CXBitmap::CopyFrom(const CXBitmap& other) {
  // Without this check, ReleasePixels and FreeStore would drop the other bitmap's store before it
  // could be cloned.
  if (&other == this) {
    return;
  }
  ReleasePixels();
  FreeStore();
  if (other.m_store != nullptr) {
    // Both clones are made into locals first, so a throw from the encoding's Clone frees the store
    // clone instead of leaving it assigned alone.
    std::unique_ptr<CXBitmapDataStore> store = other.m_store->Clone();
    std::unique_ptr<CXBitmapPixelEncoding> encoding =
        other.m_encoding != nullptr ? other.m_encoding->Clone() : nullptr;
    m_store = std::move(store);
    m_encoding = std::move(encoding);
  }
}

Box2i CXBitmap::GetBounds() const {
  return m_store != nullptr ? m_store->GetBounds() : Box2i::Empty();
}

Box2i CXBitmap::GetAllocatedBounds() const {
  return m_store != nullptr ? m_store->GetAllocatedBounds() : Box2i::Empty();
}

int32_t CXBitmap::GetSize(int32_t& width, int32_t& height) const {
  width = 0;
  height = 0;
  if (m_store != nullptr) {
    const Box2i bounds = m_store->GetBounds();
    // Unsigned subtraction wraps instead of overflowing a signed int: bounds x0 = -5, x1 = 10 give
    // 15; a store whose bounds are (0, 0, 0, 0) gives 0.
    width = static_cast<int32_t>(static_cast<uint32_t>(bounds.m_x1) -
                                 static_cast<uint32_t>(bounds.m_x0));
    height = static_cast<int32_t>(static_cast<uint32_t>(bounds.m_y1) -
                                  static_cast<uint32_t>(bounds.m_y0));
  }
  return width;
}

uint8_t* CXBitmap::GetPixelData() {
  // This is the address of pixel (0, 0), not of the box's corner, so it is null when (0, 0) lies
  // outside the allocated box or the store is not contiguous.
  return m_store != nullptr ? m_store->GetPixelAddress(0, 0) : nullptr;
}

uint32_t CXBitmap::GetRowStride() const {
  return m_store != nullptr ? m_store->GetRowStride() : 0;
}

void CXBitmap::SetPixel(int32_t x, int32_t y, uint32_t packed) {
  if (m_store == nullptr || m_encoding == nullptr) {
    return;
  }
  const float unit = 1.0f / 255.0f;
  // In 0xAABBGGRR the low byte is red and the top byte alpha, each scaled to 0..1; 0x80FF0000
  // gives red 0, green 0, blue 1, alpha 128/255.
  const float rgba[4] = {
      static_cast<float>(packed & 0xFF) * unit, static_cast<float>((packed >> 8) & 0xFF) * unit,
      static_cast<float>((packed >> 16) & 0xFF) * unit, static_cast<float>(packed >> 24) * unit};
  CXBitmapPixelBuffer buffer;
  if (m_encoding->EncodePixels(buffer, 1, rgba)) {
    static_cast<void>(m_store->WritePixels(x, y, 1, buffer));  // Outside: nothing to write.
  }
}

uint32_t CXBitmap::GetPixel(int32_t x, int32_t y) const {
  float rgba[4];
  if (!ReadPixels(x, y, 1, rgba, nullptr)) {
    return 0;
  }
  return CXColor::ToPacked(CXColor(rgba[0], rgba[1], rgba[2], rgba[3]));
}

bool CXBitmap::WritePixels(int32_t x,
                           int32_t y,
                           uint32_t count,
                           const float* rgba,
                           CXBitmapPixelBuffer* buffer) {
  if (m_store == nullptr || m_encoding == nullptr) {
    return false;
  }
  CXBitmapPixelBuffer fresh;
  CXBitmapPixelBuffer& pixels = buffer != nullptr ? *buffer : fresh;
  // The encoding runs first, and the short-circuit writes to the store only when it succeeds, so a
  // failed encode never writes buffer bytes.
  return m_encoding->EncodePixels(pixels, count, rgba) && m_store->WritePixels(x, y, count, pixels);
}

bool CXBitmap::ReadPixels(int32_t x,
                          int32_t y,
                          uint32_t count,
                          float* rgba,
                          CXBitmapPixelBuffer* buffer) const {
  if (m_store == nullptr || m_encoding == nullptr) {
    return false;
  }
  CXBitmapPixelBuffer fresh;
  CXBitmapPixelBuffer& pixels = buffer != nullptr ? *buffer : fresh;
  // This is the reverse order of WritePixels: raw bytes come out of the store, then are decoded
  // into count times 4 floats.
  return m_store->ReadPixels(x, y, count, pixels) && m_encoding->DecodePixels(pixels, count, rgba);
}

void CXBitmap::Clear() {
  // It uses the allocated box, not the requested one, so the padding pixels a layout mode adds are
  // cleared too.
  ClearBitmapRect(*this, GetAllocatedBounds());
}

CXResult CXBitmap::LoadByType(CXStream& stream, CXStringArgument type) {
  const std::string_view text = type.AsStringView();
  // The comparison is exact and case-sensitive: "BMP" is not supported.
  if (text != "bmp" && text != "com.microsoft.bmp") {
    return CXResult::NotSupported;
  }
  return LoadBitmap(stream);
}
