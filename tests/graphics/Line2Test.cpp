/*
 * Tests the signed distance and projection of a point against a line. The line is built from a
 * start point and a direction, and its normal is the direction turned a quarter turn. A zero
 * direction falls back to zero distance and the midpoint parameter.
 */
#include "graphics/Line2.h"

#include <gtest/gtest.h>

namespace {

TEST(Line2, SignedDistanceIsPositiveOnTheNormalSide) {
  const Line2 horizontal(0.0f, 0.0f, 4.0f, 0.0f);  // Normal (0, 4): downward.
  // The distance is divided by the direction's length 4, so (3, 2) gives 2, not 8.
  EXPECT_FLOAT_EQ(Line2::SignedDistance(horizontal, Vector2(3.0f, 2.0f)), 2.0f);
  EXPECT_FLOAT_EQ(Line2::SignedDistance(horizontal, Vector2(-7.0f, -5.0f)), -5.0f);
  const Line2 diagonal(1.0f, 1.0f, 1.0f, 1.0f);
  // Relative to (1, 1) the point is (-1, 1). Its dot with the normal (-1, 1) is 2, and dividing by
  // sqrt(2) gives 1.414.
  EXPECT_FLOAT_EQ(Line2::SignedDistance(diagonal, Vector2(0.0f, 2.0f)), 1.41421356f);
}

TEST(Line2, ProjectGivesUnclampedParameter) {
  // Start (10, 0), direction (10, 0): t = ((x - 10) * 10) / 100, and the foot is start + t *
  // direction.
  const Line2 line(10.0f, 0.0f, 10.0f, 0.0f);
  const struct {
    const char* name;
    Vector2 point;
    float t;
    float footX;
  } cases[] = {
      {"Inside", Vector2(15.0f, 3.0f), 0.5f, 15.0f},
      {"BeyondEnd", Vector2(30.0f, -1.0f), 2.0f, 30.0f},
      {"BeforeStart", Vector2(0.0f, 9.0f), -1.0f, 0.0f},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // foot starts at a sentinel, so the checks prove that Project overwrote it.
    Vector2 foot(-99.0f, -99.0f);
    EXPECT_FLOAT_EQ(Line2::Project(line, row.point, foot), row.t);
    EXPECT_FLOAT_EQ(foot.m_x, row.footX);
    EXPECT_FLOAT_EQ(foot.m_y, 0.0f);
  }
}

// A zero direction gives distance 0 and t = 0.5, with the foot at the start point whatever the
// probe.
TEST(Line2, ZeroDirectionGivesZeroDistanceAndMidParameter) {
  const Line2 point(3.0f, 4.0f, 0.0f, 0.0f);
  const Vector2 probes[] = {Vector2(0.0f, 0.0f), Vector2(3.0f, 4.0f), Vector2(-100.0f, 55.0f)};
  for (const Vector2& probe : probes) {
    SCOPED_TRACE(probe.m_x);
    EXPECT_EQ(Line2::SignedDistance(point, probe), 0.0f);
    Vector2 foot(-99.0f, -99.0f);
    EXPECT_EQ(Line2::Project(point, probe, foot), 0.5f);
    EXPECT_EQ(foot.m_x, 3.0f);
    EXPECT_EQ(foot.m_y, 4.0f);
  }
}

}  // namespace
