// WindowTestSupport.h - top-level windows for tests: made at a given frame with their native
// window, pumped until a condition holds, and all destroyed at the end of a test.
#pragma once

#include "window/CXUIWindow.h"
#include "window/CXUIWindowServices.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <functional>
#include <vector>

// Runs the thread's messages until the condition holds or the time-out passes; the answer is
// the condition's last value. A time-out only bounds a failing test.
inline bool PumpUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) {
      return false;
    }
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        continue;
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return true;
}

// Takes every message waiting in the queue, dispatching all but WM_QUIT; answers whether a
// WM_QUIT was among them and gives its exit code.
inline bool DrainQueueForQuit(WPARAM* exitCode = nullptr) {
  bool quit = false;
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      quit = true;
      if (exitCode != nullptr) {
        *exitCode = message.wParam;
      }
      continue;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return quit;
}

// The windows of the list other than the hidden holding window.
inline std::vector<CXUIWindow*> OpenWindows() {
  std::vector<CXUIWindow*> windows;
  for (CXUIWindow* window : CXUIWindow::GetWindowList()) {
    if (window != CXUIWindow::GetHoldingWindow()) {
      windows.push_back(window);
    }
  }
  return windows;
}

// A window with a native window at the client frame (x, y, width, height), not shown.
inline CXUIWindow* MakeWindow(int32_t x, int32_t y, int32_t width, int32_t height) {
  auto* window = new CXUIWindow();
  window->SetFrame(x, y, x + width, y + height, 0, 0);
  window->Create();
  return window;
}

// The window layer registered while it lives; at its end every window left is destroyed and
// the quit state forgotten, so that the next case of the same process starts clean.
class ScopedWindowLayer {
 public:
  ScopedWindowLayer() { CXUIWindowServices::Register(); }
  ~ScopedWindowLayer() {
    while (!CXUIWindow::GetWindowList().empty()) {
      CXUIWindow::GetWindowList().front()->Destroy();
    }
    DrainQueueForQuit();
    CXUIWindow::ResetQuitState();
    CXUIWindowServices::Unregister();
  }
  ScopedWindowLayer(const ScopedWindowLayer&) = delete;
  ScopedWindowLayer& operator=(const ScopedWindowLayer&) = delete;
};

// Registers the window layer, and at the end destroys every window left and forgets the quit
// state, so that the next test of the same process starts clean.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override { CXUIWindowServices::Register(); }
  void TearDown() override {
    while (!CXUIWindow::GetWindowList().empty()) {
      CXUIWindow::GetWindowList().front()->Destroy();
    }
    DrainQueueForQuit();
    CXUIWindow::ResetQuitState();
    CXUIWindow::SetHandOffHook(nullptr);
    CXUIWindowServices::Unregister();
  }
};
