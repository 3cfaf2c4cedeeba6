/*
 * Exercises ZarnRegion, a handle to a shared, reference-counted region object of one of three
 * kinds: a single box, a list of boxes, or a GDI region handle. Static operations (union,
 * intersect, subtract, exclusive-or, offset, inset) pick the kind of their result from their
 * operands, and in the cases checked here a GDI operand yields a GDI result. GetHRGN converts the
 * handle it is given to the GDI kind in place, while copies keep their old object. Null handles
 * and flagged boxes often return one operand's very object or null instead of a new one.
 */
#include "graphics/ZarnRegion.h"

#include "graphics/ZarnRegionImplementation.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Used to show that inset wraps on overflow, where offset saturates.
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

// Returns the boxes in the order the region stores them; a null region gives an empty vector.
std::vector<Box2i> RectanglesOf(const ZarnRegion& region) {
  std::vector<Box2i> boxes(3, Box2i(9, 9, 9, 9));  // Preset: GetRectangles must replace it.
  ZarnRegion::GetRectangles(region, boxes);
  return boxes;
}

// The comparison follows order, so the expected lists record the order each operation produces.
void ExpectBoxes(const std::vector<Box2i>& actual, const std::vector<Box2i>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t index = 0; index < expected.size(); ++index) {
    SCOPED_TRACE(index);
    EXPECT_EQ(actual[index], expected[index]);
  }
}

// Every point of the square -20 ... 40 lies in both regions or in neither.
void ExpectSamePoints(const ZarnRegion& a, const ZarnRegion& b) {
  // Every box used with this lies inside -20..39, so the whole shape is compared. ASSERT stops at
  // the first differing point.
  for (int32_t y = -20; y < 40; ++y) {
    for (int32_t x = -20; x < 40; ++x) {
      ASSERT_EQ(ZarnRegion::ContainsPoint(a, Vector2i(x, y)),
                ZarnRegion::ContainsPoint(b, Vector2i(x, y)))
          << "at " << x << ", " << y;
    }
  }
}

TEST(ZarnRegion, TwoRectanglesIntersectIntoOneAndUniteIntoAList) {
  const ZarnRegion a = ZarnRegion::FromBox(Box2i(0, 0, 10, 10));
  const ZarnRegion b = ZarnRegion::FromBox(Box2i(5, 5, 20, 20));

  // Two single boxes intersect into a single box, (5, 5, 10, 10).
  const ZarnRegion overlap = ZarnRegion::Intersect(a, b);
  EXPECT_EQ(overlap.GetKind(), kZarnRegionKindBox2);
  EXPECT_EQ(ZarnRegion::GetBounds(overlap), Box2i(5, 5, 10, 10));

  // The union keeps both boxes as given, overlap included, without splitting them.
  const ZarnRegion both = ZarnRegion::Union(a, b);
  EXPECT_EQ(both.GetKind(), kZarnRegionKindBoxs);
  ExpectBoxes(RectanglesOf(both), {Box2i(0, 0, 10, 10), Box2i(5, 5, 20, 20)});

  // A contained box is not added again; a disjoint intersection is a flagged single box.
  const ZarnRegion inner = ZarnRegion::FromBox(Box2i(2, 2, 4, 4));
  ExpectBoxes(RectanglesOf(ZarnRegion::Union(a, inner)), {Box2i(0, 0, 10, 10)});
  // An intersection with no overlap stays the single-box kind but reports empty.
  const ZarnRegion apart = ZarnRegion::Intersect(a, ZarnRegion::FromBox(Box2i(30, 0, 40, 10)));
  EXPECT_EQ(apart.GetKind(), kZarnRegionKindBox2);
  EXPECT_FALSE(ZarnRegion::IsNonEmpty(apart));
}

// Results are compared by object identity. A union with null returns the other operand's own
// object. Flagged with null gives null, but null with flagged gives the flagged object.
// Subtracting from null or from a flagged box gives null, and subtracting null returns the
// minuend. Intersect, offset and inset involving null give null.
TEST(ZarnRegion, NullAndEmptyOperands) {
  const ZarnRegion box = ZarnRegion::FromBox(Box2i(0, 0, 10, 10));
  const ZarnRegion flagged = ZarnRegion::FromBox(Box2i(0, 0, 10, 10, true));
  const ZarnRegion null;
  const struct {
    const char* name;
    ZarnRegion result;
    const ZarnRegionImplementationBase* expected;  // The very object, or null.
  } cases[] = {
      {"UnionWithNullIsFirst", ZarnRegion::Union(box, null), box.Get()},
      {"NullUnionIsSecond", ZarnRegion::Union(null, box), box.Get()},
      {"UnionOfNulls", ZarnRegion::Union(null, null), nullptr},
      {"EmptyUnionNullIsNull", ZarnRegion::Union(flagged, null), nullptr},
      {"NullUnionEmptyIsEmpty", ZarnRegion::Union(null, flagged), flagged.Get()},
      {"XorWithNullIsFirst", ZarnRegion::Xor(box, null), box.Get()},
      {"SubtractFromNull", ZarnRegion::Subtract(null, box), nullptr},
      {"SubtractFromEmpty", ZarnRegion::Subtract(flagged, null), nullptr},
      {"SubtractNull", ZarnRegion::Subtract(box, null), box.Get()},
      {"IntersectWithNull", ZarnRegion::Intersect(box, null), nullptr},
      {"OffsetOfNull", ZarnRegion::Offset(null, Vector2i(1, 1)), nullptr},
      {"InsetOfNull", ZarnRegion::Inset(null, Vector2i(1, 1)), nullptr},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.result.Get(), row.expected);
  }
  // For a null region, the bounds are the default Box2i.
  EXPECT_EQ(ZarnRegion::GetBounds(null), Box2i());
  EXPECT_FALSE(ZarnRegion::IsNonEmpty(null));
  EXPECT_FALSE(ZarnRegion::IsNonEmpty(flagged));
  EXPECT_TRUE(RectanglesOf(null).empty());

  // A flagged or zero-width single box contributes nothing once it becomes a list.
  ExpectBoxes(RectanglesOf(ZarnRegion::Union(flagged, box)), {Box2i(0, 0, 10, 10)});
  ExpectBoxes(RectanglesOf(ZarnRegion::Union(ZarnRegion::FromBox(Box2i(5, 5, 5, 9)),
                                             ZarnRegion::FromBox(Box2i(0, 0, 1, 1)))),
              {Box2i(0, 0, 1, 1)});
}

// Subtract always yields a list. It splits the square into up to eight boxes around the hole, row
// by row from the top, left to right. A hole at (3, 3, 6, 6) leaves three boxes above it, left and
// right boxes beside it, and three below. A covering hole leaves an empty list, and a hole that
// only touches the edge removes nothing.
TEST(ZarnRegion, SubtractSplitsAroundTheHole) {
  const ZarnRegion square = ZarnRegion::FromBox(Box2i(0, 0, 10, 10));
  const struct {
    const char* name;
    Box2i hole;
    std::vector<Box2i> expected;
  } cases[] = {
      {"Centre",
       Box2i(3, 3, 6, 6),
       {Box2i(0, 0, 3, 3), Box2i(3, 0, 6, 3), Box2i(6, 0, 10, 3), Box2i(0, 3, 3, 6),
        Box2i(6, 3, 10, 6), Box2i(0, 6, 3, 10), Box2i(3, 6, 6, 10), Box2i(6, 6, 10, 10)}},
      {"TopHalf", Box2i(0, 0, 10, 5), {Box2i(0, 5, 10, 10)}},
      {"Covering", Box2i(-1, -1, 11, 11), {}},
      {"Apart", Box2i(20, 20, 30, 30), {Box2i(0, 0, 10, 10)}},
      {"TouchingOnly", Box2i(10, 0, 20, 10), {Box2i(0, 0, 10, 10)}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const ZarnRegion rest = ZarnRegion::Subtract(square, ZarnRegion::FromBox(row.hole));
    ASSERT_FALSE(rest.IsNull());
    EXPECT_EQ(rest.GetKind(), kZarnRegionKindBoxs);
    ExpectBoxes(RectanglesOf(rest), row.expected);
    // The object's IsEmpty and the handle's IsNonEmpty both follow whether any box remains.
    EXPECT_EQ(rest.Get()->IsEmpty(), row.expected.empty());
    EXPECT_EQ(ZarnRegion::IsNonEmpty(rest), !row.expected.empty());
  }
}

// (0..10) and (5..15) overlap on 5..10, so only 0..5 and 10..15 remain.
TEST(ZarnRegion, XorKeepsWhatOnlyOneCovers) {
  const ZarnRegion result = ZarnRegion::Xor(ZarnRegion::FromBox(Box2i(0, 0, 10, 10)),
                                            ZarnRegion::FromBox(Box2i(5, 0, 15, 10)));
  EXPECT_EQ(result.GetKind(), kZarnRegionKindBoxs);
  ExpectBoxes(RectanglesOf(result), {Box2i(0, 0, 5, 10), Box2i(10, 0, 15, 10)});
  // Disjoint lists intersect into nothing, so their exclusive-or is their union.
  const ZarnRegion apart = ZarnRegion::FromRectangles({Box2i(0, 0, 2, 2), Box2i(4, 0, 6, 2)});
  const ZarnRegion other = ZarnRegion::FromRectangles({Box2i(10, 0, 12, 2), Box2i(14, 0, 16, 2)});
  EXPECT_FALSE(ZarnRegion::IsNonEmpty(ZarnRegion::Intersect(apart, other)));
  EXPECT_EQ(RectanglesOf(ZarnRegion::Xor(apart, other)).size(), 4u);
}

// Inset moves each edge inwards, so (0, 0, 10, 10) inset by (1, 2) gives (1, 2, 9, 8). Past the
// middle, the edges stay inverted and the box reports empty. A negative inset grows the box, and
// the flag is kept. With kMin, 10 - kMin wraps around to kMin + 10 instead of saturating.
TEST(ZarnRegion, InsetOfEachKind) {
  const struct {
    const char* name;
    Box2i box;
    Vector2i inset;
    Box2i expected;
    bool empty;
  } cases[] = {
      {"Shrinks", Box2i(0, 0, 10, 10), Vector2i(1, 2), Box2i(1, 2, 9, 8), false},
      {"PastMiddleInverts", Box2i(0, 0, 10, 10), Vector2i(6, 0), Box2i(6, 0, 4, 10), true},
      {"NegativeGrows", Box2i(0, 0, 10, 10), Vector2i(-1, 0), Box2i(-1, 0, 11, 10), false},
      {"FlagStays", Box2i(0, 0, 10, 10, true), Vector2i(1, 1), Box2i(1, 1, 9, 9, true), true},
      {"Wraps", Box2i(0, 0, 10, 10), Vector2i(kMin, 0), Box2i(kMin, 0, kMin + 10, 10), false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const ZarnRegion inset = ZarnRegion::Inset(ZarnRegion::FromBox(row.box), row.inset);
    EXPECT_EQ(inset.GetKind(), kZarnRegionKindBox2);
    EXPECT_EQ(ZarnRegion::GetBounds(inset), row.expected);
    EXPECT_EQ(inset.Get()->IsEmpty(), row.empty);
  }
  const ZarnRegion list = ZarnRegion::FromRectangles({Box2i(0, 0, 10, 10), Box2i(20, 0, 30, 10)});
  // Inset of a list of boxes gives a null region.
  EXPECT_TRUE(ZarnRegion::Inset(list, Vector2i(1, 1)).IsNull());
}

// Scale multiplies each coordinate and rounds halves away from zero: 5 * 1.5 = 7.5 becomes 8, 7 *
// 0.5 = 3.5 becomes 4, and -1 * 2.5 = -2.5 becomes -3. Out-of-range products saturate to the int32
// limits, NaN gives 0, and the flag is cleared.
TEST(ZarnRegion, ScaleRoundsAndClearsTheFlag) {
  const struct {
    const char* name;
    Box2i box;
    Vector2 factors;
    Box2i expected;
  } cases[] = {
      {"FlaggedCanonical", Box2i(), Vector2(2.0f, 2.0f), Box2i(0, 0, 0, 0)},
      {"HalvesRoundAway", Box2i(1, 3, 5, 7), Vector2(1.5f, 0.5f), Box2i(2, 2, 8, 4)},
      {"NegativeRoundsAway", Box2i(-1, -3, 1, 3), Vector2(2.5f, 0.5f), Box2i(-3, -2, 3, 2)},
      {"HugeSaturates", Box2i(-2, 0, 2, 1), Vector2(3e9f, 1.0f),
       Box2i(kMin, 0, std::numeric_limits<int32_t>::max(), 1)},
      {"NaNGivesZero", Box2i(1, 2, 3, 4), Vector2(std::numeric_limits<float>::quiet_NaN(), 1.0f),
       Box2i(0, 2, 0, 4)},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const ZarnRegion single = ZarnRegion::FromBox(row.box);
    EXPECT_EQ(ZarnRegion::GetBounds(single.Get()->Scale(row.factors)), row.expected);
    // Built with Create so the list holds a flagged second box, which also comes out of Scale
    // unflagged.
    const ZarnRegion list =
        ZarnRegionImplementationBoxes::Create(std::vector<Box2i>{row.box, Box2i(0, 0, 2, 2, true)});
    const std::vector<Box2i> scaled = RectanglesOf(list.Get()->Scale(row.factors));
    ASSERT_EQ(scaled.size(), 2u);
    EXPECT_EQ(scaled[0], row.expected);
    EXPECT_FALSE(scaled[1].m_isEmpty);
  }
}

// Offset saturates: 10 + int32 max stays at max, so the box collapses to zero width at max.
// Offsetting a list keeps each box's flag.
TEST(ZarnRegion, OffsetSaturatesRectangles) {
  const ZarnRegion moved =
      ZarnRegion::Offset(ZarnRegion::FromBox(Box2i(0, 0, 10, 10)), Vector2i(2147483647, 3));
  EXPECT_EQ(ZarnRegion::GetBounds(moved), Box2i(2147483647, 3, 2147483647, 13));
  const ZarnRegion list = ZarnRegion::FromRectangles({Box2i(0, 0, 1, 1), Box2i(5, 5, 6, 6, true)});
  ExpectBoxes(RectanglesOf(ZarnRegion::Offset(list, Vector2i(-1, 2))),
              {Box2i(-1, 2, 0, 3), Box2i(4, 7, 5, 8, true)});
}

// After GetHRGN, the copy is the GDI kind while the original keeps its box kind, yet both cover
// the same points. The rectangles read back from the GDI region may be split differently but must
// cover those points again, with the same bounds.
TEST(ZarnRegion, GdiRegionsCoverTheSamePoints) {
  const struct {
    const char* name;
    std::vector<Box2i> boxes;
  } cases[] = {
      {"OneBox", {Box2i(2, 3, 17, 9)}},
      {"Overlapping", {Box2i(0, 0, 10, 10), Box2i(5, 5, 20, 20), Box2i(-10, 25, -5, 30)}},
      {"WithHole",
       {Box2i(0, 0, 3, 3), Box2i(3, 0, 6, 3), Box2i(6, 0, 10, 3), Box2i(0, 3, 3, 6),
        Box2i(6, 3, 10, 6), Box2i(0, 6, 3, 10), Box2i(3, 6, 6, 10), Box2i(6, 6, 10, 10)}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const ZarnRegion shapes = ZarnRegion::FromRectangles(row.boxes);
    // The copy shares the original's object until GetHRGN replaces the object on this handle only.
    ZarnRegion converted = shapes;
    ASSERT_NE(ZarnRegion::GetHRGN(converted), nullptr);
    EXPECT_EQ(converted.GetKind(), kZarnRegionKindHrgn);
    EXPECT_EQ(shapes.GetKind(), row.boxes.size() == 1 ? kZarnRegionKindBox2 : kZarnRegionKindBoxs);
    ExpectSamePoints(shapes, converted);
    // Back through the region data: the rectangles GDI gives cover the same points again.
    const ZarnRegion back = ZarnRegion::FromRectangles(RectanglesOf(converted));
    ExpectSamePoints(shapes, back);
    EXPECT_EQ(ZarnRegion::GetBounds(converted), ZarnRegion::GetBounds(shapes));
  }
}

TEST(ZarnRegion, GetHRGNKeepsOneHandle) {
  ZarnRegion box = ZarnRegion::FromBox(Box2i(0, 0, 10, 10));
  const ZarnRegion sharer = box;
  // A second call returns the same handle, not a new region.
  const HRGN first = ZarnRegion::GetHRGN(box);
  EXPECT_EQ(ZarnRegion::GetHRGN(box), first);
  EXPECT_EQ(box.GetKind(), kZarnRegionKindHrgn);
  EXPECT_EQ(sharer.GetKind(), kZarnRegionKindBox2);  // Other handles keep their object.

  // A null handle gets a real GDI region that is empty. The handle is no longer null, but it still
  // reports no area and default bounds.
  ZarnRegion null;
  const HRGN empty = ZarnRegion::GetHRGN(null);
  ASSERT_NE(empty, nullptr);
  EXPECT_FALSE(null.IsNull());
  RECT rect;
  EXPECT_EQ(::GetRgnBox(empty, &rect), NULLREGION);
  EXPECT_FALSE(ZarnRegion::IsNonEmpty(null));
  EXPECT_EQ(ZarnRegion::GetBounds(null), Box2i());

  // A null HRGN also produces a handle that converts to a usable region.
  ZarnRegion fromNull = ZarnRegion::FromHRGN(nullptr);
  EXPECT_NE(ZarnRegion::GetHRGN(fromNull), nullptr);
}

// Coordinates outside the 16-bit range are clamped to -32768..32767 when converted to the GDI
// kind.
TEST(ZarnRegion, GdiRegionFromBoxIsClamped) {
  ZarnRegion wide = ZarnRegion::FromBox(Box2i(-70000, 0, 70000, 10));
  RECT rect;
  ASSERT_EQ(::GetRgnBox(ZarnRegion::GetHRGN(wide), &rect), SIMPLEREGION);
  EXPECT_EQ(rect.left, -32768);
  EXPECT_EQ(rect.top, 0);
  EXPECT_EQ(rect.right, 32767);
  EXPECT_EQ(rect.bottom, 10);
}

// The block is a 32-byte header followed by 16-byte RECTs: 32 + 3 * 16 = 80 bytes, and the third
// RECT starts at 32 + 2 * 16 = 64. The -40000 edge is clamped to -32768 both in the RECT and in
// the header's bounds.
TEST(ZarnRegion, RegionDataBlockForThreeBoxes) {
  const Box2i boxes[] = {Box2i(0, 0, 10, 10), Box2i(20, 0, 30, 5), Box2i(-40000, 3, 1, 4)};
  std::vector<uint8_t> block;
  ASSERT_TRUE(ZarnRegionImplementationHRGN::BuildRegionData(boxes, 3, block));
  ASSERT_EQ(block.size(), 80u);
  RGNDATAHEADER header;
  std::memcpy(&header, block.data(), sizeof(header));
  EXPECT_EQ(header.dwSize, 32u);
  EXPECT_EQ(header.iType, static_cast<DWORD>(RDH_RECTANGLES));
  EXPECT_EQ(header.nCount, 3u);
  EXPECT_EQ(header.nRgnSize, 80u);
  EXPECT_EQ(header.rcBound.left, -32768);
  EXPECT_EQ(header.rcBound.right, 30);
  RECT last;
  std::memcpy(&last, block.data() + 64, sizeof(last));
  EXPECT_EQ(last.left, -32768);
  EXPECT_EQ(last.top, 3);
  EXPECT_EQ(last.right, 1);
  EXPECT_EQ(last.bottom, 4);
}

// Inset of a GDI region stays the GDI kind and moves each edge inwards: (0, 0, 20, 10) inset by
// (2, 3) gives (2, 3, 18, 7), and a negative inset grows it.
TEST(ZarnRegion, GdiRegionInsetThroughRegionData) {
  const struct {
    const char* name;
    Vector2i inset;
    Box2i bounds;
  } cases[] = {
      {"Horizontal", Vector2i(2, 0), Box2i(2, 0, 18, 10)},
      {"Vertical", Vector2i(0, 3), Box2i(0, 3, 20, 7)},
      {"Both", Vector2i(2, 3), Box2i(2, 3, 18, 7)},
      {"Grows", Vector2i(-1, 0), Box2i(-1, 0, 21, 10)},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    ZarnRegion region = ZarnRegion::FromBox(Box2i(0, 0, 20, 10));
    static_cast<void>(ZarnRegion::GetHRGN(region));  // Only the kind change matters here.
    const ZarnRegion inset = ZarnRegion::Inset(region, row.inset);
    EXPECT_EQ(inset.GetKind(), kZarnRegionKindHrgn);
    EXPECT_EQ(ZarnRegion::GetBounds(inset), row.bounds);
  }
  ZarnRegion region = ZarnRegion::FromBox(Box2i(0, 0, 20, 10));
  static_cast<void>(ZarnRegion::GetHRGN(region));
  // A zero inset returns the very same object.
  EXPECT_EQ(ZarnRegion::Inset(region, Vector2i(0, 0)).Get(), region.Get());
  // Scale on the GDI kind returns the same object unchanged.
  EXPECT_EQ(region.Get()->Scale(Vector2(2.0f, 2.0f)).Get(), region.Get());
}

// Results are compared by covered points, because the GDI kind may store them as different
// rectangles.
TEST(ZarnRegion, GdiOperandMakesAGdiResult) {
  ZarnRegion gdi = ZarnRegion::FromBox(Box2i(0, 0, 10, 10));
  static_cast<void>(ZarnRegion::GetHRGN(gdi));
  const ZarnRegion box = ZarnRegion::FromBox(Box2i(5, 0, 15, 10));
  const struct {
    const char* name;
    ZarnRegion result;
    ZarnRegion expected;
  } cases[] = {
      {"Union", ZarnRegion::Union(gdi, box), ZarnRegion::FromBox(Box2i(0, 0, 15, 10))},
      {"Intersect", ZarnRegion::Intersect(box, gdi), ZarnRegion::FromBox(Box2i(5, 0, 10, 10))},
      {"Subtract", ZarnRegion::Subtract(gdi, box), ZarnRegion::FromBox(Box2i(0, 0, 5, 10))},
      {"Xor", ZarnRegion::Xor(gdi, box),
       ZarnRegion::FromRectangles({Box2i(0, 0, 5, 10), Box2i(10, 0, 15, 10)})},
      {"Offset", ZarnRegion::Offset(gdi, Vector2i(-3, 4)),
       ZarnRegion::FromBox(Box2i(-3, 4, 7, 14))},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.result.GetKind(), kZarnRegionKindHrgn);
    ExpectSamePoints(row.result, row.expected);
  }
}

// A copy raises the count and leaving its scope lowers it. A move hands the object over without
// changing the count, and self-assignment leaves the count at 1.
TEST(ZarnRegion, CopiesShareAndMovesTransfer) {
  ZarnRegion a = ZarnRegion::FromBox(Box2i(0, 0, 1, 1));
  const ZarnRegionImplementationBase* object = a.Get();
  EXPECT_EQ(object->GetReferenceCount(), 1);
  {
    const ZarnRegion b = a;
    EXPECT_EQ(b.Get(), object);
    EXPECT_EQ(object->GetReferenceCount(), 2);
  }
  EXPECT_EQ(object->GetReferenceCount(), 1);
  ZarnRegion c = std::move(a);
  EXPECT_TRUE(a.IsNull());  // NOLINT: a moved-from handle is null by contract.
  EXPECT_EQ(c.Get(), object);
  c = c;  // Self-assignment keeps the object alive.
  EXPECT_EQ(c.Get(), object);
  EXPECT_EQ(object->GetReferenceCount(), 1);
}

}  // namespace
