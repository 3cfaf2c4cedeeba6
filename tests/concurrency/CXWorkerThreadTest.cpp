/*
 * Checks that Start runs a CXWorkerThread's Run on pool worker 1 and that Wait blocks until Run
 * returns; Run stops at an event that a helper thread sets after 50 ms.
 */
#include "concurrency/CXWorkerThread.h"

#include "WorkerTestSupport.h"
#include "concurrency/CXThread.h"
#include "foundation/CXEvent.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class RecordingWorkerThread : public CXWorkerThread {
 public:
  // Waits so that Run never outlives the events it uses.
  ~RecordingWorkerThread() override { Wait(); }

  void Run() override {
    m_started.Set();
    m_release.Wait();
    m_threadName = CXThread::GetCurrent()->GetName().GetData();
  }

  CXEvent m_started;
  CXEvent m_release;
  std::string m_threadName;
};

TEST(CXWorkerThread, StartRunsTheBodyOnAWorkerAndWaitWaitsForIt) {
  ScopedFramework framework;
  RecordingWorkerThread job;
  job.Start();
  ASSERT_TRUE(job.m_started.WaitUntil(TestDeadline()));
  TestWorker releaser([&] {
    ::Sleep(50);
    job.m_release.Set();
  });
  job.Wait();
  EXPECT_EQ(job.m_threadName, "WorkerThread::1");
}

}  // namespace
