// UIColumnViewTest.cpp - hit and resize zones, resizing with its clamp, moving columns, sorting,
// icon clicks, the contextual menu's two commands and the saved column state.
#include "controls/UIColumnView.h"

#include "window/CXMenu.h"
#include "graphics/ZarnGraf.h"
#include "graphics/support/TestDib.h"
#include "ui/support/TestElements.h"
#include "io/CXApplicationSettings.h"
#include "datanodes/CXMessageDNValueParam.h"
#include "datanodes/DNValue.h"
#include "foundation/support/TestLogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

// Gives the tests the two parts of the view's HitTest result: the column under an x, or -1 when
// there is none, and whether that x lies in a resize zone.
class UIColumnViewTestApi {
 public:
  explicit UIColumnViewTestApi(UIColumnView* view) : m_view(view) {}
  int32_t ColumnAt(int32_t x) const { return m_view->HitTest(x).column; }
  bool InResizeZone(int32_t x) const { return m_view->HitTest(x).resizeZone; }

 private:
  UIColumnView* m_view;
};

namespace {

// Field order matters: the tests write these as brace lists of id, width, title, visible, listed,
// removable, sortable and icon flags. The defaults are a visible, listed, removable column that
// cannot be sorted and has no icons.
struct ColumnSpec {
  int32_t id;
  int32_t width;
  const char* title = "";
  bool visible = true;
  bool listed = true;
  bool removable = true;
  bool sortable = false;
  uint32_t icons = 0;
};

// A windowless header of 200 x 24 in a shown root, with the names of the messages it sent.
struct HeaderFixture {
  // Columns are appended in spec order with InsertAt(-1), so index i of the view is spec i.
  explicit HeaderFixture(const std::vector<ColumnSpec>& specs, int32_t width = 200)
      : root(MakeRoot<TestWindow>(400, 400)) {
    view = new UIColumnView();
    view->Create();
    root->AddChild(view, nullptr);
    view->SetFrame(0, 0, width, 24, kAnchorNear, kAnchorNear);
    for (const ColumnSpec& spec : specs) {
      UIColumnViewColumn column;
      column.id = spec.id;
      column.width = spec.width;
      column.title = spec.title;
      column.visible = spec.visible;
      column.listed = spec.listed;
      column.removable = spec.removable;
      column.sortable = spec.sortable;
      column.iconFlags = spec.icons;
      view->GetColumns().InsertAt(-1, column);
    }
    // Recomputed after the inserts so the scroll range covers the columns just added.
    view->GetScrollLink().UpdateRange();
    // Every message name is recorded, and not handled is returned so the view's own handling still
    // runs. An icon click's parameters are kept as a pair of column id and icon flag.
    view->AddMessageHandler([this](CXMessage& message) {
      sent.emplace_back(message.GetName().GetData());
      if (message.GetName() == CXString("UIColumnView-icon-click")) {
        auto& click = static_cast<CXMessageDNValueParam&>(message);
        iconClicks.push_back({ChildInt(click.GetParameters(), "column-id"),
                              ChildInt(click.GetParameters(), "icon-flag")});
      }
      return kMessageNotHandled;
    });
  }

  // Assumes the key exists. A value that is not an int reads as -99.
  static int32_t ChildInt(DNValue& folder, const char* key) {
    return folder.FindChild(DNData::FromString(key))->GetValue()->GetInt(-99);
  }

  // The default y of 10 is inside the 24-pixel header.
  void Press(int32_t x, int32_t y = 10) { view->MouseEvent(Vector2i(x, y), {}, kMousePress); }
  void Drag(int32_t x, int32_t y = 10) { view->MouseEvent(Vector2i(x, y), {}, kMouseDrag); }
  void Release(int32_t x, int32_t y = 10) { view->MouseEvent(Vector2i(x, y), {}, kMouseRelease); }
  void Click(int32_t x) {
    Press(x);
    Release(x);
  }
  int Count(const char* name) const {
    return static_cast<int>(std::count(sent.begin(), sent.end(), std::string(name)));
  }
  std::vector<int32_t> Ids() const {
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < view->GetColumns().GetCount(); ++i) {
      ids.push_back(view->GetColumns()[i].id);
    }
    return ids;
  }
  UIColumnViewColumn& Column(int32_t index) { return view->GetColumns()[index]; }

  TestWindow* root;
  // Declared after root, so it is initialised with the root already made; the member order is what
  // makes that hold.
  ScopedTree tree{root};
  UIColumnView* view = nullptr;
  std::vector<std::string> sent;
  std::vector<std::pair<int32_t, int32_t>> iconClicks;
};

// The view is 100 wide over columns of 100 and 80, whose borders fall at 100 and 180. The first
// resize zone spans at least 99 to 103, reaching 4 pixels into the second column. The second
// border's zone reaches 183, and 184 is past every column. Scrolling by 50 shifts view x 49 to
// content 99.
TEST(UIColumnView, HitAndResizeZones) {
  struct Case {
    const char* name;
    double scroll;
    int32_t x;
    int32_t column;
    bool zone;
  };
  const Case kCases[] = {
      {"InsideFirst", 0, 50, 0, false},
      {"LeftEdge", 0, 0, 0, false},
      {"LeftOfEverything", 0, -1, -1, false},
      {"BeforeFirstBorder", 0, 97, 0, false},
      {"FirstBorderZone", 0, 99, 0, true},
      {"FirstPixelsOfSecondBelongToFirstZone", 0, 102, 0, true},
      {"LastPixelOfTheZone", 0, 103, 0, true},
      {"SecondOutsideZones", 0, 104, 1, false},
      {"SecondBorderZone", 0, 183, 1, true},
      {"PastTheLast", 0, 184, -1, false},
      {"ScrolledFirstBorderZone", 50, 49, 0, true},
      {"ScrolledSecond", 50, 54, 1, false},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    // A fresh view per row, narrower than the 180 of columns, so the scroll position can be set.
    HeaderFixture fixture({{1, 100}, {2, 80}}, 100);
    fixture.view->GetScrollLink().SetPosition(row.scroll);
    UIColumnViewTestApi api(fixture.view);
    EXPECT_EQ(api.ColumnAt(row.x), row.column);
    EXPECT_EQ(api.InResizeZone(row.x), row.zone);
    fixture.view->MouseEvent(Vector2i(row.x, 5), {}, kMouseHover);
    // Hovering sets a cursor only over a resize zone.
    EXPECT_EQ(fixture.view->GetMouseCursor().Get() != nullptr, row.zone);
  }
}

// The hidden third column adds nothing, so the total is 100 + 80 = 180. The range is then 180 -
// 100 = 80 over a page of 100, and it drops to 0 while the view is hidden.
TEST(UIColumnView, ScrollRangeIsTheOverflowWhileVisible) {
  HeaderFixture fixture({{1, 100}, {2, 80}, {3, 50, "", false}}, 100);
  ScrollableLink& link = fixture.view->GetScrollLink();
  EXPECT_EQ(fixture.view->GetTotalColumnWidth(), 180);
  EXPECT_EQ(link.GetUpper(), 80.0);
  EXPECT_EQ(link.GetPage(), 100.0);
  fixture.view->SetVisible(false);
  EXPECT_EQ(link.GetUpper(), 0.0);
}

// In all three rows the width follows the pointer's distance from the press, clamped. Pressed at
// 39 on a 40-wide column, x 24 gives 40 + (24 - 39) = 25, while x 9, 14 and 19 all fall below 20
// and clamp. Pressed at 41, x 50 gives 49 and 51 or more clamps at 50.
TEST(UIColumnView, ResizeClampsWithHysteresis) {
  struct Step {
    int32_t x;
    int32_t width;
  };
  struct Case {
    const char* name;
    int32_t maximum;
    int32_t pressX;
    std::vector<Step> steps;
    int messages;  // A step that moves the pointer 0 pixels from the last one sends nothing.
  };
  const Case kCases[] = {
      // Width 40, minimum 20: 30 pixels left stops at 20; the pointer must come back 10.
      {"Minimum", 200, 39, {{9, 20}, {14, 20}, {19, 20}, {24, 25}, {20, 21}}, 4},
      // Maximum 50: 30 pixels right stops at 50; the pointer must come back 20.
      {"Maximum", 50, 41, {{71, 50}, {60, 50}, {51, 50}, {50, 49}}, 3},
      {"PressInTheNextColumnsFirstPixels", 200, 42, {{52, 50}}, 1},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    HeaderFixture fixture({{1, 40}, {2, 80}});
    // Only the first column's maximum changes; its minimum of 20 is as the case comment gives it.
    fixture.Column(0).maximumWidth = row.maximum;
    // The press at 42 is inside the second column, yet the first column's zone claims it: dragging
    // 10 right widens column 0 from 40 to 50.
    fixture.Press(row.pressX);
    for (const Step& step : row.steps) {
      SCOPED_TRACE(step.x);
      fixture.Drag(step.x);
      EXPECT_EQ(fixture.Column(0).width, step.width);
    }
    EXPECT_EQ(fixture.Count("UIColumnView-column-position-change"), row.messages);
    // A resize marks the view's state as changed, the state the settings tests later see written.
    EXPECT_TRUE(fixture.view->HasStateChanged());
    fixture.Release(row.steps.back().x);
    // Resizing one column leaves its neighbour's width alone.
    EXPECT_EQ(fixture.Column(1).width, 80);
    EXPECT_EQ(fixture.Count("UIColumnView-sort-order-change"), 0);
  }
}

// Columns sit at 0..100, 100..180 and 180..240, and the press at 200 takes the third. Moving left,
// it passes a column once x reaches that column's start plus the dragged width of 60: 100 + 60 =
// 160, then 0 + 60 = 60.
TEST(UIColumnView, DraggedColumnSwapsPastTheThresholds) {
  HeaderFixture fixture({{1, 100, "", true, true, true, true},
                         {2, 80, "", true, true, true, true},
                         {3, 60, "", true, true, true, true}});
  fixture.Press(200);
  fixture.Drag(198, 12);  // Within 3 pixels: still a click.
  EXPECT_EQ(fixture.Ids(), (std::vector<int32_t>{1, 2, 3}));
  fixture.Drag(161);  // Over the second column, but not yet at 100 + 60.
  EXPECT_EQ(fixture.Ids(), (std::vector<int32_t>{1, 2, 3}));
  fixture.Drag(160);
  EXPECT_EQ(fixture.Ids(), (std::vector<int32_t>{1, 3, 2}));
  fixture.Drag(61);
  EXPECT_EQ(fixture.Ids(), (std::vector<int32_t>{1, 3, 2}));
  fixture.Drag(60);
  EXPECT_EQ(fixture.Ids(), (std::vector<int32_t>{3, 1, 2}));
  fixture.Release(60);
  // One message per swap. Although every column is sortable, a press that became a move sorts
  // nothing.
  EXPECT_EQ(fixture.Count("UIColumnView-column-position-change"), 2);
  EXPECT_EQ(fixture.Count("UIColumnView-sort-order-change"), 0) << "a move is not a sort";
  EXPECT_FALSE(fixture.Column(0).sortKey);

  // Dragging right: the first column (60 wide) passes the next (60 to 160) once x reaches
  // 160 - 60.
  fixture.Press(10);
  fixture.Drag(60);
  EXPECT_EQ(fixture.Ids(), (std::vector<int32_t>{3, 1, 2}));
  fixture.Drag(99);
  EXPECT_EQ(fixture.Ids(), (std::vector<int32_t>{3, 1, 2}));
  fixture.Drag(100);
  EXPECT_EQ(fixture.Ids(), (std::vector<int32_t>{1, 3, 2}));
  fixture.Release(100);
}

// Columns sit at 0..100 and 100..180, both sortable, and 180..240, which is not. Clicks at 120 and
// 130 both hit index 1. The message counts are running totals over the whole list.
TEST(UIColumnView, ClickTogglesTheSort) {
  HeaderFixture fixture(
      {{1, 100, "", true, true, true, true}, {2, 80, "", true, true, true, true}, {3, 60}});
  struct Click {
    int32_t x;
    int32_t sortColumn;  // -1: none.
    bool ascending;
    int sortMessages;
  };
  const Click kClicks[] = {
      {120, 1, true, 1},   // A new sort column starts ascending.
      {130, 1, false, 2},  // The same column flips.
      {50, 0, true, 3},    // Another column becomes the only sort column.
      {200, 0, true, 3},   // Not sortable: nothing changes.
  };
  for (const Click& click : kClicks) {
    SCOPED_TRACE(click.x);
    fixture.Click(click.x);
    for (int32_t i = 0; i < 3; ++i) {
      EXPECT_EQ(fixture.Column(i).sortKey, i == click.sortColumn) << "column " << i;
    }
    // After the click on the unsortable column, index 0 is still the sort column.
    EXPECT_EQ(fixture.Column(click.sortColumn).ascending, click.ascending);
    EXPECT_EQ(fixture.Count("UIColumnView-sort-order-change"), click.sortMessages);
  }
  // Column 0 is ascending from the third click. Moving 4 pixels makes this a drag, so the release
  // must not flip it to descending.
  fixture.Press(50);
  fixture.Drag(54);  // More than 3 pixels: a move.
  fixture.Release(54);
  EXPECT_TRUE(fixture.Column(0).ascending);
  EXPECT_EQ(fixture.Count("UIColumnView-sort-order-change"), 3);
}

TEST(UIColumnView, IconUnderThePointer) {
  // Title inset 5 and no title: icons start at 21; the first is 16 wide, each further 24.
  HeaderFixture fixture({{1, 150, "", true, true, true, false, 1 | 4 | 8}});
  struct Case {
    int32_t x;
    uint32_t bit;
  };
  // Expected ranges: flag 1 covers 21 to 36, flag 4 covers 37 to 60 and flag 8 covers 61 to 84.
  // Pixels 20 and 85 hit no icon and give 0.
  const Case kCases[] = {{20, 0}, {21, 1}, {36, 1}, {37, 4}, {60, 4}, {61, 8}, {84, 8}, {85, 0}};
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.x);
    EXPECT_EQ(fixture.view->GetIconAt(0, row.x), row.bit);
  }
  // A column index of -1 yields no icon.
  EXPECT_EQ(fixture.view->GetIconAt(-1, 25), 0u);
}

// Column id 7 starts at 40, so x 65 and 70 are 25 and 30 into it, both on its first icon (21 to
// 36). x 85 is 45 into it, on the second icon (37 to 60).
TEST(UIColumnView, IconClickNeedsPressAndReleaseOnTheSameIcon) {
  HeaderFixture fixture({{5, 40}, {7, 150, "", true, true, true, true, 1 | 2}});
  fixture.Press(40 + 25);
  EXPECT_TRUE(fixture.view->IsIconPressed(1, 1));
  fixture.Release(40 + 30);
  // The press ends at release: the first press and release, both on flag 1, are the one click
  // recorded. The second pair ends on another icon and records nothing.
  EXPECT_FALSE(fixture.view->IsIconPressed(1, 1));
  fixture.Press(40 + 25);
  fixture.Release(40 + 45);  // Released over the second icon.
  ASSERT_EQ(fixture.iconClicks.size(), 1u);
  EXPECT_EQ(fixture.iconClicks[0], (std::pair<int32_t, int32_t>{7, 1}));
  EXPECT_EQ(fixture.Count("UIColumnView-sort-order-change"), 0) << "an icon press is no sort";
}

// Stands in for the native popup: notes the menus and chooses an item, as the user would.
struct MenuChoice {
  bool removeColumn = false;
  int32_t insertItem = -1;
  std::vector<std::string> items;
  std::vector<std::string> insertItems;
};
// Global because the tracker is a plain function pointer and FakeTrack has no other way to reach
// the current choice.
MenuChoice* g_choice = nullptr;

// The insert submenu is found by title among the thread's menus. Both menus' titles are recorded,
// and then Remove, the chosen insert entry, or both are selected. SelectItem is given the item's
// position plus one.
int32_t FakeTrack(CXMenu* menu, UIElement* /*element*/, Vector2i /*screenPoint*/) {
  CXMenu* insertMenu = nullptr;
  for (CXMenu* each : CXMenu::GetThreadMenus()) {
    if (each->GetTitle() == CXString("menu-insert-column")) {
      insertMenu = each;
      break;
    }
  }
  for (int32_t i = 0; i < menu->GetItemCount(); ++i) {
    g_choice->items.emplace_back(menu->GetItemTitle(i).GetData());
  }
  for (int32_t i = 0; insertMenu != nullptr && i < insertMenu->GetItemCount(); ++i) {
    g_choice->insertItems.emplace_back(insertMenu->GetItemTitle(i).GetData());
  }
  const int32_t remove = menu->FindItemByTitle("Remove Column");
  if (g_choice->removeColumn && remove >= 0) {
    EXPECT_TRUE(CXMenu::SelectItem(menu, remove + 1));
  }
  if (g_choice->insertItem >= 0 && insertMenu != nullptr) {
    EXPECT_TRUE(CXMenu::SelectItem(insertMenu, g_choice->insertItem + 1));
  }
  return -1;
}

// Swaps FakeTrack in for the view's menu tracker and puts the previous one back on destruction.
// Copying is deleted so the restore happens exactly once.
class ScopedFakeTracker {
 public:
  explicit ScopedFakeTracker(MenuChoice* choice) {
    g_choice = choice;
    m_previous = UIColumnView::ExchangeMenuTracker(&FakeTrack);
  }
  ~ScopedFakeTracker() {
    UIColumnView::ExchangeMenuTracker(m_previous);
    g_choice = nullptr;
  }
  ScopedFakeTracker(const ScopedFakeTracker&) = delete;
  ScopedFakeTracker& operator=(const ScopedFakeTracker&) = delete;

 private:
  UIColumnView::MenuTracker m_previous = nullptr;
};

// Only hidden, listed columns are offered for insertion: B and C, not the unlisted D. Row 1
// inserts entry 1, C, from over A. Row 2 removes E, index 4, from x 150. Row 3 is past 180: column
// -1, no Remove entry, and entry 0 (B) inserted. Row 4 offers no Remove, so the removal request
// finds nothing.
TEST(UIColumnView, ContextMenuRemovesAndInsertsColumns) {
  struct Case {
    const char* name;
    int32_t x;
    MenuChoice choice;
    std::vector<std::string> items;
    int32_t preparedColumn;
    std::vector<bool> visibleAfter;
  };
  const std::vector<std::string> bothItems = {"Remove Column", "Insert Column"};
  const Case kCases[] = {
      {"InsertTheSecondHidden",
       50,
       {false, 1, {}, {}},
       bothItems,
       0,
       {true, false, true, false, true}},
      {"RemoveTheColumnUnderThePointer",
       150,
       {true, -1, {}, {}},
       bothItems,
       4,
       {true, false, false, false, false}},
      {"PastTheLastColumn",
       190,
       {false, 0, {}, {}},
       {"Insert Column"},
       -1,
       {true, true, false, false, true}},
      {"NotRemovable",
       20,
       {true, -1, {}, {}},
       {"Insert Column"},
       0,
       {true, false, false, false, true}},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    // Visible: A (0..100, not removable in the last case) and E (100..180).
    HeaderFixture fixture({{1, 100, "A", true, true, std::string(row.name) != "NotRemovable"},
                           {2, 30, "B", false},
                           {3, 30, "C", false},
                           {4, 30, "D", false, false},
                           {5, 80, "E"}});
    // Starts at -2 so that "never sent" differs from the -1 sent for a point past every column.
    int32_t prepared = -2;
    fixture.view->AddMessageHandler([&prepared](CXMessage& message) {
      if (message.GetName() == CXString("prepare-contextual-menu")) {
        prepared = static_cast<CXMessageContextualMenuClick&>(message).GetValue();
      }
      return kMessageNotHandled;
    });
    MenuChoice choice = row.choice;
    ScopedFakeTracker tracker(&choice);
    EXPECT_TRUE(fixture.view->ContextMenuEvent(Vector2i(row.x, 5), Vector2i(0, 0)));
    EXPECT_EQ(choice.items, row.items);
    EXPECT_EQ(choice.insertItems, (std::vector<std::string>{"B", "C"}));
    EXPECT_EQ(prepared, row.preparedColumn);
    for (int32_t i = 0; i < 5; ++i) {
      EXPECT_EQ(fixture.Column(i).visible, row.visibleAfter[i]) << "column " << i;
    }
    // Outside the menu's tracking no column is pressed: a late command removes nothing.
    CXMessage late("contextual-menu-remove-column", nullptr);
    // Sent after tracking ended: the command has no column to act on and is left unhandled.
    EXPECT_EQ(fixture.view->HandleMessage(late), kMessageNotHandled);
  }
}

// Column id 8 spans 100..180. Two clicks at 150 make it the sort column, ascending and then
// descending. Its drag passes the column starting at 0 once x reaches 0 + 80, and the first drag
// to 120 already exceeds the 3-pixel click limit.
TEST(UIColumnView, SavedStateListsColumnsInDisplayOrder) {
  const CXRefPtr<CXApplicationSettings> settings = CXMakeRef<CXApplicationSettings>();
  settings->Open(CXString());  // No file: the record stays in memory.
  {
    HeaderFixture fixture({{7, 100, "", true, true, true, true},
                           {8, 80, "", true, true, true, true},
                           {9, 60, "", false}});
    fixture.view->SetSettings(settings, "columns-label");
    fixture.Click(150);
    fixture.Click(150);  // Column 8 sorts descending.
    fixture.Press(150);  // Drag column 1 (id 8) before column 0.
    fixture.Drag(120);
    fixture.Drag(80);
    fixture.Release(80);
    ASSERT_EQ(fixture.Ids(), (std::vector<int32_t>{8, 7, 9}));
  }
  // Read only after the fixture's scope has ended, so it holds what the view had written by then.
  const DNValueRef state = settings->GetSettingsByLabel("columns-label");
  EXPECT_EQ(HeaderFixture::ChildInt(*state, "version"), 0);
  const DNValueRef columns = state->FindChild(DNData::FromString("columns"))->GetValue();
  ASSERT_EQ(columns->GetChildCount(), 3u);
  struct Expected {
    int32_t id;
    int32_t width;
    bool sortKey;
    bool visible;
  };
  const Expected kExpected[] = {{8, 80, true, true}, {7, 100, false, true}, {9, 60, false, false}};
  for (uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const DNValueRef child = columns->GetChildAtIndex(i)->GetValue();
    EXPECT_EQ(HeaderFixture::ChildInt(*child, "column-id"), kExpected[i].id);
    EXPECT_EQ(HeaderFixture::ChildInt(*child, "width"), kExpected[i].width);
    EXPECT_EQ(child->FindChild(DNData::FromString("is-sort-key"))->GetValue()->GetBool(false),
              kExpected[i].sortKey);
    EXPECT_EQ(child->FindChild(DNData::FromString("is-visible"))->GetValue()->GetBool(false),
              kExpected[i].visible);
    const DNIteratorRef ascending = child->FindChild(DNData::FromString("is-ascending-sort"));
    // The ascending key is written only for the sort column, and here it is false because the
    // column sorts descending.
    EXPECT_EQ(!ascending->IsAtEnd(), kExpected[i].sortKey);
    if (kExpected[i].sortKey) {
      EXPECT_FALSE(ascending->GetValue()->GetBool(true));
    }
  }
}

// State is saved only when settings are attached, the label is non-empty, a change was made and
// the settings are open. With the settings not open, the view still tries, and the settings log
// the refusal. HideColumn stands for the change.
TEST(UIColumnView, StateIsWrittenOnlyWithLabelSettingsAndAChange) {
  struct Case {
    const char* name;
    bool attach;
    const char* label;
    bool change;
    bool open;
    bool saved;
    bool logged;
  };
  const Case kCases[] = {
      {"Everything", true, "label", true, true, true, false},
      {"NoLabel", true, "", true, true, false, false},
      {"NoChange", true, "label", false, true, false, false},
      {"NoSettings", false, "label", true, true, false, false},
      {"SettingsNotOpen", true, "label", true, false, false, true},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    TestLogCapture log;
    const CXRefPtr<CXApplicationSettings> settings = CXMakeRef<CXApplicationSettings>();
    if (row.open) {
      settings->Open(CXString());
    }
    {
      HeaderFixture fixture({{1, 100}, {2, 80}});
      if (row.attach) {
        fixture.view->SetSettings(settings, row.label);
      }
      if (row.change) {
        fixture.view->HideColumn(1);
      }
    }
    const DNValueRef state = settings->GetSettingsByLabel("label");
    // An empty folder under the label counts as nothing saved.
    EXPECT_EQ(state->GetChildCount() > 0, row.saved);
    const std::vector<std::string> lines = log.Lines();
    const bool logged = std::find(lines.begin(), lines.end(),
                                  "CXApplicationSettings::SetSettingsByLabel> can't save "
                                  "settings 'label' while settings are not open") != lines.end();
    EXPECT_EQ(logged, row.logged);
  }
}

// Columns of 100, hidden 30 and 80 put separators at 100 and 180. The hidden column adds no width,
// so nothing is drawn at 130. The line colour is the painter's colour 17, scaled to 0..255 and
// compared with tolerance by NearRgb.
TEST(UIColumnView, PaintsSeparatorsAndTheBottomLineOnly) {
  HeaderFixture fixture({{1, 100}, {2, 30, "", false}, {3, 80}});
  TestDib dib(200, 24);
  ASSERT_TRUE(dib.IsValid());
  ZarnGraf graf(dib.Dc());
  fixture.view->Paint(graf);
  const CXColor line = graf.GetColor(17);
  const TestRgb lineRgb{static_cast<int>(line.m_r * 255.0f), static_cast<int>(line.m_g * 255.0f),
                        static_cast<int>(line.m_b * 255.0f)};
  struct Probe {
    const char* name;
    int x;
    int y;
    bool line;
  };
  const Probe kProbes[] = {
      {"BottomLine", 50, 23, true},
      {"BottomLineEnd", 199, 23, true},
      {"FirstSeparator", 100, 10, true},
      {"SeparatorStartsAtTwo", 100, 2, true},
      {"AboveTheSeparator", 100, 1, false},
      {"SeparatorEndsAtHeightMinusThree", 100, 21, false},
      {"SecondSeparator", 180, 10, true},
      {"InsideACell", 50, 10, false},
      {"HiddenColumnDrawsNothing", 130, 10, false},
  };
  for (const Probe& probe : kProbes) {
    SCOPED_TRACE(probe.name);
    EXPECT_EQ(NearRgb(dib.Pixel(probe.x, probe.y), lineRgb), probe.line);
  }
}

}  // namespace
