// CXImage.h - a decoded picture that controls show: its pixels, the GDI bitmaps made for
// native controls, and the prepared pictures kept for each size it is drawn at.
//
// Ownership: counted; made with a count of 1. Immutable after decoding; the prepared
// pictures and scaled copies are made on first request and kept for the image's life.
// Threads: any thread; the lock guards the prepared picture and the map of sizes.
#pragma once

#include "graphics/CXBitmap.h"
#include "graphics/UIBitmap.h"
#include "foundation/CXMutex.h"
#include "foundation/CXRefPtr.h"
#include "foundation/CXString.h"
#include "foundation/DynamicReferenceCount.h"
#include "foundation/KeyedObject.h"

#include <windows.h>

#include <cstdint>
#include <map>
#include <utility>

class CXStream;

class CXImage final : public DynamicReferenceCount, public KeyedObject {
 public:
  CXImage() = default;

  // Null when the file cannot be opened or does not decode. An empty type id is chosen from
  // the extension: "bmp", "png", "jpg" and "jpeg" (any case).
  static CXRefPtr<CXImage> LoadFromFile(const CXString& path, const CXString& typeId);
  // Reads the whole stream (at most 2 GiB) and decodes it; null on a short read.
  static CXRefPtr<CXImage> ReadFromStream(CXStream& stream, const CXString& typeId);
  // An empty type id is sniffed from the data's signature and written back. Only BMP data
  // decodes; every other type gives null.
  static CXRefPtr<CXImage> Decode(const void* data, uint64_t count, CXString& typeId);

  // A new GDI bitmap of the pixels, owned by the caller: 32 bits per pixel in packed rows of
  // blue, green, red, alpha. CreateHBITMAP scales to 72 dots per inch first. Null without
  // pixels.
  HBITMAP CreateHBITMAP();
  HBITMAP CreateHBITMAPUnscaled();

  // Takes over the reference given. The source itself for its own size; null for a zero
  // size on either side or when the copy's pixels cannot be had.
  static CXRefPtr<CXImage> Scaled(CXRefPtr<CXImage> image, uint32_t width, uint32_t height);

  // The pixels prepared for blending, made once; null without pixels.
  CXRefPtr<UIBitmap> GetUIBitmap();
  // The prepared picture of a copy scaled to this size, made once per size; the unscaled one
  // at the image's own size. Null for a size that is not positive.
  CXRefPtr<UIBitmap> GetUIBitmapForSize(int32_t width, int32_t height);

  // The size of the bitmap's box (0, 0 without pixels); returns the width.
  int32_t GetSize(int32_t& width, int32_t& height) const { return m_bitmap.GetSize(width, height); }
  const CXBitmap& GetBitmap() const { return m_bitmap; }
  float GetResolution() const { return m_resolution; }

 private:
  ~CXImage() override;

  CXBitmap m_bitmap;
  CXRefPtr<UIBitmap> m_drawn;  // Guarded by m_lock (made under it, read by reference copy).
  CXMutex m_lock;
  std::map<std::pair<uint32_t, uint32_t>, CXRefPtr<CXImage>> m_sizes;  // Guarded by m_lock.
  float m_resolution = 72.0f;  // Dots per inch; nothing in this program changes it.
};
