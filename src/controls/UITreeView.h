// UITreeView.h - the framework-drawn list and tree: the row store, row geometry in cells, the
// four row-height modes, row elements made on demand and recycled when long unused, update
// batches that end in one "tree-view-updated"; selection and keys, painting, the pointer with
// taps, drags and the contextual menu, and in-place editors over a row.
//
// Every handler the view calls (its messages, the gesture callbacks, a drag's "delete-selected")
// may destroy the view: each such path holds a safe pointer and touches nothing once it is gone.
// Ownership: the view owns its row elements and its editor (children of the view).
// Threads: the GUI thread.
#pragma once

#include "ui/CXGestureRecognizer.h"
#include "ui/UIAppearanceFamilies.h"
#include "ui/UICustomControl.h"
#include "graphics/Box2i.h"
#include "graphics/CXTextStyle.h"
#include "datanodes/Vector2i.h"
#include "concurrency/CXMessage.h"
#include "foundation/CXSafePointer.h"
#include "foundation/CXString.h"
#include "foundation/CXTime.h"

#include <cstdint>
#include <functional>
#include <vector>

class CXMenu;
class CXOSSoupDrag;
class UITreeView;
class ZarnGraf;

// One row, moved by value inside the view's array.
struct UITreeViewRow {
  int32_t level = 0;  // Text drawn by the view starts at level x 16 + 2.
  CXString text;
  bool selected = false;
  bool expanded = false;
  bool expandable = false;
  uint64_t ownerValue = 0;  // Kept for the owner; the view never reads it.
  UIStyledColor textColor{CXColor(0.0f, 0.0f, 0.0f, 1.0f), CXString("text-color")};
  UIElement* element = nullptr;  // Owned by the view; a child of it while it draws the row.
  CXTime lastUsed;               // When the element was last painted, made or scrolled over.
  int32_t cachedHeight = -1;     // Height remembered in the cached mode; -1 unknown.
};

// How row heights are found.
enum class UITreeViewRowHeightMode : int32_t {
  Fixed = 0,   // Every row has the row height.
  Unique = 1,  // Every row measures its own element.
  Shared = 2,  // All rows share the first positive measured height.
  Cached = 3,  // Each row measures its element once and remembers the height.
};

// Bits of the pending update flags.
struct UITreeViewUpdateFlags {
  static constexpr int32_t kSelection = 1;
  static constexpr int32_t kContent = 2;      // Row count or content size.
  static constexpr int32_t kRowElements = 4;  // Consumed by the view itself.
};

// "tree-view-updated": the flags (selection and content only) of one outermost batch.
class CXMessageTreeViewUpdated : public CXMessage {
 public:
  CXMessageTreeViewUpdated(CXMessageTarget* sender, int32_t flags)
      : CXMessage("tree-view-updated", sender), m_flags(flags) {}
  int32_t GetFlags() const { return m_flags; }

 private:
  int32_t m_flags;
};

// "UITreeView::hover": the row under the pointer (-1 over no row part) and the pointer; all three
// are -1 when the pointer left the view.
class CXMessageTreeViewHover : public CXMessage {
 public:
  CXMessageTreeViewHover(CXMessageTarget* sender, int32_t row, int32_t x, int32_t y)
      : CXMessage("UITreeView::hover", sender), m_row(row), m_x(x), m_y(y) {}
  int32_t GetRow() const { return m_row; }
  int32_t GetX() const { return m_x; }
  int32_t GetY() const { return m_y; }

 private:
  int32_t m_row;
  int32_t m_x;
  int32_t m_y;
};

// Parts of a row under a point.
struct UITreeViewRowPart {
  static constexpr int32_t kNone = -1;
  static constexpr int32_t kText = 1;
  static constexpr int32_t kDisclosure = 2;  // A press expands or collapses the row.
  static constexpr int32_t kTracked = 3;     // This and above: the row tracks the pointer.
};

// Modifier bits the view adds to a key before moving the selection.
struct UITreeViewMove {
  static constexpr uint32_t kToEdge = 0x100;  // Home, End.
  static constexpr uint32_t kByPage = 0x200;  // Page Up, Page Down.
};

// Cell geometry of the rows: one cell per line unless cells per line is raised. Rectangles are
// in the view's coordinates with right and bottom exclusive.
class UITreeViewLayout {
 public:
  explicit UITreeViewLayout(UITreeView* owner) : m_owner(owner) {}
  virtual ~UITreeViewLayout() = default;
  UITreeViewLayout(const UITreeViewLayout&) = delete;
  UITreeViewLayout& operator=(const UITreeViewLayout&) = delete;

  virtual int32_t GetRowHeight(int32_t index) = 0;

  // (0, 0) for a negative index.
  Vector2i GetRowOrigin(int32_t index);
  // The union of the cells of rows [first, end); rows past the count are measured too, so the
  // cell after the last row is meaningful. Empty (flag set) when end is below first.
  Box2i GetRowsRect(int32_t first, int32_t end);
  // Cell width and height of a row.
  Vector2i GetRowCell(int32_t index);
  // The row under a point: -1 above the top, at or past the count below the last row.
  int32_t GetRowAtPoint(Vector2i point);
  Box2i GetTrailingRect();
  int32_t GetContentHeight(bool withTrailing);

  int32_t GetCellsPerLine() const { return m_cellsPerLine; }
  bool RecyclesRowElements() const { return m_recycleRowElements; }
  void SetRecyclesRowElements(bool on) { m_recycleRowElements = on; }
  const UIStyledColor& GetBackgroundColor() const { return m_backgroundColor; }

 protected:
  // Walks rows [0, end) and collects the union of the cells of [first, end) into rows when
  // given; answers the origin of row end.
  Vector2i WalkRows(int32_t first, int32_t end, Box2i* rows);
  int32_t CellWidth();
  // Moves (x, y) from the cell of row index to the next: along the line, or to the start of the
  // next line below the tallest cell of the line that index ends.
  void StepToNextCell(int32_t index, int32_t height, int32_t& x, int32_t& y, int32_t& lineHeight);

  UITreeView* m_owner;  // The view this layout is part of.
  int32_t m_cellsPerLine = 1;
  UIStyledColor m_backgroundColor{CXColor(0.0f, 0.0f, 0.0f, 0.0f), CXString()};
  bool m_recycleRowElements = true;
};

class UITreeView : public UICustomControl, public UITreeViewLayout {
 public:
  // Wall-clock milliseconds of the last-used times; tests put a stepped clock in force.
  using Clock = CXTime (*)();
  // Null puts CXTime::Now back; answers the clock replaced.
  static Clock ExchangeClock(Clock clock);

  UITreeView();

  // ---- UIElement ----
  // Removes every row (their elements with them) without a "tree-view-updated", then goes.
  void Destroy() override;
  // Minimum, preferred and preferred-for-width heights are the content height.
  int32_t GetMetric(UIElementMetric code, void* context) override;
  void LayoutChildren() override;
  void ScrollWheel(const UIScrollInput& input) override;
  void NotifyChildScrollExtentChanged(bool horizontal, bool vertical, UIElement* child) override;

  // ---- UITreeViewLayout ----
  int32_t GetRowHeight(int32_t index) override;

  // ---- Rows ----
  // Before the row at index, or appended when index is at or past the count (-1 included).
  void InsertRow(int32_t index, CXStringArgument text);
  void RemoveRow(int32_t index);
  // Clamped to the rows there are; nothing when first is not below end.
  virtual void RemoveRows(int32_t first, int32_t end);
  virtual void RemoveAllRows();
  virtual void Refresh() { Invalidate(); }
  virtual void RowRemoving(int32_t /*index*/) {}
  virtual void PlaceTrailingElement();
  // A new element for a row, not attached anywhere; null draws the row as text.
  virtual UIElement* CreateRowElement(int32_t /*index*/) { return nullptr; }
  virtual bool CanDiscardRowElement(int32_t /*index*/, UIElement* /*element*/) { return true; }
  // RowRemoving for each index from end - 1 down to first.
  virtual void RowsRemoved(int32_t first, int32_t end);

  int32_t GetRowCount() const { return static_cast<int32_t>(m_rows.size()); }
  // A shared empty text out of range.
  const CXString& GetRowText(int32_t index) const;
  int32_t GetRowLevel(int32_t index) const;
  bool IsRowExpandable(int32_t index) const;
  bool IsRowExpanded(int32_t index) const;
  // Subclasses write the fields that have no setter (level, flags, owner value, colour).
  UITreeViewRow* GetRow(int32_t index);

  // ---- Row elements ----
  // The row's element; makes one when create is set and the row has none. Null out of range,
  // when the subclass makes none, and while another row element is being made.
  UIElement* GetRowUIElement(int32_t index, bool create);
  // Frames the row elements that are (or were) visible; inside a batch it only asks for it.
  void LayoutRowElements(bool create);
  // Discards elements of rows [first, end) unused for 5 s, except the one holding the focus;
  // their destruction is queued on the worker host for this thread.
  void RecycleRowElements(CXTime now, int32_t first, int32_t end);
  int32_t MeasureRowHeight(UIElement* element);
  UIElement* GetTrailingElement() const { return m_trailingElement; }

  // ---- Heights ----
  // Stores and relayouts only when mode or height differ; the shared mode stores height 0.
  void SetRowHeightMode(UITreeViewRowHeightMode mode, int32_t height);
  UITreeViewRowHeightMode GetRowHeightMode() const { return m_rowHeightMode; }
  int32_t GetFixedRowHeight() const { return m_rowHeight; }
  void ScrollRowIntoView(int32_t index);

  // ---- Batches ----
  void BeginUpdate();
  // The outermost close repaints the dirty rows and sends the collected flags.
  void EndUpdate();
  void NotifyUpdated(int32_t flags);
  void InvalidateRow(int32_t index);
  // Inclusive, in either order.
  void InvalidateRows(int32_t a, int32_t b);
  // From the index through the cell after the last row.
  void InvalidateRowsFrom(int32_t index);

  // ---- Messages (UITreeViewSelection.cpp) ----
  // "prepare-hotkey", "edit-select-all", its "update-command-status" and the drag messages.
  int32_t HandleMessage(CXMessage& message) override;

  // ---- Selection (UITreeViewSelection.cpp) ----
  // Selection enabled and a row height above 0 (-1 asks for a row past the end).
  virtual bool CanSelectRow(int32_t row);
  // Refused past the end, when unchanged, or when CanSelectRow says no (deselecting too).
  void SetRowSelected(int32_t row, bool selected);
  // Without multiple selection every row is deselected whatever is asked.
  void SelectAll(bool selected);
  // Selects rows a to b (in either order) and keeps the others; one row without multiple
  // selection.
  void SelectRange(int32_t a, int32_t b);
  bool IsRowSelected(int32_t row) const;
  int32_t GetFirstSelectedRow() const;
  int32_t CountSelectedRows() const;
  int32_t GetAnchorRow() const { return m_anchorRow; }
  // The selection rule of a press; row -1 is a press on no row. Shift and Ctrl in modifiers.
  virtual void ClickSelect(int32_t row, const UIInputModifiers& modifiers);

  void SetSelectionEnabled(bool on) { m_selectionEnabled = on; }
  void SetMultipleSelection(bool on) { m_multipleSelection = on; }
  bool HasMultipleSelection() const { return m_multipleSelection; }
  void SetAllowEmptySelection(bool on) { m_allowEmptySelection = on; }
  void SetDragPans(bool on) { m_dragPans = on; }
  void SetDrawFullCellHighlight(bool on);
  bool DrawsFullCellHighlight() const { return m_drawFullCellHighlight; }

  // ---- Expansion ----
  // Only for an expandable row whose flag differs.
  void SetRowExpanded(int32_t row, bool expanded);
  // Inserts the row's children; nothing here.
  virtual void ExpandRow(int32_t /*row*/) {}
  // Removes the rows after it with a greater level.
  virtual void CollapseRow(int32_t row);
  void ExpandSelectedRows();

  // ---- Keys ----
  bool KeyEvent(const UIKeyInput& input) override;
  // A key-down of VK_NUMPAD0 repaints; nothing else is taken.
  bool RawKeyEvent(int32_t virtualKey, const UIInputModifiers& modifiers) override;
  // Up, and with UITreeViewMove bits Home and Page Up; Shift extends under multiple selection.
  void MoveSelectionUp(uint32_t modifiers);
  void MoveSelectionDown(uint32_t modifiers);
  // Left: collapses selected expanded rows, else selects the parent of the one selected row.
  void CollapseOrSelectParent();
  // Adds a typed character to the prefix (emptied after more than 1000 ms) and searches.
  void TypeAheadKey(char character);
  // Selects the first row with the highest score above 0.
  virtual void TypeAheadSelect(const CXString& prefix);
  // Trims tabs, line ends and spaces and lower-cases A to Z.
  virtual CXString NormaliseTypeAhead(const CXString& prefix);
  // 0: no match. Subclasses score their rows.
  virtual int32_t TypeAheadScore(int32_t /*row*/, const CXString& /*prefix*/) { return 0; }

  // ---- Painting (UITreeViewPaint.cpp) ----
  void Paint(ZarnGraf& graf) override;
  virtual void WillPaintRows(ZarnGraf& graf, int32_t first, int32_t end, int32_t top);
  virtual void PaintRowsUnderlay(ZarnGraf& /*graf*/,
                                 int32_t /*first*/,
                                 int32_t /*end*/,
                                 int32_t /*top*/) {}
  virtual void DrawRowText(ZarnGraf& graf,
                           int32_t row,
                           int32_t x,
                           const Box2i& cell,
                           bool selected);
  virtual void DrawRowBackground(ZarnGraf& graf, int32_t row, const Box2i& cell, bool selected);
  // Colour 0 of the context, the view's background and then the colour blended over it.
  void FillBlended(ZarnGraf& graf, const Box2i& box, const UIStyledColor& color);
  virtual bool ShowsFocusedSelection();
  CXTextStyle& GetRowTextStyle() { return m_textStyle; }

  // ---- Pointer, drag and contextual menu (UITreeViewMouse.cpp) ----
  void MouseEvent(Vector2i point, const UIInputModifiers& modifiers, int32_t kind) override;
  bool ContextMenuEvent(Vector2i point, Vector2i screenPoint) override;
  void MouseExited() override;
  void FocusGained() override;
  void FocusLost() override;
  void SetWindowActive(bool active) override;
  // The first part whose rectangle holds the point (UITreeViewRowPart), or -1.
  virtual int32_t HitTestRowPart(Vector2i point, int32_t row);
  // Part 1 is the box around the row's text; every other part is empty here.
  virtual Box2i GetRowPartRect(int32_t row, int32_t part);
  virtual bool IsPartOptional(int32_t /*part*/) { return false; }
  // True takes the event for the row (parts 3 and above).
  virtual bool TrackRowPart(int32_t /*row*/,
                            Vector2i /*point*/,
                            const UIInputModifiers& /*modifiers*/,
                            int32_t /*kind*/) {
    return false;
  }
  // Drags the selected rows out; a move ends in "delete-selected".
  virtual void StartDrag(Vector2i offset);
  // Fills the drag's data; false drags nothing.
  virtual bool PrepareDrag(CXOSSoupDrag& /*drag*/, Vector2i /*offset*/) { return false; }
  virtual bool CanDropOnRow(int32_t /*row*/, CXOSSoupDrag* /*drag*/) { return false; }
  virtual void DragFinished(CXOSSoupDrag& /*drag*/) {}
  // Sends "UITreeView::double-click-row" and answers what its handlers said.
  virtual int32_t DoubleClickRow(int32_t row);
  // Asks the owner for items with "prepare-contextual-menu", then shows the menu.
  virtual void ShowContextMenu(Vector2i screenPoint);
  virtual void ShowRowContextMenu(int32_t /*row*/, Vector2i screenPoint) {
    ShowContextMenu(screenPoint);
  }
  // Binds the gesture recognizer's double tap to DoubleClickRow again.
  void SetDoubleTapCallback();

  // ---- In-place editing (UITreeViewEditing.cpp) ----
  // A new editor element over the part of a row, or null.
  virtual UIElement* CreateEditor(int32_t /*row*/, int32_t /*part*/) { return nullptr; }
  // Takes the value out of the editor before it goes.
  virtual void CommitEdit(int32_t /*row*/, int32_t /*part*/, UIElement* /*editor*/) {}
  virtual void EditorNotCreated(int32_t /*row*/) {}
  // Nothing when an editor is open, the row is not in the list or the part is -1.
  void OpenEditor(int32_t row, int32_t part);
  // Nothing unless editor is still the open editor.
  void CloseEditor(const CXSafePointer<UIElement>& editor, bool clearEditedRow, bool cancelled);
  // Queue a close of the open editor for after the current event; nothing without one.
  void PostCommitEdit();
  void PostCancelEdit();
  UIElement* GetEditor() const { return m_editor.Get(); }
  int32_t GetEditedRow() const { return m_editedRow; }
  int32_t GetEditedPart() const { return m_editedPart; }

 protected:
  // Lets every queued destruction of a discarded element run first.
  ~UITreeView() override;

 private:
  friend class UITreeViewTestApi;

  // One update batch; when the view died inside it, only the autolayout level is closed.
  class UpdateBatch {
   public:
    explicit UpdateBatch(UITreeView* view);
    ~UpdateBatch();
    UpdateBatch(const UpdateBatch&) = delete;
    UpdateBatch& operator=(const UpdateBatch&) = delete;
    bool ViewAlive() const { return m_view.Get() != nullptr; }

   private:
    CXSafePointer<UIElement> m_view;
  };

  static CXTime MonotonicNow();
  // The font cache of the view's appearance, or null.
  CXTextStyleCache* TextStyleCache();
  // Queues the job for this thread with the view as group; false when it could not be.
  bool QueueForThisThread(std::function<void()> job);
  // Sends a plain message with the view as sender; false when the view died meanwhile.
  bool SendSimple(const char* name);
  bool AnyRowSelected() const;
  int32_t GetLastSelectedRow() const;
  // The first and last rows whose cells are wholly inside the visible part of the view.
  void FullyVisibleRows(int32_t& top, int32_t& bottom);
  void CollapseSelectedRow(int32_t row);
  void PostCloseEdit(bool cancelled);
  void TapRow();
  void DoubleTapRow();
  void Pan(Vector2i point);
  bool EditorHoldsFocus();

  static CXTime Now();
  void InvalidateRange(int32_t first, int32_t end);
  void RepaintRange(int32_t first, int32_t end, bool layout);
  // Takes the row's element out of its record and destroys it.
  void DestroyRowElement(int32_t index);
  void QueueElementDestruction(UIElement* element);
  // The direct child of the view that holds (or contains) the keyboard focus, or null.
  UIElement* FindFocusedRowElement();
  Box2i VisibleRect(bool& anyVisible);
  void PlaceElementAtCell(UIElement* element, const Box2i& cell);

  std::vector<UITreeViewRow> m_rows;
  int32_t m_anchorRow = -1;
  UITreeViewRowHeightMode m_rowHeightMode = UITreeViewRowHeightMode::Fixed;
  int32_t m_rowHeight = 16;
  int32_t m_pendingFlags = 0;
  int32_t m_updateDepth = 0;
  int32_t m_dirtyFirst = INT32_MAX;  // Empty while first is INT32_MAX and end 0.
  int32_t m_dirtyEnd = 0;
  UIElement* m_trailingElement = nullptr;  // Never set in this program.
  bool m_rowsHaveElements = false;
  bool m_elementInProgress = false;

  CXGestureRecognizer m_gestures;
  bool m_drawFullCellHighlight = false;
  bool m_selectionEnabled = true;
  bool m_multipleSelection = true;
  bool m_allowEmptySelection = true;
  bool m_dragPans = false;
  int64_t m_typeAheadTime = 0;  // Monotonic milliseconds of the last typed character.
  CXString m_typeAheadPrefix;
  Vector2i m_pressPoint = Vector2i(0, 0);  // At the last press, then the last pan position.
  int32_t m_pressedRow = -1;
  int32_t m_pressedPart = -1;
  bool m_pressWasDoubleClick = false;
  bool m_pressedRowWasSelected = false;  // The pressed row's state before the press.
  bool m_panning = false;
  int32_t m_trackingRow = -1;
  bool m_pressConsumed =
      false;  // A drag or a disclosure took the press: its release selects nothing.
  CXSafePointer<UIElement> m_editor;
  int32_t m_editedRow = -1;
  int32_t m_editedPart = -1;
  CXTextStyle m_textStyle;

  // Seams: the monotonic clock of type-ahead, the modal drag loop and the contextual menu.
  static CXTime (*s_monotonicClock)();
  static int32_t (*s_trackDrag)(CXOSSoupDrag& drag, int32_t allowed);
  static int32_t (*s_trackMenu)(CXMenu* menu, UIElement* element, Vector2i screenPoint);
};
