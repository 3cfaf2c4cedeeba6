// UIAlignmentContainerFactoryTest.cpp - "CXAlignmentContainer" making a live container, named
// for the load scope, in front of the parent's children, that reads its whole description.
#include "controls/UIAlignmentContainerFactory.h"

#include "controls/UIEditTextControl.h"
#include "controls/support/ControlTestSupport.h"
#include "ui/UIAlignmentContainer.h"
#include "ui/UIAppearanceFamilies.h"
#include "datanodes/DNTranslator.h"
#include "datanodes/DNValue.h"
#include "io/TextConfig.h"

#include <gtest/gtest.h>

namespace {

DNValueRef DescriptionFromText(const char* text) {
  InitialiseDNTranslators();
  return TextConfig::ReadFromString(CXString(CXStringArgument(text)));
}

TEST(CXUIElementFactory_Native_CXAlignmentContainer, MakesContainerThatLoadsItsChildren) {
  ControlHost host;
  // Made here rather than by start-up: the only factory of the test, and it makes the nested
  // container too.
  CXUIElementFactory_Native_CXAlignmentContainer factory;
  auto* earlier = new UIEditTextControl();
  host.Add(earlier, 0, 0, 10, 10);
  const DNValueRef description =
      DescriptionFromText("children\n{\n  inner\n  {\n    class CXAlignmentContainer\n  }\n}\n");
  UIElement* element =
      CXUIElementFactory::CreateElement(host.host, MakeNativeAppearance(), "CXAlignmentContainer",
                                        description, nullptr, "searchPanel");
  auto* container = dynamic_cast<UIAlignmentContainer*>(element);
  ASSERT_NE(container, nullptr);
  EXPECT_TRUE(container->IsLive());
  EXPECT_STREQ(container->GetDebugName().GetData(), "searchPanel");
  EXPECT_EQ(container->GetParent(), host.host);
  EXPECT_EQ(host.host->GetFirstChild(), container);  // In front of the earlier child.
  EXPECT_EQ(container->GetNextSibling(), earlier);
  // The description's children, each named for its own scope.
  auto* inner = dynamic_cast<UIAlignmentContainer*>(container->GetFirstChild());
  ASSERT_NE(inner, nullptr);
  EXPECT_TRUE(inner->IsLive());
  EXPECT_STREQ(inner->GetDebugName().GetData(), "inner");
  EXPECT_STREQ(inner->GetName().GetData(), "inner");
  EXPECT_EQ(inner->GetNextSibling(), nullptr);
}

}  // namespace
