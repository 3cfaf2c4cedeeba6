// TestEventLog.h - a thread-safe list of what a test's threads saw, in the order
// they saw it.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

class TestEventLog {
 public:
  void Add(std::string entry) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.push_back(std::move(entry));
  }
  std::vector<std::string> Get() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries;
  }

 private:
  std::mutex m_mutex;
  std::vector<std::string> m_entries;
};
