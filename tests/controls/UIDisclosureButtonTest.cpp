// UIDisclosureButtonTest.cpp - flipping on a release inside, the change message and callback
// (and a handler that destroys the button), painting at full and half opacity, metrics, and
// the "CXDisclosureButton" factory.
#include "controls/UIDisclosureButton.h"

#include "controls/support/ControlTestSupport.h"
#include "controls/support/DrawnControlTestSupport.h"
#include "graphics/support/TestDib.h"
#include "ui/UIAppearanceFamilies.h"
#include "graphics/ZarnGraf.h"
#include "graphics/ZarnRegion.h"
#include "datanodes/DNData.h"
#include "datanodes/DNMemoryValue.h"
#include "datanodes/DNValue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(UIDisclosureButton, ReleaseInsideFlipsAndAnnounces) {
  ControlHost fixture;
  auto* button = fixture.Add(new UIDisclosureButton(), 10, 10, 26, 26);
  MessageRecorder recorder(button);
  int callbacks = 0;
  button->SetChangeCallback([&callbacks] { ++callbacks; });
  struct Step {
    const char* name;
    bool enabled;
    int32_t kind;
    Vector2i point;
    bool open;
    int messages;
  };
  // The steps run in order on one button, so each step starts from the state the last one left.
  // The button reacts only within its 16-pixel square (0 to 15), not its 26-pixel frame. (16, 5)
  // and (-1, 5) therefore miss, (15, 15) opens it and (0, 0) closes it again.
  const Step steps[] = {
      {"Press", true, kMousePress, Vector2i(5, 5), false, 0},
      {"ReleaseOutside", true, kMouseRelease, Vector2i(16, 5), false, 0},
      {"ReleaseLeftOf", true, kMouseRelease, Vector2i(-1, 5), false, 0},
      {"ReleaseInside", true, kMouseRelease, Vector2i(15, 15), true, 1},
      {"ReleaseCorner", true, kMouseRelease, Vector2i(0, 0), false, 1},
      {"DisabledRelease", false, kMouseRelease, Vector2i(5, 5), false, 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    recorder.names.clear();
    callbacks = 0;
    // Set on every step, so only the last step runs disabled. Its release at an inside point flips
    // nothing.
    button->SetEnabled(step.enabled);
    button->MouseEvent(step.point, UIInputModifiers(), step.kind);
    EXPECT_EQ(button->IsOpen(), step.open);
    EXPECT_EQ(recorder.names.size(), static_cast<size_t>(step.messages));
    if (step.messages != 0) {
      EXPECT_EQ(recorder.names[0], "UIDisclosureButton::changed");  // Sent, not posted.
    }
    // The callback runs once for each change message and never without one.
    EXPECT_EQ(callbacks, step.messages);
  }
}

TEST(UIDisclosureButton, SameStateSendsNothing) {
  ControlHost fixture;
  auto* button = fixture.Add(new UIDisclosureButton(), 0, 0, 16, 16);
  MessageRecorder recorder(button);
  int callbacks = 0;
  button->SetChangeCallback([&callbacks] { ++callbacks; });
  // The button starts closed, so asking for closed is no change and sends nothing.
  button->SetOpen(false);
  EXPECT_TRUE(recorder.names.empty());
  button->SetOpen(true);
  // The repeat is no change, so the totals stay at one message and one callback.
  button->SetOpen(true);
  EXPECT_EQ(recorder.names.size(), 1u);
  EXPECT_EQ(callbacks, 1);
}

TEST(UIDisclosureButton, HandlerThatDestroysTheButtonStopsTheCallback) {
  ControlHost fixture;
  auto* button = fixture.Add(new UIDisclosureButton(), 0, 0, 16, 16);
  int callbacks = 0;
  button->SetChangeCallback([&callbacks] { ++callbacks; });
  // The button has no handler of its own, so the message goes on to the host.
  int destroyed = 0;
  // Returning 0 marks the message handled. Any other message is passed on with kMessageNotHandled.
  fixture.host->AddMessageHandler([&](CXMessage& message) {
    if (message.GetName() == "UIDisclosureButton::changed" &&
        message.GetSender() == static_cast<UIElement*>(button)) {
      ++destroyed;
      button->Destroy();
      return 0;
    }
    return kMessageNotHandled;
  });
  // A release inside a closed button opens it and sends the change message first.
  button->MouseEvent(Vector2i(4, 4), UIInputModifiers(), kMouseRelease);
  EXPECT_EQ(destroyed, 1);
  // The callback count stays 0 because the button was destroyed inside the message. So the message
  // goes out before the callback, and the callback is skipped once the button is gone.
  EXPECT_EQ(callbacks, 0);
  // Destroy also took the button off the host, which is left with no children.
  EXPECT_EQ(fixture.host->GetFirstChild(), nullptr);
}

TEST(UIDisclosureButton, PaintsTheStatePictureAtHalfOpacityWhenDisabled) {
  struct Case {
    const char* name;
    bool open;
    bool enabled;
    TestRgb inside;
  };
  // Disabled pictures are drawn at half opacity over the white DIB. Blue (0, 0, 255) gives about
  // (127, 127, 255), and red gives (255, 127, 127).
  const Case cases[] = {
      {"ClosedEnabled", false, true, kTestRed},
      {"OpenEnabled", true, true, kTestBlue},
      {"OpenDisabled", true, false, TestRgb{127, 127, 255}},
      {"ClosedDisabled", false, false, TestRgb{255, 127, 127}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    ControlHost fixture;
    auto* button = fixture.Add(new UIDisclosureButton(), 0, 0, 16, 16);
    // The 4 by 4 pictures are stretched to fill the 16 by 16 button: red is shown when closed,
    // blue when open.
    button->SetPictures(MakeSolidTestBitmap(4, 4, CXColor(1.0f, 0.0f, 0.0f, 1.0f)),
                        MakeSolidTestBitmap(4, 4, CXColor(0.0f, 0.0f, 1.0f, 1.0f)));
    button->SetOpen(row.open);
    button->SetEnabled(row.enabled);
    TestDib dib(20, 20);
    PaintIntoDib(button, dib);
    // The picture is stretched over the whole button and nothing else.
    EXPECT_TRUE(NearRgb(dib.Pixel(0, 0), row.inside));
    EXPECT_TRUE(NearRgb(dib.Pixel(15, 15), row.inside));
    // (16, 16) is the first pixel past the button, so it keeps the DIB's white.
    EXPECT_TRUE(NearRgb(dib.Pixel(16, 16), kTestWhite));
  }
}

TEST(UIDisclosureButton, MissingPictureDrawsNothing) {
  ControlHost fixture;
  auto* button = fixture.Add(new UIDisclosureButton(), 0, 0, 16, 16);
  button->SetPictures(CXRefPtr<UIBitmap>(), CXRefPtr<UIBitmap>());
  TestDib dib(20, 20);
  PaintIntoDib(button, dib);
  // With null pictures the middle pixel stays at the DIB's white.
  EXPECT_TRUE(NearRgb(dib.Pixel(8, 8), kTestWhite));
}

TEST(UIDisclosureButton, MetricsHitShapeAndRegion) {
  ControlHost fixture;
  auto* button = fixture.Add(new UIDisclosureButton(), 10, 20, 30, 36);
  const struct {
    UIElementMetric code;
    int32_t value;
  } cases[] = {
      {UIElementMetric::PaddingLeft, 8},      {UIElementMetric::PaddingRight, 8},
      {UIElementMetric::Baseline, 33},        {UIElementMetric::MinimumWidth, 16},
      {UIElementMetric::MaximumHeight, 16},   {UIElementMetric::PreferredWidth, 16},
      {UIElementMetric::PreferredHeight, 16},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(static_cast<int>(row.code));
    // Null is passed as the second argument for every metric.
    EXPECT_EQ(button->GetMetric(row.code, nullptr), row.value);
  }
  // The hit shape is a rectangle, not the whole frame.
  const UIHitShape shape = button->GetHitShape();
  EXPECT_FALSE(shape.wholeFrame);
  EXPECT_EQ(shape.rectangle.m_x1, 20);
  EXPECT_EQ(shape.rectangle.m_y1, 16);
  // The shape region's edge is exclusive: column 19 is inside and column 20, matching m_x1, is
  // not.
  EXPECT_TRUE(ZarnRegion::ContainsPoint(button->GetRegion(kRegionShape), Vector2i(19, 15)));
  EXPECT_FALSE(ZarnRegion::ContainsPoint(button->GetRegion(kRegionShape), Vector2i(20, 15)));
}

TEST(CXUIElementFactory_Native_CXDisclosureButton, ReadsOpenAndEnabled) {
  struct Case {
    const char* name;
    const char* open;     // Null: absent.
    const char* enabled;  // Null: absent.
    bool expectOpen;
    bool expectEnabled;
  };
  // An absent key keeps the default of closed and enabled. A key given as "false" sets that flag
  // false.
  const Case cases[] = {
      {"Defaults", nullptr, nullptr, false, true},
      {"Open", "true", nullptr, true, true},
      {"Disabled", "false", "false", false, false},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    ControlHost controls;
    FactoriesStarted started;
    const DNValueRef description = DNMemoryValue::Create();
    if (row.open != nullptr) {
      description->SetChildData(DNData::FromString("open"),
                                DNData::FromBool(std::string(row.open) == "true"));
    }
    if (row.enabled != nullptr) {
      description->SetChildData(DNData::FromString("enabled"),
                                DNData::FromBool(std::string(row.enabled) == "true"));
    }
    // Created by class name through the factory, with no alignment parent.
    UIElement* element = CXUIElementFactory::CreateElement(
        controls.host, MakeNativeAppearance(), "CXDisclosureButton", description, nullptr, "Test");
    // A null cast means the name did not produce a disclosure button.
    auto* button = dynamic_cast<UIDisclosureButton*>(element);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->IsLive());
    EXPECT_EQ(button->IsOpen(), row.expectOpen);
    EXPECT_EQ(button->IsEnabled(), row.expectEnabled);
  }
}

}  // namespace
