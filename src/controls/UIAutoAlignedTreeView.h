// UIAutoAlignedTreeView.h - the tree view that UX descriptions make ("CXTreeView"): its rows
// come from the description's "rows" folder, each row's element is built through the element
// factories from the row template its text names, heights are cached per row, and every row is
// one part that its element tracks.
//
// Threads: the GUI thread.
#pragma once

#include "controls/UITreeView.h"
#include "ui/CXUIElementFactory.h"
#include "datanodes/DNRef.h"
#include "datanodes/DNValue.h"

#include <cstdint>
#include <vector>

class UIAlignmentParent;

class UITreeView_AutoAlignment : public UITreeView {
 public:
  // uxParent: the localisation and resource context of the row elements.
  explicit UITreeView_AutoAlignment(UIAlignmentParent* uxParent) : m_uxParent(uxParent) {}

  // Reads "row-templates", "row-height-mode", "row-height", "rows",
  // "draw-full-cell-highlight" and "enable-multiselect", each optional. The mode names are
  // matched exactly; without a mode and a height every row is 0 pixels tall.
  virtual void LoadUXDescription(const DNValueRef& node);
  // One row per child, its key as the text, in order; one "tree-view-updated".
  void LoadRows(const DNValueRef& rows);

  // ---- UITreeView ----
  // Built from the template that the row's text names; null without one.
  UIElement* CreateRowElement(int32_t row) override;
  int32_t GetRowHeight(int32_t row) override;
  // Empties the height cache; places no trailing element.
  void PlaceTrailingElement() override;
  // Part 3 for every row in the list, wherever the point lies.
  int32_t HitTestRowPart(Vector2i point, int32_t row) override;
  Box2i GetRowPartRect(int32_t row, int32_t part) override;

 protected:
  ~UITreeView_AutoAlignment() override = default;

 private:
  UIAlignmentParent* m_uxParent;
  DNValueRef m_rowTemplates;
  std::vector<int32_t> m_heightCache;  // 0 or less: not measured.
};

class CXUIElementFactory_Native_CXTreeView final : public CXUIElementFactory {
 public:
  CXUIElementFactory_Native_CXTreeView();
  // A live UITreeView_AutoAlignment that has read the description.
  UIElement* Create(UIElement* parent,
                    DNValueRef description,
                    UIAlignmentParent* alignmentParent) override;
};
