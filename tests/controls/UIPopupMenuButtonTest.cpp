// UIPopupMenuButtonTest.cpp - the drop-down list over a menu: how many entries show at a
// time, a choice performing its item before "click", a "preclick" veto restoring the
// selection, the selection kept without a window, the wheel, and the metrics.
#include "controls/UIPopupMenuButton.h"

#include "window/RunMessageLoop.h"
#include "ui/support/TestControls.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

namespace {

// Every message name the button sends is recorded in order. "preclick" is answered with
// preclickAnswer and all others with 0.
class PopupFixture {
 public:
  PopupFixture() {
    host = MakeTestHost();
    button = new UIPopupMenuButton();
    button->Create();
    host->AddChild(button, nullptr);
    // The frame is 150 by 23, the fixed height the metrics report.
    button->SetFrame(10, 10, 160, 33, kAnchorNear, kAnchorNear);
    button->AddMessageHandler([this](CXMessage& message) {
      seen.emplace_back(message.GetName().GetData());
      if (message.GetName().Equals("preclick")) {
        return preclickAnswer;
      }
      return 0;
    });
  }
  // The button is not destroyed separately; it was added as the host's child.
  ~PopupFixture() { host->Destroy(); }
  PopupFixture(const PopupFixture&) = delete;
  PopupFixture& operator=(const PopupFixture&) = delete;

  // Item i carries command "choose-(i+1)", so choosing index 2 performs "choose-3".
  void AddItems(int count) {
    CXRefPtr<CXMenu> menu = button->GetMenu();
    for (int i = 0; i < count; ++i) {
      const std::string title = "Item " + std::to_string(i + 1);
      const std::string command = "choose-" + std::to_string(i + 1);
      menu->AddItem(title.c_str(), command.c_str(), 0);
    }
  }
  HWND Window() const { return button->GetHWND(); }
  int32_t ShownSelection() const {
    // CB_GETCURSEL reports -1 when nothing is selected.
    return static_cast<int32_t>(::SendMessageW(Window(), CB_GETCURSEL, 0, 0));
  }
  // The user picks an entry: the list changes, then tells its parent.
  void Choose(int32_t index) const {
    ::SendMessageW(Window(), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    ::SendMessageW(host->GetHWND(), WM_COMMAND, MAKEWPARAM(0, CBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(Window()));
  }

  // Declared first, so it is built before the host and button and destroyed after them.
  TestWindowServices services;
  TestHostWindow* host = nullptr;
  UIPopupMenuButton* button = nullptr;
  std::vector<std::string> seen;
  int32_t preclickAnswer = 0;
};

// Up to 35 items all show. Beyond that the count drops, to 27 for 36 items and 31 for 100, so the
// result does not grow with the item count.
TEST(UIPopupMenuButton, ShowsAtMostAboutThirtyFiveEntriesAtATime) {
  struct Case {
    int32_t items;
    int32_t visible;
  };
  const Case cases[] = {{0, 0}, {1, 1}, {35, 35}, {36, 27}, {100, 31}};
  for (const Case& row : cases) {
    SCOPED_TRACE(row.items);
    EXPECT_EQ(PopupMenuVisibleEntries(row.items), row.visible);
  }
  // The list is told so when it is filled.
  for (const Case& row : {cases[2], cases[3], cases[4]}) {
    SCOPED_TRACE(row.items);
    PopupFixture fixture;
    fixture.AddItems(row.items);
    fixture.button->SetMenu();
    EXPECT_EQ(::SendMessageW(fixture.Window(), CB_GETCOUNT, 0, 0), row.items);
    EXPECT_EQ(::SendMessageW(fixture.Window(), CB_GETMINVISIBLE, 0, 0), row.visible);
  }
}

TEST(UIPopupMenuButton, AChoicePerformsItsItemThenClicks) {
  PopupFixture fixture;
  fixture.AddItems(4);
  // Starting at 0 makes choosing 2 a real change.
  fixture.button->SetSelectedIndex(0);
  wchar_t title[32] = {};
  ::SendMessageW(fixture.Window(), CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(title));
  EXPECT_STREQ(title, L"Item 3");

  fixture.Choose(2);
  // The veto question comes first, then the item's command, then "click".
  EXPECT_EQ(fixture.seen, (std::vector<std::string>{"preclick", "choose-3", "click"}));
  EXPECT_EQ(fixture.button->GetSelectedIndex(), 2);
}

TEST(UIPopupMenuButton, PreclickVetoRestoresThePreviousSelection) {
  struct Case {
    int32_t answer;
    bool vetoed;
  };
  // Answers 0 and kMessageNotHandled let the choice through. Any other value, positive or
  // negative, vetoes it: only "preclick" is seen, and both the list and the stored index return to
  // 1.
  const Case cases[] = {{0, false}, {kMessageNotHandled, false}, {1, true}, {-10, true}};
  for (const Case& row : cases) {
    SCOPED_TRACE(row.answer);
    PopupFixture fixture;
    fixture.AddItems(3);
    fixture.button->SetSelectedIndex(1);
    fixture.preclickAnswer = row.answer;
    fixture.Choose(2);
    const std::vector<std::string> expected =
        row.vetoed ? std::vector<std::string>{"preclick"}
                   : std::vector<std::string>{"preclick", "choose-3", "click"};
    EXPECT_EQ(fixture.seen, expected);
    EXPECT_EQ(fixture.ShownSelection(), row.vetoed ? 1 : 2);
    EXPECT_EQ(fixture.button->GetSelectedIndex(), row.vetoed ? 1 : 2);
  }
}

TEST(UIPopupMenuButton, SelectionOutlivesTheWindow) {
  TestWindowServices services;
  auto* button = new UIPopupMenuButton();
  // A fresh button has no selection and has the auxiliary flag set.
  EXPECT_EQ(button->GetSelectedIndex(), -1);
  EXPECT_TRUE(button->GetAuxiliaryFlag());
  button->GetMenu()->AddItem("One", "one", 0);
  button->GetMenu()->AddItem("Two", "two", 0);
  button->SetSelectedIndex(1);  // No window: only stored.
  EXPECT_EQ(button->GetSelectedIndex(), 1);

  // Creating the window fills the list with both entries and selects the stored index.
  button->Create();
  ASSERT_NE(button->GetHWND(), nullptr);
  EXPECT_EQ(::SendMessageW(button->GetHWND(), CB_GETCOUNT, 0, 0), 2);
  EXPECT_EQ(::SendMessageW(button->GetHWND(), CB_GETCURSEL, 0, 0), 1);
  button->DestroySystemContext();
  EXPECT_EQ(button->GetSelectedIndex(), 1);
  // A new window gets the index kept from before.
  button->CreateSystemContext();
  EXPECT_EQ(::SendMessageW(button->GetHWND(), CB_GETCURSEL, 0, 0), 1);
  button->Destroy();
}

TEST(UIPopupMenuButton, WheelChangesNothing) {
  PopupFixture fixture;
  fixture.AddItems(5);
  fixture.button->SetSelectedIndex(2);
  for (UINT message : {static_cast<UINT>(WM_MOUSEWHEEL), static_cast<UINT>(WM_MOUSEHWHEEL)}) {
    SCOPED_TRACE(message);
    // One notch toward the user. Wheel messages are passed to the native list, yet the button's
    // handler returns 0 for them; a down-arrow key is not passed.
    EXPECT_TRUE(fixture.button->PassesToNative(message, 0, 0));
    EXPECT_EQ(fixture.button->HandleWindowMessage(message, MAKEWPARAM(0, -WHEEL_DELTA), 0), 0);
  }
  EXPECT_FALSE(fixture.button->PassesToNative(WM_KEYDOWN, VK_DOWN, 0));
  // The message loop drops a wheel turn aimed at the list.
  ::PostMessageW(fixture.Window(), WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), 0);
  ::PostQuitMessage(0);
  // The quit is queued after the wheel message, so the loop handles the wheel turn and then
  // returns.
  RunMessageLoop();
  EXPECT_EQ(fixture.ShownSelection(), 2);
  EXPECT_TRUE(fixture.seen.empty());
}

TEST(UIPopupMenuButton, MetricsTable) {
  PopupFixture fixture;
  struct Case {
    UIElementMetric code;
    int32_t value;
  };
  // Baseline 10 + 23 - 6 is the frame top plus its 23-pixel height minus 6, in the host's
  // coordinates. Height is fixed at 23 (minimum, maximum and preferred), preferred width is 0, and
  // the insets differ on each side.
  const Case cases[] = {
      {UIElementMetric::PaddingLeft, 4},        {UIElementMetric::PaddingRight, 4},
      {UIElementMetric::PaddingTop, 7},         {UIElementMetric::PaddingBottom, 7},
      {UIElementMetric::Baseline, 10 + 23 - 6}, {UIElementMetric::MinimumWidth, 32},
      {UIElementMetric::PreferredWidth, 0},     {UIElementMetric::MinimumHeight, 23},
      {UIElementMetric::MaximumHeight, 23},     {UIElementMetric::PreferredHeight, 23},
      {UIElementMetric::InsetLeft, 2},          {UIElementMetric::InsetTop, 0},
      {UIElementMetric::InsetRight, 3},         {UIElementMetric::InsetBottom, 1},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(static_cast<int>(row.code));
    EXPECT_EQ(fixture.button->GetMetric(row.code, nullptr), row.value);
  }
}

}  // namespace
