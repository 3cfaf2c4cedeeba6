// UIAutoAlignedTreeView.cpp - the tree view of UX descriptions and its element factory.
#include "controls/UIAutoAlignedTreeView.h"

#include "controls/UXAttributes.h"
#include "datanodes/DNData.h"
#include "datanodes/DNKind.h"
#include "datanodes/DNValue.h"
#include "foundation/CXGlobal.h"

#include <absl/cleanup/cleanup.h>

#include <algorithm>

namespace {

CXGlobal<CXUIElementFactory_Native_CXTreeView> g_treeViewFactory;

// The mode a "row-height-mode" text names, exactly; anything else is the fixed mode.
UITreeViewRowHeightMode ModeNamed(const CXString& name) {
  if (name.Equals("unique")) {
    return UITreeViewRowHeightMode::Unique;
  }
  if (name.Equals("shared")) {
    return UITreeViewRowHeightMode::Shared;
  }
  if (name.Equals("cached")) {
    return UITreeViewRowHeightMode::Cached;
  }
  return UITreeViewRowHeightMode::Fixed;
}

}  // namespace

// Row templates are kept for CreateRowElement. A missing or unmatched "row-height-mode" text gives
// the fixed mode, and a non-shared mode takes its height from "row-height".
void UITreeView_AutoAlignment::LoadUXDescription(const DNValueRef& node) {
  m_rowTemplates = FindChildValue(node, "row-templates");
  const UITreeViewRowHeightMode mode = ModeNamed(ReadUXString(node, "row-height-mode"));
  // The shared mode measures its height from 0; equal values change nothing.
  const int32_t height =
      mode == UITreeViewRowHeightMode::Shared ? 0 : FindChildValue(node, "row-height")->GetInt(0);
  SetRowHeightMode(mode, height);
  LoadRows(FindChildValue(node, "rows"));
  const DNValueRef fullCell = FindChildValue(node, "draw-full-cell-highlight");
  // "draw-full-cell-highlight" and "enable-multiselect" change the view only when present, so a
  // description without them leaves the view's current settings as they are.
  if (IsUXValuePresent(fullCell)) {
    SetDrawFullCellHighlight(fullCell->GetBool(false));
  }
  const DNValueRef multiple = FindChildValue(node, "enable-multiselect");
  if (IsUXValuePresent(multiple)) {
    SetMultipleSelection(multiple->GetBool(true));
  }
}

void UITreeView_AutoAlignment::LoadRows(const DNValueRef& rows) {
  BeginUpdate();
  // The cleanup also pairs BeginUpdate with EndUpdate on the early return for null rows, so every
  // call ends its update exactly once.
  absl::Cleanup endUpdate = [this] { EndUpdate(); };
  if (rows.Get() == nullptr) {
    return;
  }
  // Each child's key becomes a row's text. Appending at -1 keeps the description's order.
  for (DNIteratorRef child = rows->Begin(); !child->IsAtEnd(); child->Next()) {
    const CXString text = child->GetKey()->GetString(CXString());
    InsertRow(-1, text.AsArgument());
  }
}

UIElement* UITreeView_AutoAlignment::CreateRowElement(int32_t row) {
  const CXString& name = GetRowText(row);
  // A row with empty text, or a view without "row-templates", gets no element.
  if (name.IsEmpty() || m_rowTemplates.Get() == nullptr) {
    return nullptr;
  }
  const DNValueRef rowTemplate = FindChildValue(m_rowTemplates, name.GetData());
  if (!IsUXValuePresent(rowTemplate)) {
    return nullptr;
  }
  // The batch is closed by the cleanup on every path out, including a null element from the
  // factory.
  UIElement::BeginAutolayoutBatch();
  absl::Cleanup endBatch = [] { UIElement::EndAutolayoutBatch(); };
  const CXString className = ReadUXString(rowTemplate, "class");
  UIElement* element = CXUIElementFactory::CreateElement(
      this, GetAppearance(nullptr), className.AsArgument(), rowTemplate, m_uxParent,
      "UITreeView_AutoAlignment::rowControl");
  if (element != nullptr && element->GetParent() != nullptr) {
    element->RemoveFromParent();  // The view places its row elements itself.
  }
  return element;
}

int32_t UITreeView_AutoAlignment::GetRowHeight(int32_t row) {
  // Rows outside the list go to the base unchanged and are never cached.
  if (row < 0 || row >= GetRowCount()) {
    return UITreeView::GetRowHeight(row);
  }
  const size_t index = static_cast<size_t>(row);
  if (index < m_heightCache.size() && m_heightCache[index] > 0) {
    return m_heightCache[index];
  }
  const int32_t height = UITreeView::GetRowHeight(row);
  // Growing fills the new slots with 0, meaning not measured. For example, the first query for row
  // 4 on an empty cache makes five slots and fills only the last.
  if (m_heightCache.size() < index + 1) {
    m_heightCache.resize(index + 1, 0);
  }
  // A measured height of 0 or less is stored but still counts as not measured, so the base is
  // asked again on the next query.
  if (m_heightCache[index] <= 0) {
    m_heightCache[index] = height;
  }
  return m_heightCache[index];
}

void UITreeView_AutoAlignment::PlaceTrailingElement() {
  // After clearing, every row is measured afresh on its next height query.
  m_heightCache.clear();  // Keeps its storage.
}

int32_t UITreeView_AutoAlignment::HitTestRowPart(Vector2i /*point*/, int32_t row) {
  return row >= 0 && row < GetRowCount() ? UITreeViewRowPart::kTracked : UITreeViewRowPart::kNone;
}

Box2i UITreeView_AutoAlignment::GetRowPartRect(int32_t row, int32_t part) {
  // Only the tracked part of a listed row has a rectangle: the band that row alone covers.
  if (part != UITreeViewRowPart::kTracked || row < 0 || row >= GetRowCount()) {
    return Box2i::Empty();
  }
  return GetRowsRect(row, row + 1);
}

CXUIElementFactory_Native_CXTreeView::CXUIElementFactory_Native_CXTreeView()
    : CXUIElementFactory(nullptr, "CXTreeView", "") {}

UIElement* CXUIElementFactory_Native_CXTreeView::Create(UIElement* /*parent*/,
                                                        DNValueRef description,
                                                        UIAlignmentParent* alignmentParent) {
  // The parent argument is ignored. The view is created before it reads the description, and the
  // caller takes the returned element.
  auto* view = new UITreeView_AutoAlignment(alignmentParent);
  view->Create();
  view->LoadUXDescription(description);
  return view;
}
