// CXImage.cpp - decoding, scaling and GDI forms of images.
#include "graphics/CXImage.h"

#include "graphics/CXBitmapDraw.h"
#include "graphics/CXColor.h"
#include "graphics/GeometryMath.h"
#include "io/CXPath.h"
#include "io/CXStreamFile.h"
#include "io/CXStreamStaticBuffer.h"

#include <cstring>
#include <new>
#include <vector>

namespace {

// The signatures that name a type, tried in order; the data must be longer than the
// signature.
struct Signature {
  // The count of bytes to compare is given explicitly, because several signatures contain zero
  // bytes that would end a C string.
  const char* bytes;
  size_t length;
  const char* typeId;
};
// Decode stops at the first entry that matches, so the order decides between entries that share
// leading bytes.
const Signature kSignatures[] = {
    {"\x89PNG\r\n\x1a\n", 8, "public.png"},
    {"\xFF\xD8\xFF", 3, "public.jpeg"},
    {"\x00\x00\x00\x0C\x6A\x50\x20\x20", 8, "public.jpeg"},
    {"\x0C\xED", 2, "public.tiff"},
    {"\x49\x20\x49", 3, "public.tiff"},
    {"\x49\x49\x2A\x00", 4, "public.tiff"},
    {"\x4D\x4D\x00\x2A", 4, "public.tiff"},
    {"\x4D\x4D\x00\x2B", 4, "public.tiff"},
    {"BM", 2, "com.microsoft.bmp"},
    {"\x00\x00\x0A\x00\x00\x00\x00\x00\x00\x00\x00\x00", 12, "image/x-tga"},
    {"\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00", 12, "image/x-tga"},
};

// Accepts the short name as well as the type id that LoadFromFile and the signature table produce.
bool IsBmpTypeId(const CXString& typeId) {
  return typeId == "bmp" || typeId == "com.microsoft.bmp";
}

}  // namespace

CXImage::~CXImage() {
  m_sizes.clear();
  m_drawn.Reset();
  UnregisterFromAll();
}

CXRefPtr<CXImage> CXImage::LoadFromFile(const CXString& path, const CXString& typeId) {
  CXStreamFile stream;
  if (!stream.Open(path, CXStreamFileMode::ReadExisting)) {
    return nullptr;
  }
  // An explicit type id wins over the extension. An extension not listed leaves the id empty, so
  // Decode sniffs the data's signature.
  CXString chosen = typeId;
  if (chosen.IsEmpty()) {
    if (PathHasExtension(path, "bmp")) {
      chosen = "com.microsoft.bmp";
    } else if (PathHasExtension(path, "png")) {
      chosen = "public.png";
    } else if (PathHasExtension(path, "jpg") || PathHasExtension(path, "jpeg")) {
      chosen = "public.jpeg";
    }
  }
  CXRefPtr<CXImage> image = ReadFromStream(stream, chosen);
  // The stream is closed whether or not decoding gave an image.
  stream.Close();
  return image;
}

CXRefPtr<CXImage> CXImage::ReadFromStream(CXStream& stream, const CXString& typeId) {
  const uint64_t available = stream.GetAvailable();
  // An empty stream, or one longer than 2147483647 bytes, is refused before any buffer is made.
  if (available == 0 || available > 2147483647u) {
    return nullptr;
  }
  std::vector<uint8_t> data(static_cast<size_t>(available));
  // A short read gives null rather than decoding part of the data.
  if (stream.Read(data.data(), available) != available) {
    return nullptr;
  }
  CXString type = typeId;  // Decoding may fill in a copy; the caller's stays as it was.
  return Decode(data.data(), available, type);
}

CXRefPtr<CXImage> CXImage::Decode(const void* data, uint64_t count, CXString& typeId) {
  if (data == nullptr || count == 0) {
    return nullptr;
  }
  // Only an empty type id is sniffed; a given one is used as it stands, even if the data
  // disagrees.
  if (typeId.IsEmpty()) {
    for (const Signature& signature : kSignatures) {
      // Because of the strict comparison, data exactly as long as a signature never matches it.
      if (count > signature.length && std::memcmp(data, signature.bytes, signature.length) == 0) {
        typeId = signature.typeId;
        break;
      }
    }
  }
  if (!IsBmpTypeId(typeId)) {
    return nullptr;  // Not supported: only BMP data is decoded.
  }
  CXRefPtr<CXImage> image = CXMakeRef<CXImage>();
  CXStreamStaticBuffer stream;
  stream.OpenReadOnly(data, count);
  // If the load fails, the new image is dropped and the result is null.
  if (image->m_bitmap.LoadBitmap(stream) != CXResult::OK) {
    return nullptr;
  }
  return image;
}

HBITMAP CXImage::CreateHBITMAPUnscaled() {
  int32_t width = 0;
  int32_t height = 0;
  m_bitmap.GetSize(width, height);
  // GetSize gives 0 by 0 without pixels, so an empty image yields no bitmap.
  if (width <= 0 || height <= 0) {
    return nullptr;
  }
  // GDI takes rows packed to whole words and pixels as blue, green, red, alpha: the store's
  // padded rows of red, green, blue, alpha are copied over row by row.
  const Box2i box = m_bitmap.GetBounds();
  // At four bytes per pixel every row is already a whole number of words, so rowBytes also serves
  // as the GDI stride: width 3 gives 12 bytes.
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  std::vector<uint8_t> packed;
  std::vector<float> row(static_cast<size_t>(width) * 4);
  // Only the large pixel buffer is guarded here; if it cannot be had, the result is null instead
  // of an exception reaching the caller.
  try {
    packed.resize(rowBytes * static_cast<size_t>(height));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  CXBitmapPixelBuffer buffer;
  // Row y of the GDI bitmap is row box.m_y0 + y of the store, read from the left edge of the
  // bounds.
  for (int32_t y = 0; y < height; ++y) {
    if (!m_bitmap.ReadPixels(box.m_x0, box.m_y0 + y, static_cast<uint32_t>(width), row.data(),
                             &buffer)) {
      continue;  // An unreadable row stays zero.
    }
    uint8_t* out = packed.data() + rowBytes * static_cast<size_t>(y);
    for (int32_t x = 0; x < width; ++x) {
      const float* rgba = row.data() + static_cast<size_t>(x) * 4;
      // ToPacked clamps and truncates each channel into 0xAABBGGRR. Example: (1, 0, 0.5, 1) packs
      // to 0xFF7F00FF and is stored below as bytes 0x7F, 0x00, 0xFF, 0xFF.
      const uint32_t value = CXColor::ToPacked(CXColor(rgba[0], rgba[1], rgba[2], rgba[3]));
      out[x * 4] = static_cast<uint8_t>(value >> 16);      // Blue.
      out[x * 4 + 1] = static_cast<uint8_t>(value >> 8);   // Green.
      out[x * 4 + 2] = static_cast<uint8_t>(value);        // Red.
      out[x * 4 + 3] = static_cast<uint8_t>(value >> 24);  // Alpha.
    }
  }
  // The description is one plane of 32-bit pixels with the word-aligned stride computed above.
  BITMAP description = {};
  description.bmType = 0;
  description.bmWidth = width;
  description.bmHeight = height;
  description.bmWidthBytes = static_cast<LONG>(rowBytes);
  description.bmPlanes = 1;
  description.bmBitsPixel = 32;
  description.bmBits = packed.data();
  return ::CreateBitmapIndirect(&description);  // GDI copies the pixels.
}

HBITMAP CXImage::CreateHBITMAP() {
  // The resolution is rounded first, so anything from 71.5 up to but not including 72.5 takes the
  // unscaled path.
  if (RoundHalfAwayFromZero(m_resolution) == 72.0f) {
    return CreateHBITMAPUnscaled();
  }
  int32_t width = 0;
  int32_t height = 0;
  m_bitmap.GetSize(width, height);
  // The pixel size is scaled by 72 over the resolution and rounded; for example, 300 pixels at 144
  // dots per inch gives 150.
  const uint32_t scaledWidth = FloatToUInt32(
      RoundHalfAwayFromZero(static_cast<float>(static_cast<uint32_t>(width) * 72u) / m_resolution));
  const uint32_t scaledHeight = FloatToUInt32(RoundHalfAwayFromZero(
      static_cast<float>(static_cast<uint32_t>(height) * 72u) / m_resolution));
  // When the rounded size equals the image's own size, Scaled returns this image itself. A size
  // that rounds to 0 gives null and so no bitmap.
  CXRefPtr<CXImage> scaled = Scaled(CXRefPtr<CXImage>(this), scaledWidth, scaledHeight);
  return scaled ? scaled->CreateHBITMAPUnscaled() : nullptr;
}

CXRefPtr<CXImage> CXImage::Scaled(CXRefPtr<CXImage> image, uint32_t width, uint32_t height) {
  if (!image) {
    return nullptr;
  }
  int32_t sourceWidth = 0;
  int32_t sourceHeight = 0;
  image->m_bitmap.GetSize(sourceWidth, sourceHeight);
  // This also catches an image without pixels, whose size reads as 0.
  if (sourceWidth == 0 || sourceHeight == 0 || width == 0 || height == 0) {
    return nullptr;
  }
  if (static_cast<uint32_t>(sourceWidth) == width &&
      static_cast<uint32_t>(sourceHeight) == height) {
    return image;
  }
  // Sizes that do not fit an int32_t are refused before the casts below.
  if (width > 2147483647u || height > 2147483647u) {
    return nullptr;
  }
  const int32_t w = static_cast<int32_t>(width);
  const int32_t h = static_cast<int32_t>(height);
  CXRefPtr<CXImage> copy = CXMakeRef<CXImage>();
  try {
    // Making the store or setting the bounds can throw bad_alloc; both that and a failed SetBounds
    // give null.
    copy->m_bitmap.EnsureStore(1);
    if (copy->m_bitmap.SetBounds(Box2i(0, 0, w, h)) != CXResult::OK) {
      return nullptr;
    }
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  // The whole new box is cleared before the source is drawn into it.
  ClearBitmapRect(copy->m_bitmap, Box2i(0, 0, w, h));
  const float fw = static_cast<float>(w);
  const float fh = static_cast<float>(h);
  // The quad covers the destination box corner for corner, and the texture coordinates run 0 to 1
  // over the whole source, so the source is stretched to w by h.
  const Vector2 corners[4] = {{0.0f, 0.0f}, {fw, 0.0f}, {fw, fh}, {0.0f, fh}};
  const Vector2 texture[4] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
  DrawBitmapQuad(image->m_bitmap, copy->m_bitmap, corners, texture);
  return copy;
}

CXRefPtr<UIBitmap> CXImage::GetUIBitmap() {
  // An unlocked first check of a reference copy. Once m_drawn is set, callers return here without
  // taking the lock.
  CXRefPtr<UIBitmap> drawn = m_drawn;
  if (drawn) {
    return drawn;
  }
  CXMutexLocker locker(&m_lock);
  // Checked again under the lock, since another thread may have set m_drawn after the unlocked
  // read. An image without pixels leaves it null, and each call tries again.
  if (!m_drawn && m_bitmap.HasPixels()) {
    CXRefPtr<UIBitmap> made = CXMakeRef<UIBitmap>();
    try {
      // If the copy throws bad_alloc, m_drawn stays null, so a later call tries again.
      made->CopyFrom(m_bitmap);
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    // The picture is prepared for GDI before it is stored in m_drawn.
    made->PrepareForGDI();
    m_drawn = std::move(made);
  }
  return m_drawn;
}

CXRefPtr<UIBitmap> CXImage::GetUIBitmapForSize(int32_t width, int32_t height) {
  // A flipped or empty destination has no size to scale to.
  if (width <= 0 || height <= 0) {
    return nullptr;
  }
  const Box2i box = m_bitmap.GetAllocatedBounds();
  // A request at exactly the allocated size uses the unscaled picture and never enters the size
  // map.
  if (m_bitmap.HasPixels() && WidthOf(box) == width && HeightOf(box) == height) {
    return GetUIBitmap();
  }
  CXRefPtr<CXImage> scaled;
  {
    CXMutexLocker locker(&m_lock);
    // operator[] makes a null entry for a new size. If Scaled fails, the entry stays null, so that
    // size is tried again on the next call.
    CXRefPtr<CXImage>& entry =
        m_sizes[{static_cast<uint32_t>(width), static_cast<uint32_t>(height)}];
    if (!entry) {
      entry = Scaled(CXRefPtr<CXImage>(this), static_cast<uint32_t>(width),
                     static_cast<uint32_t>(height));
    }
    scaled = entry;
  }
  // This runs outside the lock because Scaled can return this image itself, and its GetUIBitmap
  // takes m_lock.
  return scaled ? scaled->GetUIBitmap() : nullptr;
}
