// CXTimerTest.cpp - timers fired by a manager thread.
#include "concurrency/CXTimer.h"

#include "ConcurrencyTestSupport.h"
#include "foundation/CXDeadline.h"
#include "foundation/CXEvent.h"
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
  explicit RecordingTimer(FiringLog& log) : CXTimer("recording"), m_log(log) {}
  void Fire(uint32_t firstValue, uint64_t secondValue) override {
    m_log.Add({this, firstValue, secondValue, CXFileTimeNow()});
  }

 private:
  FiringLog& m_log;
};

// A manager started for one test and stopped at its end.
class StartedManager {
 public:
  StartedManager() : manager("timers") { manager.Start(); }
  CXTimerManager manager;
};

TEST(CXTimer, FiresStrictlyAfterDueTimeInDueOrder) {
  StartedManager started;
  FiringLog log;
  RecordingTimer timer(log);
  timer.AttachTo(&started.manager);

  const int64_t now = CXFileTimeNow();
  // Added out of order, one due at this very instant and one already past.
  const int64_t offsets[] = {60, 20, 0, 40, -5};
  for (uint32_t i = 0; i < 5; ++i) {
    timer.AddFiring(now + offsets[i] * kFileTimeUnitsPerMillisecond, i, 1000 + i);
  }
  ASSERT_TRUE(log.WaitForCount(5));

  const std::vector<FiringSeen> seen = log.Get();
  const uint32_t expectedOrder[] = {4, 2, 1, 3, 0};
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const uint32_t index = expectedOrder[i];
    EXPECT_EQ(seen[i].firstValue, index);
    EXPECT_EQ(seen[i].secondValue, 1000u + index);
    EXPECT_GT(seen[i].firedAt, now + offsets[index] * kFileTimeUnitsPerMillisecond);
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
  ~SelfDeletingTimer() override { m_fired.Set(); }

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

class BlockingTimer : public CXTimer {
 public:
  BlockingTimer() : CXTimer("blocking") {}
  void Fire(uint32_t, uint64_t) override {
    entered.Set();
    static_cast<void>(release.WaitUntil(TestDeadline()));
    finished = true;
  }
  CXEvent entered;
  CXEvent release;
  std::atomic<bool> finished{false};
};

TEST(CXTimer, DestructionOnAnotherThreadWaitsForFire) {
  StartedManager started;
  auto* timer = new BlockingTimer;
  timer->AttachTo(&started.manager);
  timer->AddFiring(CXFileTimeNow(), 0, 0);
  ASSERT_TRUE(timer->entered.WaitUntil(TestDeadline()));

  std::atomic<bool> finishedWhenDestroyed{false};
  CXEvent& release = timer->release;
  TestWorker destroyer([&] {
    const std::atomic<bool>& finished = timer->finished;
    // Destruction waits for the Fire in progress: only then may the timer go.
    timer->AttachTo(nullptr);
    finishedWhenDestroyed = finished.load();
    delete timer;
  });
  ::Sleep(50);
  EXPECT_FALSE(destroyer.IsDone());
  release.Set();
  ASSERT_TRUE(destroyer.WaitDone());
  EXPECT_TRUE(finishedWhenDestroyed.load());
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
