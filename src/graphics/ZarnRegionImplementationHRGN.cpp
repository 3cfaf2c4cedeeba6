// ZarnRegionImplementationHRGN.cpp - the GDI region object, and GDI regions from rectangles.
#include "graphics/ZarnRegionImplementation.h"

#include <cstring>
#include <limits>
#include <new>

namespace {

constexpr size_t kRegionHeaderSize = sizeof(RGNDATAHEADER);  // 32 bytes.

// The static_cast is not checked: the caller must pass an object of this HRGN class, because the
// combine operations read its m_region directly.
const ZarnRegionImplementationHRGN& RegionOf(const ZarnRegionImplementationBase& other) {
  return static_cast<const ZarnRegionImplementationHRGN&>(other);
}

// A zero-size rectangle gives a region with no area. The call can return null; the constructor and
// Create accept that.
HRGN CreateEmptyRegion() {
  return ::CreateRectRgn(0, 0, 0, 0);
}

}  // namespace

// Takes ownership of the handle. A null handle is replaced by a fresh empty region. That
// replacement can itself be null if GDI fails, which is why the destructor tests for null.
ZarnRegionImplementationHRGN::ZarnRegionImplementationHRGN(HRGN region)
    : m_region(region != nullptr ? region : CreateEmptyRegion()) {}

ZarnRegionImplementationHRGN::~ZarnRegionImplementationHRGN() {
  if (m_region != nullptr) {
    ::DeleteObject(m_region);
  }
}

// Owns the handle from the call on, on every path. If the object cannot be allocated, the handle
// is deleted and a default-constructed ZarnRegion is returned. Passing null still yields an empty
// region through the constructor.
ZarnRegion ZarnRegionImplementationHRGN::Create(HRGN region) {
  try {
    return ZarnRegion(new ZarnRegionImplementationHRGN(region));
  } catch (const std::bad_alloc&) {
    if (region != nullptr) {
      ::DeleteObject(region);  // Ours from the call on, even when no object holds it.
    }
    return ZarnRegion();
  }
}

ZarnRegion ZarnRegionImplementationHRGN::CreateEmpty() {
  return Create(CreateEmptyRegion());
}

// Converts the box to a GDI RECT and creates a single-rectangle region from it.
ZarnRegion ZarnRegionImplementationHRGN::FromBox(const Box2i& box) {
  const RECT rect = Box2i::ToGdiRect(box);
  return Create(::CreateRectRgnIndirect(&rect));
}

// Lays out an RGNDATA block in the byte vector: the header, then count RECTs, each placed with
// memcpy because the vector's bytes carry no alignment. The vector is cleared first, so a false
// return or a bad_alloc from assign leaves it empty.
bool ZarnRegionImplementationHRGN::BuildRegionData(const Box2i* boxes,
                                                   size_t count,
                                                   std::vector<uint8_t>& block) {
  block.clear();
  // Keeps the total size within a DWORD. The limit is (4294967295 - 32) / 16 = 268435453
  // rectangles, giving 32 + 268435453 * 16 = 4294967280 bytes.
  if (count > (std::numeric_limits<DWORD>::max() - kRegionHeaderSize) / sizeof(RECT)) {
    return false;
  }
  const size_t size = kRegionHeaderSize + count * sizeof(RECT);  // (count + 2) * 16.
  block.assign(size, 0);
  // rcBound is the union of every input box, starting from the empty box.
  Box2i bounds = Box2i::Empty();
  for (size_t index = 0; index < count; ++index) {
    bounds = Box2i::Union(bounds, boxes[index]);
  }
  RGNDATAHEADER header = {};
  header.dwSize = static_cast<DWORD>(kRegionHeaderSize);
  header.iType = RDH_RECTANGLES;
  header.nCount = static_cast<DWORD>(count);
  header.nRgnSize = static_cast<DWORD>(size);
  header.rcBound = Box2i::ToGdiRect(bounds);
  std::memcpy(block.data(), &header, sizeof(header));
  for (size_t index = 0; index < count; ++index) {
    const RECT rect = Box2i::ToGdiRect(boxes[index]);
    std::memcpy(block.data() + kRegionHeaderSize + index * sizeof(RECT), &rect, sizeof(rect));
  }
  return true;
}

// No boxes gives an empty region, and one box skips building the data block. A count too large for
// a DWORD, or a failed allocation, also gives an empty region rather than an error.
ZarnRegion ZarnRegionImplementationHRGN::FromBoxes(const Box2i* boxes, size_t count) {
  if (count == 0) {
    return CreateEmpty();
  }
  if (count == 1) {
    return FromBox(boxes[0]);
  }
  std::vector<uint8_t> block;
  try {
    if (!BuildRegionData(boxes, count, block)) {
      return CreateEmpty();
    }
  } catch (const std::bad_alloc&) {
    return CreateEmpty();
  }
  return Create(::ExtCreateRegion(nullptr, static_cast<DWORD>(block.size()),
                                  reinterpret_cast<const RGNDATA*>(block.data())));
}

// Writes the result into a new region, so neither operand changes. If CombineRgn fails, its result
// is ignored and the new region stays empty. If the new region could not be made, Create(nullptr)
// still yields an empty region.
ZarnRegion ZarnRegionImplementationHRGN::Combine(const ZarnRegionImplementationBase& other,
                                                 int mode) const {
  HRGN combined = CreateEmptyRegion();
  if (combined != nullptr) {
    static_cast<void>(::CombineRgn(combined, m_region, RegionOf(other).m_region, mode));
  }
  return Create(combined);
}

ZarnRegion ZarnRegionImplementationHRGN::Union(const ZarnRegionImplementationBase& other) const {
  return Combine(other, RGN_OR);
}

ZarnRegion ZarnRegionImplementationHRGN::Intersect(
    const ZarnRegionImplementationBase& other) const {
  return Combine(other, RGN_AND);
}

ZarnRegion ZarnRegionImplementationHRGN::Xor(const ZarnRegionImplementationBase& other) const {
  return Combine(other, RGN_XOR);
}

ZarnRegion ZarnRegionImplementationHRGN::Subtract(const ZarnRegionImplementationBase& other) const {
  return Combine(other, RGN_DIFF);
}

// RGN_COPY duplicates this region into the new one before moving it, so the original keeps its
// position.
ZarnRegion ZarnRegionImplementationHRGN::Offset(Vector2i offset) const {
  HRGN moved = CreateEmptyRegion();
  if (moved != nullptr) {
    static_cast<void>(::CombineRgn(moved, m_region, nullptr, RGN_COPY));
    static_cast<void>(::OffsetRgn(moved, offset.m_x, offset.m_y));
  }
  return Create(moved);
}

ZarnRegion ZarnRegionImplementationHRGN::Scale(Vector2 /*factors*/) const {
  return Share();
}

// Asks GetRegionData twice: first for the size with no buffer, then for the data itself. Returns
// an empty vector when the size is smaller than a header, when allocation fails, when the second
// call gives a different count, or when the rectangles don't fit.
std::vector<uint8_t> ZarnRegionImplementationHRGN::ReadRegionData() const {
  std::vector<uint8_t> data;
  const DWORD size = ::GetRegionData(m_region, 0, nullptr);
  if (size < sizeof(RGNDATAHEADER)) {
    return data;
  }
  try {
    data.assign(size, 0);
  } catch (const std::bad_alloc&) {
    return std::vector<uint8_t>();
  }
  if (::GetRegionData(m_region, size, reinterpret_cast<RGNDATA*>(data.data())) != size) {
    data.clear();
    return data;
  }
  RGNDATAHEADER header;
  // For example, size 80 leaves 48 bytes after the header, room for at most 3 rectangles of 16
  // bytes.
  std::memcpy(&header, data.data(), sizeof(header));
  // A header that claims more rectangles than the data holds is treated as unreadable.
  if (header.iType != RDH_RECTANGLES ||
      header.nCount > (size - sizeof(RGNDATAHEADER)) / sizeof(RECT)) {
    data.clear();
  }
  return data;
}

// Shrinks every rectangle of the region. Zero on both axes shares this object. When both axes are
// non-zero, the x inset is done first, then the y inset is applied to that result. Unreadable
// region data gives an empty region.
ZarnRegion ZarnRegionImplementationHRGN::Inset(Vector2i inset) const {
  if (inset.m_x == 0 && inset.m_y == 0) {
    return Share();
  }
  if (inset.m_x != 0 && inset.m_y != 0) {
    return ZarnRegion::Inset(Inset(Vector2i(inset.m_x, 0)), Vector2i(0, inset.m_y));
  }
  std::vector<uint8_t> data = ReadRegionData();
  if (data.empty()) {
    return CreateEmpty();
  }
  RGNDATAHEADER header;
  std::memcpy(&header, data.data(), sizeof(header));
  // Each RECT is shrunk in place with negated amounts. For example, (0,0,10,10) with an x inset of
  // 2 becomes (2,0,8,10).
  for (DWORD index = 0; index < header.nCount; ++index) {
    uint8_t* place = data.data() + sizeof(RGNDATAHEADER) + index * sizeof(RECT);
    RECT rect;
    std::memcpy(&rect, place, sizeof(rect));
    ::InflateRect(&rect, -inset.m_x, -inset.m_y);
    std::memcpy(place, &rect, sizeof(rect));
  }
  return Create(::ExtCreateRegion(nullptr, static_cast<DWORD>(data.size()),
                                  reinterpret_cast<const RGNDATA*>(data.data())));
}

bool ZarnRegionImplementationHRGN::ContainsPoint(Vector2i point) const {
  return ::PtInRegion(m_region, point.m_x, point.m_y) != FALSE;
}

// GetRgnBox reports NULLREGION for a region with no area and ERROR on failure; both give
// Box2i::Empty(). For any other answer, the last argument marks a box without positive width and
// height.
Box2i ZarnRegionImplementationHRGN::GetBounds() const {
  RECT rect = {};
  const int complexity = ::GetRgnBox(m_region, &rect);
  if (complexity == NULLREGION || complexity == ERROR) {
    return Box2i::Empty();
  }
  return Box2i(rect.left, rect.top, rect.right, rect.bottom,
               !(rect.left < rect.right && rect.top < rect.bottom));
}

// Decided from the bounding box, so it costs one GetRgnBox call.
bool ZarnRegionImplementationHRGN::IsEmpty() const {
  return Box2i::IsEmpty(GetBounds());
}

// The output is cleared first, so unreadable region data leaves it empty. Otherwise each RECT of
// the GDI data becomes one box, in GDI's order.
void ZarnRegionImplementationHRGN::GetRectangles(std::vector<Box2i>& boxes) const {
  boxes.clear();
  const std::vector<uint8_t> data = ReadRegionData();
  if (data.empty()) {
    return;
  }
  RGNDATAHEADER header;
  std::memcpy(&header, data.data(), sizeof(header));
  boxes.reserve(header.nCount);
  for (DWORD index = 0; index < header.nCount; ++index) {
    RECT rect;
    std::memcpy(&rect, data.data() + sizeof(RGNDATAHEADER) + index * sizeof(RECT), sizeof(rect));
    boxes.emplace_back(rect.left, rect.top, rect.right, rect.bottom);
  }
}
