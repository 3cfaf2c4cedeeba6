// UILockButtonTest.cpp - the lock button posting its toggle without changing itself, and
// drawing the picture of its state.
#include "controls/UILockButton.h"

#include "controls/support/ControlTestSupport.h"
#include "controls/support/DrawnControlTestSupport.h"
#include "graphics/support/TestDib.h"
#include "graphics/ZarnGraf.h"
#include "graphics/ZarnRegion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(UILockButton, ReleaseInsidePostsToggleAndKeepsTheState) {
  ControlHost fixture;
  // The 20 by 20 frame spans local x and y 0 to 19, which decides the inside and outside releases
  // below.
  auto* button = fixture.Add(new UILockButton(), 10, 10, 30, 30);
  MessageRecorder recorder(button);
  struct Step {
    const char* name;
    int32_t kind;
    Vector2i point;
    std::vector<std::string> posted;
  };
  // A release at x 20 is one pixel past the right edge and posts nothing. A release at (19,19),
  // the last pixel inside, posts the toggle, which agrees with the shape-region checks at the end.
  const Step steps[] = {
      {"Press", kMousePress, Vector2i(5, 5), {}},
      {"ReleaseOutside", kMouseRelease, Vector2i(20, 5), {}},
      {"ReleaseInside", kMouseRelease, Vector2i(19, 19), {"UILockButton::toggle"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // Cleared on every step so each expectation covers only what that step posted.
    recorder.names.clear();
    button->MouseEvent(step.point, UIInputModifiers(), step.kind);
    // MouseEvent must deliver nothing by itself. DeliverPosted then runs whatever it queued.
    EXPECT_TRUE(recorder.names.empty());  // Posted, not sent.
    DeliverPosted(button);
    EXPECT_EQ(recorder.names, step.posted);
    // Even after the toggle is delivered the button stays unlocked: only its owner changes the
    // state.
    EXPECT_FALSE(button->IsLocked());
  }
  EXPECT_TRUE(ZarnRegion::ContainsPoint(button->GetRegion(kRegionShape), Vector2i(19, 19)));
  EXPECT_FALSE(ZarnRegion::ContainsPoint(button->GetRegion(kRegionShape), Vector2i(20, 19)));
}

TEST(UILockButton, DrawsThePictureOfItsState) {
  struct Case {
    const char* name;
    bool locked;
    bool pictures;
    TestRgb inside;
  };
  // Without pictures nothing is drawn over the white DIB, whatever the state.
  const Case cases[] = {
      {"Locked", true, true, kTestRed},
      {"Unlocked", false, true, kTestBlue},
      {"NoPictures", true, false, kTestWhite},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    ControlHost fixture;
    auto* button = fixture.Add(new UILockButton(), 0, 0, 12, 12);
    if (row.pictures) {
      // The first picture (red) is the locked one and the second (blue) the unlocked one, as the
      // expected colours show.
      button->SetPictures(MakeSolidTestBitmap(3, 3, CXColor(1.0f, 0.0f, 0.0f, 1.0f)),
                          MakeSolidTestBitmap(3, 3, CXColor(0.0f, 0.0f, 1.0f, 1.0f)));
    }
    button->SetLocked(row.locked);
    TestDib dib(16, 16);
    PaintIntoDib(button, dib);
    // Both corners of the 12 by 12 frame carry the picture's colour, so the 3 by 3 bitmap covers
    // the whole frame.
    EXPECT_TRUE(NearRgb(dib.Pixel(0, 0), row.inside));
    EXPECT_TRUE(NearRgb(dib.Pixel(11, 11), row.inside));
    // The first pixel outside the frame stays the DIB's white.
    EXPECT_TRUE(NearRgb(dib.Pixel(12, 12), kTestWhite));
  }
}

}  // namespace
