// NetTestLog.h - the log lines a test case writes, captured through the log sink.
//
// Each test case runs as its own process, so one process-wide capture is enough.
#pragma once

#include "foundation/CXLog.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

class NetLogCapture {
 public:
  NetLogCapture() {
    Lines().clear();
    SetLogSink(&Capture);
  }
  ~NetLogCapture() { SetLogSink(nullptr); }
  NetLogCapture(const NetLogCapture&) = delete;
  NetLogCapture& operator=(const NetLogCapture&) = delete;

  // Lines that contain text.
  int64_t Count(const std::string& text) const {
    std::lock_guard<std::mutex> hold(Lock());
    return std::count_if(Lines().begin(), Lines().end(), [&text](const std::string& line) {
      return line.find(text) != std::string::npos;
    });
  }
  std::string All() const {
    std::lock_guard<std::mutex> hold(Lock());
    std::string all;
    for (const std::string& line : Lines()) {
      all += line + "\n";
    }
    return all;
  }

 private:
  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }
  static std::mutex& Lock() {
    static std::mutex lock;
    return lock;
  }
  static void Capture(const char* line) {
    std::lock_guard<std::mutex> hold(Lock());
    Lines().emplace_back(line);
  }
};
