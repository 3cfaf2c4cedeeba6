// CXTimerTest.cpp - timers fired by a manager thread.
#include "concurrency/CXTimer.h"

#include "ConcurrencyTestSupport.h"
#include "foundation/CXDeadline.h"
#include "foundation/CXEvent.h"
#include "foundation/CXGenericEventRef.h"
#include "foundation/CXMutex.h"
#include "foundation/support/TestLogCapture.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace {

struct FiringSeen {
  const void* timer;
  uint32_t firstValue;
  uint64_t secondValue;
  int64_t firedAt;  // FILETIME when Fire ran.
};

// Records every firing of every RecordingTimer.
class FiringLog {
 public:
  void Add(const FiringSeen& seen) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_seen.push_back(seen);
  }
  std::vector<FiringSeen> Get() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_seen;
  }
  bool WaitForCount(size_t count) {
    return WaitFor([&] { return Get().size() >= count; });
  }

 private:
  std::mutex m_mutex;
  std::vector<FiringSeen> m_seen;
};

class RecordingTimer : public CXTimer {
 public:
  explicit RecordingTimer(FiringLog& log, CXTimerManager::Clock clock = CXFileTimeNow)
      : CXTimer("recording"), m_log(log), m_clock(clock) {}
  ~RecordingTimer() override { AttachTo(nullptr); }
  void Fire(uint32_t firstValue, uint64_t secondValue) override {
    m_log.Add({this, firstValue, secondValue, m_clock()});
  }

 private:
  FiringLog& m_log;
  CXTimerManager::Clock m_clock;
};

// A clock that moves only when the test sets it.
std::atomic<int64_t> g_steppedClock{0};
int64_t SteppedClock() {
  return g_steppedClock.load();
}

// A manager started for one test and stopped at its end.
class StartedManager {
 public:
  StartedManager() : manager("timers") { manager.Start(); }
  CXTimerManager manager;
};

TEST(CXTimer, FiresStrictlyAfterDueTimeInDueOrder) {
  // The manager reads the stepped clock, which the test puts exactly on each due time and
  // then one unit past it. Every due time is past in real time, so the manager never sleeps
  // between its looks at the clock.
  const int64_t start = CXDeadlineAfterMilliseconds(-1000);
  g_steppedClock = start;
  CXTimerManager manager("timers", SteppedClock);
  manager.Start();
  FiringLog log;
  RecordingTimer timer(log, SteppedClock);
  timer.AttachTo(&manager);

  // Added out of order, one due at the clock's present value and one already past.
  const int64_t offsets[] = {60, 20, 0, 40, -5};
  for (uint32_t i = 0; i < 5; ++i) {
    timer.AddFiring(start + offsets[i] * kFileTimeUnitsPerMillisecond, i, 1000 + i);
  }
  static const struct {
    int64_t milliseconds;  // Clock past the start...
    int64_t units;         // ...plus this many FILETIME units.
    size_t fired;          // Firings expected by then.
  } kSteps[] = {{0, 0, 1},  {0, 1, 2},  {20, 0, 2}, {20, 1, 3},
                {40, 0, 3}, {40, 1, 4}, {60, 0, 4}, {60, 1, 5}};
  for (const auto& step : kSteps) {
    SCOPED_TRACE(testing::Message() << "start + " << step.milliseconds << " ms + " << step.units);
    g_steppedClock = start + step.milliseconds * kFileTimeUnitsPerMillisecond + step.units;
    ASSERT_TRUE(log.WaitForCount(step.fired));
    ::Sleep(20);  // Long enough for a firing at the due time itself to show.
    EXPECT_EQ(log.Get().size(), step.fired);
  }

  const std::vector<FiringSeen> seen = log.Get();
  const uint32_t expectedOrder[] = {4, 2, 1, 3, 0};
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const uint32_t index = expectedOrder[i];
    EXPECT_EQ(seen[i].firstValue, index);
    EXPECT_EQ(seen[i].secondValue, 1000u + index);
    EXPECT_GT(seen[i].firedAt, start + offsets[index] * kFileTimeUnitsPerMillisecond);
  }
}

TEST(CXTimer, EqualDueTimesFireInAddressOrder) {
  StartedManager started;
  FiringLog log;
  RecordingTimer timers[2] = {RecordingTimer(log), RecordingTimer(log)};
  const int64_t due = CXDeadlineAfterMilliseconds(100);
  // The higher address is given its firing first.
  for (int i = 1; i >= 0; --i) {
    timers[i].AttachTo(&started.manager);
    timers[i].AddFiring(due, static_cast<uint32_t>(i), 0);
  }
  ASSERT_TRUE(log.WaitForCount(2));
  const std::vector<FiringSeen> seen = log.Get();
  EXPECT_EQ(seen[0].timer, &timers[0]);
  EXPECT_EQ(seen[1].timer, &timers[1]);
}

TEST(CXTimer, FiringsAddedBeforeStartFireOnceStarted) {
  FiringLog log;
  CXTimerManager manager("timers");
  RecordingTimer timer(log);
  timer.AttachTo(&manager);
  timer.AddFiring(CXFileTimeNow(), 7, 8);
  manager.Start();
  ASSERT_TRUE(log.WaitForCount(1));
  EXPECT_EQ(log.Get()[0].firstValue, 7u);
}

// Storage that is never reused and is filled with a marker on deletion, so that a write to
// a deleted timer shows in its bytes.
constexpr unsigned char kDeletedMarker = 0xCD;
alignas(16) unsigned char g_selfDeletingStorage[512];
std::atomic<int> g_selfDeletingDeletes{0};

class SelfDeletingTimer : public CXTimer {
 public:
  explicit SelfDeletingTimer(CXEvent& fired) : CXTimer("self-deleting"), m_fired(fired) {}
  ~SelfDeletingTimer() override {
    AttachTo(nullptr);
    m_fired.Set();
  }

  static void* operator new(size_t size) {
    if (size > sizeof(g_selfDeletingStorage)) {
      throw std::bad_alloc();
    }
    return g_selfDeletingStorage;
  }
  static void operator delete(void* block, size_t size) {
    std::memset(block, kDeletedMarker, size);
    ++g_selfDeletingDeletes;
  }

  void Fire(uint32_t, uint64_t) override { delete this; }

 private:
  CXEvent& m_fired;
};

TEST(CXTimer, TimerDeletedInsideItsOwnFireIsNotTouchedAfterwards) {
  StartedManager started;
  CXEvent deleted;
  auto* timer = new SelfDeletingTimer(deleted);
  timer->AttachTo(&started.manager);
  // Delete-when-done would make the manager delete it a second time.
  timer->SetDeleteWhenDone(true);
  timer->AddFiring(CXFileTimeNow(), 0, 0);
  timer->AddFiring(CXFileTimeNow(), 1, 0);  // A second firing that must never run.
  ASSERT_TRUE(deleted.WaitUntil(TestDeadline()));

  // The manager goes on firing other timers, and has left the deleted one's bytes alone.
  FiringLog log;
  RecordingTimer after(log);
  after.AttachTo(&started.manager);
  after.AddFiring(CXFileTimeNow(), 0, 0);
  ASSERT_TRUE(log.WaitForCount(1));
  EXPECT_EQ(g_selfDeletingDeletes.load(), 1);
  const size_t size = sizeof(SelfDeletingTimer);
  EXPECT_EQ(std::count(g_selfDeletingStorage, g_selfDeletingStorage + size, kDeletedMarker),
            static_cast<std::ptrdiff_t>(size));
}

// Fire waits for `release`. The events and flags belong to the test, so they outlive it.
class BlockingTimer : public CXTimer {
 public:
  BlockingTimer(CXEvent& entered, CXEvent& release, std::atomic<bool>& finishedWhenDestroyed)
      : CXTimer("blocking"),
        m_entered(entered),
        m_release(release),
        m_finishedWhenDestroyed(finishedWhenDestroyed) {}
  ~BlockingTimer() override {
    AttachTo(nullptr);
    m_finishedWhenDestroyed = m_finished.load();
  }
  void Fire(uint32_t, uint64_t) override {
    m_entered.Set();
    static_cast<void>(m_release.WaitUntil(TestDeadline()));
    m_finished = true;
  }

 private:
  CXEvent& m_entered;
  CXEvent& m_release;
  std::atomic<bool>& m_finishedWhenDestroyed;
  std::atomic<bool> m_finished{false};
};

TEST(CXTimer, DestructionOnAnotherThreadWaitsForFire) {
  StartedManager started;
  CXEvent entered;
  CXEvent release;
  std::atomic<bool> finishedWhenDestroyed{false};
  auto* timer = new BlockingTimer(entered, release, finishedWhenDestroyed);
  timer->AttachTo(&started.manager);
  timer->AddFiring(CXFileTimeNow(), 0, 0);
  ASSERT_TRUE(entered.WaitUntil(TestDeadline()));

  TestWorker destroyer([timer] { delete timer; });
  ::Sleep(50);
  EXPECT_FALSE(destroyer.IsDone());
  release.Set();
  ASSERT_TRUE(destroyer.WaitDone());
  EXPECT_TRUE(finishedWhenDestroyed.load());
}

// Its one Fire adds a firing while the timer is being destroyed on another thread.
class RefiringTimer : public CXTimer {
 public:
  struct Seen {
    CXEvent entered;
    CXEvent destroying;
    std::atomic<int> fires{0};
    std::atomic<bool> pendingAfterAdd{false};
  };

  RefiringTimer(CXTimerManager& manager, Seen& seen)
      : CXTimer("refiring"), m_manager(manager), m_seen(seen) {}
  ~RefiringTimer() override {
    m_seen.destroying.Set();
    AttachTo(nullptr);
  }

  void Fire(uint32_t, uint64_t) override {
    if (++m_seen.fires > 1) {
      return;
    }
    m_seen.entered.Set();
    static_cast<void>(m_seen.destroying.WaitUntil(TestDeadline()));
    // The destruction has begun once it has dropped the far firing.
    static_cast<void>(WaitFor([this] { return !IsPending(); }));
    AddFiring(CXFileTimeNow(), 1, 0);
    m_seen.pendingAfterAdd = IsPending();
  }

 private:
  bool IsPending() {
    m_manager.Lock();
    const bool pending = HasPendingFiring();
    m_manager.Unlock();
    return pending;
  }

  CXTimerManager& m_manager;
  Seen& m_seen;
};

TEST(CXTimer, FiringAddedByFireDuringDestructionIsRefused) {
  StartedManager started;
  RefiringTimer::Seen seen;
  auto* timer = new RefiringTimer(started.manager, seen);
  timer->AttachTo(&started.manager);
  timer->AddFiring(CXFileTimeNow(), 0, 0);
  timer->AddFiring(CXDeadlineAfterMilliseconds(3600 * 1000), 0, 0);
  ASSERT_TRUE(seen.entered.WaitUntil(TestDeadline()));

  TestWorker destroyer([timer] { delete timer; });
  ASSERT_TRUE(destroyer.WaitDone());
  EXPECT_FALSE(seen.pendingAfterAdd.load());
  EXPECT_EQ(seen.fires.load(), 1);
}

TEST(CXTimerManager, DestructionLogsTimersStillAttached) {
  TestLogCapture capture;
  FiringLog log;
  RecordingTimer first(log);
  RecordingTimer idle(log);
  {
    StartedManager started;
    first.AttachTo(&started.manager);
    idle.AttachTo(&started.manager);
    first.AddFiring(CXDeadlineAfterMilliseconds(3600 * 1000), 0, 0);
  }
  // Both are detached now, so destroying them later touches no manager.
  EXPECT_FALSE(first.HasPendingFiring());
  const std::vector<std::string> lines = capture.Lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "~CXTimerManager> 'recording' still attached"),
            1);
  EXPECT_TRUE(log.Get().empty());
}

TEST(CXGenericEventTimer, DestructionOnAnotherThreadLeavesTheManagerFirst) {
  StartedManager started;
  auto* timer = new CXGenericEventTimer("event-timer");
  timer->AttachTo(&started.manager);
  timer->AddFiring(CXDeadlineAfterMilliseconds(3600 * 1000), 0, 0);
  // Its reference makes the destruction take the EventLock, which the test holds: that
  // stops the destruction where the event part is cleaned up. By then the timer must have
  // left its manager, or the manager could still fire it once its event part is gone.
  CXGenericEventRef reference(timer);
  EventLock().Lock();
  TestWorker destroyer([timer] { delete timer; });
  const bool left = WaitFor([&] {
    started.manager.Lock();
    const bool pending = timer->HasPendingFiring();
    started.manager.Unlock();
    return !pending;
  });
  const bool stoppedAtTheLock = !destroyer.IsDone();
  EventLock().Unlock();
  ASSERT_TRUE(destroyer.WaitDone());
  EXPECT_TRUE(left);
  EXPECT_TRUE(stoppedAtTheLock);
  EXPECT_EQ(reference.GetEvent(), nullptr);
}

TEST(CXGenericEventTimer, IsNeverSetAndFiresQuietly) {
  StartedManager started;
  CXGenericEventTimer timer("event-timer");
  EXPECT_FALSE(timer.IsSet());
  EXPECT_FALSE(timer.IsSetSince(0));
  timer.AttachTo(&started.manager);
  timer.AddFiring(CXFileTimeNow(), 0, 0);
  EXPECT_TRUE(WaitFor([&] {
    started.manager.Lock();
    const bool pending = timer.HasPendingFiring();
    started.manager.Unlock();
    return !pending;
  }));
  EXPECT_FALSE(timer.IsSet());
}

}  // namespace
