// TestThreads.cpp - running test code on a thread of its own.
#include "foundation/support/TestThreads.h"

#include "foundation/CXSmallObjectAllocator.h"

#include <chrono>
#include <future>
#include <thread>

bool RunOnThread(const std::function<void()>& body) {
  // The packaged task stores any exception that body throws, and done.get() rethrows it here after
  // the join.
  std::packaged_task<void()> task([&body] {
    body();
    SmallObjectPool::ReleaseThreadCache(nullptr);
  });
  std::future<void> done = task.get_future();
  std::thread thread(std::move(task));
  if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    // A std::thread destroyed while joinable calls std::terminate, so a thread that timed out is
    // detached.
    thread.detach();
    return false;
  }
  thread.join();
  done.get();
  return true;
}
