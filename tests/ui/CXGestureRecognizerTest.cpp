// CXGestureRecognizerTest.cpp - taps, double taps and long presses from pointer events, with
// the tick driven by a fake clock through the thread's task host.
#include "ui/CXGestureRecognizer.h"

#include "ui/support/ScopedFakeClock.h"
#include "concurrency/CXTaskHost.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Reaches the clock the recognizer's tick reads.
class CXGestureRecognizerTestApi {
 public:
  // Hands back the recognizer's static clock so that a ScopedFakeClock can be put over it.
  static ScopedFakeClock::Clock& Clock() { return CXGestureRecognizer::s_clock; }
};

namespace {

// A fake clock for the recognizers' ticks; TickAt also runs one pass of the thread's tasks.
class TickClock {
 public:
  // Starts the fake clock at 0; the tests move it with TickAt.
  TickClock() : m_clock(CXGestureRecognizerTestApi::Clock(), 0) {}

  // The time is set before the pass, so any recognizer tick the pass runs reads the new time.
  void TickAt(int64_t milliseconds) {
    m_clock.Set(milliseconds);
    CXTaskHost::GetCurrent()->RunTasks();
  }

 private:
  ScopedFakeClock m_clock;
};

// A recognizer whose callbacks write their names into a log.
struct Recorder {
  // Only the callbacks asked for are set. Without a double-tap callback a tap fires at release;
  // with one, it waits for a possible second press.
  Recorder(bool tap, bool doubleTap, bool longPress) {
    if (tap) {
      recognizer.tapCallback = [this] { log.push_back("tap"); };
    }
    if (doubleTap) {
      recognizer.doubleTapCallback = [this] { log.push_back("double-tap"); };
    }
    if (longPress) {
      recognizer.longPressCallback = [this] { log.push_back("long-press"); };
    }
  }

  // The event time comes from the argument, not from the fake clock; the tests give both the same
  // kStart-based times.
  void Event(int32_t kind, int32_t x, int32_t y, int64_t time) {
    UIInputModifiers modifiers;
    modifiers.time = time;
    recognizer.HandlePointerEvent(Vector2i(x, y), modifiers, kind);
  }
  // Entries joined by single spaces, for example "tap" or "long-press"; empty when nothing fired.
  std::string Log() const {
    std::string joined;
    for (const std::string& entry : log) {
      joined += (joined.empty() ? "" : " ") + entry;
    }
    return joined;
  }

  std::vector<std::string> log;
  CXGestureRecognizer recognizer;  // Last: goes before the log its callbacks write.
};

// Event times and ticks are all offsets from this start.
constexpr int64_t kStart = 1000000;

TEST(CXGestureRecognizer, PointerDistanceApproximatesEuclid) {
  struct Case {
    const char* name;
    Vector2i a, b;
    uint64_t expected;
  };
  // Only the absolute differences count, so swapping the points or crossing the origin gives 9
  // both ways, and a straight move is exact. The trailing comments trace the integer shifts for
  // each case.
  const Case cases[] = {
      {"Same", {4, 4}, {4, 4}, 0},
      {"SixByFive", {10, 10}, {16, 15}, 7},  // 6 x 27926 >> 15 = 5, 5 x 18414 >> 15 = 2.
      {"Straight", {0, 0}, {9, 0}, 9},
      {"Shallow", {0, 0}, {100, 10}, 101},    // 100 + (10 x 6310 >> 15).
      {"AcrossOrigin", {-3, -4}, {3, 4}, 9},  // 8 x 27926 >> 15 = 6, 6 x 18414 >> 15 = 3.
      {"Symmetric", {3, 4}, {-3, -4}, 9},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(GesturePointerDistance(row.a, row.b), row.expected);
  }
}

TEST(CXGestureRecognizer, ReleaseDecidesTheGesture) {
  struct Case {
    const char* name;
    bool doubleTap;
    bool longPress;
    Vector2i press;
    Vector2i release;
    int64_t held;
    const char* atRelease;  // What fired by the release.
    const char* later;      // What fired after a tick a second later.
  };
  // A release 8 away still makes a tap; 9 away makes nothing. A press held exactly 500 ms is still
  // a tap. Held 600 ms it is a long press when that callback is set, and nothing otherwise. With a
  // double-tap callback the tap waits for the ticks.
  const Case cases[] = {
      {"TapAtOnce", false, false, {10, 10}, {16, 15}, 100, "tap", "tap"},
      {"TapWaitsForSecondPress", true, false, {10, 10}, {16, 15}, 100, "", "tap"},
      {"EightAwayIsNear", false, false, {0, 0}, {8, 0}, 100, "tap", "tap"},
      {"NineAwayIsNothing", false, false, {0, 0}, {9, 0}, 100, "", ""},
      {"NineAwayWithDoubleTapIsNothing", true, false, {0, 0}, {9, 0}, 100, "", ""},
      {"HeldExactly500IsTap", false, false, {5, 5}, {5, 5}, 500, "tap", "tap"},
      {"Held600IsLongPress", true, true, {5, 5}, {5, 5}, 600, "long-press", "long-press"},
      {"Held600WithoutLongPressIsNothing", true, false, {5, 5}, {5, 5}, 600, "", ""},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    // A fresh clock and recorder for each row. The two later ticks, a second apart, give any
    // pending tap time to fire.
    TickClock clock;
    Recorder recorder(true, row.doubleTap, row.longPress);
    recorder.Event(kMousePress, row.press.m_x, row.press.m_y, kStart);
    recorder.Event(kMouseRelease, row.release.m_x, row.release.m_y, kStart + row.held);
    EXPECT_EQ(recorder.Log(), row.atRelease);
    clock.TickAt(kStart + row.held + 1000);
    clock.TickAt(kStart + row.held + 2000);
    EXPECT_EQ(recorder.Log(), row.later);
    EXPECT_EQ(recorder.recognizer.GetHost(), nullptr);  // Settled: no longer ticking.
  }
}

TEST(CXGestureRecognizer, PendingTapFiresOnlyAfterMoreThan500Milliseconds) {
  TickClock clock;
  Recorder recorder(true, true, false);
  recorder.Event(kMousePress, 10, 10, kStart);
  recorder.Event(kMouseRelease, 16, 15, kStart + 100);
  clock.TickAt(kStart + 600);  // Exactly 500 ms after the release: still waiting.
  EXPECT_EQ(recorder.Log(), "");
  // One ms later the wait has passed and the tap fires once; the tick at 2000 adds nothing.
  clock.TickAt(kStart + 601);
  EXPECT_EQ(recorder.Log(), "tap");
  clock.TickAt(kStart + 2000);
  EXPECT_EQ(recorder.Log(), "tap");
}

TEST(CXGestureRecognizer, HeldPressFiresLongPressOnceFromTheTick) {
  TickClock clock;
  Recorder recorder(true, true, true);
  recorder.Event(kMousePress, 0, 0, kStart);
  // 500 ms of holding is not yet a long press. 501 ms is, and the tick at 502 does not repeat it.
  clock.TickAt(kStart + 500);
  EXPECT_EQ(recorder.Log(), "");
  clock.TickAt(kStart + 501);
  clock.TickAt(kStart + 502);
  EXPECT_EQ(recorder.Log(), "long-press");
  // The release finds no pending press.
  recorder.Event(kMouseRelease, 0, 0, kStart + 700);
  clock.TickAt(kStart + 3000);
  EXPECT_EQ(recorder.Log(), "long-press");
}

TEST(CXGestureRecognizer, DoubleClickCallsDoubleTapAndItsReleaseNothing) {
  TickClock clock;
  Recorder recorder(true, true, false);
  recorder.Event(kMousePress, 10, 10, kStart);
  recorder.Event(kMouseRelease, 10, 10, kStart + 80);
  // A double-click event 200 ms after the first press fires double-tap at once. The tap pending
  // from the first release never fires.
  recorder.Event(kMouseDoubleClick, 11, 10, kStart + 200);
  EXPECT_EQ(recorder.Log(), "double-tap");
  recorder.Event(kMouseRelease, 11, 10, kStart + 260);
  clock.TickAt(kStart + 3000);
  EXPECT_EQ(recorder.Log(), "double-tap");
}

TEST(CXGestureRecognizer, MovingAwaySettlesThePendingTapOnce) {
  TickClock clock;
  Recorder recorder(true, true, false);
  recorder.Event(kMousePress, 0, 0, kStart);
  recorder.Event(kMouseRelease, 0, 0, kStart + 50);
  recorder.Event(kMouseHover, 8, 0, kStart + 100);  // Still near.
  EXPECT_EQ(recorder.Log(), "");
  // 9 away is no longer near, so the pending tap fires now instead of waiting for a tick. The
  // hover at 40 then finds nothing pending.
  recorder.Event(kMouseHover, 9, 0, kStart + 150);
  EXPECT_EQ(recorder.Log(), "tap");
  recorder.Event(kMouseHover, 40, 0, kStart + 200);
  clock.TickAt(kStart + 3000);
  EXPECT_EQ(recorder.Log(), "tap");
}

TEST(CXGestureRecognizer, CancelAndCancelPendingTapFireNothing) {
  struct Case {
    const char* name;
    bool cancelBeforeRelease;  // A cancel event; else CancelPendingTap after the release.
  };
  const Case cases[] = {{"CancelEvent", true}, {"CancelPendingTap", false}};
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    TickClock clock;
    Recorder recorder(true, true, true);
    recorder.Event(kMousePress, 0, 0, kStart);
    if (row.cancelBeforeRelease) {
      recorder.Event(kMouseCancel, 0, 0, kStart + 50);
      recorder.Event(kMouseRelease, 0, 0, kStart + 100);
    } else {
      recorder.Event(kMouseRelease, 0, 0, kStart + 100);
      recorder.recognizer.CancelPendingTap();
    }
    // Either way the press leads to nothing, and the recognizer stops ticking.
    clock.TickAt(kStart + 3000);
    EXPECT_EQ(recorder.Log(), "");
    EXPECT_EQ(recorder.recognizer.GetHost(), nullptr);
  }
}

TEST(CXGestureRecognizer, TapCallbackMayDestroyTheRecognizer) {
  TickClock clock;
  auto* recognizer = new CXGestureRecognizer();
  int taps = 0;
  // The lambda holds the pointer by reference, so nulling it inside the callback shows in the
  // test.
  recognizer->tapCallback = [&taps, &recognizer] {
    ++taps;
    delete recognizer;
    recognizer = nullptr;
  };
  // A double-tap callback makes the tap wait for a tick, so the deletion happens inside TickAt
  // rather than inside HandlePointerEvent.
  recognizer->doubleTapCallback = [] {};
  UIInputModifiers modifiers;
  modifiers.time = kStart;
  recognizer->HandlePointerEvent(Vector2i(0, 0), modifiers, kMousePress);
  modifiers.time = kStart + 10;
  recognizer->HandlePointerEvent(Vector2i(0, 0), modifiers, kMouseRelease);
  clock.TickAt(kStart + 1000);
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(recognizer, nullptr);
}

}  // namespace
