// UIPopupPanelTest.cpp - the transient panel: hidden and closed at its first deactivation,
// other senders' messages left to the windowable, and its content painted as a background
// inside a black frame.
#include "controls/UIPopupPanel.h"

#include "controls/support/ControlTestSupport.h"
#include "window/support/WindowTestSupport.h"
#include "graphics/support/TestDib.h"
#include "graphics/ZarnGraf.h"
#include "concurrency/CXTaskHost.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

class UIPopupPanelInWindow : public WindowTest {};

TEST_F(UIPopupPanelInWindow, DeactivationHidesAndCloses) {
  auto* panel = new UIPopupPanel();
  panel->SetFrame(0, 0, 120, 60, 0, 0);
  panel->Create();
  CXUIWindow* window = CXUIWindow::OpenForWindowable(panel, nullptr);
  ASSERT_NE(window, nullptr);
  // Marked visible but not pumped onto the screen: the window never takes part in the
  // activation changes of the other test processes sharing the display.
  window->SetVisible(true);

  // Someone else's "deactivate" is not the panel's own.
  CXMessage foreign("deactivate", window);
  static_cast<void>(panel->HandleMessage(foreign));
  EXPECT_TRUE(window->IsVisible());

  CXMessage own("deactivate", panel);
  EXPECT_EQ(panel->HandleMessage(own), 0);
  EXPECT_FALSE(window->IsVisible());
  // The posted "Close" ends the window with its panel.
  EXPECT_TRUE(PumpUntil([] {
    CXTaskHost::GetCurrent()->RunTasks();
    return OpenWindows().empty();
  }));
}

TEST(UIPopupPanel, ContentIsFramedBackground) {
  ControlHost host;
  auto* panel = new UIPopupPanel();
  host.Add(panel, 0, 0, 40, 20);
  UIPopupPanelContent* content = panel->CreateContent();
  EXPECT_EQ(content->GetParent(), panel);
  EXPECT_EQ(content->GetWidth(), 40);
  EXPECT_EQ(content->GetHeight(), 20);
  const uint32_t background = CXColor::ToCOLORREF(content->GetAppearanceColors()->GetColor(0));
  const TestRgb expected{static_cast<int>(background & 0xFF),
                         static_cast<int>((background >> 8) & 0xFF),
                         static_cast<int>((background >> 16) & 0xFF)};
  TestDib dib(40, 20, TestRgb{1, 2, 3});
  {
    ZarnGraf graf(dib.Dc(), content->GetAppearanceColors());
    content->Paint(graf);
  }
  struct Case {
    const char* name;
    int x;
    int y;
    bool frame;
  };
  const Case cases[] = {
      {"top left corner", 0, 0, true}, {"bottom right corner", 39, 19, true},
      {"left edge", 0, 10, true},      {"inside the frame", 1, 1, false},
      {"middle", 20, 10, false},       {"inside the far corner", 38, 18, false},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_TRUE(NearRgb(dib.Pixel(row.x, row.y), row.frame ? TestRgb{0, 0, 0} : expected));
  }
}

}  // namespace
