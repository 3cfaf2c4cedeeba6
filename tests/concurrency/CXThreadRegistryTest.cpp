/*
 * Covers the process-wide thread registry: its defaults before Initialise, adoption of the
 * initialising thread as main, lookup of running threads by id, names recorded for adopted or
 * arbitrary ids, shutdown when a ScopedThreadRegistry ends, and the foundation hooks and
 * small-object cache release it provides to framework threads. Names are compared as std::string
 * through NameOf.
 */
#include "concurrency/CXThreadRegistry.h"

#include "ConcurrencyTestSupport.h"
#include "concurrency/CXThread.h"
#include "concurrency/CXThreadDelegate.h"
#include "concurrency/CXThreadExternal.h"
#include "foundation/CXEvent.h"
#include "foundation/CXSmallObjectAllocator.h"
#include "foundation/CXString.h"
#include "foundation/CXThreadHooks.h"
#include "foundation/CXThreadLocal.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace {

std::string NameOf(int64_t id) {
  return CXThread::GetThreadName(id).GetData();
}

// An id no thread of this process has: ids are multiples of 4.
constexpr int64_t kUnusedThreadId = 3;

TEST(CXThreadRegistry, NamesWithoutRegistryAreTheDefaults) {
  // Needs every earlier ScopedThreadRegistry to have ended, since the defaults only show without
  // an initialised registry.
  ASSERT_FALSE(CXThreadRegistry::IsInitialised());
  const int64_t self = CXCurrentThreadId();
  EXPECT_EQ(CXThread::GetMainThreadId(), self);  // The first to ask becomes main.
  EXPECT_TRUE(CXThread::IsMainThread());
  EXPECT_EQ(NameOf(self), "<main>");
  EXPECT_EQ(NameOf(kUnusedThreadId), "<UNKNOWN>");
  EXPECT_EQ(CXThread::FindByThreadId(kUnusedThreadId), nullptr);
  EXPECT_EQ(CXThread::GetMain(), nullptr);
}

TEST(CXThreadRegistry, InitialiseAdoptsTheCallingThreadAsMain) {
  ScopedThreadRegistry registry;
  CXThread* main = CXThread::GetMain();
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(CXThread::GetCurrent(), main);
  EXPECT_EQ(CXThread::FindByThreadId(CXCurrentThreadId()), main);
  EXPECT_EQ(NameOf(CXCurrentThreadId()), "main");
  // The adopted main thread was never started by the framework, so it does not count as running.
  EXPECT_EQ(main->GetPriority(), CXThreadPriority::AboveNormal);
  EXPECT_FALSE(main->IsRunning());
  EXPECT_EQ(::GetThreadPriority(::GetCurrentThread()), THREAD_PRIORITY_NORMAL);  // Stored only.

  CXThreadRegistry::Initialise();  // Once only.
  EXPECT_EQ(CXThread::GetMain(), main);

  std::atomic<bool> otherIsMain{true};
  // A plain std::thread is not main, even once the registry exists.
  std::thread other([&] { otherIsMain = CXThread::IsMainThread(); });
  other.join();
  EXPECT_FALSE(otherIsMain.load());
  EXPECT_TRUE(CXThread::IsMainThread());
}

TEST(CXThreadRegistry, RunningThreadsAreFoundByIdUntilTheyEnd) {
  ScopedThreadRegistry registry;
  CXEvent started;
  CXEvent release;
  CXThreadDelegate thread(
      [&] {
        started.Set();
        static_cast<void>(release.WaitUntil(TestDeadline()));
      },
      "finder");
  thread.Start();
  ASSERT_TRUE(started.WaitUntil(TestDeadline()));
  const int64_t id = thread.GetThreadId();
  EXPECT_EQ(CXThread::FindByThreadId(id), &thread);
  EXPECT_EQ(NameOf(id), "finder");
  release.Set();
  ASSERT_TRUE(thread.WaitUntilStopped(TestDeadline()));
  // Once the thread has ended it leaves both the running list and the name records.
  EXPECT_EQ(CXThread::FindByThreadId(id), nullptr);
  EXPECT_EQ(NameOf(id), "<UNKNOWN>");
}

TEST(CXThreadRegistry, AdoptedThreadIsKnownByNameUntilDetached) {
  ScopedThreadRegistry registry;
  std::atomic<int64_t> id{0};
  std::atomic<bool> handlerRan{false};
  std::atomic<bool> handlerOnAdoptedThread{false};
  CXEvent adopted;
  CXEvent detach;
  CXEvent detached;
  std::thread other([&] {
    CXThreadExternal* thread = CXThreadExternal::AdoptCurrentThread("adopted");
    id = CXCurrentThreadId();
    CXThread::AddExitHandler(thread, [&] {
      handlerRan = true;
      handlerOnAdoptedThread = CXCurrentThreadId() == id.load();
    });
    adopted.Set();
    static_cast<void>(detach.WaitUntil(TestDeadline()));
    // Detach runs the adopted thread's exit handlers on that same thread and then clears its
    // current-thread entry.
    CXThreadExternal::Detach(thread);
    EXPECT_EQ(CXThread::GetCurrent(), nullptr);
    detached.Set();
  });
  ASSERT_TRUE(adopted.WaitUntil(TestDeadline()));
  EXPECT_EQ(NameOf(id), "adopted");
  EXPECT_EQ(CXThread::FindByThreadId(id), nullptr);  // Known by name, not listed as running.
  detach.Set();
  ASSERT_TRUE(detached.WaitUntil(TestDeadline()));
  other.join();
  EXPECT_TRUE(handlerRan.load());
  EXPECT_TRUE(handlerOnAdoptedThread.load());
  // Detaching also forgot the name, so the id falls back to the unknown default.
  EXPECT_EQ(NameOf(id), "<UNKNOWN>");
}

TEST(CXThreadRegistry, RecordedNamesCanBeSetAndForgotten) {
  ScopedThreadRegistry registry;
  // Names can be recorded for an id with no thread; a second set overwrites the first, and
  // forgetting restores the default.
  CXThreadRegistry::SetThreadName(kUnusedThreadId, "helper");
  EXPECT_EQ(NameOf(kUnusedThreadId), "helper");
  CXThreadRegistry::SetThreadName(kUnusedThreadId, "renamed");
  EXPECT_EQ(NameOf(kUnusedThreadId), "renamed");
  CXThreadRegistry::ForgetThreadName(kUnusedThreadId);
  EXPECT_EQ(NameOf(kUnusedThreadId), "<UNKNOWN>");
}

TEST(CXThreadRegistry, ShutdownRunsMainExitHandlersAndForgetsMain) {
  std::atomic<int> handlerRuns{0};
  {
    // Leaving this scope shuts the registry down, running main's exit handler once and returning
    // main, current thread and the main name to their defaults.
    ScopedThreadRegistry registry;
    CXThread::AddExitHandler(CXThread::GetMain(), [&] { ++handlerRuns; });
  }
  EXPECT_EQ(handlerRuns.load(), 1);
  EXPECT_FALSE(CXThreadRegistry::IsInitialised());
  EXPECT_EQ(CXThread::GetMain(), nullptr);
  EXPECT_EQ(CXThread::GetCurrent(), nullptr);
  EXPECT_EQ(NameOf(CXCurrentThreadId()), "<main>");
}

TEST(CXThreadRegistry, FoundationHooksReachFrameworkThreads) {
  ScopedThreadRegistry registry;
  EXPECT_TRUE(CXIsMainThread());
  std::atomic<bool> plainThreadIsMain{true};
  std::atomic<bool> plainThreadRegistered{true};
  std::thread plain([&] {
    plainThreadIsMain = CXIsMainThread();
    // The hook reports false on a thread the framework neither started nor adopted, and true on
    // the delegate thread below, whose handler then runs once when it ends.
    plainThreadRegistered = CXAddThreadExitHandler([](void*) {}, nullptr);
  });
  plain.join();
  EXPECT_FALSE(plainThreadIsMain.load());
  EXPECT_FALSE(plainThreadRegistered.load());  // Not a framework thread.

  std::atomic<int> ran{0};
  std::atomic<bool> registered{false};
  CXThreadDelegate thread(
      [&] {
        registered = CXAddThreadExitHandler(
            [](void* counter) { ++*static_cast<std::atomic<int>*>(counter); }, &ran);
      },
      "hooked");
  thread.Start();
  ASSERT_TRUE(thread.WaitUntilStopped(TestDeadline()));
  EXPECT_TRUE(registered.load());
  EXPECT_EQ(ran.load(), 1);
}

TEST(CXThreadRegistry, FrameworkThreadGivesItsSmallObjectCacheBack) {
  ScopedThreadRegistry registry;
  SmallObjectPool* pool = SmallObjectPool::GetGlobal();
  // The pool's user count rises by one while a framework thread uses its cache and falls back
  // after that thread ends, so the cache was given back.
  const int32_t usersBefore = pool->GetUserCount();
  std::atomic<int32_t> usersDuring{0};
  CXThreadDelegate thread(
      [&] {
        CXString text("long enough for a block");  // Uses this thread's cache.
        usersDuring = pool->GetUserCount();
      },
      "cached");
  thread.Start();
  ASSERT_TRUE(thread.WaitUntilStopped(TestDeadline()));
  EXPECT_EQ(usersDuring.load(), usersBefore + 1);
  EXPECT_EQ(pool->GetUserCount(), usersBefore);
}

}  // namespace
