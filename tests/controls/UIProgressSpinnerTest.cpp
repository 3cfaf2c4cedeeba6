// UIProgressSpinnerTest.cpp - the spinner's task (attached only while shown, paced in 41 ms
// steps on a fake clock), its frame choice, and its paint without frames.
#include "controls/UIProgressSpinner.h"

#include "controls/support/ControlTestSupport.h"
#include "graphics/support/TestDib.h"
#include "graphics/ZarnGraf.h"
#include "graphics/UIAppearanceColors.h"
#include "concurrency/CXTaskHost.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// These values are returned by FakeMonotonic and FakeWall once ScopedFakeSpinnerClock has
// installed them. Each test sets them before calling Run, Paint or FrameAt.
uint64_t g_monotonic = 0;
int64_t g_wall = 0;
uint64_t FakeMonotonic() {
  return g_monotonic;
}
int64_t FakeWall() {
  return g_wall;
}

// Puts the fake clocks in force for the test.
class ScopedFakeSpinnerClock {
 public:
  // g_monotonic is set before the exchange, so the first reading already returns start. The clock
  // that was replaced is kept so the destructor can put it back.
  explicit ScopedFakeSpinnerClock(uint64_t start) {
    g_monotonic = start;
    UIProgressSpinnerClock clock;
    clock.monotonicMilliseconds = &FakeMonotonic;
    clock.wallMilliseconds = &FakeWall;
    m_previous = ExchangeUIProgressSpinnerClock(clock);
  }
  ~ScopedFakeSpinnerClock() { ExchangeUIProgressSpinnerClock(m_previous); }
  // Copying is deleted so the previous clock is restored exactly once.
  ScopedFakeSpinnerClock(const ScopedFakeSpinnerClock&) = delete;
  ScopedFakeSpinnerClock& operator=(const ScopedFakeSpinnerClock&) = delete;

 private:
  UIProgressSpinnerClock m_previous;
};

// Counts the repaint requests.
class CountingSpinner : public UIProgressSpinner {
 public:
  // The base Invalidate still runs, so counting does not stop the real repaint request.
  void Invalidate() override {
    ++invalidations;
    UIProgressSpinner::Invalidate();
  }
  int invalidations = 0;
};

TEST(UIProgressSpinner, RepaintsArePacedInStepsOf41Milliseconds) {
  ScopedFakeSpinnerClock clock(1000);
  auto* spinner = new CountingSpinner();
  // Before any Run the next redraw equals the start time, so the first Run is already due.
  EXPECT_EQ(spinner->GetNextRedraw(), 1000u);
  struct Step {
    uint64_t now;
    bool invalidates;
    uint32_t next;
  };
  // Each row gives the time, whether Run repaints, and the next due time. At 1100 the due time
  // 1082 has passed, and the next becomes 1082 + 41 = 1123, counted from the schedule rather than
  // from now. At 5000 the schedule is so far behind that the next due time becomes 5000 itself. A
  // second Run at 5000 then repaints again and the 41 ms pace resumes.
  const Step steps[] = {
      {1000, true, 1041},
      {1040, false, 1041},
      {1041, true, 1082},
      {1100, true, 1123},
      // The host did not run for a long time: at once, then again, then the steps hold.
      {5000, true, 5000},
      {5000, true, 5041},
      {5040, false, 5041},
      {5041, true, 5082},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.now);
    g_monotonic = step.now;
    const int before = spinner->invalidations;
    // Run is called directly, not through a task host, so only the clock decides what happens.
    spinner->Run();
    EXPECT_EQ(spinner->invalidations - before, step.invalidates ? 1 : 0);
    EXPECT_EQ(spinner->GetNextRedraw(), step.next);
  }
  spinner->Destroy();
}

TEST(UIProgressSpinner, TaskIsAttachedOnlyWhileShown) {
  auto* spinner = new UIProgressSpinner();
  EXPECT_EQ(spinner->GetHost(), nullptr);
  // Being shown attaches the spinner to the current thread's task host. Being hidden detaches it,
  // and showing it again attaches it to the same host.
  spinner->ShownChanged(true);
  CXTaskHost* host = spinner->GetHost();
  EXPECT_EQ(host, CXTaskHost::GetCurrent());
  spinner->ShownChanged(true);  // Shown twice: still attached once.
  EXPECT_EQ(spinner->GetHost(), host);
  spinner->ShownChanged(false);
  EXPECT_EQ(spinner->GetHost(), nullptr);
  spinner->ShownChanged(true);
  EXPECT_EQ(spinner->GetHost(), host);
  spinner->Destroy();  // Leaves the host on the way out.
}

TEST(UIProgressSpinner, FrameFollowsTheWallClock) {
  const struct {
    int64_t time;
    int32_t frame;
  } cases[] = {{0, 0}, {41, 0}, {42, 1}, {250, 6}, {499, 11}, {500, 0}, {1000000042, 1}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.time);
    EXPECT_EQ(UIProgressSpinner::FrameAt(row.time), row.frame);
  }
}

TEST(UIProgressSpinner, WithoutFramesOnlyTheBackgroundIsPainted) {
  ScopedFakeSpinnerClock clock(0);
  ControlHost fixture;
  // The test program's folder has no "data/spinner-anim": every frame is missing.
  UIProgressSpinner* spinner = fixture.Add(new UIProgressSpinner(), 10, 10, 42, 42);
  for (int32_t i = 0; i < UIProgressSpinner::kFrameCount; ++i) {
    EXPECT_EQ(spinner->GetFrame(i), nullptr);
  }
  // Metrics are still answered when every frame is missing.
  EXPECT_EQ(spinner->GetMetric(UIElementMetric::PreferredWidth, nullptr), 32);
  EXPECT_EQ(spinner->GetMetric(UIElementMetric::PaddingTop, nullptr), 8);
  // A COLORREF holds red in its low byte, then green, then blue. The expected colour is split in
  // that order.
  const uint32_t background = CXColor::ToCOLORREF(spinner->GetAppearanceColors()->GetColor(0));
  const TestRgb expected{static_cast<int>(background & 0xFF),
                         static_cast<int>((background >> 8) & 0xFF),
                         static_cast<int>((background >> 16) & 0xFF)};
  // These three wall times fall on frames 0, 6 and 11 in the FrameAt table. Each must paint only
  // the background.
  for (int64_t wall : {0, 250, 499}) {
    SCOPED_TRACE(wall);
    g_wall = wall;
    TestDib dib(32, 32, TestRgb{1, 2, 3});
    {
      ZarnGraf graf(dib.Dc(), spinner->GetAppearanceColors());
      spinner->Paint(graf);
    }
    ::GdiFlush();
    EXPECT_TRUE(NearRgb(dib.Pixel(0, 0), expected));
    EXPECT_TRUE(NearRgb(dib.Pixel(31, 31), expected));
    EXPECT_TRUE(NearRgb(dib.Pixel(16, 16), expected));
  }
}

}  // namespace
