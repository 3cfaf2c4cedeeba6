// UIAlignmentMethodGrid.h - the grid layout method: a container's children, in child order,
// placed into cells of fixed-size blocks, blocks into lines along the minor axis and lines
// along the major axis; and the clamped frame assignment both layout methods share.
//
// Each cell row and column is as large as the largest preferred size in it, children on one
// row share a baseline, and the paddings of neighbouring cells collapse to the larger one.
// Threads: the GUI thread only.
#pragma once

#include "ui/UIAlignmentMethod.h"
#include "graphics/Box2i.h"
#include "datanodes/DNRef.h"

#include <cstdint>
#include <set>
#include <utility>

class UIAlignmentContainer;
class UIElement;

// (element, metric code) pairs, code 9 for the width and 10 for the height, whose dimension
// keeps the size it was given instead of being held to the element's minimum and maximum.
using UIFixedDimensionSet = std::set<std::pair<UIElement*, int32_t>>;

// Gives child the frame (left, top, right, bottom in the container's child coordinates),
// its width held to [minimum, maximum] width (metrics 11, 13; a maximum below the minimum
// counts as the minimum) and its height to [minimum height for width, maximum height]
// (metrics 36, 14), unless the set lists the dimension. A child whose left or right changes
// gets its frame set and the container's horizontal-change mark; one whose top or bottom
// changes, the vertical-change mark. Both anchors become 0. Sums saturate at the 32-bit limits.
void ApplyClampedFrame(UIAlignmentContainer& container,
                       UIElement& child,
                       const Box2i& frame,
                       const UIFixedDimensionSet& fixed);

class UIAlignmentMethodGrid : public UIAlignmentMethod {
 public:
  // The settings of one grid; the defaults make a single column of single-cell blocks.
  struct Settings {
    int32_t horizontalPairing = 1;  // Cells per block across.
    int32_t verticalPairing = 1;    // Cells per block down.
    bool majorAxisHorizontal = false;
    int32_t minorAxisLength = 1;  // Blocks per line; values below 1 count as 1.
    bool minorAxisAlignToEnd = false;
  };

  // Where one child lands: its cell indexes along both axes and its cell row.
  struct Cell {
    int32_t major = 0;
    int32_t minor = 0;
  };

  // container owns the method and outlives it; the grid reads its children on each pass.
  explicit UIAlignmentMethodGrid(UIAlignmentContainer* container);
  UIAlignmentMethodGrid(UIAlignmentContainer* container, const Settings& settings);
  ~UIAlignmentMethodGrid() override;

  // Reads "horizontal-pairing", "vertical-pairing", "major-axis" (horizontal only for the
  // exact text "horizontal"), "minor-axis-length" and "minor-axis-align-to-end" from the
  // container's description; a missing key gives its default.
  void LoadUXDescription(DNValueRef description);

  // The size the grid needs, whatever the flags; with apply set every child also gets its
  // frame through ApplyClampedFrame. No children, or a pairing below 1, gives (0, 0) and
  // places nothing.
  void Layout(UILayoutSize& size, uint32_t layoutFlags, bool apply) override;

  const Settings& GetSettings() const { return m_settings; }
  void SetSettings(const Settings& settings) { m_settings = settings; }

  // The cell of the child at index in child order among count children; the settings'
  // pairings must be at least 1.
  static Cell CellOf(const Settings& settings, int32_t index, int32_t count);

 private:
  UIAlignmentContainer* m_container;  // Owns this method.
  Settings m_settings;
};
