// CXBitmapDataStore.h - where a bitmap's encoded pixels live: the store interface and the
// contiguous ("traditional") store.
//
// Coordinates are int32, counts are pixels. Threads: one thread uses a store at a time.
#pragma once

#include "graphics/Box2i.h"
#include "graphics/CXBitmapPixelBuffer.h"


#include <cstdint>
#include <memory>

constexpr uint32_t kCXBitmapStoreKindTraditional = 0x54524144;  // 'TRAD'
constexpr uint32_t kCXBitmapStoreKindSparse = 0x53504152;       // 'SPAR'

class CXBitmapDataStore {
 public:
  CXBitmapDataStore() = default;
  virtual ~CXBitmapDataStore() = default;
  CXBitmapDataStore(const CXBitmapDataStore&) = delete;
  CXBitmapDataStore& operator=(const CXBitmapDataStore&) = delete;

  // A box of pixels and a pixel size; what the store held is dropped. Throws std::bad_alloc
  // when the pixel memory cannot be had.
  virtual void SetBounds(const Box2i& box, uint32_t bytesPerPixel) = 0;
  // A store of the same kind with the same content. Throws std::bad_alloc.
  virtual std::unique_ptr<CXBitmapDataStore> Clone() const = 0;
  virtual uint32_t GetKind() const = 0;
  // The box last given to SetBounds.
  virtual Box2i GetBounds() const = 0;
  // The box in which pixels exist.
  virtual Box2i GetAllocatedBounds() const = 0;
  virtual uint32_t GetBytesPerPixel() const = 0;
  // count pixels from (x, y) into the buffer.
  virtual bool ReadPixels(int32_t x, int32_t y, uint32_t count, CXBitmapPixelBuffer& buffer) = 0;
  // count pixels from the buffer to (x, y).
  virtual bool WritePixels(int32_t x,
                           int32_t y,
                           uint32_t count,
                           const CXBitmapPixelBuffer& buffer) = 0;
  virtual void ErasePixels(int32_t x, int32_t y, uint32_t count) = 0;
  virtual bool ContainsPixel(int32_t x, int32_t y) const = 0;
  // The first stored span at or after (x, y) in row order.
  virtual bool GetRowExtent(int32_t x,
                            int32_t y,
                            int32_t& spanX,
                            int32_t& spanY,
                            uint32_t& count) const = 0;
  // Null outside the pixels or when they are not contiguous.
  virtual uint8_t* GetPixelAddress(int32_t /*x*/, int32_t /*y*/) { return nullptr; }
  virtual uint32_t GetRowStride() const { return 0; }
};

// One zero-filled block of rows, top row first, so the drawing context can hand the memory
// and stride to GDI as they are. Layout mode 0 pads rows to 32 bytes, mode 2 rounds both
// sizes up to powers of two (at least 8), any other mode packs rows.
class CXBitmapDataStore_Traditional final : public CXBitmapDataStore {
 public:
  explicit CXBitmapDataStore_Traditional(int32_t layoutMode = 0) : m_layoutMode(layoutMode) {}
  ~CXBitmapDataStore_Traditional() override;

  void SetBounds(const Box2i& box, uint32_t bytesPerPixel) override;
  std::unique_ptr<CXBitmapDataStore> Clone() const override;
  uint32_t GetKind() const override { return kCXBitmapStoreKindTraditional; }
  Box2i GetBounds() const override { return m_requestedBox; }
  Box2i GetAllocatedBounds() const override { return m_allocatedBox; }
  uint32_t GetBytesPerPixel() const override { return m_bytesPerPixel; }
  bool ReadPixels(int32_t x, int32_t y, uint32_t count, CXBitmapPixelBuffer& buffer) override;
  bool WritePixels(int32_t x,
                   int32_t y,
                   uint32_t count,
                   const CXBitmapPixelBuffer& buffer) override;
  // Nothing: every pixel of the block exists.
  void ErasePixels(int32_t x, int32_t y, uint32_t count) override;
  bool ContainsPixel(int32_t x, int32_t y) const override;
  // Every row is one span across the allocated width.
  bool GetRowExtent(int32_t x,
                    int32_t y,
                    int32_t& spanX,
                    int32_t& spanY,
                    uint32_t& count) const override;
  uint8_t* GetPixelAddress(int32_t x, int32_t y) override;
  uint32_t GetRowStride() const override { return m_rowStride; }

  // The row stride and allocated size a box of this size gets in a layout mode, in 64 bits.
  struct Layout {
    uint64_t rowStride;
    uint64_t allocatedWidth;
    uint64_t allocatedHeight;
  };
  static Layout ComputeLayout(int32_t layoutMode,
                              uint64_t width,
                              uint64_t height,
                              uint32_t bytesPerPixel);

 private:
  void FreePixels();
  // The address of (x, y) when count pixels from there lie inside the allocated box.
  uint8_t* SpanAddress(int32_t x, int32_t y, uint32_t count) const;

  int32_t m_layoutMode;
  uint32_t m_allocatedWidth = 0;
  uint32_t m_allocatedHeight = 0;
  uint32_t m_rowStride = 0;
  uint32_t m_bytesPerPixel = 4;
  uint8_t* m_pixels = nullptr;  // Owned when m_ownsMemory; zero-filled when allocated.
  bool m_ownsMemory = true;
  Box2i m_requestedBox;
  Box2i m_allocatedBox;
};
