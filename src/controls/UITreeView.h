// UITreeView.h - the framework-drawn list and tree: the row store, row geometry in cells, the
// four row-height modes, row elements made on demand and recycled when long unused, and update
// batches that end in one "tree-view-updated".
//
// Ownership: the view owns its row elements (children of the view). Threads: the GUI thread.
#pragma once

#include "ui/UIAppearanceFamilies.h"
#include "ui/UICustomControl.h"
#include "datanodes/Box2i.h"
#include "datanodes/Vector2i.h"
#include "concurrency/CXMessage.h"
#include "foundation/CXString.h"
#include "foundation/CXTime.h"

#include <cstdint>
#include <vector>

class UITreeView;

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

  // The in-place editor is not part of this view; closing one that is not open does nothing.
  void CloseEditor(bool /*commit*/) {}

 protected:
  // Lets every queued destruction of a discarded element run first.
  ~UITreeView() override;

 private:
  friend class UITreeViewTestApi;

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
};
