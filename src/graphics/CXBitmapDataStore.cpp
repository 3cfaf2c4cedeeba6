// CXBitmapDataStore.cpp - the contiguous pixel store.
#include "graphics/CXBitmapDataStore.h"

#include "foundation/CXNumeric.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

CXBitmapDataStore_Traditional::~CXBitmapDataStore_Traditional() {
  FreePixels();
}

void CXBitmapDataStore_Traditional::FreePixels() {
  // Memory that is not owned is only dropped; ownership goes back to true, so the next block this
  // store allocates is freed by it.
  if (m_ownsMemory) {
    std::free(m_pixels);
  }
  m_pixels = nullptr;
  m_ownsMemory = true;
}

CXBitmapDataStore_Traditional::Layout CXBitmapDataStore_Traditional::ComputeLayout(
    int32_t layoutMode,
    uint64_t width,
    uint64_t height,
    uint32_t bytesPerPixel) {
  // Any mode other than 0 and 2 keeps this packed layout: stride bytesPerPixel * width and an
  // allocated size equal to the requested size.
  Layout layout = {bytesPerPixel * width, width, height};
  if (layoutMode == 0) {
    // The stride is rounded up to a multiple of 32 bytes: width 10 at 4 bytes per pixel is 40
    // bytes, giving a stride of 64.
    layout.rowStride = (bytesPerPixel * width + 31) & ~uint64_t{31};
  } else if (layoutMode == 2) {
    // Allocated sizes can exceed the requested size, so the allocated box may reach further right
    // and down than GetBounds.
    layout.allocatedWidth = std::max<uint64_t>(NextPowerOfTwo(width), 8);
    layout.allocatedHeight = std::max<uint64_t>(NextPowerOfTwo(height), 8);
    layout.rowStride = bytesPerPixel * layout.allocatedWidth;
  }
  return layout;
}

void CXBitmapDataStore_Traditional::SetBounds(const Box2i& box, uint32_t bytesPerPixel) {
  // The same box and pixel size keep the current pixels; anything else drops them, even a box that
  // only moves.
  if (box == m_requestedBox && bytesPerPixel == m_bytesPerPixel) {
    return;
  }
  FreePixels();
  // State is reset before any check that can throw, so after std::bad_alloc the store has empty
  // boxes, no pixels and the new pixel size.
  m_bytesPerPixel = bytesPerPixel;
  m_allocatedWidth = m_allocatedHeight = m_rowStride = 0;
  m_requestedBox = Box2i::Empty();
  m_allocatedBox = Box2i::Empty();
  // This is the same test as Box2i::IsEmpty: a box of width or height 0 passes and yields a
  // zero-area box with no memory.
  if (box.m_isEmpty || box.m_x1 < box.m_x0 || box.m_y1 < box.m_y0) {
    return;
  }
  // The differences are taken in 64 bits, so a box spanning the whole int32 range does not
  // overflow.
  const uint64_t width = static_cast<uint64_t>(static_cast<int64_t>(box.m_x1) - box.m_x0);
  const uint64_t height = static_cast<uint64_t>(static_cast<int64_t>(box.m_y1) - box.m_y0);
  const Layout layout = ComputeLayout(m_layoutMode, width, height, bytesPerPixel);
  // Sizes whose stride or block cannot be held are refused like any failed allocation. The
  // allocated box must also stay inside int32.
  constexpr uint64_t kMaxStride = std::numeric_limits<uint32_t>::max();
  if (layout.rowStride > kMaxStride || layout.allocatedWidth > kMaxStride ||
      layout.allocatedHeight > kMaxStride ||
      (layout.allocatedHeight != 0 &&
       layout.rowStride > std::numeric_limits<size_t>::max() / layout.allocatedHeight) ||
      static_cast<int64_t>(box.m_x0) + static_cast<int64_t>(layout.allocatedWidth) >
          std::numeric_limits<int32_t>::max() ||
      static_cast<int64_t>(box.m_y0) + static_cast<int64_t>(layout.allocatedHeight) >
          std::numeric_limits<int32_t>::max()) {
    throw std::bad_alloc();
  }
  // The checks above keep this product within size_t and the stride within uint32.
  const size_t bytes = static_cast<size_t>(layout.rowStride * layout.allocatedHeight);
  if (bytes != 0) {
    // calloc gives the zero-filled block the store promises.
    m_pixels = static_cast<uint8_t*>(std::calloc(bytes, 1));
    if (m_pixels == nullptr) {
      throw std::bad_alloc();
    }
  }
  // The fields are set only after the allocation has succeeded.
  m_rowStride = static_cast<uint32_t>(layout.rowStride);
  m_allocatedWidth = static_cast<uint32_t>(layout.allocatedWidth);
  m_allocatedHeight = static_cast<uint32_t>(layout.allocatedHeight);
  m_requestedBox = box;
  m_allocatedBox = Box2i(box.m_x0, box.m_y0, static_cast<int32_t>(box.m_x0 + layout.allocatedWidth),
                         static_cast<int32_t>(box.m_y0 + layout.allocatedHeight));
}

std::unique_ptr<CXBitmapDataStore> CXBitmapDataStore_Traditional::Clone() const {
  auto copy = std::make_unique<CXBitmapDataStore_Traditional>(m_layoutMode);
  // The copy takes stride times allocated height bytes, padding included, into a block the copy
  // owns.
  const size_t bytes = static_cast<size_t>(m_rowStride) * m_allocatedHeight;
  if (m_pixels != nullptr && bytes != 0) {
    copy->m_pixels = static_cast<uint8_t*>(std::malloc(bytes));
    if (copy->m_pixels == nullptr) {
      throw std::bad_alloc();
    }
    std::memcpy(copy->m_pixels, m_pixels, bytes);
  }
  copy->m_allocatedWidth = m_allocatedWidth;
  copy->m_allocatedHeight = m_allocatedHeight;
  copy->m_rowStride = m_rowStride;
  copy->m_bytesPerPixel = m_bytesPerPixel;
  copy->m_requestedBox = m_requestedBox;
  copy->m_allocatedBox = m_allocatedBox;
  return copy;
}

uint8_t* CXBitmapDataStore_Traditional::SpanAddress(int32_t x, int32_t y, uint32_t count) const {
  const Box2i& box = m_allocatedBox;
  // Checked in 64 bits so x + count cannot overflow; a count of 0 accepts x == x1, one past the
  // last column.
  if (m_pixels == nullptr || x < box.m_x0 || static_cast<int64_t>(x) + count > box.m_x1 ||
      y < box.m_y0 || y >= box.m_y1) {
    return nullptr;
  }
  // Rows lie one stride apart, counted from the allocated box's top-left corner.
  return m_pixels + static_cast<size_t>(static_cast<int64_t>(y) - box.m_y0) * m_rowStride +
         static_cast<size_t>(static_cast<int64_t>(x) - box.m_x0) * m_bytesPerPixel;
}

bool CXBitmapDataStore_Traditional::ReadPixels(int32_t x,
                                               int32_t y,
                                               uint32_t count,
                                               CXBitmapPixelBuffer& buffer) {
  const uint8_t* address = SpanAddress(x, y, count);
  if (address == nullptr) {
    return false;
  }
  return buffer.Fill(address, static_cast<uint64_t>(count) * m_bytesPerPixel);
}

bool CXBitmapDataStore_Traditional::WritePixels(int32_t x,
                                                int32_t y,
                                                uint32_t count,
                                                const CXBitmapPixelBuffer& buffer) {
  uint8_t* address = SpanAddress(x, y, count);
  const uint64_t bytes = static_cast<uint64_t>(count) * m_bytesPerPixel;
  // A buffer longer than count pixels is accepted; only its first bytes are written.
  if (address == nullptr || buffer.GetSize() < bytes) {
    return false;
  }
  std::memcpy(address, buffer.GetData(), static_cast<size_t>(bytes));
  return true;
}

void CXBitmapDataStore_Traditional::ErasePixels(int32_t /*x*/, int32_t /*y*/, uint32_t /*count*/) {}

bool CXBitmapDataStore_Traditional::ContainsPixel(int32_t x, int32_t y) const {
  return Box2i::Contains(m_allocatedBox, Vector2i(x, y));
}

bool CXBitmapDataStore_Traditional::GetRowExtent(int32_t x,
                                                 int32_t y,
                                                 int32_t& spanX,
                                                 int32_t& spanY,
                                                 uint32_t& count) const {
  const Box2i& box = m_allocatedBox;
  if (Box2i::IsEmpty(box)) {
    return false;
  }
  int64_t row = y;
  int32_t column = x;
  // Past the right edge the search moves to the start of the next row: box (0, 0, 10, 5) with (12,
  // 2) gives the span at (0, 3) of 10 pixels.
  if (x >= box.m_x1) {
    ++row;
    column = box.m_x0;
  }
  // Rows above the box jump to its top row; row is int64, so y + 1 cannot overflow.
  row = std::max<int64_t>(row, box.m_y0);
  // A row at or below the box holds no span, whichever way the search got there.
  if (row >= box.m_y1) {
    return false;
  }
  if (column < box.m_x0) {
    column = box.m_x0;
  }
  spanX = column;
  spanY = static_cast<int32_t>(row);
  count = static_cast<uint32_t>(static_cast<int64_t>(box.m_x1) - column);
  return true;
}

uint8_t* CXBitmapDataStore_Traditional::GetPixelAddress(int32_t x, int32_t y) {
  // SpanAddress alone would accept x == x1 with count 0; checking ContainsPixel first keeps the
  // address on a real pixel.
  if (!ContainsPixel(x, y)) {
    return nullptr;
  }
  return SpanAddress(x, y, 0);
}
