// UITransparentButtonTest.cpp - the hover look and "click", the hover picture of an active
// window, the pulse factor and colour on a fake clock (frozen while hovered), the task's
// attachment, and the "UITransparentButton" factory.
#include "controls/UITransparentButton.h"

#include "controls/support/ControlTestSupport.h"
#include "controls/support/DrawnControlTestSupport.h"
#include "datanodes/DataNodesTestSupport.h"
#include "graphics/support/TestDib.h"
#include "ui/UIAlignmentParent.h"
#include "ui/UIAppearanceFamilies.h"
#include "graphics/ZarnGraf.h"
#include "graphics/ZarnRegion.h"
#include "datanodes/DNData.h"
#include "datanodes/DNMemoryValue.h"
#include "datanodes/DNValue.h"
#include "concurrency/CXTaskHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// The fake time that FakeNow returns; changing it moves every later clock read.
uint64_t g_now = 0;
// A plain function pointer cannot carry state, so the fake clock reads a global.
uint64_t FakeNow() {
  return g_now;
}

// Puts the fake monotonic clock in force for the test.
class ScopedFakePulseClock {
 public:
  // The time is set before the swap, so the very first read through the fake clock already sees
  // start.
  explicit ScopedFakePulseClock(uint64_t start) {
    g_now = start;
    // The exchange returns the clock that was in force; the destructor puts it back.
    m_previous = ExchangeUITransparentButtonClock(&FakeNow);
  }
  ~ScopedFakePulseClock() { ExchangeUITransparentButtonClock(m_previous); }
  ScopedFakePulseClock(const ScopedFakePulseClock&) = delete;
  ScopedFakePulseClock& operator=(const ScopedFakePulseClock&) = delete;

  void Set(uint64_t now) { g_now = now; }

 private:
  UITransparentButtonClock m_previous = nullptr;
};

// Each channel, alpha included, may differ by less than 0.001.
bool NearColor(const CXColor& a, const CXColor& b) {
  return std::fabs(a.m_r - b.m_r) < 0.001f && std::fabs(a.m_g - b.m_g) < 0.001f &&
         std::fabs(a.m_b - b.m_b) < 0.001f && std::fabs(a.m_a - b.m_a) < 0.001f;
}

// The factor repeats every 4000. It rises as clock / 2000 up to 1.5 at 3000, then from 3001 falls
// as (4000 - clock) / 1000. For example, 1000 gives 0.5, 3500 gives 0.5, and 7000 gives 7000 %
// 4000 = 3000, so 1.5. The largest 32-bit value leaves 3295, which gives 0.705.
TEST(UITransparentButton, PulseFactorRisesThenFallsInTheFourthSecond) {
  const struct {
    uint32_t clock;
    float factor;
  } cases[] = {
      {0, 0.0f},      {1000, 0.5f},
      {2000, 1.0f},   {2999, 1.4995f},
      {3000, 1.5f},   {3001, 0.999f},
      {3500, 0.5f},   {3999, 0.001f},
      {4000, 0.0f},   {7000, 1.5f},
      {7001, 0.999f}, {4294967295u, TransparentButtonPulseFactor(4294967295u % 4000)},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.clock);
    EXPECT_NEAR(TransparentButtonPulseFactor(row.clock), row.factor, 0.0001f);
  }
}

TEST(UITransparentButton, ReleaseInsideClicksOnceAndEndsTheHoverLook) {
  ControlHost fixture;
  // The button is 100 x 22 and points are in its own coordinates. So (99, 21) is the last pixel
  // inside and (100, 5) is just outside.
  auto* button = fixture.Add(new UITransparentButton(), 10, 10, 110, 32);
  // The first name is the normal style and the second is the hover style.
  button->SetStyleNames("plain", "lit");
  MessageRecorder recorder(button);
  struct Step {
    const char* name;
    int32_t kind;
    Vector2i point;
    int clicks;
    bool hovered;
  };
  // The steps run in order, and the hover state carries from one to the next. A release inside
  // clicks once and ends the hover. A press does not hover. A release or hover outside gives no
  // click. A cancel ends the hover without a click.
  const Step steps[] = {
      {"HoverInside", kMouseHover, Vector2i(5, 5), 0, true},
      {"ReleaseInside", kMouseRelease, Vector2i(99, 21), 1, false},
      {"PressInside", kMousePress, Vector2i(5, 5), 0, false},
      {"HoverAgain", kMouseHover, Vector2i(6, 5), 0, true},
      {"ReleaseOutside", kMouseRelease, Vector2i(100, 5), 0, false},
      {"HoverOutside", kMouseHover, Vector2i(-1, 5), 0, false},
      {"HoverBeforeCancel", kMouseHover, Vector2i(6, 6), 0, true},
      {"Cancel", kMouseCancel, Vector2i(6, 6), 0, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    recorder.names.clear();
    button->MouseEvent(step.point, UIInputModifiers(), step.kind);
    // The recorder holds only the names seen in this step, because it is cleared before each
    // event.
    EXPECT_EQ(recorder.names.size(), static_cast<size_t>(step.clicks));
    if (step.clicks != 0) {
      EXPECT_EQ(recorder.names[0], "click");  // Sent at once, not posted.
    }
    EXPECT_EQ(button->IsHovered(), step.hovered);
    // The style name follows the hover state in every step.
    EXPECT_EQ(button->GetStyleName(), CXString(step.hovered ? "lit" : "plain"));
  }
}

// The host's handler destroys the button from inside its own click. MouseEvent must return without
// touching it again, and the host is left with no child.
TEST(UITransparentButton, ClickHandlerMayDestroyTheButton) {
  ControlHost fixture;
  auto* button = fixture.Add(new UITransparentButton(), 0, 0, 50, 22);
  int clicks = 0;
  fixture.host->AddMessageHandler([&](CXMessage& message) {
    if (message.GetName() == "click") {
      ++clicks;
      button->Destroy();
      return 0;
    }
    return kMessageNotHandled;
  });
  button->MouseEvent(Vector2i(3, 3), UIInputModifiers(), kMouseHover);
  button->MouseEvent(Vector2i(3, 3), UIInputModifiers(), kMouseRelease);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(fixture.host->GetFirstChild(), nullptr);
}

// The hover picture is drawn only when the button is hovered, the window is active and a hover
// picture was given. In every other case the red normal picture is drawn.
TEST(UITransparentButton, HoverPictureOnlyWhileTheWindowIsActive) {
  struct Case {
    const char* name;
    bool hovered;
    bool active;
    bool hoverPicture;
    TestRgb expected;
  };
  const Case cases[] = {
      {"Plain", false, true, true, kTestRed},
      {"HoveredActive", true, true, true, kTestBlue},
      {"HoveredInactive", true, false, true, kTestRed},
      {"HoveredWithoutHoverPicture", true, true, false, kTestRed},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    ControlHost fixture;
    auto* button = fixture.Add(new UITransparentButton(), 0, 0, 20, 22);
    // The 2 x 2 picture covers the whole 20 x 22 frame. So pixels (0, 0) and (19, 21) take its
    // colour, while (20, 22), just outside the frame, stays white.
    button->SetPictures(MakeSolidTestBitmap(2, 2, CXColor(1.0f, 0.0f, 0.0f, 1.0f)),
                        row.hoverPicture
                            ? MakeSolidTestBitmap(2, 2, CXColor(0.0f, 0.0f, 1.0f, 1.0f))
                            : CXRefPtr<UIBitmap>());
    // Activity is set before the hover, and IsActive follows the host window.
    fixture.host->SetWindowActive(row.active);
    EXPECT_EQ(button->IsActive(), row.active);
    if (row.hovered) {
      button->MouseEvent(Vector2i(1, 1), UIInputModifiers(), kMouseHover);
    }
    TestDib dib(30, 30);
    PaintIntoDib(button, dib);
    EXPECT_TRUE(NearRgb(dib.Pixel(0, 0), row.expected));
    EXPECT_TRUE(NearRgb(dib.Pixel(19, 21), row.expected));
    EXPECT_TRUE(NearRgb(dib.Pixel(20, 22), kTestWhite));
  }
}

// The task is on the current host while the window is active and off it while the window is
// inactive.
TEST(UITransparentButton, TaskRunsOnlyWhileTheWindowIsActive) {
  ControlHost fixture;
  auto* button = fixture.Add(new UITransparentButton(), 0, 0, 50, 22);
  ASSERT_NE(CXTaskHost::GetCurrent(), nullptr);
  fixture.host->SetWindowActive(true);
  EXPECT_EQ(button->GetHost(), CXTaskHost::GetCurrent());
  // Not pulsing: the first run clears the clock and takes the task off the host.
  button->Run();
  // A run with no pulse leaves the pulse clock at 0 and detaches the task.
  EXPECT_EQ(button->GetPulseClock(), 0u);
  EXPECT_EQ(button->GetHost(), nullptr);
  fixture.host->SetWindowActive(false);
  // Activating the window again attaches the task again, even though the earlier run took it off.
  fixture.host->SetWindowActive(true);
  EXPECT_NE(button->GetHost(), nullptr);
  fixture.host->SetWindowActive(false);
  EXPECT_EQ(button->GetHost(), nullptr);
}

// Giving a new pulse colour restarts the pulse clock at the current fake time, while giving the
// same colour again leaves it alone.
TEST(UITransparentButton, SamePulseColourRestartsNothing) {
  ScopedFakePulseClock clock(10000);
  ControlHost fixture;
  auto* button = fixture.Add(new UITransparentButton(), 0, 0, 50, 22);
  button->SetPulseColor(CXColor(0.0f, 0.0f, 0.0f, 0.0f));  // The initial colour.
  // The all-zero colour equals the initial one, so no pulse starts and the clock stays 0.
  EXPECT_FALSE(button->IsPulsing());
  EXPECT_EQ(button->GetPulseClock(), 0u);

  button->SetPulseColor(CXColor(1.0f, 0.0f, 0.0f, 1.0f));
  EXPECT_TRUE(button->IsPulsing());
  // The clock starts at the fake time, 10000, and the task goes onto the current host.
  EXPECT_EQ(button->GetPulseClock(), 10000u);
  EXPECT_EQ(button->GetHost(), CXTaskHost::GetCurrent());
  clock.Set(10700);
  // The same colour at 10700 keeps the start at 10000.
  button->SetPulseColor(CXColor(1.0f, 0.0f, 0.0f, 1.0f));
  EXPECT_EQ(button->GetPulseClock(), 10000u);
  button->SetPulseColor(CXColor(0.0f, 1.0f, 0.0f, 1.0f));
  // A different colour restarts the clock at 10700.
  EXPECT_EQ(button->GetPulseClock(), 10700u);
}

// The text colour moves from the base towards the pulse colour by the factor of the pulse clock.
// While hovered, the pulse clock stops moving.
TEST(UITransparentButton, PulseMovesTheTextColourAndFreezesWhileHovered) {
  ScopedFakePulseClock clock(8000);
  ControlHost fixture;
  auto* button = fixture.Add(new UITransparentButton(), 0, 0, 50, 22);
  const CXColor base = button->GetTextStyle().GetColor();
  const CXColor pulse(1.0f, 0.5f, 0.25f, 1.0f);
  // Each channel, alpha included, moves from base towards pulse by t.
  auto expected = [&](float t) {
    return CXColor(base.m_r + (pulse.m_r - base.m_r) * t, base.m_g + (pulse.m_g - base.m_g) * t,
                   base.m_b + (pulse.m_b - base.m_b) * t, base.m_a + (pulse.m_a - base.m_a) * t);
  };
  button->SetPulseColor(pulse);  // Clock 8000: factor 0.
  EXPECT_TRUE(NearColor(button->GetTextStyle().GetColor(), base));

  struct Step {
    const char* name;
    uint64_t now;
    bool hovered;
    uint32_t pulseClock;
    float factor;
  };
  // Unhovered, the pulse clock follows the fake time: 9000 % 4000 = 1000 gives 0.5, and 10000
  // gives 2000, so 1.0. While hovered, it stays at 10000. On leaving the hover at 11500 it jumps
  // to the current time, and 3500 gives 0.5.
  const Step steps[] = {
      {"Rising", 9000, false, 9000, 0.5f},
      {"AtPulseColour", 10000, false, 10000, 1.0f},
      {"FrozenWhileHovered", 10800, true, 10000, 1.0f},
      {"StillFrozen", 11500, true, 10000, 1.0f},
      {"GoesOnFromNow", 11500, false, 11500, 0.5f},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    clock.Set(step.now);
    // A hover or cancel is sent only when the hover state has to change.
    if (step.hovered != button->IsHovered()) {
      button->MouseEvent(Vector2i(1, 1), UIInputModifiers(),
                         step.hovered ? kMouseHover : kMouseCancel);
    }
    // Each Run brings the pulse clock and the text colour up to date.
    button->Run();
    EXPECT_EQ(button->GetPulseClock(), step.pulseClock);
    EXPECT_TRUE(NearColor(button->GetTextStyle().GetColor(),
                          expected(TransparentButtonPulseFactor(step.pulseClock))));
    EXPECT_NEAR(TransparentButtonPulseFactor(step.pulseClock), step.factor, 0.0001f);
    EXPECT_NE(button->GetHost(), nullptr);  // A pulse never stops.
  }
}

// Both heights are 22 although the frame is 30 high. The shape region covers the full 50 x 30
// frame, with its far edges excluded.
TEST(UITransparentButton, MetricsAndRegion) {
  ControlHost fixture;
  auto* button = fixture.Add(new UITransparentButton(), 0, 0, 50, 30);
  EXPECT_EQ(button->GetMetric(UIElementMetric::MinimumHeight, nullptr), 22);
  EXPECT_EQ(button->GetMetric(UIElementMetric::PreferredHeight, nullptr), 22);
  EXPECT_TRUE(ZarnRegion::ContainsPoint(button->GetRegion(kRegionShape), Vector2i(49, 29)));
  EXPECT_FALSE(ZarnRegion::ContainsPoint(button->GetRegion(kRegionShape), Vector2i(50, 29)));
}

// Own strings, and pictures from memory by name.
class PictureParent : public UIAlignmentParent {
 public:
  // "$go" resolves to "Go now".
  PictureParent() { SetOwnString(CXString("$go"), CXString("Go now")); }
  UIElement* GetElement() override { return nullptr; }
  // Every requested name is recorded, and a new empty bitmap is returned, so any name loads.
  CXRefPtr<UIBitmap> LoadBitmap(CXStringArgument name) override {
    asked.emplace_back(name.GetData(), static_cast<size_t>(name.GetLength()));
    return CXMakeRef<UIBitmap>();
  }
  std::vector<std::string> asked;
};

void Set(const DNValueRef& description, const char* key, DNData value) {
  description->SetChildData(DNData::FromString(key), std::move(value));
}

// The single icon-normal name is asked for twice, and a hover picture is set. So without
// icon-over, both pictures are loaded from that name.
TEST(CXUIElementFactory_Native_UITransparentButton, ReadsTitleStylesIconsAndPulse) {
  // The pulse colour in the description starts the pulse at the fake time, 5000.
  ScopedFakePulseClock clock(5000);
  ControlHost controls;
  FactoriesStarted started;
  PictureParent parent;
  const DNValueRef description = DNMemoryValue::Create();
  Set(description, "title", DNData::FromString("$go"));
  Set(description, "text-style", DNData::FromString("link"));
  Set(description, "icon-normal", DNData::FromString("a.bmp"));
  // The four floats are read as red, green, blue and alpha.
  Set(description, "pulse-color", FloatArray({1.0f, 0.0f, 0.0f, 1.0f}));
  UIElement* element = CXUIElementFactory::CreateElement(
      controls.host, MakeNativeAppearance(), "UITransparentButton", description, &parent, "Test");
  auto* button = dynamic_cast<UITransparentButton*>(element);
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->IsLive());
  EXPECT_EQ(button->GetText(), CXString("Go now"));
  EXPECT_EQ(button->GetNormalStyleName(), CXString("link"));
  EXPECT_EQ(button->GetHoverStyleName(), CXString("link"));  // Hovering keeps the style.
  EXPECT_EQ(button->GetStyleName(), CXString("link"));
  EXPECT_EQ(parent.asked, (std::vector<std::string>{"a.bmp", "a.bmp"}));
  EXPECT_NE(button->GetHoverPicture(), nullptr);
  EXPECT_TRUE(button->IsPulsing());
  EXPECT_EQ(button->GetPulseClock(), 5000u);
}

// In each row, at most one key is set, and none of them starts a pulse, sets a hover style, loads
// a picture or sets a normal picture. An all-zero pulse equals the initial colour, and a string is
// not a colour.
TEST(CXUIElementFactory_Native_UITransparentButton, AbsentOrUnusableKeysChangeNothing) {
  struct Case {
    const char* name;
    const char* key;  // Null: an empty description.
    DNData value;
  };
  const Case cases[] = {
      {"Empty", nullptr, DNData()},
      {"TransparentPulse", "pulse-color", FloatArray({0.0f, 0.0f, 0.0f, 0.0f})},
      {"PulseNotAColour", "pulse-color", DNData::FromString("red")},
      {"OverStyleAlone", "text-style-over", DNData::FromString("lit")},
      {"OverIconAlone", "icon-over", DNData::FromString("b.bmp")},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    ControlHost controls;
    FactoriesStarted started;
    PictureParent parent;
    const DNValueRef description = DNMemoryValue::Create();
    // Only the Empty row leaves the description without keys.
    if (row.key != nullptr) {
      Set(description, row.key, row.value);
    }
    auto* button = dynamic_cast<UITransparentButton*>(
        CXUIElementFactory::CreateElement(controls.host, MakeNativeAppearance(),
                                          "UITransparentButton", description, &parent, "Test"));
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->IsPulsing());
    EXPECT_TRUE(button->GetHoverStyleName().IsEmpty());
    // No picture is requested, not even for icon-over given alone.
    EXPECT_TRUE(parent.asked.empty());
    EXPECT_EQ(button->GetNormalPicture(), nullptr);
  }
}

}  // namespace
