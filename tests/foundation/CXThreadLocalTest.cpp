// CXThreadLocalTest.cpp - tests of the per-thread data block and the thread
// hooks that the threads library installs.
#include "foundation/CXThreadHooks.h"
#include "foundation/CXThreadLocal.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <thread>

namespace {

TEST(CXThreadLocalData, EachThreadHasItsOwnFreshBlock) {
  CXThreadLocalData* mine = CXThreadLocalData::Current();
  EXPECT_EQ(CXThreadLocalData::Current(), mine);
  EXPECT_EQ(CXCurrentThreadId(), static_cast<int64_t>(::GetCurrentThreadId()));

  CXThreadLocalData* theirs = nullptr;
  CXThreadLocalData fresh;
  fresh.m_threadId = 0;  // Preset wrong, to prove the copy below is made.
  int64_t theirId = -1;
  std::thread other([&] {
    theirs = CXThreadLocalData::Current();
    fresh = *theirs;
    theirId = CXCurrentThreadId();
    EXPECT_EQ(theirId, static_cast<int64_t>(::GetCurrentThreadId()));
  });
  other.join();
  EXPECT_NE(theirs, mine);
  EXPECT_NE(theirId, CXCurrentThreadId());
  EXPECT_EQ(fresh.m_threadId, -1);  // Not read until first asked.
  EXPECT_EQ(fresh.m_currentThread, nullptr);
  EXPECT_EQ(fresh.m_smallObjectCache, nullptr);
  EXPECT_EQ(fresh.m_smallObjectSuppressCount, 0);
  EXPECT_EQ(fresh.m_waitHooks, nullptr);
}

TEST(CXThreadLocalData, KeepsTheLastError) {
  // Callers read GetLastError() after calls that lock framework mutexes, which
  // ask for the thread id; both the first use on a thread and later ones count.
  DWORD firstUse = 0;
  DWORD laterUse = 0;
  std::thread other([&] {
    ::SetLastError(ERROR_FILE_NOT_FOUND);
    CXThreadLocalData::Current();
    firstUse = ::GetLastError();
    ::SetLastError(ERROR_ACCESS_DENIED);
    static_cast<void>(CXCurrentThreadId());
    laterUse = ::GetLastError();
  });
  other.join();
  EXPECT_EQ(firstUse, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(laterUse, static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST(CXThreadLocalData, DeleteCurrentLeavesAFreshBlockForLaterUse) {
  std::thread other([] {
    CXThreadLocalData::Current()->m_smallObjectSuppressCount = 3;
    CXThreadLocalData::DeleteCurrent();
    EXPECT_EQ(CXThreadLocalData::Current()->m_smallObjectSuppressCount, 0);
    CXThreadLocalData::DeleteCurrent();
  });
  other.join();
}

TEST(CXThreadHooks, WithoutHooksTheFirstThreadAskingIsMain) {
  EXPECT_TRUE(CXIsMainThread());
  EXPECT_EQ(CXRecordedMainThreadId(), CXCurrentThreadId());
  bool otherIsMain = true;
  std::thread other([&] { otherIsMain = CXIsMainThread(); });
  other.join();
  EXPECT_FALSE(otherIsMain);
}

int g_handlerCalls = 0;
void* g_handlerContext = nullptr;

bool IsNeverMain() {
  return false;
}
bool AcceptHandler(void (*handler)(void*), void* context) {
  handler(context);  // Stands in for running it at thread exit.
  return true;
}
void Handler(void* context) {
  ++g_handlerCalls;
  g_handlerContext = context;
}

TEST(CXThreadHooks, InstalledHooksAnswerUntilRemoved) {
  int context = 0;
  EXPECT_FALSE(CXAddThreadExitHandler(&Handler, &context));
  EXPECT_EQ(g_handlerCalls, 0);

  CXThreadHooks hooks;
  hooks.isMainThread = &IsNeverMain;
  hooks.addExitHandler = &AcceptHandler;
  CXInstallThreadHooks(hooks);
  EXPECT_FALSE(CXIsMainThread());
  EXPECT_TRUE(CXAddThreadExitHandler(&Handler, &context));
  EXPECT_EQ(g_handlerCalls, 1);
  EXPECT_EQ(g_handlerContext, &context);

  CXInstallThreadHooks(CXThreadHooks{});
  EXPECT_TRUE(CXIsMainThread());
  EXPECT_FALSE(CXAddThreadExitHandler(&Handler, &context));
  EXPECT_EQ(g_handlerCalls, 1);
}

}  // namespace
