// KeyedObjectTest.cpp - keyed objects telling their registers that they die.
#include "foundation/KeyedObject.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// Each Release call appends the register and object to this list, in call order; each test clears
// it first.
std::vector<std::pair<const KeyRegister*, const KeyedObject*>> g_released;

// Records the call, then forwards it to the base, so the base's bookkeeping, such as GetCount,
// still happens.
class RecordingRegister : public KeyRegister {
 public:
  void Release(KeyedObject* object) override {
    g_released.emplace_back(this, object);
    KeyRegister::Release(object);
  }
};

TEST(KeyedObject, DestructionReleasesFromEveryRegisterInOrder) {
  g_released.clear();
  RecordingRegister first;
  RecordingRegister second;
  const KeyedObject* address = nullptr;
  {
    KeyedObject object;
    address = &object;
    // The object is added three times, twice to first with different keys, so the destructor must
    // make one Release per Add, in the order the Adds were made.
    first.Add(object, 1);
    second.Add(object, 1);
    first.Add(object, 2);
    EXPECT_EQ(first.GetCount(), 2);
  }
  const std::vector<std::pair<const KeyRegister*, const KeyedObject*>> expected = {
      {&first, address}, {&second, address}, {&first, address}};
  EXPECT_EQ(g_released, expected);
  EXPECT_EQ(first.GetCount(), 0);
  EXPECT_EQ(second.GetCount(), 0);
}

// Unregistering empties the list: the destructor tells nobody a second time.
TEST(KeyedObject, UnregisterFromAllForgetsTheRegisters) {
  g_released.clear();
  RecordingRegister keys;
  {
    KeyedObject object;
    keys.Add(object, 7);
    object.UnregisterFromAll();
    EXPECT_EQ(g_released.size(), 1u);
    // A second call does nothing, because the first call emptied the object's list of registers.
    object.UnregisterFromAll();
  }
  EXPECT_EQ(g_released.size(), 1u);
  EXPECT_EQ(keys.GetCount(), 0);
}

}  // namespace
