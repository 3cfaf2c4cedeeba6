// ZarnRegionImplementation.cpp - the single-rectangle and rectangle-list region objects.
#include "graphics/ZarnRegionImplementation.h"

#include "graphics/GeometryMath.h"
#include "foundation/CXSmallObjectAllocator.h"

#include <algorithm>
#include <deque>
#include <new>
#include <utility>

namespace {

Box2i ScaleBox(const Box2i& box, Vector2 factors) {
  // Each coordinate is multiplied as a float and rounded half away from zero, e.g. 3 * 1.5 = 4.5
  // gives 5 and -3 * 1.5 = -4.5 gives -5.
  auto scale = [](int32_t coordinate, float factor) {
    return FloatToInt32(RoundHalfAwayFromZero(static_cast<float>(coordinate) * factor));
  };
  return Box2i(scale(box.m_x0, factors.m_x), scale(box.m_y0, factors.m_y),
               scale(box.m_x1, factors.m_x), scale(box.m_y1, factors.m_y));
}

// The overlap of the coordinates, flag clear.
Box2i Overlap(const Box2i& a, const Box2i& b) {
  // Disjoint boxes give an inverted result, e.g. x ranges 0..10 and 20..30 give x0 = 20, x1 = 10,
  // which HasPositiveArea rejects.
  return Box2i(std::max(a.m_x0, b.m_x0), std::max(a.m_y0, b.m_y0), std::min(a.m_x1, b.m_x1),
               std::min(a.m_y1, b.m_y1));
}

bool HasPositiveArea(const Box2i& box) {
  // Strict: a box of zero width or height has no area.
  return box.m_x1 > box.m_x0 && box.m_y1 > box.m_y0;
}

bool Encloses(const Box2i& outer, const Box2i& inner) {
  // Edges count as inside, and neither box's flag is looked at.
  return outer.m_x0 <= inner.m_x0 && outer.m_y0 <= inner.m_y0 && outer.m_x1 >= inner.m_x1 &&
         outer.m_y1 >= inner.m_y1;
}

const ZarnRegionBoxList& ListOf(const ZarnRegionImplementationBase& other) {
  // Unchecked cast: the caller must pass a 'boxs' object, which MatchKinds ensures for the
  // two-operand operations; BoxOf likewise needs a 'box2'.
  return static_cast<const ZarnRegionImplementationBoxes&>(other).GetBoxes();
}

const Box2i& BoxOf(const ZarnRegionImplementationBase& other) {
  return static_cast<const ZarnRegionImplementationBox2i&>(other).GetBox();
}

}  // namespace

// ---- Base ----

void* ZarnRegionImplementationBase::operator new(size_t size) {
  return SmallObjectCache::Current()->Allocate(size);
}

void ZarnRegionImplementationBase::operator delete(void* block, size_t size) {
  // The sized delete hands the block and its size to the cache current on the releasing thread.
  SmallObjectCache::Current()->Free(block, size);
}

ZarnRegion ZarnRegionImplementationBase::Share() const {
  // The const_cast is needed because taking a reference changes the count; a failed TryAddRef
  // gives the null region.
  auto* self = const_cast<ZarnRegionImplementationBase*>(this);
  return self->TryAddRef() ? ZarnRegion(self) : ZarnRegion();
}

// ---- Single rectangle ----

ZarnRegion ZarnRegionImplementationBox2i::Create(const Box2i& box) {
  try {
    // The handle adopts the reference the new object starts with; bad_alloc from new gives null.
    return ZarnRegion(new ZarnRegionImplementationBox2i(box));
  } catch (const std::bad_alloc&) {
    return ZarnRegion();  // The empty region.
  }
}

ZarnRegion ZarnRegionImplementationBox2i::Union(const ZarnRegionImplementationBase& other) const {
  return Create(Box2i::Union(m_box, BoxOf(other)));
}

ZarnRegion ZarnRegionImplementationBox2i::Intersect(
    const ZarnRegionImplementationBase& other) const {
  return Create(Box2i::Intersect(m_box, BoxOf(other)));
}

// Never reached through the handle operations, which make lists of two single rectangles.
ZarnRegion ZarnRegionImplementationBox2i::Xor(const ZarnRegionImplementationBase& /*other*/) const {
  return ZarnRegion();
}

ZarnRegion ZarnRegionImplementationBox2i::Subtract(
    const ZarnRegionImplementationBase& /*other*/) const {
  // Like Xor, returns null, since the handle operations turn two single rectangles into lists
  // first.
  return ZarnRegion();
}

ZarnRegion ZarnRegionImplementationBox2i::Offset(Vector2i offset) const {
  return Create(Box2i::Translated(m_box, offset));
}

ZarnRegion ZarnRegionImplementationBox2i::Scale(Vector2 factors) const {
  return Create(ScaleBox(m_box, factors));
}

ZarnRegion ZarnRegionImplementationBox2i::Inset(Vector2i inset) const {
  // The flag is kept, e.g. box 0,0,10,10 inset by (2,3) gives 2,3,8,7.
  return Create(Box2i(WrappingAdd(m_box.m_x0, inset.m_x), WrappingAdd(m_box.m_y0, inset.m_y),
                      WrappingSubtract(m_box.m_x1, inset.m_x),
                      WrappingSubtract(m_box.m_y1, inset.m_y), m_box.m_isEmpty));
}

bool ZarnRegionImplementationBox2i::ContainsPoint(Vector2i point) const {
  return Box2i::Contains(m_box, point);
}

bool ZarnRegionImplementationBox2i::IsEmpty() const {
  return Box2i::IsEmpty(m_box);
}

void ZarnRegionImplementationBox2i::GetRectangles(std::vector<Box2i>& boxes) const {
  // An empty box gives no rectangles, any other exactly one.
  if (Box2i::IsEmpty(m_box)) {
    boxes.clear();
    return;
  }
  boxes.assign(1, m_box);
}

// ---- Rectangle list ----

ZarnRegion ZarnRegionImplementationBoxes::Create(const std::vector<Box2i>& boxes) {
  try {
    // Copying into the small-object list can throw bad_alloc, caught here as well as in the other
    // overload.
    return Create(ZarnRegionBoxList(boxes.begin(), boxes.end()));
  } catch (const std::bad_alloc&) {
    return ZarnRegion();
  }
}

ZarnRegion ZarnRegionImplementationBoxes::Create(ZarnRegionBoxList boxes) {
  try {
    return ZarnRegion(new ZarnRegionImplementationBoxes(std::move(boxes)));
  } catch (const std::bad_alloc&) {
    return ZarnRegion();
  }
}

ZarnRegion ZarnRegionImplementationBoxes::FromBox(const Box2i& box) {
  ZarnRegionBoxList boxes;
  try {
    // A flagged or zero-area box gives an empty list: a non-null region whose IsEmpty is true.
    if (!box.m_isEmpty && HasPositiveArea(box)) {
      boxes.push_back(box);
    }
  } catch (const std::bad_alloc&) {
    return ZarnRegion();
  }
  return Create(std::move(boxes));
}

ZarnRegionBoxList ZarnRegionImplementationBoxes::UnionLists(const ZarnRegionBoxList& a,
                                                            const ZarnRegionBoxList& b) {
  ZarnRegionBoxList result(a);
  for (const Box2i& candidate : b) {
    // With a empty, every box of b is appended, flagged ones included; otherwise flagged boxes are
    // dropped, and so are boxes enclosed by an unflagged box of a. Boxes of a are never dropped,
    // so the result may overlap. Example: a = {0,0,10,10}, b = {2,2,5,5}, {8,8,12,12} gives
    // {0,0,10,10}, {8,8,12,12}.
    if (!a.empty()) {
      if (candidate.m_isEmpty) {
        continue;
      }
      // Tested against the list as it was: boxes appended here do not hide later ones.
      const bool covered = std::any_of(a.begin(), a.end(), [&candidate](const Box2i& box) {
        return !box.m_isEmpty && Encloses(box, candidate);
      });
      if (covered) {
        continue;
      }
    }
    result.push_back(candidate);
  }
  return result;
}

ZarnRegionBoxList ZarnRegionImplementationBoxes::IntersectLists(const ZarnRegionBoxList& a,
                                                                const ZarnRegionBoxList& b) {
  ZarnRegionBoxList result;
  // Reserves the largest possible count: each pair of boxes gives at most one overlap.
  result.reserve(a.size() * b.size());
  for (const Box2i& p : a) {
    for (const Box2i& q : b) {
      const Box2i overlap = Overlap(p, q);
      if (HasPositiveArea(overlap)) {
        result.push_back(overlap);
      }
    }
  }
  return result;
}

ZarnRegionBoxList ZarnRegionImplementationBoxes::SubtractLists(const ZarnRegionBoxList& a,
                                                               const ZarnRegionBoxList& b) {
  ZarnRegionBoxList result;
  // Pieces of a wait in a queue; each piece is tested against every box of b.
  std::deque<Box2i> queue(a.begin(), a.end());
  while (!queue.empty()) {
    const Box2i piece = queue.front();
    queue.pop_front();
    bool overlapped = false;
    bool covered = false;
    Box2i hole;
    for (const Box2i& q : b) {
      const Box2i overlap = Overlap(piece, q);
      if (!HasPositiveArea(overlap)) {
        continue;
      }
      // An overlap equal to the whole unflagged piece drops the piece. A fully covered flagged
      // piece is dropped too, since the grid below then has only zero-area cells apart from the
      // skipped centre.
      if (!piece.m_isEmpty && overlap.m_x0 == piece.m_x0 && overlap.m_y0 == piece.m_y0 &&
          overlap.m_x1 == piece.m_x1 && overlap.m_y1 == piece.m_y1) {
        covered = true;
        break;
      }
      hole = overlap;  // A later overlap replaces an earlier one.
      overlapped = true;
    }
    if (covered) {
      continue;
    }
    if (!overlapped) {
      result.push_back(piece);
      continue;
    }
    // The eight cells around the hole, row by row, left to right; each goes round again.
    const int32_t columns[4] = {piece.m_x0, hole.m_x0, hole.m_x1, piece.m_x1};
    const int32_t rows[4] = {piece.m_y0, hole.m_y0, hole.m_y1, piece.m_y1};
    for (int row = 0; row < 3; ++row) {
      for (int column = 0; column < 3; ++column) {
        if (row == 1 && column == 1) {
          continue;
        }
        const Box2i cell(columns[column], rows[row], columns[column + 1], rows[row + 1]);
        if (HasPositiveArea(cell)) {
          queue.push_back(cell);
        }
      }
    }
  }
  return result;
}

ZarnRegion ZarnRegionImplementationBoxes::Union(const ZarnRegionImplementationBase& other) const {
  try {
    return Create(UnionLists(m_boxes, ListOf(other)));
  } catch (const std::bad_alloc&) {
    return ZarnRegion();
  }
}

ZarnRegion ZarnRegionImplementationBoxes::Intersect(
    const ZarnRegionImplementationBase& other) const {
  try {
    return Create(IntersectLists(m_boxes, ListOf(other)));
  } catch (const std::bad_alloc&) {
    return ZarnRegion();
  }
}

ZarnRegion ZarnRegionImplementationBoxes::Xor(const ZarnRegionImplementationBase& other) const {
  try {
    const ZarnRegionBoxList& b = ListOf(other);
    // Exclusive-or as the union of the lists minus their pairwise overlaps.
    return Create(SubtractLists(UnionLists(m_boxes, b), IntersectLists(m_boxes, b)));
  } catch (const std::bad_alloc&) {
    return ZarnRegion();
  }
}

ZarnRegion ZarnRegionImplementationBoxes::Subtract(
    const ZarnRegionImplementationBase& other) const {
  try {
    return Create(SubtractLists(m_boxes, ListOf(other)));
  } catch (const std::bad_alloc&) {
    return ZarnRegion();
  }
}

ZarnRegion ZarnRegionImplementationBoxes::Offset(Vector2i offset) const {
  try {
    ZarnRegionBoxList moved(m_boxes);
    // Box2i::Translate moves each box of the copy; the list keeps its order and count.
    for (Box2i& box : moved) {
      Box2i::Translate(box, offset);
    }
    return Create(std::move(moved));
  } catch (const std::bad_alloc&) {
    return ZarnRegion();
  }
}

ZarnRegion ZarnRegionImplementationBoxes::Scale(Vector2 factors) const {
  try {
    ZarnRegionBoxList scaled(m_boxes);
    for (Box2i& box : scaled) {
      // Each box goes through ScaleBox, so every flag in the result is cleared.
      box = ScaleBox(box, factors);
    }
    return Create(std::move(scaled));
  } catch (const std::bad_alloc&) {
    return ZarnRegion();
  }
}

ZarnRegion ZarnRegionImplementationBoxes::Inset(Vector2i /*inset*/) const {
  return ZarnRegion();
}

bool ZarnRegionImplementationBoxes::ContainsPoint(Vector2i point) const {
  // True when any box contains the point; Box2i::Contains decides for each box.
  return std::any_of(m_boxes.begin(), m_boxes.end(),
                     [point](const Box2i& box) { return Box2i::Contains(box, point); });
}

Box2i ZarnRegionImplementationBoxes::GetBounds() const {
  // Folds Box2i::Union from Box2i::Empty, so an empty list gives the empty box.
  Box2i bounds = Box2i::Empty();
  for (const Box2i& box : m_boxes) {
    bounds = Box2i::Union(bounds, box);
  }
  return bounds;
}

void ZarnRegionImplementationBoxes::GetRectangles(std::vector<Box2i>& boxes) const {
  // The list is copied unfiltered, flagged and zero-area boxes included, unlike the 'box2'
  // version, which leaves out an empty box.
  boxes.assign(m_boxes.begin(), m_boxes.end());
}
