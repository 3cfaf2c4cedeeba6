// UISearchFilterRowTest.cpp - one search filter row: the element-type menu over the filterable
// columns, the editor of each editor kind at its frame with the column's default, successive
// rows starting on successive types, the notifications its controls cause, and the date values
// a text gives.
#include "controls/UISearchFilterRow.h"

#include "controls/ControlBox.h"
#include "controls/UIDateTimeControl.h"
#include "controls/UIEditTextControl.h"
#include "controls/UIIconControl.h"
#include "controls/UIPopupMenuButton.h"
#include "controls/support/SearchFilterTestSupport.h"
#include "window/CXMenu.h"
#include "foundation/CXTime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The element's box in the row's coordinates.
Box2i BoxInRow(UIElement* element, UISearchFilterRow* row) {
  return element->ConvertRectToAncestor(ControlBox(element), row);
}

CXUIPopupMenuButtonInterface* MenuOf(UIElement* element) {
  return dynamic_cast<CXUIPopupMenuButtonInterface*>(element);
}

TEST(UISearchFilterRow, EditorFollowsTheChosenColumnsKind) {
  struct Case {
    const char* name;
    int32_t columnId;
    const char* editor;  // "text", "list", "date" or "none".
    int32_t editorHeight;
  };
  const Case cases[] = {
      {"TextColumnGetsAnEditField", kTextColumn, "text", 21},
      {"ListColumnGetsAPopupMenu", kListColumn, "list", 23},
      {"DateColumnGetsADatePicker", kDateColumn, "date", 24},
      {"NullColumnGetsNoEditor", kNullColumn, "none", 0},
      {"UnknownIdKeepsTheFirstType", 99, "text", 21},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    RowListHost host;
    UISearchFilterRow* filterRow = host.rowList->InsertRowAfter(nullptr);
    host.rowList->LayoutChildren();
    filterRow->SelectElementType(row.columnId);

    UIElement* editor = filterRow->GetTextEditor() != nullptr   ? filterRow->GetTextEditor()
                        : filterRow->GetListEditor() != nullptr ? filterRow->GetListEditor()
                                                                : filterRow->GetDateEditor();
    const std::string kind = filterRow->GetTextEditor() != nullptr   ? "text"
                             : filterRow->GetListEditor() != nullptr ? "list"
                             : filterRow->GetDateEditor() != nullptr ? "date"
                                                                     : "none";
    EXPECT_EQ(kind, row.editor);
    if (editor != nullptr) {
      // From x 213 to 61 pixels before the row's right edge (600).
      EXPECT_EQ(BoxInRow(editor, filterRow), Box2i(213, 3, 539, 3 + row.editorHeight));
    }
    EXPECT_EQ(BoxInRow(filterRow->GetElementTypeMenu(), filterRow), Box2i(13, 3, 200, 26));
    EXPECT_EQ(BoxInRow(filterRow->GetAddIcon(), filterRow), Box2i(571, 6, 587, 22));
    EXPECT_EQ(BoxInRow(filterRow->GetRemoveIcon(), filterRow), Box2i(551, 6, 567, 22));
  }
}

TEST(UISearchFilterRow, EditorsShowTheColumnDefault) {
  RowListHost host;
  UISearchFilterRow* filterRow = host.rowList->InsertRowAfter(nullptr);
  host.rowList->LayoutChildren();
  auto* edit = dynamic_cast<UIEditTextControl*>(filterRow->GetTextEditor());
  ASSERT_NE(edit, nullptr);
  EXPECT_STREQ(edit->GetText().GetData(), "untitled");
  EXPECT_EQ(edit->GetTextLimit(), 0x800000);

  filterRow->SelectElementType(kListColumn);
  CXUIPopupMenuButtonInterface* list = MenuOf(filterRow->GetListEditor());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetMenu()->GetItemCount(), 2);
  EXPECT_EQ(list->GetSelectedIndex(), 1);  // "b".
  filterRow->SetValue("a");
  EXPECT_EQ(list->GetSelectedIndex(), 0);
  filterRow->SetValue("neither");
  EXPECT_EQ(list->GetSelectedIndex(), -1);
  EXPECT_EQ(filterRow->GetTextEditor(), nullptr);  // The old editor went.
}

TEST(UISearchFilterRow, MenuOffersFilterableColumnsAndNewRowsStartOnSuccessiveTypes) {
  RowListHost host;
  std::vector<int32_t> starts;
  UISearchFilterRow* previous = nullptr;
  for (int i = 0; i < 5; ++i) {
    previous = host.rowList->InsertRowAfter(previous);
    CXUIPopupMenuButtonInterface* menu = MenuOf(previous->GetElementTypeMenu());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->GetMenu()->GetItemCount(), 4);  // "Hidden" is not offered.
    starts.push_back(previous->GetSelectedColumn().id);
  }
  EXPECT_EQ(starts, (std::vector<int32_t>{kTextColumn, kListColumn, kDateColumn, kNullColumn,
                                          kTextColumn}));
}

TEST(UISearchFilterRow, WithoutColumnViewEveryRowOffersNothingAndEditsText) {
  RowListHost host(false);
  UISearchFilterRow* first = host.rowList->InsertRowAfter(nullptr);
  UISearchFilterRow* second = host.rowList->InsertRowAfter(first);
  for (UISearchFilterRow* filterRow : {first, second}) {
    EXPECT_EQ(MenuOf(filterRow->GetElementTypeMenu())->GetMenu()->GetItemCount(), 0);
    EXPECT_EQ(filterRow->GetSelectedColumn().id, -1);
    EXPECT_NE(filterRow->GetTextEditor(), nullptr);
  }
}

TEST(UISearchFilterRow, ControlsReportAddDeleteAndChanges) {
  RowListHost host;
  UISearchFilterRow* filterRow = host.rowList->InsertRowAfter(nullptr);
  host.rowList->LayoutChildren();
  std::vector<std::string> seen;
  filterRow->AddMessageHandler([&seen](CXMessage& message) {
    seen.emplace_back(message.GetName().GetData());
    return 0;  // Kept here: the list would act on add and delete.
  });

  ClickFrom(filterRow->GetAddIcon());
  ClickFrom(filterRow->GetRemoveIcon());
  CXMessage edited("UIEditTextControl::text-changed", filterRow->GetTextEditor());
  filterRow->GetTextEditor()->HandleMessage(edited);
  MenuOf(filterRow->GetElementTypeMenu())->SetSelectedIndex(2);
  ClickFrom(filterRow->GetElementTypeMenu());  // Rebuilds: now a date picker.
  ASSERT_NE(filterRow->GetDateEditor(), nullptr);
  CXMessage picked("UIDateTimeControl::value-changed", filterRow->GetDateEditor());
  filterRow->GetDateEditor()->HandleMessage(picked);
  CXMessage foreign("click", host.rowList);
  filterRow->HandleMessage(foreign);  // Not one of its controls: passed on.

  // The row's handlers see what its controls send too; its own notifications follow each.
  const std::vector<std::string> notifications = {
      "UISearchFilterRow::add", "UISearchFilterRow::delete", "UISearchFilterRow::changed",
      "UISearchFilterRow::changed", "UISearchFilterRow::changed"};
  std::vector<std::string> own;
  for (const std::string& name : seen) {
    if (name.rfind("UISearchFilterRow::", 0) == 0) {
      own.push_back(name);
    }
  }
  EXPECT_EQ(own, notifications);
}

TEST(UISearchFilterRow, DateValueOfText) {
  const CXTime now(1700000123456);
  struct Case {
    const char* text;
    CXTime value;
  };
  const Case cases[] = {
      {"today", CXTime::GetStartOfDay(now)},
      {"now", now},
      {"0", CXTime(0)},
      {"86400000", CXTime(86400000)},
      {"", now},
      {"x1", now},
      {"1x", now},
      {"-5", now},
      {"253402300799999", CXTime(253402300799999)},  // The picker's last moment, 9999.
      {"253402300800000", now},                      // One past it.
      {"1844674407370955", now},    // Its FILETIME would pass the signed 64-bit range.
      {"999999999999999999", now},  // Its FILETIME would wrap into year 7879.
      {"9223372036854775807", now},
      {"9223372036854775808", now},   // Beyond the signed range: not a negative time.
      {"18446744073709551615", now},  // The largest unsigned 64-bit value.
      {"12345678901234567890", now},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(UISearchFilterRow::DateValueForText(row.text, now).GetMilliseconds(),
              row.value.GetMilliseconds());
  }
  const CXTime startOfDay = UISearchFilterRow::DateValueForText("today", now);
  EXPECT_LE(startOfDay, now);
  EXPECT_GT(startOfDay.GetMilliseconds(), now.GetMilliseconds() - 86400000 - 3600000);
}

}  // namespace
