// CXUIWindowTrayTest.cpp - the tray window without a window layer (its window frame is its own
// frame): the title from its panels, the clamped size wishes, marking and unmarking docking
// trays while it moves, and docking at the end of a move.
#include "controls/CXUIWindowTray.h"

#include "controls/UITray.h"
#include "controls/UITrayScrollFrame.h"
#include "controls/support/TrayTestSupport.h"

#include <gtest/gtest.h>

namespace {

// A parentless tray window holding a tray scroll frame around panel (when given).
CXUIWindowTray* MakeTrayWindow(UIElement* panel) {
  // MakeToolWindow is called before Create. The Create test below expects GetKind to read
  // kWindowKindTool afterwards.
  auto* window = new CXUIWindowTray();
  window->MakeToolWindow();
  window->Create();
  // The id "window-1" becomes the content tray's id, as the Create test checks. A null panel
  // leaves the content tray empty.
  UITrayScrollFrame* frame = CreateTrayScrollFrame(window, panel, "window-1");
  window->AddChild(frame, nullptr);
  return window;
}

// Sends a message with no sender and returns the window's own answer. The answer is 0 where the
// tray window handles the message and kMessageNotHandled where it passes the message on.
int32_t Send(CXUIWindowTray* window, const char* name) {
  CXMessage message(name, nullptr);
  return window->HandleMessage(message);
}

// Places the window's frame (its window frame here) at (x, y), 100 x 100.
void MoveTo(CXUIWindowTray* window, int32_t x, int32_t y) {
  // Setting the frame alone marks nothing. The WindowMove message that follows is what updates the
  // docking target, and only after BeginWindowMove.
  window->SetFrame(x, y, x + 100, y + 100, kAnchorNear, kAnchorNear);
  // Not answered here: the move goes on to the windowable's handling.
  EXPECT_EQ(Send(window, "CXUIWindow::WindowMove"), kMessageNotHandled);
}

// The title is read from the panel when the window is built and read again on panels-changed. A
// panel that tells no title leaves the title empty.
TEST(CXUIWindowTray, TitleComesFromTheFirstPanelThatTellsOne) {
  TrayHost host(200, 200);
  {
    auto* panel = new TestTitledPanel("titled");
    panel->title = "Layers";
    panel->Create();
    CXUIWindowTray* window = MakeTrayWindow(panel);
    EXPECT_STREQ(window->GetTitle().GetData(), "Layers");
    panel->title = "Channels";
    // Changing panel->title alone does not change the window's title. The panels-changed message,
    // answered with 0, makes the window read it again.
    EXPECT_EQ(Send(window, "UITray::panels-changed"), 0);
    EXPECT_STREQ(window->GetTitle().GetData(), "Channels");
    window->Destroy();
  }
  {
    auto* panel = new TestTrayPanel("plain");
    panel->Create();
    CXUIWindowTray* window = MakeTrayWindow(panel);
    EXPECT_STREQ(window->GetTitle().GetData(), "");
    window->Destroy();
  }
}

// Each row sets one metric on a child and asks the window for a metric. Widths get a floor of 100,
// and preferred and maximum heights a cap of 700. A minimum height asked is derived from the
// content's preferred height and capped at 300, so 900 gives 300 while 120 stays 120.
TEST(CXUIWindowTray, SizeWishesAreTheContentsWithinBounds) {
  struct Case {
    const char* name;
    UIElementMetric asked;
    UIElementMetric contentMetric;
    int32_t contentValue;
    int32_t answer;
  };
  const Case cases[] = {
      {"NarrowPreferredWidthAsksHundred", UIElementMetric::PreferredWidth,
       UIElementMetric::PreferredWidth, 50, 100},
      {"NarrowMinimumWidthAsksHundred", UIElementMetric::MinimumWidth,
       UIElementMetric::PreferredWidth, 50, 100},
      {"WidePreferredWidthKept", UIElementMetric::PreferredWidth, UIElementMetric::PreferredWidth,
       250, 250},
      {"TallPreferredHeightCapped", UIElementMetric::PreferredHeight,
       UIElementMetric::PreferredHeight, 900, 700},
      {"TallHeightForWidthCapped", UIElementMetric::PreferredHeightForWidth,
       UIElementMetric::PreferredHeight, 900, 700},
      {"TallMinimumHeightCapped", UIElementMetric::MinimumHeight, UIElementMetric::PreferredHeight,
       900, 300},
      {"ShortMinimumHeightKept", UIElementMetric::MinimumHeight, UIElementMetric::PreferredHeight,
       120, 120},
      {"MaximumWidthAtLeastHundred", UIElementMetric::MaximumWidth, UIElementMetric::MaximumWidth,
       60, 100},
      {"MaximumHeightCapped", UIElementMetric::MaximumHeight, UIElementMetric::MaximumHeight, 5000,
       700},
  };
  TrayHost host(200, 200);
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    // Each row builds its own window with a plain test child as content, so a metric set in one
    // row cannot reach the next.
    auto* window = new CXUIWindowTray();
    window->Create();
    TestElement* content = AddTestChild(window, "content");
    content->fixedMetrics[row.contentMetric] = row.contentValue;
    EXPECT_EQ(window->GetMetric(row.asked, nullptr), row.answer);
    window->Destroy();
  }
}

TEST(CXUIWindowTray, CreateMakesAParentPaintedToolWindowContent) {
  TrayHost host(200, 200);
  CXUIWindowTray* window = MakeTrayWindow(nullptr);
  EXPECT_TRUE(window->IsLive());
  EXPECT_EQ(window->GetWindowKind(), kWindowKindParentPainted);
  EXPECT_EQ(window->GetKind(), kWindowKindTool);
  ASSERT_NE(window->GetContentTray(), nullptr);
  EXPECT_STREQ(window->GetContentTray()->GetTrayId().GetData(), "window-1");
  EXPECT_EQ(window->GetContentTray()->GetOptions(), UITray::Options::kDefault | 0x10);
  window->Destroy();
}

TEST(CXUIWindowTray, MovingMarksTheTrayUnderItAndUnmarksThePreviousOne) {
  // Two docking trays side by side in a 600 x 200 host at the screen's origin.
  TrayHost host(600, 200, 0x03);
  // The host tray is narrowed to the left half so the right tray can take 300 to 600. A window at
  // x 20 then lies over the left tray, and one at x 400 over the right.
  host.tray->SetFrame(0, 0, 300, 200, kAnchorNear, kAnchorNear);
  auto* right = new UITray("right");
  right->SetOptions(0x03);
  right->Create();
  host.control.host->AddChild(right, nullptr);
  right->SetFrame(300, 0, 600, 200, kAnchorNear, kAnchorNear);
  auto* panel = new TestTrayPanel("moved");
  panel->Create();
  CXUIWindowTray* window = MakeTrayWindow(panel);

  MoveTo(window, 20, 20);  // Not started: nothing is marked.
  EXPECT_EQ(window->GetDockingTarget(), nullptr);

  EXPECT_EQ(Send(window, "CXUIWindow::BeginWindowMove"), 0);
  EXPECT_TRUE(window->IsMoving());
  // Once the move has begun, the same position marks the host tray both ways. The window names the
  // tray as its target, and the tray names the window as its docking window.
  MoveTo(window, 20, 20);
  EXPECT_EQ(window->GetDockingTarget(), host.tray);
  EXPECT_EQ(host.tray->GetDockingWindow(), window);

  // Moving over another tray clears the mark on the previous one as well as setting the new one.
  MoveTo(window, 400, 20);
  EXPECT_EQ(host.tray->GetDockingWindow(), nullptr);
  EXPECT_EQ(window->GetDockingTarget(), right);
  EXPECT_EQ(right->GetDockingWindow(), window);

  MoveTo(window, 1000, 700);  // Over nothing.
  EXPECT_EQ(window->GetDockingTarget(), nullptr);
  EXPECT_EQ(right->GetDockingWindow(), nullptr);

  // This last move leaves the right tray as the target when the move ends. So EndWindowMove docks
  // the panel there: the panel is reparented to right, the window's content tray is left empty,
  // and both marks are cleared.
  MoveTo(window, 400, 20);
  EXPECT_EQ(Send(window, "CXUIWindow::EndWindowMove"), 0);
  EXPECT_FALSE(window->IsMoving());
  EXPECT_EQ(window->GetDockingTarget(), nullptr);
  EXPECT_EQ(right->GetDockingWindow(), nullptr);
  EXPECT_EQ(panel->GetParent(), right);
  EXPECT_EQ(window->GetContentTray()->GetFirstChild(), nullptr);
  window->Destroy();
}

// Ending a move over no tray keeps the panel in the window's own content tray. It also ends the
// moving state, so later moves mark nothing.
TEST(CXUIWindowTray, EndOfMoveOverNothingKeepsThePanels) {
  TrayHost host(300, 200, 0x03);
  auto* panel = new TestTrayPanel("kept");
  panel->Create();
  CXUIWindowTray* window = MakeTrayWindow(panel);
  EXPECT_EQ(Send(window, "CXUIWindow::BeginWindowMove"), 0);
  MoveTo(window, 800, 600);
  EXPECT_EQ(Send(window, "CXUIWindow::EndWindowMove"), 0);
  EXPECT_FALSE(window->IsMoving());
  EXPECT_EQ(panel->GetParent(), window->GetContentTray());
  MoveTo(window, 20, 20);  // No new start: nothing is marked.
  EXPECT_EQ(window->GetDockingTarget(), nullptr);
  EXPECT_EQ(host.tray->GetDockingWindow(), nullptr);
  window->Destroy();
}

}  // namespace
