// UISearchFilterRowListTest.cpp - the row list: its heights, rows placed 30 pixels apart once
// laid out, where a requested row goes, deleting through a row's remove icon, conditions, and
// the "CXSearchFilterRowList" factory.
#include "controls/UISearchFilterRow.h"

#include "controls/UIIconControl.h"
#include "controls/support/SearchFilterTestSupport.h"
#include "ui/UIAlignmentParent.h"
#include "ui/UIAppearanceFamilies.h"
#include "datanodes/DNMemoryValue.h"
#include "foundation/CXSafePointer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The height is 5 plus 30 per row: 0 rows give 5, 1 gives 35, 3 give 95. The minimum width stays
// 500 whatever the count.
TEST(UISearchFilterRowList, HeightGrowsThirtyPerRow) {
  struct Case {
    int rows;
    int32_t height;
  };
  for (const Case& row : {Case{0, 5}, Case{1, 35}, Case{3, 95}}) {
    SCOPED_TRACE(row.rows);
    RowListHost host;
    for (int i = 0; i < row.rows; ++i) {
      host.rowList->InsertRowAfter(nullptr);
    }
    EXPECT_EQ(host.rowList->RequiredHeight(), row.height);
    EXPECT_EQ(host.rowList->GetMetric(UIElementMetric::MinimumHeight, nullptr), row.height);
    EXPECT_EQ(host.rowList->GetMetric(UIElementMetric::MinimumWidth, nullptr), 500);
  }
}

// Inserted rows have no parent until LayoutChildren. The layout then stacks them 30 high across
// the full 600 width: the first at y 0 to 30, the second at y 30 to 60.
TEST(UISearchFilterRowList, RowsJoinAtTheNextLayoutThirtyPixelsApart) {
  RowListHost host;
  UISearchFilterRow* first = host.rowList->InsertRowAfter(nullptr);
  UISearchFilterRow* second = host.rowList->InsertRowAfter(first);
  EXPECT_EQ(first->GetParent(), nullptr);
  host.rowList->LayoutChildren();
  EXPECT_EQ(first->GetParent(), host.rowList);
  EXPECT_EQ(first->GetFrameBox(), Box2i(0, 0, 600, 30));
  EXPECT_EQ(second->GetFrameBox(), Box2i(0, 30, 600, 60));
}

TEST(UISearchFilterRowList, NewRowGoesAfterTheRowThatAskedOrFirst) {
  struct Case {
    const char* name;
    // Only the indexes 1, 2 and -1 occur in the table below.
    int asker;  // Index of the asking row; -1 the list itself, -2 nobody.
    size_t newIndex;
  };
  const Case cases[] = {
      {"FromTheSecondOfThreeGoesThird", 1, 2},
      {"FromTheLastGoesLast", 2, 3},
      {"FromAnElementThatIsNoRowGoesFirst", -1, 0},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    RowListHost host;
    UISearchFilterRow* previous = nullptr;
    for (int i = 0; i < 3; ++i) {
      previous = host.rowList->InsertRowAfter(previous);
    }
    host.rowList->LayoutChildren();
    const std::vector<UISearchFilterRow*> before = host.rowList->GetRows();
    std::vector<std::string> seen;
    host.control.host->AddMessageHandler([&seen](CXMessage& message) {
      seen.emplace_back(message.GetName().GetData());
      return 0;
    });
    // A row asks by a click on its add icon. The list-as-asker case sends the row's add message
    // with the list itself as sender.
    if (row.asker >= 0) {
      ClickFrom(before[static_cast<size_t>(row.asker)]->GetAddIcon());
    } else {
      CXMessage add("UISearchFilterRow::add", host.rowList);
      EXPECT_EQ(host.rowList->HandleMessage(add), 0);
    }
    const std::vector<UISearchFilterRow*>& after = host.rowList->GetRows();
    ASSERT_EQ(after.size(), 4u);
    // The new row is none of the earlier three and is laid out at once at y newIndex times 30, so
    // index 2 sits at y 60. Exactly one list change is announced.
    UISearchFilterRow* added = after[row.newIndex];
    EXPECT_EQ(std::count(before.begin(), before.end(), added), 0);
    EXPECT_EQ(added->GetParent(), host.rowList);  // Laid out at once.
    EXPECT_EQ(added->GetFrameBox().m_y0, static_cast<int32_t>(row.newIndex) * 30);
    EXPECT_EQ(CountNamed(seen, "UISearchFilterRowList::list-changed"), 1);
  }
}

// The only row is watched through a safe pointer, which reads null once the row is destroyed. The
// list is then left without rows or children, having announced twice.
TEST(UISearchFilterRowList, DeletingTheOnlyRowEmptiesTheListAndAnnouncesTwice) {
  RowListHost host;
  UISearchFilterRow* only = host.rowList->InsertRowAfter(nullptr);
  host.rowList->LayoutChildren();
  std::vector<std::string> seen;
  host.control.host->AddMessageHandler([&seen](CXMessage& message) {
    seen.emplace_back(message.GetName().GetData());
    return 0;
  });
  CXSafePointer<UIElement> watched(only);
  ClickFrom(only->GetRemoveIcon());  // The row ends while its icon reports the click.
  EXPECT_EQ(watched.Get(), nullptr);
  EXPECT_TRUE(host.rowList->GetRows().empty());
  EXPECT_EQ(host.rowList->GetFirstChild(), nullptr);
  EXPECT_EQ(CountNamed(seen, "UISearchFilterRowList::list-changed"), 2);

  // A request for a row that is not listed still announces once, and removes nothing.
  seen.clear();
  // The list itself is not a row, so nothing is removed.
  host.rowList->RemoveRow(host.rowList);
  EXPECT_EQ(CountNamed(seen, "UISearchFilterRowList::list-changed"), 1);
}

// SetConditions replaces the one existing row with three rows in condition order, each parented
// and stacked 30 apart, and announces nothing. The null column's row gets no text editor for its
// value.
TEST(UISearchFilterRowList, ConditionsBecomeRowsInOrderWithoutAnnouncing) {
  RowListHost host;
  host.rowList->InsertRowAfter(nullptr);
  std::vector<std::string> seen;
  host.control.host->AddMessageHandler([&seen](CXMessage& message) {
    seen.emplace_back(message.GetName().GetData());
    return 0;
  });
  host.rowList->SetConditions({{kListColumn, CXString::FromCString("a")},
                               {kTextColumn, CXString::FromCString("report")},
                               {kNullColumn, CXString::FromCString("anything")}});
  const std::vector<UISearchFilterRow*>& rows = host.rowList->GetRows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0]->GetSelectedColumn().id, kListColumn);
  EXPECT_EQ(rows[1]->GetSelectedColumn().id, kTextColumn);
  EXPECT_EQ(rows[2]->GetSelectedColumn().id, kNullColumn);
  EXPECT_EQ(rows[2]->GetTextEditor(), nullptr);  // The value has nowhere to go.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(rows[static_cast<size_t>(i)]->GetParent(), host.rowList);
    EXPECT_EQ(rows[static_cast<size_t>(i)]->GetFrameBox().m_y0, i * 30);
  }
  EXPECT_EQ(CountNamed(seen, "UISearchFilterRowList::list-changed"), 0);
}

// The "CXSearchFilterRowList" factory name yields a live, parent-painted list that has no column
// view and no rows yet.
TEST(CXUIElementFactory_Native_UISearchFilterRowList, MakesALiveParentPaintedList) {
  FactoriesStarted factories;
  ControlHost control;
  UIElement* element = CXUIElementFactory::CreateElement(
      control.host, MakeNativeAppearance(), "CXSearchFilterRowList", DNMemoryValue::Create(),
      UIAlignmentParent_LegacySupportDummy::GetForThread(), "UISearchFilterRowListTest");
  auto* list = dynamic_cast<UISearchFilterRowList*>(element);
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->IsLive());
  EXPECT_EQ(list->GetWindowKind(), kWindowKindParentPainted);
  EXPECT_EQ(list->GetColumnView(), nullptr);
  EXPECT_TRUE(list->GetRows().empty());
}

}  // namespace
