// CXBitmapDataStore_Sparse.h - a pixel store that keeps only the runs of pixels written.
//
// Each row that holds pixels has a sorted list of runs that never overlap or touch; run
// memory comes from the store's own block pool. Writes are not limited to the requested
// box. Threads: one thread uses a store at a time.
#pragma once

#include "graphics/CXBitmapDataStore.h"
#include "graphics/CXBitmapSparsePool.h"

#include <cstdint>
#include <map>
#include <vector>

// A run of count pixels from column first; its bytes come from the store's pool.
struct CXBitmapSparseRun {
  int32_t first = 0;
  int32_t count = 0;
  uint8_t* pixels = nullptr;
};

class CXBitmapDataStore_Sparse final : public CXBitmapDataStore {
 public:
  CXBitmapDataStore_Sparse() = default;
  ~CXBitmapDataStore_Sparse() override;

  // Every run dropped, the rows emptied, the pool reset.
  void Clear();

  // The requested box becomes the box (empty without area); the written extent is emptied.
  void SetBounds(const Box2i& box, uint32_t bytesPerPixel) override;
  std::unique_ptr<CXBitmapDataStore> Clone() const override;
  uint32_t GetKind() const override { return kCXBitmapStoreKindSparse; }
  Box2i GetBounds() const override { return m_requestedBox; }
  // The requested box united with the extent of every span written since SetBounds.
  Box2i GetAllocatedBounds() const override;
  uint32_t GetBytesPerPixel() const override { return m_bytesPerPixel; }
  // True when a run overlaps the span; pixels no run holds stay zero in a zeroed buffer.
  bool ReadPixels(int32_t x, int32_t y, uint32_t count, CXBitmapPixelBuffer& buffer) override;
  // The buffer must hold exactly count pixels. Touching and overlapping runs merge; the
  // written pixels win.
  bool WritePixels(int32_t x,
                   int32_t y,
                   uint32_t count,
                   const CXBitmapPixelBuffer& buffer) override;
  void ErasePixels(int32_t x, int32_t y, uint32_t count) override;
  bool ContainsPixel(int32_t x, int32_t y) const override;
  bool GetRowExtent(int32_t x,
                    int32_t y,
                    int32_t& spanX,
                    int32_t& spanY,
                    uint32_t& count) const override;

  // The runs of a row in column order; empty for a row without pixels.
  std::vector<CXBitmapSparseRun> GetRuns(int32_t y) const;
  size_t GetRowCount() const { return m_rows.size(); }

  // Run memory operations, each taking new memory from the pool and giving the old back.
  // n pixels, the first min(old, n) kept.
  void ResizeRun(CXBitmapSparseRun& run, int32_t n);
  // n unset pixels in front; the old ones move up by n.
  void GrowRunFront(CXBitmapSparseRun& run, int32_t n);
  // n pixels copied from source, or left unset for a null source.
  void SetRunData(CXBitmapSparseRun& run, const uint8_t* source, int32_t n);

 private:
  using Row = std::vector<CXBitmapSparseRun>;

  size_t BytesOf(int64_t pixels) const { return static_cast<size_t>(pixels) * m_bytesPerPixel; }
  void FreeRun(CXBitmapSparseRun& run);
  void CopyRowsFrom(const CXBitmapDataStore_Sparse& other);
  void GrowExtent(int32_t x, int32_t y, uint32_t count);

  uint32_t m_bytesPerPixel = 0;
  CXBitmapSparsePool m_pool;
  std::map<int32_t, Row> m_rows;
  Box2i m_requestedBox;
  Box2i m_writtenExtent;
};
