// CXBitmap.h - the framework's in-memory image: a data store of encoded pixels and the
// encoding that reads and writes them as float RGBA.
//
// A new bitmap has neither store nor encoding; SetBounds or EnsureStore makes a contiguous
// store with the ABGR8888 encoding. Threads: one thread uses a bitmap at a time.
#pragma once

#include "graphics/Box2i.h"
#include "graphics/CXBitmapDataStore.h"
#include "graphics/CXBitmapPixelBuffer.h"
#include "graphics/CXBitmapPixelEncoding.h"

#include "io/CXStream.h"
#include "foundation/CXResult.h"
#include "foundation/CXStringArgument.h"
#include "foundation/KeyedObject.h"

#include <cstdint>
#include <memory>

class CXBitmap : public KeyedObject {
 public:
  CXBitmap() = default;
  // Releases the pixels, deletes the store and the encoding, then leaves every register.
  ~CXBitmap() override;

  // A contiguous store in this layout mode and the ABGR8888 encoding, when the bitmap has
  // neither. Images pass mode 1 for resized copies, everything else 0.
  void EnsureStore(int32_t layoutMode);
  // Gives the store this box at the encoding's pixel size, making the store first when
  // missing. Throws std::bad_alloc when the pixel memory cannot be had; otherwise OK.
  virtual CXResult SetBounds(const Box2i& box);
  // The store keeps no pixels: box (0, 0, 0, 0), not flagged, and pixel size 0.
  virtual void ReleasePixels();
  void FreeStore();
  // Replaces this bitmap's store and encoding by clones of the other's. Throws
  // std::bad_alloc, leaving this bitmap without a store.
  void CopyFrom(const CXBitmap& other);

  // Empty boxes and size 0 without a store.
  Box2i GetBounds() const;
  Box2i GetAllocatedBounds() const;
  // The width of GetBounds, also returned.
  int32_t GetSize(int32_t& width, int32_t& height) const;
  uint8_t* GetPixelData();
  uint32_t GetRowStride() const;
  bool HasPixels() const { return m_store != nullptr; }

  // One pixel as 0xAABBGGRR; nothing happens without a store.
  void SetPixel(int32_t x, int32_t y, uint32_t packed);
  // 0 without a store, or when the pixel cannot be read or decoded.
  uint32_t GetPixel(int32_t x, int32_t y) const;
  // count pixels of 4 floats each; buffer is the caller's to keep one allocation over many
  // calls, or null for a fresh one. False without a store or when a step fails.
  bool WritePixels(int32_t x,
                   int32_t y,
                   uint32_t count,
                   const float* rgba,
                   CXBitmapPixelBuffer* buffer);
  bool ReadPixels(int32_t x,
                  int32_t y,
                  uint32_t count,
                  float* rgba,
                  CXBitmapPixelBuffer* buffer) const;
  // Fills the allocated box with transparent white.
  void Clear();

  CXBitmapDataStore* GetStore() const { return m_store.get(); }
  CXBitmapPixelEncoding* GetEncoding() const { return m_encoding.get(); }

  // Reads an uncompressed BMP file of 8, 24 or 32 bits per pixel into a fresh store.
  // BrokenPipe (-4) for a stream that is not open, NotSupported (-2) for a file that is not
  // "BM", BadData (-12) for another bit count or a size the reader refuses (negative width,
  // height -2147483648, more than 256 MiB of pixels), or the stream's own code when it fails
  // while skipping to the rows or inside them. On failure the bitmap keeps its fresh empty
  // store, or the rows read so far with the rest zero.
  [[nodiscard]] CXResult LoadBitmap(CXStream& stream);
  // "bmp" or "com.microsoft.bmp": LoadBitmap; any other type: NotSupported, bitmap untouched.
  [[nodiscard]] CXResult LoadByType(CXStream& stream, CXStringArgument type);

  // The most pixel memory LoadBitmap allocates for one file.
  static constexpr uint64_t kMaxLoadedPixelBytes = 256ull * 1024 * 1024;

 private:
  std::unique_ptr<CXBitmapDataStore> m_store;
  std::unique_ptr<CXBitmapPixelEncoding> m_encoding;
};
