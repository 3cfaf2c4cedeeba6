// UIIconBarTest.cpp - the icon bar's pitch guard, item hits, pressed tracking, the message a
// click posts, its metrics and its painting.
#include "controls/UIIconControl.h"

#include "controls/support/ControlTestSupport.h"
#include "graphics/support/TestDib.h"
#include "graphics/ZarnGraf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

UIIconBarItem Item(const char* message) {
  UIIconBarItem item;
  item.message = message;
  return item;
}

// Every test bar has margin 4, icon size 16 and pitch 20, so item i spans x from 4 + 20 i to 23 +
// 20 i. The pitch is set before interactivity, which is refused while the pitch is 0.
UIIconBar* MakeBar(ControlHost& fixture) {
  auto* bar = new UIIconBar();
  bar->SetWindowKind(kWindowKindWindowless);
  fixture.Add(bar, 0, 0, 200, 40);
  bar->SetMargin(4);
  bar->SetIconSize(16);
  EXPECT_TRUE(bar->SetPitch(20));
  EXPECT_TRUE(bar->SetInteractive(true));
  for (const char* message : {"first", "second", "third"}) {
    bar->AddItem(Item(message));
  }
  return bar;
}

TEST(UIIconBar, RefusesAZeroPitchWhileInteractive) {
  ControlHost fixture;
  auto* bar = fixture.Add(new UIIconBar(), 0, 0, 200, 40);
  EXPECT_FALSE(bar->SetInteractive(true));  // Pitch 0 still.
  EXPECT_FALSE(bar->IsInteractive());
  EXPECT_TRUE(bar->SetPitch(20));
  EXPECT_TRUE(bar->SetInteractive(true));
  // While the bar is interactive, a pitch of 0 or below is refused and the old pitch stays.
  EXPECT_FALSE(bar->SetPitch(0));
  EXPECT_FALSE(bar->SetPitch(-3));
  EXPECT_EQ(bar->GetPitch(), 20);
  EXPECT_TRUE(bar->SetInteractive(false));
  EXPECT_TRUE(bar->SetPitch(0));  // A bar that ignores the mouse never divides by it.
  // A press on a bar that ignores the mouse leaves no pressed item, -1.
  bar->MouseEvent(Vector2i(10, 10), UIInputModifiers(), kMousePress);
  EXPECT_EQ(bar->GetPressedItem(), -1);
}

TEST(UIIconBar, ItemsUnderThePoint) {
  ControlHost fixture;
  UIIconBar* bar = MakeBar(fixture);
  const struct {
    int32_t x, item;
  } cases[] = {{0, -1}, {3, -1}, {4, 0}, {23, 0}, {24, 1}, {63, 2}, {64, -1}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.x);
    EXPECT_EQ(bar->ItemAt(row.x), row.item);
  }
  // Preferred width is three pitches plus both margins, 68; preferred height is both margins plus
  // the icon, 24.
  EXPECT_EQ(bar->GetMetric(UIElementMetric::PreferredWidth, nullptr), 3 * 20 + 2 * 4);
  EXPECT_EQ(bar->GetMetric(UIElementMetric::PreferredHeight, nullptr), 2 * 4 + 16);
}

TEST(UIIconBar, ClickPostsTheMessageOfTheItemPressedAndReleased) {
  const UIInputModifiers none;
  struct Case {
    const char* name;
    int32_t pressX, moveX, releaseX;
    std::vector<std::string> posted;
  };
  // A press at 30 lands on item 1. Moving off and back still posts, because the release lands on
  // the pressed item; a release on item 2 posts nothing, and a press at 1 is in the margin.
  const Case cases[] = {
      {"SameItem", 30, 35, 40, {"second"}},
      {"MovedOffAndBack", 30, 50, 30, {"second"}},
      {"ReleasedOnAnother", 30, 50, 50, {}},
      {"PressedOutside", 1, 1, 1, {}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    ControlHost fixture;
    UIIconBar* bar = MakeBar(fixture);
    MessageRecorder recorder(bar);
    bar->MouseEvent(Vector2i(row.pressX, 10), none, kMousePress);
    bar->MouseEvent(Vector2i(row.moveX, 10), none, kMouseDrag);
    // The tracked item follows the pointer while dragging, even off the pressed item.
    EXPECT_EQ(bar->GetTrackedItem(), bar->ItemAt(row.moveX));
    bar->MouseEvent(Vector2i(row.releaseX, 10), none, kMouseRelease);
    // After release no item is pressed, whatever was posted.
    EXPECT_EQ(bar->GetPressedItem(), -1);
    DeliverPosted(bar);
    EXPECT_EQ(recorder.names, row.posted);
  }
}

TEST(UIIconBar, PaintsPlaceholdersAndShadesThePressedItem) {
  ControlHost fixture;
  UIIconBar* bar = MakeBar(fixture);
  bar->MouseEvent(Vector2i(30, 10), UIInputModifiers(), kMousePress);  // Item 1 held.
  // 80 pixels are enough for the margin and three cells at 4 + 20 i.
  TestDib dib(80, 40);
  {
    ZarnGraf graf(dib.Dc());
    bar->Paint(graf);
  }
  ::GdiFlush();
  // Cells start at 4 + 20 i + 2 and are 16 square from y 2.
  EXPECT_TRUE(NearRgb(dib.Pixel(6, 2), TestRgb{255, 127, 127}));    // Item 0: placeholder.
  EXPECT_TRUE(NearRgb(dib.Pixel(21, 17), TestRgb{255, 127, 127}));  // Its last pixel.
  EXPECT_TRUE(NearRgb(dib.Pixel(22, 2), kTestWhite));               // Between the cells.
  // Item 1: the placeholder under a half-transparent dark shade.
  const TestRgb shaded = dib.Pixel(26, 2);
  // The shade pulls red and green below the unshaded placeholder's 255 and 127.
  EXPECT_LT(shaded.r, 255);
  EXPECT_LT(shaded.g, 127);
  EXPECT_TRUE(NearRgb(dib.Pixel(46, 2), TestRgb{255, 127, 127}));  // Item 2 untouched.
}

}  // namespace
