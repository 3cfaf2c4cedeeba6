// ZarnRegion.h - a counted handle to an immutable region of the integer plane.
//
// Null is the empty region. The object behind a handle is a single rectangle ('box2'), a list
// of rectangles ('boxs') or a GDI region ('hrgn'); every operation returns a new handle, and
// only GetHRGN changes the handle it is given. Threads: region objects are immutable and may
// be shared; one handle must not be changed on one thread while another uses it.
#pragma once

#include "graphics/Box2i.h"
#include "datanodes/Vector2i.h"

#include <windows.h>

#include <cstdint>
#include <vector>

class ZarnRegionImplementationBase;

class ZarnRegion {
 public:
  ZarnRegion() = default;
  // Takes over the reference a new object starts with; null gives the null region.
  explicit ZarnRegion(ZarnRegionImplementationBase* adopted) : m_object(adopted) {}
  ZarnRegion(const ZarnRegion& other);
  ZarnRegion(ZarnRegion&& other) noexcept;
  ZarnRegion& operator=(const ZarnRegion& other);
  ZarnRegion& operator=(ZarnRegion&& other) noexcept;
  ~ZarnRegion();

  // A 'box2' region holding the box unchanged, flag included: an empty box gives a non-null
  // region that reports itself empty.
  static ZarnRegion FromBox(const Box2i& box);
  // Null for no box, 'box2' for one, else a 'boxs' region with a copy of the list.
  static ZarnRegion FromRectangles(const std::vector<Box2i>& boxes);
  // An 'hrgn' region owning the handle; null gives an empty GDI region.
  static ZarnRegion FromHRGN(HRGN region);

  // Two single rectangles intersect into a single rectangle; union, exclusive-or and
  // difference turn them into lists first. A GDI-region operand makes the result one.
  static ZarnRegion Union(const ZarnRegion& a, const ZarnRegion& b);
  static ZarnRegion Intersect(const ZarnRegion& a, const ZarnRegion& b);
  static ZarnRegion Xor(const ZarnRegion& a, const ZarnRegion& b);
  static ZarnRegion Subtract(const ZarnRegion& a, const ZarnRegion& b);
  static ZarnRegion Offset(const ZarnRegion& a, Vector2i offset);
  // Shrinks by dx at left and right and dy at top and bottom; a rectangle list gives null.
  static ZarnRegion Inset(const ZarnRegion& a, Vector2i inset);
  // The canonical empty box for null.
  static Box2i GetBounds(const ZarnRegion& a);
  static bool ContainsPoint(const ZarnRegion& a, Vector2i point);
  static bool IsNonEmpty(const ZarnRegion& a);
  static void GetRectangles(const ZarnRegion& a, std::vector<Box2i>& boxes);
  // The region as a GDI region, kept in the handle from now on (its object is replaced
  // unless it already is one); a null handle gets an empty GDI region. The handle owns the
  // result: the caller neither deletes it nor keeps it beyond the handle's life.
  static HRGN GetHRGN(ZarnRegion& a);
  // Converts the operand of the lower kind to the higher one ('box2' < 'boxs' < 'hrgn').
  // Two 'box2' operands become lists unless keepSingleRectangles. False for a null operand,
  // leaving the outputs alone.
  static bool MatchKinds(const ZarnRegion& a,
                         const ZarnRegion& b,
                         ZarnRegion& matchedA,
                         ZarnRegion& matchedB,
                         bool keepSingleRectangles);

  ZarnRegionImplementationBase* Get() const { return m_object; }
  bool IsNull() const { return m_object == nullptr; }
  // The kind code of the object, 0 for null.
  uint32_t GetKind() const;

 private:
  ZarnRegionImplementationBase* m_object = nullptr;  // One reference owned.
};
