// UIAlignmentMethodGrid.cpp - measuring and placing a container's children in a grid of
// blocks, and the clamped frame assignment of both layout methods.
#include "ui/UIAlignmentMethodGrid.h"

#include "graphics/GeometryMath.h"
#include "ui/UIAlignmentContainer.h"
#include "ui/UIElement.h"
#include "datanodes/DNValue.h"
#include "foundation/CXNumeric.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace {

// Each read passes a fresh context value set to 0.
int32_t ReadMetric(UIElement& element, UIElementMetric code) {
  int32_t zeroedContext = 0;
  return element.GetMetric(code, &zeroedContext);
}

// Rounds up for positive b and non-negative a: CeilDivide(7, 3) = 3, CeilDivide(6, 3) = 2. Callers
// keep b at least 1.
int64_t CeilDivide(int64_t a, int64_t b) {
  return (a + b - 1) / b;
}

// The measurements of one child that a grid pass uses.
struct ChildMetrics {
  UIElement* element = nullptr;
  int32_t preferredWidth = 0;
  int32_t preferredHeight = 0;
  int32_t paddingLeft = 0;
  int32_t paddingTop = 0;
  int32_t paddingRight = 0;
  int32_t paddingBottom = 0;
  // The baseline's distance below the child's own top. The baseline metric is in the
  // container's coordinates, so taken as it is it would carry the child's current position
  // into the next placement and move the child on every pass.
  int32_t baseline = 0;
  // Filled from CellOf with the same effective settings the tables are sized from.
  UIAlignmentMethodGrid::Cell cell;
};

// Pairings beyond what count children can fill change no cell (every child stays in the
// first block row or column); holding them to that keeps the tables as small as the count.
UIAlignmentMethodGrid::Settings EffectiveSettings(UIAlignmentMethodGrid::Settings settings,
                                                  int32_t count) {
  // The pairings must already be at least 1, or the ceiling division divides by zero. With 5
  // children, 4 cells across and 10 down, across stays 4 and down becomes ceil(5 / 4) = 2.
  settings.horizontalPairing = std::min(settings.horizontalPairing, count);
  settings.verticalPairing = static_cast<int32_t>(
      std::min<int64_t>(settings.verticalPairing, CeilDivide(count, settings.horizontalPairing)));
  settings.minorAxisLength = std::max(settings.minorAxisLength, 1);
  return settings;
}

// Gap plus extent of every position before index, plus index's own leading gap.
std::vector<int64_t> CellStarts(const std::vector<int32_t>& extents,
                                const std::vector<int32_t>& gaps) {
  // gaps holds one more entry than extents. Extents {10, 20} with gaps {2, 3, 4} give starts {2,
  // 15}; the last gap trails the last cell.
  std::vector<int64_t> starts(extents.size());
  int64_t position = 0;
  for (size_t index = 0; index < extents.size(); ++index) {
    starts[index] = position + gaps[index];
    position += static_cast<int64_t>(gaps[index]) + extents[index];
  }
  return starts;
}

// Includes the trailing gap: extents {10, 20} with gaps {2, 3, 4} total 39.
int64_t AxisSize(const std::vector<int32_t>& extents, const std::vector<int32_t>& gaps) {
  int64_t total = 0;
  for (const int32_t extent : extents) {
    total += extent;
  }
  for (const int32_t gap : gaps) {
    total += gap;
  }
  return total;
}

void RaiseTo(int32_t& entry, int32_t value) {
  entry = std::max(entry, value);
}

// end held between start + the child's minimum and start + its maximum extent along one axis;
// a negative minimum counts as 0 and a maximum below the minimum as the minimum.
int32_t ClampedEnd(UIElement& child,
                   int32_t start,
                   int32_t end,
                   UIElementMetric minimumCode,
                   UIElementMetric maximumCode) {
  // With start 100, minimum 20, maximum 50 and end 200 the end becomes 150; an end of 110 becomes
  // 120.
  const int32_t minimum = std::max(0, ReadMetric(child, minimumCode));
  const int32_t maximum = std::max(minimum, ReadMetric(child, maximumCode));
  return std::clamp(end, SaturatingAdd(start, minimum), SaturatingAdd(start, maximum));
}

}  // namespace

// The horizontal part is applied first, keeping the child's current top and bottom, so that the
// minimum height for width is read against the new width. Both dimensions are compared with the
// frame the child had on entry.
void ApplyClampedFrame(UIAlignmentContainer& container,
                       UIElement& child,
                       const Box2i& frame,
                       const UIFixedDimensionSet& fixed) {
  const Box2i current = child.GetFrameBox();
  Box2i placed = frame;
  // The set is keyed by the metric code cast to int32_t, so its entries must use the same codes.
  if (fixed.count({&child, static_cast<int32_t>(UIElementMetric::Width)}) == 0) {
    placed.m_x1 = ClampedEnd(child, placed.m_x0, placed.m_x1, UIElementMetric::MinimumWidth,
                             UIElementMetric::MaximumWidth);
  }
  if (placed.m_x0 != current.m_x0 || placed.m_x1 != current.m_x1) {
    child.SetFrame(placed.m_x0, current.m_y0, placed.m_x1, current.m_y1, kAnchorNear, kAnchorNear);
    container.SetHorizontalChangeMark();
  }
  if (fixed.count({&child, static_cast<int32_t>(UIElementMetric::Height)}) == 0) {
    placed.m_y1 =
        ClampedEnd(child, placed.m_y0, placed.m_y1, UIElementMetric::MinimumHeightForWidth,
                   UIElementMetric::MaximumHeight);
  }
  if (placed.m_y0 != current.m_y0 || placed.m_y1 != current.m_y1) {
    // Repeats the new left and right so this call does not undo the horizontal step.
    child.SetFrame(placed.m_x0, placed.m_y0, placed.m_x1, placed.m_y1, kAnchorNear, kAnchorNear);
    container.SetVerticalChangeMark();
  }
}

UIAlignmentMethodGrid::UIAlignmentMethodGrid(UIAlignmentContainer* container)
    : m_container(container) {}

UIAlignmentMethodGrid::UIAlignmentMethodGrid(UIAlignmentContainer* container,
                                             const Settings& settings)
    : m_container(container), m_settings(settings) {}

UIAlignmentMethodGrid::~UIAlignmentMethodGrid() = default;

// Values are copied without checks: pairings below 1 make Layout place nothing, and a minor-axis
// length below 1 is raised only when the grid is laid out.
void UIAlignmentMethodGrid::LoadUXDescription(DNValueRef description) {
  const auto value = [&description](const char* key) { return FindChildValue(description, key); };
  const Settings defaults;
  m_settings.horizontalPairing = value("horizontal-pairing")->GetInt(defaults.horizontalPairing);
  m_settings.verticalPairing = value("vertical-pairing")->GetInt(defaults.verticalPairing);
  m_settings.majorAxisHorizontal = value("major-axis")->GetString(CXString()) == "horizontal";
  m_settings.minorAxisLength = value("minor-axis-length")->GetInt(defaults.minorAxisLength);
  m_settings.minorAxisAlignToEnd =
      value("minor-axis-align-to-end")->GetBool(defaults.minorAxisAlignToEnd);
}

// Blocks are numbered in child order and laid at positions block + skipped across lines of perLine
// blocks. Example with 5 children, 2 cells across and 1 down, vertical major axis, minor length 2,
// align to end: 3 blocks, 2 per line, 2 lines, 1 skipped; index 0 lands at major 0, minor 2, index
// 2 at major 1, minor 0, index 4 at major 1, minor 2.
UIAlignmentMethodGrid::Cell UIAlignmentMethodGrid::CellOf(const Settings& settings,
                                                          int32_t index,
                                                          int32_t count) {
  const int64_t across = settings.horizontalPairing;
  const int64_t down = settings.verticalPairing;
  const int64_t cellsPerBlock = across * down;
  const int64_t blocks = CeilDivide(count, cellsPerBlock);
  // Holding perLine to the block count keeps lines at least 1 when there are fewer blocks than the
  // minor-axis length.
  const int64_t perLine = std::min<int64_t>(std::max(settings.minorAxisLength, 1), blocks);
  const int64_t lines = CeilDivide(blocks, perLine);
  // With align to end the unfilled slots are the first ones of the first line, so the last line
  // comes out full.
  const int64_t skipped = settings.minorAxisAlignToEnd ? perLine * lines - blocks : 0;

  const int64_t block = index / cellsPerBlock;
  const int64_t row = (index % cellsPerBlock) / across;
  const int64_t column = (index % cellsPerBlock) % across;
  const int64_t position = block + skipped;
  const int64_t minorBlock = position % perLine;
  const int64_t line = position / perLine;
  const bool horizontal = settings.majorAxisHorizontal;
  const int64_t majorSpan = horizontal ? across : down;
  const int64_t minorSpan = horizontal ? down : across;
  Cell cell;
  // The index within the block along the major axis plus one block span per earlier line; the
  // minor index likewise gets one span per earlier block in its line.
  cell.major = SaturateToInt32((horizontal ? column : row) + majorSpan * line);
  cell.minor = SaturateToInt32((horizontal ? row : column) + minorSpan * minorBlock);
  return cell;
}

// The flags are ignored. size is cleared first so every early return reports (0, 0).
void UIAlignmentMethodGrid::Layout(UILayoutSize& size, uint32_t /*layoutFlags*/, bool apply) {
  size = {};
  std::vector<ChildMetrics> children;
  for (UIElement* child = m_container->GetFirstChild(); child != nullptr;
       child = child->GetNextSibling()) {
    ChildMetrics entry;
    entry.element = child;
    children.push_back(entry);
  }
  // This test comes before EffectiveSettings and CellOf because both divide by the pairings.
  if (children.empty() || m_settings.horizontalPairing < 1 || m_settings.verticalPairing < 1) {
    return;
  }
  const int32_t count = static_cast<int32_t>(children.size());
  const Settings settings = EffectiveSettings(m_settings, count);
  const bool horizontal = settings.majorAxisHorizontal;

  // Table sizes: O x R cells along the major axis, P x F along the minor axis.
  const int64_t blocks =
      CeilDivide(count, int64_t{settings.horizontalPairing} * settings.verticalPairing);
  const int64_t perLine = std::min<int64_t>(settings.minorAxisLength, blocks);
  const int64_t lines = CeilDivide(blocks, perLine);
  const int64_t majorSpan = horizontal ? settings.horizontalPairing : settings.verticalPairing;
  const int64_t minorSpan = horizontal ? settings.verticalPairing : settings.horizontalPairing;
  // These sizes equal the index ranges CellOf yields for the same effective settings, so the table
  // reads below stay in range; the two computations must change together.
  std::vector<int32_t> majorExtents(static_cast<size_t>(majorSpan * lines), 0);
  std::vector<int32_t> minorExtents(static_cast<size_t>(minorSpan * perLine), 0);
  // Gap i lies before cell i and gap i + 1 after it, so neighbouring cells share one gap and the
  // larger padding wins.
  std::vector<int32_t> majorGaps(majorExtents.size() + 1, 0);
  std::vector<int32_t> minorGaps(minorExtents.size() + 1, 0);
  // Cell rows run along the minor axis when the major axis is horizontal.
  std::vector<int32_t> rowBaselines(horizontal ? minorExtents.size() : majorExtents.size(), 0);

  for (int32_t index = 0; index < count; ++index) {
    ChildMetrics& child = children[static_cast<size_t>(index)];
    UIElement& element = *child.element;
    child.preferredWidth = ReadMetric(element, UIElementMetric::PreferredWidth);
    child.preferredHeight = ReadMetric(element, UIElementMetric::PreferredHeight);
    child.paddingLeft = ReadMetric(element, UIElementMetric::PaddingLeft);
    child.paddingTop = ReadMetric(element, UIElementMetric::PaddingTop);
    child.paddingRight = ReadMetric(element, UIElementMetric::PaddingRight);
    child.paddingBottom = ReadMetric(element, UIElementMetric::PaddingBottom);
    child.baseline = SaturatingSubtract(ReadMetric(element, UIElementMetric::Baseline),
                                        ReadMetric(element, UIElementMetric::Top));
    child.cell = CellOf(settings, index, count);

    const size_t major = static_cast<size_t>(child.cell.major);
    const size_t minor = static_cast<size_t>(child.cell.minor);
    RaiseTo(majorExtents[major], horizontal ? child.preferredWidth : child.preferredHeight);
    RaiseTo(minorExtents[minor], horizontal ? child.preferredHeight : child.preferredWidth);
    RaiseTo(majorGaps[major], horizontal ? child.paddingLeft : child.paddingTop);
    RaiseTo(majorGaps[major + 1], horizontal ? child.paddingRight : child.paddingBottom);
    RaiseTo(minorGaps[minor], horizontal ? child.paddingTop : child.paddingLeft);
    RaiseTo(minorGaps[minor + 1], horizontal ? child.paddingBottom : child.paddingRight);
    RaiseTo(rowBaselines[horizontal ? minor : major], child.baseline);
  }

  const int32_t majorSize = SaturateToInt32(AxisSize(majorExtents, majorGaps));
  const int32_t minorSize = SaturateToInt32(AxisSize(minorExtents, minorGaps));
  size.width = horizontal ? majorSize : minorSize;
  size.height = horizontal ? minorSize : majorSize;
  // Without apply only the size is reported and no child is touched.
  if (!apply) {
    return;
  }

  const std::vector<int64_t> majorStarts = CellStarts(majorExtents, majorGaps);
  const std::vector<int64_t> minorStarts = CellStarts(minorExtents, minorGaps);
  for (const ChildMetrics& child : children) {
    const size_t major = static_cast<size_t>(child.cell.major);
    const size_t minor = static_cast<size_t>(child.cell.minor);
    const int64_t x = horizontal ? majorStarts[major] : minorStarts[minor];
    const int64_t rowTop = horizontal ? minorStarts[minor] : majorStarts[major];
    // Each child is shifted so its baseline meets its row's largest one: row top 10, row baseline
    // 12 and child baseline 8 give y = 14.
    const int64_t y = rowTop + rowBaselines[horizontal ? minor : major] - child.baseline;
    // The frame spans the child's preferred size from the cell start, not the whole cell extent.
    const Box2i frame(SaturateToInt32(x), SaturateToInt32(y),
                      SaturateToInt32(x + child.preferredWidth),
                      SaturateToInt32(y + child.preferredHeight));
    // The empty set lets both dimensions be clamped to the child's limits.
    ApplyClampedFrame(*m_container, *child.element, frame, UIFixedDimensionSet());
  }
}
