// UITabControlTest.cpp - the tab control's pages: the display area they are laid into (held
// to the 16-bit range), and picking a tab showing its page before the change message.
#include "controls/UITabControl.h"

#include "controls/support/ControlTestSupport.h"
#include "ui/support/TestElements.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <string>
#include <vector>

namespace {

// A tab control in the host with three tabs and their pages.
class TabFixture {
 public:
  // The default rectangle is (10, 10) to (290, 190) in the host's coordinates. The 16-bit test
  // passes rows far outside that range so that construction itself sees them.
  explicit TabFixture(int32_t left = 10,
                      int32_t top = 10,
                      int32_t right = 290,
                      int32_t bottom = 190) {
    // Each page is a child of the host rather than of the tab control. AddTab only pairs a page
    // with the next tab, so tab index i always goes with pages[i].
    tabs = controls.Add(new UITabControl(), left, top, right, bottom);
    for (const char* name : {"first", "second", "third"}) {
      UIElement* page = AddTestChild<TestElement>(controls.host, name);
      tabs->AddTab(name, page);
      pages.push_back(page);
    }
  }

  // The display area the native control gives for a rectangle in the parent's coordinates.
  RECT DisplayArea(RECT area) const {
    ::SendMessageW(tabs->GetHWND(), TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
    // With FALSE, TCM_ADJUSTRECT shrinks the rectangle in place to the area below the row of tabs.
    // The argument is taken by value, so the caller's RECT is left as it was.
    return area;
  }

  ControlHost controls;
  UITabControl* tabs = nullptr;
  // The pages are kept in the order they were added, so an index here is also a tab index.
  std::vector<UIElement*> pages;
};

// Boxes are compared as text so that a failing check prints all four coordinates of both boxes.
std::string BoxText(const Box2i& box) {
  return std::to_string(box.m_x0) + "," + std::to_string(box.m_y0) + " - " +
         std::to_string(box.m_x1) + "," + std::to_string(box.m_y1);
}

// For each row, the frame is set and the native control is asked for the display area of the
// clamped rectangle. Every page's frame must then equal that area.
TEST(UITabControl, PagesLieInTheDisplayAreaHeldTo16Bits) {
  struct Case {
    const char* name;
    int32_t left, top, right, bottom;
    RECT clamped;
  };
  // Each coordinate of clamped is held to the range -32768 to 32767. In FarLeft, -40000 becomes
  // -32768, while -30000 already fits and stays. In TooWide, all four coordinates hit a limit.
  const Case cases[] = {
      {"Inside", 10, 10, 290, 190, RECT{10, 10, 290, 190}},
      {"FarLeft", -40000, 20, -30000, 180, RECT{-32768, 20, -30000, 180}},
      {"TooWide", -40000, -50000, 40000, 50000, RECT{-32768, -32768, 32767, 32767}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    TabFixture fixture(row.left, row.top, row.right, row.bottom);
    ASSERT_NE(fixture.tabs->GetHWND(), nullptr);
    // The frame is set again once all three tabs exist, so the pages are laid out with every tab
    // present.
    fixture.tabs->SetFrame(row.left, row.top, row.right, row.bottom, kAnchorNear, kAnchorNear);
    // The expected area comes from the clamped rectangle, not from the raw row. This only matches
    // if the control clamps before it asks the native control.
    const RECT area = fixture.DisplayArea(row.clamped);
    // Every page gets the same box, whether or not it is the one shown.
    for (UIElement* page : fixture.pages) {
      EXPECT_EQ(BoxText(page->GetFrameBox()),
                BoxText(Box2i(area.left, area.top, area.right, area.bottom)));
    }
  }
}

TEST(UITabControl, DisplayAreaLiesBelowTheTabs) {
  TabFixture fixture;
  const Box2i page = fixture.pages[0]->GetFrameBox();
  EXPECT_GT(page.m_y0, 10);  // The row of tabs is above it.
  EXPECT_GE(page.m_x0, 10);
  EXPECT_LE(page.m_x1, 290);
  EXPECT_LE(page.m_y1, 190);
  // All three AddTab calls reached the native control.
  EXPECT_EQ(::SendMessageW(fixture.tabs->GetHWND(), TCM_GETITEMCOUNT, 0, 0), 3);
}

TEST(UITabControl, PickingATabShowsItsPageThenTells) {
  TabFixture fixture;
  std::vector<std::string> messages;
  std::vector<bool> visibleWhenTold;
  // Page visibility is recorded inside the handler, at the moment the message arrives. That proves
  // the pages were switched before the change was announced.
  fixture.tabs->AddMessageHandler([&](CXMessage& message) {
    messages.emplace_back(message.GetName().GetData());
    for (UIElement* page : fixture.pages) {
      visibleWhenTold.push_back(page->IsVisible());
    }
    return 0;
  });
  struct Step {
    const char* name;
    int32_t tab;
    std::vector<bool> visible;
  };
  // Each step starts from the previous step's selection, and the last step returns to the first
  // tab.
  const Step steps[] = {
      {"Second", 1, {false, true, false}},
      {"Third", 2, {false, false, true}},
      {"First", 0, {true, false, false}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    messages.clear();
    visibleWhenTold.clear();
    ::SendMessageW(fixture.tabs->GetHWND(), TCM_SETCURSEL, static_cast<WPARAM>(step.tab), 0);
    // TCM_SETCURSEL sends no TCN_SELCHANGE of its own, so the notification is built by hand and
    // routed through the host as the native parent would.
    NMHDR header = {};
    header.hwndFrom = fixture.tabs->GetHWND();
    header.code = TCN_SELCHANGE;
    // The parent window hands its child's notification to the control.
    EXPECT_EQ(::SendMessageW(fixture.controls.host->GetHWND(), WM_NOTIFY, 0,
                             reinterpret_cast<LPARAM>(&header)),
              0);
    // Exactly one message is expected per pick.
    EXPECT_EQ(messages, std::vector<std::string>{"UITabControl::selected-tab-changed"});
    EXPECT_EQ(visibleWhenTold, step.visible);
  }
}

// Destroying a page directly leaves a null slot at its tab index. The other tabs keep their pages,
// and picking the empty tab still sends a message.
TEST(UITabControl, PageDestroyedOnItsOwnLeavesItsTabEmpty) {
  struct Case {
    const char* name;
    int32_t destroyed;
  };
  const Case cases[] = {{"First", 0}, {"Middle", 1}, {"Last", 2}};
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    TabFixture fixture;
    fixture.pages[static_cast<size_t>(row.destroyed)]->Destroy();
    EXPECT_EQ(fixture.tabs->GetPage(row.destroyed), nullptr);
    // The handler is added after the Destroy call, so only selection messages are counted.
    int told = 0;
    fixture.tabs->AddMessageHandler([&told](CXMessage&) {
      ++told;
      return 0;
    });
    for (int32_t tab : {0, 1, 2}) {
      ::SendMessageW(fixture.tabs->GetHWND(), TCM_SETCURSEL, static_cast<WPARAM>(tab), 0);
      NMHDR header = {};
      header.hwndFrom = fixture.tabs->GetHWND();
      header.code = TCN_SELCHANGE;
      ::SendMessageW(fixture.controls.host->GetHWND(), WM_NOTIFY, 0,
                     reinterpret_cast<LPARAM>(&header));
      for (int32_t index : {0, 1, 2}) {
        // The empty slot returns null and is skipped.
        if (UIElement* page = fixture.tabs->GetPage(index)) {
          // Only the selected tab's page is visible. When the empty tab is picked, every remaining
          // page is hidden.
          EXPECT_EQ(page->IsVisible(), index == tab);
        }
      }
    }
    EXPECT_EQ(told, 3);  // The empty tab is still a tab.
    // A new frame checks that layout skips the empty slot and still places the other pages.
    fixture.tabs->SetFrame(20, 20, 280, 180, kAnchorNear, kAnchorNear);
    const RECT area = fixture.DisplayArea(RECT{20, 20, 280, 180});
    for (int32_t index : {0, 1, 2}) {
      if (UIElement* page = fixture.tabs->GetPage(index)) {
        EXPECT_EQ(BoxText(page->GetFrameBox()),
                  BoxText(Box2i(area.left, area.top, area.right, area.bottom)));
      }
    }
  }
}

// TCN_SELCHANGING is not the change notification. So no page is hidden, and all three stay visible
// as they were added.
TEST(UITabControl, OtherNotificationsChangeNoPage) {
  TabFixture fixture;
  NMHDR header = {};
  header.hwndFrom = fixture.tabs->GetHWND();
  header.code = TCN_SELCHANGING;
  ::SendMessageW(fixture.controls.host->GetHWND(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
  for (UIElement* page : fixture.pages) {
    EXPECT_TRUE(page->IsVisible());
  }
}

}  // namespace
