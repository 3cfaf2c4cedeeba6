/*
 * Checks that each message kind keeps its parameters. An int message returns its value and its
 * sender's name, and a string message built from an empty list returns an empty string. A native
 * event returns its sender as the native source and takes its position from the braced pair.
 */
#include "concurrency/CXMessage.h"

#include "concurrency/CXMessageTarget.h"
#include "foundation/CXString.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class NamedSender : public CXMessageTarget {
 public:
  CXString GetName() override { return CXString("source"); }
};

TEST(CXMessage, KindsCarryTheirParameters) {
  NamedSender sender;
  CXMessageIntParam number("number", &sender, -5);
  EXPECT_EQ(number.GetValue(), -5);
  EXPECT_EQ(number.GetSenderName(), CXString("source"));
  CXMessageStringParam one("text", nullptr, "first");
  EXPECT_EQ(one.GetString(), CXString("first"));
  CXMessageStringParam none("texts", nullptr, std::vector<CXString>{});
  EXPECT_TRUE(none.GetString().IsEmpty());
  CXMessageNativeEvent native("native", &sender, 1, 2, {3, 4});
  EXPECT_EQ(native.GetNativeSource(), &sender);
  EXPECT_EQ(native.GetPosition().y, 4);
}

}  // namespace
