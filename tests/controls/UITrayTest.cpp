// UITrayTest.cpp - the tray without windows: headings for the option sets, the empty tray,
// the start at -1, stretching the last element, collapsing through a heading, "Close" of a
// tray that empties, "UITray::panels-changed", where the docking placeholder opens, titles
// from panels, the background and the "CXTray" factory.
#include "controls/UITray.h"

#include "controls/support/DrawnControlTestSupport.h"
#include "controls/support/TrayTestSupport.h"
#include "window/CXUIWindowable.h"
#include "ui/UIAlignmentParent.h"
#include "ui/UIAppearanceFamilies.h"
#include "graphics/support/TestDib.h"
#include "datanodes/DNMemoryValue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A parentless windowable whose window frame is its own frame (no window layer here).
class TestDockingWindow : public CXUIWindowable {
 public:
  // Answers only the preferred-width query from its own field and hands every other metric to the
  // base windowable; the placeholder test expects the tray's content width to equal this value
  // while the window docks.
  int32_t GetMetric(UIElementMetric code, void* context) override {
    if (code == UIElementMetric::PreferredWidth) {
      return preferredWidth;
    }
    return CXUIWindowable::GetMetric(code, context);
  }
  // The 150 here is the content width the placeholder test expects from the tray, not the window's
  // 150-pixel frame.
  int32_t preferredWidth = 150;
};

// Frames of the tray's children in order, as "kind y height" lines.
std::vector<std::string> Layout(UITray* tray) {
  // One line per child, in sibling order, so that a whole layout can be compared with a single
  // EXPECT_EQ against a list of strings.
  std::vector<std::string> lines;
  for (UIElement* child = tray->GetFirstChild(); child != nullptr;
       child = child->GetNextSibling()) {
    // Headings and placeholders carry no test name, so they are named by kind; the heading check
    // comes first, and any other child is named by its name text.
    const char* kind = UITray::IsHeading(child)       ? "heading"
                       : UITray::IsPlaceholder(child) ? "placeholder"
                                                      : child->GetNameText().GetData();
    // The second number is the frame's height, so a panel framed from -1 to 49 gives "first -1
    // 50".
    const Box2i box = child->GetFrameBox();
    lines.push_back(std::string(kind) + " " + std::to_string(box.m_y0) + " " +
                    std::to_string(box.m_y1 - box.m_y0));
  }
  return lines;
}

// Counts only the tray's direct children; elements inside a heading or a panel are never visited.
int32_t CountHeadings(UITray* tray) {
  int32_t count = 0;
  for (UIElement* child = tray->GetFirstChild(); child != nullptr;
       child = child->GetNextSibling()) {
    count += UITray::IsHeading(child) ? 1 : 0;
  }
  return count;
}

// Each row builds a fresh host, so panels and headings never carry over between cases; the option
// sets are raw numbers whose expected effect is given by the row's name and headings count.
TEST(UITray, HeadingsFollowTheOptionsAndThePanelCount) {
  struct Case {
    const char* name;
    int32_t options;
    int32_t panels;
    int32_t headings;
  };
  // The two 0x43 rows show that the heading count depends on the panel count: one panel gets none,
  // but two panels under the same options get one each.
  const Case cases[] = {
      {"DefaultsHeadASinglePanel", UITray::Options::kDefault, 1, 1},
      {"DefaultsHeadTwoPanels", UITray::Options::kDefault, 2, 2},
      {"WithoutSingleHeadingOnePanelHasNone", 0x43, 1, 0},
      {"WithoutSingleHeadingTwoPanelsHaveTwo", 0x43, 2, 2},
      {"WithoutHeadingsNone", 0x0B, 2, 0},
      {"TornOffWindowTray", 0x53, 1, 0},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    TrayHost host(200, 300, row.options);
    std::vector<TestTrayPanel*> panels;
    for (int32_t i = 0; i < row.panels; ++i) {
      // Panels are named p0, p1 and so on, each with a preferred height of 50.
      panels.push_back(host.AddPanel(("p" + std::to_string(i)).c_str(), 50));
    }
    EXPECT_EQ(CountHeadings(host.tray), row.headings);
    EXPECT_EQ(host.tray->GetPanelCount(), row.panels);
    for (TestTrayPanel* panel : panels) {
      // In these rows a tray heads either every panel or none, so each panel's heading presence
      // must match whether any headings are expected.
      EXPECT_EQ(HeadingOf(panel) != nullptr, row.headings > 0);
      // Panels stay visible whether or not they were given a heading.
      EXPECT_TRUE(panel->IsVisible());
    }
  }
}

TEST(UITray, StacksFromMinusOneAndStretchesTheLastElement) {
  struct Case {
    const char* name;
    int32_t trayHeight;
    int32_t maximumHeight;
    int32_t lastHeight;  // Of the second panel, which starts at 49.
  };
  // Traced: the first panel runs from -1 to 49, so the second starts at 49; a 300-high tray
  // stretches it to 300 - 49 = 251, a maximum of 120 caps it at 120, and an 80-high tray would
  // leave only 31, so it keeps its preferred 60.
  const Case cases[] = {
      {"StretchedToTheBottom", 300, 1000, 251},
      {"NoTallerThanItsMaximum", 300, 120, 120},
      {"NeverBelowItsPreference", 80, 1000, 60},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    TrayHost host(200, row.trayHeight, 0x03);  // No headings.
    host.AddPanel("first", 50);
    host.AddPanel("second", 60, row.maximumHeight);
    const std::vector<std::string> expected = {"first -1 50",
                                               "second 49 " + std::to_string(row.lastHeight)};
    EXPECT_EQ(Layout(host.tray), expected);
    // The content height comes from the preferences and not from the stretched frames, so it is
    // the same 109 in every row.
    EXPECT_EQ(host.tray->GetContentHeight(), 109);  // -1 + 50 + 60: the preferences.
    // The content width stays 80 in every row and does not follow the tray's 200-pixel width.
    EXPECT_EQ(host.tray->GetContentWidth(), 80);
    EXPECT_EQ(host.tray->GetMetric(UIElementMetric::PreferredHeight, nullptr), 109);
  }
}

TEST(UITray, HeadingSitsAboveItsPanelAtItsPreferredHeight) {
  TrayHost host(200, 300);
  TestTrayPanel* panel = host.AddPanel("panel", 50, 50);
  UITray::UICustomControlPanelHeading* heading = HeadingOf(panel);
  ASSERT_NE(heading, nullptr);
  // The heading is measured from its own preference, so the frames below follow from whatever
  // height its title gives.
  const int32_t headingHeight = PreferredHeightOf(heading);
  EXPECT_GT(headingHeight, 6);  // The title's height + 6.
  // The heading starts at -1, like the first element of any tray, and runs for its preferred
  // height.
  EXPECT_EQ(heading->GetFrameBox(), Box2i(0, -1, 200, -1 + headingHeight));
  // The panel follows directly under the heading with its 50 pixels, from -1 + h to 49 + h.
  EXPECT_EQ(panel->GetFrameBox(), Box2i(0, -1 + headingHeight, 200, 49 + headingHeight));
  EXPECT_EQ(heading->GetTray(), host.tray);
}

TEST(UITray, EmptyTrayReportsNoContent) {
  TrayHost host(200, 300);
  // The layout pass runs first, so the zeros below come from a tray that was laid out with no
  // children.
  host.tray->RepaginateNow();
  EXPECT_EQ(host.tray->GetContentHeight(), 0);
  EXPECT_EQ(host.tray->GetContentWidth(), 0);
  EXPECT_EQ(host.tray->GetPanelCount(), 0);
  EXPECT_EQ(host.tray->GetFirstChild(), nullptr);
}

TEST(UITray, DoubleClickOnHeadingCollapsesAndExpandsItsPanel) {
  TrayHost host(200, 300);
  TestTrayPanel* panel = host.AddPanel("panel", 50, 50);
  UITray::UICustomControlPanelHeading* heading = HeadingOf(panel);
  ASSERT_NE(heading, nullptr);
  // The height is taken before collapsing, so the checks below can show that collapsing leaves the
  // heading itself unchanged.
  const int32_t headingHeight = heading->GetHeight();

  heading->MouseEvent(Vector2i(5, 5), UIInputModifiers(), kMouseDoubleClick);
  EXPECT_FALSE(heading->IsExpanded());
  EXPECT_FALSE(panel->IsVisible());
  EXPECT_EQ(heading->GetHeight(), headingHeight);
  // With the panel hidden, only the heading's frame from -1 to h - 1 counts, which gives h - 1.
  EXPECT_EQ(host.tray->GetContentHeight(), headingHeight - 1);  // The panel takes no room.

  // A release comes between the two double-clicks, as in a real click sequence.
  heading->MouseEvent(Vector2i(5, 5), UIInputModifiers(), kMouseRelease);
  heading->MouseEvent(Vector2i(5, 5), UIInputModifiers(), kMouseDoubleClick);
  EXPECT_TRUE(heading->IsExpanded());
  EXPECT_TRUE(panel->IsVisible());
  // Expanding restores the panel's 50 pixels below the heading.
  EXPECT_EQ(host.tray->GetContentHeight(), headingHeight - 1 + 50);
}

TEST(UITray, PressDragOfEightAndReleaseChangeNothing) {
  TrayHost host(200, 300);
  TestTrayPanel* panel = host.AddPanel("panel", 50);
  UITray::UICustomControlPanelHeading* heading = HeadingOf(panel);
  ASSERT_NE(heading, nullptr);
  const std::vector<std::string> before = Layout(host.tray);
  // The heading offers a mouse cursor of its own even though the drag below does nothing.
  EXPECT_NE(heading->GetMouseCursor().Get(), nullptr);
  heading->MouseEvent(Vector2i(5, 5), UIInputModifiers(), kMousePress);
  // The mouse moves from x 5 to x 13, a drag of 8 pixels.
  heading->MouseEvent(Vector2i(13, 5), UIInputModifiers(), kMouseDrag);  // Distance 8.
  heading->MouseEvent(Vector2i(13, 5), UIInputModifiers(), kMouseRelease);
  EXPECT_EQ(heading->GetTornOffWindow(), nullptr);
  EXPECT_EQ(HeadingOf(panel), heading);
  // Neither the heading's identity nor any frame may change after press, drag and release.
  EXPECT_EQ(Layout(host.tray), before);
}

TEST(UITray, DragTearsNothingOffWithoutTheOptionOrSomethingToMove) {
  struct Case {
    const char* name;
    int32_t options;
    bool titled;  // A panel that tells its tray about itself, without a detach element.
  };
  const Case cases[] = {
      {"TrayWithoutTearOff", 0x4A, false},
      {"DetachOptionWithPlainPanel", 0x4F, false},
      {"DetachOptionWithoutDetachElement", 0x4F, true},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    TrayHost host(200, 300, row.options);
    TestTrayPanel* panel =
        row.titled ? host.AddPanel<TestTitledPanel>("panel", 50) : host.AddPanel("panel", 50);
    UITray::UICustomControlPanelHeading* heading = HeadingOf(panel);
    ASSERT_NE(heading, nullptr);
    heading->MouseEvent(Vector2i(5, 5), UIInputModifiers(), kMousePress);
    // This drag of 40 pixels is far longer than the 8 pixels of the previous test, so only the
    // options or the panel kind can prevent a tear-off.
    heading->MouseEvent(Vector2i(45, 5), UIInputModifiers(), kMouseDrag);
    EXPECT_EQ(heading->GetTornOffWindow(), nullptr);
    // The panel stays a child of the original tray rather than moving to a new window.
    EXPECT_EQ(panel->GetParent(), host.tray);
    heading->MouseEvent(Vector2i(45, 5), UIInputModifiers(), kMouseRelease);
    EXPECT_EQ(HeadingOf(panel), heading);
  }
}

TEST(UITray, TrayThatLosesItsLastPanelPostsCloseOnce) {
  struct Case {
    const char* name;
    int32_t options;
    bool hadPanel;
    int closes;
  };
  const Case cases[] = {
      {"ClosingTrayLosesItsPanel", 0x53, true, 1},
      {"ClosingTrayThatNeverHadOne", 0x53, false, 0},
      {"OrdinaryTray", 0x43, true, 0},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    TrayHost host(200, 300, row.options);
    MessageRecorder recorder(host.tray);
    if (row.hadPanel) {
      // The panel is destroyed as soon as it is added, which leaves the tray empty.
      host.AddPanel("panel", 50)->Destroy();
    }
    host.tray->RepaginateNow();
    // Messages queued during the layout pass reach the recorder only once they are delivered here,
    // so a posted Close is counted after this call.
    DeliverPosted(host.tray);
    // Close is counted rather than merely looked for, so that the first row proves it arrives
    // exactly once.
    EXPECT_EQ(std::count(recorder.names.begin(), recorder.names.end(), "Close"), row.closes);
  }
}

TEST(UITray, ChangedChildrenAnnouncePanelsChanged) {
  TrayHost host(200, 300);
  MessageRecorder recorder(host.tray);
  TestTrayPanel* panel = host.AddPanel("panel", 50);
  // At least one announcement is required, because adding a panel may change the children more
  // than once.
  EXPECT_GE(std::count(recorder.names.begin(), recorder.names.end(), "UITray::panels-changed"), 1);
  recorder.names.clear();
  // Only the width changes, from 200 to 180, and no child is added or removed.
  host.tray->SetFrame(0, 0, 180, 300, kAnchorNear, kAnchorNear);  // A new size only.
  EXPECT_EQ(panel->GetWidth(), 180);
  // A resize reaches the panel's width but announces nothing, since the set of panels is the same.
  EXPECT_EQ(std::count(recorder.names.begin(), recorder.names.end(), "UITray::panels-changed"), 0);
}

TEST(UITray, PlaceholderOpensWhereTheWindowTopPassesAPanelMiddle) {
  struct Case {
    const char* name;
    int32_t windowTop;
    int32_t placeholderIndex;  // Among the tray's children.
  };
  // Panels of 100 at -1, 99 and 199: their middles lie at 49, 149 and 249.
  const Case cases[] = {
      {"AboveTheFirstMiddleAtTheTop", 0, 0},
      {"JustAboveTheFirstMiddle", 48, 0},
      {"AtTheFirstMiddle", 49, 1},
      {"BeforeTheLastMiddle", 248, 2},
      {"BelowTheLastMiddleAtTheEnd", 260, 3},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    // Three panels of 100 start at -1, 99 and 199, so each index below is the number of panel
    // middles at or above the window's top.
    TrayHost host(200, 300, 0x03);  // Docking, no headings.
    for (const char* name : {"a", "b", "c"}) {
      host.AddPanel(name, 100);
    }
    // The window is allocated here and destroyed at the end of each case.
    auto* window = new TestDockingWindow();
    window->Create();
    // The window is 70 high, which is the placeholder height checked below.
    window->SetFrame(500, row.windowTop, 650, row.windowTop + 70, kAnchorNear, kAnchorNear);
    host.tray->SetDockingWindow(window);
    EXPECT_EQ(host.tray->GetDockingWindow(), window);

    std::vector<std::string> layout = Layout(host.tray);
    ASSERT_EQ(layout.size(), 4u);
    int32_t index = 0;
    // rfind with a start position of 0 only tests whether a line begins with "placeholder"; the
    // scan stops at the first such line.
    while (index < 4 && layout[index].rfind("placeholder", 0) != 0) {
      ++index;
    }
    EXPECT_EQ(index, row.placeholderIndex);
    // The placeholder sits below index panels of 100 pixels each, starting at -1, so index 2
    // places it at 199.
    EXPECT_EQ(layout[index], "placeholder " + std::to_string(-1 + 100 * index) + " 70");
    EXPECT_EQ(host.tray->GetContentWidth(), 150);  // The window's preferred width.

    // A panel docks at the placeholder, and the window leaving closes it, in one batch as a
    // tray window docks.
    TestTrayPanel* docked = new TestTrayPanel("docked");
    docked->SetWish(80, 30);
    docked->Create();
    // Docking and the window's departure happen inside one batch, so layout runs once at the end
    // with the docked panel already in place.
    UIElement::BeginAutolayoutBatch();
    host.tray->DockAtPlaceholder(docked);
    // The docked panel is inserted just before the placeholder.
    EXPECT_TRUE(UITray::IsPlaceholder(docked->GetNextSibling()));
    host.tray->SetDockingWindow(nullptr);
    UIElement::EndAutolayoutBatch();
    layout = Layout(host.tray);
    ASSERT_EQ(layout.size(), 4u);
    // The docked panel takes the placeholder's former index, and there are still four children
    // because the placeholder has gone and the panel was added.
    EXPECT_EQ(layout[index].rfind("docked", 0), 0u);
    for (const std::string& line : layout) {
      EXPECT_EQ(line.rfind("placeholder", 0), std::string::npos);
    }
    window->Destroy();
  }
}

TEST(UITray, WithoutDockingOptionIgnoresDockingWindows) {
  TrayHost host(200, 300, 0x41);  // Tear-off and headings, but no docking.
  host.AddPanel("a", 100);
  auto* window = new TestDockingWindow();
  window->Create();
  host.tray->SetDockingWindow(window);
  // Without the docking option the setter is ignored, so the getter still returns null.
  EXPECT_EQ(host.tray->GetDockingWindow(), nullptr);
  EXPECT_EQ(Layout(host.tray).size(), 1u);  // The single panel: no heading, no placeholder.
  window->Destroy();
}

TEST(UITray, HeadingsShowPanelTitlesAndTheirChanges) {
  TrayHost host(200, 300);
  auto* titled = host.AddPanel<TestTitledPanel>("titled", 50);
  TestTrayPanel* plain = host.AddPanel("plain", 50);
  titled->title = "First";
  // The title set beforehand reaches the heading only once layout runs.
  host.tray->RepaginateNow();
  EXPECT_STREQ(HeadingOf(titled)->GetTitleText().GetData(), "First");
  // A panel that does not report a title gets a heading with an empty title.
  EXPECT_STREQ(HeadingOf(plain)->GetTitleText().GetData(), "");

  titled->title = "Renamed";
  CXMessage changed("PanelInfo::title-changed", titled);
  // The panel answers the title-changed message with 0, and its heading shows the new title.
  EXPECT_EQ(titled->HandleMessage(changed), 0);
  EXPECT_STREQ(HeadingOf(titled)->GetTitleText().GetData(), "Renamed");
  CXMessage fromPlain("PanelInfo::title-changed", plain);
  // A plain panel answers the same message with 0 as well, but its heading keeps its empty title.
  EXPECT_EQ(plain->HandleMessage(fromPlain), 0);  // Answered, nothing retitled.
}

TEST(UITray, PaintsBackgroundHeadingLinesAndPlaceholder) {
  TrayHost host(100, 100);
  TestTrayPanel* panel = host.AddPanel("panel", 50);
  {
    // Heading and panel have windows of their own: the tray paints its background only.
    TestDib dib(100, 100, kTestWhite);
    PaintIntoDib(host.tray, dib);
    // The pixel at row 90 lies below the heading and the panel.
    EXPECT_TRUE(NearRgb(dib.Pixel(50, 90), TestRgb{240, 240, 240}));  // Colour 0: 0.94 grey.
  }
  {
    UITray::UICustomControlPanelHeading* heading = HeadingOf(panel);
    ASSERT_NE(heading, nullptr);
    const int32_t height = heading->GetHeight();
    TestDib dib(100, height, kTestWhite);
    PaintIntoDib(heading, dib);
    // The top row and the bottom row of the heading are both mid-grey lines.
    EXPECT_TRUE(NearRgb(dib.Pixel(50, 0), TestRgb{128, 128, 128}));
    EXPECT_TRUE(NearRgb(dib.Pixel(50, height - 1), TestRgb{128, 128, 128}));
    // The pixel at x 1 lies left of the title and shows the same background grey as the tray.
    EXPECT_TRUE(NearRgb(dib.Pixel(1, height / 2), TestRgb{240, 240, 240}));  // Left of the title.
  }
  {
    // A standalone placeholder is created, framed, painted and destroyed here without any tray.
    auto* placeholder = new UITray::UICustomControlPanelPlaceholder();
    placeholder->Create();
    placeholder->SetFrame(0, 0, 40, 20, kAnchorNear, kAnchorNear);
    TestDib dib(40, 20, kTestWhite);
    PaintIntoDib(placeholder, dib);
    // Opposite corners both show the fill colour, so the fill covers the whole frame.
    EXPECT_TRUE(NearRgb(dib.Pixel(0, 0), TestRgb{230, 230, 255}));
    EXPECT_TRUE(NearRgb(dib.Pixel(39, 19), TestRgb{230, 230, 255}));
    placeholder->Destroy();
  }
}

TEST(CXUIElementFactory_Native_CXTray, ReadsTheTrayIdAndMakesAParentPaintedTray) {
  FactoriesStarted factories;
  ControlHost control;
  const DNValueRef description = DNMemoryValue::Create();
  // The description's "tray-id" value "left" is expected back from GetTrayId.
  description->SetChildData(DNData::FromString("tray-id"), DNData::FromString("left"));
  UIElement* element = CXUIElementFactory::CreateElement(
      control.host, MakeNativeAppearance(), "CXTray", description,
      UIAlignmentParent_LegacySupportDummy::GetForThread(), "UITrayTest");
  auto* tray = dynamic_cast<UITray*>(element);
  ASSERT_NE(tray, nullptr);
  EXPECT_TRUE(tray->IsLive());
  EXPECT_STREQ(tray->GetTrayId().GetData(), "left");
  EXPECT_EQ(tray->GetWindowKind(), kWindowKindParentPainted);
  // The description sets only the id, so the options are the defaults.
  EXPECT_EQ(tray->GetOptions(), UITray::Options::kDefault);

  // The heading is built from an empty description and still starts expanded with a title element.
  UIElement* heading = CXUIElementFactory::CreateElement(
      control.host, MakeNativeAppearance(), "CXTrayPanelHeading", DNValueRef(),
      UIAlignmentParent_LegacySupportDummy::GetForThread(), "UITrayTest");
  ASSERT_NE(AsHeading(heading), nullptr);
  EXPECT_TRUE(heading->IsLive());
  EXPECT_TRUE(AsHeading(heading)->IsExpanded());
  EXPECT_NE(AsHeading(heading)->GetTitleElement(), nullptr);
}

}  // namespace
