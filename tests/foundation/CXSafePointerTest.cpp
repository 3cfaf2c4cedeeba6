// CXSafePointerTest.cpp - tests of safe pointers and their targets.
#include "foundation/CXSafePointer.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

struct OtherBase {
  virtual ~OtherBase() = default;
  int m_padding = 0;
};

// The target part is not the first base, so its address differs from the object's.
class Watched : public OtherBase, public CXSafePointerTarget {};

TEST(CXSafePointer, AllWatchersAreNulledWhenTheTargetDies) {
  auto target = std::make_unique<Watched>();
  CXSafePointer<Watched> first(target.get());
  CXSafePointer<Watched> second(target.get());
  CXSafePointer<Watched> third;
  third = target.get();
  EXPECT_EQ(first.Get(), target.get());
  EXPECT_EQ(third.Get(), target.get());

  target.reset();
  EXPECT_EQ(first.Get(), nullptr);
  EXPECT_EQ(second.Get(), nullptr);
  EXPECT_EQ(third.Get(), nullptr);
}

TEST(CXSafePointer, AWatcherThatDiesFirstLeavesTheListIntact) {
  auto target = std::make_unique<Watched>();
  CXSafePointer<Watched> first(target.get());
  auto middle = std::make_unique<CXSafePointer<Watched>>(target.get());
  CXSafePointer<Watched> last(target.get());
  middle.reset();
  target.reset();
  EXPECT_EQ(first.Get(), nullptr);
  EXPECT_EQ(last.Get(), nullptr);
}

TEST(CXSafePointer, RetargetingMovesTheWatcher) {
  auto a = std::make_unique<Watched>();
  auto b = std::make_unique<Watched>();
  CXSafePointer<Watched> pointer(a.get());
  CXSafePointer<Watched> copy(pointer);
  pointer.Set(b.get());
  a.reset();  // No longer watched by `pointer`: it must keep b.
  EXPECT_EQ(pointer.Get(), b.get());
  EXPECT_EQ(copy.Get(), nullptr);

  copy = pointer;
  pointer.Set(nullptr);
  EXPECT_EQ(pointer.Get(), nullptr);
  b.reset();
  EXPECT_EQ(copy.Get(), nullptr);
}

TEST(CXSafeCallback, OwnerGoesNullAndTheCallbackDiesFirst) {
  struct Capture {
    Capture(CXSafeCallback<void()>** bindingIn, bool* ownerSeenIn)
        : binding(bindingIn), ownerSeen(ownerSeenIn) {}
    ~Capture() { *ownerSeen = (*binding)->GetOwner() != nullptr; }
    CXSafeCallback<void()>** binding;
    bool* ownerSeen;
  };
  auto owner = std::make_unique<Watched>();
  bool ownerSeen = false;
  CXSafeCallback<void()>* binding = nullptr;
  auto capture = std::make_shared<Capture>(&binding, &ownerSeen);
  binding = new CXSafeCallback<void()>(owner.get(), [capture] {});
  capture.reset();  // The callback now holds the only reference.

  EXPECT_EQ(binding->GetOwner(), static_cast<CXSafePointerTarget*>(owner.get()));
  delete binding;
  EXPECT_TRUE(ownerSeen);  // The safe pointer was still linked while the callback died.

  binding = new CXSafeCallback<void()>(owner.get(), [] {});
  owner.reset();
  EXPECT_EQ(binding->GetOwner(), nullptr);
  delete binding;
}

}  // namespace
