// TestLogCapture.h - collects the framework's log lines for a test, from any thread.
#pragma once

#include "foundation/CXLog.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

// Log lines written while it lives, without their time prefix. One at a time per process.
class TestLogCapture {
 public:
  TestLogCapture() {
    std::lock_guard<std::mutex> lock(State().mutex);
    State().lines.clear();
    SetLogSink(&Capture);
  }
  ~TestLogCapture() { SetLogSink(nullptr); }
  TestLogCapture(const TestLogCapture&) = delete;
  TestLogCapture& operator=(const TestLogCapture&) = delete;

  // A copy: writers on other threads may still add lines.
  std::vector<std::string> Lines() const {
    std::lock_guard<std::mutex> lock(State().mutex);
    return State().lines;
  }

 private:
  struct Shared {
    std::mutex mutex;
    std::vector<std::string> lines;
  };
  static Shared& State() {
    static Shared shared;
    return shared;
  }
  static void Capture(const char* line) {
    const char* text = std::strstr(line, "| ");
    std::lock_guard<std::mutex> lock(State().mutex);
    State().lines.push_back(text != nullptr ? text + 2 : line);
  }
};
