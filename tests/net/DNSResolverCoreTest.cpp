/*
 * Tests DNSResolverCore: literal addresses and localhost are answered directly, and Submit runs
 * requests on a bounded set of threads. HeldResolver overrides Resolve to block every look-up on
 * one event, so the test can count how many run at once before releasing them. RecordingRequest
 * collects what Deliver is given, under a shared mutex.
 */
#include "net/DNSResolverCore.h"

#include "foundation/support/TestText.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

TEST(DNSResolverCore, AnswersAddressesAndLocalhostWithoutLookup) {
  const struct {
    const char* name;
    const char* expected;
  } rows[] = {
      {"127.0.0.1", "127.0.0.1"},
      {"10.1.2.3", "10.1.2.3"},
      {"localhost", "127.0.0.1"},
      {"LocalHOST", "127.0.0.1"},
      {"255.255.255.255", "255.255.255.255"},
      {"", ""},
  };
  DNSResolverCore resolver;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Starts as "stale" so an empty answer shows that Resolve overwrote it.
    CXString address = "stale";
    resolver.Resolve(row.name, address);
    EXPECT_EQ(Text(address), row.expected);
  }
}

// Holds every look-up until released, so the test sees how many run at once.
class HeldResolver : public DNSResolverCore {
 public:
  // Manual-reset event, initially unset: one SetEvent releases every waiting look-up, and any
  // later one passes at once.
  HeldResolver() : m_release(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~HeldResolver() override { ::CloseHandle(m_release); }

  void Resolve(CXStringArgument name, CXString& address) override {
    ++running;
    ::WaitForSingleObject(m_release, 10000);
    // Answers with the name itself, so each delivered string identifies its request.
    address.AssignArgument(name);
  }
  void Release() { ::SetEvent(m_release); }

  std::atomic<int> running{0};

 private:
  HANDLE m_release;
};

class RecordingRequest : public DNSResolverRequest {
 public:
  RecordingRequest(CXString name, std::vector<std::string>& delivered, std::mutex& lock)
      : DNSResolverRequest(std::move(name)), m_delivered(delivered), m_lock(lock) {}
  void Deliver(const CXString& address) override {
    std::lock_guard<std::mutex> hold(m_lock);
    m_delivered.push_back(Text(address));
  }

 private:
  std::vector<std::string>& m_delivered;
  std::mutex& m_lock;
};

// Tries up to 1000 times, 10 ms apart, then once more, so it waits about ten seconds.
bool WaitFor(const std::function<bool()>& condition) {
  for (int i = 0; i < 1000; ++i) {
    if (condition()) {
      return true;
    }
    ::Sleep(10);
  }
  return condition();
}

TEST(DNSResolverCore, NineRequestsRunOnEightThreads) {
  std::vector<std::string> delivered;
  std::mutex lock;
  HeldResolver resolver;
  for (int i = 0; i < 9; ++i) {
    resolver.Submit(
        std::make_unique<RecordingRequest>(CXString(std::to_string(i).c_str()), delivered, lock));
  }
  // Eight look-ups start and the ninth must wait for a thread; the 100 ms pause checks that no
  // ninth starts late.
  ASSERT_TRUE(WaitFor([&resolver] { return resolver.running == 8; }));
  ::Sleep(100);
  EXPECT_EQ(resolver.running, 8);
  EXPECT_EQ(resolver.GetRunningThreadCount(), 8);
  resolver.Release();
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard<std::mutex> hold(lock);
    return delivered.size() == 9;
  }));
  ASSERT_TRUE(WaitFor([&resolver] { return resolver.GetRunningThreadCount() == 0; }));
  // Threads finish in no set order, so the answers are sorted before comparing.
  std::sort(delivered.begin(), delivered.end());
  EXPECT_EQ(delivered, (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6", "7", "8"}));
}

}  // namespace
