// ScrollableLinkTest.cpp - shared ranges and positions of scroll rings, joining and leaving.
#include "ui/ScrollableLink.h"

#include "ui/UIElement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Reports a fixed range (or none) and counts what it is told.
class TestScrollable final : public Scrollable {
 public:
  // Without figures to report, GetScrollRange returns false, so this owner adds no extent to its
  // ring.
  TestScrollable() = default;
  TestScrollable(double lower, double upper, double page)
      : m_reports(true), m_lower(lower), m_upper(upper), m_page(page) {}
  // Detaches before the members go; as UnlinkAndDetachRecomputeBothRings checks, Detach clears the
  // owner and recomputes whatever ring the link was in.
  ~TestScrollable() override { link.Detach(); }

  // When not reporting, the out-parameters are left untouched and false tells the link there is no
  // range from this owner.
  bool GetScrollRange(ScrollableLink&, double& lower, double& upper, double& page) override {
    if (!m_reports) {
      return false;
    }
    lower = m_lower;
    upper = m_upper;
    page = m_page;
    return true;
  }
  // The two counters let a test check exactly how many notifications each owner received since the
  // last ResetCounts.
  void ScrollRangeChanged(ScrollableLink&) override { ++rangeChanges; }
  void ScrollPositionChanged(ScrollableLink&) override { ++positionChanges; }

  // Only stores new figures and turns reporting on; nothing is told until something calls
  // UpdateRange on a link.
  void Report(double lower, double upper, double page) {
    m_reports = true;
    m_lower = lower;
    m_upper = upper;
    m_page = page;
  }
  void ResetCounts() {
    rangeChanges = 0;
    positionChanges = 0;
  }

  ScrollableLink link{this};
  int rangeChanges = 0;
  int positionChanges = 0;

 private:
  bool m_reports = false;
  double m_lower = 0.0;
  double m_upper = 0.0;
  double m_page = 0.0;
};

// Puts a link at a position whatever its range.
void ForcePosition(ScrollableLink& link, double position) {
  // Clamping is off only for this one SetPosition, so later steps such as Link or UpdateRange
  // clamp again.
  link.SetUnclamped(true);
  link.SetPosition(position);
  link.SetUnclamped(false);
}

// Neither owner reports, so the joined range is 0 to 0 with page 0, and UpdateRange pulls the
// forced 50 down to 0 on both links.
TEST(ScrollableLink, OwnersWithoutRangeGiveZeroAndClamp) {
  TestScrollable a;
  TestScrollable b;
  ScrollableLink::Link(a.link, b.link);
  ForcePosition(a.link, 50.0);
  a.link.UpdateRange();
  for (TestScrollable* owner : {&a, &b}) {
    EXPECT_EQ(owner->link.GetLower(), 0.0);
    EXPECT_EQ(owner->link.GetUpper(), 0.0);
    EXPECT_EQ(owner->link.GetPage(), 0.0);
    EXPECT_EQ(owner->link.GetPosition(), 0.0);
  }
}

// The ring takes the widest extent: lower min(-10, 0) = -10, upper max(300, 500) = 500, page
// max(100, 40) = 100.
TEST(ScrollableLink, RangeJoinsEveryOwnersExtent) {
  TestScrollable a(-10.0, 300.0, 100.0);
  TestScrollable b(0.0, 500.0, 40.0);
  ScrollableLink::Link(a.link, b.link);
  for (TestScrollable* owner : {&a, &b}) {
    EXPECT_EQ(owner->link.GetLower(), -10.0);
    EXPECT_EQ(owner->link.GetUpper(), 500.0);
    EXPECT_EQ(owner->link.GetPage(), 100.0);
  }
  b.ResetCounts();
  a.link.UpdateRange();  // Nothing changed: nobody is told.
  EXPECT_EQ(b.rangeChanges, 0);
}

// The joined upper is max(500, 200) = 500, so 1000 becomes 500 for both links, each owner is told
// once, and setting 500 again tells nobody. ScrollBy(-600) from 500 gives -100, clamped to 0; no
// autolayout batch may stay open afterwards.
TEST(ScrollableLink, SetPositionClampsAndTellsEachOwnerOnce) {
  TestScrollable a(0.0, 500.0, 10.0);
  TestScrollable b(0.0, 200.0, 10.0);
  ScrollableLink::Link(a.link, b.link);
  a.ResetCounts();
  b.ResetCounts();
  b.link.SetPosition(1000.0);
  EXPECT_EQ(a.link.GetPosition(), 500.0);
  EXPECT_EQ(b.link.GetPosition(), 500.0);
  EXPECT_EQ(a.positionChanges, 1);
  EXPECT_EQ(b.positionChanges, 1);
  a.link.SetPosition(500.0);
  EXPECT_EQ(a.positionChanges, 1);
  EXPECT_EQ(b.positionChanges, 1);
  a.link.ScrollBy(-600.0);
  EXPECT_EQ(b.link.GetPosition(), 0.0);
  EXPECT_FALSE(UIElement::IsInAutolayoutBatch());
}

// With clamping off, -50 below the lower 0 is shared around the ring, and UpdateRange does not
// pull it back.
TEST(ScrollableLink, UnclampedStartKeepsItsPosition) {
  TestScrollable a(0.0, 500.0, 10.0);
  TestScrollable b(0.0, 500.0, 10.0);
  ScrollableLink::Link(a.link, b.link);
  a.link.SetUnclamped(true);
  a.link.SetPosition(-50.0);
  EXPECT_EQ(b.link.GetPosition(), -50.0);
  a.link.UpdateRange();
  EXPECT_EQ(a.link.GetPosition(), -50.0);
  EXPECT_EQ(b.link.GetPosition(), -50.0);
}

// Linking clamps each link's own position into the joined range rather than sharing one: in
// OnlyTheOtherOutside the joined upper is max(10, 5) = 10, so the first keeps 5 while the second's
// 80 drops to 10 and only the second is told.
TEST(ScrollableLink, LinkingKeepsPositionsUnlessTheyLeaveTheRange) {
  const struct {
    const char* name;
    double firstUpper, secondUpper;
    double firstStart, secondStart;
    double firstAfter, secondAfter;
    int secondTold;
  } kCases[] = {
      {"BothInside", 500.0, 300.0, 20.0, 80.0, 20.0, 80.0, 0},
      {"BothOutside", 10.0, 5.0, 20.0, 80.0, 10.0, 10.0, 1},
      {"OnlyTheOtherOutside", 10.0, 5.0, 5.0, 80.0, 5.0, 10.0, 1},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    TestScrollable first(0.0, row.firstUpper, 10.0);
    TestScrollable second(0.0, row.secondUpper, 10.0);
    // Each alone link takes its own range before the positions are forced and the links joined.
    first.link.UpdateRange();
    second.link.UpdateRange();
    ForcePosition(first.link, row.firstStart);
    ForcePosition(second.link, row.secondStart);
    second.ResetCounts();
    ScrollableLink::Link(first.link, second.link);
    EXPECT_EQ(first.link.GetPosition(), row.firstAfter);
    EXPECT_EQ(second.link.GetPosition(), row.secondAfter);
    EXPECT_EQ(second.positionChanges, row.secondTold);
  }
}

// With the first link unclamped, linking leaves the second's 80 in place although the joined range
// ends at 10.
TEST(ScrollableLink, UnclampedStartLeavesOutOfRangeLinksAlone) {
  TestScrollable first(0.0, 10.0, 1.0);
  TestScrollable second(0.0, 10.0, 1.0);
  first.link.UpdateRange();
  second.link.UpdateRange();
  ForcePosition(second.link, 80.0);
  first.link.SetUnclamped(true);
  ScrollableLink::Link(first.link, second.link);
  EXPECT_EQ(second.link.GetPosition(), 80.0);
}

// Links already sharing a ring, including a link with itself and either order of a pair, are left
// as they are: no notifications and no reordering.
TEST(ScrollableLink, LinkingWithinOneRingChangesNothing) {
  TestScrollable a(0.0, 100.0, 10.0);
  TestScrollable b(0.0, 200.0, 10.0);
  TestScrollable c(0.0, 300.0, 10.0);
  ScrollableLink::Link(a.link, b.link);
  ScrollableLink::Link(b.link, c.link);
  for (TestScrollable* owner : {&a, &b, &c}) {
    owner->ResetCounts();
  }
  ScrollableLink::Link(a.link, a.link);
  ScrollableLink::Link(c.link, a.link);
  ScrollableLink::Link(a.link, c.link);
  for (TestScrollable* owner : {&a, &b, &c}) {
    EXPECT_EQ(owner->rangeChanges, 0);
    EXPECT_EQ(owner->positionChanges, 0);
  }
  // The ring is still a, b, c in that order.
  EXPECT_EQ(a.link.GetNext(), &b.link);
  EXPECT_EQ(b.link.GetNext(), &c.link);
  EXPECT_EQ(c.link.GetNext(), &a.link);
}

// After both links c sees max(500, 100, 50) = 500. Unlinking a leaves a alone with its own 500 and
// b, c at max(100, 50) = 100; detaching b leaves it ownerless at 0 and c alone at its own 50.
TEST(ScrollableLink, UnlinkAndDetachRecomputeBothRings) {
  TestScrollable a(0.0, 500.0, 10.0);
  TestScrollable b(0.0, 100.0, 10.0);
  TestScrollable c(0.0, 50.0, 10.0);
  ScrollableLink::Link(a.link, b.link);
  ScrollableLink::Link(a.link, c.link);
  EXPECT_EQ(c.link.GetUpper(), 500.0);

  a.link.Unlink();
  EXPECT_TRUE(a.link.IsAlone());
  EXPECT_EQ(a.link.GetUpper(), 500.0);
  EXPECT_EQ(b.link.GetUpper(), 100.0);
  EXPECT_EQ(c.link.GetUpper(), 100.0);
  a.link.Unlink();  // Alone: nothing.

  b.link.Detach();
  EXPECT_EQ(b.link.GetOwner(), nullptr);
  EXPECT_EQ(b.link.GetUpper(), 0.0);
  EXPECT_EQ(c.link.GetUpper(), 50.0);
}

TEST(ScrollableLink, NaNReportLeavesTheRunningValue) {
  TestScrollable a(0.0, std::nan(""), 10.0);
  a.link.UpdateRange();
  // Counts are reset after the first update so only the repeated update is measured.
  a.ResetCounts();
  a.link.UpdateRange();  // max(0, NaN) keeps 0: the range is stored as 0 and stays so.
  EXPECT_EQ(a.rangeChanges, 0);
  EXPECT_EQ(a.link.GetUpper(), 0.0);
}

}  // namespace
