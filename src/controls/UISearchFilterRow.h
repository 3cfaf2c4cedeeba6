// UISearchFilterRow.h - one condition of a search filter as a row of controls (an element-type
// menu over the filterable columns of a column view, a value editor chosen by the column's
// editor kind, and add and remove icons), and the list that stacks such rows 30 pixels apiece,
// answers their add and delete requests and reports every change as
// "UISearchFilterRowList::list-changed".
//
// Rows become children of the list at its next layout; editors are made anew whenever the
// element type changes. Ownership: elements made with new and ended through Destroy; the
// column view is borrowed. Threads: the GUI thread only.
#pragma once

#include "controls/UIColumnView.h"
#include "ui/CXUIElementFactory.h"
#include "ui/UIPanorama.h"
#include "foundation/CXString.h"
#include "foundation/CXStringArgument.h"
#include "foundation/CXTime.h"

#include <cstdint>
#include <vector>

class CXMenu;
class UIDateTimeControl;
class UIIconControl;

// One condition: the column id of an element and the value it is compared with.
struct UISearchFilterCondition {
  int32_t elementId = -1;
  CXString value;
};

class UISearchFilterRow : public UIPanorama {
 public:
  static constexpr int32_t kEditorLeft = 213;
  static constexpr int32_t kEditorRightInset = -61;

  UISearchFilterRow();

  // ---- UIElement ----
  int32_t HandleMessage(CXMessage& message) override;
  // Forgets the column view and destroys its controls before it ends.
  void Destroy() override;

  // ---- Own operations ----
  // Makes the row live and builds its controls; rows are the list's rows before this one
  // joins them (successive rows start on successive element types).
  virtual void Build(const std::vector<UISearchFilterRow*>& rows, UIColumnView* columnView);
  // Replaces the value editor with the one the chosen column asks for, showing its default.
  void RebuildEditor();
  // Sets the value of the current editor; see DateValueForText for dates.
  void SetValue(CXStringArgument text);
  // The column of the chosen element type, or the built-in default column.
  UIColumnViewColumn GetSelectedColumn();
  // Chooses the filterable column with the id and rebuilds the editor; nothing without a
  // menu, a column view or such a column.
  void SelectElementType(int32_t columnId);
  // Adds every filterable column's title to the menu.
  void FillElementTypeMenu(CXMenu* menu);

  UIElement* GetElementTypeMenu() const { return m_elementTypeMenu; }
  UIElement* GetTextEditor() const { return m_textEditor; }
  UIElement* GetListEditor() const { return m_listEditor; }
  UIDateTimeControl* GetDateEditor() const { return m_dateEditor; }
  UIIconControl* GetAddIcon() const { return m_addIcon; }
  UIIconControl* GetRemoveIcon() const { return m_removeIcon; }

  // The time a date editor shows for a value: "today" the start of now's local day, "now"
  // and any text that is not a number of milliseconds since 1970 (the empty text, a text with
  // another character, or digits beyond the last time a date picker shows) now itself.
  static CXTime DateValueForText(CXStringArgument text, CXTime now);

 protected:
  ~UISearchFilterRow() override;

 private:
  // The editor elements (null when absent), destroyed and forgotten.
  void DestroyEditors();
  UIIconControl* MakeIcon(int32_t left, int32_t right, const char* fileName);

  UIColumnView* m_columnView = nullptr;  // Borrowed.
  // Children, destroyed in Destroy.
  UIElement* m_elementTypeMenu = nullptr;
  UIElement* m_textEditor = nullptr;
  UIElement* m_listEditor = nullptr;
  UIDateTimeControl* m_dateEditor = nullptr;
  UIIconControl* m_addIcon = nullptr;
  UIIconControl* m_removeIcon = nullptr;
};

class UISearchFilterRowList : public UIPanorama {
 public:
  static constexpr int32_t kRowHeight = 30;

  // Window kind 4, no column view, no rows.
  UISearchFilterRowList();

  // ---- UIElement ----
  // "UISearchFilterRow::add" and "UISearchFilterRow::delete" from a row.
  int32_t HandleMessage(CXMessage& message) override;
  void Create() override;
  // Destroys the rows, then ends as every element does.
  void Destroy() override;
  // Minimum width 500, minimum height RequiredHeight.
  int32_t GetMetric(UIElementMetric code, void* context) override;
  // The panorama's layout, then each row at 30 pixels times its index, attached when new.
  void LayoutChildren() override;

  // ---- Own operations ----
  virtual int32_t RequiredHeight() const;

  // A new row right after row, or first when row is null or not among the rows. It becomes a
  // child at the next layout.
  UISearchFilterRow* InsertRowAfter(UIElement* row);
  // Makes and builds a row inside the list's creation scope; the row is not yet listed.
  UISearchFilterRow* CreateRow();
  // Destroys the row when it is listed; sends "UISearchFilterRowList::list-changed" always.
  void RemoveRow(UIElement* row);
  // Empties the rows, then destroys them; sends nothing.
  void RemoveAllRows();
  // One row per condition, in order, each on its element type and value; sends nothing.
  void SetConditions(const std::vector<UISearchFilterCondition>& conditions);

  void SetColumnView(UIColumnView* columnView) { m_columnView = columnView; }
  UIColumnView* GetColumnView() const { return m_columnView; }
  const std::vector<UISearchFilterRow*>& GetRows() const { return m_rows; }

 protected:
  ~UISearchFilterRowList() override;

 private:
  void SendListChanged();

  UIColumnView* m_columnView = nullptr;  // Borrowed.
  std::vector<UISearchFilterRow*> m_rows;
};

// "CXSearchFilterRowList": a live list; the description is not read.
class CXUIElementFactory_Native_UISearchFilterRowList final : public CXUIElementFactory {
 public:
  CXUIElementFactory_Native_UISearchFilterRowList();
  UIElement* Create(UIElement* parent,
                    DNValueRef description,
                    UIAlignmentParent* alignmentParent) override;
};
