// CXBitmapDataStore_Sparse.cpp - rows of pixel runs over a block pool.
#include "graphics/CXBitmapDataStore_Sparse.h"

#include "graphics/GeometryMath.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// The column after a run's last pixel, in plain int32 arithmetic.
int32_t EndOf(const CXBitmapSparseRun& run) {
  return WrappingAdd(run.first, run.count);
}

void CopyBytes(uint8_t* destination, const uint8_t* source, size_t n) {
  // Empty copies are skipped, so memmove never sees the null pointer of a run that has no pixels.
  if (n != 0) {
    std::memmove(destination, source, n);
  }
}

}  // namespace

CXBitmapDataStore_Sparse::~CXBitmapDataStore_Sparse() {
  Clear();
}

void CXBitmapDataStore_Sparse::Clear() {
  for (auto& [y, row] : m_rows) {
    for (CXBitmapSparseRun& run : row) {
      run.count = 0;
    }
  }
  m_rows.clear();
  m_pool.Reset();
}

void CXBitmapDataStore_Sparse::SetBounds(const Box2i& box, uint32_t bytesPerPixel) {
  // Widths are taken in 64 bits; a box with non-positive width or height becomes the empty box,
  // and every written row is dropped below.
  const bool hasArea = static_cast<int64_t>(box.m_x1) - box.m_x0 > 0 &&
                       static_cast<int64_t>(box.m_y1) - box.m_y0 > 0;
  m_requestedBox = hasArea ? box : Box2i::Empty();
  m_writtenExtent = Box2i::Empty();
  m_bytesPerPixel = bytesPerPixel;
  Clear();
}

Box2i CXBitmapDataStore_Sparse::GetAllocatedBounds() const {
  // WritePixels does not check spans against the requested box, so writes outside it widen these
  // bounds through the written extent.
  return Box2i::Union(m_requestedBox, m_writtenExtent);
}

void CXBitmapDataStore_Sparse::FreeRun(CXBitmapSparseRun& run) {
  if (run.pixels != nullptr) {
    m_pool.Free(BytesOf(run.count), run.pixels);
  }
  run.pixels = nullptr;
  run.count = 0;
}

void CXBitmapDataStore_Sparse::ResizeRun(CXBitmapSparseRun& run, int32_t n) {
  // Growing keeps the existing pixels at the front and leaves the new tail for the caller;
  // shrinking keeps the first n pixels.
  auto* pixels = static_cast<uint8_t*>(m_pool.Allocate(BytesOf(n)));
  CopyBytes(pixels, run.pixels, BytesOf(std::min(run.count, n)));
  FreeRun(run);
  run.pixels = pixels;
  run.count = n;
}

void CXBitmapDataStore_Sparse::GrowRunFront(CXBitmapSparseRun& run, int32_t n) {
  const int32_t count = WrappingAdd(run.count, n);
  // The old pixels move n pixels right; the first n are left for the caller to write.
  auto* pixels = static_cast<uint8_t*>(m_pool.Allocate(BytesOf(count)));
  CopyBytes(pixels + BytesOf(n), run.pixels, BytesOf(run.count));
  FreeRun(run);
  run.pixels = pixels;
  run.count = count;
}

void CXBitmapDataStore_Sparse::SetRunData(CXBitmapSparseRun& run,
                                          const uint8_t* source,
                                          int32_t n) {
  auto* pixels = static_cast<uint8_t*>(m_pool.Allocate(BytesOf(n)));
  // A null source leaves the new block uncopied; the merge in WritePixels fills it run by run.
  if (source != nullptr) {
    CopyBytes(pixels, source, BytesOf(n));
  }
  FreeRun(run);
  run.pixels = pixels;
  run.count = n;
}

void CXBitmapDataStore_Sparse::GrowExtent(int32_t x, int32_t y, uint32_t count) {
  constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();
  if (static_cast<int64_t>(y) + 1 > kInt32Max || static_cast<int64_t>(x) + count > kInt32Max) {
    return;  // The span's box cannot be written down; the extent stays as it was.
  }
  const Box2i span(x, y, static_cast<int32_t>(x + static_cast<int64_t>(count)), y + 1);
  m_writtenExtent = Box2i::IsEmpty(m_writtenExtent) ? span : Box2i::Union(m_writtenExtent, span);
}

bool CXBitmapDataStore_Sparse::WritePixels(int32_t x,
                                           int32_t y,
                                           uint32_t count,
                                           const CXBitmapPixelBuffer& buffer) {
  // The buffer must hold exactly count pixels, no more.
  if (buffer.GetSize() != static_cast<uint64_t>(count) * m_bytesPerPixel) {
    return false;
  }
  // A span past the last int32 column has no end a run could hold: refused, nothing stored.
  if (static_cast<int64_t>(x) + count > std::numeric_limits<int32_t>::max()) {
    return false;
  }
  // A zero count stores nothing and creates no row.
  if (count == 0) {
    return true;
  }
  GrowExtent(x, y, count);
  const int32_t length = static_cast<int32_t>(count);
  const uint8_t* data = buffer.GetData();
  Row& row = m_rows[y];
  const int32_t end = WrappingAdd(x, length);

  // Runs in a row stay sorted by first and disjoint. The scan records where a new run would go and
  // the range of runs that overlap the span or touch it at either end; a run starting exactly at
  // end is noted too, so adjacent runs merge.
  size_t insertAt = row.size();
  size_t firstNoted = row.size();
  size_t lastNoted = row.size();
  for (size_t index = 0; index < row.size(); ++index) {
    const CXBitmapSparseRun& run = row[index];
    if (run.first > end) {
      insertAt = index;
      break;
    }
    if (EndOf(run) >= x) {  // Overlaps or touches the span.
      if (firstNoted == row.size()) {
        firstNoted = index;
      }
      lastNoted = index;
    }
  }
  if (firstNoted == row.size()) {
    // No run touches the span, so it becomes a new run at its sorted place: runs [0, 5) and [10,
    // 15) with x = 6, count 2 get [6, 8) inserted between them.
    CXBitmapSparseRun run;
    run.first = x;
    SetRunData(run, data, length);
    row.insert(row.begin() + static_cast<ptrdiff_t>(insertAt), run);
    return true;
  }

  CXBitmapSparseRun& first = row[firstNoted];
  // The span lies within one run, so it is overwritten in place with no allocation.
  if (x >= first.first && end <= EndOf(first)) {
    CopyBytes(first.pixels + BytesOf(static_cast<int64_t>(x) - first.first), data, BytesOf(length));
    return true;
  }
  if (firstNoted == lastNoted) {
    // A single touching run is extended: run [5, 9) with x = 2, count 3 grows 3 pixels at the
    // front to [2, 9), then the data is copied at offset 0.
    if (x < first.first) {
      GrowRunFront(first, WrappingSubtract(first.first, x));
      first.first = x;
    }
    if (end > EndOf(first)) {
      ResizeRun(first, WrappingSubtract(end, first.first));
    }
    CopyBytes(first.pixels + BytesOf(static_cast<int64_t>(x) - first.first), data, BytesOf(length));
    return true;
  }

  // Several runs touch the span: one run from the leftmost start to the rightmost end.
  CXBitmapSparseRun merged;
  merged.first = std::min(x, first.first);
  const int32_t mergedEnd = std::max(end, EndOf(row[lastNoted]));
  // The block is allocated without copying; the old runs and then the span fill it.
  SetRunData(merged, nullptr, WrappingSubtract(mergedEnd, merged.first));
  for (size_t index = firstNoted; index <= lastNoted; ++index) {
    CXBitmapSparseRun& run = row[index];
    CopyBytes(merged.pixels + BytesOf(static_cast<int64_t>(run.first) - merged.first), run.pixels,
              BytesOf(run.count));
    FreeRun(run);
  }
  // The span is copied after the old runs, so the new pixels win where they overlap; every gap
  // between noted runs lies inside [x, end), so no part of the merged run is left unwritten.
  CopyBytes(merged.pixels + BytesOf(static_cast<int64_t>(x) - merged.first), data, BytesOf(length));
  // The merged run takes the first noted slot, and the already freed runs after it are erased.
  row[firstNoted] = merged;
  row.erase(row.begin() + static_cast<ptrdiff_t>(firstNoted) + 1,
            row.begin() + static_cast<ptrdiff_t>(lastNoted) + 1);
  return true;
}

bool CXBitmapDataStore_Sparse::ReadPixels(int32_t x,
                                          int32_t y,
                                          uint32_t count,
                                          CXBitmapPixelBuffer& buffer) {
  // With no row at y the result is false, and the buffer is left as it was.
  const auto found = m_rows.find(y);
  if (found == m_rows.end()) {
    return false;
  }
  // The buffer is sized for count pixels first; bytes that no run covers are left as Fill leaves
  // them.
  if (!buffer.Fill(nullptr, static_cast<uint64_t>(count) * m_bytesPerPixel)) {
    return false;
  }
  const int64_t end = static_cast<int64_t>(x) + count;
  bool overlapped = false;
  for (const CXBitmapSparseRun& run : found->second) {
    const int64_t runEnd = static_cast<int64_t>(run.first) + run.count;
    const int64_t from = std::max<int64_t>(x, run.first);
    const int64_t to = std::min(end, runEnd);
    if (from < to) {
      overlapped = true;
      CopyBytes(buffer.GetData() + BytesOf(from - x), run.pixels + BytesOf(from - run.first),
                BytesOf(to - from));
    }
    // Because runs are sorted, a run that reaches end or beyond is the last one that can overlap.
    if (runEnd >= end) {
      break;
    }
  }
  return overlapped;
}

void CXBitmapDataStore_Sparse::ErasePixels(int32_t x, int32_t y, uint32_t count) {
  const auto found = m_rows.find(y);
  if (found == m_rows.end()) {
    return;
  }
  Row& row = found->second;
  const int64_t end = static_cast<int64_t>(x) + count;
  for (size_t index = 0; index < row.size();) {
    CXBitmapSparseRun& run = row[index];
    const int64_t runEnd = static_cast<int64_t>(run.first) + run.count;
    if (runEnd <= x) {
      ++index;
      continue;
    }
    if (run.first >= end) {
      break;
    }
    // The span lies strictly inside the run, so the tail is copied out before the resize frees the
    // run's block, then inserted after the shortened head: run [2, 10) erased at x = 4, count 3
    // leaves [2, 4) and [7, 10).
    if (run.first < x && runEnd > end) {
      CXBitmapSparseRun tail;
      tail.first = static_cast<int32_t>(end);
      SetRunData(tail, run.pixels + BytesOf(end - run.first), static_cast<int32_t>(runEnd - end));
      ResizeRun(run, WrappingSubtract(x, run.first));
      row.insert(row.begin() + static_cast<ptrdiff_t>(index) + 1, tail);
      break;
    }
    // Only the run's right part overlaps, so the run is cut back to end at x.
    if (run.first < x) {
      ResizeRun(run, WrappingSubtract(x, run.first));
      ++index;
      continue;
    }
    // Only the run's left part overlaps, so the run is replaced by its tail from end; no later run
    // can overlap.
    if (runEnd > end) {
      CXBitmapSparseRun tail;
      tail.first = static_cast<int32_t>(end);
      SetRunData(tail, run.pixels + BytesOf(end - run.first), static_cast<int32_t>(runEnd - end));
      FreeRun(run);
      run = tail;
      break;
    }
    // The run is wholly covered, so it is freed and erased; index stays, since the next run slides
    // into its slot.
    FreeRun(run);
    row.erase(row.begin() + static_cast<ptrdiff_t>(index));
  }
  // Rows are never kept empty, which GetRowExtent relies on when it takes a row's front run.
  if (row.empty()) {
    m_rows.erase(found);
  }
}

bool CXBitmapDataStore_Sparse::ContainsPixel(int32_t x, int32_t y) const {
  const auto found = m_rows.find(y);
  if (found == m_rows.end()) {
    return false;
  }
  for (const CXBitmapSparseRun& run : found->second) {
    // Given sorted, disjoint runs, the first run ending past x is the only one that can hold x.
    if (static_cast<int64_t>(run.first) + run.count > x) {
      return run.first <= x;
    }
  }
  return false;
}

bool CXBitmapDataStore_Sparse::GetRowExtent(int32_t x,
                                            int32_t y,
                                            int32_t& spanX,
                                            int32_t& spanY,
                                            uint32_t& count) const {
  // This finds the first row at or after y.
  auto found = m_rows.lower_bound(y);
  if (found == m_rows.end()) {
    return false;
  }
  if (found->first == y) {
    for (const CXBitmapSparseRun& run : found->second) {
      const int64_t runEnd = static_cast<int64_t>(run.first) + run.count;
      // Within row y this is the first run ending past x, clipped to start at x: runs [0, 4) and
      // [6, 9) with x = 5 give spanX 6 and count 3.
      if (runEnd > x) {
        spanX = std::max(x, run.first);
        spanY = y;
        count = static_cast<uint32_t>(runEnd - spanX);
        return true;
      }
    }
    ++found;  // Past the last run of row y: the next row's first run.
    if (found == m_rows.end()) {
      return false;
    }
  }
  // A later row yields its first run whole.
  const CXBitmapSparseRun& run = found->second.front();
  spanX = run.first;
  spanY = found->first;
  count = static_cast<uint32_t>(run.count);
  return true;
}

void CXBitmapDataStore_Sparse::CopyRowsFrom(const CXBitmapDataStore_Sparse& other) {
  for (const auto& [y, row] : other.m_rows) {
    // The copies are added to any rows this store already has; Clone calls this on a fresh store.
    Row& copy = m_rows[y];
    copy.reserve(row.size());
    for (const CXBitmapSparseRun& run : row) {
      CXBitmapSparseRun duplicate;
      duplicate.first = run.first;
      SetRunData(duplicate, run.pixels, run.count);
      copy.push_back(duplicate);
    }
  }
}

std::unique_ptr<CXBitmapDataStore> CXBitmapDataStore_Sparse::Clone() const {
  auto copy = std::make_unique<CXBitmapDataStore_Sparse>();
  copy->m_bytesPerPixel = m_bytesPerPixel;
  copy->CopyRowsFrom(*this);
  copy->m_requestedBox = m_requestedBox;
  copy->m_writtenExtent = m_writtenExtent;
  return copy;
}

std::vector<CXBitmapSparseRun> CXBitmapDataStore_Sparse::GetRuns(int32_t y) const {
  const auto found = m_rows.find(y);
  // This returns a copy of the row's runs, whose pixel pointers still point into this store's
  // pool.
  return found != m_rows.end() ? found->second : std::vector<CXBitmapSparseRun>();
}
