// UITreeViewInputTest.cpp - what the user does to a tree view: click selection over the
// selection flags, the keys (page moves over fully visible rows, Home and End, Left, Ctrl+A,
// Delete, type-ahead on a fake clock), presses, releases, drags and pans, hover, disclosure
// toggles, taps and double taps on the gesture clock, the contextual menu, the drop messages,
// and surviving a handler that destroys the view.
#include "controls/UITreeView.h"

#include "window/CXMenu.h"
#include "window/CXOSSoup.h"
#include "ui/CXGestureRecognizer.h"
#include "ui/UICustomControlDropTarget.h"
#include "ui/support/ScopedFakeClock.h"
#include "ui/support/TestElements.h"
#include "concurrency/CXTaskHost.h"
#include "concurrency/CXWorkerHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// Reaches the clock the gesture recognizer's tick reads.
class CXGestureRecognizerTestApi {
 public:
  static ScopedFakeClock::Clock& Clock() { return CXGestureRecognizer::s_clock; }
};

// Reaches the view's anchor and its seams: the type-ahead clock, the drag loop and the menu.
class UITreeViewTestApi {
 public:
  // Writes the private anchor directly, so each click case can start from any anchor, including
  // -1, without the earlier clicks that would otherwise set it.
  static void SetAnchor(UITreeView* view, int32_t row) { view->m_anchorRow = row; }
  static ScopedFakeClock::Clock& MonotonicClock() { return UITreeView::s_monotonicClock; }
  static auto& DragTracker() { return UITreeView::s_trackDrag; }
  static auto& MenuTracker() { return UITreeView::s_trackMenu; }
};

namespace {

// One fake time for the gesture recognizer and type-ahead; Tick runs the thread's tasks.
class FakeTime {
 public:
  // Both fake clocks start at kStart, so Now() and the clocks the view reads agree before any
  // Advance.
  FakeTime()
      : m_gestures(CXGestureRecognizerTestApi::Clock(), kStart),
        m_typeAhead(UITreeViewTestApi::MonotonicClock(), kStart) {}
  static constexpr int64_t kStart = 100000;
  int64_t Now() const { return m_now; }
  // Only the gesture clock is set here. No tasks run, so timers that fall due, such as a pending
  // tap, wait for Tick.
  void Advance(int64_t milliseconds) {
    m_now += milliseconds;
    m_gestures.Set(m_now);
  }
  // Advances first and then runs the thread's tasks, so only timers due at the new time fire. The
  // tap test relies on this: Tick(500) after a release fires nothing, and one more millisecond
  // does.
  void Tick(int64_t milliseconds) {
    Advance(milliseconds);
    CXTaskHost::GetCurrent()->RunTasks();
  }

 private:
  // Mirrors the fake clocks so Mouse can stamp each event's modifiers.time with the same value the
  // recognizer reads.
  int64_t m_now = kStart;
  ScopedFakeClock m_gestures;
  ScopedFakeClock m_typeAhead;  // Shares the time with the first: both read one counter.
};

// The drag loop answers the effect the test chose, and counts its runs.
int32_t g_dragEffect = 0;
int g_dragRuns = 0;
// The tracker slot holds a plain function pointer, so the installed lambda captures nothing; the
// chosen effect and the run count live in globals.
class StandInDragLoop {
 public:
  // Resets the run count, saves the current tracker and installs one that returns g_dragEffect.
  // Every drag started in these tests must pass the same allowed value, 7, or the expectation
  // inside the lambda fails.
  explicit StandInDragLoop(int32_t effect) {
    g_dragEffect = effect;
    g_dragRuns = 0;
    m_previous = UITreeViewTestApi::DragTracker();
    UITreeViewTestApi::DragTracker() = [](CXOSSoupDrag&, int32_t allowed) {
      EXPECT_EQ(allowed, 7);
      ++g_dragRuns;
      return g_dragEffect;
    };
  }
  // Restores the saved tracker, so later tests see the original. Copying is deleted so that
  // restore happens exactly once.
  ~StandInDragLoop() { UITreeViewTestApi::DragTracker() = m_previous; }
  StandInDragLoop(const StandInDragLoop&) = delete;
  StandInDragLoop& operator=(const StandInDragLoop&) = delete;

 private:
  int32_t (*m_previous)(CXOSSoupDrag&, int32_t) = nullptr;
};

// The menu "shows" by choosing item g_menuChoice (1-based; 0 chooses nothing) and records the
// items it was given.
int32_t g_menuChoice = 0;
std::vector<std::string> g_menuItems;
class StandInMenu {
 public:
  explicit StandInMenu(int32_t choice) {
    g_menuChoice = choice;
    g_menuItems.clear();
    m_previous = UITreeViewTestApi::MenuTracker();
    // Titles are read with 0-based indexes, but SelectItem is given the 1-based choice, so choice
    // 1 selects the first item the handlers added. The return value is always -1; the choice
    // reaches the view only through SelectItem.
    UITreeViewTestApi::MenuTracker() = [](CXMenu* menu, UIElement*, Vector2i) {
      EXPECT_EQ(menu->GetState(), CXMenuState::Popup);
      for (int32_t i = 0; i < menu->GetItemCount(); ++i) {
        g_menuItems.emplace_back(menu->GetItemTitle(i).GetData());
      }
      // Choice 0 skips SelectItem, so no command is sent and only the menu's preparation is
      // observed.
      if (g_menuChoice > 0) {
        static_cast<void>(CXMenu::SelectItem(menu, g_menuChoice));
      }
      return -1;
    };
  }
  // Puts back the tracker saved at construction.
  ~StandInMenu() { UITreeViewTestApi::MenuTracker() = m_previous; }
  StandInMenu(const StandInMenu&) = delete;
  StandInMenu& operator=(const StandInMenu&) = delete;

 private:
  int32_t (*m_previous)(CXMenu*, UIElement*, Vector2i) = nullptr;
};

// Rows of 16 pixels: x below 10 is the disclosure toggle of an expandable row, the rest of
// the cell its text. Type-ahead scores rows whose text starts with the prefix.
class InputTreeView : public UITreeView {
 public:
  // For row 3 the cell spans y 48 to 64, so the text part is (10, 48, x1, 64) and the disclosure
  // part is (0, 48, 10, 64), the latter only while the row is expandable. Rows out of range and
  // any other part give an empty box, so a hit there finds no part.
  Box2i GetRowPartRect(int32_t row, int32_t part) override {
    if (row < 0 || row >= GetRowCount()) {
      return Box2i::Empty();
    }
    const Box2i cell = GetRowsRect(row, row + 1);
    if (part == UITreeViewRowPart::kText) {
      return Box2i(10, cell.m_y0, cell.m_x1, cell.m_y1);
    }
    if (part == UITreeViewRowPart::kDisclosure && IsRowExpandable(row)) {
      return Box2i(0, cell.m_y0, 10, cell.m_y1);
    }
    return Box2i::Empty();
  }
  // Every query is recorded, and each keystroke scores the rows one by one. With four rows,
  // prefixes[4] is the first query of the second key. The match is case-sensitive ("Banana" fails
  // "b"), and a row scores 1 when its text starts with the prefix, else 0.
  int32_t TypeAheadScore(int32_t row, const CXString& prefix) override {
    prefixes.emplace_back(prefix.GetData());
    const std::string text = GetRowText(row).GetData();
    return text.rfind(prefix.GetData(), 0) == 0 ? 1 : 0;
  }
  // Inserts one "child" row directly below, one level deeper, which is why expanding row 1 of
  // three gives four rows.
  void ExpandRow(int32_t row) override {
    InsertRow(row + 1, "child");
    GetRow(row + 1)->level = GetRowLevel(row) + 1;
  }
  // The offset is recorded for the drag test. Returning false leaves the drag loop unrun, as in
  // the NoPayload case.
  bool PrepareDrag(CXOSSoupDrag& /*drag*/, Vector2i offset) override {
    dragOffsets.push_back(offset);
    return providesDrag;
  }
  void DragFinished(CXOSSoupDrag& /*drag*/) override { ++dragsFinished; }
  // Only dropRow accepts; with the default -1, no row does.
  bool CanDropOnRow(int32_t row, CXOSSoupDrag* /*drag*/) override { return row == dropRow; }
  // Each request is recorded even when no editor is made. While the test has given no commits
  // vector, the answer is null and no editor opens.
  UIElement* CreateEditor(int32_t row, int32_t part) override {
    editorRequests.push_back({row, part});
    if (commits == nullptr) {
      return nullptr;
    }
    auto* editor = new TestElement("editor");
    editor->Create();
    return editor;
  }
  // Dereferences commits, which OpenEditor sets before any editor can exist. Each commit is logged
  // as "row/part", for example "1/1".
  void CommitEdit(int32_t row, int32_t part, UIElement* /*editor*/) override {
    commits->push_back(std::to_string(row) + "/" + std::to_string(part));
  }

  // Every prefix TypeAheadScore was asked about, in order.
  std::vector<std::string> prefixes;
  bool providesDrag = true;
  std::vector<Vector2i> dragOffsets;
  int dragsFinished = 0;
  // The single row CanDropOnRow accepts.
  int32_t dropRow = -1;
  // Each (row, part) pair passed to CreateEditor, whether or not an editor was made.
  std::vector<std::pair<int32_t, int32_t>> editorRequests;
  std::vector<std::string>* commits = nullptr;  // The test's: makes plain editors when set.
};

// A windowless 200 x 160 view of `rows` rows in a shown 400 x 400 root; every message that
// reaches the view's handlers is recorded by name, and hovers with their values.
struct InputFixture {
  // The frame is 16 pixels per row but never shorter than 160. A five-row view is therefore still
  // 160 high, and y = 90 or 100 lies inside the view but below the last row, which ends at 80.
  // viewTop shifts the whole view, for example to -160 in the key tests.
  explicit InputFixture(int rows, int32_t viewTop = 0, int32_t rootHeight = 400)
      : root(MakeRoot<TestWindow>(400, rootHeight)) {
    view = new InputTreeView();
    view->SetWindowKind(kWindowKindWindowless);
    view->Create();
    root->AddChild(view, nullptr);
    view->SetFrame(0, viewTop, 200, viewTop + 16 * std::max(rows, 10), kAnchorNear, kAnchorNear);
    for (int i = 0; i < rows; ++i) {
      view->InsertRow(-1, ("r" + std::to_string(i)).c_str());
    }
    // "tree-view-updated" is skipped before anything is recorded. Int-valued messages are logged
    // as "name value", such as "UITreeView::double-click-row 2", and all others by name alone. A
    // contextual-menu click gets a "Remove" item with command "remove-rows", which StandInMenu(1)
    // then chooses.
    view->AddMessageHandler([this](CXMessage& message) {
      const std::string name = message.GetName().GetData();
      if (name == "tree-view-updated") {
        return kMessageNotHandled;
      }
      if (auto* hover = dynamic_cast<CXMessageTreeViewHover*>(&message)) {
        hovers.push_back({hover->GetRow(), hover->GetX(), hover->GetY()});
      }
      if (auto* row = dynamic_cast<CXMessageIntParam*>(&message)) {
        messages.push_back(name + " " + std::to_string(row->GetValue()));
      } else {
        messages.push_back(name);
      }
      if (auto* menu = dynamic_cast<CXMessageContextualMenuClick*>(&message)) {
        static_cast<void>(menu->GetMenu()->AddItem("Remove", "remove-rows", 0));
      }
      // Returns 0 after the destruction and leaves view null, which tests check to see that the
      // handler ran; Selected and Select must not be called after that.
      if (destroyOn == name) {
        // The handler goes with the view: only the fixture, copied first, is used after.
        InputFixture* self = this;
        UIElement* doomed = std::exchange(self->view, nullptr);
        doomed->Destroy();
        return 0;
      }
      return kMessageNotHandled;
    });
  }

  // Scans the rows in order, so the result is ascending and compares directly with the Rows
  // literals.
  std::vector<int32_t> Selected() const {
    std::vector<int32_t> rows;
    for (int32_t i = 0; i < view->GetRowCount(); ++i) {
      if (view->IsRowSelected(i)) {
        rows.push_back(i);
      }
    }
    return rows;
  }
  // Clears first, then sets each row. Under single selection, only the last row listed stays
  // selected.
  void Select(const std::vector<int32_t>& rows) {
    view->SelectAll(false);
    for (int32_t row : rows) {
      view->SetRowSelected(row, true);
    }
  }
  // A mouse event at (x, y) at the fake time.
  void Mouse(int32_t kind, int32_t x, int32_t y, uint32_t flags = 0) {
    UIInputModifiers modifiers;
    modifiers.flags = flags;
    // Stamped from the fake clock, so the gaps between press, release and double click are exactly
    // the Advance amounts the test chose.
    modifiers.time = time.Now();
    view->MouseEvent(Vector2i(x, y), modifiers, kind);
  }
  // Sends one byte as the key's text. With kNav the byte is read as a navigation key; without it,
  // the same code is typed text. The key tests show this: code 4 moves to the last row only with
  // kNav. The result says whether the view took the key.
  bool Key(char code, uint32_t flags = 0) {
    UIKeyInput input;
    input.text = CXString::FromBytes(&code, 1);
    input.modifiers.flags = flags;
    return view->KeyEvent(input);
  }
  // A plain element as the editor of row 1, part 1.
  UIElement* OpenEditor() {
    // Set before OpenEditor, so CreateEditor builds a real element instead of returning null. The
    // result is null if no editor opened.
    view->commits = &commits;
    view->SetRowSelected(1, true);
    view->OpenEditor(1, 1);
    return view->GetEditor();
  }
  // Posted commits and cancels wait in this queue, so nothing closes until a test drains it.
  static void RunQueued() { CXWorkerHost::GetGlobal()->DrainOwnQueue(); }
  // Matches the whole logged string, so an int message must be given with its value.
  bool Sent(const std::string& name) const {
    return std::find(messages.begin(), messages.end(), name) != messages.end();
  }

  // Declared first, so the fake clocks are in place before root and the view are built.
  FakeTime time;
  TestWindow* root;
  // Members initialize in declaration order, so root is already set when tree takes it.
  ScopedTree tree{root};
  InputTreeView* view = nullptr;
  std::vector<std::string> messages;
  std::vector<std::vector<int32_t>> hovers;
  std::string destroyOn;  // A message whose handler destroys the view.
  std::vector<std::string> commits;
};

// Marks a key as navigation rather than typed text.
constexpr uint32_t kNav = UIInputModifiers::kFunctionKey;
constexpr uint32_t kShift = UIInputModifiers::kShift;
constexpr uint32_t kCtrl = UIInputModifiers::kCtrl;
using Rows = std::vector<int32_t>;

TEST(UITreeView, ClickSelectFollowsTheSelectionFlags) {
  struct Case {
    const char* name;
    bool multiple;
    bool allowEmpty;
    Rows before;
    int32_t anchor;
    int32_t row;
    uint32_t flags;
    Rows after;
    int32_t anchorAfter;
  };
  // A trace of ShiftExtendsFromTheAnchor: starting from {2, 5} with anchor 5, a Shift click on 8
  // adds 5 through 8 and keeps 2, and the anchor stays 5. With Ctrl+Shift and empty selections
  // allowed, row 2 is dropped and only 5 to 7 remain; without them, 2 is kept. Row -1 is a click
  // below the rows.
  const Case kCases[] = {
      {"PlainOnUnselectedReplaces", true, true, {2, 5}, 5, 7, 0, {7}, 7},
      {"PlainOnSelectedKeepsTheSelection", true, true, {2, 5}, 5, 2, 0, {2, 5}, 2},
      {"ShiftExtendsFromTheAnchor", true, true, {2, 5}, 5, 8, kShift, {2, 5, 6, 7, 8}, 5},
      {"ShiftExtendsUpwards", true, true, {5}, 5, 3, kShift, {3, 4, 5}, 5},
      {"ShiftWithoutAnchorSelectsTheRow", true, true, {2}, -1, 4, kShift, {2, 4}, -1},
      {"CtrlShiftStartsAfreshWhenEmptyIsAllowed",
       true,
       true,
       {2},
       5,
       7,
       kCtrl | kShift,
       {5, 6, 7},
       5},
      {"CtrlShiftKeepsWithoutEmpty", true, false, {2}, 5, 7, kCtrl | kShift, {2, 5, 6, 7}, 5},
      {"CtrlAddsARow", true, true, {2}, 2, 4, kCtrl, {2, 4}, 4},
      {"CtrlRemovesFromSeveral", true, false, {2, 4}, 2, 4, kCtrl, {2}, 4},
      {"CtrlKeepsTheOnlyRowWithoutEmpty", true, false, {4}, 4, 4, kCtrl, {4}, 4},
      {"CtrlClearsTheOnlyRowWithEmpty", true, true, {4}, 4, 4, kCtrl, {}, 4},
      {"NoRowClearsWithEmpty", true, true, {2, 4}, 4, -1, 0, {}, -1},
      {"NoRowKeepsWithoutEmpty", true, false, {2, 4}, 4, -1, 0, {2, 4}, 4},
      {"NoRowWithShiftChangesNothing", true, true, {2, 4}, 4, -1, kShift, {2, 4}, 4},
      {"SingleShiftActsAsPlain", false, true, {2}, 2, 6, kShift, {6}, 6},
      {"SingleCtrlActsAsPlain", false, true, {2}, 2, 6, kCtrl, {6}, 6},
      {"SingleNoRowWithCtrlClears", false, true, {2}, 2, -1, kCtrl, {}, -1},
  };
  // A fresh fixture per case, so no selection or anchor carries over.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    InputFixture fixture(10);
    fixture.view->SetMultipleSelection(c.multiple);
    fixture.view->SetAllowEmptySelection(c.allowEmpty);
    fixture.Select(c.before);
    // Set after Select, so ClickSelect sees the case's anchor whatever selecting did to it.
    UITreeViewTestApi::SetAnchor(fixture.view, c.anchor);
    UIInputModifiers modifiers;
    modifiers.flags = c.flags;
    fixture.view->ClickSelect(c.row, modifiers);
    EXPECT_EQ(fixture.Selected(), c.after);
    EXPECT_EQ(fixture.view->GetAnchorRow(), c.anchorAfter);
  }
}

// Under single selection, selecting 3 drops 1, and SelectAll(true) leaves nothing selected instead
// of one row.
TEST(UITreeView, SingleSelectionKeepsOneRow) {
  InputFixture fixture(10);
  fixture.view->SetMultipleSelection(false);
  fixture.view->SetRowSelected(1, true);
  fixture.view->SetRowSelected(3, true);
  EXPECT_EQ(fixture.Selected(), Rows{3});
  fixture.view->SelectAll(true);
  EXPECT_EQ(fixture.Selected(), Rows{});
  EXPECT_TRUE(fixture.Key(1)) << "Ctrl+A typed is taken but changes nothing";
  EXPECT_EQ(fixture.Selected(), Rows{});
}

// A page-move trace: the view sits at -160, so row 10 covers 0 to 16 and row 19 covers 144 to 160,
// while the root's bottom at 168 cuts row 20. Page down from 12 goes to 19, the last whole row;
// from 19 it moves ten rows to 29, and from 35 it stops at 39.
TEST(UITreeView, KeysMoveTheSelection) {
  struct Case {
    const char* name;
    Rows before;
    char code;
    uint32_t flags;
    Rows after;
    bool everyRow = false;
  };
  // 40 rows; rows 10 to 19 are wholly visible and row 20 partly.
  const Case kCases[] = {
      {"DownWithoutSelectionTakesTheFirst", {}, 31, kNav, {0}},
      {"DownOnTheLastDoesNothing", {39}, 31, kNav, {39}},
      {"UpOnTheFirstDoesNothing", {0}, 30, kNav, {0}},
      {"ShiftDownExtends", {4}, 31, kNav | kShift, {4, 5}},
      {"PageDownToTheLastVisible", {12}, 12, kNav, {19}},
      {"PageDownByAPage", {19}, 12, kNav, {29}},
      {"PageDownStopsAtTheLast", {35}, 12, kNav, {39}},
      {"PageUpToTheFirstVisible", {15}, 11, kNav, {10}},
      {"PageUpByAPage", {10}, 11, kNav, {0}},
      {"Home", {15}, 1, kNav, {0}},
      {"End", {15}, 4, kNav, {39}},
      {"ShiftEndKeepsTheRest", {3, 36}, 4, kNav | kShift, {3, 36, 37, 38, 39}},
      {"ShiftHome", {3}, 1, kNav | kShift, {0, 1, 2, 3}},
      {"CtrlATyped", {3}, 1, kCtrl, {}, true},
      {"CtrlA", {3}, 'a', kCtrl, {}, true},
      {"TypedEndIsNoMove", {3}, 4, 0, {3}},
  };
  // The expected result for both Ctrl+A cases.
  Rows all;
  for (int32_t i = 0; i < 40; ++i) {
    all.push_back(i);
  }
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The view's top 160 pixels lie above the root, whose bottom cuts row 20 at 168.
    InputFixture fixture(40, -160, 168);
    fixture.Select(c.before);
    // Every key in the table is taken, even TypedEndIsNoMove, which selects nothing new.
    EXPECT_TRUE(fixture.Key(c.code, c.flags));
    EXPECT_EQ(fixture.Selected(), c.everyRow ? all : c.after);
  }
}

// Enter and the next two codes are refused. The single byte 0xC3 is refused, while the two-byte
// text beginning with it is taken, and so is 'x' even though no row matches.
TEST(UITreeView, KeysThatAreNotTaken) {
  InputFixture fixture(5);
  EXPECT_FALSE(fixture.Key(13)) << "Enter goes to the default button";
  EXPECT_FALSE(fixture.Key(27));
  EXPECT_FALSE(fixture.Key(9));
  EXPECT_FALSE(fixture.Key(static_cast<char>(0xC3)));
  EXPECT_TRUE(fixture.Key('x'));
  UIKeyInput twoBytes;
  twoBytes.text = CXString("\xC3\xA9");
  EXPECT_TRUE(fixture.view->KeyEvent(twoBytes));
}

// Only the navigation forms of the two codes send delete-selected. Typed forms are still taken,
// but nothing is sent.
TEST(UITreeView, BackspaceAndDeleteAskForDeletion) {
  struct Case {
    const char* name;
    char code;
    uint32_t flags;
    bool asks;
  };
  const Case kCases[] = {
      {"Backspace", 8, kNav, true},
      {"Delete", 127, kNav, true},
      {"TypedBackspace", 8, 0, false},
      {"TypedDelete", 127, 0, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    InputFixture fixture(5);
    fixture.Select({2});
    EXPECT_TRUE(fixture.Key(c.code, c.flags));
    EXPECT_EQ(fixture.Sent("delete-selected"), c.asks);
    EXPECT_EQ(fixture.Selected(), Rows{2}) << "the owner deletes, not the view";
  }
}

// Row 1 is made expandable by hand; expanding it calls ExpandRow, which adds the level-2 child.
TEST(UITreeView, LeftCollapsesThenSelectsTheParent) {
  InputFixture fixture(3);
  UITreeViewRow* parent = fixture.view->GetRow(1);
  parent->expandable = true;
  fixture.view->SetRowExpanded(1, true);  // Inserts "child" as row 2.
  ASSERT_EQ(fixture.view->GetRowCount(), 4);
  fixture.view->SetRowExpanded(2, true);  // Not expandable: nothing.
  ASSERT_EQ(fixture.view->GetRowCount(), 4);

  fixture.Select({2});
  // The selected child is a leaf, so the first Left press moves the selection and the anchor to
  // its parent, row 1.
  EXPECT_TRUE(fixture.Key(28, kNav));
  EXPECT_EQ(fixture.Selected(), Rows{1}) << "a selected leaf selects its parent";
  EXPECT_EQ(fixture.view->GetAnchorRow(), 1);

  // Row 1 is now selected and expanded, so Left collapses it.
  EXPECT_TRUE(fixture.Key(28, kNav));
  EXPECT_FALSE(fixture.view->IsRowExpanded(1));
  EXPECT_EQ(fixture.view->GetRowCount(), 3) << "the child went";
  EXPECT_EQ(fixture.Selected(), Rows{1}) << "collapsing keeps the selection";

  // As a navigation key, 29 expands the selected row 1 again and reinserts the child.
  EXPECT_TRUE(fixture.Key(29, kNav));
  EXPECT_TRUE(fixture.view->IsRowExpanded(1));
  EXPECT_EQ(fixture.view->GetRowCount(), 4);

  fixture.Select({0});
  EXPECT_TRUE(fixture.Key(28, kNav));
  EXPECT_EQ(fixture.Selected(), Rows{0}) << "a top-level row has no parent";
}

// A typed trace: 'b' gives prefix "b", which matches "berry" (row 2) first. After exactly 1000 ms,
// 'L' extends the prefix to "bl", showing that it is lowercased, and "blue" is chosen. After 1001
// ms the prefix restarts as "a". With four rows each key makes four queries, so queries 0, 4, 8
// and 12 are the first of each key.
TEST(UITreeView, TypeAheadPrefixRestartsAfterASecond) {
  InputFixture fixture(0);
  for (const char* text : {"apple", "Banana", "berry", "blue"}) {
    fixture.view->InsertRow(-1, text);
  }
  fixture.Key('b');
  EXPECT_EQ(fixture.Selected(), Rows{2}) << "the first row of the best score: 'Banana' is no match";
  fixture.time.Advance(1000);
  fixture.Key('L');
  EXPECT_EQ(fixture.Selected(), Rows{3});
  fixture.time.Advance(1001);
  fixture.Key('a');
  EXPECT_EQ(fixture.Selected(), Rows{0});
  fixture.Key('x');
  EXPECT_EQ(fixture.Selected(), Rows{0}) << "no match changes nothing";
  fixture.Key('p', kCtrl);  // A chord empties the prefix.
  fixture.Key(' ');
  EXPECT_EQ(fixture.view->prefixes.back(), "") << "a space alone trims to nothing";
  EXPECT_EQ(fixture.view->prefixes[0], "b");
  EXPECT_EQ(fixture.view->prefixes[4], "bl");
  EXPECT_EQ(fixture.view->prefixes[8], "a");
  EXPECT_EQ(fixture.view->prefixes[12], "ax");
}

// The status answer depends on whether rows exist, but the command itself answers 0 either way and
// selects every row, which is zero rows for the empty view.
TEST(UITreeView, SelectAllCommandAndItsStatus) {
  struct Case {
    const char* name;
    int rows;
    int32_t status;
  };
  const Case kCases[] = {{"WithRows", 3, 0}, {"WithoutRows", 0, -11}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    InputFixture fixture(c.rows);
    CXMessageStringParam status("update-command-status", nullptr, "edit-select-all");
    EXPECT_EQ(fixture.view->HandleMessage(status), c.status);
    CXMessage command("edit-select-all", nullptr);
    EXPECT_EQ(fixture.view->HandleMessage(command), 0);
    EXPECT_EQ(fixture.view->CountSelectedRows(), c.rows);
  }
}

TEST(UITreeView, PressSelectsAndReleaseReducesTheSelection) {
  InputFixture fixture(10);
  // y = 53 lies in row 3, which spans 48 to 64.
  fixture.Mouse(kMousePress, 50, 3 * 16 + 5);
  EXPECT_EQ(fixture.Selected(), Rows{3}) << "at the press";
  EXPECT_FALSE(fixture.Sent("UITreeView::tracking-complete"));
  fixture.Mouse(kMouseRelease, 50, 3 * 16 + 5);
  EXPECT_TRUE(fixture.Sent("UITreeView::tracking-complete"));

  fixture.Select({2, 3, 4});
  fixture.messages.clear();
  // Keeps this press apart from the first in fake time.
  fixture.time.Advance(2000);
  fixture.Mouse(kMousePress, 50, 3 * 16 + 5);
  EXPECT_EQ(fixture.Selected(), (Rows{2, 3, 4})) << "the press keeps it for a drag";
  fixture.Mouse(kMouseRelease, 50, 3 * 16 + 5);
  EXPECT_EQ(fixture.Selected(), Rows{3});
  EXPECT_TRUE(fixture.Sent("UITreeView::tracking-complete"));

  fixture.Select({2, 3, 4});
  // Row 3 is already selected, so a Ctrl click removes it and leaves {2, 4}.
  fixture.Mouse(kMousePress, 50, 3 * 16 + 5, kCtrl);
  fixture.Mouse(kMouseRelease, 50, 3 * 16 + 5, kCtrl);
  EXPECT_EQ(fixture.Selected(), (Rows{2, 4})) << "a Ctrl release leaves the selection";
}

// Presses at y = 50 on selected row 3. Six pixels on both axes is 8.49 pixels in a straight line
// yet starts no drag, so the distance is not measured in a straight line. Nine pixels along one
// axis does start one. In these cases effect 2 leads to delete-selected and effect 1 does not.
TEST(UITreeView, DragStartsBeyondEightPixelsFromASelectedRow) {
  struct Case {
    const char* name;
    int32_t dx;
    int32_t dy;
    bool provides;
    int32_t effect;
    bool drags;
    bool deletes;
  };
  const Case kCases[] = {
      {"ExactlyEight", 8, 0, true, 2, false, false},
      {"DiagonalWithinEight", 6, 6, true, 2, false, false},
      {"NinePixelsMoved", 9, 0, true, 2, true, true},
      {"NinePixelsCopied", 0, 9, true, 1, true, false},
      {"NoPayload", 9, 0, false, 2, false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    InputFixture fixture(10);
    StandInDragLoop loop(c.effect);
    fixture.view->providesDrag = c.provides;
    fixture.Select({2, 3, 4});
    fixture.Mouse(kMousePress, 50, 3 * 16 + 2);
    fixture.Mouse(kMouseDrag, 50 + c.dx, 3 * 16 + 2 + c.dy);
    EXPECT_EQ(g_dragRuns, c.drags ? 1 : 0);
    EXPECT_EQ(fixture.view->dragsFinished, c.drags ? 1 : 0);
    EXPECT_EQ(fixture.Sent("delete-selected"), c.deletes);
    if (c.drags) {
      // The offset given to PrepareDrag is the movement from the press point.
      EXPECT_EQ(fixture.view->dragOffsets.back(), Vector2i(c.dx, c.dy));
    }
    fixture.Mouse(kMouseRelease, 50 + c.dx, 3 * 16 + 2 + c.dy);
    // After a drag the release keeps all three rows; without one, the release reduces the
    // selection to the pressed row.
    EXPECT_EQ(fixture.Selected(), c.drags ? Rows({2, 3, 4}) : Rows({3}))
        << "a drag consumes the press";
  }
}

TEST(UITreeView, PanScrollsAndItsCancelRestoresThePressedRow) {
  // Records wheel input, so the pan's scrolling can be read as pixel deltas.
  class WheelRoot : public TestWindow {
   public:
    using TestWindow::TestWindow;
    void ScrollWheel(const UIScrollInput& input) override { deltas.push_back(input.pixelDelta); }
    std::vector<Vector2i> deltas;
  };
  InputFixture fixture(10);
  auto* root = MakeRoot<WheelRoot>(400, 400);
  ScopedTree tree(root);
  // The view moves into the wheel-recording root, and the pan reaches that root's ScrollWheel.
  root->AddChild(fixture.view, nullptr);
  fixture.view->SetDragPans(true);
  fixture.Mouse(kMousePress, 50, 3 * 16 + 2);
  EXPECT_EQ(fixture.Selected(), Rows{3});
  fixture.Mouse(kMouseDrag, 50, 3 * 16 + 10);  // 8 pixels: no pan yet.
  EXPECT_TRUE(root->deltas.empty());
  // Nine pixels crosses the threshold, and the first delta runs from the press point: 59 - 50 = 9.
  fixture.Mouse(kMouseDrag, 50, 3 * 16 + 11);
  EXPECT_EQ(root->deltas, std::vector<Vector2i>{Vector2i(0, 9)});
  // Row 3 was unselected before the press, so the pan's cancel leaves nothing selected.
  EXPECT_EQ(fixture.Selected(), Rows{}) << "the row's state before the press";
  fixture.Mouse(kMouseDrag, 50, 3 * 16 + 15);
  EXPECT_EQ(root->deltas.back(), Vector2i(0, 4)) << "from the last pan position";
  fixture.Mouse(kMouseRelease, 50, 3 * 16 + 15);
  EXPECT_EQ(fixture.Selected(), Rows{});
  // A release that ends a pan reports no completed tracking.
  EXPECT_FALSE(fixture.Sent("UITreeView::tracking-complete"));
}

// y = 20 lies in row 1. At x = 5 the row has no disclosure part and the text starts at x = 10, so
// no row is reported. y = 90 lies below the fifth row's end at 80. Leaving the view reports -1 in
// all three fields.
TEST(UITreeView, HoverReportsTheRowAndLeaving) {
  InputFixture fixture(5);
  fixture.Mouse(kMouseHover, 50, 20);
  fixture.Mouse(kMouseHover, 5, 20);   // Row 1 has no disclosure part: no part.
  fixture.Mouse(kMouseHover, 50, 90);  // Below the rows.
  fixture.view->MouseExited();
  const std::vector<std::vector<int32_t>> expected = {
      {1, 50, 20}, {-1, 5, 20}, {-1, 50, 90}, {-1, -1, -1}};
  EXPECT_EQ(fixture.hovers, expected);
}

TEST(UITreeView, DisclosureTogglesWithoutSelecting) {
  InputFixture fixture(3);
  fixture.view->GetRow(1)->expandable = true;
  fixture.Select({0});
  // A press on the disclosure part expands the row at once, before the release.
  fixture.Mouse(kMousePress, 5, 16 + 5);
  EXPECT_TRUE(fixture.view->IsRowExpanded(1));
  EXPECT_EQ(fixture.view->GetRowCount(), 4);
  fixture.Mouse(kMouseRelease, 5, 16 + 5);
  EXPECT_EQ(fixture.Selected(), Rows{0}) << "the release leaves the selection alone";
  // Keeps this press apart from the first in fake time.
  fixture.time.Advance(2000);
  fixture.Mouse(kMousePress, 5, 16 + 5);
  fixture.Mouse(kMouseRelease, 5, 16 + 5);
  EXPECT_FALSE(fixture.view->IsRowExpanded(1));
  EXPECT_EQ(fixture.view->GetRowCount(), 3);
}

// The sequence is a press, a release 50 ms later, then a double click 100 ms after that, all on
// row 2 at y = 36. Row 2 is expandable, so x = 5 hits its disclosure part and x = 50 its text.
TEST(UITreeView, DoubleTapReportsTheRowExceptOnTheDisclosure) {
  struct Case {
    const char* name;
    int32_t x;
    bool reported;
  };
  const Case kCases[] = {{"OnTheText", 50, true}, {"OnTheDisclosure", 5, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    InputFixture fixture(3);
    fixture.view->GetRow(2)->expandable = true;
    fixture.Mouse(kMousePress, c.x, 2 * 16 + 4);
    fixture.time.Advance(50);
    fixture.Mouse(kMouseRelease, c.x, 2 * 16 + 4);
    fixture.time.Advance(100);
    fixture.Mouse(kMouseDoubleClick, c.x, 2 * 16 + 4);
    EXPECT_EQ(fixture.Sent("UITreeView::double-click-row 2"), c.reported);
    fixture.Mouse(kMouseRelease, c.x, 2 * 16 + 4);
    // Runs any timers due a second later, so a tap timer left by the first press would fire here.
    fixture.time.Tick(1000);
    EXPECT_TRUE(fixture.view->editorRequests.empty()) << "a double click is no tap";
  }
}

// The release comes 50 ms after the press. Tick(500) fires nothing and one more millisecond fires
// the tap, so the timer falls due just over 500 ms after the release.
TEST(UITreeView, TapEditsOnlyARowSelectedBeforeThePress) {
  InputFixture fixture(5);
  fixture.Mouse(kMousePress, 50, 3 * 16 + 4);
  fixture.time.Advance(50);
  fixture.Mouse(kMouseRelease, 50, 3 * 16 + 4);
  fixture.time.Tick(500);
  EXPECT_TRUE(fixture.view->editorRequests.empty()) << "500 ms is not yet a tap";
  fixture.time.Tick(1);
  // Row 3 was unselected before this press, so the tap selects it and asks for no editor.
  EXPECT_EQ(fixture.Selected(), Rows{3});
  EXPECT_TRUE(fixture.view->editorRequests.empty()) << "the first tap only selects";

  fixture.time.Advance(1000);
  fixture.Mouse(kMousePress, 50, 3 * 16 + 4);
  fixture.time.Advance(50);
  fixture.Mouse(kMouseRelease, 50, 3 * 16 + 4);
  // Row 3 is now already selected, so this tap asks for an editor of row 3, part 1.
  fixture.time.Tick(501);
  ASSERT_EQ(fixture.view->editorRequests.size(), 1u);
  EXPECT_EQ(fixture.view->editorRequests[0], std::make_pair(3, 1));

  fixture.time.Advance(1000);
  fixture.Mouse(kMousePress, 50, 3 * 16 + 4);
  fixture.time.Advance(50);
  fixture.Mouse(kMouseRelease, 50, 3 * 16 + 4);
  // The key also moves the selection, but what matters is that no second request follows.
  fixture.Key(31, kNav);  // A key in between cancels the pending tap.
  fixture.time.Tick(501);
  EXPECT_EQ(fixture.view->editorRequests.size(), 1u);
}

TEST(UITreeView, ContextMenuSelectsTheRowAndSendsTheChoice) {
  struct Case {
    const char* name;
    Rows before;
    int32_t y;
    bool allowEmpty;
    bool handled;
    Rows after;
  };
  // y = 67 lies in row 4 and y = 35 in selected row 2. y = 100 lies below the five rows but inside
  // the 160-pixel view.
  const Case kCases[] = {
      {"UnselectedRowAlone", {1, 2}, 4 * 16 + 3, true, true, {4}},
      {"SelectedRowKeepsTheSelection", {1, 2}, 2 * 16 + 3, true, true, {1, 2}},
      {"BelowTheRowsClears", {1, 2}, 100, true, true, {}},
      {"BelowTheRowsWithoutEmptyIsNotTaken", {1, 2}, 100, false, false, {1, 2}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    InputFixture fixture(5);
    StandInMenu menu(1);
    fixture.view->SetAllowEmptySelection(c.allowEmpty);
    fixture.Select(c.before);
    // The first point is in view coordinates; the second is passed on with the menu.
    EXPECT_EQ(fixture.view->ContextMenuEvent(Vector2i(50, c.y), Vector2i(300, 300)), c.handled);
    EXPECT_EQ(fixture.Selected(), c.after);
    if (c.handled) {
      EXPECT_EQ(g_menuItems, std::vector<std::string>{"Remove"});
      EXPECT_TRUE(fixture.Sent("prepare-contextual-menu"));
      EXPECT_TRUE(fixture.Sent("remove-rows")) << "the chosen item's command reaches the view";
    } else {
      // A context click that is not taken sends nothing at all, not even the menu's preparation.
      EXPECT_TRUE(fixture.messages.empty());
    }
  }
}

TEST(UITreeView, PressDeactivationAndMenuCommitAfterTheEvent) {
  struct Case {
    const char* name;
    std::function<void(InputFixture&)> act;
  };
  // Each case must leave the open editor in place until the queue is drained. The context menu
  // chooses nothing (StandInMenu(0)), so only the close is observed.
  const Case kCases[] = {
      {"PressInTheView", [](InputFixture& f) { f.Mouse(kMousePress, 50, 2 * 16 + 3); }},
      {"WindowDeactivation", [](InputFixture& f) { f.view->SetWindowActive(false); }},
      {"ContextMenu",
       [](InputFixture& f) {
         static_cast<void>(f.view->ContextMenuEvent(Vector2i(50, 16 + 3), Vector2i(0, 0)));
       }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    InputFixture fixture(5);
    StandInMenu menu(0);
    UIElement* editor = fixture.OpenEditor();
    ASSERT_NE(editor, nullptr);
    // The editor becomes the view's first child.
    EXPECT_EQ(fixture.view->GetFirstChild(), editor);
    c.act(fixture);
    EXPECT_EQ(fixture.view->GetEditor(), editor) << "closed after the event, not inside it";
    EXPECT_TRUE(fixture.commits.empty());
    // Draining the queue runs the posted close, which commits row 1, part 1 and removes the
    // editor.
    InputFixture::RunQueued();
    EXPECT_EQ(fixture.commits, std::vector<std::string>{"1/1"});
    EXPECT_EQ(fixture.view->GetEditor(), nullptr);
  }
}

TEST(UITreeView, SecondAndLateClosesDoNothing) {
  InputFixture fixture(5);
  ASSERT_NE(fixture.OpenEditor(), nullptr);
  // Three closes are posted for one editor; only the first has any effect.
  fixture.view->PostCommitEdit();
  fixture.view->PostCommitEdit();
  fixture.view->PostCancelEdit();
  InputFixture::RunQueued();
  EXPECT_EQ(fixture.commits, std::vector<std::string>{"1/1"}) << "the first close counts";

  ASSERT_NE(fixture.OpenEditor(), nullptr);
  fixture.view->PostCommitEdit();  // For this editor, which the removal closes first.
  // Removing all rows commits the open editor at once, so the count rises to 2 before the queue is
  // drained.
  fixture.view->RemoveAllRows();
  EXPECT_EQ(fixture.commits.size(), 2u);
  // Row 1 must exist again before OpenEditor can select it.
  fixture.view->InsertRow(-1, "a");
  fixture.view->InsertRow(-1, "b");
  UIElement* another = fixture.OpenEditor();
  ASSERT_NE(another, nullptr);
  InputFixture::RunQueued();
  EXPECT_EQ(fixture.view->GetEditor(), another) << "a late close leaves a newer editor open";
  EXPECT_EQ(fixture.commits.size(), 2u);

  fixture.view->PostCancelEdit();
  fixture.view->Destroy();  // Commits the open editor; the queued close finds nothing.
  fixture.view = nullptr;
  InputFixture::RunQueued();
  EXPECT_EQ(fixture.commits.size(), 3u);
}

TEST(UITreeView, DropMessagesShowTheTargetRow) {
  InputFixture fixture(5);
  fixture.view->dropRow = 3;
  fixture.Select({0, 1});
  CXOSSoupDrag drag;
  auto send = [&](const char* name, int32_t y) {
    CXMessageDrag message(name, fixture.view, &drag, Vector2i(50, y));
    return fixture.view->HandleMessage(message);
  };
  // Dropping on row 1 is refused, but because row 1 is already selected, the selection stays as it
  // is.
  EXPECT_EQ(send("Drag-Within", 1 * 16 + 3), 0);
  EXPECT_EQ(fixture.Selected(), (Rows{0, 1})) << "over a selected row nothing changes";
  // Row 3 accepts the drop and becomes the only selected row.
  EXPECT_EQ(send("Drag-Within", 3 * 16 + 3), 0);
  EXPECT_EQ(fixture.Selected(), Rows{3});
  EXPECT_EQ(send("Drag-Within", 2 * 16 + 3), 0);
  EXPECT_EQ(fixture.Selected(), Rows{}) << "a row that takes no drop";
  fixture.Select({3});
  // Leaving clears the row selected for the drop.
  EXPECT_EQ(send("Drag-Leave", 0), 0);
  EXPECT_EQ(fixture.Selected(), Rows{});

  fixture.Select({2});
  // A second handler takes Drag-Enter, so the view sees that the entry was accepted.
  fixture.view->AddMessageHandler([](CXMessage& message) {
    return message.GetName().Equals("Drag-Enter") ? 0 : kMessageNotHandled;
  });
  EXPECT_EQ(send("Drag-Enter", 3), 0);
  EXPECT_EQ(fixture.Selected(), Rows{}) << "an accepted entry clears the selection";
  // Nothing takes the receive, so its answer is not handled.
  EXPECT_EQ(send("Drag-Receive", 3), kMessageNotHandled);
}

// In each case the handler destroys the view on one named message, in the middle of the view's own
// handling of the event.
TEST(UITreeView, SurvivesAHandlerThatDestroysIt) {
  struct Case {
    const char* name;
    const char* destroyingMessage;
    std::function<void(InputFixture&)> act;
  };
  const Case kCases[] = {
      {"HoverMessage", "UITreeView::hover", [](InputFixture& f) { f.Mouse(kMouseHover, 50, 20); }},
      {"TrackingComplete", "UITreeView::tracking-complete",
       [](InputFixture& f) {
         f.Mouse(kMousePress, 50, 20);
         f.Mouse(kMouseRelease, 50, 20);
       }},
      {"DoubleTap", "UITreeView::double-click-row",
       [](InputFixture& f) {
         f.Mouse(kMousePress, 50, 20);
         f.Mouse(kMouseRelease, 50, 20);
         f.Mouse(kMouseDoubleClick, 50, 20);
       }},
      {"DeleteKey", "delete-selected", [](InputFixture& f) { f.Key(127, kNav); }},
      {"MovedDrag", "delete-selected",
       [](InputFixture& f) {
         f.Select({1});
         f.Mouse(kMousePress, 50, 20);
         f.Mouse(kMouseDrag, 70, 20);
       }},
      {"ContextMenuPreparation", "prepare-contextual-menu",
       [](InputFixture& f) {
         static_cast<void>(f.view->ContextMenuEvent(Vector2i(50, 20), Vector2i(0, 0)));
       }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    InputFixture fixture(5);
    // Effect 2 lets the MovedDrag case reach delete-selected, as NinePixelsMoved does.
    StandInDragLoop loop(2);
    // Installed so the context-menu case runs no real menu; g_menuItems staying empty shows that
    // no menu was shown after the view went.
    StandInMenu menu(0);
    fixture.destroyOn = c.destroyingMessage;
    c.act(fixture);
    EXPECT_EQ(fixture.view, nullptr) << "the handler ran";
    // Every autolayout batch opened during the event must have been closed, even though the view
    // was destroyed partway through.
    EXPECT_FALSE(UIElement::IsInAutolayoutBatch()) << "every batch level was closed";
    EXPECT_TRUE(g_menuItems.empty()) << "no menu for a view that is gone";
  }
}

}  // namespace
