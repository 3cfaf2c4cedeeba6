// CXGlobalTest.cpp - the registry of global-object holders. Each test case
// runs in its own process, so the static holders below start unmade.
#include "foundation/CXGlobal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Names of Counted objects in the order they were made and deleted. Only the process ending clears
// them, which works because each test runs in its own process.
std::vector<std::string> g_made;
std::vector<std::string> g_deleted;

class Counted {
 public:
  Counted(std::string name, int number) : m_name(std::move(name) + std::to_string(number)) {
    g_made.push_back(m_name);
  }
  ~Counted() { g_deleted.push_back(m_name); }
  const std::string& GetName() const { return m_name; }

 private:
  std::string m_name;
};

// Each holder makes nothing until InitAll, which passes these arguments to Counted and so gives
// "first1" and "second2".
CXGlobal<Counted, const char*, int> g_first("first", 1);
CXGlobal<Counted, const char*, int> g_second("second", 2);

TEST(CXGlobal, InitAllMakesEachObjectOnce) {
  EXPECT_EQ(g_first.Get(), nullptr);
  CXGlobalBase::InitAll();
  // A second InitAll finds both objects made and builds no more.
  CXGlobalBase::InitAll();
  ASSERT_EQ(g_made.size(), 2u);
  ASSERT_NE(g_first.Get(), nullptr);
  ASSERT_NE(g_second.Get(), nullptr);
  EXPECT_EQ(g_first.Get()->GetName(), "first1");
  EXPECT_EQ(g_second.Get()->GetName(), "second2");

  CXGlobalBase::DeinitAll();
  // Likewise, DeinitAll deletes each object only once and leaves Get returning null.
  CXGlobalBase::DeinitAll();
  EXPECT_EQ(g_deleted.size(), 2u);
  EXPECT_EQ(g_first.Get(), nullptr);
  EXPECT_EQ(g_second.Get(), nullptr);
}

TEST(CXGlobal, DeinitAllBeforeInitAllDoesNothing) {
  CXGlobalBase::DeinitAll();
  EXPECT_TRUE(g_deleted.empty());
  CXGlobalBase::InitAll();
  EXPECT_EQ(g_made.size(), 2u);
  CXGlobalBase::DeinitAll();
}

TEST(CXGlobal, InitAllWalksInAddressOrder) {
  CXGlobalBase::InitAll();
  // Holders are visited in ascending address order, which the test reads from the two globals
  // rather than from their declaration order. Deletion follows the same order, not the reverse.
  const std::vector<std::string> expected = &g_first < static_cast<void*>(&g_second)
                                                ? std::vector<std::string>{"first1", "second2"}
                                                : std::vector<std::string>{"second2", "first1"};
  EXPECT_EQ(g_made, expected);
  CXGlobalBase::DeinitAll();
  EXPECT_EQ(g_deleted, expected);
}

// A holder that is gone must not be walked, and its neighbours still are.
TEST(CXGlobal, DestroyedHolderLeavesTheRegistry) {
  { CXGlobal<Counted, const char*, int> passing("passing", 3); }
  // "passing" was destroyed before InitAll, so only the two static holders are made.
  CXGlobalBase::InitAll();
  EXPECT_EQ(g_made.size(), 2u);
  EXPECT_EQ(std::count(g_made.begin(), g_made.end(), "passing3"), 0);
  CXGlobalBase::DeinitAll();
}

}  // namespace
