// UIColumnView.h - the column header bar above a list: header cells with titles, icons and the
// sort arrow; resizing, moving, sorting and icon clicks with the mouse; a contextual menu that
// hides and shows columns; horizontal scrolling through a ring; the saved column state.
//
// Windowless, drawn by its parent custom control. Threads: the GUI thread.
#pragma once

#include "ui/ScrollableLink.h"
#include "ui/UICustomControl.h"
#include "graphics/Box2i.h"
#include "graphics/CXTextStyle.h"
#include "foundation/CXRefPtr.h"
#include "foundation/CXString.h"

#include <climits>
#include <cstdint>
#include <vector>

class CXApplicationSettings;
class CXMenu;

// Header icons, shown and hit-tested in this order.
struct UIColumnViewIconFlags {
  static constexpr uint32_t kZoomIn = 1;       // "zoom-in-icon.bmp"
  static constexpr uint32_t kZoomOut = 2;      // "zoom-out-icon.bmp"
  static constexpr uint32_t kMoreOnLeft = 4;   // "more-on-left.bmp"
  static constexpr uint32_t kMoreOnRight = 8;  // "more-on-right.bmp"
};

struct UIColumnViewColumn {
  int32_t id = -1;  // The owner's identifier, saved as "column-id".
  CXString title;
  int32_t width = 20;
  int32_t minimumWidth = 20;
  int32_t maximumWidth = INT_MAX;
  int32_t titleInset = 5;  // The title starts at inset + 8 from the cell's left.
  uint32_t iconFlags = 0;
  bool sortable = false;
  bool unusedFlag = true;  // Not read by the view.
  bool removable = true;
  bool sortKey = false;
  bool ascending = true;
  bool visible = true;
  bool filterable = true;  // Read by the search filter rows only.
  bool listed = true;      // Offered in the insert submenu while hidden.
  CXString editorKind;     // Read by the search filter rows only.
  std::vector<CXString> listValues;
  CXString defaultValue;

  UIColumnViewColumn Copy() const { return *this; }
};

// The columns in display order.
class UIColumnViewColumnList {
 public:
  // At the index, or appended past the end.
  void InsertAt(int32_t index, UIColumnViewColumn column);
  // Nothing for an index out of range.
  void RemoveAt(int32_t index);
  int32_t GetCount() const { return static_cast<int32_t>(m_columns.size()); }
  UIColumnViewColumn& operator[](int32_t index) { return m_columns[index]; }
  const UIColumnViewColumn& operator[](int32_t index) const { return m_columns[index]; }

 private:
  std::vector<UIColumnViewColumn> m_columns;
};

class UIColumnView : public UICustomControl, public Scrollable {
 public:
  static constexpr int32_t kHeaderHeight = 24;

  // Shows a contextual menu and performs the choice before it returns. Tests replace it, since
  // a native popup runs a modal loop of its own.
  using MenuTracker = int32_t (*)(CXMenu* menu, UIElement* element, Vector2i screenPoint);
  // Null puts CXMenu::TrackAsContextualMenu back; answers the tracker replaced.
  static MenuTracker ExchangeMenuTracker(MenuTracker tracker);

  UIColumnView();

  // ---- UIElement ----
  // "menu-select" of the insert menu and "contextual-menu-remove-column".
  int32_t HandleMessage(CXMessage& message) override;
  // The range depends on the visibility.
  void SetVisible(bool visible) override;

  // ---- UICustomControlBase ----
  void Paint(ZarnGraf& graf) override;
  void MouseEvent(Vector2i point, const UIInputModifiers& modifiers, int32_t kind) override;
  bool ContextMenuEvent(Vector2i point, Vector2i screenPoint) override;
  void SetWindowActive(bool /*active*/) override {}

  // ---- Scrollable ----
  // Only for its own link while visible: 0 to total width minus own width, page own width.
  bool GetScrollRange(ScrollableLink& link, double& lower, double& upper, double& page) override;
  void ScrollPositionChanged(ScrollableLink& link) override;

  // ---- Own operations ----
  virtual void DrawColumnHeader(ZarnGraf& graf, const Box2i& cell, int32_t column);

  UIColumnViewColumnList& GetColumns() { return m_columns; }
  // The sum of the widths of the visible columns.
  int32_t GetTotalColumnWidth() const;
  int32_t GetHeaderHeight() const { return kHeaderHeight; }
  void ShowNthHiddenColumn(int32_t n);
  void HideColumn(int32_t index);
  void ShowColumn(int32_t index);
  // The icon bit under x (from the column's left edge), or 0.
  uint32_t GetIconAt(int32_t column, int32_t x);
  bool IsIconPressed(int32_t column, uint32_t bit) const;
  // Writes the state under the label when there is a label, a change and a settings object.
  void SaveColumnState();
  // Where the state is saved; unset until the owner sets it.
  void SetSettings(CXRefPtr<CXApplicationSettings> settings, CXString label);
  bool HasStateChanged() const { return m_stateChanged; }
  ScrollableLink& GetScrollLink() { return m_link; }
  void SetMenuTitles(CXString insertTitle, CXString removeTitle);

 protected:
  // Saves the state first.
  ~UIColumnView() override;

 private:
  friend class UIColumnViewTestApi;

  struct Hit {
    int32_t column = -1;
    bool resizeZone = false;
    int32_t left = 0;
  };
  // The column under x with the 3-pixel resize tolerance past each right border.
  Hit HitTest(int32_t x) const;
  // The column strictly under x (no tolerance), or -1.
  int32_t ColumnAt(int32_t x) const;
  int32_t ColumnLeft(int32_t index) const;
  int32_t ScrollOrigin() const;
  int32_t TitleWidth(const UIColumnViewColumn& column);
  void ColumnsChanged();
  void SendSimple(const char* name);
  void ResetPress();
  void UpdateResizeCursor(Vector2i point);

  ScrollableLink m_link;
  UIColumnViewColumnList m_columns;
  CXRefPtr<CXApplicationSettings> m_settings;
  CXString m_settingsLabel;
  bool m_stateChanged = false;
  Vector2i m_lastPointer = Vector2i(0, 0);
  int32_t m_pressedColumn = -1;
  int32_t m_targetColumn = -1;
  uint32_t m_pressedIcon = 0;
  bool m_resizing = false;
  bool m_moving = false;
  CXString m_insertTitle = "Insert Column";
  CXString m_removeTitle = "Remove Column";
  CXTextStyle m_textStyle;
};
