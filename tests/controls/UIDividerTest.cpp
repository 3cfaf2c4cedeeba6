// UIDividerTest.cpp - the divider's tint, its separating line and fills in an off-screen
// DIB, its region made of its children, and the "CXGroupBox" factory.
#include "controls/UIDivider.h"

#include "controls/UIDisclosureButton.h"
#include "controls/UITransparentButton.h"
#include "controls/support/ControlTestSupport.h"
#include "controls/support/DrawnControlTestSupport.h"
#include "graphics/support/TestDib.h"
#include "ui/UIAlignmentContainer.h"
#include "ui/UIAlignmentParent.h"
#include "ui/UIAppearanceFamilies.h"
#include "ui/support/TestElements.h"
#include "graphics/ZarnGraf.h"
#include "graphics/ZarnRegion.h"
#include "datanodes/DNTranslator.h"
#include "datanodes/DNValue.h"
#include "io/TextConfig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Each channel is allowed an error of 0.0001, enough to absorb float rounding in the mix.
bool NearColor(const CXColor& a, const CXColor& b) {
  return std::fabs(a.m_r - b.m_r) < 0.0001f && std::fabs(a.m_g - b.m_g) < 0.0001f &&
         std::fabs(a.m_b - b.m_b) < 0.0001f && std::fabs(a.m_a - b.m_a) < 0.0001f;
}

TEST(UIDivider, TintMixesTheLineColourIntoTheBackground) {
  struct Case {
    const char* name;
    CXColor line;
    CXColor background;
    CXColor tint;
  };
  // In every row the tint comes out opaque, whatever the two alphas.
  const Case cases[] = {
      {"TransparentLineGivesBackground", CXColor(0, 0, 0, 0), CXColor(0.2f, 0.4f, 0.6f, 1.0f),
       CXColor(0.2f, 0.4f, 0.6f, 1.0f)},
      {"OpaqueLineGivesLine", CXColor(1, 0, 0, 1), CXColor(0.2f, 0.4f, 0.6f, 1.0f),
       CXColor(1, 0, 0, 1)},
      // g = 0.25 + 0.5 = 0.75: a third of the line, two thirds of the background.
      {"HalfLine", CXColor(0.0f, 0.0f, 0.9f, 0.5f), CXColor(0.3f, 0.6f, 0.0f, 1.0f),
       CXColor(0.2f, 0.4f, 0.3f, 1.0f)},
      // g = 0: the plain mix by the line's alpha.
      {"NothingToWeigh", CXColor(0.5f, 0.5f, 0.5f, 0.0f), CXColor(0.2f, 0.4f, 0.6f, 0.0f),
       CXColor(0.2f, 0.4f, 0.6f, 1.0f)},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_TRUE(NearColor(DividerTint(row.line, row.background), row.tint));
  }
}

TEST(UIDivider, GroupBoxStyleNames) {
  const struct {
    const char* name;
    int32_t style;
  } cases[] = {{"fill", 1}, {"frame", 2}, {"Frame", 3}, {"", 3}, {"box", 3}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(GroupBoxStyleFromName(row.name), row.style);
  }
}

TestRgb Bytes(const CXColor& color) {
  // Rounds to the nearest byte: 0.5 × 255 = 127.5, which lround makes 128.
  auto byte = [](float value) { return static_cast<int>(std::lround(value * 255.0f)); };
  return TestRgb{byte(color.m_r), byte(color.m_g), byte(color.m_b)};
}

TEST(UIDivider, SeparatingLineCrossesTheLongerSide) {
  struct Case {
    const char* name;
    int32_t width, height;
    Vector2i lineStart, lineEnd;  // Inclusive pixels of the line.
    Vector2i besideBefore, besideAfter;
  };
  // The line lies across the middle of the longer side, at half the shorter side: x = 10 / 2 = 5
  // for Tall and y = 9 / 2 = 4 for Wide. Square takes the horizontal line, at y = 4.
  const Case cases[] = {
      {"Tall", 10, 100, Vector2i(5, 0), Vector2i(5, 99), Vector2i(4, 50), Vector2i(6, 50)},
      {"Wide", 100, 9, Vector2i(0, 4), Vector2i(99, 4), Vector2i(50, 3), Vector2i(50, 5)},
      {"Square", 8, 8, Vector2i(0, 4), Vector2i(7, 4), Vector2i(3, 3), Vector2i(3, 5)},
  };
  const CXColor line(0.0f, 0.0f, 1.0f, 0.5f);
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    ControlHost fixture;
    auto* divider = fixture.Add(new UIDivider(), 0, 0, row.width, row.height);
    divider->SetFrameStyle(kDividerLine);
    divider->SetDividerColor(line);
    // Appearance colour 0 is the background that the tint is mixed against.
    const CXColor background = divider->GetAppearanceColors()->GetColor(0);
    TestDib dib(120, 120);
    PaintIntoDib(divider, dib);
    // The line pixels are pure blue even though the line colour has alpha 0.5.
    EXPECT_TRUE(NearRgb(dib.Pixel(row.lineStart.m_x, row.lineStart.m_y), kTestBlue));
    EXPECT_TRUE(NearRgb(dib.Pixel(row.lineEnd.m_x, row.lineEnd.m_y), kTestBlue));
    const TestRgb tint = Bytes(DividerTint(line, background));
    // The pixels on either side of the line show the tint, not the plain background.
    EXPECT_TRUE(NearRgb(dib.Pixel(row.besideBefore.m_x, row.besideBefore.m_y), tint));
    EXPECT_TRUE(NearRgb(dib.Pixel(row.besideAfter.m_x, row.besideAfter.m_y), tint));
    // (width, height) is just past the divider's far corner, so it stays white.
    EXPECT_TRUE(NearRgb(dib.Pixel(row.width, row.height), kTestWhite));
  }
}

TEST(UIDivider, FilledAndFramedStyles) {
  struct Case {
    const char* name;
    int32_t style;
    TestRgb edge;
    TestRgb middle;
  };
  const TestRgb grey{128, 128, 128};
  // Each case is probed at both corner pixels, at the middle and just outside.
  const Case cases[] = {
      {"Nothing", kDividerNothing, kTestWhite, kTestWhite},
      {"Filled", kDividerFilled, grey, grey},
      // Windowless: the frame only.
      {"Framed", kDividerFramed, grey, kTestWhite},
      {"Unknown", 42, kTestWhite, kTestWhite},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    ControlHost fixture;
    auto* divider = fixture.Add(new UIDivider(), 0, 0, 40, 30);
    divider->SetFrameStyle(row.style);
    TestDib dib(50, 50);
    PaintIntoDib(divider, dib);
    EXPECT_TRUE(NearRgb(dib.Pixel(0, 0), row.edge));
    EXPECT_TRUE(NearRgb(dib.Pixel(39, 29), row.edge));
    EXPECT_TRUE(NearRgb(dib.Pixel(20, 15), row.middle));
    EXPECT_TRUE(NearRgb(dib.Pixel(40, 30), kTestWhite));
  }
}

TEST(UIDivider, GroupBoxOutlinesTwiceAndFillsWithTheTint) {
  ControlHost fixture;
  auto* divider = fixture.Add(new UIDivider(), 0, 0, 40, 30);
  divider->SetFrameStyle(kDividerGroupBox);
  // The initial colour is transparent: the tint is the appearance's background.
  const TestRgb tint = Bytes(divider->GetAppearanceColors()->GetColor(0));
  TestDib dib(50, 50);
  PaintIntoDib(divider, dib);
  const struct {
    Vector2i point;
    TestRgb colour;
  } probes[] = {
      {Vector2i(0, 0), TestRgb{128, 128, 128}},
      {Vector2i(39, 29), TestRgb{128, 128, 128}},
      {Vector2i(1, 1), TestRgb{204, 204, 204}},
      {Vector2i(38, 28), TestRgb{204, 204, 204}},
      {Vector2i(2, 2), tint},
      {Vector2i(37, 27), tint},
      {Vector2i(40, 30), kTestWhite},
  };
  for (const auto& probe : probes) {
    SCOPED_TRACE(std::to_string(probe.point.m_x) + "," + std::to_string(probe.point.m_y));
    EXPECT_TRUE(NearRgb(dib.Pixel(probe.point.m_x, probe.point.m_y), probe.colour));
  }
}

TEST(UIDivider, WindowActivationStopsAtTheDivider) {
  ControlHost fixture;
  auto* divider = fixture.Add(new UIDivider(), 0, 0, 100, 100);
  auto* button = new UITransparentButton();  // Follows its window's active state.
  button->Create();
  divider->AddChild(button, nullptr);
  button->SetFrame(10, 10, 60, 32, kAnchorNear, kAnchorNear);
  const bool before = button->IsActive();
  // The divider follows both changes; the button under it is told of neither.
  fixture.host->SetWindowActive(!before);
  fixture.host->SetWindowActive(before);
  fixture.host->SetWindowActive(!before);
  EXPECT_EQ(button->IsActive(), before);
}

TEST(UIDivider, OnlyItsChildrenAreHit) {
  ControlHost fixture;
  auto* divider = fixture.Add(new UIDivider(), 0, 0, 100, 100);
  // With no children the shape region is empty, so the divider's own area takes no hits.
  EXPECT_FALSE(ZarnRegion::IsNonEmpty(divider->GetRegion(kRegionShape)));
  auto* child = new UIDisclosureButton();
  child->Create();
  divider->AddChild(child, nullptr);
  child->SetFrame(10, 10, 26, 26, kAnchorNear, kAnchorNear);
  const ZarnRegion region = divider->GetRegion(kRegionShape);
  // The child's frame starts at (10, 10), so (12, 12) is inside it. (50, 50) lies past its 26 by
  // 26 extent and is not hit.
  EXPECT_TRUE(ZarnRegion::ContainsPoint(region, Vector2i(12, 12)));
  EXPECT_FALSE(ZarnRegion::ContainsPoint(region, Vector2i(50, 50)));
}

DNValueRef Describe(const char* text) {
  // Translators are set up before each parse. The text is "key value" lines with braced blocks, as
  // in the cases below.
  InitialiseDNTranslators();
  return TextConfig::ReadFromString(CXString(CXStringArgument(text)));
}

TEST(CXUIElementFactory_Native_CXGroupBox, MakesADividerHoldingANamedContainer) {
  struct Case {
    const char* name;
    const char* text;
    int32_t style;
  };
  const Case cases[] = {
      {"Defaults", "", kDividerGroupBox},
      {"Fill", "style fill\n", kDividerFilled},
      {"Frame", "style frame\n", kDividerFramed},
      {"OtherCase", "style Frame\n", kDividerGroupBox},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    ControlHost controls;
    FactoriesStarted started;
    UIElement* element = CXUIElementFactory::CreateElement(
        controls.host, MakeNativeAppearance(), "CXGroupBox", Describe(row.text),
        UIAlignmentParent_LegacySupportDummy::GetForThread(), "GroupBoxTest");
    auto* divider = dynamic_cast<UIDivider*>(element);
    ASSERT_NE(divider, nullptr);
    EXPECT_TRUE(divider->IsLive());
    EXPECT_EQ(divider->GetFrameStyle(), row.style);
    auto* container = dynamic_cast<UIAlignmentContainer*>(divider->GetFirstChild());
    ASSERT_NE(container, nullptr);
    // The factory always puts in one container named "*", painted by its parent, whatever the
    // style.
    EXPECT_EQ(container->GetNameText(), CXString("*"));
    EXPECT_EQ(container->GetWindowKind(), kWindowKindParentPainted);
  }
}

TEST(CXUIElementFactory_Native_CXGroupBox, ChildrenLiveInTheFillingContainer) {
  ControlHost controls;
  FactoriesStarted started;
  UIElement* element = CXUIElementFactory::CreateElement(
      controls.host, MakeNativeAppearance(), "CXGroupBox",
      Describe("title Options\n"
               "children\n{\n  toggle\n  {\n    class CXDisclosureButton\n  }\n}\n"),
      UIAlignmentParent_LegacySupportDummy::GetForThread(), "GroupBoxTest");
  auto* divider = dynamic_cast<UIDivider*>(element);
  ASSERT_NE(divider, nullptr);
  EXPECT_EQ(divider->GetTitle(), CXString("Options"));
  auto* container = dynamic_cast<UIAlignmentContainer*>(divider->GetFirstChild());
  ASSERT_NE(container, nullptr);
  // The children block is built inside the container, not directly under the divider.
  EXPECT_NE(dynamic_cast<UIDisclosureButton*>(container->FindChildByName("toggle")), nullptr);
  // Set after creation: the container follows and fills the divider's full 200 by 120 frame from
  // (0, 0).
  divider->SetFrame(0, 0, 200, 120, kAnchorNear, kAnchorNear);
  const Box2i box = container->GetFrameBox();
  EXPECT_EQ(box.m_x0, 0);
  EXPECT_EQ(box.m_y0, 0);
  EXPECT_EQ(box.m_x1, 200);
  EXPECT_EQ(box.m_y1, 120);
}

}  // namespace
