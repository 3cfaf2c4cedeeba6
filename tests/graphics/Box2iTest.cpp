/*
 * Tests Box2i through tables of named cases, each run under SCOPED_TRACE so that a failure names
 * its row. The cases cover which boxes count as empty and which points they hold, translation that
 * saturates and keeps the empty flag, and the different empty rules of Union and Intersect. They
 * also cover clamping to the GDI coordinate range.
 */
#include "graphics/Box2i.h"

#include "graphics/GeometryMath.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <limits>

namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// Fields are checked one by one, the empty flag included, so boxes with equal corners but
// different flags differ.
void ExpectBox(const Box2i& actual, const Box2i& expected) {
  EXPECT_EQ(actual.m_x0, expected.m_x0);
  EXPECT_EQ(actual.m_y0, expected.m_y0);
  EXPECT_EQ(actual.m_x1, expected.m_x1);
  EXPECT_EQ(actual.m_y1, expected.m_y1);
  EXPECT_EQ(actual.m_isEmpty, expected.m_isEmpty);
}

TEST(Box2i, EmptinessAndContainment) {
  // The zero-width row is not empty by IsEmpty yet holds no point, because x runs from 5 up to but
  // not including 5.
  const struct {
    const char* name;
    Box2i box;
    bool empty;
    bool containsCorner;  // The point (x0, y0).
  } cases[] = {
      {"Ordinary", Box2i(0, 0, 10, 10), false, true},
      {"ZeroWidthIsNotEmptyButHoldsNothing", Box2i(5, 5, 5, 9), false, false},
      {"InvertedX", Box2i(5, 0, 4, 10), true, false},
      {"InvertedY", Box2i(0, 5, 10, 4), true, false},
      {"FlaggedWithArea", Box2i(0, 0, 10, 10, true), true, false},
      {"DefaultIsCanonicalEmpty", Box2i(), true, false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Box2i::IsEmpty(row.box), row.empty);
    EXPECT_EQ(Box2i::Contains(row.box, Vector2i(row.box.m_x0, row.box.m_y0)), row.containsCorner);
  }
  EXPECT_FALSE(Box2i::Contains(Box2i(0, 0, 10, 10), Vector2i(10, 5)));  // Right edge exclusive.
  EXPECT_FALSE(Box2i::Contains(Box2i(0, 0, 10, 10), Vector2i(5, 10)));  // Bottom edge exclusive.
}

TEST(Box2i, TranslatedSaturatesAndKeepsFlag) {
  // 0 + kMax stays kMax, and 10 + kMax, which would overflow, saturates to kMax as well.
  ExpectBox(Box2i::Translated(Box2i(0, 0, 10, 10), Vector2i(kMax, 0)), Box2i(kMax, 0, kMax, 10));
  ExpectBox(Box2i::Translated(Box2i(1, 2, 3, 4, true), Vector2i(-1, -2)), Box2i(0, 0, 2, 2, true));
  Box2i box(0, 0, 1, 1);
  Box2i::Translate(box, Vector2i(5, 6));
  ExpectBox(box, Box2i(5, 6, 6, 7));
}

TEST(Box2i, UnionAndIntersectHaveDifferentEmptyRules) {
  // Union lets a zero-width box take part and, when either box is empty, returns the other box as
  // it is. Intersect takes the larger minimums and the smaller maximums: (5,5,5,9) with (0,0,1,1)
  // gives (5,5,1,1), flagged. Touching edges are flagged too.
  const struct {
    const char* name;
    Box2i a;
    Box2i b;
    Box2i unionBox;
    Box2i intersection;
  } cases[] = {
      {"ZeroWidthBoxTakesPart", Box2i(5, 5, 5, 9), Box2i(0, 0, 1, 1), Box2i(0, 0, 5, 9),
       Box2i(5, 5, 1, 1, true)},
      {"TwoEmptiesGiveTheSecond", Box2i(1, 1, 2, 2, true), Box2i(7, 8, 3, 4), Box2i(7, 8, 3, 4),
       Box2i(7, 8, 2, 2, true)},
      {"EmptySecondGivesFirst", Box2i(1, 2, 3, 4), Box2i(0, 0, 100, 100, true), Box2i(1, 2, 3, 4),
       Box2i(1, 2, 3, 4)},
      {"TouchingEdgesIntersectFlagged", Box2i(0, 0, 10, 10), Box2i(10, 0, 20, 10),
       Box2i(0, 0, 20, 10), Box2i(10, 0, 10, 10, true)},
      {"Overlap", Box2i(0, 0, 10, 10), Box2i(5, 5, 20, 20), Box2i(0, 0, 20, 20),
       Box2i(5, 5, 10, 10)},
      {"CanonicalEmptyIntersectsFlagged", Box2i(), Box2i(-5, -5, 5, 5), Box2i(-5, -5, 5, 5),
       Box2i(0, 0, 0, 0, true)},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    ExpectBox(Box2i::Union(row.a, row.b), row.unionBox);
    ExpectBox(Box2i::Intersect(row.a, row.b), row.intersection);
  }
}

TEST(Box2i, GdiRectangleIsClamped) {
  // Per these rows, left and top are raised to -32768 and right and bottom are lowered to 32767,
  // so a bottom of -35000 stays as it is; the empty flag is ignored.
  const struct {
    const char* name;
    Box2i box;
    RECT expected;
  } cases[] = {
      {"ClampedAllRound", Box2i(-100000, 0, 100000, 40000), {-32768, 0, 32767, 32767}},
      {"InsideUnchanged", Box2i(-32768, -1, 32767, 2), {-32768, -1, 32767, 2}},
      {"FlagIgnored", Box2i(1, 2, 3, 4, true), {1, 2, 3, 4}},
      {"ClampedTopLeft", Box2i(0, -40000, 10, -35000), {0, -32768, 10, -35000}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const RECT rect = Box2i::ToGdiRect(row.box);
    EXPECT_EQ(rect.left, row.expected.left);
    EXPECT_EQ(rect.top, row.expected.top);
    EXPECT_EQ(rect.right, row.expected.right);
    EXPECT_EQ(rect.bottom, row.expected.bottom);
  }
}

}  // namespace
