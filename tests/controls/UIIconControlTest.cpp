// UIIconControlTest.cpp - the picture's box in each render mode, painting into an off-screen
// DIB, the drag distance, the messages it posts, its hit shape and the right-click hand-over.
#include "controls/UIIconControl.h"

#include "controls/support/ControlTestSupport.h"
#include "controls/support/DrawnControlTestSupport.h"
#include "graphics/support/TestDib.h"
#include "graphics/ZarnGraf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Formats a box as "x0,y0 - x1,y1" so that a failed comparison prints readable corners.
std::string BoxText(const Box2i& box) {
  return std::to_string(box.m_x0) + "," + std::to_string(box.m_y0) + " - " +
         std::to_string(box.m_x1) + "," + std::to_string(box.m_y1);
}

TEST(UIIconControl, PictureBoxFollowsTheRenderMode) {
  struct Case {
    const char* name;
    int32_t mode, iw, ih, w, h;
    Box2i expected;
  };
  // In FitWide a 100 by 50 picture scaled by 50/100 becomes 50 by 25 and is centred from y 12 to
  // 37; FitTall likewise gives 10 by 40 from x 15; a picture smaller than the control stays its
  // own size and is centred. Stretch and Exact both give the control's own box, and a cover
  // picture of zero width gives an empty box.
  const Case cases[] = {
      {"FitWide", kIconRenderFit, 100, 50, 50, 50, Box2i(0, 12, 50, 37)},
      {"FitTall", kIconRenderFit, 20, 80, 40, 40, Box2i(15, 0, 25, 40)},
      {"FitSmallCentred", kIconRenderFit, 10, 10, 50, 30, Box2i(20, 10, 30, 20)},
      {"CoverSmall", kIconRenderCover, 10, 20, 40, 40, Box2i(0, 0, 40, 80)},
      {"CoverLargerBothWays", kIconRenderCover, 100, 80, 40, 40, Box2i(0, 0, 40, 80)},
      {"CoverEmptyPicture", kIconRenderCover, 0, 20, 40, 40, Box2i(0, 0, 0, 0)},
      {"Stretch", kIconRenderStretch, 100, 50, 30, 20, Box2i(0, 0, 30, 20)},
      {"Exact", kIconRenderExact, 100, 50, 30, 20, Box2i(0, 0, 30, 20)},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(BoxText(IconPictureBox(row.mode, row.iw, row.ih, row.w, row.h)),
              BoxText(row.expected));
  }
}

TEST(UIIconControl, RenderModeNames) {
  const struct {
    const char* name;
    int32_t mode;
  } cases[] = {{"tile", 1}, {"fit", 2}, {"fill", 2}, {"exact", 4}, {"Fit", 0}, {"", 0}, {"x", 0}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(IconRenderModeFromName(row.name), row.mode);
  }
}

TEST(UIIconControl, PaintsThePictureInItsBoxOrAPlaceholder) {
  const CXColor red(1.0f, 0.0f, 0.0f, 1.0f);
  struct Case {
    const char* name;
    bool picture;
    int32_t mode;
    std::vector<std::pair<Vector2i, TestRgb>> probes;
  };
  const TestRgb white = kTestWhite;
  // The colour painted where there is no picture.
  const TestRgb placeholder{204, 102, 102};
  // Fit probes sit on the edges of the box from 0,12 to 50,37, with white just outside it; the
  // placeholder fills the 50 by 50 frame and stops at 50,50.
  const Case cases[] = {
      {"Fit",
       true,
       kIconRenderFit,
       {{Vector2i(0, 12), kTestRed},
        {Vector2i(49, 36), kTestRed},
        {Vector2i(0, 11), white},
        {Vector2i(49, 37), white}}},
      {"Stretch",
       true,
       kIconRenderStretch,
       {{Vector2i(0, 0), kTestRed}, {Vector2i(49, 49), kTestRed}}},
      {"TileDrawsNothing", true, kIconRenderTile, {{Vector2i(25, 25), white}}},
      {"NoPicture",
       false,
       kIconRenderFit,
       {{Vector2i(0, 0), placeholder}, {Vector2i(49, 49), placeholder}, {Vector2i(50, 50), white}}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    ControlHost fixture;
    UIIconControl* icon = fixture.Add(new UIIconControl(), 0, 0, 50, 50);
    if (row.picture) {
      icon->SetBitmap(MakeSolidTestBitmap(100, 50, red));
    }
    icon->SetRenderMode(row.mode);
    TestDib dib(60, 60);
    {
      // The ZarnGraf is scoped so it is destroyed before GdiFlush and the pixel reads.
      ZarnGraf graf(dib.Dc());
      icon->Paint(graf);
    }
    ::GdiFlush();
    for (const auto& [point, colour] : row.probes) {
      SCOPED_TRACE(BoxText(Box2i(point.m_x, point.m_y, point.m_x, point.m_y)));
      EXPECT_TRUE(NearRgb(dib.Pixel(point.m_x, point.m_y), colour));
    }
  }
}

TEST(UIIconControl, PostsPressDragAndClick) {
  ControlHost fixture;
  UIIconControl* icon = fixture.Add(new UIIconControl(), 10, 10, 60, 60);
  icon->SetCommandMessage("open-thing");
  MessageRecorder recorder(icon);
  const UIInputModifiers none;
  struct Step {
    const char* name;
    int32_t kind;
    Vector2i point;
    std::vector<std::string> posted;
  };
  // Distances are measured from the press at 5,5: 8 right posts nothing and 9 right posts a drag;
  // 7 each way posts nothing and 8 each way posts a drag. A release outside the 50 by 50 frame
  // posts nothing, a release inside posts the command message, and hovering posts nothing.
  const Step steps[] = {
      {"Press", kMousePress, Vector2i(5, 5), {"UIIconControl::mousedown"}},
      {"EightRight", kMouseDrag, Vector2i(13, 5), {}},
      {"NineRight", kMouseDrag, Vector2i(14, 5), {"UIIconControl::drag"}},
      {"DiagonalSeven", kMouseDrag, Vector2i(12, 12), {}},
      {"DiagonalEight", kMouseDrag, Vector2i(13, 13), {"UIIconControl::drag"}},
      {"ReleaseOutside", kMouseRelease, Vector2i(50, 5), {}},
      {"ReleaseInside", kMouseRelease, Vector2i(49, 49), {"open-thing"}},
      {"Hover", kMouseHover, Vector2i(20, 20), {}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    recorder.names.clear();
    icon->MouseEvent(step.point, none, step.kind);
    EXPECT_TRUE(recorder.names.empty());  // Posted, not sent.
    DeliverPosted(icon);
    EXPECT_EQ(recorder.names, step.posted);
  }
}

TEST(UIIconControl, HitShapeAndMinimumSize) {
  ControlHost fixture;
  UIIconControl* icon = fixture.Add(new UIIconControl(), 10, 10, 60, 40);
  // The frame is 50 by 30, so 49,29 is its last pixel and lies inside the shape.
  EXPECT_TRUE(ZarnRegion::ContainsPoint(icon->GetRegion(kRegionShape), Vector2i(49, 29)));
  icon->SetClickThrough(true);
  // Click-through empties the hit shape entirely.
  EXPECT_FALSE(ZarnRegion::IsNonEmpty(icon->GetRegion(kRegionShape)));

  icon->SetBitmap(MakeSolidTestBitmap(24, 16, CXColor(0.0f, 0.0f, 1.0f, 1.0f)));
  // Preferred size is the bitmap's size; minimum width stays 0 until Exact mode makes the bitmap's
  // size the minimum too.
  EXPECT_EQ(icon->GetMetric(UIElementMetric::PreferredWidth, nullptr), 24);
  EXPECT_EQ(icon->GetMetric(UIElementMetric::PreferredHeight, nullptr), 16);
  EXPECT_EQ(icon->GetMetric(UIElementMetric::MinimumWidth, nullptr), 0);
  icon->SetRenderMode(kIconRenderExact);
  EXPECT_EQ(icon->GetMetric(UIElementMetric::MinimumWidth, nullptr), 24);
  EXPECT_EQ(icon->GetMetric(UIElementMetric::MinimumHeight, nullptr), 16);
}

// A parent that hands every right click back down to the icon, as a parent's own routing can.
class BouncingParent : public UICustomControl {
 public:
  BouncingParent() { SetWindowKind(kWindowKindWindowless); }
  // Counts the call, records the point and bounces the click back into the icon; it answers true
  // if the icon took the click, otherwise answer.
  bool ContextMenuEvent(Vector2i point, Vector2i screenPoint) override {
    ++calls;
    lastPoint = point;
    return icon != nullptr && icon->ContextMenuEvent(point, screenPoint) ? true : answer;
  }
  UIIconControl* icon = nullptr;
  int calls = 0;
  bool answer = true;
  Vector2i lastPoint = Vector2i(0, 0);
};

TEST(UIIconControl, RightClickGoesToTheParentOncePerThread) {
  ControlHost fixture;
  auto* parent = fixture.Add(new BouncingParent(), 20, 30, 120, 130);
  auto* icon = new UIIconControl();
  icon->Create();
  parent->AddChild(icon, nullptr);
  icon->SetFrame(5, 6, 45, 46, kAnchorNear, kAnchorNear);
  parent->icon = icon;
  // The icon hands the click to its parent with the point moved by its frame origin 5,6, so 1,2
  // arrives as 6,8; the parent's bounce back into the icon is not handed up again, so the parent
  // is called once.
  EXPECT_TRUE(icon->ContextMenuEvent(Vector2i(1, 2), Vector2i(0, 0)));
  EXPECT_EQ(parent->calls, 1);  // The bounce back into the icon went no further.
  EXPECT_EQ(parent->lastPoint.m_x, 6);
  EXPECT_EQ(parent->lastPoint.m_y, 8);
  // Once it is over, the next right click is handed over again.
  EXPECT_TRUE(icon->ContextMenuEvent(Vector2i(1, 2), Vector2i(0, 0)));
  EXPECT_EQ(parent->calls, 2);

  auto* orphan = new UIIconControl();
  // With no parent to hand the click to, the icon answers false.
  EXPECT_FALSE(orphan->ContextMenuEvent(Vector2i(1, 2), Vector2i(0, 0)));
  orphan->Destroy();
}

}  // namespace
