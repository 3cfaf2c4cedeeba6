// UIScrollViewFactoriesTest.cpp - the "CXColumnView" and "CXPanorama" factories: a column view
// without attributes; a scroll frame around a container named "*" with its scroll bars, its
// defaults, the minimum-size key it adds to the description, its bar options and a column
// header taken out of the container.
#include "controls/UIScrollViewFactories.h"

#include "controls/UIColumnView.h"
#include "controls/UIScrollBar.h"
#include "controls/UIScrollFrame.h"
#include "controls/UXAttributes.h"
#include "controls/support/ControlTestSupport.h"
#include "ui/UIAlignmentContainer.h"
#include "ui/UIAlignmentParent.h"
#include "ui/UIAppearanceFamilies.h"
#include "ui/support/TestControls.h"
#include "ui/support/TestElements.h"
#include "datanodes/DNData.h"
#include "datanodes/DNMemoryValue.h"
#include "datanodes/DNTranslator.h"
#include "datanodes/DNValue.h"
#include "io/TextConfig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Provides a 600 x 400 test host window for the factories to build into. The services and factory
// members are declared first, so they are built before the host and outlive its Destroy in the
// destructor.
class ScrollViewFactoryFixture {
 public:
  ScrollViewFactoryFixture() {
    host = MakeTestHost();
    host->SetFrame(0, 0, 600, 400, kAnchorNear, kAnchorNear);
  }
  ~ScrollViewFactoryFixture() { host->Destroy(); }
  // Copies would share the host pointer and destroy it twice.
  ScrollViewFactoryFixture(const ScrollViewFactoryFixture&) = delete;
  ScrollViewFactoryFixture& operator=(const ScrollViewFactoryFixture&) = delete;

  // Builds through the generic factory under the host and checks that the element was attached and
  // made live. Returns null when the element is not a T, so callers can ASSERT on the result.
  template <class T>
  T* Make(const char* uxClass, const DNValueRef& description) {
    UIElement* element = CXUIElementFactory::CreateElement(
        host, MakeNativeAppearance(), uxClass, description,
        UIAlignmentParent_LegacySupportDummy::GetForThread(), "ScrollViewFactoryTest");
    EXPECT_NE(element, nullptr);
    if (element != nullptr) {
      EXPECT_EQ(element->GetParent(), host);
      EXPECT_TRUE(element->IsLive());
    }
    return dynamic_cast<T*>(element);
  }

  TestWindowServices services;
  FactoriesStarted started;
  TestHostWindow* host = nullptr;
};

// Reads the text form of a description into a value tree, initialising the translators on every
// call before reading.
DNValueRef Describe(const char* text) {
  InitialiseDNTranslators();
  return TextConfig::ReadFromString(CXString(CXStringArgument(text)));
}

// Returns null when the frame's content is not an alignment container, so callers check the result
// before use.
UIAlignmentContainer* ContainerOf(UIScrollFrame* frame) {
  return dynamic_cast<UIAlignmentContainer*>(frame->GetContent());
}

// Content of width x height inside the frame's container, the frame sized and laid out.
void FillAndLayOut(UIScrollFrame* frame, int32_t width, int32_t height) {
  TestElement* child = AddTestChild(ContainerOf(frame), "child");
  child->SetFrame(0, 0, width, height, kAnchorNear, kAnchorNear);
  child->fixedMetrics[UIElementMetric::PreferredWidth] = width;
  child->fixedMetrics[UIElementMetric::PreferredHeight] = height;
  frame->SetFrame(0, 0, 200, 100, kAnchorNear, kAnchorNear);
  frame->LayoutScrollBars();
}

TEST(CXUIElementFactory_Native_CXColumnView, MakesAColumnView) {
  ScrollViewFactoryFixture fixture;
  // An empty description is enough for a column view.
  EXPECT_NE(fixture.Make<UIColumnView>("CXColumnView", DNMemoryValue::Create()), nullptr);
}

TEST(CXUIElementFactory_Native_CXPanorama, WithoutAttributesHasBothBarsAutoHidden) {
  ScrollViewFactoryFixture fixture;
  const DNValueRef description = DNMemoryValue::Create();
  auto* frame = fixture.Make<UIScrollFrame>("CXPanorama", description);
  ASSERT_NE(frame, nullptr);
  UIAlignmentContainer* container = ContainerOf(frame);
  ASSERT_NE(container, nullptr);
  EXPECT_EQ(container->GetParent(), frame);
  // The factory names the container "*".
  EXPECT_STREQ(container->GetNameText().GetData(), "*");
  EXPECT_TRUE(container->ScrollsHorizontally());
  EXPECT_TRUE(container->ScrollsVertically());
  EXPECT_TRUE(container->RangeIncludesCurrentView());
  EXPECT_FALSE(container->AttachesToBottom());
  EXPECT_FALSE(container->GetNoBlit());

  auto* horizontal = dynamic_cast<UIScrollBar*>(frame->GetHorizontalBar());
  auto* vertical = dynamic_cast<UIScrollBar*>(frame->GetVerticalBar());
  ASSERT_NE(horizontal, nullptr);
  ASSERT_NE(vertical, nullptr);
  EXPECT_EQ(horizontal->GetParent(), frame);
  EXPECT_EQ(vertical->GetParent(), frame);
  // Each bar shares a ring with the container's axis.
  EXPECT_FALSE(horizontal->GetScrollLink().IsAlone());
  EXPECT_FALSE(container->GetHorizontalLink().IsAlone());
  EXPECT_FALSE(container->GetVerticalLink().IsAlone());

  // The description gained the key, and the container kept its own minimum size.
  EXPECT_EQ(FindChildValue(description, "dont-allow-parent-to-override-minimum-size")->GetInt(0),
            1);
  EXPECT_FALSE(container->ParentMayOverrideMinimumWidth());
  EXPECT_FALSE(container->ParentMayOverrideMinimumHeight());

  // Content that fits hides both bars; content too big shows them on the right and bottom.
  FillAndLayOut(frame, 150, 80);
  EXPECT_FALSE(horizontal->IsVisible());
  EXPECT_FALSE(vertical->IsVisible());
  // The first child, 150 x 80, is removed so that only the 400 x 300 one is measured.
  ContainerOf(frame)->GetFirstChild()->Destroy();
  FillAndLayOut(frame, 400, 300);
  ASSERT_TRUE(horizontal->IsVisible());
  ASSERT_TRUE(vertical->IsVisible());
  const Box2i right = vertical->GetFrameBox();
  const Box2i bottom = horizontal->GetFrameBox();
  // The real bar's own thickness sets the offset: its left edge lies that far in from the frame's
  // right edge.
  EXPECT_EQ(right.m_x0, 200 - vertical->GetThickness(true));
  EXPECT_EQ(right.m_y0, 0);
  EXPECT_EQ(bottom.m_y0, 100 - horizontal->GetThickness(true));
  EXPECT_EQ(bottom.m_x0, 0);
}

TEST(CXUIElementFactory_Native_CXPanorama, MinimumSizeKeyAddedOnlyWhenNoneIsNamed) {
  struct Case {
    const char* name;
    const char* text;
    int32_t expectedSizeKey;  // -1: the key stays absent.
    bool parentMayOverrideWidth;
    bool parentMayOverrideHeight;
  };
  // Only naming the combined key stops the factory from adding it. With nothing named it adds 1,
  // which forbids overrides on both axes. Naming it as 0 keeps 0 and allows both. Naming just the
  // width or the height leaves the combined key absent and forbids only the named axis.
  const Case cases[] = {
      {"NoneNamed", "", 1, false, false},
      {"SizeNamed", "dont-allow-parent-to-override-minimum-size 0\n", 0, true, true},
      {"WidthNamed", "dont-allow-parent-to-override-minimum-width true\n", -1, false, true},
      {"HeightNamed", "dont-allow-parent-to-override-minimum-height true\n", -1, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScrollViewFactoryFixture fixture;
    const DNValueRef description = Describe(c.text);
    auto* frame = fixture.Make<UIScrollFrame>("CXPanorama", description);
    ASSERT_NE(frame, nullptr);
    const DNValueRef sizeKey =
        FindChildValue(description, "dont-allow-parent-to-override-minimum-size");
    // Presence is checked apart from the value, because the width and height cases expect no key
    // at all.
    EXPECT_EQ(IsUXValuePresent(sizeKey), c.expectedSizeKey >= 0);
    if (c.expectedSizeKey >= 0) {
      EXPECT_EQ(sizeKey->GetInt(-1), c.expectedSizeKey);
    }
    EXPECT_EQ(ContainerOf(frame)->ParentMayOverrideMinimumWidth(), c.parentMayOverrideWidth);
    EXPECT_EQ(ContainerOf(frame)->ParentMayOverrideMinimumHeight(), c.parentMayOverrideHeight);
  }
}

TEST(CXUIElementFactory_Native_CXPanorama, BarOptionsFromTheDescription) {
  {
    SCOPED_TRACE("NoHorizontalBar");
    ScrollViewFactoryFixture fixture;
    // Turning off the horizontal bar leaves the frame with no bar, and the container with no
    // horizontal scrolling and a lone horizontal link. The other two keys turn on bottom
    // attachment and no-blit.
    auto* frame = fixture.Make<UIScrollFrame>("CXPanorama",
                                              Describe("has-default-horizontal-scrollbar false\n"
                                                       "scroll-attaches-to-bottom true\n"
                                                       "win32-avoid-scrolling-pixels true\n"));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetHorizontalBar(), nullptr);
    EXPECT_NE(frame->GetVerticalBar(), nullptr);
    EXPECT_FALSE(ContainerOf(frame)->ScrollsHorizontally());
    EXPECT_TRUE(ContainerOf(frame)->GetHorizontalLink().IsAlone());
    EXPECT_TRUE(ContainerOf(frame)->ScrollsVertically());
    EXPECT_TRUE(ContainerOf(frame)->AttachesToBottom());
    EXPECT_TRUE(ContainerOf(frame)->GetNoBlit());
  }
  {
    SCOPED_TRACE("BarsAlwaysShownOnTheLeft");
    ScrollViewFactoryFixture fixture;
    auto* frame = fixture.Make<UIScrollFrame>("CXPanorama",
                                              Describe("auto-hide-scrollbars false\n"
                                                       "vertical-scrollbar-on-right-edge false\n"));
    ASSERT_NE(frame, nullptr);
    // Content of 150 x 80 fits the 200 x 100 frame, so only auto-hide being off explains the shown
    // bars.
    FillAndLayOut(frame, 150, 80);  // Fits: nothing to scroll.
    UIScrollBase* vertical = frame->GetVerticalBar();
    ASSERT_NE(vertical, nullptr);
    EXPECT_TRUE(vertical->GetElement()->IsVisible());
    EXPECT_TRUE(frame->GetHorizontalBar()->GetElement()->IsVisible());
    // On the left edge, the vertical bar ends its own thickness in from the frame's left.
    EXPECT_EQ(vertical->GetElement()->GetFrameBox().m_x1, vertical->GetThickness(true));
  }
}

TEST(CXUIElementFactory_Native_CXPanorama, ColumnViewLeavesTheContainerForTheFrame) {
  ScrollViewFactoryFixture fixture;
  // The header is declared as a child of the container and named by "columnview-element".
  auto* frame = fixture.Make<UIScrollFrame>("CXPanorama",
                                            Describe("children\n{\n"
                                                     "  header\n  {\n    class CXColumnView\n  }\n"
                                                     "}\n"
                                                     "columnview-element header\n"));
  ASSERT_NE(frame, nullptr);
  // The factory moves the header to the frame, where it is the first child, and the container no
  // longer finds it by name.
  auto* header = dynamic_cast<UIColumnView*>(frame->GetFirstChild());
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(ContainerOf(frame)->FindChildByName("header"), nullptr);
  ASSERT_NE(frame->GetHorizontalBar(), nullptr);
  EXPECT_FALSE(header->GetScrollLink().IsAlone());  // Joined to the horizontal bar's ring.
}

// What the primary-view binder was handed.
struct BinderCall {
  UIElement* primary;
  UIScrollBase* horizontal;
  UIScrollBase* vertical;
};
// RecordBinderCall fills this, and each new ScopedBinder clears it.
std::vector<BinderCall> g_binderCalls;

void RecordBinderCall(UIElement* primary, UIScrollBase* horizontal, UIScrollBase* vertical) {
  g_binderCalls.push_back({primary, horizontal, vertical});
}

// Installs the recorder as the factory's primary-view binder for its lifetime. The exchange
// returns the binder it replaced, and the destructor puts that one back.
class ScopedBinder {
 public:
  ScopedBinder()
      : m_previous(
            CXUIElementFactory_Native_CXPanorama::ExchangePrimaryViewBinder(&RecordBinderCall)) {
    g_binderCalls.clear();
  }
  ~ScopedBinder() { CXUIElementFactory_Native_CXPanorama::ExchangePrimaryViewBinder(m_previous); }
  ScopedBinder(const ScopedBinder&) = delete;
  ScopedBinder& operator=(const ScopedBinder&) = delete;

 private:
  // The binder that was in place before this one.
  CXUIElementFactory_Native_CXPanorama::PrimaryViewBinder m_previous;
};

TEST(CXUIElementFactory_Native_CXPanorama, MarksTheContainerAndHandsThePrimaryViewOn) {
  // HasScrollBars turns false only when both default bars are off; one remaining bar still counts.
  // The binder is called only when "primary-view" names a child, and then once, with that child
  // and the frame's two bars.
  const struct {
    const char* name;
    const char* text;
    bool hasScrollBars;
    bool delaysTouch;
    bool primaryHandedOn;
  } cases[] = {
      {"Defaults", "", true, false, false},
      {"OneBarAndTouch", "has-default-horizontal-scrollbar false\ndelays-touch-input true\n", true,
       true, false},
      {"NoBars", "has-default-horizontal-scrollbar false\nhas-default-vertical-scrollbar false\n",
       false, false, false},
      {"PrimaryView",
       "children\n{\n  notes\n  {\n    class CXColumnView\n  }\n}\nprimary-view notes\n", true,
       false, true},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // Declared before the fixture so it is destroyed after it, keeping the recorder in place while
    // the host and its elements are destroyed.
    ScopedBinder binder;
    ScrollViewFactoryFixture fixture;
    auto* frame = fixture.Make<UIScrollFrame>("CXPanorama", Describe(row.text));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(ContainerOf(frame)->HasScrollBars(), row.hasScrollBars);
    EXPECT_EQ(ContainerOf(frame)->DelaysTouchInput(), row.delaysTouch);
    if (!row.primaryHandedOn) {
      EXPECT_TRUE(g_binderCalls.empty());
      // With no primary view named, no call was made, and nothing more is checked.
      continue;
    }
    ASSERT_EQ(g_binderCalls.size(), 1u);
    // The named child is found in the container, so the factory left it there, unlike the column
    // header.
    EXPECT_EQ(g_binderCalls[0].primary, ContainerOf(frame)->FindChildByName("notes"));
    EXPECT_EQ(g_binderCalls[0].horizontal, frame->GetHorizontalBar());
    EXPECT_EQ(g_binderCalls[0].vertical, frame->GetVerticalBar());
  }
}

}  // namespace
