// ZarnRegionImplementation.h - the three kinds of region object behind a ZarnRegion.
//
// Objects are immutable, counted, and allocated from the calling thread's small-object
// cache; the last release gives the block back to the releasing thread's cache. The
// two-operand operations take an object of their own kind only (ZarnRegion::MatchKinds).
#pragma once

#include "graphics/Box2i.h"
#include "graphics/ZarnRegion.h"

#include "datanodes/Vector2.h"
#include "datanodes/Vector2i.h"
#include "concurrency/CXSmallObjectStlAllocator.h"
#include "foundation/DynamicReferenceCount.h"

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr uint32_t kZarnRegionKindBox2 = 0x626F7832;  // 'box2'
constexpr uint32_t kZarnRegionKindBoxs = 0x626F7873;  // 'boxs'
constexpr uint32_t kZarnRegionKindHrgn = 0x6872676E;  // 'hrgn'

using ZarnRegionBoxList = std::vector<Box2i, CXSmallObjectStlAllocator<Box2i>>;

class ZarnRegionImplementationBase : public DynamicReferenceCount {
 public:
  static void* operator new(size_t size);
  static void operator delete(void* block, size_t size);

  virtual uint32_t GetKind() const = 0;
  virtual ZarnRegion Union(const ZarnRegionImplementationBase& other) const = 0;
  virtual ZarnRegion Intersect(const ZarnRegionImplementationBase& other) const = 0;
  virtual ZarnRegion Xor(const ZarnRegionImplementationBase& other) const = 0;
  // This minus other.
  virtual ZarnRegion Subtract(const ZarnRegionImplementationBase& other) const = 0;
  virtual ZarnRegion Offset(Vector2i offset) const = 0;
  virtual ZarnRegion Scale(Vector2 factors) const = 0;
  virtual ZarnRegion Inset(Vector2i inset) const = 0;
  virtual bool ContainsPoint(Vector2i point) const = 0;
  virtual Box2i GetBounds() const = 0;
  virtual bool IsEmpty() const = 0;
  virtual void GetRectangles(std::vector<Box2i>& boxes) const = 0;

 protected:
  ZarnRegionImplementationBase() = default;
  ~ZarnRegionImplementationBase() override = default;

  // A new reference to this object, as a handle.
  ZarnRegion Share() const;
};

// One rectangle, flag included; it never involves GDI.
class ZarnRegionImplementationBox2i final : public ZarnRegionImplementationBase {
 public:
  // Null when the object cannot be allocated.
  static ZarnRegion Create(const Box2i& box);

  const Box2i& GetBox() const { return m_box; }

  uint32_t GetKind() const override { return kZarnRegionKindBox2; }
  ZarnRegion Union(const ZarnRegionImplementationBase& other) const override;
  ZarnRegion Intersect(const ZarnRegionImplementationBase& other) const override;
  ZarnRegion Xor(const ZarnRegionImplementationBase& other) const override;
  ZarnRegion Subtract(const ZarnRegionImplementationBase& other) const override;
  ZarnRegion Offset(Vector2i offset) const override;
  // Each corner times its factor, rounded half away from zero; the flag is cleared.
  ZarnRegion Scale(Vector2 factors) const override;
  // Plain (wrapping) int32 arithmetic: a large inset inverts the box, which is then empty.
  ZarnRegion Inset(Vector2i inset) const override;
  bool ContainsPoint(Vector2i point) const override;
  Box2i GetBounds() const override { return m_box; }
  bool IsEmpty() const override;
  void GetRectangles(std::vector<Box2i>& boxes) const override;

 private:
  explicit ZarnRegionImplementationBox2i(const Box2i& box) : m_box(box) {}
  ~ZarnRegionImplementationBox2i() override = default;

  const Box2i m_box;
};

// A list of rectangles in insertion order; they may overlap, be flagged or have no area.
class ZarnRegionImplementationBoxes final : public ZarnRegionImplementationBase {
 public:
  static ZarnRegion Create(const std::vector<Box2i>& boxes);
  static ZarnRegion Create(ZarnRegionBoxList boxes);
  // A list holding the box only when it is unflagged with positive width and height.
  static ZarnRegion FromBox(const Box2i& box);

  const ZarnRegionBoxList& GetBoxes() const { return m_boxes; }

  uint32_t GetKind() const override { return kZarnRegionKindBoxs; }
  ZarnRegion Union(const ZarnRegionImplementationBase& other) const override;
  ZarnRegion Intersect(const ZarnRegionImplementationBase& other) const override;
  ZarnRegion Xor(const ZarnRegionImplementationBase& other) const override;
  ZarnRegion Subtract(const ZarnRegionImplementationBase& other) const override;
  ZarnRegion Offset(Vector2i offset) const override;
  ZarnRegion Scale(Vector2 factors) const override;
  // Null: a rectangle list is not inset.
  ZarnRegion Inset(Vector2i inset) const override;
  bool ContainsPoint(Vector2i point) const override;
  Box2i GetBounds() const override;
  // True only for a list without entries; zero-area boxes still count.
  bool IsEmpty() const override { return m_boxes.empty(); }
  void GetRectangles(std::vector<Box2i>& boxes) const override;

 private:
  explicit ZarnRegionImplementationBoxes(ZarnRegionBoxList boxes) : m_boxes(std::move(boxes)) {}
  ~ZarnRegionImplementationBoxes() override = default;

  static ZarnRegionBoxList UnionLists(const ZarnRegionBoxList& a, const ZarnRegionBoxList& b);
  static ZarnRegionBoxList IntersectLists(const ZarnRegionBoxList& a, const ZarnRegionBoxList& b);
  static ZarnRegionBoxList SubtractLists(const ZarnRegionBoxList& a, const ZarnRegionBoxList& b);

  const ZarnRegionBoxList m_boxes;
};

// One GDI region, owned and never null.
class ZarnRegionImplementationHRGN final : public ZarnRegionImplementationBase {
 public:
  // Owns the handle from now on; null is replaced by an empty region.
  static ZarnRegion Create(HRGN region);
  static ZarnRegion CreateEmpty();
  // The box clamped to the GDI range; the flag is not looked at.
  static ZarnRegion FromBox(const Box2i& box);
  // No box gives an empty region, one box as FromBox, more through a region-data block.
  static ZarnRegion FromBoxes(const Box2i* boxes, size_t count);
  // The block ExtCreateRegion receives for two or more boxes: a 32-byte header (rectangle
  // type, the count, nRgnSize = the whole block's size, the clamped bounds) and one clamped
  // RECT per box. False, with the block empty, for a list too long for a DWORD size.
  static bool BuildRegionData(const Box2i* boxes, size_t count, std::vector<uint8_t>& block);

  HRGN GetHandle() const { return m_region; }

  uint32_t GetKind() const override { return kZarnRegionKindHrgn; }
  ZarnRegion Union(const ZarnRegionImplementationBase& other) const override;
  ZarnRegion Intersect(const ZarnRegionImplementationBase& other) const override;
  ZarnRegion Xor(const ZarnRegionImplementationBase& other) const override;
  ZarnRegion Subtract(const ZarnRegionImplementationBase& other) const override;
  // GDI arithmetic, not saturating.
  ZarnRegion Offset(Vector2i offset) const override;
  // This same object: GDI regions are not scaled.
  ZarnRegion Scale(Vector2 factors) const override;
  // One direction at a time, each rectangle of the region data shrunk by InflateRect.
  ZarnRegion Inset(Vector2i inset) const override;
  bool ContainsPoint(Vector2i point) const override;
  Box2i GetBounds() const override;
  bool IsEmpty() const override;
  void GetRectangles(std::vector<Box2i>& boxes) const override;

 private:
  explicit ZarnRegionImplementationHRGN(HRGN region);
  ~ZarnRegionImplementationHRGN() override;

  ZarnRegion Combine(const ZarnRegionImplementationBase& other, int mode) const;
  // The region data of the handle; empty when it cannot be read.
  std::vector<uint8_t> ReadRegionData() const;

  const HRGN m_region;
};
