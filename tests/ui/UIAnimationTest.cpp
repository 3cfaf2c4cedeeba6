// UIAnimationTest.cpp - the animation tick with a fake clock, and the sine easing curve.
#include "ui/UIAnimation.h"

#include "ui/support/ScopedFakeClock.h"
#include "concurrency/CXTaskHost.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// Reaches the clock the animation's tick reads.
class UIAnimationTestApi {
 public:
  static ScopedFakeClock::Clock& Clock() { return UIAnimation::s_clock; }
};

namespace {

// A fake clock for the animations' ticks; Tick also runs one pass of the thread's tasks.
class TickClock {
 public:
  explicit TickClock(int64_t start) : m_clock(UIAnimationTestApi::Clock(), start) {}

  void Tick(int64_t milliseconds) {
    m_clock.Advance(milliseconds);
    CXTaskHost::GetCurrent()->RunTasks();
  }

 private:
  ScopedFakeClock m_clock;
};

// Runs for a number of steps, recording the elapsed times it was given, then finishes with
// the value it is told to leave.
class CountedTrack : public UIAnimationTrack {
 public:
  CountedTrack(int steps, double finalValue, std::vector<double>* elapsed)
      : m_steps(steps), m_finalValue(finalValue), m_elapsed(elapsed) {}

  void Step(double elapsedSeconds, double& value, bool& finished) override {
    m_elapsed->push_back(elapsedSeconds);
    if (--m_steps > 0) {
      finished = false;
      value = 0.5;
      return;
    }
    value = m_finalValue;
  }

 private:
  int m_steps;
  double m_finalValue;
  std::vector<double>* m_elapsed;
};

// Elapsed seconds are milliseconds times 0.001: equal to the written values within rounding.
void ExpectSeconds(const std::vector<double>& actual, const std::vector<double>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) {
    EXPECT_DOUBLE_EQ(actual[i], expected[i]) << "step " << i;
  }
}

TEST(UIAnimation, SineEaseFollowsTheHalfCosine) {
  struct Case {
    double t;
    double expected;
  };
  const Case cases[] = {{0.0, 0.0}, {0.25, 0.1464}, {0.5, 0.5}, {0.75, 0.8536}, {1.0, 1.0}};
  for (const Case& row : cases) {
    SCOPED_TRACE(row.t);
    EXPECT_NEAR(UIAnimation::SineEase(row.t), row.expected, 1e-4);
  }
}

TEST(UIAnimation, FinishedTracksAtZeroGoAndTheLastStepDetaches) {
  TickClock clock(5000);
  std::vector<double> shortElapsed;
  std::vector<double> longElapsed;
  int changed = 0;
  UIAnimation animation;
  animation.SetTrack(1, std::make_unique<CountedTrack>(1, 0.0, &shortElapsed));
  animation.SetTrack(2, std::make_unique<CountedTrack>(2, 0.0, &longElapsed));
  animation.SetChangedCallback([&changed] { ++changed; });
  animation.Start();

  clock.Tick(16);
  ExpectSeconds(shortElapsed, {0.016});
  EXPECT_EQ(animation.GetTrackCount(), 1u);  // The finished track went at once.
  EXPECT_TRUE(animation.HasTrack(2));
  EXPECT_EQ(changed, 1);
  EXPECT_NE(animation.GetHost(), nullptr);

  clock.Tick(34);
  ExpectSeconds(longElapsed, {0.016, 0.034});
  EXPECT_EQ(animation.GetTrackCount(), 0u);
  EXPECT_EQ(changed, 1);  // Every track finished: nothing moved, nobody told.
  EXPECT_EQ(animation.GetHost(), nullptr);

  clock.Tick(16);
  EXPECT_EQ(longElapsed.size(), 2u);  // Detached: no more steps.
}

TEST(UIAnimation, PausedAnimationNotifiesEveryTickAndAdvancesNothing) {
  TickClock clock(5000);
  std::vector<double> elapsed;
  int changed = 0;
  UIAnimation animation;
  animation.SetTrack(7, std::make_unique<CountedTrack>(5, 0.0, &elapsed));
  animation.SetChangedCallback([&changed] { ++changed; });
  animation.SetPaused(true);
  animation.Start();
  clock.Tick(100);
  clock.Tick(100);
  EXPECT_EQ(changed, 2);
  EXPECT_TRUE(elapsed.empty());
  EXPECT_NE(animation.GetHost(), nullptr);

  animation.SetPaused(false);
  clock.Tick(20);  // Measured from the last paused tick, not from the start.
  ExpectSeconds(elapsed, {0.02});
}

TEST(UIAnimation, NotifyNextTellsTheOwnerOnceEvenWhenNothingMoved) {
  TickClock clock(5000);
  int changed = 0;
  UIAnimation animation;
  animation.SetChangedCallback([&changed] { ++changed; });
  animation.NotifyNext();
  animation.Start();
  clock.Tick(10);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(animation.GetHost(), nullptr);
}

}  // namespace
