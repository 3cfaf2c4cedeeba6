// UIDivider.h - a drawn frame, fill, separating line or group-box outline around its
// windowless children, and the UX factory "CXGroupBox" that fills one with a layout
// container.
//
// Threads: the GUI thread.
#pragma once

#include "ui/CXUIElementFactory.h"
#include "ui/UICustomControl.h"
#include "graphics/CXColor.h"

#include <cstdint>

enum UIDividerStyle : int32_t {
  kDividerNothing = 0,
  kDividerFilled = 1,
  kDividerFramed = 2,
  kDividerGroupBox = 3,
  kDividerLine = 4,
  kDividerFadedHorizontal = 5,
  kDividerFadedVertical = 6,
  kDividerFadedVerticalToo = 7,  // Drawn as 6.
};

// The colour a divider fills with: its line colour mixed into the background by the line
// colour's alpha (alpha 1.0).
CXColor DividerTint(const CXColor& line, const CXColor& background);
// The divider style a group box's UX "style" names: "fill" 1, "frame" 2, anything else 3
// (exact, case-sensitive).
int32_t GroupBoxStyleFromName(CXStringArgument name);

class UIDivider : public UICustomControl {
 public:
  UIDivider();

  // Stored only; the caller repaints.
  void SetFrameStyle(int32_t style) { m_style = style; }
  int32_t GetFrameStyle() const { return m_style; }
  void SetDividerColor(const CXColor& color);
  const CXColor& GetDividerColor() const { return m_color; }

  // ---- UICustomControlBase ----
  // Kind 0 is what the children cover: the divider itself is never hit.
  ZarnRegion GetRegion(int32_t kind) override;
  void Paint(ZarnGraf& graf) override;
  // Repaints; the children are not told.
  void SetWindowActive(bool active) override;

 protected:
  ~UIDivider() override = default;

 private:
  CXColor m_color = CXColor(0.0f, 0.0f, 0.0f, 0.0f);
  int32_t m_style = kDividerNothing;
};

class CXUIElementFactory_Native_CXGroupBox final : public CXUIElementFactory {
 public:
  CXUIElementFactory_Native_CXGroupBox();
  // A live UIDivider: "title" (localised), "text-style", "style"; inside it a layout
  // container named "*" that fills it and loads the same description's children.
  UIElement* Create(UIElement* parent,
                    DNValueRef description,
                    UIAlignmentParent* alignmentParent) override;
};
