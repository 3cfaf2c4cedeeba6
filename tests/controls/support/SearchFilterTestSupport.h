// SearchFilterTestSupport.h - for the search filter tests: a live row list in a control host
// with the element factories started, and a column view offering one column of each editor
// kind.
#pragma once

#include "controls/UIColumnView.h"
#include "controls/UISearchFilterRow.h"
#include "controls/support/ControlTestSupport.h"

#include <string>
#include <utility>
#include <vector>

// Column ids of MakeFilterColumns: a text, a list, a date and a "null" column, then one that
// is not filterable.
inline constexpr int32_t kTextColumn = 11;
inline constexpr int32_t kListColumn = 12;
inline constexpr int32_t kDateColumn = 13;
inline constexpr int32_t kNullColumn = 14;
inline constexpr int32_t kHiddenColumn = 15;

inline UIColumnViewColumn FilterColumn(int32_t id,
                                       const char* title,
                                       const char* editorKind,
                                       const char* defaultValue,
                                       std::vector<CXString> listValues = {}) {
  UIColumnViewColumn column;
  column.id = id;
  column.title = CXString::FromCString(title);
  column.editorKind = CXString::FromCString(editorKind);
  column.defaultValue = CXString::FromCString(defaultValue);
  column.listValues = std::move(listValues);
  return column;
}

// A live row list of 600 x 300 in a host, optionally with the column view of filter columns.
class RowListHost {
 public:
  explicit RowListHost(bool withColumns = true) {
    control.host->SetFrame(0, 0, 600, 400, kAnchorNear, kAnchorNear);
    if (withColumns) {
      columns = new UIColumnView();
      columns->Create();
      UIColumnViewColumnList& list = columns->GetColumns();
      list.InsertAt(0, FilterColumn(kTextColumn, "Name", "text", "untitled"));
      list.InsertAt(1, FilterColumn(kListColumn, "Kind", "list", "b",
                                    {CXString::FromCString("a"), CXString::FromCString("b")}));
      list.InsertAt(2, FilterColumn(kDateColumn, "Date", "date", "0"));
      list.InsertAt(3, FilterColumn(kNullColumn, "Flag", "null", "ignored"));
      UIColumnViewColumn hidden = FilterColumn(kHiddenColumn, "Hidden", "text", "");
      hidden.filterable = false;
      list.InsertAt(4, hidden);
    }
    rowList = new UISearchFilterRowList();
    rowList->Create();
    rowList->SetColumnView(columns);
    control.host->AddChild(rowList, nullptr);
    rowList->SetFrame(0, 0, 600, 300, kAnchorNear, kAnchorNear);
  }
  ~RowListHost() {
    if (columns != nullptr) {
      columns->Destroy();
    }
  }
  RowListHost(const RowListHost&) = delete;
  RowListHost& operator=(const RowListHost&) = delete;

  FactoriesStarted factories;
  ControlHost control;
  UIColumnView* columns = nullptr;
  UISearchFilterRowList* rowList = nullptr;
};

// Sends "click" from element through its own handling, as a control reports a click.
inline void ClickFrom(UIElement* element) {
  CXMessage click("click", element);
  static_cast<void>(element->HandleMessage(click));
}

inline long CountNamed(const std::vector<std::string>& names, const char* name) {
  long count = 0;
  for (const std::string& each : names) {
    count += each == name ? 1 : 0;
  }
  return count;
}
