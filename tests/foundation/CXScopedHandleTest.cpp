// CXScopedHandleTest.cpp - tests of the handle owner.
#include "foundation/CXScopedHandle.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <utility>

namespace {

HANDLE MakeEvent() {
  // The event is unnamed, manual-reset and starts unsignalled. It serves only as a real kernel
  // handle that can be closed and probed.
  return ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

bool IsOpen(HANDLE handle) {
  DWORD flags = 0;
  // GetHandleInformation fails on a handle that is no longer open, so a nonzero return means the
  // handle is still open.
  return ::GetHandleInformation(handle, &flags) != 0;
}

TEST(CXScopedHandle, ClosesOnDestructionAndOnReplacement) {
  HANDLE first = MakeEvent();
  HANDLE second = MakeEvent();
  {
    CXScopedHandle owner(first);
    // Move-assigning a new owner must close the handle the old one held.
    owner = CXScopedHandle(second);
    EXPECT_FALSE(IsOpen(first));
    EXPECT_TRUE(IsOpen(second));
  }
  EXPECT_FALSE(IsOpen(second));
}

TEST(CXScopedHandle, TakeGivesOwnershipAway) {
  HANDLE handle = MakeEvent();
  {
    CXScopedHandle owner(handle);
    CXScopedHandle moved(std::move(owner));
    EXPECT_FALSE(owner.IsValid());
    // Take hands back the raw handle and empties the owner, so leaving the scope closes nothing
    // and the test closes the handle itself.
    EXPECT_EQ(moved.Take(), handle);
    EXPECT_FALSE(moved.IsValid());
  }
  EXPECT_TRUE(IsOpen(handle));
  ::CloseHandle(handle);
}

TEST(CXScopedHandle, ResetKeepsTheCallersLastError) {
  CXScopedHandle owner(MakeEvent());
  ::SetLastError(ERROR_FILE_NOT_FOUND);
  // Reset closes the event, and the caller's last error must survive that close.
  owner.Reset(INVALID_HANDLE_VALUE);
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(owner.IsValid());  // Both failure values count as no handle.
}

}  // namespace
