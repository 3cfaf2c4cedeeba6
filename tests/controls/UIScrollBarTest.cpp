// UIScrollBarTest.cpp - the native scroll bar moving its ring: arrows, trough, the thumb
// dragged live, the end of a scroll, the native range, and bars made through the factory.
#include "controls/UIScrollBar.h"

#include "controls/UIControlFactories.h"
#include "controls/support/ControlTestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <limits>

namespace {

// A ring member that reports a fixed range.
class TestScrollable : public Scrollable {
 public:
  // Answers the range only when asked through its own link. A question through any other link
  // returns false.
  TestScrollable(double lower, double upper, double page)
      : link(this), m_lower(lower), m_upper(upper), m_page(page) {}
  // Detached on destruction, so the ring keeps no pointer to a destroyed member.
  ~TestScrollable() override { link.Detach(); }
  bool GetScrollRange(ScrollableLink& asked, double& lower, double& upper, double& page) override {
    if (&asked != &link) {
      return false;
    }
    lower = m_lower;
    upper = m_upper;
    page = m_page;
    return true;
  }
  ScrollableLink link;

 private:
  double m_lower, m_upper, m_page;
};

// FakeTrackPosition returns this value for any window. Tests set it before sending SB_THUMBTRACK.
int g_trackPosition = 0;
int FakeTrackPosition(HWND) {
  return g_trackPosition;
}

class ScrollBarTest : public ::testing::Test {
 protected:
  // A vertical bar 16 pixels wide is added at x 280..296. The track-position hook is swapped in,
  // and the destructor restores the previous one.
  ScrollBarTest() {
    bar = fixture.Add(new UIScrollBar(false), 280, 0, 296, 200);
    UIScrollBarCalls calls;
    calls.getTrackPosition = &FakeTrackPosition;
    previous = ExchangeUIScrollBarCalls(calls);
  }
  ~ScrollBarTest() override { ExchangeUIScrollBarCalls(previous); }

  // Joins a content member with the range into the bar's ring at a position.
  void Join(TestScrollable& content, double position) {
    // After linking, both links share one position, which is set here through the bar's link.
    ScrollableLink::Link(bar->GetScrollLink(), content.link);
    bar->GetScrollLink().SetPosition(position);
  }
  // The native bar shows that range and position.
  void ExpectNative(int low, int high, int position) {
    int nativeLow = -1;
    int nativeHigh = -1;
    ::GetScrollRange(bar->GetHWND(), SB_CTL, &nativeLow, &nativeHigh);
    EXPECT_EQ(nativeLow, low);
    EXPECT_EQ(nativeHigh, high);
    EXPECT_EQ(::GetScrollPos(bar->GetHWND(), SB_CTL), position);
  }
  // Sends the notification to the host, as the native bar would, with the bar's window as lParam.
  void Scroll(int code) {
    ::SendMessageW(fixture.host->GetHWND(), WM_VSCROLL, MAKEWPARAM(code, 0),
                   reinterpret_cast<LPARAM>(bar->GetHWND()));
  }

  ControlHost fixture;
  UIScrollBar* bar = nullptr;
  UIScrollBarCalls previous;
};

TEST_F(ScrollBarTest, RequestsMoveTheSharedPosition) {
  struct Case {
    const char* name;
    double page;
    int code;
    double expected;
  };
  // All rows start at 100 in the range 0..1000. Arrows move by 5. The trough moves by the page of
  // 50. With a page of 0 the trough falls back to the arrow step and gives 105. SB_TOP goes to the
  // lower end, 0.
  const Case cases[] = {
      {"ArrowDown", 50, SB_LINEDOWN, 105},   {"ArrowUp", 50, SB_LINEUP, 95},
      {"TroughDown", 50, SB_PAGEDOWN, 150},  {"TroughUp", 50, SB_PAGEUP, 50},
      {"TroughNoPage", 0, SB_PAGEDOWN, 105}, {"Top", 50, SB_TOP, 0},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    TestScrollable content(0, 1000, row.page);
    Join(content, 100);
    Scroll(row.code);
    EXPECT_DOUBLE_EQ(content.link.GetPosition(), row.expected);
    EXPECT_DOUBLE_EQ(bar->GetScrollLink().GetPosition(), row.expected);
    // Detached before the next row links a new member to the same bar.
    content.link.Detach();
  }
}

TEST_F(ScrollBarTest, DraggingTheThumbMovesAndRepaintsAtOnce) {
  TestScrollable content(0, 1000, 50);
  Join(content, 0);
  for (int track : {120, 340}) {
    SCOPED_TRACE(track);
    g_trackPosition = track;
    ::InvalidateRect(fixture.host->GetHWND(), nullptr, FALSE);
    Scroll(SB_THUMBTRACK);
    EXPECT_DOUBLE_EQ(content.link.GetPosition(), track);
    EXPECT_EQ(::GetScrollPos(bar->GetHWND(), SB_CTL), track);
    // Painted during the message, not at the next idle moment.
    EXPECT_FALSE(::GetUpdateRect(fixture.host->GetHWND(), nullptr, FALSE));
  }
}

TEST_F(ScrollBarTest, EndOfScrollTakesTheBarsIntegerPosition) {
  TestScrollable content(0, 1000, 50);
  Join(content, 10.7);
  EXPECT_EQ(::GetScrollPos(bar->GetHWND(), SB_CTL), 10);  // Shown truncated.
  Scroll(SB_ENDSCROLL);
  // The end of a scroll takes the native position 10, dropping the .7 of the ring's position.
  EXPECT_DOUBLE_EQ(content.link.GetPosition(), 10.0);
}

TEST_F(ScrollBarTest, NativeRangeFollowsTheRing) {
  TestScrollable content(0, 640.9, 100);
  Join(content, 0);
  int low = -1;
  int high = -1;
  ::GetScrollRange(bar->GetHWND(), SB_CTL, &low, &high);
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, 640);  // Truncated.
  EXPECT_EQ(bar->GetThickness(false), 16);
  EXPECT_EQ(bar->GetOutset(), 1);
  EXPECT_FALSE(bar->OverlaysContent());
}

TEST_F(ScrollBarTest, RangeBeyond32BitsIsScaledIntoTheNativeRange) {
  constexpr int kSpan = UIScrollBar::kScaledNativeRange;
  struct Case {
    const char* name;
    double lower, upper, position;
    int nativeLow, nativeHigh, nativePosition;
  };
  // An upper end of 2147483647 still fits an int and stays unscaled. Beyond that the native range
  // becomes 0..kSpan and the position is scaled by its share of the span: 1.5e9 of 0..3e9 gives
  // kSpan / 2, and -0.75e9 in -3e9..0 is three quarters along. In -2e9..2e9 both ends fit an int
  // but the width does not, so that range is scaled too and 0 lands in the middle.
  const Case cases[] = {
      {"LargestUnscaled", 0, 2147483647.0, 1000, 0, 2147483647, 1000},
      {"ThreeBillion", 0, 3e9, 1.5e9, 0, kSpan, kSpan / 2},
      {"ThreeBillionAtTheEnd", 0, 3e9, 3e9, 0, kSpan, kSpan},
      {"WidestUnscaled", -2147483647.0, 0, -1000, -2147483647, 0, -1000},
      {"LowerEndBeyond", -3e9, 0, -0.75e9, 0, kSpan, kSpan / 4 * 3},
      {"OnlyTheWidthBeyond", -2e9, 2e9, 0, 0, kSpan, kSpan / 2},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    TestScrollable content(row.lower, row.upper, 100);
    Join(content, row.position);
    ExpectNative(row.nativeLow, row.nativeHigh, row.nativePosition);
    content.link.Detach();
  }
}

TEST_F(ScrollBarTest, PositionIsHeldInsideTheNativeRangeAndEndlessRangesAreEmpty) {
  constexpr int kSpan = UIScrollBar::kScaledNativeRange;
  constexpr double kEndless = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    double lower, upper, position;
    int nativeLow, nativeHigh, nativePosition;
    double afterThumbAtTheEnd;  // The ring's position once the thumb reaches nativeHigh.
  };
  // A position beyond an end is shown at the native end. Dragging the thumb to nativeHigh then
  // sets the ring to its upper end. An endless range gives an empty native range 0..0, and a thumb
  // at 0 leaves the ring at 100.
  const Case cases[] = {
      {"FarBeyondTheUpperEnd", 0, 1000, 5e12, 0, 1000, 1000, 1000},
      {"FarBeforeTheLowerEnd", -1000, 1000, -5e12, -1000, 1000, -1000, 1000},
      {"ScaledBeyondTheUpperEnd", 0, 3e9, 5e12, 0, kSpan, kSpan, 3e9},
      {"EndlessUpperEnd", 0, kEndless, 100, 0, 0, 0, 100},
      {"EndlessBothWays", -kEndless, kEndless, 100, 0, 0, 0, 100},
  };
  // An unclamped ring may stand beyond its ends, as while it bounces back from them.
  bar->GetScrollLink().SetUnclamped(true);
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    TestScrollable content(row.lower, row.upper, 100);
    Join(content, row.position);
    ExpectNative(row.nativeLow, row.nativeHigh, row.nativePosition);
    g_trackPosition = row.nativeHigh;
    Scroll(SB_THUMBTRACK);
    EXPECT_DOUBLE_EQ(content.link.GetPosition(), row.afterThumbAtTheEnd);
    content.link.Detach();
  }
}

TEST_F(ScrollBarTest, ScaledBarMovesTheRingInItsOwnUnits) {
  constexpr int kSpan = UIScrollBar::kScaledNativeRange;
  struct Case {
    const char* name;
    int code;
    int track;
    double expected;
  };
  // All rows start at 1e9 in 0..3e9 with a page of 100. A thumb at kSpan / 4 maps back to a
  // quarter of 3e9. Arrows and trough move by 5 and 100 in ring units, not native units. Unlike an
  // unscaled bar, the end of a scroll keeps the exact position.
  const Case cases[] = {
      {"ThumbAtAQuarter", SB_THUMBTRACK, kSpan / 4, 0.75e9},
      {"ArrowDown", SB_LINEDOWN, 0, 1e9 + 5},
      {"TroughUp", SB_PAGEUP, 0, 1e9 - 100},
      {"EndKeepsThePosition", SB_ENDSCROLL, 0, 1e9},
      {"Bottom", SB_BOTTOM, 0, 3e9},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    TestScrollable content(0, 3e9, 100);
    Join(content, 1e9);
    g_trackPosition = row.track;
    Scroll(row.code);
    EXPECT_DOUBLE_EQ(content.link.GetPosition(), row.expected);
    content.link.Detach();
  }
}

TEST(UIScrollBase, CreateMakesANativeBarInFrontOfTheParentsChildren) {
  CXUIElementFactory_Native_CXScrollBar factory;
  ControlHost fixture;
  auto* existing = fixture.Add(new UIScrollBar(true), 0, 0, 10, 10);
  // The new bar is expected to be live and vertical, and to be the host's first child, ahead of
  // the bar already there.
  UIScrollBase* made = UIScrollBase::Create(fixture.host);
  ASSERT_NE(made, nullptr);
  auto* bar = dynamic_cast<UIScrollBar*>(made->GetElement());
  ASSERT_NE(bar, nullptr);
  EXPECT_FALSE(bar->IsHorizontal());  // An empty description: vertical.
  EXPECT_TRUE(bar->IsLive());
  EXPECT_EQ(fixture.host->GetFirstChild(), bar);
  EXPECT_EQ(fixture.host->GetLastChild(), existing);
  EXPECT_NE(::GetWindowLongPtrW(bar->GetHWND(), GWL_STYLE) & SBS_VERT, 0);
}

}  // namespace
