// UITreeViewTest.cpp - row geometry and the four height modes, update batches and their one
// "tree-view-updated", row removal, and row elements: recursion, recycling on a stepped clock
// and the queued destruction of discarded elements.
#include "controls/UITreeView.h"

#include "ui/UIWindowServices.h"
#include "ui/support/TestElements.h"
#include "concurrency/CXWorkerHost.h"
#include "foundation/support/TestLogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

// Read by the capture-free lambda that TestClock installs, so the lambda needs no state of its
// own; only the TestClock constructor and Advance change it.
int64_t g_nowMilliseconds = 0;

// Puts a clock in force that only the test moves.
class TestClock {
 public:
  // Every test starts from 1000000 ms, so elapsed times in a test are exact; the clock it replaces
  // is kept for the destructor.
  TestClock() {
    g_nowMilliseconds = 1000000;
    m_previous = UITreeView::ExchangeClock([] { return CXTime(g_nowMilliseconds); });
  }
  // Puts back the clock that was in force before. Copying is deleted so that only one object ever
  // restores it.
  ~TestClock() { UITreeView::ExchangeClock(m_previous); }
  TestClock(const TestClock&) = delete;
  TestClock& operator=(const TestClock&) = delete;

  // Reports the same time the installed clock gives the view, so RecycleRowElements can be handed
  // the view's own "now".
  CXTime Now() const { return CXTime(g_nowMilliseconds); }
  void Advance(int64_t milliseconds) { g_nowMilliseconds += milliseconds; }

 private:
  UITreeView::Clock m_previous = nullptr;
};

// Row elements are TestElements named "row<i>" whose preferred height the test chooses.
class TestTreeView : public UITreeView {
 public:
  // The journal is shared with every TestElement the view makes; the elements log lines such as
  // "destroyed row0 ...", which TreeFixture::Destroyed counts.
  explicit TestTreeView(std::vector<std::string>* journal) : m_journal(journal) {}

  // Counts every call, including those that return nullptr. When nestedRequest is set, it asks the
  // view for another row's element from inside this creation, and keeps the answer for the
  // recursion test. The element's PreferredHeight is what the measured height modes read. For
  // example, heights {{0, 10}, {1, 30}, {2, 20}} give rows of 10, 30 and 20 pixels, and any other
  // row gets defaultHeight (20 unless a test changes it).
  UIElement* CreateRowElement(int32_t index) override {
    ++created;
    if (nestedRequest >= 0) {
      nestedAnswer = GetRowUIElement(nestedRequest, true);
    }
    if (!makesElements) {
      return nullptr;
    }
    const std::string name = "row" + std::to_string(index);
    auto* element = new TestElement(name.c_str(), m_journal);
    element->Create();
    const auto height = heights.find(index);
    element->fixedMetrics[UIElementMetric::PreferredHeight] =
        height != heights.end() ? height->second : defaultHeight;
    return element;
  }
  // Indices are recorded in call order. RemoveRowsClampsToTheRows expects them from the last row
  // down: removing 2 to 4 of four rows logs 3, then 2.
  void RowRemoving(int32_t index) override { removing.push_back(index); }

  bool makesElements = true;
  int32_t defaultHeight = 20;
  std::map<int32_t, int32_t> heights;
  int created = 0;
  int32_t nestedRequest = -1;
  // Starts non-null, so EXPECT_EQ(nestedAnswer, nullptr) passes only if the nested request really
  // ran and was refused. The value is never dereferenced.
  UIElement* nestedAnswer = reinterpret_cast<UIElement*>(1);
  std::vector<int32_t> removing;

 private:
  std::vector<std::string>* m_journal;  // The test's; outlives the view.
};

// A windowless view of 200 x 100 in a shown root, with the flags of every "tree-view-updated".
struct TreeFixture {
  // The view is windowless and 200 x 100 in a 400 x 400 root. Each "tree-view-updated" message has
  // its flags appended to updates, and the handler leaves the message unhandled.
  TreeFixture() : root(MakeRoot<TestWindow>(400, 400)) {
    view = new TestTreeView(&journal);
    view->SetWindowKind(kWindowKindWindowless);
    view->Create();
    root->AddChild(view, nullptr);
    view->SetFrame(0, 0, 200, 100, kAnchorNear, kAnchorNear);
    view->AddMessageHandler([this](CXMessage& message) {
      if (message.GetName() == CXString("tree-view-updated")) {
        updates.push_back(static_cast<CXMessageTreeViewUpdated&>(message).GetFlags());
      }
      return kMessageNotHandled;
    });
  }

  // Appends rows "r0", "r1", and so on. Each InsertRow outside a batch sends its own update, which
  // is why tests clear updates after calling this.
  void AddRows(int count) {
    for (int i = 0; i < count; ++i) {
      view->InsertRow(-1, ("r" + std::to_string(i)).c_str());
    }
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (int32_t i = 0; i < view->GetRowCount(); ++i) {
      texts.emplace_back(view->GetRowText(i).GetData());
    }
    return texts;
  }
  // rfind(..., 0) == 0 is a prefix test. The trailing space keeps "row1" from also counting lines
  // about "row10".
  int Destroyed(const std::string& name) const {
    return static_cast<int>(std::count_if(journal.begin(), journal.end(), [&](const auto& line) {
      return line.rfind("destroyed " + name + " ", 0) == 0;
    }));
  }

  std::vector<std::string> journal;  // Declared first: elements write into it as they go.
  TestWindow* root;
  ScopedTree tree{root};
  TestTreeView* view = nullptr;
  std::vector<int32_t> updates;
};

// Window services that name a window and the element holding the focus inside it.
class FocusServices : public UIWindowServices {
 public:
  // Installs itself as the global window services on construction and removes them on destruction,
  // so it must live inside the test that uses it. It answers every element with the same window
  // and focused element, whatever the argument.
  FocusServices(UIElement* window, UIElement* focused) : m_window(window), m_focused(focused) {
    UIWindowServices::Set(this);
  }
  ~FocusServices() override { UIWindowServices::Set(nullptr); }
  UIElement* FindEnclosingWindow(UIElement* /*element*/) override { return m_window; }
  UIElement* GetFocusedElementWithin(UIElement* /*element*/) override { return m_focused; }

 private:
  UIElement* m_window;
  UIElement* m_focused;
};

// Discarded row elements are destroyed only when this queue is drained, so tests call it to
// observe the destruction.
void RunQueuedWork() {
  CXWorkerHost::GetGlobal()->DrainOwnQueue();
}

// The row index is y divided by the height, with no upper bound. With 16-pixel rows, y 31 gives
// 31/16 = 1 and y 70 gives 4, past the three rows; an empty view still gives 40/16 = 2. A negative
// y gives -1, and a height of 0 gives row 0 rather than a division.
TEST(UITreeView, FixedModeGeometry) {
  struct Case {
    const char* name;
    int rows;
    int32_t height;
    int32_t y;
    int32_t expectedRow;
  };
  const Case kCases[] = {
      {"EmptyViewPastTheEnd", 0, 16, 40, 2},
      {"AboveTheTop", 3, 16, -1, -1},
      {"FirstPixel", 3, 16, 0, 0},
      {"LastPixelOfRowOne", 3, 16, 31, 1},
      {"InsideTheLastRow", 3, 16, 40, 2},
      {"PastTheEnd", 3, 16, 70, 4},
      {"ZeroHeightGivesRowZero", 3, 0, 70, 0},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    TreeFixture fixture;
    fixture.view->SetRowHeightMode(UITreeViewRowHeightMode::Fixed, row.height);
    fixture.AddRows(row.rows);
    EXPECT_EQ(fixture.view->GetRowAtPoint(Vector2i(5, row.y)), row.expectedRow);
    // Content height and preferred height are both the row count times the height, e.g. 3 x 16 =
    // 48.
    EXPECT_EQ(fixture.view->GetContentHeight(true), row.rows * row.height);
    EXPECT_EQ(fixture.view->GetMetric(UIElementMetric::PreferredHeight, nullptr),
              row.rows * row.height);
  }
  // This fixture sets no height mode, and its boxes show 16-pixel rows: rows 1 to 3 span y 16 to
  // 48.
  TreeFixture fixture;
  fixture.AddRows(3);
  EXPECT_EQ(fixture.view->GetRowsRect(1, 3), Box2i(0, 16, 200, 48));
  EXPECT_EQ(fixture.view->GetRowOrigin(2), Vector2i(0, 32));
  // A negative row index clamps to the origin of row 0.
  EXPECT_EQ(fixture.view->GetRowOrigin(-4), Vector2i(0, 0));
  // An end before the first row gives an empty box rather than a negative one.
  EXPECT_TRUE(fixture.view->GetRowsRect(2, 1).m_isEmpty);
  // The trailing rect is the one cell right after the last row: 48 to 64.
  EXPECT_EQ(fixture.view->GetTrailingRect(), Box2i(0, 48, 200, 64));
}

// Unique and Cached stack the measured heights, giving tops 0, 10 and 10 + 30 = 40, and a bottom
// at 60; y 39 is still in row 1 and y 40 starts row 2. Shared measures row 0 once (10) and uses
// that for every row: tops 0, 10, 20 and 30, so y 25 falls in row 2.
TEST(UITreeView, MeasuredModesGiveRowGeometry) {
  // Rows of 10, 30 and 20 pixels; the fallback height H is 16.
  struct Case {
    const char* name;
    UITreeViewRowHeightMode mode;
    int32_t tops[4];  // Origins of rows 0 to 3 (3 is the cell after the last row).
    int32_t pointY;
    int32_t rowAtPoint;
  };
  const Case kCases[] = {
      {"UniqueMeasuresEachRow", UITreeViewRowHeightMode::Unique, {0, 10, 40, 60}, 39, 1},
      {"CachedMeasuresEachRow", UITreeViewRowHeightMode::Cached, {0, 10, 40, 60}, 40, 2},
      {"SharedTakesTheFirstMeasured", UITreeViewRowHeightMode::Shared, {0, 10, 20, 30}, 25, 2},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    TreeFixture fixture;
    fixture.view->heights = {{0, 10}, {1, 30}, {2, 20}};
    fixture.AddRows(3);
    // The mode is set after the rows exist, so the heights come from the row elements'
    // PreferredHeight and not from 16.
    fixture.view->SetRowHeightMode(row.mode, 16);
    for (int32_t i = 0; i < 4; ++i) {
      EXPECT_EQ(fixture.view->GetRowOrigin(i).m_y, row.tops[i]) << "row " << i;
    }
    // With false, the content height is the bottom of the last row, the same as the origin of the
    // cell after it.
    EXPECT_EQ(fixture.view->GetContentHeight(false), row.tops[3]);
    EXPECT_EQ(fixture.view->GetRowAtPoint(Vector2i(5, row.pointY)), row.rowAtPoint);
    EXPECT_EQ(fixture.view->GetRowAtPoint(Vector2i(5, -3)), -1);
  }
}

// The rows end at 10 + 30 = 40. Below that, each 16-pixel cell counts as one more row: y 40 to 55
// is row 2, and y 56 to 71 is row 3.
TEST(UITreeView, RowsPastTheEndUseTheFallbackHeight) {
  TreeFixture fixture;
  fixture.view->heights = {{0, 10}, {1, 30}};
  fixture.AddRows(2);
  fixture.view->SetRowHeightMode(UITreeViewRowHeightMode::Unique, 16);
  // Bottom of the last row is 40; below it the count grows by one per 16 pixels.
  EXPECT_EQ(fixture.view->GetRowAtPoint(Vector2i(5, 40)), 2);
  EXPECT_EQ(fixture.view->GetRowAtPoint(Vector2i(5, 71)), 3);
  EXPECT_EQ(fixture.view->GetRowsRect(2, 3), Box2i(0, 40, 200, 56));
}

// The first Shared measurement takes the element's height of 20. Neither a new defaultHeight nor
// removing and re-adding the rows triggers another measurement.
TEST(UITreeView, SharedHeightIsMeasuredAgainOnlyAfterAReset) {
  TreeFixture fixture;
  fixture.AddRows(2);
  fixture.view->SetRowHeightMode(UITreeViewRowHeightMode::Shared, 0);
  EXPECT_EQ(fixture.view->GetRowHeight(1), 20);
  fixture.view->defaultHeight = 35;
  fixture.view->RemoveAllRows();
  fixture.AddRows(2);
  EXPECT_EQ(fixture.view->GetRowHeight(0), 20) << "no new measurement while it is positive";
  // Setting Shared with the height it already holds keeps 20 without measuring again.
  fixture.view->SetRowHeightMode(UITreeViewRowHeightMode::Shared, 20);  // Current values.
  EXPECT_EQ(fixture.view->GetRowHeight(0), 20);
  // A height of 0 clears the shared value, so the next query measures a freshly made element: 35.
  fixture.view->SetRowHeightMode(UITreeViewRowHeightMode::Shared, 0);
  EXPECT_EQ(fixture.view->GetRowHeight(0), 35);
}

// Before any measurement cachedHeight is -1. The first GetRowHeight measures and stores 20, which
// keeps answering after the element has been discarded and destroyed, with no new element made. A
// row added later is measured with the new defaultHeight of 50.
TEST(UITreeView, CachedHeightOutlivesTheDiscardedElement) {
  TestClock clock;
  TreeFixture fixture;
  fixture.AddRows(2);
  fixture.view->SetRowHeightMode(UITreeViewRowHeightMode::Cached, 16);
  EXPECT_EQ(fixture.view->GetRow(1)->cachedHeight, -1) << "never measured yet";
  EXPECT_EQ(fixture.view->GetRowHeight(1), 20);
  EXPECT_EQ(fixture.view->GetRow(1)->cachedHeight, 20);
  clock.Advance(6000);
  fixture.view->RecycleRowElements(clock.Now(), 0, 2);
  RunQueuedWork();
  ASSERT_EQ(fixture.view->GetRowUIElement(1, false), nullptr);
  const int created = fixture.view->created;
  fixture.view->defaultHeight = 50;
  EXPECT_EQ(fixture.view->GetRowHeight(1), 20);
  EXPECT_EQ(fixture.view->created, created) << "a cached height needs no element";
  fixture.view->InsertRow(-1, "new");
  EXPECT_EQ(fixture.view->GetRowHeight(2), 50);
}

// kSelection on its own yields flags 1, and row changes yield 2, so a batch with both sends one
// message with 3. A change that only touches kRowElements sends nothing, and so does an empty
// batch. Nested batches send a single message when the outermost EndUpdate runs.
TEST(UITreeView, OneUpdatedMessagePerOutermostBatch) {
  struct Case {
    const char* name;
    void (*act)(TreeFixture&);
    std::vector<int32_t> expected;
  };
  const Case kCases[] = {
      {"AppendOutsideABatch", [](TreeFixture& f) { f.view->InsertRow(5, "x"); }, {2}},
      {"InsertInsideTheListCarriesOnlyTwo", [](TreeFixture& f) { f.view->InsertRow(1, "x"); }, {2}},
      {"BatchOfManyChanges",
       [](TreeFixture& f) {
         f.view->BeginUpdate();
         f.view->InsertRow(0, "a");
         f.view->InsertRow(-1, "b");
         f.view->RemoveRow(1);
         f.view->NotifyUpdated(UITreeViewUpdateFlags::kSelection);
         f.view->EndUpdate();
       },
       {3}},
      {"NestedBatchesSendAtTheOutermostClose",
       [](TreeFixture& f) {
         f.view->BeginUpdate();
         f.view->BeginUpdate();
         f.view->NotifyUpdated(UITreeViewUpdateFlags::kSelection);
         f.view->EndUpdate();
         EXPECT_TRUE(f.updates.empty());
         f.view->EndUpdate();
       },
       {1}},
      {"RemoveAllRowsInsideAnOuterBatch",
       [](TreeFixture& f) {
         f.view->BeginUpdate();
         f.view->RemoveAllRows();
         EXPECT_TRUE(f.updates.empty());
         f.view->EndUpdate();
       },
       {2}},
      {"RemoveAllRowsAlone", [](TreeFixture& f) { f.view->RemoveAllRows(); }, {2}},
      {"RowElementsOnlyIsNotSent",
       [](TreeFixture& f) { f.view->NotifyUpdated(UITreeViewUpdateFlags::kRowElements); },
       {}},
      {"EmptyBatchSendsNothing",
       [](TreeFixture& f) {
         f.view->BeginUpdate();
         f.view->EndUpdate();
       },
       {}},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    TreeFixture fixture;
    fixture.AddRows(3);
    // AddRows has already sent one message per row; clearing them leaves only what the case's
    // action sends.
    fixture.updates.clear();
    row.act(fixture);
    EXPECT_EQ(fixture.updates, row.expected);
  }
}

// An index past the count (5 of 3) appends, and index 1 inserts before "r1". GetRowText returns an
// empty string for any index outside the rows, whether above the count or negative.
TEST(UITreeView, InsertRowPlacesOrAppends) {
  TreeFixture fixture;
  fixture.AddRows(3);
  fixture.view->InsertRow(5, "appended");
  fixture.view->InsertRow(1, "second");
  EXPECT_EQ(fixture.Texts(), (std::vector<std::string>{"r0", "second", "r1", "r2", "appended"}));
  EXPECT_STREQ(fixture.view->GetRowText(9).GetData(), "");
  EXPECT_STREQ(fixture.view->GetRowText(-1).GetData(), "");
}

// First is clamped to 0 and end to the row count; for example (2, 99) on four rows removes rows 2
// and 3. RowRemoving is called from the last removed row down. An end at or before first removes
// nothing and sends no message.
TEST(UITreeView, RemoveRowsClampsToTheRows) {
  struct Case {
    const char* name;
    int32_t first;
    int32_t end;
    std::vector<std::string> left;
    std::vector<int32_t> hooks;  // RowRemoving calls, in order.
  };
  const Case kCases[] = {
      {"FirstBelowZero", -3, 2, {"r2", "r3"}, {1, 0}},
      {"EndPastTheCount", 2, 99, {"r0", "r1"}, {3, 2}},
      {"EndBeforeFirst", 4, 2, {"r0", "r1", "r2", "r3"}, {}},
      {"EmptyRange", 1, 1, {"r0", "r1", "r2", "r3"}, {}},
      {"AllRows", -1, 4, {}, {3, 2, 1, 0}},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    TreeFixture fixture;
    fixture.AddRows(4);
    for (int32_t i = 0; i < 4; ++i) {
      // Every row is given an element first, so the journal shows exactly which elements a removal
      // destroys.
      ASSERT_NE(fixture.view->GetRowUIElement(i, true), nullptr);
    }
    fixture.updates.clear();
    fixture.view->RemoveRows(row.first, row.end);
    EXPECT_EQ(fixture.Texts(), row.left);
    EXPECT_EQ(fixture.view->removing, row.hooks);
    // A removal that takes any rows sends exactly one update; one that takes none sends zero.
    EXPECT_EQ(fixture.updates.size(), row.hooks.empty() ? 0u : 1u);
    for (int32_t i = 0; i < 4; ++i) {
      const bool removed = std::find(row.hooks.begin(), row.hooks.end(), i) != row.hooks.end();
      EXPECT_EQ(fixture.Destroyed("row" + std::to_string(i)), removed ? 1 : 0) << "row " << i;
    }
  }
}

// Rows are 10 and 30 high, and the new third row takes the default 20, so its cell is y 40 to 60.
// The insert's repaint measures every row in Cached mode, which makes three elements and sends
// three CreatedRowControl messages. Asking again for an existing element sends no message and
// returns the same element. The element becomes the view's first child, and row 3 does not exist,
// so it gets none even with create set.
TEST(UITreeView, RowElementTakesItsCellAndIsFirstChild) {
  TreeFixture fixture;
  fixture.view->heights = {{0, 10}, {1, 30}};
  fixture.AddRows(2);
  fixture.view->SetRowHeightMode(UITreeViewRowHeightMode::Cached, 16);
  int createdMessages = 0;
  fixture.view->AddMessageHandler([&](CXMessage& message) {
    createdMessages += message.GetName() == CXString("UITreeView::CreatedRowControl") ? 1 : 0;
    return kMessageNotHandled;
  });
  fixture.view->InsertRow(-1, "third");  // Repainting measures, and so makes, every row.
  EXPECT_EQ(createdMessages, 3);
  UIElement* element = fixture.view->GetRowUIElement(2, true);
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(createdMessages, 3);
  EXPECT_EQ(element->GetParent(), fixture.view);
  EXPECT_EQ(fixture.view->GetFirstChild(), element);
  EXPECT_EQ(element->GetFrameBox(), Box2i(0, 40, 200, 60));
  EXPECT_EQ(fixture.view->GetRowUIElement(2, true), element) << "one element per row";
  EXPECT_EQ(fixture.view->GetRowUIElement(3, true), nullptr);
}

TEST(UITreeView, RowElementsAreMadeForVisibleRowsOnly) {
  struct Case {
    const char* name;
    // For "LowerHalfCutOff", the view spans y 350 to 450 in the 400-pixel root, so only its top 50
    // pixels show. With 20-pixel rows that is rows 0 to 2; row 2 runs from y 40 and is only partly
    // shown.
    int32_t top;  // The view's top in the 400-pixel root: rows below the root are not visible.
    int32_t firstMade;
    int32_t lastMade;
  };
  const Case kCases[] = {
      {"WholeViewVisible", 0, 0, 4},   // 100 pixels of 20-pixel rows: rows 0 to 4.
      {"LowerHalfCutOff", 350, 0, 2},  // 50 pixels visible: rows 0 to 2 (row 2 from y 40).
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    TreeFixture fixture;
    fixture.view->SetFrame(0, row.top, 200, row.top + 100, kAnchorNear, kAnchorNear);
    fixture.view->SetRowHeightMode(UITreeViewRowHeightMode::Fixed, 20);
    fixture.view->makesElements = true;
    fixture.AddRows(10);
    ASSERT_NE(fixture.view->GetRowUIElement(0, true), nullptr);  // Rows now have elements.
    // After this layout, exactly the rows that overlap the visible part hold elements. Each
    // element's frame is its fixed cell; row 2, for example, gets 40 to 60.
    fixture.view->LayoutRowElements(true);
    for (int32_t i = 0; i < 10; ++i) {
      const bool made = fixture.view->GetRowUIElement(i, false) != nullptr;
      EXPECT_EQ(made, i >= row.firstMade && i <= row.lastMade) << "row " << i;
    }
    UIElement* fourth = fixture.view->GetRowUIElement(row.lastMade, false);
    ASSERT_NE(fourth, nullptr);
    EXPECT_EQ(fourth->GetFrameBox(), Box2i(0, row.lastMade * 20, 200, row.lastMade * 20 + 20));
  }
}

// Making row 0 asks for row 2 from inside CreateRowElement. That nested call returns nullptr and
// logs the recursion line, while the outer call still returns its element. Row 2 is left with no
// element.
TEST(UITreeView, RowElementRequestedWhileOneIsMadeIsRefused) {
  TestLogCapture log;
  TreeFixture fixture;
  fixture.AddRows(3);
  fixture.view->nestedRequest = 2;
  UIElement* outer = fixture.view->GetRowUIElement(0, true);
  EXPECT_NE(outer, nullptr);
  EXPECT_EQ(fixture.view->nestedAnswer, nullptr);
  EXPECT_EQ(fixture.view->GetRowUIElement(2, false), nullptr);
  const std::vector<std::string> lines = log.Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "UITreeView::GetRowUIElement> attempting recursion; skipping"),
            lines.end());
}

// An element is discarded once it has gone unused for 5000 ms: at 4999 ms both rows keep their
// elements, and at 5000 ms both lose them. When FocusServices reports a child of row one's element
// as focused, that element is kept even after 600000 ms, while row zero's is discarded.
TEST(UITreeView, RecyclesElementsUnusedForFiveSeconds) {
  struct Case {
    const char* name;
    int64_t elapsed;
    bool focusRowOne;
    bool discardedZero;
    bool discardedOne;
  };
  const Case kCases[] = {
      {"JustUnderFiveSeconds", 4999, false, false, false},
      {"FiveSeconds", 5000, false, true, true},
      {"FocusedElementIsKept", 600000, true, true, false},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    TestClock clock;
    TreeFixture fixture;
    fixture.AddRows(2);
    UIElement* zero = fixture.view->GetRowUIElement(0, true);
    UIElement* one = fixture.view->GetRowUIElement(1, true);
    ASSERT_NE(zero, nullptr);
    ASSERT_NE(one, nullptr);
    // Focus lies in a child of the row element: the row element itself is kept.
    UIElement* focused = one;
    if (row.focusRowOne) {
      focused = AddTestChild(one, "field");
    }
    FocusServices services(fixture.root, row.focusRowOne ? focused : nullptr);
    clock.Advance(row.elapsed);
    // A discarded element is hidden at once, but it is destroyed only when RunQueuedWork drains
    // the queue.
    fixture.view->RecycleRowElements(clock.Now(), -5, 10);
    EXPECT_EQ(fixture.view->GetRowUIElement(0, false) == nullptr, row.discardedZero);
    EXPECT_EQ(fixture.view->GetRowUIElement(1, false) == nullptr, row.discardedOne);
    if (row.discardedZero) {
      EXPECT_FALSE(zero->IsVisible());
      EXPECT_EQ(fixture.Destroyed("row0"), 0) << "destruction waits for the queue";
    }
    RunQueuedWork();
    EXPECT_EQ(fixture.Destroyed("row0"), row.discardedZero ? 1 : 0);
    EXPECT_EQ(fixture.Destroyed("row1"), row.discardedOne ? 1 : 0);
  }
}

// Inside an autolayout batch nothing is recycled, even 10000 ms after last use.
TEST(UITreeView, NoRecyclingInsideAnAutolayoutBatch) {
  TestClock clock;
  TreeFixture fixture;
  fixture.AddRows(1);
  ASSERT_NE(fixture.view->GetRowUIElement(0, true), nullptr);
  clock.Advance(10000);
  UIElement::BeginAutolayoutBatch();
  fixture.view->RecycleRowElements(clock.Now(), 0, 1);
  UIElement::EndAutolayoutBatch();
  EXPECT_NE(fixture.view->GetRowUIElement(0, false), nullptr);
}

// The view is destroyed while its discarded elements still wait in the queue. Each of the three
// elements must be logged "destroyed rowN detached" exactly once, so draining the queue afterwards
// does not destroy any of them again.
TEST(UITreeView, ViewDestroyedBetweenDiscardAndDestruction) {
  TestClock clock;
  std::vector<std::string> journal;
  {
    TreeFixture fixture;
    fixture.AddRows(3);
    for (int32_t i = 0; i < 3; ++i) {
      ASSERT_NE(fixture.view->GetRowUIElement(i, true), nullptr);
    }
    clock.Advance(5000);
    fixture.view->RecycleRowElements(clock.Now(), 0, 2);
    fixture.view->Destroy();  // The discarded elements go with the view, before their items.
    fixture.view = nullptr;
    RunQueuedWork();
    // The journal is copied out because the fixture's own journal ends with the block.
    journal = fixture.journal;
  }
  for (const char* name : {"row0", "row1", "row2"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(
        std::count(journal.begin(), journal.end(), std::string("destroyed ") + name + " detached"),
        1);
  }
}

// A line delta becomes line count times row height, with the height capped at 64: 3 x 20 = 60, and
// -2 x 64 = -128. A row height of 0 uses 16. The horizontal pixel delta of 7 is kept, the kind
// becomes kExactScroll, and the line delta becomes pixels / 16 (3, -8 and 1). An input whose delta
// was set with SetDelta is passed on unchanged.
TEST(UITreeView, LineWheelBecomesAPixelDeltaOfTheRowHeight) {
  struct Case {
    const char* name;
    int32_t rowHeight;
    int32_t lines;
    int32_t pixels;
  };
  const Case kCases[] = {
      {"RowHeight", 20, 3, 60},
      {"CappedAt64", 100, -2, -128},
      {"ZeroHeightUses16", 0, 1, 16},
  };
  // The root records every scroll input that reaches it, so the test can see what the view passed
  // up.
  class WheelRoot : public TestWindow {
   public:
    using TestWindow::TestWindow;
    void ScrollWheel(const UIScrollInput& input) override { received.push_back(input); }
    std::vector<UIScrollInput> received;
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> journal;
    // Each case builds its own root, because the view must sit under a WheelRoot; TreeFixture's
    // root is a TestWindow.
    WheelRoot* root = MakeRoot<WheelRoot>(400, 400);
    ScopedTree tree(root);
    auto* view = new TestTreeView(&journal);
    view->SetWindowKind(kWindowKindWindowless);
    view->Create();
    root->AddChild(view, nullptr);
    view->SetRowHeightMode(UITreeViewRowHeightMode::Fixed, row.rowHeight);
    UIScrollInput wheel;
    wheel.lineDelta = Vector2i(0, row.lines);
    wheel.pixelDelta = Vector2i(7, 0);
    view->ScrollWheel(wheel);
    UIScrollInput exact;
    exact.SetDelta(Vector2(1.0f, 2.0f));
    view->ScrollWheel(exact);
    ASSERT_EQ(root->received.size(), 2u);
    EXPECT_EQ(root->received[0].kind, UIScrollInput::kExactScroll);
    EXPECT_EQ(root->received[0].pixelDelta, Vector2i(7, row.pixels));
    EXPECT_EQ(root->received[0].lineDelta.m_y, row.pixels / 16);
    EXPECT_EQ(root->received[1].pixelDelta, Vector2i(1, 2)) << "a delta goes on unchanged";
  }
}

}  // namespace
