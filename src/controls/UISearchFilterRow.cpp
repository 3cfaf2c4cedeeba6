// UISearchFilterRow.cpp - the search filter row, its row list and the "CXSearchFilterRowList"
// factory.
#include "controls/UISearchFilterRow.h"

#include "controls/UIDateTimeControl.h"
#include "controls/UIEditTextControl.h"
#include "controls/UIIconControl.h"
#include "controls/UIPopupMenuButton.h"
#include "controls/ZarnTextEditInterface.h"
#include "window/CXMenu.h"
#include "ui/UIAlignmentParent.h"
#include "io/CXApplicationFolder.h"
#include "concurrency/CXMessage.h"
#include "datanodes/DNMemoryValue.h"
#include "foundation/CXGlobal.h"

#include "absl/cleanup/cleanup.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace {

// A global instance of the factory for the "CXSearchFilterRowList" UX class, defined at the end of
// this file.
CXGlobal<CXUIElementFactory_Native_UISearchFilterRowList> g_rowListFactory;

constexpr int32_t kMessageOK = 0;

// The column of a row whose element type names no filterable column: a text editor with an
// empty default.
UIColumnViewColumn DefaultColumn() {
  UIColumnViewColumn column;
  column.id = -1;
  return column;
}

// The filterable columns' indexes in the view, in column order.
std::vector<int32_t> FilterableColumns(UIColumnView* view) {
  // Example: if columns 0, 2 and 5 are filterable, the result is {0, 2, 5}. Menu position 1 then
  // stands for view column 2. A null view gives an empty list.
  std::vector<int32_t> indexes;
  if (view == nullptr) {
    return indexes;
  }
  UIColumnViewColumnList& columns = view->GetColumns();
  for (int32_t index = 0; index < columns.GetCount(); ++index) {
    if (columns[index].filterable) {
      indexes.push_back(index);
    }
  }
  return indexes;
}

// Makes a control of the UX class for the row under the scope in force; the row's first
// child when the factory left it unattached.
UIElement* MakeRowControl(UIElement* row, const char* uxClass, const char* debugName) {
  // The control gets an empty DNMemoryValue description and the thread's legacy alignment parent.
  // If the factory already attached it elsewhere, it is left where it is.
  UIElement* element = CXUIElementFactory::CreateElement(
      row, UXLoadContext::GetAppearance(), uxClass, DNMemoryValue::Create(),
      UIAlignmentParent_LegacySupportDummy::GetForThread(), debugName);
  if (element != nullptr && element->GetParent() == nullptr) {
    row->AddChild(element, row->GetFirstChild());
  }
  return element;
}

// The reference is cleared before Destroy runs, so anything reached during destruction sees null
// rather than a dying element.
void DestroyAndForget(UIElement*& element) {
  if (element != nullptr) {
    UIElement* doomed = element;
    element = nullptr;
    doomed->Destroy();
  }
}

bool IsFrom(const CXMessage& message, UIElement* element) {
  return element != nullptr && message.GetSender() == static_cast<CXMessageTarget*>(element);
}

}  // namespace

// ---- Row ----

UISearchFilterRow::UISearchFilterRow() {
  SetWindowKind(kWindowKindParentPainted);
}

UISearchFilterRow::~UISearchFilterRow() = default;

void UISearchFilterRow::Build(const std::vector<UISearchFilterRow*>& rows,
                              UIColumnView* columnView) {
  // The row's own native part must exist before children are added.
  UIPanorama::Create();
  SetScrollDirections(false, false);
  m_columnView = columnView;

  m_elementTypeMenu =
      MakeRowControl(this, "CXPopupMenuButton", "UISearchFilterRow::m_elementTypeMenu");
  if (auto* menuButton = dynamic_cast<CXUIPopupMenuButtonInterface*>(m_elementTypeMenu)) {
    m_elementTypeMenu->SetFrame(13, 3, 200, 26, kAnchorNear, kAnchorNear);
    const CXRefPtr<CXMenu> menu = menuButton->GetMenu();
    FillElementTypeMenu(menu.Get());
    menuButton->SetMenu();
    const int32_t items = menu != nullptr ? menu->GetItemCount() : 0;
    // Each new row starts on a different column. With 3 items and 4 existing rows, the new row
    // selects 4 % 3 = 1. With fewer than two items, it selects 0.
    menuButton->SetSelectedIndex(items >= 2 ? static_cast<int32_t>(rows.size()) % items : 0);
  }
  // The editor is made for the column just selected, before the icons are added.
  RebuildEditor();
  m_addIcon = MakeIcon(29, 13, "add-icon.bmp");
  m_removeIcon = MakeIcon(49, 33, "remove-icon.bmp");
}

UIIconControl* UISearchFilterRow::MakeIcon(int32_t left, int32_t right, const char* fileName) {
  // Anchored to the far edge: x counts from the right edge, W being the width at this moment.
  const int32_t width = GetWidth();
  auto* icon = new UIIconControl();
  icon->Create();
  // Example: with width 500, the add icon spans 471 to 487 and the remove icon spans 451 to 467,
  // each 16 wide, from 6 to 22 down.
  icon->SetFrame(width - left, 6, width - right, 22, kAnchorFar, kAnchorNear);
  icon->SetIconBitmap(GetDataFilePath(fileName));
  AddChild(icon, GetFirstChild());
  return icon;
}

// Maps the menu position through FilterableColumns to a view column. Any gap (no menu, no view, a
// position out of range) gives the default column.
UIColumnViewColumn UISearchFilterRow::GetSelectedColumn() {
  auto* menuButton = dynamic_cast<CXUIPopupMenuButtonInterface*>(m_elementTypeMenu);
  if (menuButton == nullptr || m_columnView == nullptr) {
    return DefaultColumn();
  }
  const int32_t selected = menuButton->GetSelectedIndex();
  const std::vector<int32_t> filterable = FilterableColumns(m_columnView);
  if (selected < 0 || selected >= static_cast<int32_t>(filterable.size())) {
    return DefaultColumn();
  }
  return m_columnView->GetColumns()[filterable[static_cast<size_t>(selected)]].Copy();
}

// Selects the first filterable column with that id. With no match, both the selection and the
// editor stay as they were.
void UISearchFilterRow::SelectElementType(int32_t columnId) {
  auto* menuButton = dynamic_cast<CXUIPopupMenuButtonInterface*>(m_elementTypeMenu);
  if (menuButton == nullptr || m_columnView == nullptr) {
    return;
  }
  const std::vector<int32_t> filterable = FilterableColumns(m_columnView);
  for (size_t position = 0; position < filterable.size(); ++position) {
    if (m_columnView->GetColumns()[filterable[position]].id == columnId) {
      menuButton->SetSelectedIndex(static_cast<int32_t>(position));
      RebuildEditor();
      return;
    }
  }
}

// Items follow FilterableColumns' order, which is what lets a menu position map back to a column.
void UISearchFilterRow::FillElementTypeMenu(CXMenu* menu) {
  if (menu == nullptr) {
    return;
  }
  for (int32_t index : FilterableColumns(m_columnView)) {
    menu->AddItem(m_columnView->GetColumns()[index].title.AsArgument(), CXStringArgument(), 0);
  }
}

// A UIElement*& cannot bind to the UIDateTimeControl* member, so the date editor goes through a
// local after its member is cleared.
void UISearchFilterRow::DestroyEditors() {
  UIElement* date = m_dateEditor;
  m_dateEditor = nullptr;
  DestroyAndForget(m_listEditor);
  DestroyAndForget(date);
  DestroyAndForget(m_textEditor);
}

// The column is copied first and all the old editors are destroyed. The new editor is made under
// the scope of the row's parent. After the scope ends, the column's default value goes into the
// new editor; for "null" there is no editor, so SetValue does nothing.
void UISearchFilterRow::RebuildEditor() {
  const UIColumnViewColumn column = GetSelectedColumn();
  {
    UXLoadScopeRecord scope;
    UXLoadContext::PushElementScope(scope, GetParent());
    absl::Cleanup popScope = [&scope] { UXLoadContext::PopScope(scope); };
    DestroyEditors();
    const CXString& kind = column.editorKind;
    if (kind == "null") {
      // No editor: the value has nowhere to show.
    } else if (kind == "list") {
      m_listEditor =
          MakeRowControl(this, "CXPopupMenuButton", "UISearchFilterRow::CXPopupMenuButton");
      if (auto* button = dynamic_cast<CXUIPopupMenuButtonInterface*>(m_listEditor)) {
        m_listEditor->SetFrame(kEditorLeft, 3, kEditorRightInset, 26, kAnchorStretch, kAnchorNear);
        const CXRefPtr<CXMenu> menu = button->GetMenu();
        for (const CXString& value : column.listValues) {
          menu->AddItem(value.AsArgument(), CXStringArgument(), 0);
        }
        button->SetMenu();
      }
    } else if (kind == "date") {
      UIElement* element =
          MakeRowControl(this, "CXDateTimePicker", "UISearchFilterRow::CXDateTimePicker");
      m_dateEditor = dynamic_cast<UIDateTimeControl*>(element);
      if (m_dateEditor != nullptr) {
        m_dateEditor->SetFrame(kEditorLeft, 3, kEditorRightInset, 27, kAnchorStretch, kAnchorNear);
      } else {
        DestroyAndForget(element);  // Not a date picker: the row would never find it again.
      }
    } else {
      m_textEditor = MakeRowControl(this, "CXEditText", "UISearchFilterRow::CXEditText");
      if (m_textEditor != nullptr) {
        m_textEditor->SetFrame(kEditorLeft, 3, kEditorRightInset, 24, kAnchorStretch, kAnchorNear);
      }
      if (auto* edit = dynamic_cast<UIEditTextControl*>(m_textEditor)) {
        edit->SetUnlimitedLength();
      }
    }
  }
  SetValue(column.defaultValue.AsArgument());
}

// "today" gives the start of now's day, or CXTime(0) if that start lies after now. Empty text
// gives now. Text made only of digits gives that number, for example "1500" gives CXTime(1500).
// Any other character, such as "-5" or "15a", gives now.
CXTime UISearchFilterRow::DateValueForText(CXStringArgument text, CXTime now) {
  const std::string_view view = text.AsStringView();
  if (view == "today") {
    const CXTime start = CXTime::GetStartOfDay(now);
    return start > now ? CXTime(0) : start;
  }
  if (view.empty()) {
    return now;
  }
  // Digits only, and a time the date picker can show; anything else is now.
  constexpr uint64_t kLimit = static_cast<uint64_t>(UIDateTimeControl::kLatestTime);
  uint64_t value = 0;
  for (char c : view) {
    if (c < '0' || c > '9') {
      return now;
    }
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    // Rejects exactly the values where value * 10 + digit would exceed kLimit, checked before
    // multiplying so nothing overflows.
    if (value > (kLimit - digit) / 10) {
      return now;
    }
    value = value * 10 + digit;
  }
  return CXTime(static_cast<int64_t>(value));
}

// Every editor that exists takes the text. The list selects the item with that title, or -1 if it
// has no menu. The date picker's result is ignored.
void UISearchFilterRow::SetValue(CXStringArgument text) {
  if (auto* button = dynamic_cast<CXUIPopupMenuButtonInterface*>(m_listEditor)) {
    const CXRefPtr<CXMenu> menu = button->GetMenu();
    button->SetSelectedIndex(menu != nullptr ? menu->FindItemByTitle(text) : -1);
  }
  if (m_dateEditor != nullptr) {
    static_cast<void>(
        m_dateEditor->SetDateTime(DateValueForText(text, CXTime::Now()).GetMilliseconds()));
  }
  if (auto* edit = dynamic_cast<ZarnTextEditInterface*>(m_textEditor)) {
    edit->SetText(text);
  }
}

// Translates child events into row notifications for the list. A new element type rebuilds the
// editor before the list hears of it.
int32_t UISearchFilterRow::HandleMessage(CXMessage& message) {
  const CXString& name = message.GetName();
  const char* notification = nullptr;
  if (name == "click" && IsFrom(message, static_cast<UIElement*>(m_addIcon))) {
    notification = "UISearchFilterRow::add";
  } else if (name == "click" && IsFrom(message, static_cast<UIElement*>(m_removeIcon))) {
    notification = "UISearchFilterRow::delete";
  } else if (name == "click" && IsFrom(message, m_elementTypeMenu)) {
    RebuildEditor();
    notification = "UISearchFilterRow::changed";
  } else if ((name == "UIEditTextControl::text-changed" && IsFrom(message, m_textEditor)) ||
             (name == "UIDateTimeControl::value-changed" &&
              IsFrom(message, static_cast<UIElement*>(m_dateEditor))) ||
             (name == "click" && IsFrom(message, m_listEditor))) {
    notification = "UISearchFilterRow::changed";
  }
  if (notification == nullptr) {
    return UIPanorama::HandleMessage(message);
  }
  // The list may destroy this row while it handles the notification: nothing of the row is
  // touched afterwards.
  CXMessage sent(notification, this);
  static_cast<void>(UIElement::HandleMessage(sent));
  return kMessageOK;
}

// The column view is cleared first, so any lookup during teardown gets the default column. The
// icons go through a local because their members are UIIconControl*, which a UIElement*& cannot
// bind to.
void UISearchFilterRow::Destroy() {
  m_columnView = nullptr;
  DestroyAndForget(m_elementTypeMenu);
  DestroyEditors();
  UIElement* icon = m_addIcon;
  m_addIcon = nullptr;
  DestroyAndForget(icon);
  icon = m_removeIcon;
  m_removeIcon = nullptr;
  DestroyAndForget(icon);
  UIPanorama::Destroy();
}

// ---- Row list ----

UISearchFilterRowList::UISearchFilterRowList() {
  SetWindowKind(kWindowKindParentPainted);
}

UISearchFilterRowList::~UISearchFilterRowList() = default;

void UISearchFilterRowList::Create() {
  UIPanorama::Create();
}

// The rows are destroyed first; RemoveAllRows sends no list-changed.
void UISearchFilterRowList::Destroy() {
  RemoveAllRows();
  UIPanorama::Destroy();
}

// Example: 3 rows need 3 * kRowHeight + 5. An empty list needs 5.
int32_t UISearchFilterRowList::RequiredHeight() const {
  return static_cast<int32_t>(m_rows.size()) * kRowHeight + 5;
}

int32_t UISearchFilterRowList::GetMetric(UIElementMetric code, void* context) {
  switch (code) {
    case UIElementMetric::MinimumWidth:
      return Cached(code, 500);
    case UIElementMetric::MinimumHeight:
      return Cached(code, RequiredHeight());
    default:
      return UIPanorama::GetMetric(code, context);
  }
}

// The cleanup ends the batch on every path. Rows stack at index * kRowHeight across the full view
// width. A row not yet attached, such as one from InsertRowAfter, is added only here.
void UISearchFilterRowList::LayoutChildren() {
  BeginAutolayoutBatch();
  absl::Cleanup endBatch = [] { EndAutolayoutBatch(); };
  UIPanorama::LayoutChildren();
  const int32_t width = GetViewWidth();
  for (size_t index = 0; index < m_rows.size(); ++index) {
    UISearchFilterRow* row = m_rows[index];
    const int32_t top = static_cast<int32_t>(index) * kRowHeight;
    row->SetFrame(0, top, width, top + kRowHeight, kAnchorNear, kAnchorNear);
    if (row->GetParent() == nullptr) {
      AddChild(row, GetFirstChild());
    }
  }
}

// The row's controls load under the list's scope. Build sees the rows as they were before this one
// is inserted.
UISearchFilterRow* UISearchFilterRowList::CreateRow() {
  UXLoadScopeRecord scope;
  UXLoadContext::PushElementScope(scope, this);
  absl::Cleanup popScope = [&scope] { UXLoadContext::PopScope(scope); };
  auto* row = new UISearchFilterRow();
  row->Build(m_rows, m_columnView);
  return row;
}

// Example: with rows [A, B], inserting after A gives [A, new, B]. Inserting after null, or after a
// row not in the list, gives [new, A, B]. No message is sent, and the row stays unattached until
// LayoutChildren.
UISearchFilterRow* UISearchFilterRowList::InsertRowAfter(UIElement* row) {
  UISearchFilterRow* created = CreateRow();
  const auto found = std::find(m_rows.begin(), m_rows.end(), row);
  m_rows.insert(row != nullptr && found != m_rows.end() ? found + 1 : m_rows.begin(), created);
  return created;
}

// The row is erased before it is destroyed. An unknown row removes nothing, but list-changed is
// still sent.
void UISearchFilterRowList::RemoveRow(UIElement* row) {
  const auto found = std::find(m_rows.begin(), m_rows.end(), row);
  if (row != nullptr && found != m_rows.end()) {
    UISearchFilterRow* doomed = *found;
    m_rows.erase(found);
    doomed->Destroy();
  }
  SendListChanged();
}

// Swapping first leaves m_rows empty while the rows are destroyed. No message is sent.
void UISearchFilterRowList::RemoveAllRows() {
  std::vector<UISearchFilterRow*> former;
  former.swap(m_rows);
  for (UISearchFilterRow* row : former) {
    row->Destroy();
  }
}

// Each condition becomes a row after the previous one, so order is kept. The element type is set
// before the value, so the value goes into that column's editor. An empty list leaves no rows.
// LayoutChildren attaches the new rows.
void UISearchFilterRowList::SetConditions(const std::vector<UISearchFilterCondition>& conditions) {
  RemoveAllRows();
  UISearchFilterRow* previous = nullptr;
  for (const UISearchFilterCondition& condition : conditions) {
    previous = InsertRowAfter(previous);
    previous->SelectElementType(condition.elementId);
    previous->SetValue(condition.value.AsArgument());
  }
  LayoutChildren();
}

// "list-changed" is not a name this list handles, so it falls through to
// UIPanorama::HandleMessage.
void UISearchFilterRowList::SendListChanged() {
  CXMessage changed("UISearchFilterRowList::list-changed", this);
  static_cast<void>(HandleMessage(changed));
}

// The sending row is the anchor: "add" inserts after it and "delete" removes it. Layout then runs
// before list-changed goes out.
int32_t UISearchFilterRowList::HandleMessage(CXMessage& message) {
  const CXString& name = message.GetName();
  if (name == "UISearchFilterRow::add") {
    InsertRowAfter(dynamic_cast<UIElement*>(message.GetSender()));
    LayoutChildren();
    SendListChanged();
    return kMessageOK;
  }
  if (name == "UISearchFilterRow::delete") {
    RemoveRow(dynamic_cast<UIElement*>(message.GetSender()));
    LayoutChildren();
    SendListChanged();
    return kMessageOK;
  }
  return UIPanorama::HandleMessage(message);
}

// ---- Factory ----

CXUIElementFactory_Native_UISearchFilterRowList::CXUIElementFactory_Native_UISearchFilterRowList()
    : CXUIElementFactory(nullptr, "CXSearchFilterRowList", "") {}

// The parent, description and alignment parent go unused. The list starts with no rows.
UIElement* CXUIElementFactory_Native_UISearchFilterRowList::Create(
    UIElement* /*parent*/,
    DNValueRef /*description*/,
    UIAlignmentParent* /*alignmentParent*/) {
  auto* list = new UISearchFilterRowList();
  list->Create();
  return list;
}
