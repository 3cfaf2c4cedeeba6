// DNStructTypeTest.cpp - the records of the struct kinds and their list.
#include "datanodes/DNStructType.h"

#include "DataNodesTestSupport.h"
#include "datanodes/DNBox2i.h"
#include "datanodes/DNColor.h"
#include "datanodes/Vector2.h"
#include "datanodes/Vector2i.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Follows GetNext from GetFirst until it reaches null, so the names come out in the order the list
// holds them.
std::vector<std::string> ListedNames() {
  std::vector<std::string> names;
  for (const DNStructType* type = DNStructType::GetFirst(); type != nullptr;
       type = type->GetNext()) {
    names.push_back(ToStd(type->GetName()));
  }
  return names;
}

TEST(DNStructType, RecordsCarryThePublishedCodes) {
  EXPECT_EQ(DNStructTypeOf<DNBox2i>().GetKind(), kBox2iCode);
  EXPECT_EQ(DNStructTypeOf<Vector2i>().GetKind(), kVector2iCode);
  EXPECT_EQ(DNStructTypeOf<Vector2>().GetKind(), kVector2Code);
  EXPECT_EQ(DNStructTypeOf<DNColor>().GetKind(), kColorCode);
  EXPECT_EQ(ToStd(DNStructTypeOf<DNColor>().GetName()), "CXColor");
}

// Registration pushes at the front; destruction unlinks.
TEST(DNStructType, ListIsNewestFirst) {
  // The four built-in records, newest first: Box2i joined the list before the others and CXColor
  // last.
  const std::vector<std::string> builtIn = {"CXColor", "Vector2", "Vector2i", "Box2i"};
  EXPECT_EQ(ListedNames(), builtIn);
  {
    // A record on the stack joins the list at its front when constructed and leaves it when the
    // block ends, which the check after the block relies on.
    const DNStructType extra(MakeFourCharCode("test"), "Extra");
    EXPECT_EQ(extra.GetKind(), 0x74657374);
    std::vector<std::string> expected = builtIn;
    expected.insert(expected.begin(), "Extra");
    EXPECT_EQ(ListedNames(), expected);
  }
  EXPECT_EQ(ListedNames(), builtIn);
}

}  // namespace
